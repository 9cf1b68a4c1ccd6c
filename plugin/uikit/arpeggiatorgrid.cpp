/*
 * Draws an arpeggiator pattern as a step grid and turns mouse gestures into edits of its steps.
 * layout() derives the column width, row height and grid rectangle from the component's size and
 * the step count; painting, hit testing and dragging all read those values, so they call
 * checkLayout() first. A press picks a gesture from the button, the modifiers and the cell that
 * location() finds, and drag() then carries it out for the press itself and for each later move.
 * drag() compares the new value with the stored one and leaves before opening an edit bracket when
 * they are equal.
 */
#include "plugin/uikit/arpeggiatorgrid.h"

#include "plugin/param.h"
#include "ui/brush.h"
#include "ui/graphics.h"
#include "ui/skin/style.h"

#include <sstream>
#include <string>

namespace ZEZuvu::Uix {

using namespace KRUi;

namespace {

constexpr int Rows = 5;      // octaves -2..2
constexpr int AllRows = 6;   // and the semitone strip below them
constexpr int LoopRow = 3;   // the strip above the grid
// With 22 semitones to a row, the largest fine offset of 11 shifts a block by exactly half a row
// up or down.
constexpr double SemitonesPerRow = 22;
constexpr Point MinimalCell{8, 6};

// The offset shown under a step, as the text of the slot's signed
// parameters of that range.
using SemitoneText = Param<std::int8_t, midi_vel_traits, simple_bounds<std::int8_t, -50, 50, 0>>;

// The comparisons are strict, so rectangles that merely share an edge do not meet.
bool meets(Rect const& r, Rect const& clip) { return r.left < clip.right && clip.left < r.right && r.top < clip.bottom && clip.top < r.bottom; }

Rect insetBy(Rect const& r, Point d) { return Rect(r.left + d.x, r.top + d.y, r.right - d.x, r.bottom - d.y); }

// A null background contributes nothing, and the result is then the given least size.
Point minimalOf(Background const* bg, Point least) {
    Point s = least;
    if (bg) s.unite(bg->minimalSize());
    return s;
}

} // namespace

// These plain colours, font and line serve until applyStyle replaces them.
ArpGrid::ArpGrid(FX::Arpeggiator const& arpeggiator, FX::Arpeggiator::Params& params) : _GridUi(arpeggiator, params) {
    styletype(StyleType);
    mouseEnabled(true);
    cell_ = SolidColor::Grey;
    block_ = SolidColor::Red;
    loop_ = SolidColor::Blue;
    play_ = SolidColor::Magenta;
    volume_ = SolidColor::Green;
    fine_ = SolidColor::Grey;
    font_ = Font::normalSmall();
    cursorLine_ = LineAttributes(SolidColor::Black, LineStyle::Solid, 1);
}

ArpGrid::~ArpGrid() = default;

void ArpGrid::applyStyle(Style const& style) {
    StyledComponent::applyStyle(style);
    inset_ = style.inset(Point(1, 1), PsuedoNone);
    double const spacing = style.spacing(1, PsuedoNone);
    // Half the spacing is taken off each side of a bar or block, so two neighbours end up one full
    // spacing apart.
    barInset_ = Point(spacing / 2, spacing / 2);
    cursorLine_ = style.lineAttributes(LineAttributes(SolidColor::Black, LineStyle::Solid, 1), PsuedoNone);
    style.applyChild(
        [&](Style const& s) {
            cell_ = s.background(SolidColor::Grey, PsuedoNone);
            block_ = s.background(SolidColor::Red, PsuedoActive);
        },
        "", "", std::string("step"), PsuedoNone);
    style.applyChild([&](Style const& s) { loop_ = s.background(SolidColor::Blue, PsuedoNone); }, "", "",
                     std::string("loop"), PsuedoNone);
    style.applyChild([&](Style const& s) { play_ = s.background(SolidColor::Magenta, PsuedoNone); }, "", "",
                     std::string("play"), PsuedoNone);
    font_ = style.font(Font::normalSmall(), PsuedoNone);
    textColor_ = style.fontColor(Color(255, 255, 255, 255), PsuedoNone);
    style.applyChild([&](Style const& s) { volume_ = s.background(SolidColor::Green, PsuedoNone); }, "", "",
                     std::string("volume"), PsuedoNone);
    style.applyChild([&](Style const& s) { fine_ = s.background(SolidColor::Grey, PsuedoNone); }, "", "",
                     std::string("fine"), PsuedoNone);
    // The layout reads inset_ and the minimal height of loop_, so it has to run after both were
    // replaced above.
    layout();
    invalid();
}

// Room is reserved for 32 columns whatever the current step count, so changing the count does not
// change the minimal size. The height is one loop strip plus the five octave rows and the semitone
// strip.
Point ArpGrid::minimalSize() const {
    Point cell = minimalOf(cell_.get(), MinimalCell);
    // The strip prints signed offsets, so a cell has to hold at least a sign and a digit.
    if (font_) cell.unite(font_->textSize("+0"));
    Point loop = minimalOf(loop_.get(), MinimalCell);
    Point const spacing(2 * barInset_.x, 2 * barInset_.y);
    cell = cell + spacing;
    loop = loop + spacing;
    Point s(std::max(32 * loop.x, 32 * cell.x) + 2 * inset_.x, loop.y + AllRows * cell.y + 2 * inset_.y);
    s.unite(Component::minimalSize());
    return s;
}

void ArpGrid::onSizeChanged() { layout(); }

void ArpGrid::layout() {
    Point const size = area().size();
    Rect const inner(inset_.x, inset_.y, size.x - inset_.x, size.y - inset_.y);
    double const loopHeight = std::max(loop_ ? loop_->minimalSize().y : 0.0, 6.0);
    // Remembering the count lets checkLayout() notice when the pattern's size has moved on.
    // steps() is at least 1, which keeps the division below valid.
    laidOutSteps_ = steps();
    columnWidth_ = inner.width() / double(laidOutSteps_);
    loopCell_ = Point(columnWidth_, loopHeight);
    double const top = inner.top + loopHeight;
    rowHeight_ = (inner.bottom - top) / AllRows;
    // grid_ covers the octave rows alone: the loop strip lies above its top, and one row height is
    // left under its bottom for the semitone strip.
    grid_ = Rect(inner.left, top, inner.right, inner.bottom - rowHeight_);
}

Rect ArpGrid::stepArea(std::size_t i) const {
    Rect r = columnArea(i);
    // Lengths count quarter columns, and a column that is only partly covered is added whole.
    // Length 4 adds none, since 3 / 4 is 0; length 5 adds one.
    r.right += double((int(step(i).length) - 1) / 4) * columnWidth_;
    // Bounding by grid_ cuts off the loop and semitone strips as well as columns past the end, so
    // a change to the strip needs a repaint of its own.
    r.bound(grid_);
    return r;
}

Rect ArpGrid::semitoneArea() const {
    return Rect(grid_.left, grid_.bottom, grid_.right, grid_.bottom + rowHeight_);
}

// The row comes from y alone and may lie outside the octaves: LoopRow above the grid, -3 in the
// semitone strip and lower still beneath it. Callers that want an octave clamp it.
ArpCellKey ArpGrid::location(Point p) const {
    ArpCellKey key;
    if (p.y < grid_.top) {
        key.row = LoopRow;
    } else {
        double const rows = rowHeight_ > 0 ? std::trunc((p.y - grid_.top) / rowHeight_) : 0;
        // The top row gives 2 - 0 = 2 and the fifth 2 - 4 = -2. The clamp at 100 keeps the result
        // within an int8 however far below the grid the pointer is.
        key.row = std::int8_t(2 - std::clamp(rows, 0.0, 100.0));
    }
    int const n = steps();
    double const c = grid_.width() > 0 ? std::trunc(double(n) * (p.x - grid_.left) / grid_.width()) : 0;
    // Beside the grid the nearest column is meant.
    int const column = int(std::clamp(c, 0.0, double(n - 1)));
    for (int i = 0; i < column && i < int(params_->steps.size()); ++i) {
        Step const& s = params_->steps[std::size_t(i)];
        // Rounds the length up to whole columns: a step at column 2 with length 9 covers (9 + 3) /
        // 4 = 3 columns, so a point in column 4 still yields step 2. The earliest covering step
        // wins, and steps that are off cover nothing.
        if (s.on && column < i + (int(s.length) + 3) / 4) {
            key.step = std::uint8_t(i);
            return key;
        }
    }
    key.step = std::uint8_t(column);
    return key;
}

// The width comes from the stored length of the step and is not cut at the grid's edge, so a long
// block may reach beyond the last column.
Rect ArpGrid::bounds(ArpCellKey key, int semitone) const {
    double const left = grid_.left + double(key.step) * columnWidth_;
    // Octave 2 starts at the grid's top, and a positive semitone moves the block up: with rows 44
    // high, octave 1 and semitone 11 give 44 - 22 = 22 below the top.
    double const top = grid_.top + double(2 - key.row) * rowHeight_ - double(semitone) * rowHeight_ / SemitonesPerRow;
    return Rect(Point(left, top), Point(double(step(key.step).length) * 0.25 * columnWidth_, rowHeight_));
}

// The layers go from back to front: empty cells, volume bars, step blocks, then the cursor line,
// so each stays visible over the one before.
void ArpGrid::paintComponent(Graphics& g) {
    // The step count can change without a resize, and painting with the old column width would put
    // every column in the wrong place.
    checkLayout();
    Rect const clip = g.clip();
    int const n = steps();
    if (loop_ && meets(loopArea(), clip)) {
        Rect const l = loopArea();
        Rect const marker(Point(l.left + double(params_->loop.value()) * columnWidth_, l.top), loopCell_);
        loop_->paint(g, insetBy(marker, barInset_), 0, PsuedoNone);
    }
    g.drawMode(Aliased);
    g.fontColor(textColor_);
    g.font(font_.get());

    // The range of columns the clip touches, with last exclusive. With 16 columns of width 20, a
    // clip from 45 to 75 gives first 2 and last 4. It serves the cells and the strip only; bars
    // and blocks test themselves against the clip, since a long one may begin left of it.
    int first = 0, last = n;
    if (grid_.width() > 0) {
        first = std::max(0, int(std::trunc((clip.left - grid_.left) * n / grid_.width())));
        last = std::min(n, int(std::trunc((clip.right - grid_.left) * n / grid_.width())) + 1);
    }
    if (meets(grid_, clip) && cell_) {
        for (int i = first; i < last; ++i)
            for (int r = 0; r < Rows; ++r)
                cell_->paint(g, Rect(Point(grid_.left + i * columnWidth_, grid_.top + r * rowHeight_),
                                     Point(columnWidth_, rowHeight_)),
                             0, PsuedoNone);
    }
    // A long step's bar covers the columns after it.
    for (int i = 0; i < n;) {
        Step const& s = params_->steps[std::size_t(i)];
        if (!s.on) {
            ++i;
            continue;
        }
        double const left = grid_.left + i * columnWidth_;
        double const volume = std::clamp<double>(s.velocity, 0, MaxVolume);
        // The bar stands on the grid's bottom: velocity 127 reaches the top, and 0 leaves no
        // height.
        Rect const bar(left, grid_.top + (MaxVolume - volume) / MaxVolume * grid_.height(),
                       left + double(s.length) * 0.25 * columnWidth_, grid_.bottom);
        Rect const r = insetBy(bar, barInset_);
        if (volume_ && meets(r, clip)) volume_->paint(g, r, 0, PsuedoNone);
        // Moves on past the covered columns, three for length 9. The minimum of 1 keeps a zero
        // length from stalling the loop.
        i += std::max(1, (int(s.length) + 3) / 4);
    }
    bool const running = fx_.state != FX::Arpeggiator::Idle;
    // No columns are skipped here, unlike in the bar loop: a step that is on still shows its block
    // when a longer one before it covers its column.
    for (int i = 0; i < n; ++i) {
        Step const& s = params_->steps[std::size_t(i)];
        if (!s.on) continue;
        Rect const r = bounds(ArpCellKey{std::uint8_t(i), s.octave}, s.semi);
        auto const& bg = running && fx_.step == i ? play_ : block_;
        if (bg && meets(r, clip)) bg->paint(g, r, 1, PsuedoNone);
    }
    if (meets(semitoneArea(), clip)) {
        for (int i = first; i < last; ++i) {
            Step const& s = params_->steps[std::size_t(i)];
            Rect const r(Point(grid_.left + i * columnWidth_, grid_.bottom), Point(columnWidth_, rowHeight_));
            if (s.on && s.semi != 0) {
                if (cell_) cell_->paint(g, r, 1, PsuedoNone);
                std::ostringstream text;
                // The clamp keeps a stored offset inside the range that SemitoneText is declared
                // with.
                text << SemitoneText(std::int8_t(std::clamp<int>(s.semi, -50, 50)));
                double const h = font_ ? font_->textSize(text.str()).y : 0;
                g.drawString(text.str(), Rect(r.left, r.top + (r.height() - h) / 2, r.right, r.bottom), AlignCenter);
            } else {
                if (fine_) fine_->paint(g, r, 0, PsuedoNone);
                // A step with no semitone offset shows its number there.
                std::string const number = std::to_string(i + 1);
                double const h = font_ ? font_->textSize(number).y : 0;
                g.drawString(number, Rect(r.left, r.top + (r.height() - h) / 2, r.right, r.bottom), AlignCenter);
            }
        }
    }
    if (running) {
        double const x = cursorX();
        if (x >= clip.left && x < clip.right) {
            g.lineAttributes(cursorLine_);
            g.drawLines({Point(x, grid_.top), Point(x, grid_.bottom)});
        }
    }
}

void ArpGrid::mousePressed(MouseEvent& e) {
    checkLayout();
    // Edit events run listeners that may drop the last reference to the grid, so it holds itself
    // until the press is handled.
    KRLib::Ref<Component> keep(this);
    Point const p = local(e);
    press_ = p;
    bool const left = e.buttons.button == MouseButton::Left, right = e.buttons.button == MouseButton::Right;
    if (!left && !right) return;
    std::uint16_t const mods = e.buttons.flags;
    ArpCellKey const key = location(p);
    // For a covered column this is the long step that covers it, so pressing anywhere along a long
    // block edits that block.
    Step& s = step(key.step);
    Rect const block = bounds(ArpCellKey{key.step, s.octave}, s.semi);
    _ArpDrag kind;
    // A plain press in the loop strip takes hold of the marker only at its current column; with
    // ModCommand any column will do.
    if (key.row == LoopRow && (key.step == params_->loop.value() || (mods & ModCommand))) {
        kind = _ArpDrag::LoopStart;
    } else if (mods & ModOption) {
        kind = _ArpDrag::Volume;
    } else if (left && s.on && std::abs(p.x - std::min(block.right, grid_.right)) < LengthGrip) {
        // The hidden length of a rest is nothing to grab: a press there makes a step.
        // A block running past the last column ends, as drawn, at the grid's edge.
        // The right button removes the block wherever it is pressed.
        kind = _ArpDrag::Length;
    } else if ((left && !s.on) || (right && s.on)) {
        kind = _ArpDrag::Toggle;
    } else if (left && grid_.contains(p)) {
        // The right button only removes steps: a right press elsewhere
        // would start a drag that no left release ends.
        kind = (mods & ModShift) ? _ArpDrag::Fine : _ArpDrag::Octave;
        // Kept with press_ so that a fine drag counts from the offset the step had when it was
        // pressed.
        pressSemitone_ = s.semi;
    } else {
        return;
    }
    // A right press that would start any other gesture is dropped here, before startGesture can
    // close a bracket or set a kind.
    if (right && kind != _ArpDrag::Toggle) return;
    startGesture(kind, key);
    if (kind == _ArpDrag::Toggle) {
        opening();
        s.on = !s.on;
        changed();
        repaint(stepArea(key.step));
        // The whole grid is redrawn, since switching a long step on or off also hides or reveals
        // the volume bars of the columns it covers.
        invalid();
        // The toggle is a complete bracket of its own; a drag that follows opens a second one.
        endEdit();
        if (!s.on) return;
        // A step just switched on goes straight into a drag, so the drag(p) below can move it to
        // the octave row under the pointer, and the user can keep adjusting it without a new
        // press.
        startGesture((mods & ModShift) ? _ArpDrag::Fine : _ArpDrag::Octave, key);
        pressSemitone_ = s.semi;
    }
    drag(p);
}

void ArpGrid::mouseDragged(MouseEvent& e) {
    if (kind_ == _ArpDrag::None || !(e.buttons.flags & LeftButton)) return;
    checkLayout();
    drag(local(e));
}

void ArpGrid::drag(Point p) {
    // Moves arrive here without passing mousePressed, so the grid has to hold itself again while
    // listeners run.
    KRLib::Ref<Component> keep(this);
    switch (kind_) {
    case _ArpDrag::Length: {
        Step& s = step(key_.step);
        double const left = grid_.left + double(key_.step) * columnWidth_;
        // Counts quarter columns from the step's left edge: with columns 20 wide, a pointer 35 to
        // the right gives 35 / 20 * 4 = 7, or one and three quarter columns. The clamp then keeps
        // the length from 1 to MaxLength.
        double const q = columnWidth_ > 0 ? std::trunc((p.x - left) / columnWidth_ * 4) : 1;
        auto const length = std::uint8_t(std::clamp(q, 1.0, double(MaxLength)));
        if (length == s.length) return;
        opening();
        s.length = length;
        changed();
        // A new length can cover or uncover the bars of other columns, so repainting this step's
        // area would not be enough.
        invalid();
        break;
    }
    case _ArpDrag::Octave: {
        Step& s = step(key_.step);
        // Only the height counts: the step stays the one pressed when the pointer moves sideways,
        // and rows above or below the grid give the nearest octave.
        auto const octave = std::int8_t(std::clamp<int>(location(p).row, -2, 2));
        if (octave == s.octave) return;
        opening();
        s.octave = octave;
        changed();
        repaint(stepArea(key_.step));
        break;
    }
    case _ArpDrag::Fine: {
        Step& s = step(key_.step);
        // Measured from the press and not from the last move, so truncation does not add up. With
        // rows 44 high, 10 up from an offset of 3 gives 10 * 22 / 44 + 3 = 8.
        double const v = rowHeight_ > 0 ? std::trunc((press_.y - p.y) * SemitonesPerRow / rowHeight_ + pressSemitone_) : 0;
        auto const semi = std::int8_t(std::clamp(v, double(-MaxFine), double(MaxFine)));
        if (semi == s.semi) return;
        opening();
        s.semi = semi;
        changed();
        repaint(stepArea(key_.step));
        repaint(semitoneArea());
        break;
    }
    case _ArpDrag::Volume: {
        ArpCellKey const at = location(p);
        // Sweeping across columns sets the volume of one step after another. startGesture closes
        // the bracket of the step left behind, so each step's change is reported with its own key.
        if (at.step != key_.step) startGesture(_ArpDrag::Volume, at);
        Step& s = step(key_.step);
        // The height over the grid's bottom scaled to the velocity range: 100 up in a grid 254
        // high gives 50.
        double const v = grid_.height() > 0 ? std::trunc((grid_.bottom - p.y) / grid_.height() * MaxVolume) : 0;
        auto const volume = std::int8_t(std::clamp(v, 0.0, double(MaxVolume)));
        if (volume == s.velocity) return;
        opening();
        s.velocity = volume;
        changed();
        repaint(stepArea(key_.step));
        break;
    }
    case _ArpDrag::LoopStart: {
        int const n = steps();
        // Worked out from x directly, because location() would turn a column covered by a long
        // step into that step's first column.
        double const c = grid_.width() > 0 ? std::trunc(double(n) * (p.x - grid_.left) / grid_.width()) : 0;
        auto const column = static_cast<unsigned char>(std::clamp(c, 0.0, double(FX::Arpeggiator::Params::columns)));
        if (column == params_->loop.value()) return;
        opening();
        params_->loop = column;
        changed();
        repaint(loopArea());
        break;
    }
    case _ArpDrag::None:
    case _ArpDrag::Toggle: break;
    }
}

void ArpGrid::mouseReleased(MouseEvent& e) {
    // Releasing another button leaves a drag with the left one running.
    if (e.buttons.button != MouseButton::Left) return;
    if (kind_ != _ArpDrag::None) endEdit();
    kind_ = _ArpDrag::None;
}

} // namespace ZEZuvu::Uix
