#pragma once
// The user's favourite folders, kept in the settings: shown by the file
// browser and the setup panel and searched when files load. Every change
// replaces the whole list in one undoable step. Main thread only.
#include "editor/core/editor.h"
#include "foundation/vfs.h"
#include "sampler/settings.h"

#include <cstddef>
#include <vector>

namespace QX::Ui {

using Places = std::vector<KRLib::Ref<Place>>;

bool isPlace(Editor const& editor, KRLib::VFS::ItemRef const& item);
// Adding a folder that is a place already changes nothing.
void addPlace(Editor& editor, KRLib::VFS::ItemRef const& item);
void removePlace(Editor& editor, KRLib::VFS::ItemRef const& item);
void togglePlace(Editor& editor, KRLib::VFS::ItemRef const& item);
// An index past the list appends.
void replacePlace(Editor& editor, std::size_t index, KRLib::VFS::ItemRef const& item);
// An old item that is no place appends the new one.
void replacePlace(Editor& editor, KRLib::VFS::ItemRef const& old, KRLib::VFS::ItemRef const& item);
void setPlaces(Editor& editor, Places places);

} // namespace QX::Ui
