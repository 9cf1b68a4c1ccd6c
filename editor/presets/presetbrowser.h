#pragma once
// The preset bar above settings that can be stored as named presets: a
// drop-down of one kind's presets and buttons that create, save and delete
// one. The owner keeps the presets and answers through callbacks; the bar
// only turns gestures into calls, keeps its buttons' enabled states, and
// marks the shown preset with "*" while the settings differ from it. A name
// typed into the drop-down renames the shown preset and stores the settings
// into it, or, with none shown, makes a preset of that name. Main thread
// only.
#include "editor/core/editor.h"
#include "editor/presets/presets.h"
#include "foundation/notifications.h"
#include "ui/button.h"
#include "ui/dropdown.h"
#include "ui/listmodel.h"
#include "ui/panel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace QX::Ui {

class PresetBrowser : public KRUi::Panel {
public:
    // -1: no preset.
    using Row = std::int64_t;
    static constexpr Row NoRow = -1;

    struct Callbacks {
        std::function<void(Row)> onSelect;
        std::function<void()> onCreate; // appends the new preset as the last row
        std::function<void(Row)> onSave;
        std::function<void(Row)> onRemove;
        std::function<void(Row, std::string const&)> onRename;
        std::function<bool(Row)> isModified; // asked with -1 too: false then
        std::function<bool()> isEnabled;     // may be empty: always usable
    };

    PresetBrowser(Editor& editor, std::shared_ptr<KRUi::ListModel> presets, Callbacks callbacks, unsigned width = 0);
    ~PresetBrowser() override;

    KRUi::Dropdown& list() const { return *list_; }
    KRUi::Button& createButton() const { return *create_; }
    KRUi::Button& saveButton() const { return *save_; }
    KRUi::Button& deleteButton() const { return *erase_; }
    Row selected() const;
    // What the closed drop-down shows: the preset's name, "*" after it while
    // modified.
    std::string shownText() const;

    // Shows the row (or none) alone; a row is the owner's choice, as a
    // user's pick is.
    void select(Row row);

private:
    // A row the list took, or took again: the owner applies it.
    void picked(Row row);
    void onTyped(KRUi::ListModelEvent const& e);
    void refresh();
    // Which preset a row holds: the store's own identity where the list
    // tells it, else the row's text.
    std::optional<std::string> identity(Row row) const;
    // After the list changed: the preset shown is shown again at its new
    // row, or, gone, none is, so that a save never lands on its neighbour.
    void follow();

    std::shared_ptr<KRUi::ListModel> presets_;
    std::shared_ptr<KRUi::ListSelectionModel> selection_;
    Callbacks callbacks_;
    KRUi::Dropdown* list_ = nullptr;
    KRUi::Button* create_ = nullptr;
    KRUi::Button* save_ = nullptr;
    KRUi::Button* erase_ = nullptr;
    bool typing_ = false; // inside the drop-down's own edit bracket
    bool lastModified_ = false;
    bool following_ = false; // moving the selection after its preset: no pick
    std::optional<std::string> shown_; // the identity of the preset shown
    KRLib::notification_registration editorEvents_;
    KRLib::notification_registration structure_;
    KRLib::notification_registration listEvents_;
    KRLib::notification_registration choices_;
    KRLib::notification_registration brackets_;
};

// The callbacks of a bar over a store's presets of one kind and the value
// the owner edits: choosing copies the preset into the value, creating and
// saving store the value, and a preset is marked while the value differs.
template <class T>
PresetBrowser::Callbacks store_callbacks(PresetsWrapper<T>& store, std::function<T()> current,
                                         std::function<void(T const&)> apply, std::function<bool()> enabled = {}) {
    PresetBrowser::Callbacks c;
    c.onSelect = [&store, apply](PresetBrowser::Row r) { apply(store.at(std::size_t(r)).value); };
    c.onCreate = [&store, current] { store.newPreset(current()); };
    c.onSave = [&store, current](PresetBrowser::Row r) { store.savePreset(current(), std::size_t(r)); };
    c.onRemove = [&store](PresetBrowser::Row r) { store.removePreset(std::size_t(r)); };
    c.onRename = [&store](PresetBrowser::Row r, std::string const& n) { store.renamePreset(std::size_t(r), n); };
    c.isModified = [&store, current](PresetBrowser::Row r) {
        if (r < 0 || std::size_t(r) >= store.size()) return false;
        auto const& p = store.at(std::size_t(r));
        return p.changed() || !(p.value == current());
    };
    c.isEnabled = std::move(enabled);
    return c;
}

} // namespace QX::Ui
