#pragma once
// The six send-effect slots of the active performance, two to a row. The
// editors of the slots are made by a factory that the effect editors
// install; until then each slot shows its name only. Main thread only.
#include "editor/core/editor.h"
#include "ui/panel.h"

#include <functional>
#include <vector>

namespace QX::Ui {

// The editor of slot `index` (0 to 5) of the active performance.
using EffectSlotFactory = std::function<KRLib::Ref<KRUi::Component>(Editor& editor, int index)>;
void effect_slot_factory(EffectSlotFactory f);

class FXPanel : public KRUi::Panel {
public:
    explicit FXPanel(Editor& editor);
    ~FXPanel() override;
    KRUi::Point scrollableMinimalSize() const override;
    KRUi::Component& unit(std::size_t i) const { return *editors_.at(i); }

private:
    std::vector<KRUi::Component*> editors_;
};

} // namespace QX::Ui
