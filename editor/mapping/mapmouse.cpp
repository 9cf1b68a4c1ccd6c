// The mouse side of the region map: picking regions and their edges,
// click, Shift-click and rubber-band selection, moving and resizing the
// selected regions, and notes played from the keyboard strip. One press,
// drag and release is one open region edit and so one undo step.
#include "editor/mapping/mapview.h"

#include "editor/core/sloteditor.h"
#include "sampler/group.h"
#include "sampler/plugin.h"
#include "sampler/region.h"
#include "ui/frame.h"
#include "ui/keycode.h"

#include <algorithm>
#include <cmath>

namespace QX::Ui {

using KRUi::Point;
using KRUi::Rect;
using ZEZuvu::Midi::Bounds;
using ZEZuvu::Midi::Note;

namespace {

// How near an edge the pointer must be to grab it, in pixels.
constexpr double EdgeReach = 5;

bool inside(Bounds const& b, Note n) {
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

bool touches(Rect const& a, Rect const& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

} // namespace

std::optional<RegionEditor::MapView::Hit> RegionEditor::MapView::on_click(Point p, KRUi::ButtonState const&) const {
    if (!mapRect.contains(p) || slot_.groups.empty()) return std::nullopt;
    Note const n = point_to_note(p);
    QX::Region* found = nullptr;
    if (!slot_.regions.empty() && inside(slot_.region()->bounds, n)) found = slot_.region().get();
    for (auto const& r : slot_.group()->regions) {
        if (found) break;
        if (inside(r->bounds, n)) found = r.get();
    }
    if (!found) return std::nullopt;
    Rect const r = bounds(found->bounds);
    // The nearest edge within reach; at equal distance the earlier of left,
    // top, right and bottom.
    Select part = Select::Move;
    double best = EdgeReach;
    auto consider = [&](double distance, Select s) {
        if (distance < best) best = distance, part = s;
    };
    consider(std::abs(p.x - r.left), Select::LowKey);
    consider(std::abs(p.y - r.top), Select::HighVel);
    consider(std::abs(p.x - r.right), Select::HighKey);
    consider(std::abs(p.y - r.bottom), Select::LowVel);
    return Hit{found, false, part};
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

void RegionEditor::MapView::mousePressed(KRUi::MouseEvent& e) {
    if (e.buttons.button != KRUi::MouseButton::Left) return;
    KRUi::ButtonState held = e.buttons;
    held.flags |= KRUi::LeftButton;
    dragHit = on_click(e.position, held);
    pressPoint = e.position;
    edit.reset();
    if (dragHit) {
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
        lastNote = point_to_note(pressPoint);
        edit.emplace(slot_, Editor::State::Region);
        invalid();
        if (frame()) frame()->mouseCursor(select_to_cursor(dragHit->part));
    } else if (!keyboardRect.contains(e.position) && !slot_.groups.empty()) {
        slot_.regions.clear();
    }
    check_play(e.position, held);
}

void RegionEditor::MapView::mouseDragged(KRUi::MouseEvent& e) {
    check_play(e.position, e.buttons);
    if (!(e.buttons.flags & KRUi::LeftButton)) {
        mouseMoved(e);
        return;
    }
    if (dragHit && !slot_.regions.empty()) {
        Note const n = point_to_note(e.position);
        Note const previous = std::exchange(lastNote, n);
        if (n == previous) return;
        clickedSelected = false;
        dragRegions(previous, n);
        if (edit) edit->notify();
        invalid();
    } else if (!dragHit && mapRect.contains(pressPoint)) {
        dragBand(e.position, e.buttons);
    }
}

void RegionEditor::MapView::dragRegions(Note from, Note to) {
    std::vector<RegionRef> selected;
    for (auto const& [pos, r] : slot_.regions.indexed()) selected.push_back(r);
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
        return;
    }
    case Select::LowKey:
    case Select::HighVel:
    case Select::HighKey:
    case Select::LowVel: {
        // The anchor decides the value, limited by its own opposite edge;
        // fade edges that sat on the moved edge go with it.
        auto apply = [&](QX::Region& r, Note n) {
            Bounds& b = r.bounds;
            Bounds const old = b;
            switch (dragHit->part) {
            case Select::LowKey: b.lowKey = std::min(n.key, b.highKey); break;
            case Select::HighKey: b.highKey = std::max(n.key, b.lowKey); break;
            case Select::LowVel: b.lowVel = std::min(n.velocity, b.highVel); break;
            default: b.highVel = std::max(n.velocity, b.lowVel); break;
            }
            if (r.fade.lowKey == old.lowKey) r.fade.lowKey = b.lowKey;
            if (r.fade.highKey == old.highKey) r.fade.highKey = b.highKey;
            if (r.fade.lowVel == old.lowVel) r.fade.lowVel = b.lowVel;
            if (r.fade.highVel == old.highVel) r.fade.highVel = b.highVel;
            r.normalizeBounds();
            return Note{dragHit->part == Select::LowKey ? b.lowKey : b.highKey,
                        dragHit->part == Select::LowVel ? b.lowVel : b.highVel};
        };
        QX::Region& anchor = *slot_.region();
        Note const limited = apply(anchor, to);
        Note const n{dragHit->part == Select::LowKey || dragHit->part == Select::HighKey ? limited.key : to.key,
                     dragHit->part == Select::LowVel || dragHit->part == Select::HighVel ? limited.velocity
                                                                                           : to.velocity};
        for (auto const& r : selected)
            if (r.get() != &anchor) apply(*r, n);
        return;
    }
    default: return;
    }
}

void RegionEditor::MapView::dragBand(Point p, KRUi::ButtonState const& state) {
    Rect band(std::min(pressPoint.x, p.x), std::min(pressPoint.y, p.y), std::max(pressPoint.x, p.x),
              std::max(pressPoint.y, p.y));
    band.left = std::max(band.left, mapRect.left);
    band.top = std::max(band.top, mapRect.top);
    band.right = std::min(band.right, mapRect.right);
    band.bottom = std::min(band.bottom, mapRect.bottom);
    bandRect = band;
    bandActive = true;
    if (!state.any(KRUi::ModShift) && !state.any(KRUi::ModCommand)) slot_.regions.clear();
    if (!slot_.groups.empty())
        for (auto const& r : slot_.group()->regions)
            if (touches(bounds(r->bounds), bandRect)) slot_.regions.insert(r, false);
    invalid();
}

void RegionEditor::MapView::mouseReleased(KRUi::MouseEvent& e) {
    check_play(e.position, KRUi::ButtonState{});
    if (e.buttons.button != KRUi::MouseButton::Left) return;
    // A click on an already selected region that did not drag leaves it
    // the only selected one.
    if (dragHit && clickedSelected) slot_.regions.insert(RegionRef(dragHit->region), true);
    if (bandActive) {
        bandActive = false;
        invalid();
    }
    dragHit.reset();
    clickedSelected = false;
    edit.reset();
}

void RegionEditor::MapView::mouseMoved(KRUi::MouseEvent& e) {
    std::optional<Hit> const now = on_click(e.position, e.buttons);
    if (!now && !hoverHit) return;
    if (now == hoverHit) return;
    hoverHit = now;
    invalid();
    if (frame()) frame()->mouseCursor(select_to_cursor(now ? now->part : Select::None));
}

void RegionEditor::MapView::mouseExited(KRUi::MouseEvent&) {
    if (hoverHit) invalid();
    hoverHit.reset();
    if (frame()) frame()->mouseCursor(KRUi::Cursor::Arrow);
}

void RegionEditor::MapView::onLooseFocus() { edit.reset(); }

} // namespace QX::Ui
