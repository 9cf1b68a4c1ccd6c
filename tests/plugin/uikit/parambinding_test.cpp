// Widgets bound to a plug-in's host parameters through polled parameter
// models: a value the host sets reaches the widget at the next idle tick,
// and a widget the user drags sets the parameter and tells the host the
// gesture (begin, changes, end) as the plug-in's host adapter hears it.
// Labelled widgets show their label at rest and their value around use.
#include "plugin/audioplugin.h"
#include "plugin/plugineditorui.h"
#include "plugin/uikit/labeled.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/plugin/uikit/paramkinds.h"
#include "tests/support/widgetwindow.h"
#include "ui/fader.h"
#include "ui/label.h"
#include "ui/textslider.h"

#include "foundation/productinfo.h"
#include "tests/plugin/testhost.h"

#include <gtest/gtest.h>

#include <ratio>

using namespace ZEZuvu;
using namespace ZEZuvu::Uix;
using KRUi::Point;
using KRUi::Rect;

namespace {

using PbGain = paramkinds::Gain;
using PbTranspose = paramkinds::Transpose;
using PbSwitch = paramkinds::Switch;
using PbLevel = paramkinds::Level;
using PbTable = paramkinds::Table;

// A plug-in whose host parameters are a gain (continuous), a transposition
// (indexed), a switch (boolean) and a level (reached as a variant); any
// change of them moves the editor's poll source, as the automation map does.
class PbPlugin final : public AudioPlugin {
public:
    // Built on AudioPlugin itself with no busses, because these tests call the plug-in directly
    // with no Audio Unit around it. The indexes 0 to 3 must agree with pbModel and pbKinds.
    PbPlugin()
        : AudioPlugin(Type::Instrument, std::make_shared<PbTable>(), Busses{}, 0,
                      KRLib::ProductInfo("Binding", "Vendor", 1, 0, 0), 0, Flags{}, 0, 0) {
        registerAutomation(0, KRLib::make_ref<WrapParamAsParameter<PbGain>>(KRLib::Ref<ParameterGroup>(), gain, "Gain"));
        registerAutomation(1, KRLib::make_ref<WrapParamAsParameter<PbTranspose>>(KRLib::Ref<ParameterGroup>(), transpose, "Transpose"));
        registerAutomation(2, KRLib::make_ref<WrapParamAsParameter<PbSwitch>>(KRLib::Ref<ParameterGroup>(), on, "On"));
        registerAutomation(3, KRLib::make_ref<WrapParamAsParameter<PbLevel>>(KRLib::Ref<ParameterGroup>(), level, "Level"));
    }
    // Marks that something moved, whichever parameter it was; the models read their values at the
    // next tick. Without this call a value set by the host would not reach the widgets.
    void onParameterChange(int) override { poller.changed(); }

