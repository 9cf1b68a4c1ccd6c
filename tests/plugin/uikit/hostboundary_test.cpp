// Widgets bound to host parameters, with the host on the far side of the
// Audio Unit calls: a value the host sets with AudioUnitSetParameter
// reaches the widget at the next idle tick, and a widget the user drags
// sets the parameter while the host's event listener hears the gesture
// begin, the changes and the end, for every kind of parameter.
#include "plugin/audioplugin.h"
#include "plugin/audiounit/audispatcher.h"
#include "plugin/instrument.h"
#include "plugin/plugineditorui.h"
#include "plugin/registry.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/polledmodel.h"
#include "tests/plugin/uikit/paramkinds.h"
#include "tests/support/widgetwindow.h"
#include "ui/fader.h"
#include "ui/idletask.h"

#include "foundation/productinfo.h"

#include <gtest/gtest.h>

#include <ratio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Uix;
using KRUi::Point;
using KRUi::Rect;

namespace {

using HbGain = paramkinds::Gain;
using HbTranspose = paramkinds::Transpose;
using HbSwitch = paramkinds::Switch;
using HbLevel = paramkinds::Level;
using HbTable = paramkinds::Table;

// An instrument whose host parameters are a gain (continuous), a
// transposition (indexed), a switch (boolean) and a level (reached as a
// variant); any change of them moves its poll source.
class HbPlugin final : public Instrument {
public:
    // The indexes registered here are the parameter ids the host uses, and hbModel, hbKinds and
    // the listener's loop in HbHost count on the same 0 to 3. The wrappers work on the members
    // below, so a value the host sets is seen by the widget models built over those members.
    HbPlugin()
        : Instrument(std::make_shared<HbTable>(), outputs(), 0, KRLib::ProductInfo("Boundary", "Vendor", 1, 0, 0), 0,
                     Flags{}, 0, 0) {
        registerAutomation(0, KRLib::make_ref<WrapParamAsParameter<HbGain>>(KRLib::Ref<ParameterGroup>(), gain, "Gain"));
        registerAutomation(1, KRLib::make_ref<WrapParamAsParameter<HbTranspose>>(KRLib::Ref<ParameterGroup>(), transpose,
                                                                                 "Transpose"));
        registerAutomation(2, KRLib::make_ref<WrapParamAsParameter<HbSwitch>>(KRLib::Ref<ParameterGroup>(), on, "On"));
        registerAutomation(3, KRLib::make_ref<WrapParamAsParameter<HbLevel>>(KRLib::Ref<ParameterGroup>(), level, "Level"));
        // Opening the component gives the host an AudioUnit and not the C++ object, so the new
        // instance leaves its address here for HbHost to pick up.
        made = this;
    }
    static Busses outputs() {
        Busses b;
        b[0].push_back({"In", BusMode::Stereo, {BusMode::Stereo}});
        b[1].push_back({"Main", BusMode::Stereo, {BusMode::Stereo}});
        return b;
    }
    void killVoices(Midi::Channel) override {}
    void process(int, int) override {}
    void onParameterChange(int) override { poller.changed(); }

    // Each start value is the bottom of its range, so the faders begin at the foot of the track
    // and a host value of 0.5 has to move them up.
    HbGain gain{0.f};
    HbTranspose transpose{std::int8_t(-48)};
    HbSwitch on{false};
    HbLevel level{-1.f};
    IdlePollSource poller;
    static inline HbPlugin* made = nullptr;
};

class HbEditor final : public PluginEditorUi {
public:
    explicit HbEditor(AudioPlugin* p) : PluginEditorUi(p, KnobMode::Linear) {}
    KRLib::Ref<KRUi::Frame> createFrame() override { return {}; }
    void destroyFrame() override {}
};

AudioComponent hbComponent() {
    // The static is initialised by a lambda, so the component is registered once per process and
    // later hosts open the same one. The plug-in the factory builds is the one GetPluginInfo below
    // makes.
    static AudioComponent c = [] {
        AudioComponentDescription d{FourCC("aumu"), FourCC("Bndy"), FourCC("Test"), 0, 0};
        return AudioComponentRegister(&d, nullptr, 0x10000, &AUDispatcher::AUFactory);
    }();
    return c;
}

// An open instance and the host's event listener on its four parameters,
// which writes what it hears as words.
struct HbHost {
    AudioUnit unit = nullptr;
    HbPlugin* plugin = nullptr;
    AUEventListenerRef listener = nullptr;
    std::vector<std::string> heard;

