/*
 * Shows part of a content component and lets bars, wheel, a thrown drag and reveal requests move
 * it. Two scroll models hold the position: pack and makeChildRectVisible write them through
 * Impl::update, the bars and the throw write them directly, and Impl::onValueChanged then places
 * the content at minus the values. The viewport's mode_ ties this together: Updating marks changes
 * the pane makes itself, so that they neither move the content early nor start another layout.
 * Reveal requests that come before the first layout, such as one from restore_state, wait in
 * pending_.
 */
#include "ui/scrollpane.h"

#include "ui/animator.h"
#include "ui/backgrounds.h"
#include "ui/brush.h"
#include "ui/frame.h"
#include "ui/modelstate.h"
#include "ui/scrollbar.h"
#include "ui/skin/style.h"
#include "ui/styledpanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KRUi {

namespace {

using ScrollClock = Animation::Animator::Clock;

Component* firstChild(Component const* c) { return c && c->hasChildren() ? c->first_child() : nullptr; }

} // namespace

// ---- the scroll model ----

namespace {

// Whole points of a length, at most 2^53 either way: a content of absurd
// size (a skin's numbers) scrolls to there and no further, where a cast of
// the length itself would be undefined.
long long scrollUnits(double length) {
    constexpr double Most = 9007199254740992.0;
    if (std::isnan(length)) return 0;
    return static_cast<long long>(std::trunc(std::clamp(length, -Most, Most)));
}

} // namespace

void ScrollPane::Impl::_ScrollValue::update(double total, double visible, double value) {
    auto const m = scrollUnits(total - visible);
    auto const t = scrollUnits(total);
    auto const v = scrollUnits(value);
    // An unchanged update is silent, and listeners hear of a change after all three numbers are
    // set. Content 1000, view 200 and offset 300 give a maximum of 800, a total of 1000 and a
    // value of 300.
    if (m == max_ && t == total_ && v == value_) return;
    max_ = m;
    total_ = t;
    value_ = v;
    notifyChange(Value(v), Value());
}

// ---- the viewport ----

ScrollPane::Impl::Impl(ScrollPane& pane)
    : pane_(&pane), h_(std::make_shared<_ScrollValue>()), v_(std::make_shared<_ScrollValue>()),
      timer_([this] { pane_->onTimer(); }, 10) {
    styleclass(StyleClass);
    // Goes by way of the pane, which has the viewport move the content and then repaints the bars
    // and the header.
    hReg_ = h_->addChangeListener([this](ValueModelEvent const&) { pane_->onValueChanged(); });
    vReg_ = v_->addChangeListener([this](ValueModelEvent const&) { pane_->onValueChanged(); });
}

ScrollPane::Impl::~Impl() {
    // The scroll bars share the two models, which can therefore outlive the viewport these
    // listeners point to.
    hReg_.release();
    vReg_.release();
}

void ScrollPane::Impl::update(Rect const& content, Rect const& view) {
    area(view, true, true);
    Mode const saved = mode_;
    // Holds back the move while the models change one after the other; a notification from h_
    // would otherwise place the content with the old v_. The call at the end moves it once, unless
    // the saved mode was Updating too.
    mode_ = Updating;
    h_->update(content.width(), view.width(), -content.left);
    v_->update(content.height(), view.height(), -content.top);
    mode_ = saved;
    laidOut_ = true;
    onValueChanged();
}

void ScrollPane::Impl::onValueChanged() {
    if (mode_ == Updating) return;
    if (Component* c = firstChild(this)) {
        Mode const saved = mode_;
        // Placing the content can raise SizeChanged, which the pane ignores in this mode;
        // otherwise a scroll would start a new layout.
        mode_ = Updating;
        moveContent(*c, Rect(Point(-double(h_->typeValue()), -double(v_->typeValue())),
                             Point(double(h_->defaultTypeValue()), double(v_->defaultTypeValue()))));
        mode_ = saved;
    }
    if (pending_) {
        Rect const r = *pending_;
        // Emptied before the call, because makeChildRectVisible runs update and so comes back
        // here.
        pending_.reset();
        makeChildRectVisible(r);
    }
}

