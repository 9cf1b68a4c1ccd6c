/*
 * Draws the region map, with keys from left to right and velocity from bottom to top over a
 * keyboard strip, and turns points into notes and keys. onSizeChanged derives the rectangles and
 * steps that bounds, key_rect and their inverses rely on. Changes of selection, editor events and
 * poll mark areas for repainting, and paintComponent then draws grid, regions, labels, drop
 * preview and keys in that order. What a paint records, namely the held keys, the voices drawn and
 * the number of groups shown, is what the later events and polls compare against.
 */
#include "editor/mapping/mapview.h"

#include "editor/transfer/preview.h"
#include "editor/core/sloteditor.h"
#include "editor/mapping/mappinghandler.h"
#include "foundation/log.h"
#include "plugin/channel.h"
#include "sampler/group.h"
#include "sampler/plugin.h"
#include "sampler/program.h"
#include "sampler/settings.h"
#include "ui/backgrounds.h"
#include "ui/graphics.h"
#include "ui/scrollpane.h"
#include "ui/skin/style.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace QX::Ui {

using KRUi::Color;
using KRUi::Point;
using KRUi::Rect;

namespace {

KRLib::Logger mapview_logger("RegionEditor");

// Scales the alpha and cuts off the fraction: 255 at 0.7 gives 178. The factor must lie between 0
// and 1 for the result to fit a byte.
Color mapview_alpha(Color c, double factor) {
    c.a = std::uint8_t(c.a * factor);
    return c;
}

// Rectangles that do not meet give one whose right lies left of its left, or whose bottom lies
// above its top; callers test the result with empty().
Rect mapview_intersection(Rect a, Rect const& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a;
}

bool mapview_meets(Rect const& a, Rect const& b) { return !mapview_intersection(a, b).empty(); }

KRLib::Ref<KRUi::Brush> mapview_solid(Color c) { return KRLib::make_ref<KRUi::SolidColor>(c); }

KRLib::Ref<KRUi::Background> mapview_framed(Color line, Color fill) {
    return KRLib::make_ref<KRUi::FrameBackground>(mapview_solid(fill),
                                                  KRUi::LineAttributes(mapview_solid(line), KRUi::LineStyle::Solid, 1));
}

// The table holds zero for black keys. The key must not be negative, as its remainder is used as
// an index.
bool mapview_white(int key) { return RegionEditor::MapView::white_keys[std::size_t(key % 12)] != 0; }

// `top` laid over an opaque `ground` at its own alpha times `alpha`.
Color mapview_over(Color top, Color ground, double alpha = 1) {
    // The share of the top colour, from 0 to 1. A channel of 255 at alpha 127 over black mixes to
    // 127; the result carries no alpha of its own.
    double const a = top.a / 255.0 * alpha;
    auto mix = [a](std::uint8_t t, std::uint8_t g) { return std::uint8_t(std::lround(t * a + g * (1 - a))); };
    return Color(mix(top.r, ground.r), mix(top.g, ground.g), mix(top.b, ground.b));
}

// Relative luminance, as screens show a colour.
double mapview_luminance(Color c) {
    // Undoes the sRGB transfer curve, since the weights below hold for linear light. They add up
    // to 1, so white gives 1 and black 0.
    auto lin = [](std::uint8_t v) {
        double const x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// The order of the two colours does not matter. White against black gives 1.05 / 0.05, which is
// 21, and equal colours give 1.
double mapview_contrast(Color a, Color b) {
    double const la = mapview_luminance(a), lb = mapview_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// White or black, whichever stands out more from an opaque ground: one of
// them always reads at better than 4.5 to 1.
Color mapview_legible(Color ground) {
    // The two ratios cross near a luminance of 0.18: there white reaches about 4.57 and black 4.6,
    // so black is taken, while darker grounds get white.
    double const l = mapview_luminance(ground);
    return (1.05 / (l + 0.05)) >= ((l + 0.05) / 0.05) ? Color::White : Color::Black;
}

} // namespace

// The caches, the timer and the listeners all capture this view. The default look is applied
// before anything can be painted, and it clears the caches, so they have to exist by then.
RegionEditor::MapView::MapView(SlotEditor& slot, Preview const* preview)
    : slot_(slot), logger_(mapview_logger),
      _color_cache([this](Color c) { return makeShades(c); }, std::chrono::microseconds(CacheAge)),
      _gradient_cache([this](Color c) { return makeFades(c); }, std::chrono::microseconds(CacheAge)),
      _font_color_cache([this](Color c) { return makeFontColor(c); }, std::chrono::microseconds(CacheAge)),
      _dim_font_color_cache([this](Color c) { return makeDimFontColor(c); }, std::chrono::microseconds(CacheAge)),
      font(KRUi::Font::normalSmaller()),
      cacheTimer(
          [this] {
              _color_cache.gc();
              _gradient_cache.gc();
          },
          CacheSweepMs) {
    if (preview) previewPainter_ = std::make_unique<PreviewPainter>(*preview);
    preview_ = preview;
    applyDefaults();
    styleclass({"region-editor", "ui-editor"});
    mouseEnabled(true);
    dragEnabled(false);
    // Focused by a press, so that the region panel's keys act on the map's
    // selection and Escape reaches a gesture under way.
    focusable(true);
    (void)keyEvents().add([this](KRUi::KeyEvent& e) { onKey(e); });
    // The setting gives the fixed option its start; a drag changes it for its own length and
    // MappingHandler puts it back.
    current.fixed = bool(slot_.settings().forceFixedKeyMapping);
    // The hits may point at regions of groups no longer shown, so they are dropped. With allGroups
    // the number compared is that of the program's groups, so a change of selection alone repaints
    // nothing here.
    groupsChanged_ = slot_.groups.add([this](auto&) {
        dragHit.reset();
        hoverHit.reset();
        if (groupsToShow() != shownGroups_) invalid();
    });
    regionsChanged_ = slot_.regions.add([this](auto& selection) {
        if (selection.resetting()) {
            invalid();
            return;
        }
        // The positions touched run from the first up to, not including, the second. The list may
        // be shorter by now than when they were taken, hence the second bound.
        auto const [from, to] = selection.prev_krange();
        auto const& list = *selection.container();
        for (std::size_t i = from; i < to && i < list.size(); ++i) invalidate(*list[i]);
    });
    editorEvents_ = slot_.events().add([this](Editor::Event const& e) { onEditorEvent(e); });
    // What sounds moves with every rendered block: the instance's source,
    // not the editor's, which moves only with edits.
    slot_.plugin().poller().bind(this);
    transferHandler(KRLib::make_ref<MappingHandler>(*this));
    cacheTimer.start();
}

// The poller was given a bare pointer to this view, so it has to let go before the view is gone.
RegionEditor::MapView::~MapView() { slot_.plugin().poller().unbind(this); }

// An edit of regions repaints two sets of rectangles: where the last event found them and where
// they are now. A region moved from keys 36 to 47 up to 48 to 59 thus leaves nothing behind at its
// old place.
void RegionEditor::MapView::onEditorEvent(Editor::Event const& e) {
    if (e.state == Editor::State::RegionList) {
        invalid();
        return;
    }
    // A drag of this view repaints what it moves itself.
    if (e.state != Editor::State::Region || dragHit) return;
    for (Rect const& r : regionRects) invalidate(r);
    regionRects.clear();
    if (slot_.groups.empty()) return;
    for (auto const& r : slot_.group()->regions) regionRects.push_back(bounds(r->bounds));
    QX::Region const& anchor = *slot_.region();
    if (!slot_.regions.empty() && anchor.hasPitch()) regionRects.push_back(key_rect(anchor.root()));
    // At the end of an edit the new rectangles are recorded for the next event and not repainted;
    // those of the event before were marked above.
    if (e.code != Editor::EditEnd)
        for (Rect const& r : regionRects) invalidate(r);
}

// The look without a style sheet.
void RegionEditor::MapView::applyDefaults() {
    Color const outline(63, 100, 137, 200);
    regionLine[Normal] = KRUi::LineAttributes(mapview_solid(outline), KRUi::LineStyle::OnOffDash, 0.5);
    regionLine[Over] = regionLine[Normal];
    regionLine[Active] = KRUi::LineAttributes(mapview_solid(outline), KRUi::LineStyle::Solid, 1);
    keysLine = KRUi::LineAttributes(KRUi::SolidColor::Black, KRUi::LineStyle::Solid, 1);
    whiteKeyFill = KRUi::SolidColor::White;
    // Two stops at 0.5 make a hard step in the middle, from 200 down to 132.
    blackKeyFill = KRLib::make_ref<KRUi::LinearGradient>(
        Point(0.5, 0), Point(0.5, 1),
        std::vector<KRUi::ColorStop>{{0, Color(24, 24, 24)}, {0.5, Color(200, 200, 200)}, {0.5, Color(132, 132, 132)},
                                     {1, Color(40, 40, 40)}});
    rootKeyBackground = mapview_framed(Color(205, 92, 92), Color(203, 147, 131));
    playingKeyBackground = mapview_framed(Color(217, 197, 117), Color(190, 165, 55, 127));
    // As the keys that sound, and solid: it must stand out on any group colour.
    playingLine = KRUi::LineAttributes(mapview_solid(Color(217, 197, 117)), KRUi::LineStyle::Solid, 2);
    mapRangeBackground = mapview_solid(Color(228, 244, 252));
    mapRangeRootBackground = mapview_framed(Color(163, 163, 163), Color(112, 146, 190, 127));
    selectLine = KRUi::LineAttributes(KRUi::SolidColor::Black, KRUi::LineStyle::OnOffDash, 0.5);
    gridColor = mapview_solid(Color(163, 163, 163));
    axisColor = gridColor;
    edgeColor = mapview_solid(Color(200, 160, 145));
    font = KRUi::Font::normalSmaller();
    styleChanged();
}

// Colours derived from the outline and the picture of the keys are made
// again from the new look.
void RegionEditor::MapView::styleChanged() {
    _font_color_cache.clear();
    _dim_font_color_cache.clear();
    _gradient_cache.clear();
    _color_cache.clear();
    // An empty picture is the sign for paintComponent to draw the keys again.
    keyboardImage = {};
    // One box size serves every axis label; three wide letters leave room for texts such as 112.
    if (font) labelSize = font->textSize("XXX");
}

// The defaults are set first and each child rule then reads with the present value as its
// fallback, so nothing of an earlier style sheet survives in a property the new one leaves out.
void RegionEditor::MapView::applyStyle(KRUi::Style const& style) {
    Component::applyStyle(style);
    if (previewPainter_) previewPainter_->applyStyle(style);
    applyDefaults();
    font = style.font(font, KRUi::PsuedoNone);
    auto child = [&](char const* name, std::function<void(KRUi::Style const&)> read) {
        style.applyChild(KRUi::Style::Apply(std::move(read)), std::string_view{}, std::string_view{},
                         std::vector<std::string>{name}, KRUi::PsuedoNone);
    };
    child("region", [&](KRUi::Style const& s) {
        KRUi::StateMap<KRUi::LineAttributes> defaults;
        defaults[KRUi::PsuedoNone] = regionLine[Normal];
        defaults[KRUi::PsuedoOver] = regionLine[Over];
        defaults[KRUi::PsuedoActive] = regionLine[Active];
        auto const m = s.lineAttributes(defaults);
        regionLine[Normal] = m.at(KRUi::PsuedoNone);
        regionLine[Over] = m.at(KRUi::PsuedoOver);
        regionLine[Active] = m.at(KRUi::PsuedoActive);
    });
    child("keys", [&](KRUi::Style const& s) {
        keysLine = s.lineAttributes(keysLine, KRUi::PsuedoNone);
        whiteKeyFill = s.fillBrush(whiteKeyFill, KRUi::PsuedoNone);
    });
    child("black-keys", [&](KRUi::Style const& s) { blackKeyFill = s.fillBrush(blackKeyFill, KRUi::PsuedoNone); });
    child("root-key", [&](KRUi::Style const& s) { rootKeyBackground = s.background(rootKeyBackground, KRUi::PsuedoNone); });
    child("playing-keys",
          [&](KRUi::Style const& s) { playingKeyBackground = s.background(playingKeyBackground, KRUi::PsuedoNone); });
    child("playing-region",
          [&](KRUi::Style const& s) { playingLine = s.lineAttributes(playingLine, KRUi::PsuedoNone); });
    child("select", [&](KRUi::Style const& s) { selectLine = s.lineAttributes(selectLine, KRUi::PsuedoNone); });
    // The axis follows the grid unless it has a rule of its own, so this has to be read before the
    // axis rule below.
    child("grid", [&](KRUi::Style const& s) {
        gridColor = s.colorBrush(gridColor, KRUi::PsuedoNone);
        axisColor = gridColor;
    });
    child("axis", [&](KRUi::Style const& s) { axisColor = s.colorBrush(axisColor, KRUi::PsuedoNone); });
    child("over", [&](KRUi::Style const& s) { edgeColor = s.colorBrush(edgeColor, KRUi::PsuedoNone); });
    child("map-range", [&](KRUi::Style const& s) { mapRangeBackground = s.background(mapRangeBackground, KRUi::PsuedoNone); });
    child("map-range-root", [&](KRUi::Style const& s) {
        mapRangeRootBackground = s.background(mapRangeRootBackground, KRUi::PsuedoNone);
    });
    // Called a second time: applyDefaults did so before the new colours and font were read.
    styleChanged();
}

// One zoom level across is 1280 units for 128 keys, or 10 a key: level 2 asks for 2560. Level 0
// asks for one unit a key. Down the map, a level is one unit for each of the 127 velocity steps.
Point RegionEditor::MapView::minimalSize() const {
    double const width = zoomX != 0 ? zoomX * 1280 : 128;
    return {2 * Margin + width, 2 * Margin + KeyboardHeight + std::max(zoomY, MinZoomY) * 127};
}

// The arguments are steps added to the present levels. At a limit nothing changes, and the early
// return saves the new layout and the repaint.
void RegionEditor::MapView::onZoom(std::int32_t x, std::int32_t y) {
    double const nx = std::clamp(zoomX + x, 0.0, MaxZoomX), ny = std::clamp(zoomY + y, MinZoomY, MaxZoomY);
    if (nx == zoomX && ny == zoomY) return;
    zoomX = nx;
    zoomY = ny;
    recomputeSize(false);
    invalid();
    // The pane lays the map out at its new size while the zoom runs, so that
    // it keeps the keys it showed in view.
    for (KRUi::Component* c = parent(); c; c = c->parent())
        if (auto* pane = dynamic_cast<KRUi::ScrollPane*>(c)) {
            pane->checkComputed();
            break;
        }
}

std::int64_t RegionEditor::MapView::zoom() const { return levels(std::int32_t(zoomX), std::int32_t(zoomY)); }

// Splits the area into map and keyboard strip. The strip is cut from the full rectangle first and
// the map's bottom is then raised above it, so the steps have to be computed after both.
void RegionEditor::MapView::onSizeChanged() {
    Point const size = area().size();
    mapRect = Rect(Margin, Margin, size.x - Margin, size.y - Margin);
    keyboardRect = mapRect;
    keyboardRect.top = keyboardRect.bottom - KeyboardHeight;
    mapRect.bottom = keyboardRect.top - KeyboardGap + 1;
    keyWidth = mapRect.width() / 128;
    // Seven white keys span the same width as twelve key columns: at 10 a column an octave is 120
    // wide and a white key about 17.1.
    whiteKeyWidth = keyWidth * 12 / 7;
    velocityStep = mapRect.height() / 127;
    if (font) labelSize = font->textSize("XXX");
    // The picture was drawn for the old strip size.
    keyboardImage = {};
}

// The rectangle round the selected regions, in the coordinates the area is given in, or an empty
// one without a selection. The first rectangle is copied and not united, so that the origin of a
// default Rect has no part in it.
Rect RegionEditor::MapView::focusRect() const {
    Rect r;
    bool any = false;
    for (auto const& [pos, region] : slot_.regions.indexed()) {
        Rect const b = bounds(region->bounds);
        if (any) r.unite(b);
        else r = b;
        any = true;
    }
    return any ? r.offset(area().topLeft()) : Rect();
}

// The high velocity gives the top, as velocity grows upwards. The high key's own column is
// included: at 10 a key, keys 36 to 47 run from 360 to 480 past the map's left. The extra 1 at the
// bottom keeps a region of a single velocity one unit high instead of empty.
Rect RegionEditor::MapView::bounds(ZEZuvu::Midi::Bounds const& b) const {
    return Rect(std::floor(b.lowKey * keyWidth) + mapRect.left, std::floor(mapRect.bottom - b.highVel * velocityStep),
                std::floor(b.highKey * keyWidth) + mapRect.left + keyWidth,
                std::floor(mapRect.bottom - b.lowVel * velocityStep) + 1);
}

// White keys are laid out by their count from the left, black ones by their column. An entry of 1
// in octave 5 gives 1 + 35 - 1, so 35 white widths. The key must not be negative. Black keys are
// 19 high against 35, which leaves the lower part of the strip to the white ones.
Rect RegionEditor::MapView::key_rect(int key) const {
    int const w = white_keys[std::size_t(key % 12)];
    if (w != 0) {
        double const left = (w + (key / 12) * 7 - 1) * whiteKeyWidth + mapRect.left;
        return Rect(Point(left, keyboardRect.top), Point(whiteKeyWidth, 35));
    }
    return Rect(Point(std::floor(key * keyWidth) + mapRect.left + 1, keyboardRect.top), Point(keyWidth - 1, 19));
}

// The inverse of bounds: at 10 a key, a point 365 past the map's left is key 36. Points off the
// map are clamped, so a drag beyond its edge still gives a valid note.
ZEZuvu::Midi::Note RegionEditor::MapView::point_to_note(Point p) const {
    return {std::int8_t(ZEZuvu::Midi::clamp_value(int((p.x - mapRect.left) / keyWidth))),
            std::int8_t(ZEZuvu::Midi::clamp_value(int((mapRect.bottom - p.y) / velocityStep)))};
}

// Gives -1 off the strip or between keys. White keys are wider than a column, so the point may
// belong to the key of the next column; below a black key its own rectangle misses and a white
// neighbour is found.
int RegionEditor::MapView::key_for(Point p) const {
    if (!keyboardRect.contains(p)) return -1;
    int const k = ZEZuvu::Midi::clamp_value(int((p.x - mapRect.left) / keyWidth));
    // A black key lies over its neighbours, so its own column is tried first.
    for (int c : {k, k - 1, k + 1})
        if (c >= 0 && c <= 127 && key_rect(c).contains(p)) return c;
    return -1;
}

// Widened by the outline of a selected region, since a line drawn on an edge spills over it.
// Rectangles here are relative to the view, and the offset takes them to where the area lies.
void RegionEditor::MapView::invalidate(Rect const& r) {
    if (r.empty()) return;
    double const w = regionLine[Active].width;
    invalidRect(Rect(r.left - w, r.top - w, r.right + w, r.bottom + w).offset(area().topLeft()));
}

// The root key is marked on the strip when the region is the anchor, so its key is repainted with
// it.
void RegionEditor::MapView::invalidate(QX::Region const& region) {
    invalidate(bounds(region.bounds));
    if (region.hasPitch()) invalidate(key_rect(region.root()));
}

// paintRegion picks from these by Shade, so their order has to follow that enumeration. An opaque
// colour comes out at alpha 178 for the first two and 204 for the last.
std::array<Color, 3> RegionEditor::MapView::makeShades(Color c) const {
    return {mapview_alpha(Color(KRUi::HSL(c).modify(-0.2, -0.1, -0.1, 0)), 0.7),
            mapview_alpha(Color(KRUi::HSL(c).modify(-0.1, 0, 0, 0)), 0.7), mapview_alpha(c, 0.8)};
}

// From the full fill at the fade edge to a fifth of its alpha at the
// region's edge: bands fade across, corners from the inner corner out.
std::array<RegionEditor::MapView::Fades, 3> RegionEditor::MapView::makeFades(Color c) {
    std::array<Color, 3> const& shades = _color_cache.get(c);
    std::array<Fades, 3> out;
    for (std::size_t s = 0; s < 3; ++s) {
        std::vector<KRUi::ColorStop> const stops{{0, shades[s]}, {1, mapview_alpha(shades[s], 0.2)}};
        // Index 0 to 3 stands for the top, right, bottom and left band, and for the corners from
        // top left clockwise; paintRegion lists its rectangles in the same order. Top bands start
        // full at their lower edge, and the top left corner at its lower right.
        Point const from[4] = {Point(0.5, 1), Point(0, 0.5), Point(0.5, 0), Point(1, 0.5)};
        Point const to[4] = {Point(0.5, 0), Point(1, 0.5), Point(0.5, 1), Point(0, 0.5)};
        Point const centres[4] = {Point(1, 1), Point(0, 1), Point(0, 0), Point(1, 0)};
        for (std::size_t i = 0; i < 4; ++i) {
            out[s].bands[i] = KRLib::make_ref<KRUi::LinearGradient>(from[i], to[i], stops);
            out[s].corners[i] = KRLib::make_ref<KRUi::RadialGradient>(KRUi::RadialGradient::Ellipse, Point(1, 1),
                                                                      centres[i], Point(0, 0), stops);
        }
    }
    return out;
}

// The name's colour for a fill as painted, alpha and all, over the map's
// ground.
Color RegionEditor::MapView::makeFontColor(Color fill) const { return mapview_legible(mapview_over(fill, ground())); }

// The legible colour laid over the painted fill at the least share that
// still gives OtherNamesContrast.
Color RegionEditor::MapView::makeDimFontColor(Color fill) const {
    Color const under = mapview_over(fill, ground());
    Color const full = mapview_legible(under);
    // When even the full colour does no better than the wanted contrast there is nothing to take
    // away.
    if (mapview_contrast(full, under) <= OtherNamesContrast) return full;
    // Halving keeps one rule: high reaches the contrast, as 1 was just shown to do. Twelve rounds
    // narrow the share to 1/4096, and high is what is returned, so the result does not fall short.
    double low = 0, high = 1;
    for (int i = 0; i < 12; ++i) {
        double const mid = (low + high) / 2;
        (mapview_contrast(mapview_over(full, under, mid), under) >= OtherNamesContrast ? high : low) = mid;
    }
    return mapview_over(full, under, high);
}

// Flattened over black, so that the contrast sums get an opaque colour even from a translucent
// background; black stands in when there is none.
Color RegionEditor::MapView::ground() const {
    KRLib::Ref<KRUi::Background> const& bg = background();
    return bg && !noBackground() ? mapview_over(bg->color(), Color::Black) : Color::Black;
}

// Neighbours of one colour apart: in the order of the keys, a region that
// touches or overlaps one painted before it takes the other lightness of
// the last such one. A region on the same place as that one (the other
// side of a stereo pair) takes its lightness: stacked, the two would
// otherwise blend to the same shade at every place.
void RegionEditor::MapView::alternate(std::vector<QX::Region const*> regions) {
    // Low key first, then low velocity. The list is this method's own copy, so the order in which
    // regions are painted stays as it was.
    std::sort(regions.begin(), regions.end(), [](QX::Region const* a, QX::Region const* b) {
        return std::pair(a->bounds.lowKey, a->bounds.lowVel) < std::pair(b->bounds.lowKey, b->bounds.lowVel);
    });
    // Sharing an edge, not a corner alone: the layers of a piano meet their
    // neighbours' other layers at the corners.
    auto touch = [](ZEZuvu::Midi::Bounds const& a, ZEZuvu::Midi::Bounds const& b) {
        auto meet = [](int low, int high, int otherLow, int otherHigh, int gap) {
            return low <= otherHigh + gap && otherLow <= high + gap;
        };
        // A gap of 0 asks for a real overlap, a gap of 1 lets neighbours count: keys 36 to 47 and
        // 48 to 59 meet because 48 is not above 47 + 1. One direction must overlap while the other
        // at least adjoins, which rules out a shared corner.
        bool const keys = meet(a.lowKey, a.highKey, b.lowKey, b.highKey, 0);
        bool const vels = meet(a.lowVel, a.highVel, b.lowVel, b.highVel, 0);
        return (keys && meet(a.lowVel, a.highVel, b.lowVel, b.highVel, 1)) ||
               (vels && meet(a.lowKey, a.highKey, b.lowKey, b.highKey, 1));
    };
    // Holds addresses of regions from the last paint, so it is built afresh.
    lighter_.clear();
    // The inner loop walks back from the region just before and stops at the first that touches. A
    // region that touches none before it keeps the plain shade.
    for (std::size_t n = 0; n < regions.size(); ++n)
        for (std::size_t before = n; before-- > 0;)
            if (touch(regions[before]->bounds, regions[n]->bounds)) {
                bool const lit = lighter_.count(regions[before]) > 0;
                bool const stacked = regions[before]->bounds == regions[n]->bounds;
                // Two cases make the region lighter: it lies beside a plain one, or exactly on a
                // lighter one. Beside a lighter one or on a plain one it stays plain.
                if (stacked == lit) lighter_.insert(regions[n]);
                break;
            }
}

// The visit may run while the group selection is being iterated, so it must not change that
// selection; MappingHandler's layout puts its own change off until the walk has ended.
void RegionEditor::MapView::for_each_group(std::function<void(QX::Group&)> const& visit) const {
    if (allGroups) {
        for (auto const& g : slot_.program().groups) visit(*g);
        return;
    }
    for (auto const& [pos, g] : slot_.groups.indexed()) visit(*g);
}

std::size_t RegionEditor::MapView::groupsToShow() const {
    return allGroups ? slot_.program().groups.size() : slot_.groups.size();
}

// Lists the sounding voices of this slot with their regions. With layers a voice counts for both
// its current and its pending layer and can appear twice, and layers without a region are left
// out; otherwise what it is playing is taken as it stands.
std::vector<std::pair<QX::Voice const*, QX::Region const*>> RegionEditor::MapView::voices(bool layers) const {
    std::vector<std::pair<QX::Voice const*, QX::Region const*>> out;
    QX::Plugin const& plugin = slot_.plugin();
    QX::ProgramSlot const* const slot = slot_.slot().get();
    // Voices from highWater on are not looked at.
    for (std::size_t i = 0; i < plugin.highWater && i < plugin.voices.size(); ++i) {
        QX::Voice const& v = plugin.voices[i];
        if (!v.active()) continue;
        if (!layers) {
            if (v.playing().slot == slot) out.emplace_back(&v, v.playing().region);
            continue;
        }
        for (QX::Voice::Playing const* layer : {&v.current(), &v.pending()})
            if (layer->slot == slot && layer->region) out.emplace_back(&v, layer->region);
    }
    return out;
}

// Asks for the lowest held note, then for the lowest above it, until the answer falls outside 0 to
// 127. The list is therefore in rising order, which the set difference in poll requires.
std::vector<int> RegionEditor::MapView::heldKeys() const {
    std::vector<int> keys;
    ZEZuvu::Channel const& channel = slot_.plugin().channel(slot_.slot()->channel);
    for (int k = channel.lowestActiveNote(); k >= 0 && k <= 127;) {
        keys.push_back(k);
        // The next search would start at 128, which does not fit the signed byte.
        if (k == 127) break;
        k = channel.lowestActiveNote(ZEZuvu::Midi::Bounds{std::int8_t(k + 1), 0, 127, 127});
    }
    return keys;
}

// Only what changed is painted again: the keys pressed or let go, the
// region of a voice that began, and the rectangle that a voice that ended
// or began again was drawn in.
void RegionEditor::MapView::poll() {
    std::optional<Rect> changed;
    auto collect = [&](Rect const& r) {
        if (r.empty()) return;
        if (changed) changed->unite(r);
        else changed = r;
    };
    std::vector<int> const keys = heldKeys();
    // The keys last painted are left as they are here; paintComponent replaces them, so a change
    // is reported again until it has been drawn. With 60 and 67 painted and 60 and 64 held, keys
    // 64 and 67 are repainted.
    if (keys != playingKeys_) {
        std::vector<int> moved;
        std::set_symmetric_difference(keys.begin(), keys.end(), playingKeys_.begin(), playingKeys_.end(),
                                      std::back_inserter(moved));
        for (int k : moved) collect(key_rect(k));
    }
    // A voice's region is looked up among the shown regions, never read
    // through the voice, whose region may be gone.
    std::unordered_map<QX::Region const*, Rect> shown;
    auto show = [&](QX::Group const& group) {
        for (auto const& r : group.regions) shown.emplace(r.get(), bounds(r->bounds));
    };
    // The current group is added to the visited ones; a region met twice keeps its first entry.
    if (!slot_.groups.empty()) {
        for_each_group([&](QX::Group& group) { show(group); });
        show(*slot_.group());
    }
    std::unordered_map<QX::Voice const*, std::uint64_t> active;
    for (auto const& [voice, region] : voices(true)) {
        active.emplace(voice, voice->age());
        // Voices already drawn are judged by the loop below. A new one whose region is not shown
        // causes no repaint.
        if (playing_.contains(voice)) continue;
        if (auto it = shown.find(region); it != shown.end()) collect(it->second);
    }
    for (auto it = playing_.begin(); it != playing_.end();) {
        auto const now = active.find(it->first);
        // The age tells a voice that goes on from one that was started again since it was drawn.
        // The latter is forgotten along with the ended ones, so that it counts as new until a
        // paint records it again.
        if (now != active.end() && now->second == it->second.generation) {
            ++it;
            continue;
        }
        collect(it->second.rect);
        it = playing_.erase(it);
    }
    // The changes are joined into one rectangle, so two distant keys also repaint what lies
    // between them.
    if (changed) invalidate(*changed);
}

// White keys are only outlined on a transparent ground, so that the fill and the marks painted
// beneath the picture show through. Black keys come second and are filled, as they lie over the
// edges of the white ones.
void RegionEditor::MapView::paintKeyboardImage() {
    KRUi::OffscreenGraphics off(keyboardRect.size());
    KRUi::Graphics& g = off.graphics();
    g.clearRect(Rect(Point(), keyboardRect.size()), Color::Transparent);
    Point const origin = keyboardRect.topLeft();
    g.lineAttributes(keysLine);
    for (int k = 0; k <= 127; ++k)
        if (mapview_white(k)) g.drawRect(key_rect(k).offset(Point() - origin), KRUi::Stroked);
    g.fillColor(blackKeyFill);
    for (int k = 0; k <= 127; ++k)
        if (!mapview_white(k)) g.drawRect(key_rect(k).offset(Point() - origin), KRUi::FilledStroked);
    keyboardImage = off.bitmap();
}

// The grid's velocities and key names stand on a veil of the map's ground
// in a colour of their own, readable over any region; the octave names on
// the keyboard strip in the keys' line colour.
void RegionEditor::MapView::paintLabels(KRUi::Graphics& g, Rect const& clip, Rect const& visible) {
    // The places used below, axisLeft_ and namesFrom_, are set by paintComponent earlier in the
    // same paint.
    g.font(font.get());
    Color const veil = mapview_alpha(ground(), 0.85);
    auto label = [&](std::string const& text, Point at) {
        Point const size = font->textSize(text);
        g.fillColor(veil);
        g.drawRect(Rect(at.x - 1, at.y, at.x + size.x + 1, at.y + std::min(size.y, labelSize.y)), KRUi::Filled);
        g.fontColor(axisColor);
        g.drawString(text, Rect(at, labelSize), KRUi::AlignLeft);
    };
    if (grid && !visible.empty())
        for (int v = 16; v <= 112; v += 16) {
            double const y = std::floor(mapRect.bottom - v * velocityStep);
            if (y < visible.top || y >= visible.bottom) continue;
            label(std::to_string(v), Point(axisLeft_, y));
        }
    QX::Settings const& settings = slot_.settings();
    for (int k = 0; k <= 120; k += 12) {
        double const x = std::floor(k * keyWidth) + mapRect.left;
        if (x < clip.left || x >= clip.right) continue;
        std::string const text = settings.midiKeysAsNumbers ? std::to_string(k)
                                                            : ZEZuvu::Midi::Key(std::int8_t(k)).str(settings.octaveOffset.value());
        // A keys' line without a brush leaves the octave names to the grid's colour.
        g.fontColor(keysLine.brush ? keysLine.brush : gridColor);
        g.drawString(text, Rect(Point(x, keyboardRect.bottom - labelSize.y), labelSize), KRUi::AlignLeft);
        if (grid) label(text, Point(x + 3, namesFrom_.y - labelSize.y));
    }
}

void RegionEditor::MapView::paintComponent(KRUi::Graphics& g) {
    // The picture is made on demand, after a change of size or look has dropped it.
    if (!keyboardImage && !keyboardRect.empty()) paintKeyboardImage();
    Rect const clip = g.clip();
    // Taken once, so that the marks drawn in this paint and the keys poll compares with are the
    // same.
    playingKeys_ = heldKeys();
    painting_.clear();
    if (!slot_.groups.empty())
        for (auto const& [voice, region] : voices(false)) painting_.emplace_back(region, voice);
    // Sorted by region, so that paintRegion can find the voices of its region by binary search.
    std::sort(painting_.begin(), painting_.end());

    g.fillColor(whiteKeyFill);
    g.drawRect(mapview_intersection(keyboardRect, clip), KRUi::Filled);
    g.font(font.get());
    g.fontColor(gridColor);
    Rect const visible = mapview_intersection(mapRect, clip);

    if (grid && !visible.empty()) {
        g.strokeColor(gridColor);
        g.lineStyle(KRUi::LineStyle::Solid);
        // Only columns within the clip are drawn: at 10 a key, a clip from 100 to 200 past the
        // map's left needs the lines of keys 10 to 20.
        int const first = std::max(0, int((visible.left - mapRect.left) / keyWidth));
        int const last = std::min(127, int((visible.right - mapRect.left) / keyWidth));
        for (int k = first; k <= last; ++k) {
            double const x = std::floor(k * keyWidth) + mapRect.left;
            // Every twelfth key, where an octave begins, gets the heavier line; among the
            // velocities below it is every 32nd.
            g.lineWidth(k % 12 == 0 ? 1 : 0.5);
            g.drawLines({Point(x, visible.top), Point(x, visible.bottom)});
        }
        for (int v = 16; v <= 112; v += 16) {
            double const y = std::floor(mapRect.bottom - v * velocityStep);
            if (y < visible.top || y >= visible.bottom) continue;
            g.lineWidth(v % 32 == 0 ? 1 : 0.5);
            g.drawLines({Point(visible.left, y), Point(visible.right, y)});
        }
    }
    // With the grid, the key names along the top and the velocities down
    // the left side are drawn over the regions, whose names start clear of them.
    // They stay at the left of what the scroll pane shows, whatever part a
    // paint is asked for.
    Rect const shown = visibleArea().offset(Point() - area().topLeft());
    // Clear of a region's edge and of the mark of a region that sounds.
    axisLeft_ = std::max(mapRect.left, shown.left) + 4;
    // Names of regions start right of the velocity column and below the row of key names. Without
    // the grid they need no such room.
    namesFrom_ = grid ? Point(axisLeft_ + labelSize.x + 2, std::max(mapRect.top, shown.top) + 3 + labelSize.y)
                      : Point(mapRect.left, mapRect.top);

    // Null without a selected group; then only the faded pass can show regions, and only with
    // allGroups.
    QX::Group const* currentGroup = slot_.groups.empty() ? nullptr : slot_.group().get();
    bool const others = slot_.groups.size() > 1 || allGroups;
    std::vector<QX::Region const*> painted;
    // Gathers the regions in the order they are painted below. Other groups that are muted are
    // left out, while the current group shows even when muted.
    if (others)
        for_each_group([&](QX::Group& group) {
            if (&group == currentGroup || group.muted != QX::Soloable::Muted::False) return;
            for (auto const& r : group.regions) painted.push_back(r.get());
        });
    if (currentGroup)
        for (auto const& r : currentGroup->regions) painted.push_back(r.get());
    // Has to come before the first paintRegion, which asks for the shades decided here.
    alternate(std::move(painted));
    if (others) {
        {
            // The block ends the fading before the names are drawn; paintRegion has meanwhile put
            // them aside in fadedNames_.
            KRUi::PushAlpha faded(g, float(OtherGroupsAlpha));
            for_each_group([&](QX::Group& group) {
                if (&group == currentGroup || group.muted != QX::Soloable::Muted::False) return;
                for (auto const& r : group.regions) paintRegion(g, clip, *r, group, false);
            });
        }
        // Faded with their regions the names would fall below what reads.
        for (Name const& n : fadedNames_) paintName(g, *n.region, n.place, n.ink);
        fadedNames_.clear();
    }
    // Painted last, so that the current group lies over the others.
    if (currentGroup)
        for (auto const& r : currentGroup->regions)
            paintRegion(g, clip, *r, *currentGroup, slot_.regions.contains(r).second);
    // The count the group listener compares with to tell whether a repaint is due.
    shownGroups_ = groupsToShow();
    paintLabels(g, clip, visible);

    // With a target no new places are shown; the targeted region is painted in its hover shade
    // instead.
    bool const preview = !current.placed.empty() && !current.target;
    if (preview) paintDropPreview(g);
    // A painter exists only if the constructor was given a preview, so testing it first also
    // covers the use of preview_.
    if (previewPainter_ && !slot_.regions.empty() && slot_.slotEditor() == &slot_ &&
        preview_->target() == Preview::Target::Regions)
        previewPainter_->paint(g, bounds(slot_.region()->bounds));
    // The strip is built in layers: marks of white keys, then the picture with its lines and black
    // keys, then marks of black keys. Any other order would hide a mark or draw over the black
    // keys.
    paintKeys(g, false);
    if (keyboardImage) g.drawBitmap(keyboardImage.get(), keyboardRect, Rect(Point(), keyboardImage->size()));
    paintKeys(g, true);

    if (bandActive) {
        g.lineAttributes(selectLine);
        g.drawRect(bandRect, KRUi::Stroked);
    }
}

void RegionEditor::MapView::paintDropPreview(KRUi::Graphics& g) {
    Rect range = key_rect(current.range.lowKey);
    range.unite(key_rect(current.range.highKey));
    mapRangeBackground->paint(g, range, 0);
    // Without a selected group the shared empty one supplies the colour.
    QX::Group const& group = slot_.groups.empty() ? *QX::Group::none() : *slot_.group();
    std::array<Color, 3> const& shades = _color_cache.get(group.color);
    g.lineAttributes(regionLine[Active]);
    for (QX::MapSource const& s : current.placed) {
        // Transposed sources stand out in the shade of selected regions.
        g.fillColor(s.transposed ? shades[Active] : shades[Normal]);
        g.drawRect(bounds(s.bounds), KRUi::FilledStroked);
    }
}

// The anchor's root key, the placed sources' roots during a drop, then the
// held notes, on the white keys below the keyboard picture or on the black
// keys above it.
void RegionEditor::MapView::paintKeys(KRUi::Graphics& g, bool black) {
    auto mark = [&](int key, KRUi::Background const& background) {
        // The range is tested first, as a negative key must not reach the table of white keys. The
        // last test drops keys of the colour the other pass draws. Later marks cover earlier ones,
        // so a held note shows over a root.
        if (key < 0 || key > 127 || mapview_white(key) == black) return;
        background.paint(g, key_rect(key), 0);
    };
    if (!slot_.regions.empty()) {
        QX::Region const& anchor = *slot_.region();
        if (anchor.hasPitch()) mark(anchor.root(), *rootKeyBackground);
    }
    if (!current.placed.empty() && !current.target)
        for (QX::MapSource const& s : current.placed) mark(s.root.root, *mapRangeRootBackground);
    for (int k : playingKeys_) mark(k, *playingKeyBackground);
}

void RegionEditor::MapView::paintRegion(KRUi::Graphics& g, Rect const& clip, QX::Region const& region,
                                        QX::Group const& group, bool selected) {
    Rect const r = bounds(region.bounds);
    if (!mapview_meets(r, clip)) return;
    // The area within the fades, where the region sounds in full; it is filled evenly and the rest
    // of the rectangle fades out.
    Rect const f = bounds(region.fade);
    // The press's record counts while a drag goes on, else the hover's.
    std::optional<Hit> const& hit = dragHit ? dragHit : hoverHit;
    bool const hovered = hit && hit->region == &region;
    bool const targeted = current.target.get() == &region;
    // Selection outranks hovering, so a selected region keeps its shade under the pointer or as a
    // drop target.
    Shade const state = selected ? Active : (hovered || targeted) ? Over : Normal;
    KRUi::LineAttributes const& outline = regionLine[state];
    // Every other plain region a little lighter; hovered and selected ones
    // in their own shades.
    bool const lighter = state == Normal && lighter_.count(&region);
    Color const own = lighter ? Color(KRUi::HSL(group.color).modify(0.25, 0, 0, 0)) : group.color;
    Color const fill = _color_cache.get(own)[state];
    // Other groups are painted faded: what shows is the fill at that alpha.
    bool const faded = slot_.groups.empty() || &group != slot_.group().get();
    // Serves the edge and name colours only. The fill itself is set without this factor, because
    // the caller has already pushed the group's alpha.
    Color const shown = mapview_alpha(fill, faded ? OtherGroupsAlpha : 1);
    Rect const i = mapview_intersection(f, r);

    g.fillColor(fill);
    // Without fades one rectangle is enough. Otherwise up to nine pieces are drawn: a region from
    // 100 to 200 with full level from 120 to 180 at all velocities has a middle, a left and a
    // right band, and the other six are empty.
    if (i == r) {
        g.drawRect(r, KRUi::Filled);
    } else {
        if (!i.empty()) g.drawRect(i, KRUi::Filled);
        Fades const& fades = _gradient_cache.get(own)[state];
        Rect const bands[4] = {Rect(i.left, r.top, i.right, i.top), Rect(i.right, i.top, r.right, i.bottom),
                               Rect(i.left, i.bottom, i.right, r.bottom), Rect(r.left, i.top, i.left, i.bottom)};
        Rect const corners[4] = {Rect(r.left, r.top, i.left, i.top), Rect(i.right, r.top, r.right, i.top),
                                 Rect(i.right, i.bottom, r.right, r.bottom), Rect(r.left, i.bottom, i.left, r.bottom)};
        for (std::size_t k = 0; k < 4; ++k) {
            if (!bands[k].empty()) {
                g.fillColor(fades.bands[k]);
                g.drawRect(bands[k], KRUi::Filled);
            }
            if (!corners[k].empty()) {
                g.fillColor(fades.corners[k]);
                g.drawRect(corners[k], KRUi::Filled);
            }
        }
    }
    // A plain region's edge is a lighter line of its own colour, whole
    // pixels inside its rectangle, so that neighbours stay apart.
    g.lineAttributes(outline);
    if (state == Normal) {
        // Replaces the colour of the outline just set, while its width and style stay in use.
        g.strokeColor(Color(KRUi::HSL(mapview_over(shown, ground())).modify(0.25, 0, 0, 0)));
        double const in = outline.width / 2;
        g.drawRect(Rect(r.left + in, r.top + in, r.right - in, r.bottom - in), KRUi::Stroked);
    } else {
        g.drawRect(r, KRUi::Stroked);
    }

    // A null voice sorts before the real ones, so this finds the first voice of the region, or the
    // place where it would be.
    auto const first = std::lower_bound(painting_.begin(), painting_.end(),
                                        std::pair<QX::Region const*, QX::Voice const*>(&region, nullptr));
    if (first != painting_.end() && first->first == &region) {
        g.lineAttributes(playingLine);
        // Set in by 1 plus half its width, so it stays inside the region and clear of the edge
        // line: at the default width of 2 it covers from 1 to 3.
        double const in = 1 + playingLine.width / 2;
        g.drawRect(Rect(r.left + in, r.top + in, r.right - in, r.bottom - in), KRUi::Stroked);
        g.lineAttributes(outline);
    }
    // Remembers where each voice was drawn and its age, which is how poll knows what to repaint
    // when the voice ends or starts anew.
    for (auto it = first; it != painting_.end() && it->first == &region; ++it) playing_[it->second] = Play{r, it->second->age()};
    g.lineStyle(KRUi::LineStyle::OnOffDash);
    // A dashed line marks a fade only on the sides where it begins inside the region.
    if (f.left > r.left) g.drawLines({Point(f.left, r.top), Point(f.left, r.bottom)});
    if (f.top > r.top) g.drawLines({Point(r.left, f.top), Point(r.right, f.top)});
    if (f.right < r.right) g.drawLines({Point(f.right, r.top), Point(f.right, r.bottom)});
    if (f.bottom < r.bottom) g.drawLines({Point(r.left, f.bottom), Point(r.right, f.bottom)});

    // Marks the edge under the pointer, of the fade area or of the region itself. The line is
    // twice the outline's width and set in by one width, so it stays within the rectangle.
    if (hovered && hit->part >= Select::LowKey && hit->part <= Select::LowVel) {
        Rect e = hit->fade ? f : r;
        double const w = outline.width;
        e = Rect(e.left + w, e.top + w, e.right - w, e.bottom - w);
        g.strokeColor(edgeColor);
        g.lineStyle(KRUi::LineStyle::Solid);
        g.lineWidth(2 * w);
        switch (hit->part) {
        case Select::LowKey: g.drawLines({e.topLeft(), e.bottomLeft()}); break;
        case Select::HighVel: g.drawLines({e.topLeft(), e.topRight()}); break;
        case Select::HighKey: g.drawLines({e.topRight(), e.bottomRight()}); break;
        default: g.drawLines({e.bottomLeft(), e.bottomRight()}); break;
        }
    }

    // Names of other groups wait until the fading is over; their ink is already toned down to suit
    // the faded fill.
    if (faded) fadedNames_.push_back({&region, r, _dim_font_color_cache.get(shown)});
    else paintName(g, region, r, _font_color_cache.get(shown));
}

void RegionEditor::MapView::paintName(KRUi::Graphics& g, QX::Region const& region, Rect const& r, Color ink) {
    // A name that does not fit inside the region is left to its tooltip:
    // cut across or along, it reads as neither.
    std::string const name = region.name();
    if (name.empty()) return;
    Point const text = font->textSize(name);
    // Leaves 1 free on each side: a text 50 wide needs a region at least 52 wide.
    if (text.x > r.width() - 2 || text.y > r.height() - 2) return;
    g.fontColor(ink);
    KRUi::PushLayer clipped(g, r);
    double const h = text.y;
    // Clear of the axis labels when there is room for the whole name.
    double const left = std::max(r.left + 1, namesFrom_.x);
    double const top = std::max(r.top + 1, namesFrom_.y);
    // With names starting at 30, a region from 0 to 100 and a text 50 wide end at 80, which fits,
    // so the name moves clear of the labels. In a region ending at 70 it would not, and the name
    // stays in the region's own corner.
    bool const clear = left + text.x <= r.right - 1 && top + h <= r.bottom - 1;
    Rect const box = clear ? Rect(left, top, r.right - 1, top + h - 1) : Rect(r.left + 1, r.top + 1, r.right - 1, r.top + h - 1);
    if (!box.empty()) g.drawString(name, box, KRUi::AlignLeft);
}

} // namespace QX::Ui
