#include "editor/slots/soundpanel.h"

#include "editor/commands/soundcommands.h"
#include "editor/core/selectionrows.h"
#include "editor/sound/soundeditor.h"
#include "editor/widgets/colordot.h"
#include "ui/button.h"
#include "ui/font.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/panel.h"
#include "ui/textedit.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace QX::Ui {

namespace {

// Push buttons without text: the skin gives their faces by style id.
constexpr KRUi::StyleFlags SoundPanelButton = 0x101000;
constexpr KRUi::StyleFlags SoundPanelNameField = 0x4000;
// Lines of the hint's height above and below it on the empty page.
constexpr double SoundPanelHintRoom = 1;

KRLib::Ref<KRUi::Button> soundpanel_button(char const* id, std::function<void()> action) {
    auto b = KRLib::make_ref<KRUi::Button>(SoundPanelButton);
    b->styleid(id);
    b->addActionListener(std::move(action));
    return b;
}

// Every position of the selection, the anchor last, so that inserting them
// in order gives the same selection back.
template <class Sel>
std::vector<typename Sel::position> soundpanel_positions(Sel const& s) {
    std::vector<typename Sel::position> out;
    for (auto const& p : s)
        if (!(p == s.anchor())) out.push_back(p);
    if (!s.empty()) out.push_back(s.anchor());
    return out;
}

} // namespace

SoundPanel::SoundPanel(SlotEditor& slot)
    : TabbedPane(std::make_shared<SelectionRows<SlotEditor::SoundSelection>>(slot.sounds), Flags), slot_(slot) {
    events_ = slot.events().add([this](Editor::Event const& e) {
        if (e.code != Editor::EditChange) return;
        if (e.state == Editor::State::SoundList) rebuild(slot_);
        else if (e.state == Editor::State::Slot) new_->enabled(slot_.program().active());
    });
    programs_ = slot.programs.add([this](SlotEditor::ProgramSelection&) { rebuild(slot_); });
    styleclass({"sound-panel", "editor-panel"});
    auto add = soundpanel_button("new-sound-params", [this] { newSound(slot_); });
    add->tag(KRUi::Tag(0x4E455753)); // "NEWS"
    add->tooltip("Create new sound parameters object");
    new_ = add.get();
    auto duplicate = soundpanel_button("duplicate-sound-params", [this] { duplicateSound(slot_); });
    duplicate->tag(KRUi::Tag(0x44555053)); // "DUPS"
    duplicate->tooltip("Duplicate sound parameters");
    duplicate_ = duplicate.get();
    header()->addChild(add);
    header()->addChild(duplicate);
    rebuild(slot);
    focusable(true);
    mouseEnabled(true);
}

SoundPanel::~SoundPanel() {
    programs_.release();
    events_.release();
    removeAllChildren();
}

SoundEditor& SoundPanel::editorAt(std::size_t index) const {
    std::vector<KRUi::Component*> const pages = tabs();
    return dynamic_cast<SoundEditor&>(*pages.at(index));
}

KRUi::Component& SoundPanel::headerAt(std::size_t index) const {
    KRUi::Component* header = tabButton(index).first_child();
    if (!header) throw std::out_of_range("sound tab : no header");
    return *header;
}

char const* SoundPanel::hint() const {
    if (count() > 0) return nullptr;
    return slot_.program().active() ? NoSoundHint : NoProgramHint;
}

// The hint takes the look of the pane's "hint" part: the pane's own font
// and text colour unless the skin quiets it, as the wave view's hint is.
void SoundPanel::applyStyle(KRUi::Style const& style) {
    TabbedPane::applyStyle(style);
    hintFont_ = style.font(KRUi::Font::normalSmaller(), KRUi::PsuedoNone);
    hintText_ = style.fontBrush(KRLib::Ref<KRUi::Brush>(KRUi::SolidColor::Black), KRUi::PsuedoNone);
    style.applyChild(
        [this](KRUi::Style const& s) {
            hintFont_ = s.font(hintFont_, KRUi::PsuedoNone);
            hintText_ = s.fontBrush(hintText_, KRUi::PsuedoNone);
        },
        "", "", std::string("hint"), KRUi::PsuedoNone);
}

