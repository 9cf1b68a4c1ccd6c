/*
 * Draws the wave matrix grid and turns points into axis values, cells and boundaries. Geometry
 * hangs on one rectangle, grid_, which onSizeChanged derives from the view's size, the style's
 * inset and the label size; painting, hit testing and repaint requests read it, so it must be
 * current before them. Change reaches the screen by two paths: selection and editor events
 * invalidate the grid, while the idle tick compares the sounding cells with the last ones and
 * invalidates the difference. Painting then reads hover_, press_, drop_ and sounding_ without
 * changing the matrix.
 */
#include "editor/matrix/matrixview.h"

#include "editor/transfer/preview.h"
#include "editor/matrix/matrixtransfer.h"
#include "editor/matrix/matrixviewimpl.h"
#include "sampler/plugin.h"
#include "sampler/voice.h"
#include "sampler/wave.h"
#include "ui/graphics.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace QX::Ui {

using KRUi::Point;
using KRUi::Rect;

namespace {

constexpr KRUi::StyleFlags MatrixViewZoom = KRUi::ScrollPane::HorizontalFlag | KRUi::ScrollPane::VerticalFlag;

KRLib::Ref<KRUi::Brush> matrixview_solid(char const* name) { return KRLib::make_ref<KRUi::SolidColor>(name); }

Rect matrixview_shrunk(Rect const& r, double by) { return Rect(r.left + by, r.top + by, r.right - by, r.bottom - by); }

} // namespace

// The grid is handed to the base as its content, and grid_ is a plain pointer to that same object,
// so it must not be used once the base has let go of its content. The cast holds because the
// component made here is an Impl.
MatrixView::MatrixView(SlotEditor& slot, Preview* preview)
    : ZoomScrollPane(KRUi::Tag{}, KRLib::make_ref<Impl>(slot, preview), MatrixViewZoom) {
    grid_ = static_cast<Impl*>(component());
    bind(*grid_);
    styleclass(StyleClass);
}

MatrixView::~MatrixView() = default;

// Sets up a view that can paint before any style arrives: applyStyle later replaces the fonts,
// lines and brushes given here. The callbacks capture this, so the three registrations from the
// slot editor are kept in members of the view. self_ holds the view's address in shared storage,
// which outlives the view wherever a copy of the pointer is kept.
MatrixView::Impl::Impl(SlotEditor& slot, Preview* preview)
    : KRUi::Component(0), slot_(slot), preview_(preview), plugin_(slot.plugin()), self_(std::make_shared<Impl*>(this)) {
    tag(ViewTag);
    focusable(true);
    wantsIdle(true);
    styleclass("matrix-view");
    if (preview_) previewPainter_ = std::make_unique<PreviewPainter>(*preview_);
    sounding_.reserve(SoundingReserve);
    axisFont_ = cellFont_ = KRUi::Font::normalSmaller();
    axisLine_ = KRUi::LineAttributes(KRUi::SolidColor::Black, KRUi::LineStyle::Solid, 1);
    cellBackgrounds_ = {matrixview_solid("DeepSkyBlue"), matrixview_solid("SkyBlue"), matrixview_solid("LightSkyBlue")};
    cellLines_ = {KRUi::LineAttributes(matrixview_solid("CornflowerBlue"), KRUi::LineStyle::OnOffDash, 1.0),
                  KRUi::LineAttributes(matrixview_solid("DodgerBlue"), KRUi::LineStyle::OnOffDash, 1.0),
                  KRUi::LineAttributes(matrixview_solid("RoyalBlue"), KRUi::LineStyle::Solid, 1.5)};
    cellText_ = KRUi::SolidColor::White;
    // Needs cellLines_ filled first. With the widths 1, 1 and 1.5 the strip becomes 1.5, wide
    // enough to repaint a boundary in whichever state it was drawn.
    for (auto const& l : cellLines_) strip_ = std::max(strip_, l.width);
    // "127" is the longest axis label, so its size fits the others too. The margin counts on both
    // sides: 4 is added to the width and to the height.
    labelSize_ = axisFont_->textSize("127") + Point(2 * LabelMargin, 2 * LabelMargin);

    // suppress_ mutes this callback and the one for the cell selection while the flag is up.
    // Otherwise each event about the matrix or its cells, bar the start of an edit, repaints the
    // whole grid, as a moved breakpoint changes more than one cell.
    editorEvents_ = slot_.events().add([this](Editor::Event const& e) {
        if (suppress_ || e.code == Editor::EditBegin) return;
        if (e.state == Editor::State::Matrix || e.state == Editor::State::MatrixCell) invalidLocal(grid_);
    });
    // Hover and press hold column, row and line numbers of the matrix that was active, which mean
    // nothing in the next one, so they go. The watch is told to look again because the same voices
    // may now count or no longer count as sounding here. The whole view is repainted, not just the
    // grid.
    matrixChanged_ = slot_.matrices.add([this](SlotEditor::MatrixSelection&) {
        watch_.again();
        hover_.reset();
        press_.reset();
        invalid();
    });
    cellsChanged_ = slot_.cells.add([this](SlotEditor::CellSelection&) {
        if (!suppress_) invalidLocal(grid_);
    });
    (void)mouseEvents().add([this](KRUi::MouseEvent& e) { onMouse(e); });
    (void)keyEvents().add([this](KRUi::KeyEvent& e) { onKey(e); });
    transferHandler(KRLib::make_ref<MatrixTransferHandler>(*this));
}

