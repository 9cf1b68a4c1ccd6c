#include "editor/slots/slotstrip.h"

#include "editor/transfer/preview.h"
#include "editor/commands/performancecommands.h"
#include "editor/commands/programcommands.h"
#include "editor/commands/programfilecommands.h"
#include "editor/slots/slotstripmodels.h"
#include "editor/slots/slotstripprograms.h"
#include "editor/slots/toolbarbuttons.h"
#include "editor/widgets/iconview.h"
#include "editor/widgets/labeledvalue.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/widgets/valuemenus.h"
#include "sampler/automationtargets.h"
#include "sampler/program.h"
#include "ui/button.h"
#include "ui/colorswatch.h"
#include "ui/dial.h"
#include "ui/fader.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/moviebitmap.h"
#include "ui/textattributes.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include <any>
#include <functional>
#include <string>

namespace QX::Ui {

namespace slotstrip_detail {

using namespace KRUi::AlignBits;
using LabeledSlider = LabeledValue<KRUi::TextSlider>;

constexpr KRUi::Align Centred = Center | Middle;
constexpr KRUi::Align MiddleNatural = Middle | Fixed;
constexpr KRUi::Align RightMiddle = Right | Middle;
constexpr KRUi::Align Stretched = 0;
// Up and down arrows one above the other at the left of the list.
constexpr KRUi::StyleFlags ArrowsLeft = 8;
constexpr KRUi::StyleFlags Slider = KRUi::StyleFlag::DoubleClick;
constexpr KRUi::StyleFlags ShrunkSlider = Slider | KRUi::TextFlag::ShrinkToFit;
constexpr unsigned NameChars = 7;

std::any at(int column, int row, int columns = 1, int rows = 1, std::optional<KRUi::Align> align = std::nullopt,
            std::optional<KRUi::Point> weight = std::nullopt) {
    KRUi::GridBagContraints c;
    c.cell = {column, row};
    c.span = {columns, rows};
    c.align = align;
    c.weight = weight;
    return c;
}

template <class C>
KRLib::Ref<C> put(KRUi::Component& strip, KRLib::Ref<C> child, std::any const& where = {}) {
    strip.addChild(child, where, nullptr, true);
    return child;
}

template <class C>
KRLib::Ref<C> tip(KRLib::Ref<C> c, char const* text) {
    c->tooltip(text);
    return c;
}

KRLib::Ref<KRUi::Button> toggle(std::shared_ptr<KRUi::ValueModel> model) {
    return KRLib::make_ref<KRUi::Button>(std::move(model), KRLib::Ref<KRUi::Component>(), KRUi::Button::Toggle);
}

constexpr std::uint32_t send_level(std::size_t send) {
    return std::uint32_t(Mapped::Slot_Send_Level_1) + 2 * std::uint32_t(send);
}

} // namespace slotstrip_detail

using namespace slotstrip_detail;

// The two conditions of the program buttons and entries.
class SlotEditor2::Bindings {
public:
    using Condition = ChangeBinding<std::function<bool()>, bool>;

    explicit Bindings(SlotEditor& slot)
        : hasProgram([&slot] { return !slot.programs.empty(); }, false),
          modified([&slot] { return selected_program(slot).modified(); }, false) {
        hasProgram.bind(slot.programs.listeners());
        modified.bind(slot.programs.listeners());
        modified.bind(slot.events());
    }

    static QX::Program const& selected_program(SlotEditor& slot) {
        auto const* list = slot.programs.container();
        if (slot.programs.empty() || !list || !(std::size_t(slot.programs.anchor()) < list->size()))
            return *QX::Program::none();
        return *(*list)[std::size_t(slot.programs.anchor())];
    }

