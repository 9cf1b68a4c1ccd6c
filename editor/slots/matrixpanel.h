#pragma once
// The wave matrix panel of a program slot view: a toolbar over the wave
// matrix editor and the grid of the active matrix (the anchor of the slot
// editor's matrix selection). The toolbar and the matrix menu create,
// load, save, duplicate and delete matrices and delete, reverse, rotate,
// swap and distribute the rows and columns that hold selected cells; the
// menu also loads waves into the selected cells and clears or bakes their
// root overrides. Every command is the slot editor's, one undo step each.
// Buttons follow their conditions on the notifications they hear; menu
// entries test theirs each time the menu opens. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/slots/wavepanel.h"
#include "ui/panel.h"

#include <memory>
#include <vector>

namespace QX::Ui {

class MatrixEditor;
class MatrixView;

class MatrixPanel : public KRUi::Panel {
public:
    static constexpr char const* StyleClass = "matrix-panel";

    explicit MatrixPanel(SlotEditor& editor);
    ~MatrixPanel() override;

    SlotEditor& slot() const noexcept { return slot_; }
    KRUi::Panel& toolbar() const noexcept { return *toolbar_; }
    ActionMenu& matrixMenu() const noexcept { return *menu_; }
    MatrixEditor& matrixEditor() const noexcept { return *editor_; }
    MatrixView& matrixView() const noexcept { return *view_; }

private:
    struct Bindings;
    std::vector<KRUi::Menu::Item> menuEntries();
    void addToolbar();

    SlotEditor& slot_;
    std::unique_ptr<Bindings> bindings_;
    KRUi::Panel* toolbar_ = nullptr;
    ActionMenu* menu_ = nullptr;
    MatrixEditor* editor_ = nullptr;
    MatrixView* view_ = nullptr;
};

} // namespace QX::Ui