// Clearing the shared address first lets a late callback that holds a copy of self_ find null
// instead of a dead view.
MatrixView::Impl::~Impl() {
    *self_ = nullptr;
    // Ended by hand here, while all the other members still exist, rather than in the middle of
    // their destruction.
    lineEdit_.reset();
}

// The slot editor's pointer is dereferenced unchecked: it must point to a matrix even when none is
// chosen. Callers that need a real one ask hasMatrix first.
QX::WaveMatrix& MatrixView::Impl::matrix() const { return *slot_.matrix(); }

bool MatrixView::Impl::hasMatrix() const { return matrix().active(); }

// A null result means there is a matrix to draw; paintComponent stops after the axes on anything
// else.
char const* MatrixView::Impl::hint() const {
    if (hasMatrix()) return nullptr;
    return slot_.bank().matrices.empty() ? NoMatrixHint : NoMatrixChosenHint;
}

// The two axes treat the outside differently. Right of the grid and above it clamp to 127, left of
// it and below it give Outside. Fractions are cut off: in a grid 254 wide and 254 high, a point
// 101 from the left and 101 from the top gives x = 50 and y = 127 - 50 = 77. A grid without width
// or height yields 0 instead of dividing by zero.
MatrixView::Impl::Cell MatrixView::Impl::position(Point p) const {
    double const w = grid_.width(), h = grid_.height();
    std::uint8_t x = Outside, y = Outside;
    if (p.x >= grid_.left) x = w > 0 ? std::uint8_t(std::min(127.0, (p.x - grid_.left) / w * 127)) : 0;
    if (p.y < grid_.top)
        y = 127;
    else if (p.y <= grid_.bottom)
        y = std::uint8_t(127 - (h > 0 ? int(std::min(127.0, (p.y - grid_.top) / h * 127)) : 127));
    return Cell(x, y);
}

MatrixView::Impl::Hit MatrixView::Impl::click(std::uint8_t x, std::uint8_t y) const {
    if (!hasMatrix()) return {};
    QX::WaveMatrix const& m = matrix();
    // The model takes the axis values as signed: 255 lies below every
    // breakpoint, which gives the column (row) count.
    auto const [column, row] = m.position(std::int8_t(x), std::int8_t(y));
    Hit hit{x, y, column, row};
    // The search starts at the boundary where the hit column begins and takes the first within
    // reach. With breakpoints 0, 40 and 80, x = 78 lies in column 1; 40 is 38 away, 80 is 2 away,
    // so xline is 2 while column stays 1. For x = Outside the column equals the count and the loop
    // does not run.
    if (column != 0)
        for (int i = column; i < m.columns(); ++i)
            if (std::abs(m.xthreshold(i) - int(x)) <= LineReach) {
                hit.xline = std::uint8_t(i);
                hit.hasXLine = 1;
                break;
            }
    if (row != 0)
        for (int j = row; j < m.rows(); ++j)
            if (std::abs(m.ythreshold(j) - int(y)) <= LineReach) {
                hit.yline = std::uint8_t(j);
                hit.hasYLine = 1;
                break;
            }
    return hit;
}

