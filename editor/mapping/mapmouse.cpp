// The mouse side of the region map: picking regions, their edges, their
// fade edges (with Command) and the anchor's root key; click, Shift-click
// and rubber-band selection, also of another shown group's regions; moving
// (duplicating first with Option), stretching and re-rooting the selected
// regions; and notes played from the keyboard strip. One press, drag and
// release is one open region edit and so one undo step; Escape before the
// release takes it back and leaves none.
#include "editor/mapping/mapview.h"

#include "editor/commands/programfilecommands.h"
#include "editor/commands/regioncommands.h"
#include "editor/core/sloteditor.h"
#include "foundation/log.h"
#include "sampler/group.h"
#include "sampler/plugin.h"
#include "sampler/program.h"
#include "ui/frame.h"
#include "ui/keycode.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace QX::Ui {

using KRUi::Point;
using KRUi::Rect;
using ZEZuvu::Midi::Bounds;
using ZEZuvu::Midi::Note;

namespace {

// How near an edge the pointer must be to grab it, in pixels.
constexpr double EdgeReach = 5;
// A black key's own part of the strip, from its top.
constexpr double BlackKeyReach = 20;

bool mapmouse_inside(Bounds const& b, Note n) {
    return n.key >= b.lowKey && n.key <= b.highKey && n.velocity >= b.lowVel && n.velocity <= b.highVel;
}

KRUi::Cursor select_to_cursor(RegionEditor::MapView::Select s) {
    using S = RegionEditor::MapView::Select;
    switch (s) {
    case S::Move: return KRUi::Cursor::OpenHand;
    case S::LowKey:
    case S::HighKey:
    case S::Root: return KRUi::Cursor::ResizeLeftRight;
    case S::HighVel:
    case S::LowVel: return KRUi::Cursor::ResizeUpDown;
    case S::None: break;
    }
    return KRUi::Cursor::Arrow;
}

// Touching edges count.
bool mapmouse_touches(Rect const& a, Rect const& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The nearest edge of r within reach, at equal distance the earlier of
// left, top, right and bottom; or `otherwise`.
RegionEditor::MapView::Select mapmouse_edge(Rect const& r, Point p, RegionEditor::MapView::Select otherwise) {
    using S = RegionEditor::MapView::Select;
    S part = otherwise;
    double best = EdgeReach;
    auto consider = [&](double distance, S s) {
        if (distance < best) best = distance, part = s;
    };
    consider(std::abs(p.x - r.left), S::LowKey);
    consider(std::abs(p.y - r.top), S::HighVel);
    consider(std::abs(p.x - r.right), S::HighKey);
    consider(std::abs(p.y - r.bottom), S::LowVel);
    return part;
}

template <class... T>
std::string mapmouse_text(T const&... values) {
    std::ostringstream out;
    ((out << values << ' '), ...);
    return out.str();
}

} // namespace

std::string RegionEditor::MapView::tooltipAt(Point p, Rect& rect) const {
    if (std::optional<Hit> const hit = on_click(p - area().topLeft(), KRUi::ButtonState{})) {
        std::string name = hit->region->name();
        if (!name.empty()) {
            rect = localToFrame(bounds(hit->region->bounds).offset(area().topLeft()));
            return name;
        }
    }
    return Component::tooltipAt(p, rect);
}

std::optional<RegionEditor::MapView::Hit> RegionEditor::MapView::on_click(Point p, KRUi::ButtonState const& state) const {
    if (slot_.groups.empty()) return std::nullopt;
    if (!slot_.regions.empty() && keyboardRect.contains(p)) {
        QX::Region& anchor = *slot_.region();
        if (!anchor.hasPitch()) return std::nullopt;
        int const column = ZEZuvu::Midi::clamp_value(int((p.x - mapRect.left) / keyWidth));
        int const root = anchor.root();
        double const depth = p.y - keyboardRect.top;
        bool const white = white_keys[std::size_t(root % 12)] != 0;
        if (column == root && (white ? depth > BlackKeyReach : depth <= BlackKeyReach))
            return Hit{&anchor, false, Select::Root};
        return std::nullopt;
    }
    if (!mapRect.contains(p)) return std::nullopt;
    Note const n = point_to_note(p);
    if (logger_.enabled(KRLib::Logger::TRACE))
        logger_.trace("Check {} -> {}", mapmouse_text(p), mapmouse_text(int(n.key), int(n.velocity)));
    QX::Region* found = nullptr;
    if (!slot_.regions.empty() && mapmouse_inside(slot_.region()->bounds, n)) found = slot_.region().get();
    for (auto const& r : slot_.group()->regions) {
        if (found) break;
        if (mapmouse_inside(r->bounds, n)) found = r.get();
    }
    if (!found) return std::nullopt;
    Hit hit{found, false, mapmouse_edge(bounds(found->bounds), p, Select::Move)};
    if (state.any(KRUi::ModCommand) && state.button != KRUi::MouseButton::Right) {
        Select const fade = mapmouse_edge(bounds(found->fade), p, Select::None);
        if (fade != Select::None) hit = Hit{found, true, fade};
    }
    if (logger_.enabled(KRLib::Logger::TRACE))
        logger_.trace("Check {} -> {}", mapmouse_text(found->bounds), mapmouse_text(int(hit.part), hit.fade));
    return hit;
}

void RegionEditor::MapView::check_play(Point p, KRUi::ButtonState const& state) {
    int const k = (state.flags & KRUi::LeftButton) ? key_for(p) : -1;
    if (k == soundingKey) return;
    QX::Plugin& plugin = slot_.plugin();
    auto const channel = slot_.slot()->channel;
    if (soundingKey != -1) plugin.sendNoteOff(channel, std::int8_t(soundingKey));
    soundingKey = -1;
    if (k == -1) return;
    int const velocity = state.any(KRUi::ModCommand) ? 32 : state.any(KRUi::ModShift) ? 96 : 63;
    plugin.sendNoteOn(channel, std::int8_t(k), std::int8_t(velocity));
    soundingKey = k;
}

bool RegionEditor::MapView::switchGroup(std::function<bool(QX::Region const&)> const& hit) {
    QX::Group const* currentGroup = slot_.groups.empty() ? nullptr : slot_.group().get();
    GroupRef found;
    for_each_group([&](QX::Group& g) {
        if (found || &g == currentGroup) return;
        for (auto const& r : g.regions)
            if (hit(*r)) {
                found = GroupRef(&g);
                return;
            }
    });
    if (!found) return false;
    slot_.groups.insert(found, false);
    return true;
}

// Mouse events come in the coordinates of the view's parent; the map is
// laid out in its own, which differ once the zoomed map scrolls.
Point RegionEditor::MapView::local(KRUi::MouseEvent const& e) const { return e.position - area().topLeft(); }

void RegionEditor::MapView::mousePressed(KRUi::MouseEvent& e) {
    if (e.buttons.button != KRUi::MouseButton::Left) return;
    KRUi::ButtonState held = e.buttons;
    held.flags |= KRUi::LeftButton;
    dragHit = on_click(local(e), held);
    pressPoint = local(e);
    duplicated = false;
    holdCancelled = false;
    holdStart.reset();
    edit.reset();
    if (dragHit) {
        if (held.any(KRUi::DoubleClick)) {
            check_play(local(e), KRUi::ButtonState{});
            dragHit.reset();
            loading = true;
            try {
                loadRegion(slot_);
            } catch (...) {
                loading = false;
                throw;
            }
            loading = false;
            return;
        }
        RegionRef const region(dragHit->region);
        if (held.any(KRUi::ModShift)) {
            slot_.regions.toggle(region);
            clickedSelected = false;
        } else {
            clickedSelected = slot_.regions.contains(region).second;
            // An already selected region keeps the others, so that they can
            // be dragged together.
            slot_.regions.insert(region, !clickedSelected);
        }
        if (dragHit) {
            lastNote = point_to_note(pressPoint);
            edit.emplace(slot_, Editor::State::Region);
            holdStart = chosenRegions();
            invalidate(*region);
            if (frame()) frame()->mouseCursor(select_to_cursor(dragHit->part));
        }
    } else if (!keyboardRect.contains(local(e)) && (!slot_.groups.empty() || allGroups)) {
        slot_.regions.clear();
        Point const at = local(e);
        switchGroup([&](QX::Region const& r) { return bounds(r.bounds).contains(at); });
    }
    check_play(local(e), held);
}

void RegionEditor::MapView::mouseDragged(KRUi::MouseEvent& e) {
    if (holdCancelled) return;
    if (!loading) check_play(local(e), e.buttons);
    if (!e.buttons.any(KRUi::ModOption)) duplicated = false;
    if (!(e.buttons.flags & KRUi::LeftButton)) {
        mouseMoved(e);
        return;
    }
    if (dragHit && !slot_.regions.empty()) {
        Note const n = point_to_note(local(e));
        Note const previous = std::exchange(lastNote, n);
        if (dragHit->part == Select::Root) {
            dragRoot(local(e));
            return;
        }
        if (n == previous) return;
        clickedSelected = false;
        dragRegions(previous, n, e.buttons.any(KRUi::ModOption));
        if (edit) edit->notify();
    } else if (!dragHit && mapRect.contains(pressPoint)) {
        dragBand(local(e), e.buttons);
    }
}

void RegionEditor::MapView::dragRoot(Point p) {
    int const k = key_for(p);
    if (k != -1) {
        invalidate(key_rect(k));
        if (slot_.region()->hasPitch()) invalidate(key_rect(slot_.region()->root()));
        for (auto const& [pos, r] : slot_.regions.indexed()) r->root(k);
    }
    if (edit) edit->notify();
}

void RegionEditor::MapView::dragRegions(Note from, Note to, bool duplicate) {
    if (dragHit->part == Select::Move && duplicate && !duplicated) {
        // The copies are what moves from here on; the originals stay.
        duplicateRegion(slot_);
        duplicated = true;
    }
    std::vector<RegionRef> selected;
    for (auto const& [pos, r] : slot_.regions.indexed()) selected.push_back(r);
    if (selected.empty()) return;
    Rect changed = bounds(selected.front()->bounds);
    for (auto const& r : selected) changed.unite(bounds(r->bounds));
    switch (dragHit->part) {
    case Select::Move: {
        // The step that keeps every selected region inside 0..127.
        int dk = to.key - from.key, dv = to.velocity - from.velocity;
        for (auto const& r : selected) {
            Bounds b = r->bounds;
            std::uint16_t const fits = b.offset(dk, dv);
            dk = std::int8_t(fits & 0xFF);
            dv = std::int8_t(fits >> 8);
        }
        for (auto const& r : selected) {
            r->bounds.offset(dk, dv);
            r->fade.offset(dk, dv);
        }
        break;
    }
    case Select::LowKey:
    case Select::HighVel:
    case Select::HighKey:
    case Select::LowVel: {
        Select const part = dragHit->part;
        bool const onFades = dragHit->fade;
        // The anchor decides the value, limited by its own opposite edge;
        // bound edges take the fade edges that sat on them along.
        auto apply = [&](QX::Region& r, Note n) {
            Bounds& b = onFades ? r.fade : r.bounds;
            Bounds const old = b;
            switch (part) {
            case Select::LowKey: b.lowKey = std::min(n.key, b.highKey); break;
            case Select::HighKey: b.highKey = std::max(n.key, b.lowKey); break;
            case Select::LowVel: b.lowVel = std::min(n.velocity, b.highVel); break;
            default: b.highVel = std::max(n.velocity, b.lowVel); break;
            }
            if (!onFades) {
                if (r.fade.lowKey == old.lowKey) r.fade.lowKey = b.lowKey;
                if (r.fade.highKey == old.highKey) r.fade.highKey = b.highKey;
                if (r.fade.lowVel == old.lowVel) r.fade.lowVel = b.lowVel;
                if (r.fade.highVel == old.highVel) r.fade.highVel = b.highVel;
            }
            Note const limited{part == Select::LowKey ? b.lowKey : b.highKey,
                               part == Select::LowVel ? b.lowVel : b.highVel};
            r.normalizeBounds();
            return limited;
        };
        QX::Region& anchor = *slot_.region();
        Note const limited = apply(anchor, to);
        bool const keys = part == Select::LowKey || part == Select::HighKey;
        Note const n{keys ? limited.key : to.key, keys ? to.velocity : limited.velocity};
        for (auto const& r : selected)
            if (r.get() != &anchor) apply(*r, n);
        break;
    }
    default: return;
    }
    for (auto const& r : selected) changed.unite(bounds(r->bounds));
    invalidate(changed);
}

void RegionEditor::MapView::dragBand(Point p, KRUi::ButtonState const& state) {
    Rect band(std::min(pressPoint.x, p.x), std::min(pressPoint.y, p.y), std::max(pressPoint.x, p.x),
              std::max(pressPoint.y, p.y));
    band.left = std::max(band.left, mapRect.left);
    band.top = std::max(band.top, mapRect.top);
    band.right = std::min(band.right, mapRect.right);
    band.bottom = std::min(band.bottom, mapRect.bottom);
    Rect changed = bandActive ? bandRect : band;
    changed.unite(band);
    bandRect = band;
    bandActive = true;
    invalidate(changed);
    if (!state.any(KRUi::ModShift) && !state.any(KRUi::ModCommand)) slot_.regions.clear();
    auto select = [&] {
        if (slot_.groups.empty()) return;
        for (auto const& r : slot_.group()->regions)
            if (mapmouse_touches(bounds(r->bounds), bandRect)) slot_.regions.insert(r, false);
    };
    select();
    if (slot_.regions.empty() && (slot_.groups.size() > 1 || allGroups) &&
        switchGroup([&](QX::Region const& r) { return mapmouse_touches(bounds(r.bounds), bandRect); }))
        select();
}

void RegionEditor::MapView::mouseReleased(KRUi::MouseEvent& e) {
    check_play(local(e), KRUi::ButtonState{});
    if (e.buttons.button != KRUi::MouseButton::Left) return;
    // A click on an already selected region that did not drag leaves it
    // the only selected one.
    if (dragHit && clickedSelected) slot_.regions.insert(RegionRef(dragHit->region), true);
    if (bandActive) {
        bandActive = false;
        invalidate(bandRect);
    }
    dragHit.reset();
    clickedSelected = false;
    holdCancelled = false;
    holdStart.reset();
    edit.reset();
}

// The selected regions with the anchor last, as inserting them one by one
// would make it the anchor again.
std::vector<RegionRef> RegionEditor::MapView::chosenRegions() const {
    std::vector<RegionRef> chosen;
    for (auto const& [pos, r] : slot_.regions.indexed())
        if (r != slot_.region()) chosen.push_back(r);
    if (!slot_.regions.empty()) chosen.push_back(slot_.region());
    return chosen;
}

void RegionEditor::MapView::onKey(KRUi::KeyEvent& e) {
    if (e.code != KRUi::Event::KeyDown || e.key.key != KRUi::VKEscape || !holdStart) return;
    cancelHold();
    e.consumed = true;
}

void RegionEditor::MapView::cancelHold() {
    std::vector<RegionRef> const chosen = std::move(*holdStart);
    holdStart.reset();
    dragHit.reset();
    clickedSelected = false;
    holdCancelled = true;
    // What the drag changed goes back the way an undo would, and nothing
    // is left to undo.
    if (edit) edit->cancel();
    edit.reset();
    if (chosenRegions() != chosen) {
        slot_.regions.clear();
        for (RegionRef const& r : chosen) slot_.regions.insert(r, false);
    }
    invalid();
    if (frame()) frame()->mouseCursor(KRUi::Cursor::Arrow);
}

void RegionEditor::MapView::mouseMoved(KRUi::MouseEvent& e) {
    std::optional<Hit> const now = on_click(local(e), e.buttons);
    if (now == hoverHit) return;
    // The region hovered before may be gone (an undo took it away), so the
    // whole map is painted again rather than its old rectangle.
    hoverHit = now;
    invalid();
    if (frame()) frame()->mouseCursor(select_to_cursor(now ? now->part : Select::None));
}

void RegionEditor::MapView::mouseExited(KRUi::MouseEvent&) {
    if (hoverHit) invalid();
    hoverHit.reset();
    if (frame()) frame()->mouseCursor(KRUi::Cursor::Arrow);
}

// Focus elsewhere closes the open edit with what it changed; Escape no
// longer reaches the hold.
void RegionEditor::MapView::onLooseFocus() {
    holdStart.reset();
    edit.reset();
}

} // namespace QX::Ui
