// The sampling editor shows and edits its recorder: every setting reads and
// writes its field with its range and scale, setting edits make no undo
// step but reach every view, the mode switches the generator section, and
// the live switches and meters follow what the render thread does.
#include "editor/sampling/samplerbindings.h"
#include "tests/editor/sampling/samplingfixture.h"
#include "ui/menu.h"

#include <gtest/gtest.h>

using namespace samplingfixture;
using QX::SamplerPreset;
using AxisType = SamplerPreset::MidiAxis::Type;

namespace {

// The controls that work only in the two modes that play a sequence, MidiGen and Resample. The
// tests compare the count with a literal 15, so a control added here changes those numbers as
// well.
constexpr Control Generator[] = {Control::Axis1, Control::Axis2,   Control::Test,    Control::HighKey, Control::High1,
                                 Control::High2, Control::Hold,    Control::LowKey,  Control::Low1,    Control::Low2,
                                 Control::Release, Control::KeyStep, Control::Steps1, Control::Steps2, Control::Gap};

int enabledGenerators(SamplingRig const& rig) {
    int n = 0;
    // enabled() counts as 0 or 1 in the sum, so the result is 0 when the whole section is greyed
    // and 15 when all of it is usable.
    for (Control c : Generator) n += rig.control(c).enabled();
    return n;
}

} // namespace

TEST(SamplerEditor, DefaultsReadInTheWidgetsScales) {
    SamplingRig rig;
    struct Case {
        Control control;
        long long shown;
    };
    // Times are shown in hundredths of a millisecond, so a hold of 100000 is 1000 ms. The
    // threshold fader runs from 0 to 100000 over -60 dB to +6 dB, evenly in decibels; 0 dB
    // therefore lies at 60 / 66 of the way, which is 90909.
    Case const cases[] = {
        {Control::HighKey, 87}, {Control::LowKey, 24},  {Control::KeyStep, 3},      {Control::High1, 127},
        {Control::Low1, 0},     {Control::Steps1, 1},    {Control::High2, 127},      {Control::Low2, 0},
        {Control::Steps2, 1},   {Control::Hold, 100000}, {Control::Release, 50000},  {Control::Gap, 25000},
        {Control::Record, 1},   {Control::MidiGen, 0},   {Control::Resample, 0},     {Control::Threshold, 90909},
        {Control::Mono, 0},     {Control::Layout, 0},    {Control::LayoutHighKey, 127}, {Control::LayoutLowVel, 0},
        {Control::Listen, 0},   {Control::Sample, 0},    {Control::Meter1, 0},
    };
    for (Case const& c : cases) {
        // A failure then names the control by its enum value, since all cases share the same two
        // lines.
        SCOPED_TRACE(int(c.control));
        EXPECT_EQ(rig.shown(c.control), c.shown);
    }
    EXPECT_EQ(rig.panel->model(Control::NamePattern)->value().text(), "New Sample {R}");
    EXPECT_EQ(rig.panel->model(Control::Axis1)->value().text(), "Vel");
    EXPECT_EQ(rig.panel->model(Control::Axis2)->value().text(), "None");
    EXPECT_EQ(rig.panel->model(Control::ThresholdText)->value().text(), "0 dB");
    EXPECT_EQ(enabledGenerators(rig), 0) << "Record plays no sequence";
    rig.win.shot("sampler-editor-record");
}

