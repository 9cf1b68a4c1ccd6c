/*
 * Shows the bank's automation offsets as a table with one row per parameter, pairing a name looked
 * up live with an editable offset. The slider in the offset column reads the anchored row and
 * writes to the whole selection, under the process lock.
 */
#include "editor/setup/autolist.h"

#include "plugin/parameter.h"
#include "sampler/plugin.h"
#include "sampler/quillo.h"
#include "ui/textslider.h"

#include <mutex>

namespace QX::Ui {

namespace {

using State = Editor::State;

KRLib::Ref<KRUi::Table> autolistTable(Editor& editor) {
    auto model = std::make_shared<SetupPanel::AutoList::AutoModel>(editor);
    return make_setup_table(model, nullptr, false);
}

} // namespace

SetupPanel::AutoList::AutoModel::AutoModel(Editor& editor)
    : SetupTableModel(editor, editor.bank().automationOffsets, State::AutomationParams) {
    // The name is asked for at every showing: it follows the mappings of
    // whatever performance is active.
    shown(
        "Parameter",
        [this](float const& x) {
            // The row's index serves as the parameter number, so x must be a reference into the
            // offsets list and not a copy.
            return KRUi::Value(this->editor().qx().automation().name(int(index(x)), ZEZuvu::ParameterHandler::Full));
        },
        State::AutomationParams);

    Selection& selected = selection();
    Plugin& plugin = editor.plugin();
    auto access = KRUi::make_get_set(
        [this]() -> Offset {
            // Without an anchored row the slider reads 0.
            float const* x = anchored();
            return Offset(x ? *x : 0.f);
        },
        // The automation map reads the offsets as the host sets parameters.
        [&selected, &plugin](Offset v) {
            if (!selected.container()) return;
            std::lock_guard lock(plugin.processLock);
            // Selected rows all take the same value, not a shift: rows at 0.1 and 0.4 both become
            // 0.25 when the edit gives 0.25.
            for (auto const& position : selected) selected.value(position) = v.value();
        });
    auto model = make_polled<ZEZuvu::Uix::ParamModel<decltype(access)>>(editor, selected, std::move(access));
    edited("Offset", [](float const& x) { return KRUi::Value(Offset(x)); },
           KRLib::make_ref<KRUi::TextSlider>(model, 0u, KRUi::StyleFlags(0x4000)), State::AutomationParams);
}

SetupPanel::AutoList::AutoList(Editor& editor) : KRUi::ScrollPane(autolistTable(editor), VerticalFlag) {
    styleid("autoparams");
    styleclass("setup-panel");
}

SetupPanel::AutoList::~AutoList() { removeAllChildren(); }

// The cast holds because the constructor hands the pane a table from autolistTable, whose model is
// an AutoModel.
KRUi::Table& SetupPanel::AutoList::table() const { return static_cast<KRUi::Table&>(*component()); }

SetupPanel::AutoList::AutoModel& SetupPanel::AutoList::model() const {
    return static_cast<AutoModel&>(*table().model());
}

} // namespace QX::Ui
