#include "editor/arpeggiator/arppanel.h"

#include "editor/arpeggiator/arpimport.h"
#include "editor/presets/presetbrowser.h"
#include "editor/presets/presets.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "sampler/automation.h"
#include "sampler/automationtargets.h"
#include "sampler/quillo.h"
#include "ui/button.h"
#include "ui/dial.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/skin/styleflags.h"
#include "ui/textslider.h"

#include <algorithm>
#include <functional>
#include <string>

namespace QX::Ui {

namespace arppanel_detail {

using Params = ZEZuvu::FX::Arpeggiator::Params;
using ModeParam = ZEZuvu::EnumParam<&ZEZuvu::FX::Arpeggiator::mode_table>;

constexpr KRUi::StyleFlags DoubleClick = KRUi::StyleFlag::DoubleClick;

// A field of the slot's current pattern, found again on every access and
// read again whenever the panel hears that the arpeggiator changed.
template <class Field>
std::shared_ptr<KRUi::NumberModel> pattern_field(KRLib::Notifications<>& changed, ProgramSlot& slot, Field field) {
    auto find = [&slot, field]() -> auto& { return field(current_pattern(slot)); };
    using W = KRUi::ref_call_wrapper<decltype(find)>;
    using M = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<W>, KRLib::Notifications<>>;
    return std::make_shared<M>(changed, W{std::move(find)});
}

template <class C>
KRLib::Ref<C> put(KRUi::Component& row, KRLib::Ref<C> child) {
    row.addChild(child);
    return child;
}

// A row of controls that wraps when the slot is narrower than the row.
KRLib::Ref<KRUi::Panel> row_panel() {
    return KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::WrapLayout>(), KRUi::ResizeHorizontal);
}

} // namespace arppanel_detail

using namespace arppanel_detail;

// Hands the polls of the instance's automation on to the panel's
// controls: the host's automation of a mapped arpeggiator value, or a MIDI
// controller mapped to one, moves that source, never the arpeggiator's
// change event.
class ArpPanel::Relay final : public ZEZuvu::BasicPolledModel<ZEZuvu::PollSource> {
public:
    Relay(ZEZuvu::PollSource& source, KRLib::Notifications<>& changed) : BasicPolledModel(source), changed_(changed) {}
    void poll() override { changed_.notify(); }

private:
    KRLib::Notifications<>& changed_;
};

ArpPanel::Grid::Grid(SlotEditor& slot, ProgramSlot& program)
    : ArpGrid(program.arpRuntime->arpeggiator, current_pattern(program)), slot_(program),
      events_(slot.events().add([this](Editor::Event const& e) {
          // An undo or redo may make another pattern current: the grid
          // shows it and edits it from then on, painted or not.
          if (e.state != Editor::State::Arpeggiator) return;
          if (e.code != Editor::EditEdit && e.code != Editor::EditChange) return;
          pattern(current_pattern(slot_));
          invalid();
      })) {}

ArpPanel::Grid::~Grid() { events_.release(); }

void ArpPanel::Grid::paintComponent(KRUi::Graphics& g) {
    pattern(current_pattern(slot_));
    ArpGrid::paintComponent(g);
}

// A press edits the pattern current now, whatever the grid last painted.
void ArpPanel::Grid::mousePressed(KRUi::MouseEvent& e) {
    pattern(current_pattern(slot_));
    ArpGrid::mousePressed(e);
}

