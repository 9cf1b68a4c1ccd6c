// The live side of the sampling editor: switches that set the recorder at
// once and follow what the render thread does with them, meters that
// follow the input, settings that come back with the view state, and
// sampling presets that store and recall the settings.
#include "editor/presets/presetbrowser.h"
#include "tests/editor/sampling/samplingfixture.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

using namespace samplingfixture;
using QX::SamplerPreset;

namespace {

// Writes the input for the recording tests into the rig's own temporary folder, at the sample rate
// of the rig's render context.
std::filesystem::path loud(SamplingRig& rig) {
    std::filesystem::path const wav = rig.temp.dir / "loud.wav";
    writeTones(wav, {{69, 0, 48000}}, 48000, rig.q->context().samplerate);
    return wav;
}

} // namespace

TEST(SamplerEditorLive, SwitchesSetTheRecorderAtOnceAndFollowIt) {
    SamplingRig rig;
    // Pairs each switch with the recorder's getter for it. The getter is a member function
    // pointer, so one loop can click a control and ask the recorder itself, not just the button.
    struct Case {
        Control control;
        bool (QX::Sampler::*flag)() const;
    };
    Case const cases[] = {{Control::Listen, &QX::Sampler::listen}, {Control::Trigg, &QX::Sampler::trigg},
                          {Control::Ctrl, &QX::Sampler::ctrl},     {Control::Note, &QX::Sampler::note},
                          {Control::Thres, &QX::Sampler::thres}};
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.control));
        rig.click(c.control);
        EXPECT_TRUE((rig.sampler().*c.flag)());
        EXPECT_TRUE(rig.on(c.control));
        EXPECT_TRUE(rig.sampler().registered()) << "a switch on arms the recorder";
        // The second click also returns the recorder to its idle state, so the next case does not
        // find it armed by this one.
        rig.click(c.control);
        EXPECT_FALSE((rig.sampler().*c.flag)());
    }
    EXPECT_FALSE(rig.ui.queue().hasUndo());

    // With the meters already above the threshold, arming it starts a take
    // at the next block, by itself: the buttons follow the render.
    rig.feed(loud(rig));
    // Meter and fader share one scale, so a level can be turned directly into a fader position. A
    // level of 0.1 is -20 dB, 40 of the 66 dB above the bottom, or about 60606.
    rig.number(Control::Threshold).typeValue(QX::Ui::sampler_bindings::meter_position(0.1f));
    // The meters stand still unless something listens, so listening has to run for a few blocks
    // before the level can exceed the threshold.
    rig.click(Control::Listen);
    rig.play(3);
    // Without a level above the threshold the take would not start, and the checks below would
    // fail for a misleading reason.
    ASSERT_GT(rig.sampler().level(0), 0.1f);
    rig.click(Control::Thres);
    EXPECT_TRUE(rig.sampler().listen()) << "the listen getter also reports the armed threshold";
    // One block is enough: the render sees the level, clears the threshold switch and starts the
    // take. Both buttons then change without a click.
    rig.play(1);
    EXPECT_FALSE(rig.sampler().thres());
    EXPECT_TRUE(rig.sampler().sample());
    EXPECT_FALSE(rig.on(Control::Thres));
    EXPECT_TRUE(rig.on(Control::Sample));
    TestImage const shot = rig.win.shot("sampler-editor-recording");
    KRUi::Component const& record = rig.control(Control::Sample);
    EXPECT_GT(countPixels(shot, record.localToFrame(record.area()), isInk), 0) << "the switch on shows its mark";
    rig.click(Control::Sample);
    // Recording ends in the render as well, so a block has to be played after the click before the
    // recorder reports it.
    rig.play(1);
    EXPECT_FALSE(rig.sampler().recording());
}

