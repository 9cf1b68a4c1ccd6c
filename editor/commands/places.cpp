/*
 * Edits the list of favourite folders held in the settings. Adding, removing and replacing each
 * work on a copy of the list and hand it to setPlaces, which runs the exchange as an undoable
 * action. Membership is decided by comparing a place with the item it wraps, and a null item is
 * never a place.
 */
#include "editor/commands/places.h"

#include "editor/core/replaceactions.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace QX::Ui {

namespace places_detail {

// Dereferences both sides, so callers rule out a null item first, directly or through isPlace.
bool wraps(KRLib::Ref<Place> const& place, KRLib::VFS::ItemRef const& item) { return *place == *item; }

KRLib::Ref<Place> place_for(KRLib::VFS::ItemRef const& item) { return KRLib::make_ref<Place>(item, std::string()); }

} // namespace places_detail

using namespace places_detail;

bool isPlace(Editor const& editor, KRLib::VFS::ItemRef const& item) {
    if (!item) return false;
    Places const& places = editor.settings().places;
    return std::any_of(places.begin(), places.end(), [&](KRLib::Ref<Place> const& p) { return wraps(p, item); });
}

void addPlace(Editor& editor, KRLib::VFS::ItemRef const& item) {
    if (!item || isPlace(editor, item)) return;
    Places places = editor.settings().places;
    places.push_back(place_for(item));
    setPlaces(editor, std::move(places));
}

void removePlace(Editor& editor, KRLib::VFS::ItemRef const& item) {
    if (!isPlace(editor, item)) return;
    Places places = editor.settings().places;
    std::erase_if(places, [&](KRLib::Ref<Place> const& p) { return wraps(p, item); });
    setPlaces(editor, std::move(places));
}

void togglePlace(Editor& editor, KRLib::VFS::ItemRef const& item) {
    if (isPlace(editor, item)) removePlace(editor, item);
    else addPlace(editor, item);
}

void replacePlace(Editor& editor, std::size_t index, KRLib::VFS::ItemRef const& item) {
    Places const& places = editor.settings().places;
    if (index >= places.size()) {
        addPlace(editor, item);
        return;
    }
    // A place equals what it wraps; the folder itself is the old item.
    KRLib::VFS::ItemRef old = places[index]->target();
    // The old item is held in a reference of its own, as this call replaces the list that places
    // refers to.
    replacePlace(editor, old, item);
}

void replacePlace(Editor& editor, KRLib::VFS::ItemRef const& old, KRLib::VFS::ItemRef const& item) {
    if (!item) return;
    if (!isPlace(editor, old)) {
        addPlace(editor, item);
        return;
    }
    Places places = editor.settings().places;
    // isPlace has just matched old with the same comparison, so the search cannot reach the end.
    auto found = std::find_if(places.begin(), places.end(), [&](KRLib::Ref<Place> const& p) { return wraps(p, old); });
    *found = place_for(item);
    setPlaces(editor, std::move(places));
}

void setPlaces(Editor& editor, Places places) {
    Settings& settings = editor.settings();
    // Both lists are captured by value and assigned, not moved, so undo and redo can repeat. The
    // settings are captured by reference and must outlive the action.
    Places before = settings.places;
    Places after = std::move(places);
    editor.run(std::make_unique<LambdaAction>(
        "bookmark", Editor::State::Places, true, [&settings, after] { settings.places = after; },
        [&settings, before] { settings.places = before; }));
}

} // namespace QX::Ui
