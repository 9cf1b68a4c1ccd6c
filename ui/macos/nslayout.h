#pragma once
// Native controls laid out by the toolkit's layouts inside a native
// container view. Made over a container, filled, laid out once and thrown
// away: the controls stay in the container with the frames they were given.
// Frames are in the container's top-left coordinates (the container is
// flipped, as the toolkit's views are).
#include "ui/panel.h"

#include "platform/objc/objc.h"

namespace KRUi {

class NSLayout : public Panel {
public:
    // One native view in the component tree; the container keeps the view.
    class NSProxyBase : public Component {
    public:
        explicit NSProxyBase(id view) : view_(view) {}
        id view() const noexcept { return view_; }
        // The native frame follows the component's area.
        void applyFrame() const;

    protected:
        void onSizeChanged() override { applyFrame(); }
        id view_;
    };
    template <class Native>
    class NSProxy : public NSProxyBase {
    public:
        explicit NSProxy(id view) : NSProxyBase(view) {}
        Point minimalSize() const override;
    };
    struct Control {};
    struct View {};

    // The container is not retained.
    NSLayout(id container, KRLib::Ref<Layout> layout);

    // Appended as the last child; the view becomes a subview of the
    // container. A control is measured by its cell, any other view by its frame.
    void add(id view);
    void addControl(id control);
    void addView(id view);
    // The panel at (0, 0, size), its children placed, the container's frame set.
    void layout(Point size);
    void layout() { layout(minimalSize()); }
    id container() const noexcept { return container_; }

private:
    id container_;
};

} // namespace KRUi
