/*
 * Turns a number model into a thumb on a track, and mouse, wheel and key input back into model
 * values. The model gives the ratio of visible to total length, style and size give the track, and
 * scrollerRect combines them; thumbCache_ keeps its result for hit tests. Input ends in
 * doStepping(fraction) or a direct write to the model, and onValueChanged then refreshes ratio and
 * cache. A press sets hit_, press_ and step_, which the repeat timer reads until the release
 * clears the step.
 */
#include "ui/scrollbar.h"

#include "ui/graphics.h"
#include "ui/macos/graphicsimpl.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>

namespace KRUi {

ScrollPane::Scrollbar::Scrollbar(Tag t, std::shared_ptr<NumberModel> m, StyleFlags flags)
    : RangedWidget(std::move(m)), UseStyleFlags(flags), timer_([this] { onTimer(); }, FirstRepeatMs) {
    styletype(StyleType);
    styleclass(StyleClass);
    tag(t);
    mouseEnabled(true);
    wheelEnabled(true);
    keyEnabled(true);
    focusable(true);
    calculateScrollerLength();
}

ScrollPane::Scrollbar::~Scrollbar() = default;

void ScrollPane::Scrollbar::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    thumb_ = style.lineAttributes(thumb_, PsuedoNone);
    over_ = style.colorBrush(thumb_.brush, PsuedoOver);
    inset_ = style.inset(Point(), PsuedoNone);
    // Cleared first, so a style without a button child leaves no button from an earlier style
    // behind.
    button_ = {};
    style.applyChild([&](Style const& s) { button_ = s.background({}, PsuedoNone); }, "", "", std::string(ButtonClass),
                     PsuedoNone);
    onSizeChanged();
}

void ScrollPane::Scrollbar::onSizeChanged() {
    Point const s = area().size();
    track_ = Rect(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    if (button_) {
        double const b = button_->minimalSize().x;
        if (horizontal()) {
            // A bar 200 wide with an inset of 2 and buttons of 10 has its track from 2 + 10 + 2 =
            // 14 to 186: an inset lies on either side of each button.
            track_.left += b + inset_.x;
            track_.right -= b + inset_.x;
        } else {
            track_.top += b + inset_.y;
            track_.bottom -= b + inset_.y;
        }
    }
    calculateScrollerLength();
    thumbCache_ = scrollerRect();
}

void ScrollPane::Scrollbar::calculateScrollerLength() {
    double r = 1;
    if (auto const& m = model()) {
        double const total = double(m->defaultTypeValue());
        // A total of 1000 with a maximum of 800 leaves 200 visible, a ratio of 0.2. Zero for both
        // gives NaN.
        r = (total - double(m->maxValue())) / total;
    }
    // NaN differs from itself, so without the second test an empty content would mark the bar
    // dirty at each call.
    if (r != ratio_ && !(std::isnan(r) && std::isnan(ratio_))) {
        ratio_ = r;
        dirty(true);
    }
}

Rect ScrollPane::Scrollbar::scrollerRect() const {
    double const length = horizontal() ? track_.width() : track_.height();
    // An empty content gives no ratio: the thumb then fills the track.
    double const r = !(ratio_ > 0) || std::isnan(ratio_) ? 1 : ratio_;
    // At least 1.5 line widths, at most the track. On a track of 172 a ratio of 0.2 makes the
    // thumb 34.4 long, and value 400 of 800 then starts it at (172 - 34.4) / 2 = 68.8.
    double const thumb = std::min(std::max(1.5 * thumb_.width, r * length), std::max(length, 0.0));
    double start = 0;
    if (r < 1)
        if (auto const& m = model(); m && m->maxValue() > 0)
            start = (length - thumb) * std::clamp(double(m->typeValue()) / double(m->maxValue()), 0.0, 1.0);
    if (horizontal()) return Rect(track_.left + start, track_.top, track_.left + start + thumb, track_.bottom);
    return Rect(track_.left, track_.top + start, track_.right, track_.top + start + thumb);
}

Point ScrollPane::Scrollbar::minimalSize() const {
    // With insets of 2, a line width of 4 and buttons of 10 by 10 the bar needs 8 + 14 + 20 + 2 =
    // 44 along and 14 across.
    double alongSize = 4 * (horizontal() ? inset_.x : inset_.y) + 3.5 * thumb_.width;
    double across = 2 * (horizontal() ? inset_.y : inset_.x) + thumb_.width;
    if (button_) {
        Point const b = button_->minimalSize();
        across = std::max(across, b.y + 2 * (horizontal() ? inset_.y : inset_.x));
        alongSize += 2 * b.x + (horizontal() ? inset_.x : inset_.y);
    }
    Point s = horizontal() ? Point(alongSize, across) : Point(across, alongSize);
    if (background()) s.unite(background()->minimalSize());
    return s;
}

// Relies on thumbCache_, which callers refresh when the thumb may have moved. Without buttons the
// track begins at the inset, and neither button test matches inside the inner rectangle.
ScrollPane::Scrollbar::Part ScrollPane::Scrollbar::mouseOver(Point p) const {
    if (thumbCache_.contains(p)) return Thumb;
    Point const s = area().size();
    if (!Rect(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y).contains(p)) return Track;
    if (horizontal()) {
        if (p.x < track_.left - inset_.x) return FirstButton;
        if (p.x >= track_.right + inset_.x) return SecondButton;
    } else {
        if (p.y < track_.top - inset_.y) return FirstButton;
        if (p.y >= track_.bottom + inset_.y) return SecondButton;
    }
    return Track;
}

void ScrollPane::Scrollbar::mousePressed(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left || ratio_ == 0) return;
    buttonHeld_ = true;
    press_ = local(e);
    thumbCache_ = scrollerRect();
    dragging_ = false;
    hit_ = mouseOver(press_);
    dirty(true);
    if (hit_ == Thumb) {
        dragging_ = true;
        return;
    }
    // With a ratio of 0.2 and a content of 1000 the track pages by 200 and an arrow moves 20. A
    // press in the gap between them leaves the step at 0, and no timer starts.
    if (hit_ == FirstButton || hit_ == SecondButton) step_ = ratio_ / 10;
    else if (track_.contains(press_)) step_ = ratio_;
    if (step_ != 0) {
        // Listeners of the model run inside the step and could let go of the bar; this holds it
        // until the timer has started.
        KRLib::Ref<Component> keep(this);
        doStepping();
        timer_.reset(FirstRepeatMs);
        timer_.start();
    }
}