    HbHost() {
        // Cleared first, so that a pointer found after opening belongs to this instance. It stays
        // null if no HbPlugin was built, which the tests check before they use it.
        HbPlugin::made = nullptr;
        OSStatus const s = AudioComponentInstanceNew(hbComponent(), &unit);
        if (s != 0) throw std::runtime_error("open failed " + std::to_string(s));
        plugin = HbPlugin::made;
        // Has no captures, so it converts to the C function pointer the call wants. The host
        // object comes in through the user pointer instead.
        auto proc = [](void* user, void*, AudioUnitEvent const* e, UInt64, AudioUnitParameterValue) {
            auto& words = static_cast<HbHost*>(user)->heard;
            std::string const i = std::to_string(e->mArgument.mParameter.mParameterID);
            switch (e->mEventType) {
            case kAudioUnitEvent_BeginParameterChangeGesture: words.push_back("begin " + i); break;
            case kAudioUnitEvent_EndParameterChangeGesture: words.push_back("end " + i); break;
            case kAudioUnitEvent_ParameterValueChange: words.push_back("change " + i); break;
            default: words.push_back("other"); break;
            }
        };
        if (AUEventListenerCreate(proc, this, nullptr, nullptr, 0, 0, &listener) != 0)
            throw std::runtime_error("no listener");
        // Events are subscribed per parameter and per type, twelve in all. With a type left out,
        // its word would never appear in heard.
        for (AudioUnitParameterID id = 0; id < 4; ++id)
            for (AudioUnitEventType t : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_ParameterValueChange,
                                         kAudioUnitEvent_EndParameterChangeGesture}) {
                AudioUnitEvent e{};
                e.mEventType = t;
                e.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
                AUEventListenerAddEventType(listener, nullptr, &e);
            }
    }
    ~HbHost() {
        if (listener) AUListenerDispose(listener);
        if (unit) AudioComponentInstanceDispose(unit);
    }
    // The listener holds this object's address and the destructor disposes both handles, so a copy
    // would dispose them a second time.
    HbHost(HbHost const&) = delete;
    HbHost& operator=(HbHost const&) = delete;

    double get(int id) const {
        // Starts at -1, outside the 0 to 1 scale the host uses here, so a failed read cannot pass
        // for a value.
        AudioUnitParameterValue v = -1;
        EXPECT_EQ(AudioUnitGetParameter(unit, AudioUnitParameterID(id), kAudioUnitScope_Global, 0, &v), 0);
        return v;
    }
};

std::shared_ptr<KRUi::NumberModel> hbModel(HbPlugin& p, int index) {
    switch (index) {
    case 0: return std::make_shared<PollingValueModel<ParamModel<HbGain&>, IdlePollSource>>(p.poller, p.gain);
    case 1: return std::make_shared<PollingValueModel<ParamModel<HbTranspose&>, IdlePollSource>>(p.poller, p.transpose);
    case 2: return std::make_shared<PollingValueModel<ParamModel<HbSwitch&>, IdlePollSource>>(p.poller, p.on);
    default:
        // The cast is unchecked: it holds as long as the parameter the constructor registers at
        // index 3 is a VParam.
        return std::make_shared<PollingValueModel<VParamModelImpl<VParam&>, IdlePollSource>>(
            p.poller, static_cast<VParam&>(*p.automationAt(3)));
    }
}

// The tie a skinned editor makes between a control's edit bracket and the
// host gesture of its automation index.
KRLib::notification_registration hbGestures(KRUi::WidgetEventSource& w, PluginEditorUi& editor, int index) {
    return w.addWidgetListener([&editor, index](KRUi::WidgetEvent& e) {
        if (e.code == KRUi::Event::EditBegin) editor.beginEdit(index);
        else if (e.code == KRUi::Event::EditChange) editor.onEdit(index);
        else if (e.code == KRUi::Event::EditEnd) editor.endEdit(index);
    });
}

struct HbKind {
    char const* name;
    int index;
    long long hostHalf; // the position after the host set 0.5
    long long top;      // the position at the fader's top
};

// Positions are in the model's own steps, so the numbers differ by kind. The transposition runs
// from -48 to 48, so 0.5 gives -48 + 0.5 * 96 = 0. For the switch 0.5 already counts as on, hence
// 1 in both columns.
HbKind const hbKinds[] = {
    {"continuous", 0, 50000, 100000},
    {"indexed", 1, 0, 48},
    {"boolean", 2, 1, 1},
    {"variant", 3, 0, 100},
};

} // namespace

