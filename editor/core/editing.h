#pragma once
// The scope of one user edit: opens editor states on construction and
// closes them when it goes, also when the command throws, so a failed
// command still ends its transaction with what it did before the throw.
#include "editor/core/editor.h"

#include <string_view>

namespace QX::Ui {

class Editing {
public:
    Editing(Editor& editor, Editor::State state, std::string_view name = {});
    Editing(Editor& editor, Editor::States states, std::string_view name = {});
    Editing(Editing&& o) noexcept;
    Editing& operator=(Editing&& o);
    Editing(Editing const&) = delete;
    Editing& operator=(Editing const&) = delete;
    ~Editing();

    // Tells the views that the open edit is under way (a drag goes on).
    void notify();
    // Takes back what was recorded since this edit opened and closes it,
    // so that it leaves no undo step (Escape during a drag).
    void cancel();

    Editor* editor() const noexcept { return editor_; }
    Editor::States states() const noexcept { return states_; }

private:
    Editor* editor_;
    Editor::States states_;
    std::size_t mark_ = 0;
};

} // namespace QX::Ui