void ScrollPane::Scrollbar::onTimer() {
    KRLib::Ref<Component> keep(this);
    doStepping();
    if (timer_.interval() == FirstRepeatMs) timer_.reset(RepeatMs);
}

void ScrollPane::Scrollbar::doStepping() {
    if (hit_ == Thumb) return;
    Rect const thumb = scrollerRect();
    if (hit_ == Track) {
        Point const s = area().size();
        if (!Rect(Point(), s).contains(press_) || thumb.contains(press_)) return;
    }
    // The side of the thumb that was pressed gives the direction, for the buttons too, as they lie
    // beyond its ends. Paging has already stopped above once the thumb reaches the pressed point.
    bool const beyond = horizontal() ? thumb.left > press_.x : thumb.top > press_.y;
    doStepping((beyond ? -1 : 1) * step_);
}

bool ScrollPane::Scrollbar::doStepping(double fraction) {
    auto const& m = model();
    if (!m) return false;
    long long const before = m->typeValue();
    double const next = double(before) + fraction * double(m->defaultTypeValue());
    if (next == double(before)) return false;
    m->typeValue(static_cast<long long>(std::trunc(next)));
    // Read back because the value may not have moved: 400 + 0.5 truncates to 400 and reports
    // false.
    return m->typeValue() != before;
}

void ScrollPane::Scrollbar::mouseDragged(MouseEvent& e) {
    if (dragging_ && (e.buttons.flags & LeftButton)) {
        Point const p = local(e);
        double const length = horizontal() ? track_.width() : track_.height();
        // press_ follows only when the value moved, so forward drags too small for a whole unit
        // add up. On a track of 172, 17.2 is a tenth of the content.
        if (length > 0 && doStepping((along(p) - along(press_)) / length)) press_ = p;
    }
    mouseMoved(e);
}

