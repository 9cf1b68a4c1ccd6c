/*
 * Draws step values as vertical bars and turns mouse strokes into new values through the Sequence
 * interface, which owns the numbers. Painting and mouse input share one geometry: inner, scale,
 * zeroLine and bars give the layout, barX goes from a step to its place and at goes back from a
 * point to step and value. A press starts the stroke, drags write through store, which opens the
 * edit when needed, and the release ends it. Playback positions are copied from the source on idle
 * ticks or at a paint, and painting draws that copy.
 */
#include "plugin/uikit/stepsequenceview.h"

#include "ui/brush.h"
#include "ui/graphics.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ZEZuvu::Uix {

using namespace KRUi;

namespace {

LineAttributes whiteLine(double width, LineStyle const& style = LineStyle::Solid) {
    return LineAttributes(SolidColor::White, style, width);
}

// Rounds to the nearest quarter: 0.3 gives 1.2, then 1, so 0.25; 0.4 gives 1.6, then 2, so 0.5.
double quarter(double v) { return std::round(v * 4) / 4; }

} // namespace

double SeqSequence::value(std::size_t index) const {
    if (index >= params_.steps.size()) return 0;
    return double(params_.steps[index]) / 127;
}

void SeqSequence::value(std::size_t index, double v) {
    if (index >= params_.steps.size()) return;
    // Clamping to 127 on both sides keeps -128 out, so a value read back stays within -1 to 1.
    // Truncation goes toward zero: 0.5 becomes 63.5, is stored as 63 and reads back as about
    // 0.496.
    params_.steps[index] = std::int8_t(std::clamp(std::trunc(v * 127), -127.0, 127.0));
}

SeqView::SeqView(std::unique_ptr<Sequence> sequence, std::optional<unsigned> sizeHint, PlaySource playPosition)
    : sequence_(std::move(sequence)), step_(whiteLine(1)), grid_(), playback_(whiteLine(0.5, LineStyle::OnOffDash)),
      source_(std::move(playPosition)), sizeHint_(sizeHint) {
    styletype(StyleType);
    styleclass(StyleClass);
    wantsIdle(true);
    mouseEnabled(true);
}

// The sequence made here keeps a reference to params, so params must outlive the view.
SeqView::SeqView(Modulation::Seq::ParamsBase& params, std::optional<unsigned> sizeHint, PlaySource playPosition)
    : SeqView(std::make_unique<SeqSequence>(params), sizeHint, std::move(playPosition)) {}

SeqView::~SeqView() = default;

void SeqView::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(2, 2), PsuedoNone);
    spacing_ = style.spacing(1, PsuedoNone);
    style.applyChild([&](Style const& s) { grid_ = s.lineAttributes(whiteLine(1), PsuedoNone); }, "", "",
                     std::string("grid"), PsuedoNone);
    style.applyChild([&](Style const& s) { step_ = s.lineAttributes(whiteLine(1), PsuedoNone); }, "", "",
                     std::string("step"), PsuedoNone);
    style.applyChild(
        [&](Style const& s) { playback_ = s.lineAttributes(whiteLine(0.5, LineStyle::OnOffDash), PsuedoNone); }, "",
        "", std::string("playback"), PsuedoNone);
}

Point SeqView::minimalSize() const {
    // Without a hint the room is reckoned for the most steps possible, not the current ones, so
    // the minimum does not move as steps come and go. With 16 steps, line width 1, spacing 1 and
    // insets of 2, the bars need 2 * 16 + 4 = 36 by 131.
    double const steps = sizeHint_ ? double(*sizeHint_) : double(sequence_->max_size());
    Point s((step_.width + spacing_) * steps + 2 * inset_.x, 127 + 2 * inset_.y);
    s.unite(Component::minimalSize());
    return s;
}

Rect SeqView::inner() const {
    Point const s = area().size();
    return Rect(inset_.x, inset_.y, s.x - inset_.x, s.y - inset_.y);
}

// The height of a value of 1. An inner height of 100 gives 50 for a bipolar sequence, with zero in
// the middle, and 100 otherwise, with zero at the bottom edge.
double SeqView::scale() const {
    double const h = inner().height();
    return sequence_->bipolar() ? h / 2 : h;
}

double SeqView::zeroLine() const { return inner().top + scale(); }

std::pair<double, double> SeqView::bars() const {
    double const w = inner().width(), n = double(sequence_->size());
    if (n <= 0) return {0, 0};
    // n bars and the n - 1 gaps between them fill the width; where the gaps
    // leave the bars no room, the bars touch.
    double const bar = (w - (n - 1) * spacing_) / n;
    // Width 100, 4 steps and spacing 4 give bars of (100 - 12) / 4 = 22 at a pitch of 26, and the
    // last one ends at 3 * 26 + 22 = 100.
    if (w > n && bar > 0) return {bar, spacing_ + bar};
    return {w / n, w / n};
}

// Gives the bar's centre, because a bar is painted as one thick line around that x.
double SeqView::barX(std::size_t i) const {
    auto const [bar, pitch] = bars();
    return inner().left + bar / 2 + double(i) * pitch;
}

