#include "editor/sound/soundpanels.h"

#include "editor/core/editing.h"
#include "editor/presets/presetbrowser.h"
#include "editor/presets/presets.h"
#include "sampler/plugin.h"

#include <memory>
#include <mutex>

namespace QX::Ui {

KRLib::Ref<PresetBrowser> make_matrix_presets(SoundEditor& editor, QX::SoundParams& sound) {
    Presets::ModulationPresets& matrices = presets(editor.slot()).modulationPresets();
    SoundEditor* owner = &editor;
    QX::SoundParams* rows = &sound;
    auto current = [rows] { return rows->entries; };
    // A whole matrix in one step of the matrix state; no voice stops. The
    // rows' curves change hands under the lock the render thread holds
    // while it binds rows to its notes.
    auto recall = [owner, rows](ZEZuvu::ModulationPreset const& preset) {
        owner->select();
        Editing edit(owner->slot(), Editor::State::ModMatrix);
        std::lock_guard lock(owner->slot().plugin().processLock);
        for (std::size_t i = 0; i < preset.size(); ++i) rows->entries[i] = preset[i];
    };
    return KRLib::make_ref<PresetBrowser>(
        editor.slot(), matrices.model(),
        store_callbacks<ZEZuvu::ModulationPreset>(matrices, std::function<ZEZuvu::ModulationPreset()>(current),
                                                  std::function<void(ZEZuvu::ModulationPreset const&)>(recall)),
        12u);
}

} // namespace QX::Ui