namespace {

// The ground the component paints in its present state.
Background const* groundOf(Component const& c) {
    Background const* bg = c.background().get();
    if (auto const* states = dynamic_cast<BackgroundMapper const*>(bg)) {
        KRLib::Ref<Background> const now = states->get(c.psuedoClass() | c.activePsuedoClass());
        bg = now ? now.get() : states->get(PsuedoNone).get();
    }
    return bg;
}

// What shows through the content does not change as it moves: up to the
// first opaque ground, each component under it paints no ground or one
// plain colour.
bool uniformGround(Component const* c) {
    // Starts at the viewport, as the content's own ground moves along with its pixels. A
    // translucent plain colour lets the next parent show through, so the walk goes on until one
    // has alpha 255.
    for (; c; c = c->parent()) {
        Background const* bg = c->noBackground() ? nullptr : groundOf(*c);
        if (!bg) continue;
        auto const* solid = dynamic_cast<SolidColor const*>(bg);
        if (!solid) return false;
        if (solid->color().a == 255) return true;
    }
    return true;
}

} // namespace

// A scroll keeps the pixels of what stays in view and paints only what
// comes into it; a content that changes its size, or shows another part of
// the view, is painted whole.
void ScrollPane::Impl::moveContent(Component& c, Rect const& to) {
    Rect const from = c.area();
    Rect const shown = c.localToFrame(c.visibleArea());
    bool const moves = frame() && !(from == to) && from.size() == to.size() && uniformGround(this);
    c.area(to, !moves, true);
    if (!moves) return;
    Rect const now = c.localToFrame(c.visibleArea());
    // Shifting pixels needs the same patch of the frame before and after. Where the visible patch
    // itself has changed, the old and the new one are both repainted.
    if (!(now == shown)) {
        frame()->invalidate(shown);
        frame()->invalidate(now);
        return;
    }
    // A content going from left -100 to -120 shifts the pixels by -20.
    frame()->scroll(now, to.topLeft() - from.topLeft());
    // What draws by its view drew at the old edge of it, and those pixels
    // moved along: all of it that shows now is painted again.
    Frame* f = frame();
    auto byView = [f](auto& self, Component& k) -> void {
        if (!k.visible()) return;
        if (k.paintsByView())
            if (Rect const seen = k.visibleArea(); !seen.empty()) f->invalidate(k.localToFrame(seen));
        for (auto const& child : k.children()) self(self, *child);
    };
    byView(byView, c);
}

void ScrollPane::Impl::notify(Event::Object const& e) {
    if (e.code == SizeChanged) {
        pane_->notify(e);
        return;
    }
    if (e.code == DragMove) autoScroll();
    StyledComponent::notify(e);
}

// Takes r in the coordinates of the content's area. Before the first layout there is no position
// to work from, so the request is kept, a later one replacing it, until update has run.
void ScrollPane::Impl::makeChildRectVisible(Rect const& r) {
    Component* c = firstChild(this);
    if (!c) return;
    if (!laidOut_ && mode_ != Updating) {
        pending_ = r;
        return;
    }
    Point const size = area().size();
    Rect const content = c->area();
    Rect visible = content;
    visible.bound(Rect(Point(), size));
    Point const shift = revealShift(visible, r);
    // A view of 200 over a content of 1000 allows -800 to 0. A content smaller than the view gets
    // 0 for both limits and stays at the top left.
    double const left = std::clamp(content.left + shift.x, std::min(0.0, size.x - content.width()), 0.0);
    double const top = std::clamp(content.top + shift.y, std::min(0.0, size.y - content.height()), 0.0);
    Mode const saved = mode_;
    // The call that ends update does nothing in Updating, so the mode is Idle for its length and
    // then put back.
    mode_ = Idle;
    update(Rect(Point(left, top), content.size()), area());
    mode_ = saved;
    // A pane inside another (a slot's sound editor in the slot column)
    // shows only what its own parents show: the rectangle, where it stands
    // now, goes on up for them to bring into view.
    Component::makeChildRectVisible(r.offset(Point(left - content.left, top - content.top)));
}

