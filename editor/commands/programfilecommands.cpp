#include "editor/commands/programfilecommands.h"

#include "editor/commands/bankcommands.h"
#include "editor/core/editing.h"
#include "editor/transfer/globaltransferhandler.h"
#include "editor/transfer/loaddialogs.h"
#include "editor/transfer/previewcallbacks.h"
#include "sampler/formats/filetypes.h"
#include "sampler/quillo.h"
#include "sampler/settings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace QX::Ui {

using State = Editor::State;
using Kinds = URLFilter::Kinds;

namespace {

enum class Completion { ProgramToSlot, SelectMatrix, None, MapRegions, MapCells };

// What a load command offers and where the loaded items go. The chooser's
// listener: a preview into a place of the slot, or the audition of the
// wave under the cursor, or none.
struct Road {
    std::vector<KRUi::FileType const*> types;
    int extensions;
    bool multiple;
    Settings::Flag* preview; // remembered "Preview" box, or none
    Kinds kinds;
    Completion completion;
    enum class Listener { None, Audition, Preview } listener = Listener::None;
    Preview::Target target = Preview::Target::None;
};

// The chooser's form of a file kind; made once per kind and kept, since
// the chooser holds pointers. Main thread only.
KRUi::FileType const* chooser_type(QX::FileType const& row) {
    static std::map<QX::FileType const*, KRUi::FileType> made;
    auto it = made.find(&row);
    if (it == made.end()) it = made.emplace(&row, KRUi::FileType{row.name(), row.patterns(), "", 0}).first;
    return &it->second;
}

std::vector<KRUi::FileType const*> members(std::initializer_list<QX::FileTypes const*> sets) {
    std::vector<KRUi::FileType const*> out;
    for (QX::FileTypes const* s : sets)
        for (QX::FileType const* row : s->rows()) out.push_back(chooser_type(*row));
    return out;
}

void program_to_slot(SlotEditor& editor, QX::Bank& loaded) {
    if (loaded.programs.empty() || !editor.slot()->active()) return;
    Editing edit(editor, State::Slot);
    {
        std::lock_guard lock(editor.plugin().processLock);
        editor.slot()->program = loaded.programs.front();
    }
    editor.programs.reset(editor.bank().programs, loaded.programs.front());
}

template <class Item>
void map_regions(SlotEditor& editor, Item const& item) {
    if (editor.regions.empty()) return;
    Editing edit(editor, State::Region);
    std::lock_guard lock(editor.plugin().processLock);
    for (auto const& [position, region] : editor.regions.indexed()) region->mapped(QX::Mapping::Mapped(item));
}

void map_cells(SlotEditor& editor, QX::Bank& loaded) {
    QX::WaveMatrix& matrix = *editor.matrix();
    if (loaded.waves.empty() || editor.cells.empty() || !matrix.active()) return;
    Editing edit(editor, State::MatrixCell);
    std::lock_guard lock(editor.plugin().processLock);
    for (auto const& [cell, mapping] : editor.cells.indexed()) matrix.cell(cell.x, cell.y).wave(loaded.waves.front());
}

void complete(SlotEditor& editor, Completion completion, QX::Bank& loaded) {
    switch (completion) {
    case Completion::ProgramToSlot:
        program_to_slot(editor, loaded);
        break;
    case Completion::SelectMatrix:
        if (!loaded.matrices.empty()) editor.matrices.insert(loaded.matrices.front(), true);
        break;
    case Completion::MapRegions:
        if (!loaded.waves.empty()) map_regions(editor, loaded.waves.front());
        if (!loaded.matrices.empty()) map_regions(editor, loaded.matrices.front());
        break;
    case Completion::MapCells:
        map_cells(editor, loaded);
        break;
    case Completion::None:
        break;
    }
}

// Asks for files and loads them through the global transfer handler.
// Returns without loading when the chooser was cancelled or gave no file.
// A failed load is reported, or, when `propagate`, left to the caller; the
// remembered "Preview" box takes the chooser's then only after a load that
// did not throw.
void run_load(SlotEditor& editor, Road const& road, bool propagate) {
    KRUi::FileSelector chooser;
    chooser.mode = KRUi::FileSelector::Open;
    chooser.types = road.types;
    chooser.extensions = road.extensions;
    chooser.multiple = road.multiple;
    if (road.preview) chooser.preview = bool(*road.preview);
    bool confirmed = false;
    {
        std::optional<PlaybackCallbacks> audition;
        std::optional<PreviewCallbacks> preview;
        KRUi::FileSelectCallbacks* listener = nullptr;
        if (road.listener == Road::Listener::Audition) listener = &audition.emplace(editor);
        if (road.listener == Road::Listener::Preview) listener = &preview.emplace(editor, road.target);
        // The listener goes with the chooser: what it placed is taken back
        // before the load.
        confirmed = chooser.run(listener);
    }
    if (!confirmed) return;
    try {
        if (!chooser.files.empty()) {
            Completion const completion = road.completion;
            GlobalTransferHandler::load(editor, chooser.files, URLFilter(road.kinds),
                                        [&editor, completion](QX::Bank& loaded) { complete(editor, completion, loaded); });
        }
    } catch (...) {
        if (propagate) throw;
        editor.plugin().onException();
    }
    if (road.preview) *road.preview = chooser.preview;
}

void reported(SlotEditor& editor, Road const& road) {
    try {
        run_load(editor, road, false);
    } catch (...) {
        editor.plugin().onException();
    }
}

} // namespace