    Condition hasProgram;
    Condition modified;
};

SlotEditor2::PreviewSpinner::PreviewSpinner(SlotEditor& slot, Preview const* preview)
    : DropdownSpinner(slotstrip::program_list(slot), slotstrip::program_rows(slot), slotstrip::program_cells(slot), 0,
                      ArrowsLeft),
      slot_(slot), preview_(preview) {
    if (!preview_) return;
    painter_ = std::make_unique<PreviewPainter>(*preview_);
    previewEvents_ = preview_->events().add([this](Preview::Event const&) {
        if (previewing() || outlined_) invalid();
    });
}

SlotEditor2::PreviewSpinner::~PreviewSpinner() { previewEvents_.release(); }

bool SlotEditor2::PreviewSpinner::previewing() const {
    return preview_ && preview_->target() == Preview::Target::Slot && slot_.slotEditor() == &slot_;
}

void SlotEditor2::PreviewSpinner::applyStyle(KRUi::Style const& style) {
    DropdownSpinner::applyStyle(style);
    if (painter_) painter_->applyStyle(style);
}

void SlotEditor2::PreviewSpinner::paint(KRUi::Graphics& g) {
    DropdownSpinner::paint(g);
    outlined_ = false;
    if (!visible() || !previewing()) return;
    painter_->paint(g, KRUi::Rect(KRUi::Point(), area().size()));
    outlined_ = true;
}

SlotEditor2::SlotEditor2(SlotEditor& slot, KRLib::Ref<KRUi::Panel> extra, KRLib::Ref<KRUi::TransferHandler> outer,
                         Preview const* preview)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(Left | Top), 5, KRUi::Point(5, 5)),
                  KRUi::ResizeHorizontal),
      WidgetController(slot), bindings_(std::make_unique<Bindings>(slot)) {
    styleclass(StyleClass);
    focusable(true);
    put(*this, KRLib::make_ref<IconView>(slot), at(0, 0, 1, 2, Centred, KRUi::Point(10, 0)));
    addCommands();
    addSettings();

    auto chooser = listen(KRLib::make_ref<PreviewSpinner>(slot, preview), Editor::State::Slot);
    chooser->tag(ChooserTag);
    chooser_ = chooser.get();
    bindings_->modified.binder([](KRUi::Component& c, bool) { c.invalid(); })(chooser);
    put(*this, chooser, at(1, 0, 21, 1, Middle));

    // As wide as the program icon above it, so that the strip fits a slot
    // column beside the open browser; longer names scroll in the field.
    auto name = listen(KRLib::make_ref<KRUi::TextField>(slotstrip::name(slot, *slot.slot()), NameChars),
                       Editor::State::Slot);
    put(*this, tip(name, "Slot Name"), at(0, 2, 1, 1, Centred))->styleid("slot-name");
    put(*this, std::move(extra), at(1, 2, 21, 1, Stretched));
    addMixer();
    addSends();

    // Runs when a drop brought a program: the strip scrolls into view.
    auto programs = slotstrip::program_drop(slot, [this] { makeVisible(); });
    slotstrip::chain_transfer_handlers(*this, std::move(outer), programs);

    menu_->mouseEvents().add([this](KRUi::MouseEvent& e) {
        if (e.code != KRUi::Event::MousePressed) return;
        e.consumed = true;
        KRUi::MouseEvent press = e;
        press.buttons.button = KRUi::MouseButton::Left;
        menu_->mousePressed(press);
    });
    mouseEvents().add([this](KRUi::MouseEvent& e) {
        if (e.code != KRUi::Event::MousePressed || e.buttons.button != KRUi::MouseButton::Right) return;
        e.consumed = true;
        menu_->popup(frame(), localToFrame(e.position));
    });
    for (std::uint32_t mods : {0u, std::uint32_t(KRUi::ModCommand)})
        addAction(KRUi::KeyCode{KRUi::VKDelete, 0, mods}, [this](KRUi::Component&) { deleteSlot(this->slot().parent()); });

    bindings_->hasProgram.poll0(true);
    bindings_->modified.poll0(true);
}

// The children go first: a widget detached inside a gesture ends it, and
// the controller's base then closes what is still open.
SlotEditor2::~SlotEditor2() { removeAllChildren(); }

