#pragma once
// The "Sounds" pane of a program slot's view: one tab per sound-parameter
// set of the slot's program, in the program's order, each holding the
// set's sound editor under a header with the slot's colour, the set's name
// (renamed in one undo step) and a close button; the tab bar's own buttons
// make a new set or duplicate the selected one. The selected tab is the
// slot editor's sound selection. Tabs follow the program and its list of
// sets, keeping the editors of the sets that stay. Main thread only.
#include "editor/core/editor.h"
#include "editor/core/replaceactions.h"
#include "editor/core/sloteditor.h"
#include "foundation/notifications.h"
#include "plugin/uikit/polledmodel.h"
#include "ui/tabbedpane.h"
#include "ui/valuemodel.h"

#include <memory>
#include <string>
#include <vector>

namespace KRUi {
class Button;
}

namespace QX::Ui {

class SoundEditor;

// The getter and setter of a text field of an item: the setter only runs
// one undoable "edit" of the state, so a typed name is one undo step.
template <class T, class Field>
auto wrap_single_value(Editor& editor, KRLib::Ref<T> item, Field field, Editor::State state = Editor::State::Sound) {
    auto get = [item, field]() -> std::string { return (*item).*field; };
    auto set = [&editor, item, field, state](std::string text) {
        std::string const before = (*item).*field;
        if (before == text) return;
        editor.run(std::make_unique<LambdaAction>(
            "edit", state, true, [item, field, text] { (*item).*field = text; },
            [item, field, before] { (*item).*field = before; }));
    };
    return KRUi::make_get_set(std::move(get), std::move(set));
}

class SoundPanel : public KRUi::TabbedPane {
public:
    static constexpr KRUi::StyleFlags Flags = 0x200020;
    static constexpr unsigned NameWidth = 16;
    // What the empty page says: how to make what it would show, by the
    // names of the buttons a person uses for it.
    static constexpr char const* NoSoundHint = "No sound yet: click + above (Create new sound parameters object)";
    static constexpr char const* NoProgramHint = "No program yet: click + (New program) in the slot's bar";

    explicit SoundPanel(SlotEditor& slot);
    ~SoundPanel() override;

    // Brings the tabs in line with the slot's program.
    void rebuild(SlotEditor& slot);

    SlotEditor& slot() const noexcept { return slot_; }
    KRUi::Button& newButton() const noexcept { return *new_; }
    KRUi::Button& duplicateButton() const noexcept { return *duplicate_; }
    // The editor of the tab at the index.
    SoundEditor& editorAt(std::size_t index) const;
    // The header of the tab at the index: its colour dot, name field and
    // close button, in that order.
    KRUi::Component& headerAt(std::size_t index) const;
    // The line the page shows while it has no tab; none while it has one.
    char const* hint() const;

    void applyStyle(KRUi::Style const& style) override;
    // Without a tab, room for the hint under the tab bar.
    KRUi::Point minimalSize() const override;

protected:
    void paintComponent(KRUi::Graphics& g) override;

private:
    void addTabFor(SoundParamsRef const& sound, std::size_t index);

    SlotEditor& slot_;
    KRUi::Button* new_ = nullptr;
    KRUi::Button* duplicate_ = nullptr;
    KRLib::notification_registration events_;
    KRLib::notification_registration programs_;
    KRLib::Ref<KRUi::Font> hintFont_;
    KRLib::Ref<KRUi::Brush> hintText_;
};

} // namespace QX::Ui