void ScrollPane::Impl::autoScroll() {
    Component* c = firstChild(this);
    if (!c || !frame()) return;
    Point const p = c->frameToLocal(frame()->currentMouseLocation());
    Rect const content = c->area();
    Rect const visible = c->visibleArea();
    if (visible.contains(content) || !visible.contains(p)) return;
    // The scroll zone is the outer 20 points of the visible part. With 0 to 300 visible and the
    // pointer at 290, r becomes 280 to 310 and asks for 10 points past the edge; at 299 it asks
    // for 19, so the content moves faster nearer the edge.
    Rect inner(visible.left + 20, visible.top + 20, visible.right - 20, visible.bottom - 20);
    // A visible part less than 40 across turns the inner rectangle inside out; the swaps put its
    // edges back in order.
    if (inner.left > inner.right) std::swap(inner.left, inner.right);
    if (inner.top > inner.bottom) std::swap(inner.top, inner.bottom);
    if (inner.empty() || inner.contains(p)) return;
    Rect r(p.x - 20, p.y - 20, p.x + 20, p.y + 20);
    if (p.y < inner.top) r.bottom = inner.top;
    else if (p.y >= inner.bottom) r.top = inner.bottom;
    if (p.x < inner.left) r.right = inner.left;
    else if (p.x >= inner.right) r.left = inner.right;
    r.bound(content);
    c->makeVisible(r);
}

// ---- the pane ----

ScrollPane::ScrollPane(KRLib::Ref<Component> scrolled, StyleFlags flags)
    : UseStyleFlags(flags), viewport_(KRLib::make_ref<Impl>(*this)) {
    styletype(StyleType);
    styleclass(StyleClass);
    addChild(viewport_);
    auto makeArea = [&](Tag areaTag, Tag barTag, bool horizontal) {
        KRLib::Ref<Layout> layout;
        if (horizontal) layout = KRLib::make_ref<FlowLayout>(0x811, 2, Point());
        else layout = KRLib::make_ref<StackLayout>(0x80a, 2, Point());
        auto a = KRLib::make_ref<StyledPanel>(layout, ResizeBoth, std::initializer_list<std::string>{"ui-scroller-area"});
        a->tag(areaTag);
        a->background(SolidColor::Grey);
        a->addChild(KRLib::make_ref<Scrollbar>(barTag, horizontal ? viewport_->horizontal() : viewport_->vertical(),
                                               horizontal ? HorizontalFlag : VerticalFlag));
        insertChild(a, viewport_->header_.get());
    };
    if (flags & HorizontalFlag) makeArea(HSC, HSB, true);
    if (flags & VerticalFlag) makeArea(VSC, VSB, false);
    // Has to come before the content is moved into the viewport at the end, which leaves the
    // pointer empty.
    if (flags & ThrowFlag)
        throwRegistration_ = scrolled->mouseEvents().add([this](MouseEvent& e) { onThrowMouse(e); });
    wheelRegistration_ = mouseWheelEvents().add([this](MouseWheelEvent& e) { onWheel(e); });
    viewport_->addChild(std::move(scrolled));
}

ScrollPane::~ScrollPane() {
    // These listeners call into the pane, while the content and its mouse events may be held
    // elsewhere for longer.
    wheelRegistration_.release();
    throwRegistration_.release();
}

Component* ScrollPane::component() const { return firstChild(viewport_.get()); }

Component* ScrollPane::scrollerArea(Tag t) const { return childTagged(t); }

// Found by tag at each call; null when the pane was made without this direction.
ScrollPane::Scrollbar* ScrollPane::hsb() const {
    Component* a = scrollerArea(HSC);
    return a ? dynamic_cast<Scrollbar*>(a->childTagged(HSB)) : nullptr;
}

ScrollPane::Scrollbar* ScrollPane::vsb() const {
    Component* a = scrollerArea(VSC);
    return a ? dynamic_cast<Scrollbar*>(a->childTagged(VSB)) : nullptr;
}

// Without the area for that direction the control is not added and the reference to it is let go.
void ScrollPane::addScrollControl(Tag areaTag, Tag barTag, KRLib::Ref<Component> c, bool beside) {
    Component* a = scrollerArea(areaTag);
    if (!a) return;
    a->insertChild(std::move(c), beside ? a->childTagged(barTag) : nullptr);
}

void ScrollPane::addHorizontalScrollControl(KRLib::Ref<Component> c, bool beside) {
    addScrollControl(HSC, HSB, std::move(c), beside);
}