TEST(SamplerEditor, ModeButtonsSwitchTheGeneratorSectionAndNeverClearTheMode) {
    SamplingRig rig;
    rig.click(Control::MidiGen);
    EXPECT_EQ(rig.sampler().mode, SamplerPreset::Mode::MidiGen);
    EXPECT_EQ(enabledGenerators(rig), 15);
    EXPECT_TRUE(rig.on(Control::MidiGen));
    EXPECT_FALSE(rig.on(Control::Record));
    TestImage const shot = rig.win.shot("sampler-editor-midi-gen");
    // The enabled "Test" button is drawn in ink, no longer greyed.
    KRUi::Rect const test = rig.control(Control::Test).localToFrame(rig.control(Control::Test).area());
    EXPECT_GT(countPixels(shot, test, isInk), 0);

    // The three mode buttons behave as one choice: a second click on the active one must not
    // switch it off, as it would with an ordinary toggle.
    rig.click(Control::MidiGen);
    EXPECT_EQ(rig.sampler().mode, SamplerPreset::Mode::MidiGen) << "the current mode's button keeps it";
    rig.click(Control::Resample);
    EXPECT_EQ(rig.sampler().mode, SamplerPreset::Mode::Resample);
    EXPECT_EQ(enabledGenerators(rig), 15);
    rig.click(Control::Record);
    EXPECT_EQ(rig.sampler().mode, SamplerPreset::Mode::Record);
    EXPECT_EQ(enabledGenerators(rig), 0);
    EXPECT_FALSE(rig.ui.queue().hasUndo()) << "settings are no part of the history";
}

