#include "editor/presets/presetbrowser.h"

#include "editor/widgets/namecells.h"

#include <functional>

namespace QX::Ui {

namespace {

PresetBrowser::Row presetbrowser_row(KRUi::Row r) { return r == KRUi::NoRow ? PresetBrowser::NoRow : PresetBrowser::Row(r); }

// The list's selection, which hears a pick of the row it holds already:
// a selection that does not move reports nothing, yet the user who picks
// the preset shown wants its settings back.
class PickedSelection final : public KRUi::ListSelection {
public:
    explicit PickedSelection(std::function<void(KRUi::Row)> repicked) : repicked_(std::move(repicked)) {}
    void select(KRUi::Row row, Select op) override {
        bool const again = op == Replace && row != KRUi::NoRow && row == lastSelected() && lowSelected() == highSelected();
        KRUi::ListSelection::select(row, op);
        if (again && repicked_) repicked_(row);
    }

private:
    std::function<void(KRUi::Row)> repicked_;
};

} // namespace

PresetBrowser::PresetBrowser(Editor& editor, std::shared_ptr<KRUi::ListModel> presets, Callbacks callbacks,
                             unsigned width)
    : KRUi::Panel({}, KRUi::Resize(3)), presets_(std::move(presets)),
      selection_(std::make_shared<PickedSelection>([this](KRUi::Row row) { picked(presetbrowser_row(row)); })),
      callbacks_(std::move(callbacks)) {
    styleclass({KRUi::Panel::StyleClass, "preset-browser"});
    // Heard before the drop-down's list hears it: that list would drop a
    // selection past its new end, and keep one that now names a neighbour.
    structure_ = presets_->listeners().add([this](KRUi::ListModelEvent const& e) {
        if (e.code == KRUi::ListModel::StructureChanged) follow();
    });

    auto marked = [this](KRUi::Row r) { return callbacks_.isModified && callbacks_.isModified(presetbrowser_row(r)); };
    auto list = KRLib::make_ref<KRUi::Dropdown>(presets_, selection_, std::make_shared<NameCells>(marked), width,
                                                KRUi::StyleFlags(0));
    list_ = list.get();
    list_->tooltip("Available presets");
    list_->styleid("preset-select");
    addChild(list);

    auto button = [this](char const* tip, char const* id) {
        auto b = KRLib::make_ref<KRUi::Button>(KRUi::Button::Standard);
        b->tooltip(tip);
        b->styleid(id);
        KRUi::Button* raw = b.get();
        addChild(b);
        return raw;
    };
    create_ = button("Create new preset", "preset-new");
    save_ = button("Save preset", "preset-save");
    erase_ = button("Delete preset", "preset-erase");

    create_->addActionListener([this] {
        if (callbacks_.onCreate) callbacks_.onCreate();
        select(Row(presets_->rows()) - 1);
    });
    save_->addActionListener([this] {
        if (const Row row = selected(); row != NoRow && callbacks_.onSave) callbacks_.onSave(row);
        refresh();
    });
    erase_->addActionListener([this] {
        const Row row = selected();
        if (row == NoRow || !callbacks_.onRemove) return;
        try {
            callbacks_.onRemove(row);
        } catch (...) {
            // The owner decides what a failed delete means; the bar stays usable.
        }
        // An owner whose list tells no change still removed the preset.
        follow();
        refresh();
    });

    // Every pick calls the owner, also one of the row already shown.
    choices_ = selection_->listeners().add([this](KRUi::ListSelectionEvent const& e) {
        if (following_) return;
        Row const row = presetbrowser_row(e.sender->lastSelected());
        shown_ = identity(row);
        picked(row);
    });
    brackets_ = list_->addWidgetListener([this](KRUi::WidgetEvent& e) {
        if (e.code == KRUi::Event::EditBegin) typing_ = true;
        else if (e.code == KRUi::Event::EditEnd) typing_ = false;
    });
    listEvents_ = presets_->listeners().add([this](KRUi::ListModelEvent const& e) {
        if (e.code == KRUi::ListModel::Changed) {
            // A row renamed in place holds the same preset under its new text.
            if (e.row != KRUi::NoRow && presetbrowser_row(e.row) == selected()) shown_ = identity(selected());
            if (typing_) onTyped(e);
        }
        refresh();
    });
    editorEvents_ = editor.events().add([this](Editor::Event const&) { refresh(); });
    refresh();
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::picked(Row row) {
    if (row != NoRow && callbacks_.onSelect) callbacks_.onSelect(row);
    refresh();
}

PresetBrowser::Row PresetBrowser::selected() const { return presetbrowser_row(selection_->lastSelected()); }

void PresetBrowser::select(Row row) {
    if (row < 0 || row >= Row(presets_->rows())) selection_->clear();
    // Choosing the preset already shown recalls it too, as a pick does.
    else selection_->select(KRUi::Row(row), KRUi::ListSelectionModel::Replace);
    refresh();
}

std::optional<std::string> PresetBrowser::identity(Row row) const {
    if (row < 0 || row >= Row(presets_->rows())) return std::nullopt;
    if (auto const* ids = dynamic_cast<PresetIdentities const*>(presets_.get()))
        return "#" + std::to_string(ids->identity(KRUi::Row(row)));
    return "=" + presets_->value(KRUi::Row(row)).text();
}

void PresetBrowser::follow() {
    if (!shown_) {
        if (selected() != NoRow) selection_->clear();
        return;
    }
    if (identity(selected()) == shown_) return;
    Row found = NoRow;
    for (Row r = 0; r < Row(presets_->rows()) && found == NoRow; ++r)
        if (identity(r) == shown_) found = r;
    // The settings shown stay the user's: the preset only moved.
    following_ = true;
    if (found == NoRow) {
        shown_.reset();
        selection_->clear();
    } else {
        selection_->select(KRUi::Row(found), KRUi::ListSelectionModel::Replace);
    }
    following_ = false;
}

// A name typed while no preset is shown makes one of that name; typed over
// the shown preset it renamed it already (through the list). Either way
// the settings go into it and it is shown.
void PresetBrowser::onTyped(KRUi::ListModelEvent const& e) {
    Row row = presetbrowser_row(e.row);
    if (row == NoRow) {
        if (callbacks_.onCreate) callbacks_.onCreate();
        row = Row(presets_->rows()) - 1;
        if (row < 0) return;
        std::string const name = e.value && !e.value->empty() ? e.value->text() : std::string();
        if (callbacks_.onRename) callbacks_.onRename(row, name);
    }
    if (callbacks_.onSave) callbacks_.onSave(row);
    if (selected() != row) select(row);
}

std::string PresetBrowser::shownText() const {
    const Row row = selected();
    if (row == NoRow || row >= Row(presets_->rows())) return {};
    std::string text = presets_->value(KRUi::Row(row)).text();
    if (callbacks_.isModified && callbacks_.isModified(row)) text += "*";
    return text;
}

void PresetBrowser::refresh() {
    const bool usable = !callbacks_.isEnabled || callbacks_.isEnabled();
    const bool chosen = selected() != NoRow;
    list_->enabled(usable);
    create_->enabled(usable);
    save_->enabled(usable && chosen);
    erase_->enabled(usable && chosen);
    // The marker follows the user's edits of the settings.
    const bool modified = chosen && callbacks_.isModified && callbacks_.isModified(selected());
    if (modified != lastModified_) {
        lastModified_ = modified;
        list_->invalid();
    }
}

} // namespace QX::Ui
