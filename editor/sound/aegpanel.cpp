/*
 * Builds the section of a sound editor that holds an envelope graph, two blocks of dials with
 * sliders, a row of curve sliders, and a last row for velocity offset, glide mode and velocity
 * curve. The constructor does all the work: it makes one model per field of the sound and gives
 * the same model to each control that shows it, so graph, dial and slider stay in step. Several
 * closures keep the sound's address, so the sound must outlive the panel and its pop-up.
 */
#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "editor/curves/modcurveeditor.h"
#include "editor/widgets/modcurvebutton.h"
#include "plugin/uikit/envelopeview.h"
#include "ui/button.h"
#include "ui/dial.h"

namespace QX::Ui {

namespace aegpanel_detail {

using namespace sound_models;
using Glide = ZEZuvu::EnumParam<&QX::glide_mode_table>;

constexpr char const* GlideTip = "Glide mode:\n - Held: glides between held notes\n"
                                 " - All: glides between last pressed and note on\n";

// The peak after the attack is drawn at full level whatever the sound holds.
class FixLevel final : public KRUi::NumberModel {
public:
    using KRUi::NumberModel::typeValue;
    // The fixed value equals the upper bound of this range, which is what puts the peak at full
    // height.
    long long minValue() const override { return 0; }
    long long maxValue() const override { return 100; }
    long long defaultTypeValue() const override { return 100; }
    long long typeValue() const override { return 100; }
    // Writes are dropped, so dragging the peak in the graph cannot change its level.
    void typeValue0(long long) override {}
};

} // namespace aegpanel_detail

SoundEditor::AegPanel::AegPanel(SoundEditor& editor, QX::SoundParams& sound)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    using namespace aegpanel_detail;
    styleclass({"sound-editor", "aeg-editor"});
    SlotEditor& slot = editor.slot();
    // The registration is kept in a member because the callback captures this panel, which it
    // marks for repainting when the sound selection changes.
    selection_ = slot.sounds.add([this](auto&) { invalid(); });

    auto& env = sound.aeg;
    // Times pass through `remapped` with one shared power, while levels, shapes and gains do not.
    // The same remapped model goes to the graph, the dial and the slider, so all three agree.
    std::shared_ptr<KRUi::NumberModel> const attack = remapped(field(slot, env.times[0]), TimePower);
    std::shared_ptr<KRUi::NumberModel> const decay1 = remapped(field(slot, env.times[1]), TimePower);
    // Just levels 2 and 3 of the envelope get models: the peak is a FixLevel, and the outer points
    // of the graph have no level model.
    std::shared_ptr<KRUi::NumberModel> const level2 = field(slot, env.levels[2]);
    std::shared_ptr<KRUi::NumberModel> const decay2 = remapped(field(slot, env.times[2]), TimePower);
    std::shared_ptr<KRUi::NumberModel> const sustain = field(slot, env.levels[3]);
    std::shared_ptr<KRUi::NumberModel> const release = remapped(field(slot, env.times[3]), TimePower);
    std::shared_ptr<KRUi::NumberModel> const curves[] = {field(slot, env.shapes[0]), field(slot, env.shapes[1]),
                                                         field(slot, env.shapes[2]), field(slot, env.shapes[3])};
    std::shared_ptr<KRUi::NumberModel> const volume = plain<Gain2>(slot, sound.volume);
    std::shared_ptr<KRUi::NumberModel> const pan = plain<Bipolar>(slot, sound.pan);
    std::shared_ptr<KRUi::NumberModel> const velocity = plain<Bipolar>(slot, sound.velocity);
    std::shared_ptr<KRUi::NumberModel> const glide = remapped(plain<Millis>(slot, sound.glide), TimePower);
    std::shared_ptr<KRUi::NumberModel> const start = remapped(plain<Millis>(slot, sound.start), TimePower);
    // The one time in this panel that is not remapped, although the output block still gives it a
    // time slider.
    std::shared_ptr<KRUi::NumberModel> const delay = plain<Millis>(slot, sound.delay);
    std::shared_ptr<KRUi::NumberModel> const offset = plain<VelocityOffset>(slot, sound.velocityOffset);

    using ZEZuvu::Uix::EnvPoint;
    // Each point carries its level, the time to the next point and the curve of that stretch. The
    // attack therefore sits on the first point and leads up to the fixed peak, the release sits on
    // the sustain point, and the last point, where no stretch begins, has no models.
    auto view = KRLib::make_ref<ZEZuvu::Uix::EnvView>(
        std::vector<EnvPoint>{{nullptr, attack, curves[0]},
                              {std::make_shared<FixLevel>(), decay1, curves[1]},
                              {level2, decay2, curves[2]},
                              {sustain, release, curves[3]},
                              {nullptr, nullptr, nullptr}},
        3u);
    view_ = view.get();
    put(*this, view, tall_cell(0, 0, 6));
    // The graph is not made through editor.mappable as the dials and sliders are, so it is passed
    // to the editor separately.
    editor.bracket(*view);

