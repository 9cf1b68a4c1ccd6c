#pragma once
// A bare scrolling window onto one child, without bars: it clips the child,
// lets it be larger than itself in the directions it is given, keeps the
// offset (minus the child's top-left) and tells its listeners when the
// offset ("VPRTOFFS") or a size ("COMPSIZE") changed.
#include "ui/skin/styledcomponent.h"

#include "foundation/notifications.h"

namespace KRUi {

class ViewPort : public StyledComponent {
public:
    static constexpr char const* StyleType = "viewport";
    static constexpr char const* StyleClass = "ui-viewport";
    static constexpr Event::Code OffsetChanged = Event::code("VPRTOFFS");
    using Listeners = KRLib::Notifications<Event::Object const&>;

    ViewPort(KRLib::Ref<Component> child, Resize flags);
    ~ViewPort() override;

    Component* child() const { return hasChildren() ? first_child() : nullptr; }
    Point offset() const;
    // Not clamped.
    void offset(Point p);
    template <class F>
    KRLib::notification_registration addListener(F&& f) {
        return listeners_.add(std::forward<F>(f));
    }

    void makeChildRectVisible(Rect const& r) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override;
    void notify(Event::Object const& e) override;
    void pack() override;

private:
    void send(Event::Code code) { listeners_.notify(Event::Object{code, this}); }

    Resize flags_;
    Listeners listeners_;
};

} // namespace KRUi
