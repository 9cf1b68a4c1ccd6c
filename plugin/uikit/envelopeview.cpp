/*
 * Lays a list of level, time and curve models out as one closed path with round handles, and turns
 * pointer drags back into model positions. A model change marks the cached path stale, and the
 * next paint or call to handles() rebuilds it from the widths and zero line that onSizeChanged()
 * worked out. Dragging does not move a handle itself: it writes the models, and the handle follows
 * at the next rebuild. Path and handles are local to the view, so rectangles are offset by the
 * area's top-left before they are invalidated.
 */
#include "plugin/uikit/envelopeview.h"

#include "ui/brush.h"
#include "ui/graphics.h"

#include <algorithm>
#include <cmath>

namespace ZEZuvu::Uix {

using namespace KRUi;

namespace {

// Where a model's position lies between its minimum and maximum, 0..1; an
// empty model or an empty range lies at the start.
double fraction(NumberModel const* m) {
    if (!m) return 0;
    double const lo = double(m->minValue()), hi = double(m->maxValue());
    if (hi == lo) return 0;
    // A range of -50..50 holding 0 gives (0 + 50) / 100 = 0.5.
    return std::clamp((double(m->typeValue()) - lo) / (hi - lo), 0.0, 1.0);
}

// The start may be the larger end: levels pass the bottom first because y grows downwards. From
// bottom 98 to top 2, a fraction of 0.25 gives 98 - 24 = 74.
double mapped(NumberModel const* m, double start, double end) { return start + (end - start) * fraction(m); }

// The inverse of fraction(). The offset is truncated, so in a range of 0..10 a t of 0.79 gives 7,
// and 10 is reached only at t = 1.
long long positionAt(NumberModel const& m, double t) {
    double const lo = double(m.minValue()), hi = double(m.maxValue());
    return m.minValue() + static_cast<long long>(std::trunc((hi - lo) * std::clamp(t, 0.0, 1.0)));
}

} // namespace

EnvView::EnvView(std::vector<EnvPoint> points, std::uint32_t sustain)
    : points_(std::move(points)),
      fills_{{PsuedoNone, SolidColor::Blue}},
      lines_{{PsuedoNone, LineAttributes(SolidColor::White, LineStyle::Solid, 1)},
             {PsuedoOver, LineAttributes(SolidColor::White, LineStyle::Solid, 2)},
             {PsuedoActive, LineAttributes(SolidColor::White, LineStyle::Solid, 2)}},
      sustain_(sustain) {
    styletype(StyleType);
    styleclass(StyleClass);
    mouseEnabled(true);
    // One level model whose range starts below zero and reaches it is enough: -64..63 counts,
    // 0..127 does not.
    for (auto const& p : points_)
        if (p.level && p.level->minValue() < 0 && p.level->maxValue() >= 0) bipolar_ = true;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        // Each of the three models may be null. The listener captures the index, which stays good
        // because points_ keeps its size.
        for (auto const* m : {&points_[i].level, &points_[i].time, &points_[i].curve}) {
            if (!*m) continue;
            registrations_.push_back((*m)->addChangeListener([this, i](ValueModelEvent const&) { point_changed(i); }));
        }
    }
}

// The listeners capture this, and the shared models can outlive the view.
EnvView::~EnvView() {
    for (auto& r : registrations_) r.release();
}

void EnvView::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    // Never less than half a handle: a handle at the top, the bottom or the
    // first or last time is drawn whole, and a pointer can take it there.
    Point const inset = style.inset(Point(2, 2), PsuedoNone);
    // With a handle size of 10 the floor is 6, so a style inset of 2 becomes 6 while one of 9
    // stays.
    inset_ = Point(std::max(inset.x, HandleSize / 2 + 1), std::max(inset.y, HandleSize / 2 + 1));
    style.applyChild(
        [&](Style const& s) {
            fills_ = s.fillBrush(StateMap<Style::BrushRef>{{PsuedoNone, SolidColor::Blue}});
            lines_ = s.lineAttributes(StateMap<LineAttributes>{
                {PsuedoNone, LineAttributes(SolidColor::White, LineStyle::Solid, 1)},
                {PsuedoOver, LineAttributes(SolidColor::White, LineStyle::Solid, 2)},
                {PsuedoActive, LineAttributes(SolidColor::White, LineStyle::Solid, 2)}});
        },
        "", "", std::string("env"), PsuedoNone);
    // The segment widths and the zero line depend on inset_, so they are worked out again.
    onSizeChanged();
}

