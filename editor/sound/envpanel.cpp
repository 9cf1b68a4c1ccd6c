/*
 * Builds the editor page of one modulation envelope: a curve view on top, labelled sliders below.
 * The constructor makes the parameter models once and gives the same objects to the view and the
 * sliders, so both edit the same values. Slider targets count upward from first, so another
 * envelope needs only another base.
 */
#include "editor/sound/soundmodels.h"
#include "editor/sound/soundpanels.h"

#include "plugin/uikit/envelopeview.h"

namespace QX::Ui {

SoundEditor::EnvPanel::EnvPanel(SoundEditor& editor, QX::SoundParams&, ZEZuvu::Modulation::Env::ModParams& env,
                                std::uint32_t first)
    : KRUi::Panel(KRLib::make_ref<KRUi::GridBagLayout2>(KRUi::Align(10), 5, KRUi::Point(5, 5)), KRUi::ResizeBoth) {
    using namespace sound_models;
    styleclass({"sound-editor", "env-editor"});
    SlotEditor& slot = editor.slot();

    std::shared_ptr<KRUi::NumberModel> const amount = field(slot, env.amplitude);
    std::shared_ptr<KRUi::NumberModel> levels[4], times[3], curves[3];
    for (std::size_t k = 0; k < 3; ++k) {
        levels[k] = field(slot, env.levels[k]);
        times[k] = remapped(field(slot, env.times[k]), TimePower);
        curves[k] = field(slot, env.shapes[k]);
    }
    // Three segments join four points, so the last level stands outside the loop and its point
    // gets no time or curve.
    levels[3] = field(slot, env.levels[3]);

    using ZEZuvu::Uix::EnvPoint;
    auto view = KRLib::make_ref<ZEZuvu::Uix::EnvView>(
        std::vector<EnvPoint>{{levels[0], times[0], curves[0]},
                              {levels[1], times[1], curves[1]},
                              {levels[2], times[2], curves[2]},
                              {levels[3], nullptr, nullptr}},
        2u);
    view_ = view.get();
    put(*this, view, tall_cell(0, 0, 4));
    editor.bracket(*view);

    // The targets run amount, then level, time and curve of each segment, then the last level.
    struct Slider {
        int column, row;
        char const* text;
        std::shared_ptr<KRUi::NumberModel> model;
        std::uint32_t offset;
    };
    // After Amp at 0 and Level 0 at 1, segment k (from 0) has its end level at 2 + 3k, time at 3 +
    // 3k and curve at 4 + 3k. For k = 2 that gives Level 3, Time 3 and Crv 3 the offsets 8, 9 and
    // 10.
    Slider const sliders[] = {
        {0, 1, "Amp", amount, 0},      {1, 1, "Time 1", times[0], 3},  {2, 1, "Time 2", times[1], 6},
        {3, 1, "Time 3", times[2], 9}, {0, 2, "Level 0", levels[0], 1}, {1, 2, "Level 1", levels[1], 2},
        {2, 2, "Level 2", levels[2], 5}, {3, 2, "Level 3", levels[3], 8}, {1, 3, "Crv 1", curves[0], 4},
        {2, 3, "Crv 2", curves[1], 7}, {3, 3, "Crv 3", curves[2], 10},
    };
    for (Slider const& s : sliders) {
        // Compares pointers, not values: a time wrapped in a second model would get the plain
        // slider.
        bool const time = s.model == times[0] || s.model == times[1] || s.model == times[2];
        KRLib::Ref<KRUi::Component> const slider =
            time ? KRLib::Ref<KRUi::Component>(editor.mappable<LabeledTimeSlider>(first + s.offset, s.text, s.model, SliderWidth))
                 : KRLib::Ref<KRUi::Component>(editor.mappable<LabeledSlider>(first + s.offset, s.text, s.model, SliderWidth));
        put(*this, slider, cell(s.column, s.row));
    }
}

SoundEditor::EnvPanel::~EnvPanel() = default;

} // namespace QX::Ui