void ScrollPane::addVerticalScrollControl(KRLib::Ref<Component> c, bool beside) {
    addScrollControl(VSC, VSB, std::move(c), beside);
}

void ScrollPane::header(KRLib::Ref<Component> h) {
    // The old header goes while header_ still names it; a null h therefore just removes it.
    if (viewport_->header_) removeChild(viewport_->header_.get());
    viewport_->header_ = h;
    if (h) addChild(std::move(h));
    forceRecompute();
    invalid();
}

Component* ScrollPane::header() const { return viewport_->header_.get(); }

void ScrollPane::onValueChanged() {
    viewport_->onValueChanged();
    // The viewport repaints what it shows itself; the bars and the header
    // show the new position.
    for (auto const& c : children())
        if (c.get() != viewport_.get()) c->invalid();
}

// An event for a direction without a bar passes on unconsumed.
void ScrollPane::onWheel(MouseWheelEvent& e) {
    if (e.code == Event::WheelY && vsb()) vsb()->wheel(e);
    else if (e.code == Event::WheelX && hsb()) hsb()->wheel(e);
}

void ScrollPane::onThrowMouse(MouseEvent& e) {
    Impl& vp = *viewport_;
    auto now = ScrollClock::now();
    if (e.code == Event::MousePressed && e.buttons.button == MouseButton::Middle) {
        vp.mode_ = Impl::Grabbing;
        vp.last_ = e.position;
        vp.pressTime_ = now;
        vp.velocity_ = Point();
        vp.timer_.stop();
        if (frame()) frame()->mouseCursor(Cursor::Crosshair);
    } else if (e.code == Event::MouseDragged && vp.mode_ == Impl::Grabbing && (e.buttons.flags & MiddleButton)) {
        Point const d = e.position - vp.last_;
        vp.h_->typeValue(vp.h_->typeValue() - static_cast<long long>(d.x));
        vp.v_->typeValue(vp.v_->typeValue() - static_cast<long long>(d.y));
        auto const elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - vp.pressTime_).count();
        // Milliseconds since the press, at least 1. From rest, a move of 20 at 10 ms gives (0 + 2)
        // * 0.5 = 1, and each further move halves the weight of those before it.
        double const divisor = elapsed > 1999999 ? double(elapsed / 1000000) : 1;
        vp.velocity_ = Point((vp.velocity_.x + d.x / divisor) * 0.5, (vp.velocity_.y + d.y / divisor) * 0.5);
        vp.last_ = e.position;
        if (frame()) frame()->mouseCursor(Cursor::Crosshair);
    } else if (e.code == Event::MouseReleased && vp.mode_ == Impl::Grabbing && !(e.buttons.flags & MiddleButton)) {
        if (frame()) frame()->mouseCursor(Cursor::None);
        if (vp.velocity_.length() < 0.01) {
            vp.velocity_ = Point();
            vp.mode_ = Impl::Idle;
        } else {
            // The mode stays Grabbing during the throw, because onTimer stops the timer in any
            // other.
            vp.velocity_ = Point(vp.velocity_.x * 4, vp.velocity_.y * 4);
            vp.timer_.reset(10);
            vp.timer_.start();
        }
    }
}

void ScrollPane::onTimer() {
    KRLib::Ref<Component> keep(this);
    Impl& vp = *viewport_;
    if (vp.mode_ != Impl::Grabbing) {
        vp.timer_.stop();
        return;
    }
    // A velocity of 4 moves the content by about 400, 340 and 289 in the first ticks, losing 15
    // percent each time. After 37 moves it is under 0.01, where 100 times the velocity would
    // truncate to 0 and move nothing.
    if (vp.velocity_.length() < 0.01) {
        vp.velocity_ = Point();
        vp.mode_ = Impl::Idle;
        vp.timer_.stop();
        return;
    }
    vp.h_->typeValue(vp.h_->typeValue() - static_cast<long long>(100 * vp.velocity_.x));
    vp.v_->typeValue(vp.v_->typeValue() - static_cast<long long>(100 * vp.velocity_.y));
    vp.velocity_ = Point(vp.velocity_.x * 0.85, vp.velocity_.y * 0.85);
}