Point EnvView::minimalSize() const {
    Point s(30 * double(points_.size()), bipolar_ ? 60 : 30);
    s.unite(Component::minimalSize());
    return s;
}

double EnvView::innerTop() const { return inset_.y; }
double EnvView::innerBottom() const { return area().height() - inset_.y; }

void EnvView::onSizeChanged() {
    double const top = innerTop(), bottom = innerBottom(), h = bottom - top;
    double const w = area().width() - 2 * inset_.x;
    zero_ = bipolar_ ? top + h / 2 : top + h;
    std::size_t const n = points_.size();
    // The sustain stretch takes a tenth of the width: 200 across with five breakpoints gives 20
    // for it and 180 / 4 = 45 for each segment. Without sustain the width is shared by breakpoint
    // count, 200 / 5 = 40, which leaves one segment's width free at the right.
    if (sustain_ < n) {
        sustainWidth_ = w / 10;
        segmentWidth_ = n > 1 ? (w - w / 10) / double(n - 1) : 0;
    } else {
        sustainWidth_ = 0;
        segmentWidth_ = n > 0 ? w / double(n) : 0;
    }
    shapeValid_ = false;
}

// The index goes unused: a changed time shifts the later handles too, so the whole view is
// repainted.
void EnvView::point_changed(std::size_t) {
    shapeValid_ = false;
    invalid();
}

std::vector<Point> const& EnvView::handles() const {
    if (!shapeValid_) build();
    return handles_;
}

void EnvView::build() const {
    shape_.clear();
    handles_.assign(points_.size(), Point());
    // Set before the early return, so that an empty envelope counts as built too.
    shapeValid_ = true;
    if (points_.empty()) return;
    double const top = innerTop(), bottom = innerBottom();
    Point p(inset_.x, mapped(points_[0].level.get(), bottom, top));
    handles_[0] = p;
    // The outline starts on the zero line beneath the first handle, unless the handle already lies
    // there and the edge would have no length.
    if (closeToZero_ && p.y != zero_) {
        shape_.beginSubpath(Point(p.x, zero_));
        shape_.addLine(p);
    } else {
        shape_.beginSubpath(p);
    }
    for (std::size_t i = 1; i < points_.size(); ++i) {
        EnvPoint const& before = points_[i - 1];
        // A level stretch is inserted after the sustain breakpoint; that breakpoint's handle stays
        // at the stretch's left end.
        if (i - 1 == sustain_) {
            p.x += sustainWidth_;
            shape_.addLine(p);
        }
        // Width and bend of a segment come from the breakpoint before it, so the last breakpoint's
        // time and curve do not affect the shape.
        Point const next(p.x + segmentWidth_ * fraction(before.time.get()), mapped(points_[i].level.get(), bottom, top));
        if (!before.curve) {
            shape_.addLine(next);
        } else {
            // k = 0.5 is straight; below it the segment moves fast, then slow.
            double const k = 0.05 + 0.9 * fraction(before.curve.get());
            // k runs from 0.05 to 0.95. From (0, 100) to (40, 0), k = 0.5 puts the control point
            // at (20, 50), on the straight line; k = 0.05 puts it at (2, 5), near the corner.
            Point const control(p.x + k * (next.x - p.x), next.y + k * (p.y - next.y));
            shape_.addCurve(control, next);
        }
        handles_[i] = next;
        p = next;
    }
    if (closeToZero_ && p.y != zero_) shape_.addLine(Point(p.x, zero_));
    shape_.closeSubpath();
}

Rect EnvView::handle_rect(std::size_t index) const {
    auto const& h = handles();
    if (index >= h.size()) return {};
    Point const c = h[index];
    return Rect(c.x - HandleSize / 2, c.y - HandleSize / 2, c.x + HandleSize / 2, c.y + HandleSize / 2);
}

int EnvView::handle_at(Point p) const {
    // Where handles overlap, as after a segment of zero time, the lowest index wins.
    for (std::size_t i = 0; i < points_.size(); ++i)
        if (handle_rect(i).contains(p)) return int(i);
    return -1;
}