TEST(SamplerEditorLive, MetersFollowTheRecordedBusWhileListening) {
    SamplingRig rig;
    rig.feed(loud(rig));
    rig.play(4);
    // The sound is already playing at this point, so a reading of 0 comes from the meters being
    // off and not from silence.
    EXPECT_EQ(rig.shown(Control::Meter1), 0) << "the meters run only while something listens";
    TestImage const silent = rig.win.shot("sampler-editor-meters-off");
    rig.click(Control::Listen);
    rig.play(4);
    // A sine of amplitude 0.5: at most -6 dB, and well above silence.
    for (Control c : {Control::Meter1, Control::Meter2}) {
        SCOPED_TRACE("a mono input feeds both channels");
        // The 10 units of slack absorb rounding in the conversion; on a scale of 100000 for 66 dB
        // they are less than 0.01 dB.
        EXPECT_LE(rig.shown(c), QX::Ui::sampler_bindings::meter_position(0.5f) + 10);
        EXPECT_GT(rig.shown(c), QX::Ui::sampler_bindings::meter_position(0.1f));
    }
    TestImage const lit = rig.win.shot("sampler-editor-meters-on");
    KRUi::Component const& meter = rig.control(Control::Meter1);
    KRUi::Rect const r = meter.localToFrame(meter.area());
    int changed = 0;
    // Counts the pixels inside the meter that differ by more than a small tolerance between the
    // two shots, so the drawing is checked and not only the value behind it.
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) changed += !nearColor(silent.at(x, y), lit.at(x, y), 8);
    EXPECT_GT(changed, 20) << "the lit part of the meter is drawn";
    rig.click(Control::Listen);
    // Once nothing listens any more the meter must fall back to 0 instead of holding its last
    // level.
    rig.play(2);
    EXPECT_EQ(rig.shown(Control::Meter1), 0);
}

TEST(SamplerEditorLive, TheViewStateBringsBackTheTaggedSettingsOnly) {
    // Declared outside the block so that it outlives the first rig. The second rig starts from
    // defaults and knows nothing but these bytes.
    std::vector<std::uint8_t> saved;
    {
        SamplingRig rig;
        QX::Sampler& s = rig.sampler();
        rig.click(Control::Resample);
        auto& axis = dynamic_cast<KRUi::Menu&>(rig.control(Control::Axis2));
        // The third entry of the axis menu holds the controller list, and entry 7 in it is
        // controller 7.
        axis.select(axis.entries[2]->submenu->entries[7].get(), true);
        rig.type(Control::Hold, "300 ms");
        rig.type(Control::LayoutLowKey, "36");
        rig.click(Control::Mono);
        rig.click(Control::Listen);
        rig.click(Control::Layout);
        rig.type(Control::NamePattern, "Gone {K}");
        rig.number(Control::Threshold).typeValue(60000);
        // The trigger channel and key are set on the recorder directly and have to come back from
        // the saved state like the settings changed through controls.
        s.triggerChannel = 3;
        s.triggerKey = 48;
        rig.win.run();
        saved = rig.panel->saveBlob();
    }
    SamplingRig rig;
    rig.panel->restoreBlob(saved);
    rig.win.run();
    QX::Sampler const& s = rig.sampler();
    EXPECT_EQ(s.mode, SamplerPreset::Mode::Resample);
    EXPECT_TRUE(rig.control(Control::Hold).enabled()) << "the generator follows the restored mode";
    EXPECT_EQ(s.sequence.axes[2].type, SamplerPreset::MidiAxis::Type::CC) << "a controller axis reads back";
    EXPECT_EQ(s.sequence.axes[2].ctrl.number, 7);
    EXPECT_EQ(s.sequence.Hold.value(), 300.0f);
    EXPECT_EQ(s.bounds.lowKey, 36);
    EXPECT_EQ(s.NumChannels.value(), 1);
    EXPECT_TRUE(s.listen());
    // The position is stored as a linear factor and converted back, which may cost a unit or so,
    // hence the tolerance.
    EXPECT_NEAR(double(rig.shown(Control::Threshold)), 60000.0, 10.0);
    EXPECT_EQ(s.triggerChannel, 3);
    EXPECT_EQ(s.triggerKey, 48);
    // No tags: the pattern and the post-processing options start afresh.
    EXPECT_EQ(s.NameTemplate, "New Sample {R}");
    EXPECT_FALSE(s.Layout);
}