// Takes an axis value to a view coordinate, 0 to the left edge and 127 to the right one.
// Multiplying by the double width first keeps the division from being an integer one.
double MatrixView::Impl::xAt(int v) const { return grid_.left + grid_.width() * v / 127; }

// Measured up from the bottom, as view coordinates grow downwards while axis values grow upwards.
double MatrixView::Impl::yAt(int v) const { return grid_.bottom - grid_.height() * v / 127; }

// A cell ends where the next one begins, and the last column and row end at MaxThreshold. In a
// grid from 0 to 254 with column breakpoints 0 and 64, column 0 covers 0 to 128 and column 1 the
// rest. An index out of range is allowed and gives an empty rectangle, which invalidLocal ignores.
Rect MatrixView::Impl::cellRect(int column, int row) const {
    QX::WaveMatrix const& m = matrix();
    if (column < 0 || row < 0 || column >= m.columns() || row >= m.rows()) return {};
    double const right = xAt(column + 1 < m.columns() ? m.xthreshold(column + 1) : QX::WaveMatrix::MaxThreshold);
    double const top = yAt(row + 1 < m.rows() ? m.ythreshold(row + 1) : QX::WaveMatrix::MaxThreshold);
    return Rect(xAt(m.xthreshold(column)), top, right, yAt(m.ythreshold(row)));
}

// The strip is centred on the line, half its width on either side, and runs the full height of the
// grid.
Rect MatrixView::Impl::xrect(int i) const {
    QX::WaveMatrix const& m = matrix();
    if (i < 0 || i >= m.columns()) return {};
    double const x = xAt(m.xthreshold(i));
    return Rect(x - strip_ / 2, grid_.top, x + strip_ / 2, grid_.bottom);
}

Rect MatrixView::Impl::yrect(int j) const {
    QX::WaveMatrix const& m = matrix();
    if (j < 0 || j >= m.rows()) return {};
    double const y = yAt(m.ythreshold(j));
    return Rect(grid_.left, y - strip_ / 2, grid_.right, y + strip_ / 2);
}

// Takes view coordinates and shifts them by the view's own origin before asking for the repaint.
// Empty rectangles are dropped, so callers may pass a cell or boundary that no longer exists.
void MatrixView::Impl::invalidLocal(Rect const& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    invalidRect(r.offset(area().topLeft()));
}

void MatrixView::Impl::invalidCell(Cell c) { invalidLocal(cellRect(c.x, c.y)); }

// Level 0 asks for 127 units per axis, each further level for 256 times its number: 256 at level
// 1, 1280 at level 5. The inset is added on both sides. onZoom relies on this reading the current
// levels.
Point MatrixView::Impl::minimalSize() const {
    auto extent = [](std::int32_t level) { return level == 0 ? 127.0 : 256.0 * level; };
    return {extent(zoomX_) + 2 * inset_.x, extent(zoomY_) + 2 * inset_.y};
}

// The labels take a column on the left and a row at the bottom; the grid gets what remains inside
// the inset. This is where grid_ is set, so the geometry methods are valid from the first call on.
void MatrixView::Impl::onSizeChanged() {
    Point const size = area().size();
    labelSize_ = axisFont_->textSize("127") + Point(2 * LabelMargin, 2 * LabelMargin);
    grid_ = Rect(inset_.x + labelSize_.x, inset_.y, size.x - inset_.x, size.y - inset_.y - labelSize_.y);
}

void MatrixView::Impl::onZoom(std::int32_t dx, std::int32_t dy) {
    std::int32_t const x0 = zoomX_, y0 = zoomY_;
    Point const visible = visibleArea().size();
    auto fits = [&](bool horizontal) {
        Point const need = minimalSize();
        return horizontal ? visible.x >= need.x : visible.y >= need.y;
    };
    // Zooming in goes on while the content still fits, so that one step
    // always makes it outgrow the visible area (or reach the last level).
    for (;;) {
        zoomX_ = std::clamp(zoomX_ + dx, 0, MaxZoom);
        zoomY_ = std::clamp(zoomY_ + dy, 0, MaxZoom);
        // Tested after the step, against the size the new level needs. In a visible width of 600
        // without inset, zooming in from level 0 passes 1 (256) and 2 (512), which still fit, and
        // stops at 3 (768). The limit on the level ends the loop in a very large window.
        bool const again = (dx > 0 && zoomX_ <= MaxZoom - 1 && fits(true)) ||
                           (dy > 0 && zoomY_ <= MaxZoom - 1 && fits(false));
        if (!again) break;
    }
    // Zooming out falls straight to level 0 once the content fits, since the levels between would
    // look no different in the pane: with 600 visible, a step from 3 to 2 (512) ends at 0.
    if (dx < 0 && fits(true)) zoomX_ = 0;
    if (dy < 0 && fits(false)) zoomY_ = 0;
    if (zoomX_ == x0 && zoomY_ == y0) return;
    recomputeSize(false);
    invalid();
}

