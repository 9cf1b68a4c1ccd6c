#pragma once
// The slot editor's file commands: programs, waves and wave matrices
// loaded from the file chooser into the bank and put where the command
// says (the slot, the selected regions or cells, the matrix selection);
// the slot's program, the active matrix and the active wave saved; and the
// icon of the slot's program, set undoably. Loads are one undoable edit
// together with the assignment they lead to. Main thread only.
#include "editor/core/sloteditor.h"
#include "editor/core/undoactions.h"
#include "foundation/filename.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/loadfilter.h"
#include "sampler/icon.h"
#include "ui/fileselector.h"

#include <functional>
#include <vector>

namespace QX::Ui {

void loadProgram(SlotEditor& editor);
void loadWave(SlotEditor& editor);
void loadRegion(SlotEditor& editor);
// Lets a failed load propagate to its caller (the matrix view).
void loadCell(SlotEditor& editor);
void loadMatrix(SlotEditor& editor);

// The editor's save road: without saveAs an item is written over the file
// it came from while that file is unchanged; else the chooser asks,
// proposing a file name made safe from the item's name.
void saveProgram(SlotEditor& editor, bool saveAs);
void saveMatrix(SlotEditor& editor, bool saveAs);
void saveWave(SlotEditor& editor, bool saveAs);

void assignIcon(SlotEditor& editor, IconRef icon);

// The icon of a program; undo and redo exchange it and the program's
// modification state with the held ones.
class SetIconAction final : public ModCountParentAction<QX::Program> {
public:
    SetIconAction(QX::Program& program, IconRef icon) : ModCountParentAction(program), icon_(std::move(icon)) {}

    std::string name() const override { return "Assign Icon"; }
    void notify(Editor& editor) const override { editor.notify(Editor::State::Program, Editor::EditChange); }
    bool prune() override;
    void swap() override;

    IconRef const& held() const noexcept { return icon_; }

private:
    IconRef icon_;
};

} // namespace QX::Ui