void loadProgram(SlotEditor& editor) {
    Settings& s = editor.settings();
    reported(editor, {members({&Formats::Programs}), KRUi::FileSelector::Search | KRUi::FileSelector::Preview, false,
                      &s.previewPrograms, {QX::Bank::Item::Program}, Completion::ProgramToSlot,
                      Road::Listener::Preview, Preview::Target::Slot});
}

void loadMatrix(SlotEditor& editor) {
    reported(editor, {members({&Formats::Matrices}), KRUi::FileSelector::Search, false, nullptr,
                      {QX::Bank::Item::WaveMatrix}, Completion::SelectMatrix});
}

void loadWave(SlotEditor& editor) {
    reported(editor, {members({&Formats::Waves}), KRUi::FileSelector::Search | KRUi::FileSelector::Play, true,
                      nullptr, {QX::Bank::Item::Wave}, Completion::None, Road::Listener::Audition});
}

void loadRegion(SlotEditor& editor) {
    Settings& s = editor.settings();
    reported(editor, {members({&Formats::Waves, &Formats::Matrices}),
                      KRUi::FileSelector::Search | KRUi::FileSelector::Preview | KRUi::FileSelector::Play, false,
                      &s.previewWaves, {QX::Bank::Item::Wave, QX::Bank::Item::WaveMatrix}, Completion::MapRegions,
                      Road::Listener::Preview, Preview::Target::Regions});
}

void loadCell(SlotEditor& editor) {
    Settings& s = editor.settings();
    run_load(editor,
             {members({&Formats::Waves}),
              KRUi::FileSelector::Search | KRUi::FileSelector::Preview | KRUi::FileSelector::Play, false,
              &s.previewWaves, {QX::Bank::Item::Wave}, Completion::MapCells, Road::Listener::Preview,
              Preview::Target::Cells},
             true);
}

void saveProgram(SlotEditor& editor, bool saveAs) {
    save(editor, Formats::Prog, editor.program(), saveAs, editor.settings().programSaveCopyContent);
}

void saveMatrix(SlotEditor& editor, bool saveAs) {
    save(editor, Formats::Matrix, *editor.matrix(), saveAs, editor.settings().matrixSaveCopyContent);
}

void saveWave(SlotEditor& editor, bool saveAs) {
    // The wave chooser's box starts unchecked every time.
    CopyContentFlag copy{false};
    save(editor, Formats::Wave, *editor.wave(), saveAs, copy);
}

void assignIcon(SlotEditor& editor, IconRef icon) {
    QX::Program& program = editor.program();
    // The program is marked modified when the transaction keeps the
    // action (prune): touching it before the exchange would hand undo a
    // modified state the program never had.
    editor.run(std::make_unique<SetIconAction>(program, std::move(icon)));
}

void SetIconAction::swap() {
    swapCounter();
    std::swap(parent_.icon, icon_);
}

bool SetIconAction::prune() {
    if (icon_.get() == parent_.icon.get()) return true;
    // The same picture again: the program keeps the icon it had, and its
    // counter, as no step will take the exchange back.
    if (icon_ && parent_.icon && icon_->url.str() == parent_.icon->url.str()) {
        swap();
        return true;
    }
    parent_.touch();
    return false;
}

} // namespace QX::Ui
