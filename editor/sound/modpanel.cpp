#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "editor/curves/modcurveeditor.h"
#include "editor/presets/presetbrowser.h"
#include "editor/widgets/modcurvebutton.h"
#include "editor/widgets/valuemenus.h"
#include "ui/button.h"

#include <memory>
#include <string>
#include <vector>

namespace QX::Ui {

namespace modpanel_detail {

using namespace sound_models;
using DestParam = ZEZuvu::EnumParam<&Modulation::dest_table>;
using Entry = Modulation::Entry;
using CurveButton = ModCurveButton<Entry, Entry::Curve>;
using CurveEditor = ModCurveEditor<Entry, Entry::Curve>;
using AmountModel = ZEZuvu::PollingValueModel<ZEZuvu::Uix::VParamModelImpl<SoundEditor::ModParam>, ZEZuvu::PollSource>;

constexpr unsigned MenuWidth = 8;
constexpr std::size_t PerPage = 4;
constexpr char const* ViaText = "\u2514\u2500 Via \u2500\u2192";

// Rows of four entries. A control that takes the focus makes its entry
// (its tag) the slot's selected entry, which edits of a row snapshot.
class EntryPanel final : public KRUi::Panel {
public:
    explicit EntryPanel(SlotEditor& slot)
        : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth),
          slot_(slot) {}
    void notify(KRUi::Event::Object const& e) override {
        KRUi::Panel::notify(e);
        if (e.code != KRUi::Event::FocusGained || !e.sender) return;
        KRUi::Tag const tag = e.sender->tag();
        using Sel = SlotEditor::EntrySelection;
        slot_.entries.insert_at(tag >= 0 && tag < 16 ? Sel::position(tag) : Sel::none, true);
    }

private:
    SlotEditor& slot_;
};

template <class W>
KRLib::Ref<W> with_tag(KRLib::Ref<W> w, std::size_t index) {
    w->tag(KRUi::Tag(index));
    return w;
}

} // namespace modpanel_detail

SoundEditor::ModPanel::ModPanel(SoundEditor& editor, QX::SoundParams& sound) : KRUi::TabbedPane(0x40) {
    using namespace modpanel_detail;
    styleclass({"sound-editor", "mod-editor"});
    SlotEditor& slot = editor.slot();
    auto row = [&](auto widget, std::size_t i) {
        return editor.listen(with_tag(std::move(widget), i), Editor::State::ModEntry);
    };

    for (std::size_t group = 0; group < sound.entries.size(); group += PerPage) {
        auto page = KRLib::make_ref<EntryPanel>(slot);
        put(*page, label("Source"), cell(0, 0));
        for (char const* title : {"Sh.", "Dest", "Amount", "E/F"}) put(*page, label(title));
        for (std::size_t k = 0; k < PerPage; ++k) {
            std::size_t const i = group + k;
            Entry& entry = sound.entries[i];
            int const top = 1 + 2 * int(k);
            Entry* held = &entry;
            // The two rows of an entry share their kinds of controls.
            // The pop-up's edits are steps of this entry: before each, the
            // entry becomes the one they are recorded for, as a row's control
            // makes it at its first edit. The selection moves while the
            // pop-up stays open, and a curve chosen there for an entry the
            // selection did not hold changed without a step.
            auto maker = [&editor, i](Editor& ed, CurveButton::Accessor const& accessor, bool inherit) {
                auto panel = KRLib::make_ref<CurveEditor>(ed, accessor, inherit);
                panel->controls().beforeEdit = [&editor, i] { editor.selectEntry(i); };
                return KRLib::Ref<KRUi::Component>(panel);
            };
            auto curve = [&](Entry::CurveRef Entry::*which, char const* tip) {
                auto button = with_tag(KRLib::make_ref<CurveButton>(
                                           slot, [held, which]() -> Entry::CurveRef& { return held->*which; }, false,
                                           0x1000, maker),
                                       i);
                button->tooltip(tip);
                put(*page, button);
            };
            std::vector<std::weak_ptr<AmountModel>> amounts;
            auto amount = [&](float& field) {
                auto model = std::make_shared<AmountModel>(slot.poller(), ModParam(sound, entry.destination, field));
                amounts.push_back(model);
                put(*page, row(KRLib::make_ref<KRUi::TextSlider>(model, SliderWidth, DoubleClick), i));
            };
            auto toggle = [&](bool& field, bool on, char const* id, char const* tip) {
                auto button = row(KRLib::make_ref<KRUi::Button>(flag(slot, field, on), KRLib::Ref<KRUi::Component>(),
                                                                KRUi::StyleFlags(0x400)),
                                  i);
                button->styleid(id);
                button->tooltip(tip);
                put(*page, button);
            };
            put(*page, row(KRLib::make_ref<ModSourceMenu>(plain<ModSourceParam>(slot, entry.source), MenuWidth), i),
                cell(0, top));
            curve(&Entry::src_curve, "Modulation curve");
            auto destination = plain<DestParam>(slot, entry.destination);
            put(*page, row(KRLib::make_ref<ZEZuvu::Uix::EnumMenu>(destination, DestParam(), MenuWidth, CheckSelected),
                           i));
            amount(entry.amount);
            toggle(entry.enabled, true, "mod-enabled", "Enable modulation entry");

            put(*page, with_tag(label(ViaText), i), cell(0, top + 1));
            curve(&Entry::via_curve, "Via curve");
            put(*page, row(KRLib::make_ref<ModSourceMenu>(plain<ModSourceParam>(slot, entry.via), MenuWidth), i));
            amount(entry.amount_via);
            toggle(entry.frozen, false, "mod-frozen", "Freeze modulation on sample trigger");
            // An amount that keeps its number across a new destination (zero
            // above all) moves no position its model compares, so its fields
            // would keep the text of the destination before, empty after
            // "--", while the row reads the new unit.
            destinations_.push_back(destination->addChangeListener([amounts](KRUi::ValueModelEvent const&) {
                for (auto const& weak : amounts)
                    if (auto model = weak.lock()) model->sendValue();
            }));
        }
        addTab(page, std::to_string((group + PerPage) / PerPage));
    }
    auto presets = make_matrix_presets(editor, sound);
    presets_ = presets.get();
    header()->addChild(presets);
}

SoundEditor::ModPanel::~ModPanel() = default;

} // namespace QX::Ui