void ScrollPane::Scrollbar::mouseReleased(MouseEvent& e) {
    // With the left button still down it was another one that was released, and the press goes on.
    if (e.buttons.flags & LeftButton) return;
    buttonHeld_ = false;
    timer_.stop();
    step_ = 0;
    thumbCache_ = scrollerRect();
    bool const was = dragging_;
    dragging_ = false;
    hover(mouseOver(local(e)));
    if (was) invalid();
    dirty(true);
}

void ScrollPane::Scrollbar::mouseMoved(MouseEvent& e) {
    // hit_ keeps what was pressed while the button is down, because the repeat timer reads it.
    if (e.buttons.flags & LeftButton) return;
    hover(mouseOver(local(e)));
}

void ScrollPane::Scrollbar::mouseEntered(MouseEvent& e) {
    thumbCache_ = scrollerRect();
    hover(mouseOver(local(e)));
}

void ScrollPane::Scrollbar::mouseExited(MouseEvent&) { hover(Track); }

void ScrollPane::Scrollbar::hover(Part p) {
    if (p == hit_) return;
    hit_ = p;
    dirty(true);
}

void ScrollPane::Scrollbar::wheel(MouseWheelEvent& e) {
    double delta = e.delta;
    if (horizontal() && e.code == Event::WheelY) delta = -delta;
    if (e.flags & 0x400) delta = -delta;
    double const r = std::isnan(ratio_) ? 1 : ratio_;
    doStepping(delta * r / -5);
    e.consumed = true;
}

void ScrollPane::Scrollbar::keyDown(KeyEvent& e) {
    auto const& m = model();
    if (!m) return;
    double const r = std::isnan(ratio_) ? 1 : ratio_;
    switch (e.key.key) {
    case VKPageUp: doStepping(-r); break;
    case VKPageDown: doStepping(r); break;
    case VKHome: m->typeValue(m->minValue()); break;
    case VKEnd: m->typeValue(m->maxValue()); break;
    default: RangedWidget::keyDown(e); return;
    }
    e.consumed = true;
}

void ScrollPane::Scrollbar::onValueChanged(ChangeEvent const& e) {
    calculateScrollerLength();
    thumbCache_ = scrollerRect();
    Super::onValueChanged(e);
}

void ScrollPane::Scrollbar::paintComponent(Graphics& g) {
    Point const s = area().size();
    Rect const inner(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
    Rect const thumb = scrollerRect();
    LineAttributes line = thumb_;
    if ((hit_ == Thumb || dragging_) && over_) line.brush = over_;
    double const w = line.width;
    double a = horizontal() ? thumb.left : thumb.top, b = horizontal() ? thumb.right : thumb.bottom;
    // Round caps reach half a width past each end, so the line is shortened to keep the thumb's
    // length: 10 to 40 at width 4 is drawn from 12 to 38. On a thumb shorter than one width the
    // ends would cross.
    if (b - a < w) line.style = LineStyle::Solid;
    else if (line.style.cap == LineStyle::RoundCap) {
        a += w / 2;
        b -= w / 2;
    }
    g.lineAttributes(line);
    if (horizontal()) g.drawLines({Point(a, inner.center().y), Point(b, inner.center().y)});
    else g.drawLines({Point(inner.center().x, a), Point(inner.center().x, b)});

    if (!button_) return;
    Point const bs = button_->minimalSize();
    for (Part part : {FirstButton, SecondButton}) {
        Rect zone = inner;
        if (horizontal()) {
            if (part == FirstButton) zone.right = track_.left;
            else zone.left = track_.right;
        } else {
            if (part == FirstButton) zone.bottom = track_.top;
            else zone.top = track_.bottom;
        }
        Point const c = zone.center();
        Rect const r(Point(c.x - bs.x / 2, c.y - bs.y / 2), bs);
        // One background serves both buttons in both directions, turned about its centre.
        double const angle = horizontal() ? (part == FirstButton ? 180 : 0) : (part == FirstButton ? -90 : 90);
        PsuedoClass const pc = hit_ != part ? PsuedoNone : buttonHeld_ ? PsuedoActive : PsuedoOver;
        if (pc != PsuedoNone && over_) g.fillColor(over_);
        else if (thumb_.brush) g.fillColor(thumb_.brush);
        PushTransform turn(g.impl(), Transform::rotation(angle, c.x, c.y));
        button_->paint(g, r, 0, pc);
    }
}

} // namespace KRUi