void SlotEditor2::addCommands() {
    SlotEditor& s = slot();
    Bindings& b = *bindings_;
    // The entries ask afresh each time the menu opens.
    auto hasProgram = [&s] { return !s.programs.empty(); };
    auto modified = [&s] { return Bindings::selected_program(s).modified(); };
    auto entry = [](char const* text, std::function<void()> run, std::function<bool()> enabled = {}) {
        KRUi::Menu::Item item(text, std::move(run));
        item.enabled = std::move(enabled);
        return item;
    };
    KRUi::Menu::Item const separator({KRUi::Menu::Item::Type::Separator});
    std::vector<KRUi::Menu::Item> const entries{
        entry("New program", [&s] { newProgram(s); }),
        entry("Load program", [&s] { loadProgram(s); }),
        entry("Save program", [&s] { saveProgram(s, false); }, modified),
        entry("Save program as", [&s] { saveProgram(s, true); }),
        separator,
        entry("Duplicate program", [&s] { duplicateProgram(s); }, hasProgram),
        entry("Delete program", [&s] { deleteProgram(s); }, hasProgram),
        separator,
        entry("Duplicate program slot", [&s] { duplicateSlot(s); }),
        entry("Delete program slot", [&s] { deleteSlot(s.parent()); }),
        separator,
        entry("New program slot", [&s] { newSlot(s); }),
    };
    auto menu = KRLib::make_ref<ActionMenu>(s, entries);
    menu_ = menu.get();
    put(*this, tip(menu, "Slot menu"), at(1, 1, 1, 1, MiddleNatural));

    struct Command {
        char const* id;
        char const* tooltip;
        std::function<void()> run;
        Bindings::Condition* follows;
    };
    Command const commands[] = {
        {"new", "New program", [&s] { newProgram(s); }, nullptr},
        {"duplicate", "Duplicate program", [&s] { duplicateProgram(s); }, &b.hasProgram},
        {"load", "Load program", [&s] { loadProgram(s); }, nullptr},
        {"save", "Save program", [&s] { saveProgram(s, false); }, &b.modified},
        {"save-as", "Save program as...", [&s] { saveProgram(s, true); }, &b.hasProgram},
        {"delete", "Delete program", [&s] { deleteProgram(s); }, &b.hasProgram},
    };
    int column = 2;
    for (Command const& c : commands) {
        auto button = put(*this, command_button(c.id, c.tooltip, c.run), at(column++, 1, 1, 1, MiddleNatural));
        if (c.follows) c.follows->binder(set_enabled)(button);
    }
}

void SlotEditor2::addSettings() {
    SlotEditor& s = slot();
    ProgramSlot& p = *s.slot();
    using namespace slotstrip;
    put(*this, KRLib::make_ref<KRUi::HSpacer>(), at(8, 1, 1, 1, Stretched, KRUi::Point(10, 0)));
    put(*this, listen(KRLib::make_ref<QualityMenu>(sound_models::plain<QualityParam>(s, p.quality), s), Editor::State::Slot))
        ->styleid("quality");
    using CurveButton = ModCurveButton<ProgramSlot, ZEZuvu::Modulation::Curve::VelMapping>;
    put(*this, tip(KRLib::make_ref<CurveButton>(
                       s, [&p]() -> ZEZuvu::Modulation::Curve::VelCurveRef& { return p.velocityCurve; }, true),
                   "Velocity curve"));
    struct Number {
        char const* id;
        char const* label;
        char const* tooltip;
        std::shared_ptr<KRUi::NumberModel> model;
        KRUi::StyleFlags flags;
    };
    Number const numbers[] = {
        {"poly", "Poly", "Max polyphony", sound_models::plain<PolyParam>(s, p.poly), Slider},
        {"transpose", "Tr.", "Key transpose", sound_models::plain<TransposeParam>(s, p.transpose), ShrunkSlider},
        {"detune", "Fine", "Fine tune", sound_models::plain<DetuneParam>(s, p.detune), ShrunkSlider},
    };
    for (Number const& n : numbers) {
        auto slider = listen(KRLib::make_ref<LabeledSlider>(n.label, n.model, 3u, n.flags), Editor::State::Slot);
        slider->styleid(n.id);
        slider->styleclass("editor-text-field");
        put(*this, tip(slider, n.tooltip));
    }
    put(*this, KRLib::make_ref<KRUi::HSpacer>(), at(14, 1, 1, 1, Stretched, KRUi::Point(100, 0)));
    auto colour = listen(KRLib::make_ref<KRUi::ColorSwatch>(color(s, p), nullptr), Editor::State::Slot);
    put(*this, tip(colour, "Slot color"), at(15, 1, 1, 1, RightMiddle))->styleid("color");
    put(*this, KRLib::make_ref<KRUi::Label>("Midi", 0u), at(16, 1, 1, 1, RightMiddle));
    auto channel = listen(KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(sound_models::plain<ChannelParam>(s, p.channel),
                                                                 ChannelParam(), 3u, KRUi::Menu::CheckSelected),
                          Editor::State::Slot);
    put(*this, tip(channel, "Slot Midi Channel"), at(17, 1, 1, 1, MiddleNatural))->styleid("channel");
    auto light = listen(KRLib::make_ref<KRUi::MovieBitmap>(activity(s, p)), Editor::State::Slot);
    put(*this, tip(light, "Midi Activity"), at(18, 1, 1, 1, MiddleNatural))->styleid("active");
    auto output = listen(KRLib::make_ref<OutputMenu>(sound_models::plain<OutputParam>(s, p.output), s, false, 5u),
                         Editor::State::Slot);
    put(*this, tip(output, "Slot output"), at(19, 1, 1, 1, MiddleNatural))->styleid("output");
    put(*this, tip(toggle(mute(s, p)), "Mute program slot"), at(20, 1, 1, 1, MiddleNatural))->styleid("mute");
    put(*this, tip(toggle(solo(s, p)), "Solo program slot)"), at(21, 1, 1, 1, MiddleNatural))->styleid("solo");
}

