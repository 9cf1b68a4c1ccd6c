/*
 * Puts wave matrices into the bank and keeps the editor's matrix selection in step. New matrices
 * and duplicates both pass through addMatrix, inside an edit the caller has already opened, so one
 * command remains one undo step.
 */
#include "editor/commands/matrixcommands.h"

#include "editor/commands/maintenance.h"
#include "editor/commands/programcommands.h"
#include "editor/core/editing.h"

#include <algorithm>

namespace QX::Ui {

using State = Editor::State;
using MatrixRef = KRLib::Ref<QX::WaveMatrix>;

void newMatrix(SlotEditor& editor, std::string_view name) {
    if (!editor.canModifySets()) return;
    Editing structure(editor, State::Structure);
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    matrix->name = name.empty() ? std::string("New Matrix") : std::string(name);
    addMatrix(editor, std::move(matrix), State::MatrixList, true);
}

void addMatrix(SlotEditor& editor, MatrixRef matrix, Editor::State state, bool select) {
    QX::Bank& bank = editor.bank();
    // Chosen before the matrix joins the bank, so its own name is not among those it must differ
    // from.
    std::string const name = unique_name(matrix->name, bank.matrices, [](MatrixRef const& m) { return m->name; });
    Editing edit(editor, state);
    // The shared empty matrix is never renamed nor listed.
    if (!matrix->active()) return;
    matrix->name = name;
    matrix->touch();
    bank.add(matrix);
    editor.matrices.reset(bank.matrices);
    editor.matrices.insert(matrix, select);
}

void duplicateMatrix(SlotEditor& editor) {
    Editing edit(editor, State::MatrixList);
    bool first = true;
    // The selection is copied out first, because addMatrix resets and refills editor.matrices
    // during the loop.
    for (MatrixRef const& m : selected_items(editor.matrices)) {
        addMatrix(editor, KRLib::make_ref<QX::WaveMatrix>(*m), State::Structure, first);
        first = false;
    }
}

void deleteUnusedMatrices(SlotEditor& editor) { deleteUnused(editor, Editor::States{State::MatrixList}); }

} // namespace QX::Ui