    PbGain gain{0.f};
    PbTranspose transpose{std::int8_t(-48)};
    PbSwitch on{false};
    PbLevel level{-1.f};
    // One source serves the models of all four parameters. They are built on it and on the members
    // above, so the plug-in must outlive them.
    IdlePollSource poller;
};

// What the host's parameter listener hears, one word per notification.
class PbHost final : public qxtest::QuietHost {
public:
    explicit PbHost(AudioPlugin* p) : QuietHost(p) {}
    void beginEditParameter(int i) override { heard.push_back("begin " + std::to_string(i)); }
    void endEditParameter(int i) override { heard.push_back("end " + std::to_string(i)); }
    void notifyEditedParameter(int i, double x) override {
        heard.push_back("change " + std::to_string(i));
        // The latest value on the host's 0 to 1 scale. It starts at -1, so a test can tell that no
        // notification came.
        last = x;
    }
    std::string hostname() const override { return "test host"; }
    std::vector<std::string> heard;
    double last = -1;
};

class PbEditor final : public PluginEditorUi {
public:
    explicit PbEditor(AudioPlugin* p) : PluginEditorUi(p, KnobMode::Linear) {}
    KRLib::Ref<KRUi::Frame> createFrame() override { return {}; }
    void destroyFrame() override {}
};

// The skinned editor ties a mappable control's edit bracket to the host
// gesture of its automation index; the same tie, for these widgets.
KRLib::notification_registration pbGestures(KRUi::WidgetEventSource& w, PluginEditorUi& editor, int index) {
    // Events with other codes are ignored. The editor is captured by reference and must outlive
    // the registration; the tests declare it before the registration, so it is destroyed after it.
    return w.addWidgetListener([&editor, index](KRUi::WidgetEvent& e) {
        if (e.code == KRUi::Event::EditBegin) editor.beginEdit(index);
        else if (e.code == KRUi::Event::EditChange) editor.onEdit(index);
        else if (e.code == KRUi::Event::EditEnd) editor.endEdit(index);
    });
}

struct PbKind {
    char const* name;
    int index;
    long long hostHalf; // the position after the host set 0.5
    long long top;      // the position at the fader's top
};

std::shared_ptr<KRUi::NumberModel> pbModel(PbPlugin& p, int index) {
    // The models are returned as NumberModel, so one fader test serves every kind. Index 3 reaches
    // its parameter through the automation entry and not through the level member, which tests the
    // route for a parameter handled as a variant.
    switch (index) {
    case 0: return std::make_shared<PollingValueModel<ParamModel<PbGain&>, IdlePollSource>>(p.poller, p.gain);
    case 1: return std::make_shared<PollingValueModel<ParamModel<PbTranspose&>, IdlePollSource>>(p.poller, p.transpose);
    case 2: return std::make_shared<PollingValueModel<ParamModel<PbSwitch&>, IdlePollSource>>(p.poller, p.on);
    default:
        return std::make_shared<PollingValueModel<VParamModelImpl<VParam&>, IdlePollSource>>(
            p.poller, static_cast<VParam&>(*p.automationAt(3)));
    }
}

// The gain counts from 0 to 100000, so 0.5 lands on 50000. The level starts at -1.f, the bottom of
// its range, so 0.5 brings it to position 0 and the top is 100.
PbKind const pbKinds[] = {
    {"continuous", 0, 50000, 100000},
    {"indexed", 1, 0, 48},
    {"boolean", 2, 1, 1},
    {"variant", 3, 0, 100},
};

} // namespace

TEST(ParamBinding, AHostChangeReachesTheWidgetAtTheNextIdleTick) {
    for (auto const& k : pbKinds) {
        SCOPED_TRACE(k.name);
        auto plugin = KRLib::make_ref<PbPlugin>();
        PbHost host(plugin.get());
        WidgetWindow win(Point(60, 150));
        auto model = pbModel(*plugin, k.index);
        auto& fader = win.put(KRLib::make_ref<KRUi::Fader>(model), Rect(20, 10, 44, 130));
        win.open();
        int reports = 0;
        auto r = model->addChangeListener([&](KRUi::ValueModelEvent const&) { ++reports; });
        // Taken after the window has opened, so that repaints asked for while opening do not
        // count.
        int const paintsBefore = fader.invalidations();

        plugin->parameterChanged(k.index, 0.5); // what the adapter does for AudioUnitSetParameter
        EXPECT_EQ(reports, 0) << "nothing before the tick";
        KRUi::IdleUpdater::shared().tick();
        EXPECT_EQ(reports, 1);
        EXPECT_GT(fader.invalidations(), paintsBefore) << "the fader repaints";
        EXPECT_EQ(model->typeValue(), k.hostHalf);
        KRUi::IdleUpdater::shared().tick();
        EXPECT_EQ(reports, 1) << "an unmoved counter polls nothing";
        win.shot(std::string("param-host-") + k.name);
        EXPECT_TRUE(host.heard.empty()) << "a host change is not sent back";
    }
}