void EnvView::invalid(int index) {
    if (index < 0 || std::size_t(index) >= points_.size()) return;
    auto const& h = handles();
    double const left = index == 0 ? 0 : h[std::size_t(index) - 1].x;
    // Reaches back to the previous handle, since the segment between them moves too. The 6 covers
    // half a handle and one unit for its line.
    Rect const r(left, 0, h[std::size_t(index)].x + 6, area().height());
    invalidRect(r.offset(area().topLeft()));
}

void EnvView::paintComponent(Graphics& g) {
    if (!enabled()) return;
    if (!shapeValid_) build();
    PsuedoClass const state = dragged_ >= 0 ? PsuedoActive : hovered_ >= 0 ? PsuedoOver : PsuedoNone;
    g.lineAttributes(lines_.at(PsuedoNone));
    if (auto const& fill = fills_.at(state)) g.fillColor(fill);
    g.drawGeometry(shape_, FilledStroked);
    // The hovered handle is left for last, so its heavier ring lies over its neighbours.
    for (std::size_t i = 0; i < handles_.size(); ++i)
        if (int(i) != hovered_) g.drawEllipse(handle_rect(i), Stroked);
    if (hovered_ >= 0 && std::size_t(hovered_) < handles_.size()) {
        g.lineAttributes(lines_.at(state));
        g.drawEllipse(handle_rect(std::size_t(hovered_)), Stroked);
    }
}

bool EnvView::set(NumberModel& m, long long position) {
    long long const clamped = std::clamp(position, m.minValue(), m.maxValue());
    // A drag that leaves the clamped position unchanged opens no edit bracket.
    if (clamped == m.typeValue()) return false;
    // The bracket opens before the first change of the gesture.
    if (!editing()) beginEdit();
    m.typeValue(clamped);
    modified();
    return true;
}

void EnvView::mousePressed(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left) return;
    dragged_ = handle_at(local(e));
    if (dragged_ >= 0) {
        invalidRect(handle_rect(std::size_t(dragged_)).offset(area().topLeft()));
        invalid();
    }
}

void EnvView::mouseDragged(MouseEvent& e) {
    if (dragged_ < 0) {
        mouseMoved(e);
        return;
    }
    // Model listeners run inside set() and might drop the last other reference to the view.
    KRLib::Ref<Component> keep(this);
    Point const p = local(e);
    std::size_t const i = std::size_t(dragged_);
    auto const& h = handles();
    if (i > 0) {
        EnvPoint const& before = points_[i - 1];
        if (before.time) {
            // Undoes the layout in build(): with the previous handle at 50, no sustain stretch and
            // a segment width of 40, a pointer at 70 gives t = 0.5. The start is read before
            // set(), which can make the cached handles stale.
            double const start = h[i - 1].x + (i - 1 == sustain_ ? sustainWidth_ : 0);
            double const t = segmentWidth_ > 0 ? (p.x - start) / segmentWidth_ : 0;
            set(*before.time, positionAt(*before.time, t));
        }
    }
    if (auto const& level = points_[i].level) {
        // Both differences are negative inside the view: with bottom 98 and top 2, a y of 74 gives
        // -24 / -96 = 0.25. positionAt() clamps a pointer beyond either edge.
        double const t = (p.y - innerBottom()) / (innerTop() - innerBottom());
        set(*level, positionAt(*level, t));
    }
    invalid(dragged_);
}

void EnvView::mouseReleased(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left) return;
    KRLib::Ref<Component> keep(this);
    int const old = dragged_;
    // Cleared before the repaint and hover(), so the handle is no longer painted as active.
    dragged_ = -1;
    invalid(old);
    invalid();
    endEdit();
    hover(local(e));
}

void EnvView::hover(Point p) {
    int const now = handle_at(p);
    if (now == hovered_) return;
    if (hovered_ >= 0) invalidRect(handle_rect(std::size_t(hovered_)).offset(area().topLeft()));
    if (now >= 0) invalidRect(handle_rect(std::size_t(now)).offset(area().topLeft()));
    hovered_ = now;
    invalid();
}

void EnvView::mouseMoved(MouseEvent& e) { hover(local(e)); }
void EnvView::mouseEntered(MouseEvent& e) { hover(local(e)); }
void EnvView::mouseExited(MouseEvent&) {
    if (dragged_ >= 0) return;
    // A point far from any handle makes handle_at() return -1. During a drag the highlight stays
    // until the button is released.
    hover(Point(-1e9, -1e9));
}

} // namespace ZEZuvu::Uix