KRUi::Point SoundPanel::minimalSize() const {
    KRUi::Point size = TabbedPane::minimalSize();
    if (char const* text = hint(); text && hintFont_) {
        KRUi::Point const t = hintFont_->textSize(text);
        size.x = std::max(size.x, t.x);
        size.y += t.y * (1 + 2 * SoundPanelHintRoom);
    }
    return size;
}

// A program without sounds shows no tab: the page says how to add one.
void SoundPanel::paintComponent(KRUi::Graphics& g) {
    TabbedPane::paintComponent(g);
    char const* text = hint();
    if (!text || !hintFont_) return;
    KRUi::Rect const page = pageFrame();
    g.font(hintFont_.get());
    g.fontColor(hintText_);
    double const h = hintFont_->textSize(text).y, y = page.center().y - h / 2;
    g.drawString(text, KRUi::Rect(page.left, y, page.right, y + h), KRUi::AlignCenter);
}

void SoundPanel::addTabFor(SoundParamsRef const& sound, std::size_t index) {
    auto page = KRLib::make_ref<SoundEditor>(slot_, sound);
    auto header = KRLib::make_ref<KRUi::Panel>();
    header->styleclass("sound-tab-tab");
    header->addChild(KRLib::make_ref<ColorDot>(slot_));
    using Name = ZEZuvu::PollingValueModel<
        KRUi::SimpleModel<decltype(wrap_single_value(slot_, sound, &QX::SoundParams::name))>, ZEZuvu::PollSource>;
    auto name = KRLib::make_ref<KRUi::TextField>(
        std::make_shared<Name>(slot_.poller(), wrap_single_value(slot_, sound, &QX::SoundParams::name)), NameWidth,
        SoundPanelNameField);
    name->styleclass("sound-tab-name");
    auto close = soundpanel_button("sound-tab-close", [this] { deleteSound(slot_); });
    // The press selects the tab first: the close button deletes the sound
    // under the pointer, and a rename names the sound it shows.
    KRUi::Component* shown = page.get();
    for (KRUi::Component* c : {static_cast<KRUi::Component*>(name.get()), static_cast<KRUi::Component*>(close.get())})
        c->mouseEvents().add([this, shown](KRUi::MouseEvent& e) {
            if (e.code == KRUi::Event::MousePressed) select(*shown);
        });
    header->addChild(name);
    header->addChild(close);
    addTab(page, header, index);
}

void SoundPanel::rebuild(SlotEditor& slot) {
    std::vector<SoundParamsRef> const& sounds = slot.program().sounds;
    std::vector<KRUi::Component*> const pages = tabs();
    auto edits = [](KRUi::Component* page, SoundParamsRef const& s) {
        return &static_cast<SoundEditor*>(page)->params() == s.get();
    };
    // Between a slot without program and an empty program only the hint
    // changes.
    if (pages.empty()) invalid();
    if (pages.size() == sounds.size() &&
        std::equal(pages.begin(), pages.end(), sounds.begin(), edits))
        return;
    std::optional<KRUi::HoldStyling> hold;
    if (frame()) hold.emplace(*this);
    // Adding and removing tabs selects tabs on the way; the slot's own
    // sound selection is given back at the end.
    auto const selected = soundpanel_positions(slot.sounds.set().selection());
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        std::vector<KRUi::Component*> const now = tabs();
        std::size_t found = cursor;
        while (found < now.size() && !edits(now[found], sounds[i])) ++found;
        if (found < now.size()) {
            for (std::size_t k = cursor; k < found; ++k) remove(*now[k]);
            cursor = cursor + 1;
        } else {
            addTabFor(sounds[i], cursor);
            ++cursor;
        }
    }
    std::vector<KRUi::Component*> const left = tabs();
    for (std::size_t k = cursor; k < left.size(); ++k) remove(*left[k]);
    bool first = true;
    for (auto const& p : selected) slot.sounds.insert_at(p, std::exchange(first, false));
    if (selected.empty()) slot.sounds.clear();
    if (!slot.sounds.empty() && slot.sounds.anchor() < count()) select(std::size_t(slot.sounds.anchor()));
}

} // namespace QX::Ui