    struct Control {
        std::shared_ptr<KRUi::NumberModel> model;
        Mapped target;
        char const* label;
        bool time = false; // its keys step from one shown time to the next
    };
    Control const envelope[] = {{attack, Mapped::AEG_Attack, "Attack", true},   {decay1, Mapped::AEG_Decay_1, "Decay 1", true},
                                {level2, Mapped::AEG_Level_1, "Level 2"},       {decay2, Mapped::AEG_Decay_2, "Decay 2", true},
                                {sustain, Mapped::AEG_Sustain, "Sustain"},      {release, Mapped::AEG_Release, "Release", true}};
    Control const output[] = {{volume, Mapped::Volume, "Volume"},     {pan, Mapped::Pan, "Pan"},
                              {velocity, Mapped::Velocity, "Velocity"}, {glide, Mapped::Glide, "Glide", true},
                              {start, Mapped::Start, "Start", true},   {delay, Mapped::Delay, "Delay", true}};
    // A row of dials over a row of labelled sliders on the same models.
    auto rows = [&](Control const (&controls)[6], int row) {
        // Only the first control of a row names its cell; the others pass empty constraints and
        // follow it in order. The array type fixes the count at six, matching the six columns
        // under the graph.
        for (int i = 0; i < 6; ++i)
            put(*this, editor.mappable<KRUi::Dial>(std::uint32_t(controls[i].target), controls[i].model),
                i == 0 ? cell(0, row) : std::any());
        for (int i = 0; i < 6; ++i) {
            Control const& c = controls[i];
            std::uint32_t const target = std::uint32_t(c.target);
            // Both branches are converted to the common component reference because the two slider
            // types differ and a conditional expression needs one type.
            KRLib::Ref<KRUi::Component> const slider =
                c.time ? KRLib::Ref<KRUi::Component>(
                             editor.mappable<LabeledTimeSlider>(target, c.label, c.model, SliderWidth))
                       : KRLib::Ref<KRUi::Component>(editor.mappable<LabeledSlider>(target, c.label, c.model, SliderWidth));
            put(*this, slider, i == 0 ? cell(0, row + 1) : std::any());
        }
    };
    // Each call fills two rows: this one takes 1 for dials and 2 for sliders, the curves go in row
    // 3, and the output block takes 4 and 5, which leaves row 6 for the rest. Inserting a row
    // means moving all the later numbers.
    rows(envelope, 1);
    Control const shapes[] = {{curves[0], Mapped::AEG_Attack_Curve, "Crv"},
                              {curves[1], Mapped::AEG_Decay_1_Curve, "Crv"},
                              {curves[2], Mapped::AEG_Decay_2_Curve, "Crv"},
                              {curves[3], Mapped::AEG_Release_Curve, "Crv"}};
    // Puts each curve under its own time: Attack in column 0, Decay 1 in 1, Decay 2 in 3 and
    // Release in 5. Columns 2 and 4 hold Level 2 and Sustain, which have no curve. The order must
    // match `shapes`.
    int const shapeColumns[] = {0, 1, 3, 5};
    for (int i = 0; i < 4; ++i)
        put(*this,
            editor.mappable<LabeledSlider>(std::uint32_t(shapes[i].target), shapes[i].label, shapes[i].model,
                                           SliderWidth),
            cell(shapeColumns[i], 3));
    rows(output, 4);

    put(*this, label("Vel.Off."), cell(1, 6));
    put(*this, editor.mappable<KRUi::TextSlider>(std::uint32_t(Mapped::VelocityOffset), offset, SliderWidth, DoubleClick));
    // Off is "Held", on is "All"; the face names the mode.
    auto glideOn = flag(
        slot, [&sound] { return sound.glideMode == GlideMode::All; },
        [&sound](bool on) { sound.glideMode = on ? GlideMode::All : GlideMode::Held; });
    // The label has its own model over the same field that the button's flag writes, so its text
    // comes from the glide mode itself; listening for sound changes covers edits made elsewhere.
    auto face = KRLib::make_ref<KRUi::Label>(plain<Glide>(slot, sound.glideMode), 0u, KRUi::StyleFlags(0));
    auto mode = editor.listen(KRLib::make_ref<KRUi::Button>(glideOn, face, KRUi::Button::Toggle), Editor::State::Sound);
    mode->tooltip(GlideTip);
    put(*this, mode);
    put(*this, label("Vel.Crv."));
    using CurveButton = ModCurveButton<QX::SoundParams, ZEZuvu::Modulation::Curve::VelMapping>;
    using CurveEditor = ModCurveEditor<QX::SoundParams, ZEZuvu::Modulation::Curve::VelMapping>;
    QX::SoundParams* owner = &sound;
    // The pop-up's edits are steps of this sound: before each, the sound
    // becomes the anchor the step's snapshot covers, as it does for the
    // section's other controls. The selection may have moved off the sound
    // shown here, and a curve chosen then changed without a step.
    SoundEditor* shown = &editor;
    auto maker = [shown](Editor& ed, CurveButton::Accessor const& accessor, bool inherit) {
        auto panel = KRLib::make_ref<CurveEditor>(ed, accessor, inherit);
        // The hook holds the sound editor and not this panel, so that editor has to exist for as
        // long as the pop-up can still edit.
        panel->controls().beforeEdit = [shown] { shown->select(); };
        return KRLib::Ref<KRUi::Component>(panel);
    };
    // The accessor returns the sound's own curve reference anew on each call, so a curve replaced
    // in the meantime is picked up and no stale copy is edited.
    auto curve = KRLib::make_ref<CurveButton>(
        slot, [owner]() -> ZEZuvu::Modulation::Curve::VelCurveRef& { return owner->velocityCurve; }, true,
        KRUi::StyleFlags(0), maker);
    curve->tooltip("Velocity curve");
    // Just the alignment is set; the position stays at its default so that the button follows its
    // label in the row.
    KRUi::GridBagContraints at;
    at.align = KRUi::Align(1 | 16);
    put(*this, curve, std::any(at));
}

SoundEditor::AegPanel::~AegPanel() = default;

} // namespace QX::Ui
