#pragma once
// Loading and saving whole banks and single performances through the file
// chooser, and the save road every save command of the editor takes: a
// plain save writes over the file the item came from while that file is as
// the item last saw it and is a document of the item's own kind (never the
// SoundFont, SFZ or wave it was imported from); otherwise, or for "save
// as", the chooser asks where, offering the "Copy content" choice that the
// settings remember per kind after a save that succeeded. Failures are reported, never thrown; the
// editor's views hear of every save, also a failed one. Main thread only.
#include "editor/core/editor.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/settings.h"

#include <functional>
#include <string>
#include <vector>

namespace QX::Ui {

using CopyContentFlag = SettingsBase::Flag;

// The loads go the global transfer handler's road: a bank asks before it
// replaces the content, missing files are looked for, and items already in
// the bank are reused as the settings or the user say.
// Asks for one bank file and puts it in the current bank's place.
void loadBank(Editor& editor);
// Asks for one performance document or SoundFont and adds its
// performances; the first of them is selected.
void loadPerformance(Editor& editor);
void saveBank(Editor& editor, bool saveAs);
void savePerformance(Editor& editor, bool saveAs);

// The save road for one item; `type` is the one type the chooser offers.
void save(Editor& editor, FileType const& type, Bank& item, bool saveAs, CopyContentFlag& copyContent);
void save(Editor& editor, FileType const& type, Performance& item, bool saveAs, CopyContentFlag& copyContent);
void save(Editor& editor, FileType const& type, Program& item, bool saveAs, CopyContentFlag& copyContent);
void save(Editor& editor, FileType const& type, WaveMatrix& item, bool saveAs, CopyContentFlag& copyContent);
void save(Editor& editor, FileType const& type, Wave& item, bool saveAs, CopyContentFlag& copyContent);

} // namespace QX::Ui