PluginInfo const& GetPluginInfo() {
    static PluginInfo const info{1, nullptr, [] { return KRLib::Ref<AudioPlugin>(KRLib::make_ref<HbPlugin>()); }};
    return info;
}

TEST(HostBoundary, AudioUnitSetParameterReachesTheBoundWidgetAtTheNextIdleTick) {
    for (auto const& k : hbKinds) {
        SCOPED_TRACE(k.name);
        HbHost host;
        ASSERT_NE(host.plugin, nullptr);
        WidgetWindow win(Point(60, 150));
        // The model refers into the plug-in. Declared after host, it is destroyed before the unit
        // is disposed.
        auto model = hbModel(*host.plugin, k.index);
        auto& fader = win.put(KRLib::make_ref<KRUi::Fader>(model), Rect(20, 10, 44, 130));
        win.open();
        TestImage const before = win.shot(std::string("host-set-before-") + k.name);
        int reports = 0;
        auto r = model->addChangeListener([&](KRUi::ValueModelEvent const&) { ++reports; });

        ASSERT_EQ(AudioUnitSetParameter(host.unit, AudioUnitParameterID(k.index), kAudioUnitScope_Global, 0, 0.5f, 0), 0);
        // Setting the parameter just moves the poll counter; the model reads the value once an
        // idle tick finds the counter moved.
        EXPECT_EQ(reports, 0) << "nothing before the tick";
        KRUi::IdleUpdater::shared().tick();
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(model->typeValue(), k.hostHalf);
        KRUi::IdleUpdater::shared().tick();
        EXPECT_EQ(reports, 1) << "an unmoved counter polls nothing";
        EXPECT_TRUE(host.heard.empty()) << "a host change is not sent back";

        // The handle moved up from the bottom of the track.
        TestImage const after = win.shot(std::string("host-set-after-") + k.name);
        Rect const track(20, 10, 44, 130);
        fader.checkComputed();
        // handleRect is in the fader's own coordinates, so the track's corner (20, 10) is added.
        // The track ends at y 130, so the foot of the handle must lie above 120.
        Rect const grip = fader.handleRect().offset(track.topLeft());
        EXPECT_LT(grip.bottom, track.bottom - 10);
        EXPECT_GT(differingPixels(before, after, 24), 10);
    }
}

TEST(HostBoundary, ADraggedWidgetSetsTheParameterAndTheHostHearsOneGesture) {
    for (auto const& k : hbKinds) {
        SCOPED_TRACE(k.name);
        HbHost host;
        ASSERT_NE(host.plugin, nullptr);
        HbEditor editor(host.plugin);
        WidgetWindow win(Point(60, 150));
        auto model = hbModel(*host.plugin, k.index);
        auto& fader = win.put(KRLib::make_ref<KRUi::Fader>(model), Rect(20, 10, 44, 130));
        auto tie = hbGestures(fader, editor, k.index);
        win.open();
        fader.checkComputed();
        Point const grip = fader.handleRect().center() + Point(20, 10);
        win.move(grip);
        win.press(grip);
        // The first drag moves part of the way and the second goes above the window, so the value
        // stops at its maximum whatever the kind's scale. Releasing at the same point adds no
        // movement.
        win.drag(grip - Point(0, 60));
        win.drag(Point(grip.x, -40));
        win.release(Point(grip.x, -40));
        win.run();

        EXPECT_EQ(model->typeValue(), k.top);
        EXPECT_DOUBLE_EQ(host.get(k.index), 1.0) << "the host reads the parameter at its maximum";
        // A begin, at least one change and an end. The number of changes is left open, because the
        // kinds have different numbers of positions for a drag to cross.
        ASSERT_GE(host.heard.size(), 3u);
        std::string const i = std::to_string(k.index);
        EXPECT_EQ(host.heard.front(), "begin " + i);
        EXPECT_EQ(host.heard.back(), "end " + i);
        // Checks what lies between the first and last words, so a second begin or end inside the
        // drag would fail here.
        for (std::size_t n = 1; n + 1 < host.heard.size(); ++n) EXPECT_EQ(host.heard[n], "change " + i);
        win.shot(std::string("host-dragged-") + k.name);
    }
}
