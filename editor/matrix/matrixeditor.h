#pragma once
// The side panel of a program slot's wave matrices: the list of the bank's
// matrices (renamed in place, reordered and exchanged by drag and drop),
// the modulation source, curve and round-robin source of the active
// matrix's two axes, and the controls of its selected cells (cellcontrols.h).
// It has no model of its own: it reads the slot editor's matrix and cell
// selections, and every edit but a rename is one undoable transaction of
// the slot editor. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/core/valuebinding.h"
#include "ui/panel.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace QX::Ui {

class MatrixEditor : public KRUi::Panel, public WidgetController<QX::WaveMatrix, SlotEditor> {
public:
    static constexpr char const* StyleClass = "matrix-editor";
    static constexpr std::size_t ListRows = 6;

    // Enables its controls while its condition holds.
    using Binding = ChangeBinding<std::function<bool()>, bool>;
    using Enabler = Binding::Binder<std::remove_cvref_t<decltype(set_enabled)>>;

    explicit MatrixEditor(SlotEditor& slot);
    ~MatrixEditor() override;

    SlotEditor& slot() const noexcept { return editor(); }
    // The six axis controls and the thirteen cell controls, in order of
    // creation.
    std::vector<KRUi::Component*> const& axisControls() const noexcept { return axis_; }
    std::vector<KRUi::Component*> const& cellControls() const noexcept { return cell_; }
    KRUi::Component& list() const noexcept { return *list_; }

private:
    // Every selected matrix takes an axis choice: all of them join the
    // active one's undo step.
    void snapshotOthers(KRUi::WidgetEvent const& e);

    std::unique_ptr<Binding> matrixBinding_, cellBinding_;
    std::vector<KRLib::notification_registration> axisEdits_;
    std::vector<KRUi::Component*> axis_, cell_;
    KRUi::Component* list_ = nullptr;
};

} // namespace QX::Ui
