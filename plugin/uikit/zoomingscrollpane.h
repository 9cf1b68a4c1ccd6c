#pragma once
// A scroll pane whose scrolled view zooms in steps, horizontally and
// vertically: "-" and "+" buttons beside the scroll bars and the wheel over
// the view. The pane does not know how to zoom: it tells its listeners the
// steps, the view changes its own size within its own limits, and when the
// new size arrives the pane scrolls so that the point under the pointer (or
// the centre of what was visible) stays where it was. The zoom levels
// travel with the scroll position in the view state. Main thread only.
#include "ui/button.h"
#include "ui/scrollpane.h"

#include "foundation/notifications.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZEZuvu::Uix {

// A view that zooms itself.
class Zoomed {
public:
    virtual void onZoom(std::int32_t x, std::int32_t y) = 0;
    // The zoom levels: x in the low half, y in the high half.
    virtual std::int64_t zoom() const = 0;

    static std::int64_t levels(std::int32_t x, std::int32_t y) {
        return std::int64_t((std::uint64_t(std::uint32_t(y)) << 32) | std::uint32_t(x));
    }
    static std::int32_t levelX(std::int64_t levels) { return std::int32_t(std::uint32_t(std::uint64_t(levels))); }
    static std::int32_t levelY(std::int64_t levels) { return std::int32_t(std::uint32_t(std::uint64_t(levels) >> 32)); }

protected:
    ~Zoomed() = default;
};

struct ZoomEvent : KRUi::Event::Object {
    bool handled = false;
    std::int32_t x = 0, y = 0;
};

class ZoomScrollPane : public KRUi::ScrollPane {
public:
    static constexpr KRUi::Event::Code ZoomChanged = KRUi::Event::code("ZOOMCHNG");
    using Listeners = KRLib::Notifications<ZoomEvent const&>;

    ZoomScrollPane(KRUi::Tag tag, KRLib::Ref<KRUi::Component> scrolled, KRUi::StyleFlags flags);
    ~ZoomScrollPane() override;

    // Sends the steps to the zoom listeners; a focus point (in the
    // coordinates of the scrolled view's area) stays in place when the view
    // resizes while they run.
    void zoom(std::int32_t x, std::int32_t y, std::optional<KRUi::Point> focus = std::nullopt);

    template <class F>
    KRLib::notification_registration addZoomListener(F&& f) {
        return listeners_.add(std::forward<F>(f));
    }
    // The view hears the steps for as long as the pane lives.
    template <class View>
    void bind(View& view) {
        Zoomed* z = &view;
        bound_.push_back(listeners_.add([z](ZoomEvent const& e) { z->onZoom(e.x, e.y); }));
    }

    // The zoom buttons of a direction, when its scroll bar is there.
    KRUi::Button* zoomOut(bool horizontal) const { return buttons_[horizontal ? 0 : 2]; }
    KRUi::Button* zoomIn(bool horizontal) const { return buttons_[horizontal ? 1 : 3]; }

    // Chunks "ZOOM" (levels of a zoomable view) and "OFFS" (the scroll
    // position as the plain pane keeps it).
    std::vector<std::uint8_t> save_state() const;
    void restore_state(std::vector<std::uint8_t> const& bytes);

    void notify(KRUi::Event::Object const& e) override;

protected:
    void saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const override;
    void restoreState(KRLib::IO::Reader& in) override;

private:
    struct Pending {
        KRUi::Rect area, visible;
        std::optional<KRUi::Point> focus;
    };
    void onWheel(KRUi::MouseWheelEvent& e);
    void keepFocus(Pending const& p);
    KRLib::Ref<KRUi::Button> makeButton(char const* text, std::int32_t x, std::int32_t y);
    Zoomed* zoomed() const;

    std::unique_ptr<Pending> pending_;
    Listeners listeners_;
    std::vector<KRLib::notification_registration> bound_;
    KRLib::notification_registration wheel_;
    KRUi::Button* buttons_[4] = {nullptr, nullptr, nullptr, nullptr};
    KRUi::Point wheelRest_; // fractions of a zoom step the wheel sent so far
};

} // namespace ZEZuvu::Uix