TEST(ParamBinding, ADraggedWidgetSetsTheParameterInsideOneHostGesture) {
    for (auto const& k : pbKinds) {
        SCOPED_TRACE(k.name);
        auto plugin = KRLib::make_ref<PbPlugin>();
        PbHost host(plugin.get());
        PbEditor editor(plugin.get());
        WidgetWindow win(Point(60, 150));
        auto model = pbModel(*plugin, k.index);
        auto& fader = win.put(KRLib::make_ref<KRUi::Fader>(model), Rect(20, 10, 44, 130));
        auto tie = pbGestures(fader, editor, k.index);
        win.open();
        fader.checkComputed();
        // The window takes pointer positions in its own coordinates, so the fader's corner (20,
        // 10) is added to the centre of the handle.
        Point const grip = fader.handleRect().center() + Point(20, 10);
        win.move(grip);
        win.press(grip);
        // Two drags make the gesture span more than one movement. Ending at y -40, above the
        // window, holds the value at its top.
        win.drag(grip - Point(0, 60));
        win.drag(Point(grip.x, -40));
        win.release(Point(grip.x, -40));
        win.run();

        EXPECT_EQ(model->typeValue(), k.top);
        EXPECT_DOUBLE_EQ(plugin->parameter(k.index), 1.0) << "the parameter is at its maximum";
        ASSERT_GE(host.heard.size(), 3u);
        std::string const i = std::to_string(k.index);
        EXPECT_EQ(host.heard.front(), "begin " + i);
        EXPECT_EQ(host.heard.back(), "end " + i);
        for (std::size_t n = 1; n + 1 < host.heard.size(); ++n) EXPECT_EQ(host.heard[n], "change " + i);
        EXPECT_DOUBLE_EQ(host.last, 1.0) << "the host hears the new value";
        win.shot(std::string("param-dragged-") + k.name);
    }
}

TEST(Labeled, ShowsTheLabelAtRestAndTheValueAroundUse) {
    WidgetWindow win(Point(140, 50));
    auto model = std::make_shared<KRUi::SimpleModel<std::string>>(std::string("Saw"));
    auto menu = KRLib::make_ref<LabeledMenu>("Wave", model, 8u, 0u);
    for (char const* n : {"Sine", "Saw", "Square"}) menu->add(KRUi::Menu::Item(KRUi::Value(std::string(n)), 0));
    win.put(menu, Rect(10, 10, 110, 34));
    win.open();
    // Ticks the shared idle updater by hand, so the countdown moves by a known number of steps and
    // the test waits for no real time.
    auto ticks = [&](int n) {
        for (int t = 0; t < n; ++t) KRUi::IdleUpdater::shared().tick();
    };
    struct Step {
        char const* what;
        bool value; // the value is shown afterwards
    };
    // The steps are one running sequence: each starts from the state the one before it left, so
    // they cannot be reordered. Leaving the menu starts a countdown of 25: after 24 ticks the
    // value is still shown, and one more brings the label back. Focus holds the value without a
    // countdown, and losing it starts the 25 again.
    std::vector<std::pair<Step, std::function<void()>>> const steps = {
        {{"at rest", false}, [] {}},
        {{"hovered", true}, [&] { win.move(Point(60, 22)); }},
        {{"left: still shown", true}, [&] { win.leave(); }},
        {{"24 ticks later", true}, [&] { ticks(24); }},
        {{"the 25th tick", false}, [&] { ticks(1); }},
        {{"the value changed", true}, [&] { model->value(KRUi::Value(std::string("Sine"))); }},
        {{"25 ticks later", false}, [&] { ticks(25); }},
        {{"focused", true}, [&] { menu->takeFocus(); }},
        {{"a change while focused keeps no countdown", true}, [&] { model->value(KRUi::Value(std::string("Saw"))); }},
        {{"focus lost: shown for 25 ticks", true}, [&] { menu->releaseFocus(); }},
        {{"then the label", false}, [&] { ticks(25); }},
    };
    for (auto const& [step, act] : steps) {
        SCOPED_TRACE(step.what);
        act();
        win.driver.run(0); // hands out the pointer's events without moving the clock
        EXPECT_EQ(menu->showsValue(), step.value) << menu->countdown() << " " << menu->hasFocus();
    }
    // No countdown is left running, so the next picture shows the label at rest and not a value
    // about to go.
    EXPECT_EQ(menu->countdown(), 0);
    TestImage const rest = win.shot("labeled-menu-rest");
    win.move(Point(60, 22));
    win.run();
    TestImage const hover = win.shot("labeled-menu-hovered");
    EXPECT_GT(differingPixels(rest, hover, 24), 10) << "the label and the value look different";
    // The counted rectangle is the menu's own, drawn in by two pixels on each side, so that its
    // edge is not taken for text.
    EXPECT_GT(countPixels(rest, Rect(12, 12, 108, 32), isInk), 20) << "the label is drawn";
}