void ScrollPane::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(), PsuedoNone);
    double const w = style.lineWidth(0, PsuedoNone);
    // A frame that is already in place is recognised, so it is not wrapped in a second one.
    if (w != 0 && !dynamic_cast<FrameBackground const*>(background().get()))
        background(KRLib::make_ref<FrameBackground>(background(), style.lineAttributes(LineAttributes(), PsuedoNone)));
}

// The content's size with the header, the scroller areas, the inset and
// the margin around it.
Point ScrollPane::aroundContent(Point s) const {
    Component const* c = component();
    s.ceil();
    Point const own = c ? c->cachedMinimalSize() : Point();
    // A header scrolls sideways with the content it heads; only a pane that
    // cannot scroll sideways must be as wide as it.
    if (Component* h = header(); h && !(styleFlags & HorizontalFlag)) s.x = std::max(s.x, h->cachedMinimalSize().x);
    if (Component* a = scrollerArea(HSC)) {
        Point const m = a->cachedMinimalSize();
        s.y += m.y;
        // The bar's area asks for its own width but no more than the content's minimum: 44 for the
        // bar over a content of 30 asks for 30.
        s.x = std::max(s.x, std::min(m.x, own.x));
    }
    if (Component* a = scrollerArea(VSC)) {
        Point const m = a->cachedMinimalSize();
        s.x += m.x;
        s.y = std::max(s.y, std::min(m.y, own.y));
    }
    double const extra = (styleFlags & MarginFlag) ? 2 : 0;
    s = s + Point(2 * inset_.x + extra, 2 * inset_.y + extra);
    if (Component* h = header()) s.y += h->cachedMinimalSize().y;
    return s;
}

Point ScrollPane::minimalSize() const {
    Component const* c = component();
    Point s = c ? c->cachedMinimalSize() : Point();
    if (c && (styleFlags & (HorizontalFlag | VerticalFlag))) {
        Point const scrollable = c->scrollableMinimalSize();
        if (styleFlags & HorizontalFlag) s.x = scrollable.x;
        if (styleFlags & VerticalFlag) s.y = scrollable.y;
    }
    // Kept so that notify can tell whether the pane's own need has changed.
    measured_ = aroundContent(s);
    return measured_;
}

Point ScrollPane::preferredSize() const {
    Component const* c = component();
    Point s = c ? c->cachedPreferredSize() : Point();
    return aroundContent(s);
}

Resize ScrollPane::resizeFlags() const {
    std::uint8_t r = component() ? component()->resizeFlags() : ResizeNone;
    if (styleFlags & HorizontalFlag) r |= ResizeHorizontal;
    if (styleFlags & VerticalFlag) r |= ResizeVertical;
    return Resize(r);
}

void ScrollPane::notify(Event::Object const& e) {
    if (e.code == Recompute && e.sender != this) {
        // What the content needs across a direction the pane does not
        // scroll is the pane's own need, which its parents must make room
        // for; anything else the pane takes in by laying itself out again.
        Point const before = measured_;
        // Makes cachedMinimalSize run minimalSize again, which overwrites measured_; that is why
        // the old value was copied first.
        forceRecompute();
        if (!(cachedMinimalSize() == before)) {
            StyledComponent::notify(Event::Object{Recompute, this});
            return;
        }
        // Naming the viewport as sender gets the event past the isChild test below and on to a
        // layout.
        notify(Event::Object{SizeChanged, viewport_.get()});
        return;
    }
    if (e.code == SizeChanged) {
        if (!e.sender || !isChild(e.sender)) return;
        // In Updating the size change comes from the pane placing its own content, and a layout
        // for it would lead back here.
        if (viewport_->mode_ != Impl::Updating) {
            forceRecompute();
            if (Frame* f = frame())
                f->relayout();
            else
                invalid();
        }
        return;
    }
    StyledComponent::notify(e);
}