ArpPanel::ArpPanel(SlotEditor& slot)
    : KRUi::Panel(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(KRUi::AlignBits::Left | KRUi::AlignBits::Top), 5,
                                                     KRUi::Point(5, 5)),
                  KRUi::ResizeBoth),
      WidgetController(slot), events_(slot.events().add([this](Editor::Event const& e) {
          if (e.code == Editor::EditChange && e.state == Editor::State::Arpeggiator) changed_.notify();
      })) {
    styleclass({"arp-panel", "editor-panel"});
    addTopRow();
    auto grid = listen(KRLib::make_ref<Grid>(slot, this->slot()), Editor::State::Arpeggiator);
    grid->styleclass("arp-grid");
    grid_ = grid.get();
    // A pattern made current outside the panel (the host's automation)
    // shows in the grid at once, not at its next repaint.
    gridFollows_ = changed_.add([this] {
        ZEZuvu::FX::Arpeggiator::Params& now = pattern();
        if (&grid_->pattern() == &now) return;
        grid_->pattern(now);
        grid_->invalid();
    });
    addChild(grid);
    addBottomRow();
    transferHandler(KRLib::make_ref<ArpTransferHandler>(slot));
    relay_ = std::make_unique<Relay>(slot.qx().automation().poller(), changed_);
}

ArpPanel::~ArpPanel() {
    relay_.reset();
    gridFollows_.release();
    events_.release();
}

ZEZuvu::FX::Arpeggiator::Params& ArpPanel::pattern() const { return current_pattern(slot()); }

void ArpPanel::addTopRow() {
    SlotEditor& s = editor();
    ProgramSlot& p = slot();
    auto key = [&p](Mapped target) { return mapping_key{p.uuid, std::uint32_t(target)}; };
    auto row = row_panel();

    using On = ZEZuvu::Param<bool, ZEZuvu::bool_traits, ZEZuvu::simple_bounds<bool, false, true, false>>;
    auto get = [&p] { return On(p.arps.on); };
    auto set = [&p](On v) { p.arps.on = v.value(); };
    // Read again with the pattern fields: an undo gives the switch back,
    // and the button keeps what it last heard.
    using A = decltype(KRUi::make_get_set(get, set));
    using OnModel = ZEZuvu::PollingValueModel<ZEZuvu::Uix::ParamModel<A>, KRLib::Notifications<>>;
    auto on = std::make_shared<OnModel>(changed_, KRUi::make_get_set(get, set));
    put(*row, make_listen_mappable<KRUi::Button>(key(Mapped::ArpOn), Editor::State::Arpeggiator,
                                                 std::shared_ptr<KRUi::ValueModel>(on), KRLib::Ref<KRUi::Component>(),
                                                 KRUi::Button::Toggle))
        ->styleid("arp-on");

    put(*row, KRLib::make_ref<KRUi::Label>("Rate", 0u));
    auto rate = make_listen_mappable<ZEZuvu::Uix::EnumMenu>(
        key(Mapped::ArpRate), Editor::State::Arpeggiator,
        pattern_field(changed_, p, [](Params& q) -> auto& { return q.rate; }), ZEZuvu::Beat(), 5u,
        KRUi::Menu::CheckSelected);
    rate->splitCount = ZEZuvu::Uix::EnumMenu::BeatColumn;
    put(*row, rate)->styleid("arp-rate");

    put(*row, KRLib::make_ref<KRUi::Label>("Size", 0u));
    put(*row, make_listen_mappable<KRUi::TextSlider>(key(Mapped::ArpSize), Editor::State::Arpeggiator,
                                                     pattern_field(changed_, p, [](Params& q) -> auto& { return q.size; }),
                                                     3u, DoubleClick))
        ->styleid("arp-size");

    put(*row, KRLib::make_ref<KRUi::Label>("Mode", 0u));
    put(*row, make_listen_mappable<ZEZuvu::Uix::EnumMenu>(
                  key(Mapped::ArpMode), Editor::State::Arpeggiator,
                  pattern_field(changed_, p, [](Params& q) -> auto& { return q.mode; }), ModeParam(), 8u,
                  KRUi::Menu::CheckSelected))
        ->styleid("arp-mode");

    put(*row, KRLib::make_ref<KRUi::Label>("Octave", 0u));
    put(*row, make_listen_mappable<KRUi::TextSlider>(
                  key(Mapped::ArpOctave), Editor::State::Arpeggiator,
                  pattern_field(changed_, p, [](Params& q) -> auto& { return q.octave; }), 3u, DoubleClick))
        ->styleid("arp-octave");

    put(*row, KRLib::make_ref<KRUi::HSpacer>(100));
    put(*row, KRLib::make_ref<KRUi::Label>("Pattern", 0u));
    auto group = KRLib::make_ref<KRUi::ButtonGroup>();
    for (int i = 0; i < ProgramSlot::Arps::Patterns; ++i) {
        auto get = [&p, i] { return p.arps.pattern == i; };
        // Choosing a pattern is no edit: it re-targets the panel's controls.
        // The choice is stored with the slot, which then counts as changed.
        auto set = [this, &s, &p, i](bool chosen) {
            if (!chosen) return;
            auto const index = std::uint8_t(std::min(i, ProgramSlot::Arps::Patterns - 1));
            if (p.arps.pattern != index) p.touch();
            p.arps.pattern = index;
            invalid();
            s.notify(Editor::State::Arpeggiator, Editor::EditChange);
        };
        // An undo gives back the pattern its edit began on: the buttons
        // read the choice again, so the lit one is the pattern edited.
        using W = KRUi::get_set_wrapper<decltype(get), decltype(set)>;
        using Chosen = ZEZuvu::PollingValueModel<KRUi::NumberModelImpl<W>, KRLib::Notifications<>>;
        auto model = std::make_shared<Chosen>(changed_, W{get, set}, 0, 1, 0);
        auto button = make_mappable<KRUi::Button>(s, key(Mapped::ArpPattern), std::shared_ptr<KRUi::ValueModel>(model),
                                                  std::to_string(i + 1), 1u, KRUi::Button::Toggle);
        button->group(group);
        button->styleclass("arp-selector");
        put(*row, button);
    }
    addChild(row);
}

