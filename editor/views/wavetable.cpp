#include "editor/views/wavetable.h"

#include "editor/waves/waveactions.h"
#include "editor/window/midieditor.h"
#include "plugin/wave/analysis.h"
#include "sampler/formats/valuetext.h"
#include "sampler/modelparams.h"

#include <mutex>

namespace QX::Ui {

std::uint32_t zero_crossing(QX::Wave const& wave, std::uint32_t position, bool backward) {
    ZEZuvu::Wave::DataInfo const& info = wave.info();
    ZEZuvu::Wave::Analysis const analysis(wave, info, ZEZuvu::Wave::Range(0, info.frames));
    std::uint32_t const found = analysis.find_zero_crossing(backward, position, ~0u);
    // Without a sign change the search runs out at the wave's far end, which
    // no crossing can give: a crossing lies strictly inside the searched
    // frames.
    std::uint32_t const farEnd = backward ? 0 : info.frames;
    return found == farEnd ? position : found;
}

namespace {

using State = Editor::State;
using WaveRef = KRLib::Ref<QX::Wave>;
using WaveSelection = SlotEditor::WaveSelection;

// A field of the active wave's description.
template <class C, class M>
auto info_field(M C::*member) {
    return detail::make_field<QX::Wave>([member](QX::Wave const& w) -> M { return w.info().*member; },
                                        [member](QX::Wave& w, M const& v) { w.info().*member = v; });
}

std::string wave_name(QX::Wave const& w) { return w.name; }

} // namespace

// One marker of the active wave as a number between two limits that follow
// the active wave; a new position goes to every selected wave through the
// slot editor's marker command, which bounds it by each wave's own markers.
template <class Min, class Max>
class WaveList::WaveModel::WavePointModel : public KRUi::NumberModel {
public:
    WavePointModel(SlotEditor& editor, Update update, bool end, Min min, Max max)
        : editor_(editor), update_(update), end_(end), min_(std::move(min)), max_(std::move(max)) {}

    using KRUi::NumberModel::typeValue;
    long long minValue() const override { return min_(info()); }
    long long maxValue() const override { return max_(info()); }
    long long defaultTypeValue() const override { return minValue(); }
    long long typeValue() const override { return end_ ? info().end : info().start; }
    void typeValue0(long long v) override {
        if (editor_.waves.empty()) return;
        update_(editor_, frame_position(v));
    }

private:
    ZEZuvu::Wave::DataInfo const& info() const { return editor_.wave()->info(); }

    SlotEditor& editor_;
    Update update_;
    bool end_;
    Min min_;
    Max max_;
};

WaveList::WaveModel::WaveModel(SlotEditor& editor)
    : StepTableModel(editor, editor.waves, WaveList::logger(), State::WaveData, State::WaveList) {
    WaveSelection& waves = editor.waves;
    auto readOnly = [](Column& c) { c.set = refuse(); };

    // A name belongs to the wave, not to its description: its edits
    // snapshot the whole wave, so that undo gives the name back.
    auto naming = wrap_selection<std::string>(
        editor, waves, detail::make_field<QX::Wave>(wave_name, [](QX::Wave& w, std::string const& v) { w.name = v; }));
    auto name = make_polled<KRUi::SimpleModel<decltype(naming)>>(editor, waves, std::move(naming));
    widget_column<std::string>("Name", wave_name, KRLib::make_ref<KRUi::TextField>(name, 0u, KRUi::StyleFlags(0)),
                               State::Wave);
    readOnly(make_column<MidiEditor, Forms::RootKey>(waves, "Root", info_field(&ZEZuvu::Wave::DataInfo::root),
                                                     State::WaveData, 0u, KRUi::StyleFlags(0x4000)));
    readOnly(make_column<KRUi::TextSlider, QX::Cents>(waves, "Fine", info_field(&ZEZuvu::Wave::DataInfo::fine),
                                                      State::WaveData, 0u, KRUi::StyleFlags(0x4000)));

    auto markers = [&](Update update, bool end, auto min, auto max) {
        step([this, update, end] { find_zero(update, end, true); }, true, State::WaveData);
        using Model = WavePointModel<decltype(min), decltype(max)>;
        auto model = make_polled<Model>(editor, waves, editor, update, end, min, max);
        widget_column<Forms::Frame>(
            end ? "End" : "Start",
            [end](QX::Wave const& w) { return Forms::Frame(end ? w.info().end : w.info().start); },
            KRLib::make_ref<KRUi::TextSlider>(model, 0u, KRUi::StyleFlags(0x4000)), State::WaveData);
        step([this, update, end] { find_zero(update, end, false); }, false, State::WaveData);
    };
    using Info = ZEZuvu::Wave::DataInfo;
    markers(&update_wave_start, false, [](Info const&) { return 0ll; }, [](Info const& i) { return (long long)(i.end); });
    markers(&update_wave_end, true, [](Info const& i) { return (long long)(i.start); },
            [](Info const& i) { return (long long)(i.frames); });

    readOnly(make_column<KRUi::TextSlider, Forms::Tempo>(waves, "Tempo", info_field(&ZEZuvu::Wave::DataInfo::tempo),
                                                         State::WaveData, 0u, KRUi::StyleFlags(0x4000)));
}

void WaveList::WaveModel::onEditorEvent(Editor::Event const& e) {
    StepTableModel::onEditorEvent(e);
    // Root, tuning and tempo commands change the descriptions of waves that
    // may not be selected; a command on whole waves (a cut, a trim, a
    // rename) and its undo change what their rows show.
    if (e.state == State::WaveInfo || e.state == State::Wave) cellChanged(All);
}

void WaveList::WaveModel::find_zero(Update update, bool end, bool backward) {
    SlotEditor& e = editor();
    if (e.waves.empty()) return;
    QX::Wave const& active = *e.wave();
    std::uint32_t const at = end ? active.info().end : active.info().start;
    update(e, zero_crossing(active, at, backward));
    // The rows and views follow each step while the button is held.
    e.notify(State::WaveData, Editor::EditEdit);
}

} // namespace QX::Ui
