#include "editor/presets/presetbrowser.h"

namespace QX::Ui {

namespace {

// The closed list's face: set by the bar alone, deaf to the menu's own
// report of its selection.
class PresetFace : public KRUi::Label {
public:
    explicit PresetFace(unsigned chars) : KRUi::Label(std::string(), chars, 0) {}
    void notify(KRUi::Event::Object const& event) override {
        if (event.code == KRUi::LabelTextEvent::Code) return;
        KRUi::Label::notify(event);
    }
};

} // namespace

PresetBrowser::PresetBrowser(Editor& editor, std::shared_ptr<KRUi::ListModel> presets, Callbacks callbacks,
                             unsigned width)
    : KRUi::Panel({}, KRUi::Resize(3)), presets_(std::move(presets)), callbacks_(std::move(callbacks)) {
    styleclass({KRUi::Panel::StyleClass, "preset-browser"});

    auto face = KRLib::make_ref<PresetFace>(width ? width : 12u);
    face_ = face.get();
    auto list = KRLib::make_ref<KRUi::Menu>(KRLib::Ref<KRUi::Component>(face), KRUi::StyleFlags(0));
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
        if (row_ != NoRow && callbacks_.onSave) callbacks_.onSave(row_);
        refresh();
    });
    erase_->addActionListener([this] {
        if (row_ == NoRow || !callbacks_.onRemove) return;
        try {
            callbacks_.onRemove(row_);
        } catch (...) {
            // The owner decides what a failed delete means; the bar stays usable.
        }
        if (row_ >= Row(presets_->rows())) row_ = NoRow;
        rebuild();
    });

    choices_ = list_->addSelectListener([this](KRUi::Menu::SelectEvent const& e) {
        if (rebuilding_ || !e.item) return;
        select(Row(e.item->tag));
    });
    listEvents_ = presets_->listeners().add([this](KRUi::ListModelEvent const&) {
        if (row_ >= Row(presets_->rows())) row_ = NoRow;
        rebuild();
    });
    editorEvents_ = editor.events().add([this](Editor::Event const&) { refresh(); });
    rebuild();
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::select(Row row) {
    row_ = row >= 0 && row < Row(presets_->rows()) ? row : NoRow;
    if (row_ != NoRow && callbacks_.onSelect) callbacks_.onSelect(row_);
    refresh();
}

std::string PresetBrowser::shownText() const {
    if (row_ == NoRow) return {};
    std::string text = presets_->value(KRUi::Row(row_)).text();
    if (callbacks_.isModified && callbacks_.isModified(row_)) text += "*";
    return text;
}

void PresetBrowser::rebuild() {
    rebuilding_ = true;
    list_->deselect();
    list_->entries.clear();
    for (KRUi::Row r = 0, n = presets_->rows(); r < n; ++r)
        list_->add(KRUi::Menu::Item(KRUi::Value(presets_->value(r).text()), KRUi::Tag(r)));
    rebuilding_ = false;
    refresh();
}

void PresetBrowser::refresh() {
    const bool usable = !callbacks_.isEnabled || callbacks_.isEnabled();
    list_->enabled(usable);
    create_->enabled(usable);
    save_->enabled(usable && row_ != NoRow);
    erase_->enabled(usable && row_ != NoRow);
    const std::string text = shownText();
    if (face_->text() != text) face_->text(text);
    list_->invalid();
}

} // namespace QX::Ui