void SlotEditor2::addMixer() {
    SlotEditor& s = slot();
    ProgramSlot& p = *s.slot();
    using namespace slotstrip;
    put(*this, KRLib::make_ref<KRUi::HSpacer>(), at(22, 0, 1, 1, Stretched, KRUi::Point(100, 0)));
    struct Level {
        Mapped target;
        char const* id;
        char const* label;
        char const* tooltip;
        std::shared_ptr<KRUi::NumberModel> model;
    };
    Level const levels[] = {
        {Mapped::Slot_Volume, "slot-volume", "Vol", "Slot Volume", sound_models::plain<GainParam>(s, p.volume)},
        {Mapped::Slot_Pan, "slot-pan", "Pan", "Slot Pan", sound_models::plain<PanParam>(s, p.pan)},
    };
    int column = 23;
    for (Level const& l : levels) {
        mapping_key const key{p.uuid, std::uint32_t(l.target)};
        auto dial = make_listen_mappable<KRUi::Dial>(key, Editor::State::Slot, l.model);
        put(*this, tip(dial, l.tooltip), at(column, 0, 1, 2, Centred, KRUi::Point(1, 1)))->styleid(l.id);
        auto slider = make_listen_mappable<LabeledSlider>(key, Editor::State::Slot, l.label, l.model, 5u);
        put(*this, tip(slider, l.tooltip), at(column, 2, 1, 1, Centred, KRUi::Point(1, 1)))->styleid(l.id);
        ++column;
    }
}

void SlotEditor2::addSends() {
    SlotEditor& s = slot();
    ProgramSlot& p = *s.slot();
    using namespace slotstrip;
    for (std::size_t n = 0; n < p.sends.size(); ++n) {
        Send& send = p.sends[n];
        int const row = int(n);
        // Polled as the other fields are: undo and redo show in the switch
        // and the menu, which keep what they last heard.
        auto pre = listen(toggle(sound_models::plain<PreFaderParam>(s, send.preFader)), Editor::State::Slot);
        put(*this, tip(pre, "Toogle pre-fader send"), at(25, row, 1, 1, Centred))->styleclass("send-pre-fader");
        std::shared_ptr<KRUi::NumberModel> level = sound_models::plain<GainParam>(s, send.level);
        mapping_key const key{p.uuid, send_level(n)};
        auto slider = make_listen_mappable<LabeledSlider>(key, Editor::State::Slot, "Level", level, 5u);
        put(*this, tip(slider, "Send level"), at(26, row, 1, 1, Centred))->styleclass("send-level");
        auto fader = make_listen_mappable<KRUi::Fader>(key, Editor::State::Slot, level, KRUi::Fader::HorizontalFlag);
        put(*this, tip(fader, "Send level"), at(27, row, 1, 1, Centred))->styleclass("send-level");
        auto dest = listen(KRLib::make_ref<OutputMenu>(sound_models::plain<OutputParam>(s, send.dest), s, true, 5u),
                           Editor::State::Slot);
        put(*this, tip(dest, "Send destination"), at(28, row, 1, 1, Centred))->styleclass("send-dest");
    }
}

} // namespace QX::Ui