TEST(SamplerEditorLive, PresetsStoreAndRecallTheSettingsButNotTheLiveState) {
    {
        SamplingRig rig;
        QX::Sampler& s = rig.sampler();
        QX::Ui::PresetBrowser& presets = rig.panel->presets();
        rig.click(Control::MidiGen);
        rig.type(Control::HighKey, "96");
        rig.type(Control::LayoutHighKey, "100");
        rig.type(Control::NamePattern, "Kept {K}");
        rig.win.click(middle(presets.createButton()));
        rig.win.run();
        // Creating a preset also selects it. The row is kept so that the same preset can be chosen
        // again after the settings have moved away from it.
        QX::Ui::PresetBrowser::Row const made = presets.selected();
        ASSERT_NE(made, QX::Ui::PresetBrowser::NoRow);
        // The star means that the selected preset is not saved or that the current settings differ
        // from it; it disappears once the two agree again.
        EXPECT_EQ(presets.shownText(), "New Preset*") << "unsaved";
        rig.win.click(middle(presets.saveButton()));
        rig.win.run();
        EXPECT_EQ(presets.shownText(), "New Preset");

        // Other settings, other live state; choosing the preset brings the settings back.
        rig.click(Control::Record);
        rig.type(Control::HighKey, "50");
        rig.type(Control::LayoutHighKey, "60");
        rig.click(Control::Listen);
        s.triggerKey = 40;
        EXPECT_EQ(presets.shownText(), "New Preset*") << "the settings differ from it";
        // Selecting a row that is already selected must still apply it, since the settings have
        // changed in the meantime.
        presets.select(made);
        rig.win.run();
        EXPECT_EQ(s.mode, SamplerPreset::Mode::MidiGen);
        EXPECT_EQ(s.sequence.axes[0].Hi, 96);
        EXPECT_EQ(s.bounds.highKey, 100) << "a preset made here keeps its layout limits";
        EXPECT_EQ(s.NameTemplate, "Kept {K}");
        EXPECT_TRUE(s.listen()) << "live state stays";
        EXPECT_EQ(s.triggerKey, 40);
        EXPECT_EQ(rig.shown(Control::HighKey), 96) << "the views re-read";
        EXPECT_TRUE(rig.on(Control::MidiGen));
        EXPECT_TRUE(rig.control(Control::Gap).enabled());
        EXPECT_EQ(presets.shownText(), "New Preset");
        // Written directly to the recorder, so that only the comparison behind the star is tested.
        s.bounds.highKey = 90;
        EXPECT_EQ(presets.shownText(), "New Preset") << "the layout limits are no part of the comparison";
        rig.win.shot("sampler-editor-preset");
    }
    // Read again from its file: the settings, and the default layout limits.
    SamplingRig rig;
    auto const& store = QX::Ui::presets(rig.ui).samplerPresets();
    // The preset is looked up by name, because its row in a freshly loaded list is not known. If
    // it is missing the loop stops at the list's size, which the assertion catches before the row
    // is used.
    std::size_t row = 0;
    while (row < store.size() && store.at(row).name != "New Preset") ++row;
    ASSERT_LT(row, store.size());
    rig.panel->presets().select(QX::Ui::PresetBrowser::Row(row));
    rig.win.run();
    QX::Sampler const& s = rig.sampler();
    EXPECT_EQ(s.mode, SamplerPreset::Mode::MidiGen);
    EXPECT_EQ(s.sequence.axes[0].Hi, 96);
    EXPECT_EQ(s.NameTemplate, "Kept {K}");
    EXPECT_EQ(s.bounds.highKey, 127) << "files do not store the layout limits";
}
