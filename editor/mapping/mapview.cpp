#include "editor/mapping/mapview.h"

#include "editor/core/sloteditor.h"
#include "plugin/channel.h"
#include "sampler/group.h"
#include "sampler/plugin.h"
#include "sampler/program.h"
#include "sampler/region.h"
#include "ui/brush.h"
#include "ui/graphics.h"

#include <algorithm>
#include <cmath>

namespace QX::Ui {

using KRUi::Color;
using KRUi::Point;
using KRUi::Rect;

namespace {

Color with_alpha(Color c, double factor) {
    c.a = std::uint8_t(c.a * factor);
    return c;
}

Rect intersection(Rect a, Rect const& b) {
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a;
}

bool meets(Rect const& a, Rect const& b) { return !intersection(a, b).empty(); }

KRLib::Ref<KRUi::Brush> solid(Color c) { return KRLib::make_ref<KRUi::SolidColor>(c); }

} // namespace

RegionEditor::MapView::MapView(SlotEditor& slot) : slot_(slot), font(KRUi::Font::normalSmaller()) {
    Color const outline(63, 100, 137, 200);
    regionLine[Normal] = KRUi::LineAttributes(solid(outline), KRUi::LineStyle::OnOffDash, 0.5);
    regionLine[Over] = regionLine[Normal];
    regionLine[Active] = KRUi::LineAttributes(solid(outline), KRUi::LineStyle::Solid, 1);
    keysLine = KRUi::LineAttributes(solid(Color::Black), KRUi::LineStyle::Solid, 1);
    selectLine = KRUi::LineAttributes(solid(Color::Black), KRUi::LineStyle::OnOffDash, 0.5);
    styleclass({"region-editor", "ui-editor"});
    mouseEnabled(true);
    // Selection and edit changes can move any region, so the whole map is
    // drawn again; the map is small enough for that.
    groupsChanged_ = slot_.groups.add([this](auto&) {
        dragHit.reset();
        hoverHit.reset();
        invalid();
    });
    regionsChanged_ = slot_.regions.add([this](auto&) { invalid(); });
    editorEvents_ = slot_.events().add([this](Editor::Event const& e) {
        // A drag of this view repaints what it moves itself.
        if (e.state == Editor::State::Region && dragHit) return;
        if (e.state == Editor::State::Region || e.state == Editor::State::RegionList) invalid();
    });
    slot_.poller().bind(this);
}

RegionEditor::MapView::~MapView() { slot_.poller().unbind(this); }

Point RegionEditor::MapView::minimalSize() const { return {2 * margin.x + 128, 2 * margin.y + KeyboardHeight + 127}; }

void RegionEditor::MapView::onSizeChanged() {
    Point const size = area().size();
    mapRect = Rect(margin.x, margin.y, size.x - margin.x, size.y - margin.y);
    keyboardRect = mapRect;
    keyboardRect.top = keyboardRect.bottom - KeyboardHeight;
    mapRect.bottom = keyboardRect.top - keyboardGap + 1;
    keyWidth = mapRect.width() / 128;
    whiteKeyWidth = keyWidth * 12 / 7;
    velocityStep = mapRect.height() / 127;
}

Rect RegionEditor::MapView::bounds(ZEZuvu::Midi::Bounds const& b) const {
    return Rect(std::floor(b.lowKey * keyWidth) + mapRect.left, std::floor(mapRect.bottom - b.highVel * velocityStep),
                std::floor(b.highKey * keyWidth) + mapRect.left + keyWidth,
                std::floor(mapRect.bottom - b.lowVel * velocityStep) + 1);
}

Rect RegionEditor::MapView::key_rect(int key) const {
    int const w = white_keys[std::size_t(key % 12)];
    if (w != 0) {
        double const left = (w + (key / 12) * 7 - 1) * whiteKeyWidth + mapRect.left;
        return Rect(Point(left, keyboardRect.top), Point(whiteKeyWidth, 35));
    }
    return Rect(Point(std::floor(key * keyWidth) + mapRect.left + 1, keyboardRect.top), Point(keyWidth - 1, 19));
}

ZEZuvu::Midi::Note RegionEditor::MapView::point_to_note(Point p) const {
    return {std::int8_t(ZEZuvu::Midi::clamp_value(int((p.x - mapRect.left) / keyWidth))),
            std::int8_t(ZEZuvu::Midi::clamp_value(int((mapRect.bottom - p.y) / velocityStep)))};
}

int RegionEditor::MapView::key_for(Point p) const {
    if (!keyboardRect.contains(p)) return -1;
    int const k = ZEZuvu::Midi::clamp_value(int((p.x - mapRect.left) / keyWidth));
    // A black key lies over its neighbours, so its own column is tried first.
    for (int c : {k, k - 1, k + 1})
        if (c >= 0 && c <= 127 && key_rect(c).contains(p)) return c;
    return -1;
}

Color RegionEditor::MapView::shade(Color c, Shade s) {
    switch (s) {
    case Normal: return with_alpha(Color(KRUi::HSL(c).modify(-0.2, -0.1, -0.1, 0)), 0.7 * c.a / 255);
    case Over: return with_alpha(Color(KRUi::HSL(c).modify(-0.1, 0, 0, 0)), 0.7 * c.a / 255);
    case Active: break;
    }
    return with_alpha(c, 0.8);
}

void RegionEditor::MapView::for_each_group(std::function<void(QX::Group&)> const& visit) const {
    if (allGroups) {
        for (auto const& g : slot_.program().groups) visit(*g);
        return;
    }
    for (auto const& [pos, g] : slot_.groups.indexed()) visit(*g);
}

std::pair<std::set<QX::Region const*>, std::vector<int>> RegionEditor::MapView::sounding() const {
    std::pair<std::set<QX::Region const*>, std::vector<int>> now;
    QX::Plugin& plugin = slot_.plugin();
    for (std::size_t i = 0; i < plugin.highWater && i < plugin.voices.size(); ++i) {
        QX::Voice const& v = plugin.voices[i];
        if (v.active() && v.playing().slot == slot_.slot().get()) now.first.insert(v.playing().region);
    }
    ZEZuvu::Channel const& channel = plugin.channel(slot_.slot()->channel);
    for (int k = channel.lowestActiveNote(); k >= 0 && k <= 127;) {
        now.second.push_back(k);
        if (k == 127) break;
        k = channel.lowestActiveNote(ZEZuvu::Midi::Bounds{std::int8_t(k + 1), 0, 127, 127});
    }
    return now;
}

void RegionEditor::MapView::poll() {
    auto now = sounding();
    if (now.first != playing_ || now.second != playingKeys_) invalid();
}

void RegionEditor::MapView::paintComponent(KRUi::Graphics& g) {
    Rect const clip = g.clip();
    auto now = sounding();
    playing_ = std::move(now.first);
    playingKeys_ = std::move(now.second);

    g.fillColor(whiteKey);
    g.drawRect(intersection(keyboardRect, clip), KRUi::Filled);
    g.font(font.get());
    g.fontColor(gridColor);
    Point const label = font->textSize("XXX");
    Rect const visible = intersection(mapRect, clip);

    if (grid && !visible.empty()) {
        g.strokeColor(gridColor);
        g.lineStyle(KRUi::LineStyle::Solid);
        int const first = std::max(0, int((visible.left - mapRect.left) / keyWidth));
        int const last = std::min(127, int((visible.right - mapRect.left) / keyWidth));
        for (int k = first; k <= last; ++k) {
            double const x = std::floor(k * keyWidth) + mapRect.left;
            g.lineWidth(k % 12 == 0 ? 1 : 0.5);
            g.drawLines({Point(x, visible.top), Point(x, visible.bottom)});
        }
        for (int v = 16; v <= 112; v += 16) {
            double const y = std::floor(mapRect.bottom - v * velocityStep);
            if (y < visible.top || y >= visible.bottom) continue;
            g.lineWidth(v % 32 == 0 ? 1 : 0.5);
            g.drawLines({Point(visible.left, y), Point(visible.right, y)});
            g.drawString(std::to_string(v), Rect(Point(visible.left, y), label), KRUi::AlignLeft);
        }
    }
    for (int k = 0; k <= 120; k += 12) {
        double const x = std::floor(k * keyWidth) + mapRect.left;
        if (x < mapRect.left || x >= mapRect.right) continue;
        std::string const text = ZEZuvu::Midi::Key(std::int8_t(k)).str();
        g.drawString(text, Rect(Point(x, keyboardRect.bottom - label.y), label), KRUi::AlignLeft);
        if (grid) g.drawString(text, Rect(Point(x, mapRect.top), label), KRUi::AlignLeft);
    }

    QX::Group const* current = slot_.groups.empty() ? nullptr : slot_.group().get();
    if (slot_.groups.size() > 1 || allGroups) {
        KRUi::PushAlpha faded(g, 0.6f);
        for_each_group([&](QX::Group& group) {
            if (&group == current || group.muted != QX::Soloable::Muted::False) return;
            for (auto const& r : group.regions) paintRegion(g, clip, *r, group, false);
        });
    }
    if (current) {
        for (auto const& r : current->regions) paintRegion(g, clip, *r, *current, slot_.regions.contains(r).second);
    }

    paintKeys(g, false);
    paintKeyboard(g, clip);
    paintKeys(g, true);

    if (bandActive) {
        g.lineAttributes(selectLine);
        g.drawRect(bandRect, KRUi::Stroked);
    }
}

void RegionEditor::MapView::paintKeyboard(KRUi::Graphics& g, Rect const& clip) {
    if (!meets(keyboardRect, clip)) return;
    g.lineAttributes(keysLine);
    for (int k = 0; k <= 127; ++k)
        if (white_keys[std::size_t(k % 12)] != 0) g.drawRect(key_rect(k), KRUi::Stroked);
    g.fillColor(KRLib::make_ref<KRUi::LinearGradient>(
        Point(0.5, 0), Point(0.5, 1),
        std::vector<KRUi::ColorStop>{{0, Color(24, 24, 24)}, {0.5, Color(200, 200, 200)},
                                     {0.5, Color(132, 132, 132)}, {1, Color(40, 40, 40)}}));
    for (int k = 0; k <= 127; ++k)
        if (white_keys[std::size_t(k % 12)] == 0) g.drawRect(key_rect(k), KRUi::FilledStroked);
}

// The anchor's root key, then the held notes, on the white keys below the
// keyboard picture or on the black keys above it.
void RegionEditor::MapView::paintKeys(KRUi::Graphics& g, bool black) {
    auto mark = [&](int key, Color line, Color fill) {
        if (key < 0 || key > 127 || (white_keys[std::size_t(key % 12)] == 0) != black) return;
        g.fillColor(fill);
        g.strokeColor(line);
        g.lineStyle(KRUi::LineStyle::Solid);
        g.lineWidth(1);
        g.drawRect(key_rect(key), KRUi::FilledStroked);
    };
    if (!slot_.regions.empty()) {
        QX::Region const& anchor = *slot_.region();
        if (anchor.hasPitch()) mark(anchor.root(), rootKeyLine, rootKeyFill);
    }
    for (int k : playingKeys_) mark(k, playingLine, playingFill);
}

void RegionEditor::MapView::paintRegion(KRUi::Graphics& g, Rect const& clip, QX::Region const& region,
                                        QX::Group const& group, bool selected) {
    Rect const r = bounds(region.bounds);
    if (!meets(r, clip)) return;
    Rect const f = bounds(region.fade);
    // The press's record counts while a drag goes on, else the hover's.
    std::optional<Hit> const& hit = dragHit ? dragHit : hoverHit;
    bool const hovered = hit && hit->region == &region;
    Shade const state = selected ? Active : hovered ? Over : Normal;
    KRUi::LineAttributes const& outline = regionLine[state];
    Color const fill = shade(group.color, state);
    Rect const i = intersection(f, r);

    g.fillColor(fill);
    if (i == r) {
        g.drawRect(r, KRUi::Filled);
    } else {
        if (!i.empty()) g.drawRect(i, KRUi::Filled);
        std::vector<KRUi::ColorStop> const stops{{0, fill}, {1, with_alpha(fill, 0.2)}};
        auto band = [&](Rect const& b, Point from, Point to) {
            if (b.empty()) return;
            g.fillColor(KRLib::make_ref<KRUi::LinearGradient>(from, to, stops));
            g.drawRect(b, KRUi::Filled);
        };
        band(Rect(i.left, r.top, i.right, i.top), Point(0.5, 1), Point(0.5, 0));
        band(Rect(i.right, i.top, r.right, i.bottom), Point(0, 0.5), Point(1, 0.5));
        band(Rect(i.left, i.bottom, i.right, r.bottom), Point(0.5, 0), Point(0.5, 1));
        band(Rect(r.left, i.top, i.left, i.bottom), Point(1, 0.5), Point(0, 0.5));
        auto corner = [&](Rect const& c, Point centre) {
            if (c.empty()) return;
            g.fillColor(KRLib::make_ref<KRUi::RadialGradient>(KRUi::RadialGradient::Ellipse, Point(1, 1), centre,
                                                              Point(0, 0), stops));
            g.drawRect(c, KRUi::Filled);
        };
        corner(Rect(r.left, r.top, i.left, i.top), Point(1, 1));
        corner(Rect(i.right, r.top, r.right, i.top), Point(0, 1));
        corner(Rect(i.right, i.bottom, r.right, r.bottom), Point(0, 0));
        corner(Rect(r.left, i.bottom, i.left, r.bottom), Point(1, 0));
    }
    g.lineAttributes(outline);
    g.drawRect(r, KRUi::Stroked);

    g.lineStyle(KRUi::LineStyle::OnOffDash);
    if (playing_.contains(&region)) g.drawRect(Rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2), KRUi::Stroked);
    if (f.left > r.left) g.drawLines({Point(f.left, r.top), Point(f.left, r.bottom)});
    if (f.top > r.top) g.drawLines({Point(r.left, f.top), Point(r.right, f.top)});
    if (f.right < r.right) g.drawLines({Point(f.right, r.top), Point(f.right, r.bottom)});
    if (f.bottom < r.bottom) g.drawLines({Point(r.left, f.bottom), Point(r.right, f.bottom)});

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

    std::string const name = region.name();
    if (name.empty()) return;
    Point const text = font->textSize(name);
    KRUi::HSL label(outline.brush->color());
    label.lightness = std::fmod(KRUi::HSL(group.color).lightness + 0.5, 1.0);
    g.fontColor(Color(label));
    KRUi::PushLayer clipped(g, r);
    double const h = std::min(text.y, r.height());
    if (text.x > r.width()) {
        Rect const box(r.left + 1, r.top + 1, r.left + h - 1, r.bottom - 1);
        if (!box.empty()) g.drawStringVertical(name, box, KRUi::AlignLeft);
    } else {
        Rect const box(r.left + 1, r.top + 1, r.right - 1, r.top + h - 1);
        if (!box.empty()) g.drawString(name, box, KRUi::AlignLeft);
    }
}

} // namespace QX::Ui
