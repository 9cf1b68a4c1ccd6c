/*
 * Runs bank-wide commands directly on the bank and the plugin, with no regard to a selection. The
 * two clearing commands and the buffer change ask first and change nothing when declined. Deleting
 * unused items and stopping voices hold the plugin's processLock, while the buffer change blocks
 * the plugin instead. Failures of the buffer change and the manual go through one reporting
 * helper.
 */
#include "editor/commands/maintenance.h"

#include <filesystem>
#include <stdexcept>

#include "editor/core/editing.h"
#include "foundation/coresupport.h"
#include "foundation/filename.h"
#include "foundation/url.h"
#include "plugin/registry.h"
#include "sampler/bank.h"
#include "sampler/quillo.h"
#include "ui/dialogs.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace QX::Ui {

namespace maintenance_detail {

using Used = std::unordered_set<ZEZuvu::SoundItem const*>;

// Items are compared by address, so a copy with the same name or content does not count as used.
template <class R>
bool drop_unused(std::vector<R>& list, Used const& used) {
    return std::erase_if(list, [&](R const& item) { return !used.contains(item.get()); }) > 0;
}

// Called inside a catch block, where the caught exception is still the current one, so none is
// passed.
void report_failure(Editor& editor) {
    if (InstanceEditor* e = editor.qx().editor()) e->onException();
    else ZEZuvu::onException();
}

} // namespace maintenance_detail

using namespace maintenance_detail;

void clearBank(Editor& editor) {
    if (!KRUi::Dialogs::okCancel("Clear bank", "Really clear bank? This cannot be undone.", nullptr)) return;
    // The history goes before the bank is replaced, so no undo step is left over from the old
    // content.
    editor.queue().clear();
    editor.load(Bank(), true);
}

void clearUndo(Editor& editor) {
    if (!KRUi::Dialogs::okCancel("Clear undo", "Really clear undo queue? This cannot be undone.", nullptr)) return;
    editor.queue().clear();
}

void deleteUnused(Editor& editor, std::optional<Editor::States> kinds) {
    const Editor::States which = kinds.value_or(Editor::States{Editor::State::ProgramList, Editor::State::WaveList, Editor::State::MatrixList});
    Bank& bank = editor.bank();
    // Stays open until the function returns, so the list edits below nest inside it.
    Editing structure(editor, Editor::State::Structure);
    std::lock_guard lock(editor.plugin().processLock);

    if (which.contains(Editor::State::ProgramList)) {
        std::unordered_set<Program const*> played;
        for (PerformanceRef const& performance : bank.performances)
            for (ProgramSlotRef const& slot : performance->slots) played.insert(slot->program.get());
        Editing edit(editor, Editor::State::ProgramList);
        std::erase_if(bank.programs, [&](ProgramRef const& p) { return !played.contains(p.get()); });
    }
    if (!which.contains(Editor::State::WaveList) && !which.contains(Editor::State::MatrixList)) return;

    // Collected after the programs were dropped: a wave that only a deleted program played is
    // already missing here and goes in the same run.
    Used used;
    for (ProgramRef const& program : bank.programs)
        for (GroupRef const& group : program->groups)
            for (RegionRef const& region : group->regions)
                if (ZEZuvu::SoundItem const* item = region->item()) used.insert(item);
    if (which.contains(Editor::State::MatrixList)) {
        Editing edit(editor, Editor::State::MatrixList);
        drop_unused(bank.matrices, used);
    }
    // What the remaining matrices play counts as used too.
    for (auto const& matrix : bank.matrices)
        for (Mapping const& cell : matrix->cells())
            if (ZEZuvu::SoundItem const* item = cell.item()) used.insert(item);
    // When matrices are not among the kinds, even an unplayed matrix stays and keeps its waves.
    if (which.contains(Editor::State::WaveList)) {
        Editing edit(editor, Editor::State::WaveList);
        drop_unused(bank.waves, used);
    }
}

void changeDFDBufferSize(Editor& editor, std::uint64_t size) {
    if (!KRUi::Dialogs::okCancel("Change DFD buffer size",
                                 "Change DFD buffer size? This will clear undo queue and kill all sounds.", nullptr))
        return;
    editor.queue().clear();
    Plugin& plugin = editor.plugin();
    try {
        plugin.block(true);
        // Set before the loops, since the buffers made there are to have the new size.
        editor.settings().dfdBufferSize = size;
        Bank& bank = editor.bank();
        for (ProgramRef const& program : bank.programs)
            for (GroupRef const& group : program->groups) group->initializeBuffers();
        for (auto const& matrix : bank.matrices) matrix->initializeBuffers();
    } catch (...) {
        report_failure(editor);
    }
    // Placed after the catch, so the plugin is unblocked also when making a buffer throws.
    plugin.block(false);
}

void showHelp(Editor& editor) {
    try {
        const KRLib::FS::Path manual(editor.qx().installDir.str(), {ManualFile});
        // The system's opener answers a missing file in the log alone: the
        // user who asked for the manual hears it here.
        if (!std::filesystem::is_regular_file(manual.str()))
            throw std::runtime_error("The user manual is missing: " + manual.str());
        KRLib::openUrl(KRLib::URL(KRLib::FS::Filename(manual.str())).str());
    } catch (...) {
        report_failure(editor);
    }
}

void killAllVoices(Editor& editor) {
    Plugin& plugin = editor.plugin();
    std::lock_guard lock(plugin.processLock);
    plugin.killAllVoices();
}

} // namespace QX::Ui
