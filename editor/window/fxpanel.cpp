/*
 * Builds one component per effect slot, through the installed factory or as a plain name panel,
 * and places them in a two-column grid.
 */
#include "editor/window/fxpanel.h"

#include "editor/window/models.h"
#include "sampler/performance.h"
#include "ui/label.h"
#include "ui/layout.h"

#include <string>

namespace QX::Ui {

namespace {

EffectSlotFactory& effect_slots() {
    static EffectSlotFactory f;
    return f;
}

// A slot without its editor yet: its name.
KRLib::Ref<KRUi::Component> unmade_slot(int index) {
    auto p = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeHorizontal);
    p->styleclass("fx-editor");
    p->addChild(KRLib::make_ref<KRUi::Label>("FX " + std::to_string(index + 1)));
    return p;
}

} // namespace

// Affects only panels built afterwards, since a panel asks for the factory in its constructor
// alone.
void effect_slot_factory(EffectSlotFactory f) { effect_slots() = std::move(f); }

FXPanel::FXPanel(Editor& editor)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(9), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    styleid("fx-panel");
    for (int i = 0; i < int(Performance::EffectCount); ++i) {
        KRLib::Ref<KRUi::Component> e = effect_slots() ? effect_slots()(editor, i) : unmade_slot(i);
        editors_.push_back(e.get());
        // Slots fill row by row: index 3 lands in column 1, row 1.
        addChild(e, grid_place(i % 2, i / 2), nullptr, true);
    }
}

FXPanel::~FXPanel() = default;

// Half the full height is enough when scrolled: a minimum of 300 by 400 is reported as 300 by 200.
KRUi::Point FXPanel::scrollableMinimalSize() const {
    KRUi::Point const m = cachedMinimalSize();
    return {m.x, m.y / 2};
}

} // namespace QX::Ui