void ScrollPane::pack() {
    Point const s = area().size();
    Rect inner(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    if (styleFlags & MarginFlag) inner = Rect(inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1);
    Rect view = inner;
    Component* h = header();
    double const headerHeight = h ? h->cachedMinimalSize().y : 0;
    view.top += headerHeight;
    Component* ha = scrollerArea(HSC);
    Component* va = scrollerArea(VSC);
    double const hAllow = ha ? ha->cachedMinimalSize().y : 0;
    double const vAllow = va ? va->cachedMinimalSize().x : 0;
    Point const avail = view.size();
    Component* c = component();
    Point pref = c ? c->cachedPreferredSize() : Point();
    pref.ceil();
    Point vs = avail;
    if (!(styleFlags & AsNeededFlag)) {
        vs = Point(avail.x - vAllow, avail.y - hAllow);
    } else {
        // The order matters, as the horizontal bar takes height that the second test then lacks.
        // With 300 by 200 available, bars of 14 and a content of 400 by 190, the height drops to
        // 186, 190 no longer fits, and the width drops to 286.
        if (pref.x > avail.x) vs.y -= hAllow;
        if (pref.y > vs.y) vs.x -= vAllow;
    }
    vs.unite(Point());
    // Without a bar the content takes the size of the view in that direction; with one it takes
    // its preferred size, stretched to fill the view. The total is thus never below the visible
    // length, and the model's maximum not below 0.
    Point content(ha ? pref.x : vs.x, va ? pref.y : vs.y);
    content.unite(vs);
    // Keeps the present position across a layout and pulls it back when the content has shrunk: at
    // 800, with 600 of content in a view of 200, it becomes 400.
    Point const off(std::max(0.0, std::min(double(viewport_->h_->typeValue()), content.x - vs.x)),
                    std::max(0.0, std::min(double(viewport_->v_->typeValue()), content.y - vs.y)));
    if (ha) {
        ha->area(Rect(view.left, view.top + vs.y, view.left + vs.x, view.top + vs.y + hAllow), true, true);
        ha->visible(!(styleFlags & AsNeededFlag) || content.x > vs.x);
    }
    if (va) {
        va->area(Rect(inner.right - vAllow, inner.top, inner.right, view.top + vs.y), true, true);
        va->visible(!(styleFlags & AsNeededFlag) || content.y > vs.y);
    }
    if (h) h->area(Rect(inner.left, inner.top, inner.left + vs.x, inner.top + headerHeight), true, true);
    viewport_->update(Rect(Point(-off.x, -off.y), content), Rect(view.topLeft(), vs));
}

// Stores the visible rectangle relative to the content's top left corner, as four doubles in 32
// bytes. A content standing at left -100 in a view that starts at 0 saves a left edge of 100.
std::vector<std::uint8_t> ScrollPane::save_state() const {
    Rect r;
    if (Component const* c = component()) r = c->visibleArea().offset(Point() - c->area().topLeft());
    double const v[4] = {r.left, r.top, r.right, r.bottom};
    std::vector<std::uint8_t> out(32);
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, &v[i], 8);
        // Shifting writes the lowest byte first whatever the byte order of the machine;
        // restore_state undoes it the same way.
        for (int b = 0; b < 8; ++b) out[std::size_t(i * 8 + b)] = std::uint8_t(bits >> (8 * b));
    }
    return out;
}

void ScrollPane::restore_state(std::vector<std::uint8_t> const& bytes) {
    // Too short a state leaves the position as it is, and bytes past the 32nd are ignored.
    if (bytes.size() < 32) return;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b) bits |= std::uint64_t(bytes[std::size_t(i * 8 + b)]) << (8 * b);
        std::memcpy(&v[i], &bits, 8);
        // A damaged state: no part of the content to show.
        if (!std::isfinite(v[i])) return;
    }
    // Saved in the component's own coordinates; the viewport takes its own.
    Point const origin = component() ? component()->area().topLeft() : Point();
    // Asks for the saved part to be brought into view, so a view of another size need not end at
    // the same offset. Before the first layout the request waits in pending_.
    viewport_->makeChildRectVisible(Rect(v[0], v[1], v[2], v[3]).offset(origin));
}

void ScrollPane::saveState(KRLib::IO::EWriter<KRLib::IO::LE>& out) const {
    auto const bytes = save_state();
    out.write(bytes.data(), bytes.size());
}

void ScrollPane::restoreState(KRLib::IO::Reader& in) { restore_state(read_model_state(in)); }

} // namespace KRUi
