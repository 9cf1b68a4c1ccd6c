#include "editor/window/midieditor.h"

#include "editor/window/midiselect.h"
#include "sampler/settings.h"
#include "ui/frame.h"
#include "ui/textattributes.h"

#include <string_view>

namespace QX::Ui {

MidiKeyText::MidiKeyText(Settings const* s, bool withNumbers)
    : offset_(ZEZuvu::MidiKeyTraits::octave_offset), numbers_(ZEZuvu::MidiKeyTraits::keys_as_numbers) {
    if (!s) return;
    ZEZuvu::MidiKeyTraits::octave_offset = int(s->octaveOffset);
    if (withNumbers) ZEZuvu::MidiKeyTraits::keys_as_numbers = bool(s->midiKeysAsNumbers);
}

MidiKeyText::~MidiKeyText() {
    ZEZuvu::MidiKeyTraits::octave_offset = offset_;
    ZEZuvu::MidiKeyTraits::keys_as_numbers = numbers_;
}

namespace {

enum EditMode { Never = 0, OnActiveOrSelect = 1, Always = 2 };

} // namespace

WindowParts* window_parts(KRUi::Component const& c) {
    for (KRUi::Frame* f = c.frame(); f;) {
        if (auto* window = dynamic_cast<QXFrame*>(f)) return &window->parts();
        if (f->ownerFrame()) f = f->ownerFrame();
        else if (f->owner() && f->owner() != f) f = f->owner()->frame();
        else break;
    }
    return nullptr;
}

MidiEditor::MidiEditor(std::shared_ptr<KRUi::NumberModel> model, unsigned widthInChars, KRUi::StyleFlags flags)
    : KRUi::TextSlider(std::move(model), widthInChars, flags | KRUi::TextFlag::ShrinkToFit) {}

MidiEditor::~MidiEditor() { stopLearning(); }

namespace {

// Whether the typed text's first word is a note name with its octave or a
// number; an empty text is for the model to answer.
bool reads_as_key(std::string_view text) {
    std::size_t const begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return true;
    std::size_t const end = text.find_first_of(" \t", begin);
    return ZEZuvu::Midi::Key(text.substr(begin, end == std::string_view::npos ? end : end - begin), 0).value() >= 0;
}

} // namespace

void MidiEditor::text(std::string const& utf8) {
    Settings const* settings = parts_ ? &parts_->editor.settings() : nullptr;
    if (model() && model()->value().holds<MidiKey>() && !reads_as_key(utf8)) {
        // A typo reads as no key, which the key's bounds turn into key 0
        // (a document's reading): the field keeps its key and shows it again.
        MidiKeyText shown(settings, true);
        shownText(model()->value().text());
        invalid();
        return;
    }
    MidiKeyText scope(settings, false);
    KRUi::TextSlider::text(utf8);
}

void MidiEditor::onValueChanged(KRUi::ValueModelEvent const& e) {
    MidiKeyText scope(parts_ ? &parts_->editor.settings() : nullptr, true);
    KRUi::TextSlider::onValueChanged(e);
}

void MidiEditor::notify(KRUi::Event::Object const& event) {
    KRUi::TextSlider::notify(event);
    if (event.sender != this) return;
    if (event.code == KRUi::Event::EditDone) deactivate();
    else if (event.code == KRUi::Event::EditBegin) activate();
}

void MidiEditor::onTakeFocus() {
    KRUi::TextSlider::onTakeFocus();
    activate();
}

void MidiEditor::onLooseFocus() {
    KRUi::TextSlider::onLooseFocus();
    deactivate();
}

void MidiEditor::onAttached(KRUi::Component* parent) {
    KRUi::TextSlider::onAttached(parent);
    parts_ = window_parts(*this);
    // The shown text was made before the settings could be read.
    if (parts_) {
        KRUi::Value const v = model()->value();
        onValueChanged(KRUi::ValueModelEvent{model().get(), KRUi::ValueModel::Changed, &v, {}});
    }
}

int MidiEditor::editMode() const { return parts_ ? parts_->editor.settings().midiEditMode.value() : Never; }

bool MidiEditor::selectEnabled() const { return parts_ && parts_->midi.enabled(); }

void MidiEditor::activate() {
    int const mode = editMode();
    if (mode != Always && !(mode == OnActiveOrSelect && (isEditing() || selectEnabled()))) return;
    MidiSelect& midi = parts_->midi;
    learn_ = midi.add([this](ZEZuvu::Midi::Channel, ZEZuvu::Midi::Note note) { learnt(note); });
    midi.update();
}

void MidiEditor::deactivate() {
    if (hasFocus()) {
        int const mode = editMode();
        if (mode == OnActiveOrSelect && (isEditing() || selectEnabled())) return;
        if (mode != Always && mode != OnActiveOrSelect) return;
    }
    stopLearning();
}

void MidiEditor::stopLearning() {
    if (!learn_) return;
    learn_.release();
    if (parts_) parts_->midi.update();
}

void MidiEditor::learnt(ZEZuvu::Midi::Note note) {
    // A played key is a change of the user's, which the controllers record
    // between a gesture's brackets: one of its own unless it is typed in.
    Editing gesture(*this);
    if (model()->value().holds<MidiVelocity>()) model()->value(KRUi::Value(MidiVelocity(note.velocity)));
    else model()->value(KRUi::Value(MidiKey(note.key)));
}

} // namespace QX::Ui