TEST(Labeled, ATextSliderOverAHostParameterShowsItsLabelUntilUsed) {
    auto plugin = KRLib::make_ref<PbPlugin>();
    PbHost host(plugin.get());
    PbEditor editor(plugin.get());
    WidgetWindow win(Point(140, 50));
    auto model = pbModel(*plugin, 0);
    auto slider = KRLib::make_ref<Labeled<KRUi::TextSlider>>("Gain", model, 8u);
    EXPECT_TRUE(slider->styleFlags & KRUi::StyleFlag::DoubleClick) << "a double click types a value";
    auto tie = pbGestures(*slider, editor, 0);
    win.put(slider, Rect(10, 10, 110, 34));
    win.open();
    EXPECT_FALSE(slider->showsValue());
    TestImage const rest = win.shot("labeled-slider-rest");

    // The host moves the gain: the value shows for a while, then the label.
    plugin->parameterChanged(0, 0.5);
    // The tick carries the host's value into the model, and the change this reports is what makes
    // the slider show its value.
    KRUi::IdleUpdater::shared().tick();
    EXPECT_TRUE(slider->showsValue());
    TestImage const changed = win.shot("labeled-slider-changed");
    EXPECT_GT(differingPixels(rest, changed, 24), 10);
    for (int t = 0; t < Labeled<KRUi::TextSlider>::ShowTicks; ++t) KRUi::IdleUpdater::shared().tick();
    EXPECT_FALSE(slider->showsValue());

    // A drag up raises it inside one gesture.
    Point const at(60, 22);
    win.move(at);
    win.press(at);
    win.drag(at - Point(0, 20));
    win.release(at - Point(0, 20));
    win.driver.run(0);
    EXPECT_GT(plugin->gain.value(), 1.f);
    ASSERT_GE(host.heard.size(), 3u);
    // The first word is the drag's begin although the host set 0.5 earlier: a host change is not
    // notified back, so it left no word here.
    EXPECT_EQ(host.heard.front(), "begin 0");
    EXPECT_EQ(host.heard.back(), "end 0");
}

TEST(EnumMenu, AMenuOverAPolledEnumerationFollowsAndSetsIt) {
    using Knob = EnumParam<tables::knob_mode>;
    // With no plug-in here, the test owns the parameter and the poll source itself. Both are
    // declared before the model, which refers to them.
    Knob knob(1);
    IdlePollSource poller;
    auto model = std::make_shared<PollingValueModel<ParamModel<Knob&>, IdlePollSource>>(poller, knob);
    WidgetWindow win(Point(140, 50));
    auto menu = KRLib::make_ref<EnumMenu>(model, Knob(), 8u, KRUi::Menu::CheckSelected);
    win.put(menu, Rect(10, 10, 110, 34));
    win.open();
    // Asks the menu for its content at every call and keeps no pointer between changes. The cast
    // is unchecked and relies on the content being a Label.
    auto shown = [&] { return static_cast<KRUi::Label*>(menu->content())->text(); };
    EXPECT_EQ(shown(), "Circular");

    knob.value(2); // changed elsewhere: the menu learns it at the tick
    // Setting the bare parameter does not move the counter, so the test does what
    // onParameterChange does in PbPlugin.
    poller.changed();
    EXPECT_EQ(shown(), "Circular");
    KRUi::IdleUpdater::shared().tick();
    EXPECT_EQ(shown(), "Linear");
    // The tag is the enumeration's value: 0 is Host, 1 is Circular and 2 is Linear.
    EXPECT_EQ(menu->selected()->tag, 2);

    EditLog log(*menu);
    // Queued before the click, because the menu that the click opens takes its answer from the
    // script. This answer picks Host.
    qxpanels::script(qxpanels::MenuAnswer{{"Host"}, {}});
    win.click(Point(60, 22));
    win.driver.run(0);
    EXPECT_EQ(knob.value(), 0);
    EXPECT_EQ(shown(), "Host");
    EXPECT_EQ(log.take(), "BCE");
    // An empty script shows that the menu did open and use the answer. The script lives outside
    // this test, so it is cleared to keep leftovers from answering a later menu.
    EXPECT_EQ(qxpanels::pending(), 0u);
    qxpanels::clearScript();
}