void MatrixView::Impl::applyStyle(KRUi::Style const& style) {
    Component::applyStyle(style);
    axisFont_ = style.font(KRUi::Font::normalSmaller(), KRUi::PsuedoNone);
    inset_ = style.inset(Point(), KRUi::PsuedoNone);
    // Read before the text brush, which falls back to this line's brush.
    axisLine_ = style.lineAttributes(KRUi::LineAttributes(KRUi::SolidColor::Black, KRUi::LineStyle::Solid, 1),
                                     KRUi::PsuedoNone);
    // The axes' numbers in the view's font colour, the lines' where it has none.
    axisText_ = style.fontBrush(axisLine_.brush ? axisLine_.brush : KRLib::Ref<KRUi::Brush>(KRUi::SolidColor::Black),
                                KRUi::PsuedoNone);
    // Reads the look of the cells from the style's "matrix" child. The maps are filled with a
    // default for each of the three states beforehand, so a style may set some of them and leave
    // the rest.
    auto read = [this](KRUi::Style const& s) {
        KRUi::StateMap<KRUi::Style::BackgroundRef> backgrounds;
        backgrounds[KRUi::PsuedoNone] = matrixview_solid("DeepSkyBlue");
        backgrounds[KRUi::PsuedoOver] = matrixview_solid("SkyBlue");
        backgrounds[KRUi::PsuedoActive] = matrixview_solid("LightSkyBlue");
        KRUi::StateMap<KRUi::LineAttributes> lines;
        lines[KRUi::PsuedoNone] = KRUi::LineAttributes(matrixview_solid("CornflowerBlue"), KRUi::LineStyle::OnOffDash, 1.0);
        lines[KRUi::PsuedoOver] = KRUi::LineAttributes(matrixview_solid("DodgerBlue"), KRUi::LineStyle::OnOffDash, 1.0);
        lines[KRUi::PsuedoActive] = KRUi::LineAttributes(matrixview_solid("RoyalBlue"), KRUi::LineStyle::Solid, 1.5);
        auto const b = s.background(backgrounds);
        auto const l = s.lineAttributes(lines);
        std::size_t i = 0;
        // The order must match Shade, as the painters index these arrays with Normal, Over and
        // Active.
        for (KRUi::PsuedoClass pc : {KRUi::PsuedoNone, KRUi::PsuedoOver, KRUi::PsuedoActive}) {
            cellBackgrounds_[i] = b.at(pc);
            cellLines_[i] = l.at(pc);
            ++i;
        }
        cellFont_ = s.font(KRUi::Font::normalSmaller(), KRUi::PsuedoNone);
        cellText_ = s.fontBrush(KRUi::SolidColor::White, KRUi::PsuedoNone);
    };
    style.applyChild(KRUi::Style::Apply(read), std::string_view{}, std::string_view{},
                     std::vector<std::string>{"matrix"}, KRUi::PsuedoNone);
    // A strip may grow with a new style but never shrinks: repaints of old
    // lines must still cover them.
    for (auto const& l : cellLines_) strip_ = std::max(strip_, l.width);
    labelSize_ = axisFont_->textSize("127") + Point(2 * LabelMargin, 2 * LabelMargin);
    if (previewPainter_) previewPainter_->applyStyle(style);
}