void SeqView::paintComponent(Graphics& g) {
    if (watch_.back(*this, changes_ ? changes_() : 0)) readPositions();
    Rect const in = inner();
    double const s = scale(), zero = zeroLine();
    if (sequence_->bipolar()) {
        g.lineAttributes(grid_);
        double const mid = in.left + in.width() / 2;
        g.drawLines({Point(in.left, zero), Point(in.right, zero), Point(mid, in.top), Point(mid, in.bottom)});
        g.drawRect(in, Stroked);
    }
    std::size_t const n = sequence_->size();
    if (n > 0) {
        LineAttributes bar = step_;
        // The fitted width replaces the style's, which counts only in minimalSize.
        bar.width = bars().first;
        g.lineAttributes(bar);
        for (std::size_t i = 0; i < n; ++i) {
            double const x = barX(i);
            g.drawLines({Point(x, zero), Point(x, zero - sequence_->value(i) * s)});
        }
    }
    if (!positions_.empty()) {
        g.lineAttributes(playback_);
        for (float p : positions_) {
            double const x = in.left + double(p) * in.width();
            g.drawLines({Point(x, in.top), Point(x, in.bottom)});
        }
    }
}

// With a change counter, a view asks its source only after the counter
// moved: many views stay hidden while nothing plays. One that is hidden
// when it moved leaves the idle ticks until it paints again, and asks then.
void SeqView::onIdle() {
    if (!source_) return;
    // Without a counter the source is asked on every idle tick on which the view is showing.
    if (changes_ ? !watch_.tick(*this, changes_()) : !showing()) return;
    if (readPositions()) invalid();
}

// The return value lets onIdle repaint only on a change; paintComponent ignores it, as it is
// drawing already.
bool SeqView::readPositions() {
    Positions const now = source_();
    if (std::holds_alternative<std::monostate>(now)) {
        if (positions_.empty()) return false;
        positions_.clear();
    } else if (auto const* one = std::get_if<float>(&now)) {
        if (positions_.size() == 1 && positions_.front() == *one) return false;
        positions_.assign(1, *one);
    } else {
        auto const& list = std::get<std::vector<float>>(now);
        if (list == positions_) return false;
        positions_ = list;
    }
    return true;
}

void SeqView::playChanges(PlayChanges changes) {
    changes_ = std::move(changes);
    watch_.again();
}

// Takes p relative to the inner area's top-left, not the view's. The sequence must not be empty,
// since n - 1 would wrap around; the mouse methods check this first.
std::pair<std::size_t, double> SeqView::at(Point p, bool quarters) const {
    Rect const in = inner();
    double const w = in.width();
    std::size_t const n = sequence_->size();
    // The bar whose centre is nearest: a point on a bar is that bar's
    // step, and a point in the gap between two bars the nearer one's.
    auto const [bar, pitch] = bars();
    double const x = w > 0 && pitch > 0 ? std::round((p.x - bar / 2) / pitch) : 0;
    std::size_t const index = std::size_t(std::clamp(x, 0.0, double(n - 1)));
    double const s = scale();
    // The top edge gives 1. The bottom gives -1 when s is half the height and 0 when s is all of
    // it.
    double v = s > 0 ? (s - p.y) / s : 0;
    if (quarters) v = quarter(v);
    return {index, v};
}

void SeqView::store(std::size_t index, double v) {
    // An equal value returns before beginEdit, and a bracket already open is used again.
    if (sequence_->value(index) == v) return;
    if (!editing()) beginEdit();
    sequence_->value(index, v);
}

void SeqView::mousePressed(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left || sequence_->size() == 0) return;
    // The stroke's bracket opens with its first change.
    stroke_ = true;
    hasPrevious_ = false;
    // The press itself sets a step, by the same path as a drag.
    mouseDragged(e);
}

void SeqView::mouseDragged(MouseEvent& e) {
    if (!stroke_ || !(e.buttons.flags & LeftButton) || sequence_->size() == 0) return;
    // Keeps the view alive until invalid() below, whatever the edit calls lead to.
    KRLib::Ref<Component> keep(this);
    Rect const in = inner();
    Point const q = local(e) - in.topLeft();
    // A pointer dragged outside still draws, on the first or last step or at the highest or lowest
    // value.
    Point const p(std::clamp(q.x, 0.0, in.width()), std::clamp(q.y, 0.0, in.height()));
    bool const quarters = e.buttons.flags & ModCommand;
    auto const [index, v] = at(p, quarters);
    store(index, v);
    if (hasPrevious_ && previous_.x != p.x) {
        // Fast strokes leave no gaps: the steps between get the line between.
        auto const [from, fromValue] = at(previous_, quarters);
        std::size_t const lo = std::min(from, index), hi = std::max(from, index);
        // Both ends are left out, so nothing is divided by zero when from equals index. From step
        // 2 at 0 to step 6 at 1, steps 3, 4 and 5 get 0.25, 0.5 and 0.75.
        for (std::size_t k = lo + 1; k < hi; ++k) {
            double const t = (double(k) - double(from)) / (double(index) - double(from));
            double w = fromValue + (v - fromValue) * t;
            if (quarters) w = quarter(w);
            store(k, w);
        }
    }
    // While Shift is held previous_ stays put, so each drag draws its line again from the same
    // point: the stroke's start, or the last point before Shift went down.
    if (!hasPrevious_ || !(e.buttons.flags & ModShift)) {
        previous_ = p;
        hasPrevious_ = true;
    }
    invalid();
}

void SeqView::mouseReleased(MouseEvent& e) {
    if (e.buttons.button != MouseButton::Left) return;
    stroke_ = false;
    hasPrevious_ = false;
    endEdit();
}

} // namespace ZEZuvu::Uix