TEST(SamplerEditor, SettingGesturesWriteTheRecorderWithoutAnUndoStep) {
    SamplingRig rig;
    // The key, step and hold fields are disabled in Record mode, so the generator has to be
    // switched on before anything can be typed into them.
    rig.click(Control::MidiGen);
    // Taken after the mode change and compared once at the end: an empty difference means that no
    // gesture touched the bank, only the recorder.
    editorfixture::BankImage const before(rig.bank());
    struct Case {
        char const* name;
        std::function<void(SamplingRig&)> gesture;
        std::function<bool(QX::Sampler const&)> stored;
    };
    // All cases run in order on one rig, so later ones start from what earlier ones stored. Typed
    // text is parsed with its unit and limited to the field's range: a key step of 30 is stored as
    // 24.
    std::vector<Case> const cases{
        {"high key typed", [](SamplingRig& r) { r.type(Control::HighKey, "72"); },
         [](QX::Sampler const& s) { return s.sequence.axes[0].Hi == 72; }},
        {"key step typed above its range", [](SamplingRig& r) { r.type(Control::KeyStep, "30"); },
         [](QX::Sampler const& s) { return s.sequence.axes[0].Step == 24; }},
        {"hold typed", [](SamplingRig& r) { r.type(Control::Hold, "250 ms"); },
         [](QX::Sampler const& s) { return s.sequence.Hold.value() == 250.0f; }},
        {"layout switched", [](SamplingRig& r) { r.click(Control::Layout); },
         [](QX::Sampler const& s) { return s.Layout; }},
        {"mono switched", [](SamplingRig& r) { r.click(Control::Mono); },
         [](QX::Sampler const& s) { return s.NumChannels.value() == 1; }},
        {"name pattern typed", [](SamplingRig& r) { r.type(Control::NamePattern, "Take {K}"); },
         [](QX::Sampler const& s) { return s.NameTemplate == "Take {K}"; }},
        {"threshold fader wheeled down",
         [](SamplingRig& r) {
             // The threshold starts at 0 dB, a factor of 1.0, so any movement down stores a value
             // below 1.0.
             r.win.wheel(middle(r.control(Control::Threshold)), -3);
             r.win.run();
         },
         [](QX::Sampler const& s) { return s.Threshold.value() < 1.0f; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.gesture(rig);
        EXPECT_TRUE(c.stored(rig.sampler()));
        EXPECT_FALSE(rig.ui.queue().hasUndo());
        // A transaction left open by one gesture would swallow the edits that follow, so this is
        // checked after each case and not just at the end.
        EXPECT_FALSE(rig.ui.editing()) << "every gesture closed its transaction";
    }
    EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    // The text field shows the fader's threshold in decibels.
    auto const& field = dynamic_cast<KRUi::TextField&>(rig.control(Control::ThresholdText));
    // Only the fader was moved. The widget's own text is compared with the model to show that the
    // second view of the same value was refreshed too.
    EXPECT_EQ(field.shownText(), rig.panel->model(Control::ThresholdText)->value().text());
    EXPECT_NE(field.shownText(), "0 dB");
}

TEST(SamplerEditor, IntegerAndTextViewsClampAndScale) {
    SamplingRig rig;
    QX::Sampler& s = rig.sampler();
    // Axis 0 is the key axis. The controls Axis1 and Axis2 belong to entries 1 and 2 of the same
    // array.
    auto& key = s.sequence.axes[0];
    // Each case separates what is shown from what is stored, because the two may differ: a stored
    // step of 30 reads as 24 yet stays 30. Cases that set the field by hand have nothing left to
    // check in storage and simply return true.
    struct Case {
        char const* name;
        std::function<void()> store; // the recorder's value, or a write through the model
        Control control;
        long long shown;
        std::function<bool()> stored;
    };
    // Reading a time cuts off instead of rounding, so 123.456 ms shows as 12345. Writing limits
    // it: 20000000 hundredths are 200000 ms, stored as the maximum of 100000 ms and shown as
    // 10000000. The threshold passes through a conversion to a linear factor and back, so it can
    // read one lower than written: 90909 comes back as 90908 and 100000 as 99999.
    std::vector<Case> const cases{
        {"a stored key step of 0 shows as 1", [&] { key.Step = 0; }, Control::KeyStep, 1, [] { return true; }},
        {"a stored key step of 30 shows as 24", [&] { key.Step = 30; }, Control::KeyStep, 24, [] { return true; }},
        {"a negative key step shows as 24", [&] { key.Step = -1; }, Control::KeyStep, 24, [] { return true; }},
        {"key step text 0 stores 1", [&] { rig.number(Control::KeyStep).value(KRUi::Value(std::string("0"))); },
         Control::KeyStep, 1, [&] { return key.Step == 1; }},
        {"key step text 30 stores 24", [&] { rig.number(Control::KeyStep).value(KRUi::Value(std::string("30"))); },
         Control::KeyStep, 24, [&] { return key.Step == 24; }},
        // The integer view stores as every byte field does: unclamped, so
        // the step reads 24 while 30 stays stored.
        {"key step 30 through the integer view stores 30", [&] { rig.number(Control::KeyStep).typeValue0(30); },
         Control::KeyStep, 24, [&] { return key.Step == 30; }},
        {"key step 200 through the integer view stores 0", [&] { rig.number(Control::KeyStep).typeValue0(200); },
         Control::KeyStep, 1, [&] { return key.Step == 0; }},
        {"key step 7 through the integer view", [&] { rig.number(Control::KeyStep).typeValue0(7); },
         Control::KeyStep, 7, [&] { return key.Step == 7; }},
        {"a negative stored key reads 0", [&] { key.Hi = -5; }, Control::HighKey, 0, [] { return true; }},
        {"a velocity position of 100", [&] { rig.number(Control::High1).typeValue(100); }, Control::High1, 100,
         [&] { return s.sequence.axes[1].Hi == 100; }},
        {"123.456 ms in hundredths", [&] { s.sequence.Hold = 123.456f; }, Control::Hold, 12345, [] { return true; }},
        {"12345 hundredths", [&] { rig.number(Control::Hold).typeValue0(12345); }, Control::Hold, 12345,
         [&] { return std::fabs(s.sequence.Hold.value() - 123.45f) < 1e-3f; }},
        {"a time beyond its range", [&] { rig.number(Control::Gap).typeValue0(20000000); }, Control::Gap, 10000000,
         [&] { return s.sequence.Gap.value() == 100000.0f; }},
        {"the threshold fader at 0 is -60 dB", [&] { rig.number(Control::Threshold).typeValue(0); },
         Control::Threshold, 0, [&] { return std::fabs(s.Threshold.value() - 0.001f) < 1e-6f; }},
        {"the threshold fader at 90909", [&] { rig.number(Control::Threshold).typeValue(90909); }, Control::Threshold,
         90908, [&] { return std::fabs(s.Threshold.value() - 0.99998f) < 1e-5f; }},
        {"the threshold at the top", [&] { rig.number(Control::Threshold).typeValue(100000); }, Control::Threshold,
         99999, [&] { return std::fabs(s.Threshold.value() - 1.99526f) < 1e-4f; }},
        {"two channels", [&] { s.NumChannels = 2; }, Control::Mono, 0, [] { return true; }},
        {"mono on", [&] { rig.number(Control::Mono).typeValue(1); }, Control::Mono, 1,
         [&] { return s.NumChannels.value() == 1; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        // Several cases write the recorder's field directly, past the model, so the views have to
        // be told before they are compared.
        rig.ui.notify();
        EXPECT_EQ(rig.shown(c.control), c.shown);
        EXPECT_TRUE(c.stored());
    }
    // Writing to a meter throws instead of being ignored, so a wrong binding is noticed at once.
    EXPECT_THROW(rig.number(Control::Meter1).typeValue0(5), std::runtime_error) << "meters are read-only";
}

TEST(SamplerEditor, AxisMenusOfferNoneVelocityAndEveryController) {
    SamplingRig rig;
    auto& menu = dynamic_cast<KRUi::Menu&>(rig.control(Control::Axis2));
    // The entries are indexed right below, so a wrong count must stop the test here.
    ASSERT_EQ(menu.entries.size(), 3u);
    EXPECT_EQ(menu.entries[0]->title(), "None");
    EXPECT_EQ(menu.entries[1]->title(), "Vel");
    ASSERT_TRUE(menu.entries[2]->submenu);
    auto& controllers = *menu.entries[2]->submenu;
    // One entry for each controller from 0 to 127, in order, so the position in the submenu is the
    // controller number.
    ASSERT_EQ(controllers.entries.size(), 128u);
    EXPECT_EQ(controllers.splitCount, 32);
    EXPECT_EQ(controllers.numberingWidth, 3);
    // The choice goes through the top menu although the entry belongs to its submenu, just as a
    // user's pick from the nested list would.
    menu.select(controllers.entries[7].get(), true);
    auto const& axis = rig.sampler().sequence.axes[2];
    EXPECT_EQ(axis.type, AxisType::CC);
    EXPECT_EQ(axis.ctrl.number, 7);
    EXPECT_EQ(controllers.entries[7]->title(), rig.panel->model(Control::Axis2)->value().text())
        << "entries show the controller's name";
    // The text is compared again after the window has run, to show that refreshing the views does
    // not alter the choice.
    rig.win.run();
    EXPECT_EQ(rig.panel->model(Control::Axis2)->value().text(), controllers.entries[7]->title());
    EXPECT_FALSE(rig.ui.queue().hasUndo());

    // The text form reads back: a type name, or a controller's name.
    struct Case {
        std::string text;
        AxisType type;
        int ctrl;
    };
    // The expected names are taken from the menu itself, so the test does not depend on their
    // wording. A controller is accepted both by its bare name and with "CC" and a line break in
    // front.
    for (Case const& c : {Case{"Vel", AxisType::Vel, 128}, Case{"None", AxisType::None, 128},
                          Case{controllers.entries[11]->title(), AxisType::CC, 11},
                          Case{"CC\n" + controllers.entries[1]->title(), AxisType::CC, 1}}) {
        SCOPED_TRACE(c.text);
        rig.panel->model(Control::Axis1)->value(KRUi::Value(c.text));
        EXPECT_EQ(rig.sampler().sequence.axes[1].type, c.type);
        if (c.type == AxisType::CC) {
            EXPECT_EQ(rig.sampler().sequence.axes[1].ctrl.number, c.ctrl);
        }
    }
    // Text that is neither a type nor a controller name is refused with an exception, not quietly
    // read as None.
    EXPECT_THROW(rig.panel->model(Control::Axis1)->value(KRUi::Value(std::string("Sideways"))), std::invalid_argument);
}
