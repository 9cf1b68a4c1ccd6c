#include "editor/sound/soundpanels.h"

#include "editor/core/editing.h"
#include "editor/presets/presetbrowser.h"
#include "editor/presets/presets.h"
#include "sampler/plugin.h"

#include <map>
#include <memory>
#include <mutex>

namespace QX::Ui {

namespace matrixpresets_detail {

// The editor's presets, one store for every sound editor of an editor
// while any of them is open: a preset made or renamed in one matrix is
// offered by all the others. The last one to go writes what is unsaved.
std::shared_ptr<Presets> store_of(Editor& editor) {
    static std::map<Editor const*, std::weak_ptr<Presets>> stores;
    Editor const* key = &editor.parent();
    if (auto held = stores[key].lock()) return held;
    auto made = std::shared_ptr<Presets>(new Presets(editor.qx()), [key](Presets* p) {
        stores.erase(key);
        delete p;
    });
    stores[key] = made;
    return made;
}

} // namespace matrixpresets_detail

KRLib::Ref<PresetBrowser> make_matrix_presets(SoundEditor& editor, QX::SoundParams& sound) {
    std::shared_ptr<Presets> store = matrixpresets_detail::store_of(editor.slot());
    Presets::ModulationPresets& presets = store->modulationPresets();
    SoundEditor* owner = &editor;
    QX::SoundParams* rows = &sound;
    auto current = [rows] { return rows->entries; };
    // A whole matrix in one step of the matrix state; no voice stops. The
    // rows' curves change hands under the lock the render thread holds
    // while it binds rows to its notes.
    auto recall = [owner, rows, store](ZEZuvu::ModulationPreset const& preset) {
        owner->select();
        Editing edit(owner->slot(), Editor::State::ModMatrix);
        std::lock_guard lock(owner->slot().plugin().processLock);
        for (std::size_t i = 0; i < preset.size(); ++i) rows->entries[i] = preset[i];
    };
    return KRLib::make_ref<PresetBrowser>(
        editor.slot(), presets.model(),
        store_callbacks<ZEZuvu::ModulationPreset>(presets, std::function<ZEZuvu::ModulationPreset()>(current),
                                                  std::function<void(ZEZuvu::ModulationPreset const&)>(recall)),
        12u);
}

} // namespace QX::Ui