// The result is sorted and free of duplicates, which onIdle's set difference and paintCells'
// binary search both depend on. Several voices in one cell count once.
std::vector<MatrixView::Impl::Cell> MatrixView::Impl::soundingNow() const {
    std::vector<Cell> now;
    now.reserve(SoundingReserve);
    QX::WaveMatrix const* active = &matrix();
    QX::Plugin& plugin = slot_.plugin();
    QX::ProgramSlot const* own = slot_.slot().get();
    for (std::size_t i = 0; i < plugin.highWater && i < plugin.voices.size(); ++i) {
        QX::Voice const& v = plugin.voices[i];
        // Matrix and slot are compared by address: a voice of another slot, or one started from a
        // matrix that is no longer the active one, leaves no mark.
        if (!v.active() || v.playing().slot != own || v.matrix() != active) continue;
        // A voice packs its cell into one number, column in the low byte and row in the next:
        // 0x0203 is column 3, row 2.
        now.emplace_back(std::uint8_t(v.cell() & 0xFF), std::uint8_t(v.cell() >> 8));
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    return now;
}

// Every slot has a matrix view, most of them hidden: while no voice did
// anything since the last look, in O(1), there is nothing to look at. A
// hidden view leaves the idle ticks until it paints again, and reads the
// voices then.
void MatrixView::Impl::onIdle() {
    if (!watch_.tick(*this, plugin_.voiceActivity())) return;
    std::vector<Cell> now = soundingNow();
    if (now == sounding_) return;
    std::vector<Cell> changed;
    // Repaints the cells that began or stopped sounding and leaves the others alone. If (0,0) and
    // (1,0) sounded and now (1,0) and (2,0) do, then (0,0) and (2,0) are repainted. sounding_ is
    // replaced afterwards, as the comparison needs the old list.
    std::set_symmetric_difference(now.begin(), now.end(), sounding_.begin(), sounding_.end(),
                                  std::back_inserter(changed));
    for (Cell const& c : changed) invalidCell(c);
    sounding_ = std::move(now);
}

// Paints from back to front: axes, grid background, cell fills and marks, outline, and last the
// boundaries, which would otherwise vanish under the fills.
void MatrixView::Impl::paintComponent(KRUi::Graphics& g) {
    // A view coming back from hiding has a stale list; it is read again before the cells are
    // painted, not at the next tick.
    if (watch_.back(*this, plugin_.voiceActivity())) sounding_ = soundingNow();
    paintAxes(g);
    if (char const* text = hint()) {
        // An empty grid says how to fill it: a new matrix, or one of the
        // bank's chosen in the list.
        g.font(axisFont_.get());
        g.fontColor(axisText_);
        // Puts the middle of the text a quarter of the way down: in a grid 400 high starting at 0,
        // a text 12 high begins at 94.
        double const h = axisFont_->textSize(text).y, y = grid_.top + grid_.height() / 4 - h / 2;
        g.drawString(text, Rect(grid_.left, y, grid_.right, y + h), KRUi::AlignCenter);
        return;
    }
    cellBackgrounds_[Normal]->paint(g, grid_, 0, KRUi::PsuedoNone);
    paintCells(g);
    g.lineAttributes(cellLines_[Normal]);
    g.drawRect(grid_, KRUi::Stroked);
    paintLines(g);
}

// The lines run through the label margins as well as the grid, so each label sits beside the end
// of its line. The single "0" in the lower left corner serves both axes.
void MatrixView::Impl::paintAxes(KRUi::Graphics& g) {
    Point const size = area().size();
    Rect const r(inset_.x, inset_.y, size.x - inset_.x, size.y - inset_.y);
    g.font(axisFont_.get());
    g.lineAttributes(axisLine_);
    g.fontColor(axisText_);
    double const midX = (grid_.left + grid_.right) / 2, midY = (grid_.top + grid_.bottom) / 2;
    for (double x : {grid_.left, midX, grid_.right}) g.drawLines({Point(x, r.top), Point(x, r.bottom)});
    for (double y : {grid_.top, midY, grid_.bottom}) g.drawLines({Point(r.left, y), Point(r.right, y)});
    auto label = [&](char const* text, Rect const& box) {
        // Takes off the margin that labelSize_ added, which leaves the box of "127" just the size
        // of its text.
        g.drawString(text, matrixview_shrunk(box, LabelMargin), KRUi::AlignRight);
    };
    double const lh = labelSize_.y, lw = labelSize_.x;
    label("127", Rect(r.left, grid_.top, grid_.left, grid_.top + lh));
    label("63", Rect(r.left, midY, grid_.left, midY + lh));
    label("0", Rect(r.left, grid_.bottom, grid_.left, grid_.bottom + lh));
    label("63", Rect(midX - lw, grid_.bottom, midX, grid_.bottom + lh));
    label("127", Rect(grid_.right - lw, grid_.bottom, grid_.right, grid_.bottom + lh));
}

// The normal background is already down, so a plain cell gets no fill of its own. Selection wins
// over hover for the full cell; drop and sounding marks lie inset by MarkInset, so that the fill
// beneath stays visible as a rim.
void MatrixView::Impl::paintCells(KRUi::Graphics& g) {
    QX::WaveMatrix const& m = matrix();
    auto const& cells = slot_.cells;
    bool const current = !cells.empty();
    Rect anchorRect;
    bool anchored = false;
    for (int row = 0; row < m.rows(); ++row) {
        for (int column = 0; column < m.columns(); ++column) {
            Cell const c{std::uint8_t(column), std::uint8_t(row)};
            Rect const r = cellRect(column, row);
            Rect const inner = matrixview_shrunk(r, MarkInset);
            bool const selected = cells.set().selection().contains(c);
            if (selected)
                cellBackgrounds_[Active]->paint(g, r, 0, KRUi::PsuedoActive);
            else if (hover_ && hover_->cell() == c)
                cellBackgrounds_[Over]->paint(g, r, 0, KRUi::PsuedoOver);
            if (drop_ && drop_->cell() == c) cellBackgrounds_[Over]->paint(g, inner, 0, KRUi::PsuedoOver);
            bool const sounds = std::binary_search(sounding_.begin(), sounding_.end(), c) || previewCell_ == c;
            if (sounds) {
                // A selected cell is already filled with the active shade, so its mark takes the
                // hover shade to stand out.
                cellBackgrounds_[selected ? Over : Active]->paint(g, inner, 0, selected ? KRUi::PsuedoOver : KRUi::PsuedoActive);
                g.lineAttributes(cellLines_[Normal]);
                g.drawRect(inner, KRUi::Stroked);
            }
            QX::Wave const& wave = *m.cell(column, row).wave();
            if (wave.active() && !wave.name.empty()) {
                // The text box is never higher than the cell, and stays centred in it.
                double const h = std::min(cellFont_->textSize(wave.name).y, r.height());
                double const middle = (r.top + r.bottom) / 2;
                g.font(cellFont_.get());
                g.fontColor(cellText_);
                g.drawString(wave.name, Rect(r.left, middle - h / 2, r.right, middle + h / 2), KRUi::AlignCenter);
            }
            // The anchor is asked for only when some cell is selected. Its rectangle is kept for
            // after the loops, as cells painted later could cover an outline drawn now.
            if (current && cells.anchor() == c) {
                anchorRect = r;
                anchored = true;
            }
        }
    }
    if (previewPainter_ && anchored && current && slot_.slotEditor() == &slot_ &&
        preview_->target() == Preview::Target::Cells)
        previewPainter_->paint(g, anchorRect);
}

void MatrixView::Impl::paintLines(KRUi::Graphics& g) {
    QX::WaveMatrix const& m = matrix();
    // Hover takes precedence over a held line when both apply.
    auto attributes = [&](bool hovered, bool held) -> KRUi::LineAttributes const& {
        return cellLines_[hovered ? Over : held ? Active : Normal];
    };
    // Starts at 1, since boundary j separates rows j - 1 and j and the first one has no row below
    // it. click never reports boundary 0 either, so the lines drawn here are the ones that can be
    // hovered or held.
    for (int j = 1; j < m.rows(); ++j) {
        double const y = yAt(m.ythreshold(j));
        bool const hovered = hover_ && hover_->hasYLine && hover_->yline == j;
        bool const held = press_ && press_->hasYLine && press_->yline == j;
        g.lineAttributes(attributes(hovered, held));
        g.drawLines({Point(grid_.left, y), Point(grid_.right, y)});
    }
    for (int i = 1; i < m.columns(); ++i) {
        double const x = xAt(m.xthreshold(i));
        bool const hovered = hover_ && hover_->hasXLine && hover_->xline == i;
        bool const held = press_ && press_->hasXLine && press_->xline == i;
        g.lineAttributes(attributes(hovered, held));
        g.drawLines({Point(x, grid_.top), Point(x, grid_.bottom)});
    }
}

} // namespace QX::Ui
