#pragma once
// The "Automation" tab: the plug-in's 128 host parameters, one row each,
// with the name of what the active performance maps to the parameter and
// the bank's offset for it: the host value at which the parameter's
// modulation source is 0. The offset is edited in place, as a level from
// 0% to 100%; a value set in one row's cell goes into every selected row,
// one undo step per gesture. The rows always keep their index order.
// Main thread only.
#include "editor/setup/setuptable.h"
#include "sampler/bank.h"
#include "sampler/settings.h"
#include "ui/scrollpane.h"

#include <array>

namespace QX::Ui {

class SetupPanel::AutoList : public KRUi::ScrollPane {
public:
    using Offsets = std::array<float, QX::Bank::AutomationParams>;
    using Selection = KRLib::notifier_selection_set<Offsets>;
    // 0 to 1 in whole steps of 0.0001, shown as a percentage.
    using Offset = QX::Settings::Offset;

    class AutoModel final : public SetupTableModel<float, Selection> {
    public:
        enum ColumnIndex : unsigned long { ParameterColumn = 0, OffsetColumn, Columns };
        explicit AutoModel(Editor& editor);
    };

    explicit AutoList(Editor& editor);
    ~AutoList() override;

    KRUi::Table& table() const;
    AutoModel& model() const;
};

} // namespace QX::Ui
