/*
 * Turns button clicks and wheel movement into whole zoom steps, sends them to the listeners and
 * scrolls afterwards so that the focus point holds still. All zooming goes through zoom, which
 * records the old geometry in pending_ before it notifies; the view's resize comes back through
 * notify, which uses that record once. Saved state is a row of tagged chunks, and restoring sends
 * the difference between saved and current levels through the same zoom path.
 */
#include "plugin/uikit/zoomingscrollpane.h"

#include "ui/list.h"
#include "ui/modelstate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace ZEZuvu::Uix {

using namespace KRUi;

namespace {

constexpr char ZoomChunk[5] = "ZOOM";
constexpr char OffsetChunk[5] = "OFFS";

// The steps from one level to another. A damaged view state may hold any
// level, whose distance from the current one no step holds: the step then
// goes as far as a step can.
std::int32_t stepTo(std::int32_t saved, std::int32_t now) {
    // The subtraction needs 64 bits: from level -1 to 2147483647 is 2147483648 steps, one more
    // than the result can hold, and is cut to 2147483647.
    std::int64_t const steps = std::int64_t(saved) - std::int64_t(now);
    return std::int32_t(std::clamp<std::int64_t>(steps, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

} // namespace

ZoomScrollPane::ZoomScrollPane(Tag tag, KRLib::Ref<Component> scrolled, StyleFlags flags)
    : ScrollPane(scrolled, flags) {
    this->tag(tag);
    if (flags & HorizontalFlag) {
        addHorizontalScrollControl(makeButton("-", -1, 0), false);
        addHorizontalScrollControl(makeButton("+", 1, 0), false);
    }
    if (flags & VerticalFlag) {
        addVerticalScrollControl(makeButton("-", 0, -1), false);
        addVerticalScrollControl(makeButton("+", 0, 1), false);
    }
    wheel_ = scrolled->mouseWheelEvents().add([this](MouseWheelEvent& e) { onWheel(e); });
}

ZoomScrollPane::~ZoomScrollPane() {
    // The wheel listener captures this, and the scrolled view may live on through other
    // references, so it must be gone before the pane is.
    wheel_.release();
    for (auto& r : bound_) r.release();
    pending_.reset();
}

KRLib::Ref<Button> ZoomScrollPane::makeButton(char const* text, std::int32_t x, std::int32_t y) {
    auto b = KRLib::make_ref<Button>(std::string(text), 1u, Button::Standard);
    b->addActionListener([this, x, y] { zoom(x, y); });
    // Slots 0 and 1 are horizontal out and in, 2 and 3 vertical, as zoomOut and zoomIn expect: "+"
    // with x 0 and y 1 lands in 2 + 1 = 3.
    int const slot = (y == 0 ? 0 : 2) + ((x + y) > 0 ? 1 : 0);
    buttons_[slot] = b.get();
    return b;
}

Zoomed* ZoomScrollPane::zoomed() const { return dynamic_cast<Zoomed*>(component()); }

void ZoomScrollPane::zoom(std::int32_t x, std::int32_t y, std::optional<Point> focus) {
    KRLib::Ref<Component> keep(this);
    Component* c = component();
    if (!c) return;
    // Must be set before the listeners run, because the view resizes inside notify and the size
    // event looks for it.
    pending_ = std::make_unique<Pending>(Pending{c->area(), c->visibleArea(), focus});
    ZoomEvent e;
    e.code = ZoomChanged;
    e.sender = c;
    e.x = x;
    e.y = y;
    listeners_.notify(e);
    // A view at its limit did not resize: nothing is left to keep in place.
    pending_.reset();
}

void ZoomScrollPane::onWheel(MouseWheelEvent& e) {
    double x = 0, y = 0;
    // The vertical wheel zooms horizontally and the horizontal wheel vertically. Shift swaps the
    // two, and Command zooms both by the same delta.
    if (e.code == Event::WheelY) x = e.delta;
    else if (e.code == Event::WheelX) y = e.delta;
    else return;
    if (e.flags & ModShift) std::swap(x, y);
    if (e.flags & ModCommand) x = y = e.delta;
    e.consumed = true;
    // A NaN or infinity added to wheelRest_ would stay there and spoil later wheel events.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // A trackpad sends fractions of a step: they add up, and what is left
    // of a step waits for the next wheel event.
    wheelRest_ = Point(wheelRest_.x + x, wheelRest_.y + y);
    auto whole = [](double& rest) {
        double const steps = std::clamp(std::trunc(rest), double(std::numeric_limits<std::int32_t>::min()),
                                        double(std::numeric_limits<std::int32_t>::max()));
        // Takes off the whole part even where steps was clamped, so the excess is dropped and not
        // sent later. A rest of 1.2 sends 1 and keeps 0.2; -1.5 sends -1 and keeps -0.5.
        rest -= std::trunc(rest);
        return std::int32_t(steps);
    };
    std::int32_t const sx = whole(wheelRest_.x), sy = whole(wheelRest_.y);
    if (sx == 0 && sy == 0) return;
    zoom(sx, sy, e.position);
}

void ZoomScrollPane::keepFocus(Pending const& p) {
    Component* c = component();
    if (!c) return;
    Rect const now = c->area();
    Point const focus = p.focus ? *p.focus : p.visible.center();
    Point const oldSize = p.area.size(), newSize = now.size();
    // An old size of zero has no ratio, so that direction counts as unscaled.
    Point const ratio(oldSize.x != 0 ? newSize.x / oldSize.x : 1, oldSize.y != 0 ? newSize.y / oldSize.y : 1);
    // The focus's place in the resized view, less its old distance from the visible edge. With the
    // area at 0, its width doubled, the visible left at 200 and the focus at 300, the new left is
    // 600 - 100 = 500.
    Point const topLeft(now.left + ratio.x * (focus.x - p.area.left) - (focus.x - p.visible.left),
                        now.top + ratio.y * (focus.y - p.area.top) - (focus.y - p.visible.top));
    Rect r = c->visibleArea();
    r.centerInside(Rect(topLeft, p.visible.size()));
    c->makeVisible(r);
}

void ZoomScrollPane::notify(Event::Object const& e) {
    if (e.code == SizeChanged && pending_ && e.sender && e.sender == component()) {
        // Moving the record out first leaves pending_ empty, so a further size change during
        // keepFocus does not start it again.
        std::unique_ptr<Pending> const p = std::move(pending_);
        keepFocus(*p);
    }
    ScrollPane::notify(e);
}

std::vector<std::uint8_t> ZoomScrollPane::save_state() const {
    std::vector<std::uint8_t> out;
    if (Zoomed const* z = zoomed()) {
        std::int64_t const levels = z->zoom();
        std::vector<std::uint8_t> payload;
        ViewChunks::putU32(payload, std::uint32_t(Zoomed::levelX(levels)));
        ViewChunks::putU32(payload, std::uint32_t(Zoomed::levelY(levels)));
        // The zoom chunk goes before the offsets, since restore_state works in stored order and
        // the view should have its size before it is scrolled.
        ViewChunks::put(out, ZoomChunk, payload);
    }
    std::vector<std::uint8_t> const offsets = ScrollPane::save_state();
    if (!offsets.empty()) ViewChunks::put(out, OffsetChunk, offsets);
    return out;
}

void ZoomScrollPane::restore_state(std::vector<std::uint8_t> const& bytes) {
    KRLib::Ref<Component> keep(this);
    bool restored = false;
    std::size_t pos = 0;
    // Each chunk has an 8-byte head, four of tag and four of payload size. pos never passes the
    // end here, so the unsigned subtraction cannot wrap.
    while (bytes.size() - pos >= 8) {
        std::uint8_t const* head = bytes.data() + pos;
        std::uint32_t const size = ViewChunks::getU32(head + 4);
        if (size > bytes.size() - pos - 8) break;
        std::vector<std::uint8_t> const payload(head + 8, head + 8 + size);
        if (std::memcmp(head, OffsetChunk, 4) == 0) {
            ScrollPane::restore_state(payload);
            restored = true;
        } else if (std::memcmp(head, ZoomChunk, 4) == 0) {
            if (size < 8) break;
            auto const x = std::int32_t(ViewChunks::getU32(payload.data()));
            auto const y = std::int32_t(ViewChunks::getU32(payload.data() + 4));
            if (Zoomed const* z = zoomed()) {
                std::int64_t const levels = z->zoom();
                // Only steps can be sent, so the view must already be listening when its state is
                // restored.
                zoom(stepTo(x, Zoomed::levelX(levels)), stepTo(y, Zoomed::levelY(levels)));
            }
        }
        // An odd payload is followed by a padding byte: size 5 moves on by 14. If that byte is
        // missing at the end, pos lands past the data and the next line stops the loop.
        pos += 8 + std::size_t(size) + (size % 2);
        if (pos > bytes.size()) break;
    }
    // Without an offsets chunk the bytes are taken as the plain pane's own state and handed on
    // whole.
    if (!restored) ScrollPane::restore_state(bytes);
}

void ZoomScrollPane::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const bytes = save_state();
    if (!bytes.empty()) out.write(bytes.data(), bytes.size());
}

void ZoomScrollPane::restoreState(KRLib::IO::Reader& in) { restore_state(KRUi::read_model_state(in)); }

} // namespace ZEZuvu::Uix
