/*
 * Lets the toolkit's layouts place native views by putting a proxy component in the tree for each
 * one. A proxy reports the view's size to the layout and writes the area it receives back as the
 * view's frame. Views are added first; a layout pass then places the proxies, pushes out their
 * frames and sizes the container last.
 */
#include "ui/macos/nslayout.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/controls.h"

namespace KRUi {

namespace {

NSRect nslRect(Rect const& r) { return NSMakeRect(r.left, r.top, r.width(), r.height()); }

} // namespace

// A control's own size is its cell's.
template <>
Point NSLayout::NSProxy<NSLayout::Control>::minimalSize() const {
    if (!view_) return {};
    NSSize const s = objc::msg<NSSize>(objc::msg<id>(view_, "cell"), "cellSize");
    return {s.width, s.height};
}

template <>
Point NSLayout::NSProxy<NSLayout::View>::minimalSize() const {
    if (!view_) return {};
    NSRect const f = objc::msg<NSRect>(view_, "frame");
    return {f.size.width, f.size.height};
}

void NSLayout::NSProxyBase::applyFrame() const {
    if (view_) objc::msg<void>(view_, "setFrame:", nslRect(area()));
}

// These must follow the specialisations of minimalSize above, which have to be declared before
// anything instantiates them.
template class NSLayout::NSProxy<NSLayout::Control>;
template class NSLayout::NSProxy<NSLayout::View>;

NSLayout::NSLayout(id container, KRLib::Ref<Layout> layout) : Panel(std::move(layout), ResizeBoth), container_(container) {}

// The whole superclass chain is searched, so an NSButton, which derives from NSControl, counts as
// a control.
void NSLayout::add(id view) {
    for (Class c = view ? object_getClass(view) : nullptr; c; c = class_getSuperclass(c))
        if (c == NSControlClass()) return addControl(view);
    addView(view);
}

void NSLayout::addControl(id control) {
    addChild(KRLib::make_ref<NSProxy<Control>>(control));
    objc::msg<void>(container_, "addSubview:", control);
}

void NSLayout::addView(id view) {
    addChild(KRLib::make_ref<NSProxy<View>>(view));
    objc::msg<void>(container_, "addSubview:", view);
}

void NSLayout::layout(Point size) {
    area(Rect({0, 0}, size), true, true);
    pack();
    // An area that did not change (a zero-sized control at the origin) sent
    // no size change: every native frame is set here as well.
    for (auto const& c : children())
        if (auto const* proxy = dynamic_cast<NSProxyBase const*>(c.get())) proxy->applyFrame();
    objc::msg<void>(container_, "setFrame:", nslRect(area()));
}

} // namespace KRUi