void ArpPanel::addBottomRow() {
    SlotEditor& s = editor();
    ProgramSlot& p = slot();
    auto row = row_panel();
    struct Level {
        char const* label;
        char const* id;
        Mapped target;
        std::shared_ptr<KRUi::NumberModel> model;
    };
    Level const levels[] = {
        {"Length", "arp-length", Mapped::ArpLength,
         pattern_field(changed_, p, [](Params& q) -> auto& { return q.length; })},
        {"Shuffle", "arp-shuffle", Mapped::ArpShuffle,
         pattern_field(changed_, p, [](Params& q) -> auto& { return q.shuffle; })},
        {"Strum", "arp-strum", Mapped::ArpStrum, pattern_field(changed_, p, [](Params& q) -> auto& { return q.strum; })},
    };
    for (Level const& l : levels) {
        mapping_key const key{p.uuid, std::uint32_t(l.target)};
        put(*row, KRLib::make_ref<KRUi::Label>(l.label, 0u));
        put(*row, make_listen_mappable<KRUi::Dial>(key, Editor::State::Arpeggiator, l.model))->styleid(l.id);
        put(*row, make_listen_mappable<KRUi::TextSlider>(key, Editor::State::Arpeggiator, l.model, 4u, DoubleClick))
            ->styleid(l.id);
    }
    put(*row, KRLib::make_ref<KRUi::HSpacer>(100));

    // Presets of whole patterns, shared by every slot of the instance.
    Presets::ArpPresets& store = presets(s).arpPresets();
    Grid* grid = grid_;
    auto current = [&p] { return current_pattern(p); };
    auto apply = [&s, grid](Params const& preset) {
        set_current_pattern(s, preset);
        grid->invalid();
    };
    put(*row, KRLib::make_ref<PresetBrowser>(
                  s, store.model(),
                  store_callbacks<Params>(store, std::function<Params()>(current), std::function<void(Params const&)>(apply)),
                  PresetWidth));
    addChild(row);
}

} // namespace QX::Ui
