// Values shown by widgets follow the data they read when a poll source
// polls: an idle source on the idle tick after its counter moved, an event
// source on every event. Only real changes reach the model's listeners.
#include "plugin/uikit/polledmodel.h"
#include "tests/support/widgetwindow.h"
#include "ui/fader.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ZEZuvu;
using KRUi::IdleUpdater;
using KRUi::Value;

namespace {

// A number read from outside storage, as a parameter model reads an
// engine field.
using ExternalNumber = KRUi::NumberModelImpl<std::reference_wrapper<long long>>;
template <class S>
using PolledNumber = PollingValueModel<ExternalNumber, S>;

struct CountingModel : PolledModel {
    int polls = 0;
    void poll() override { ++polls; }
};

// What the listeners of a model heard: new and previous values as text.
struct HeardValues {
    template <class M>
    explicit HeardValues(M& model)
        : registration(model.listeners().add([this](KRUi::ValueModelEvent const& e) {
              EXPECT_EQ(e.code, KRUi::ValueModel::Changed);
              events.push_back(e.previous.text() + ">" + (e.value ? e.value->text() : "?"));
          })) {}
    std::vector<std::string> events;
    KRLib::notification_registration registration;
};

// A copyable model over a shared value, for the factories.
struct SharedText : KRUi::ValueModel {
    explicit SharedText(std::shared_ptr<Value> v) : held(std::move(v)) {}
    SharedText(SharedText const& o) : KRUi::ValueModel(), held(o.held) {}
    using KRUi::ValueModel::value;
    Value value() const override { return *held; }
    Value defaultValue() const override { return {}; }
    void value0(Value const& v) override { *held = v; }
    std::shared_ptr<Value> held;
};

// Compared by its position, counting its reads.
struct Counted : ExternalNumber {
    using ExternalNumber::ExternalNumber;
    mutable int reads = 0;
    using ExternalNumber::typeValue;
    long long typeValue() const override { return ++reads, ExternalNumber::typeValue(); }
    static constexpr bool polled_by_position = true;
};

} // namespace

TEST(IdlePollSource, PollsOnceOnTheTickAfterTheCounterMoved) {
    IdlePollSource source;
    CountingModel a, b;
    source.bind(&a);
    source.bind(&a); // once bound is bound
    source.bind(&b);
    EXPECT_EQ(source.size(), 2u);

    IdleUpdater::shared().tick();
    EXPECT_EQ(a.polls, 0) << "the counter did not move";

    source.changed();
    source.changed();
    IdleUpdater::shared().tick();
    EXPECT_EQ(a.polls, 1) << "two changes between ticks are one poll";
    EXPECT_EQ(b.polls, 1);

    IdleUpdater::shared().tick();
    EXPECT_EQ(a.polls, 1);

    source.unbind(&b);
    CountingModel never;
    source.unbind(&never); // harmless
    source.changed();
    IdleUpdater::shared().tick();
    EXPECT_EQ(a.polls, 2);
    EXPECT_EQ(b.polls, 1);
    source.unbind(&a);
}

TEST(IdlePollSource, AModelDroppedDuringAPollIsNotCalled) {
    IdlePollSource source;
    struct Dropper : PolledModel {
        IdlePollSource* source;
        PolledModel* victim;
        void poll() override { source->unbind(victim); }
    };
    CountingModel x;
    Dropper d1, d2;
    d1.source = d2.source = &source;
    d1.victim = &x;
    d2.victim = &x;
    source.bind(&x);
    source.bind(&d1);
    source.bind(&d2);
    source.changed();
    source.poll();
    // Whether x came before or after the droppers, it was called at most
    // once and is no longer bound.
    EXPECT_LE(x.polls, 1);
    EXPECT_FALSE(source.bound(&x));
    source.unbind(&d1);
    source.unbind(&d2);
}

TEST(PollingValueModel, ReportsOnlyRealChangesAfterConstruction) {
    IdlePollSource source;
    long long engine = 5;
    PolledNumber<IdlePollSource> model(source, std::ref(engine), 0, 100, 0);
    HeardValues heard(model);
    EXPECT_EQ(model.cached(), Value(5LL));
    EXPECT_TRUE(source.bound(&model));

    struct Step {
        std::vector<long long> writes; // what the producer writes between two ticks
        bool moved;                    // whether the counter moved
        char const* expected;          // the one event, or none
    } const steps[] = {
        {{6}, true, "5>6"},
        {{7}, false, nullptr},   // counter still: the change waits
        {{}, true, "6>7"},       // and shows on the next moved tick
        {{8, 7}, true, nullptr}, // changed and back between two polls
        {{7}, true, nullptr},    // written again with the same value
    };
    for (auto const& s : steps) {
        heard.events.clear();
        for (long long w : s.writes) engine = w;
        if (s.moved) source.changed();
        IdleUpdater::shared().tick();
        if (s.expected) EXPECT_EQ(heard.events, std::vector<std::string>{s.expected});
        else EXPECT_TRUE(heard.events.empty()) << heard.events.front();
    }
}

TEST(PollingValueModel, ItsOwnSetterIsHeardOnceAndTheNextPollComparesWithTheSetValue) {
    IdlePollSource source;
    long long engine = 1;
    PolledNumber<IdlePollSource> model(source, std::ref(engine), 0, 10, 0);
    HeardValues heard(model);
    model.typeValue(4);
    EXPECT_EQ(engine, 4) << "the setter writes the data itself";
    EXPECT_EQ(heard.events, std::vector<std::string>{"1>4"});
    EXPECT_EQ(model.cached(), Value(4LL));
    source.changed();
    IdleUpdater::shared().tick();
    EXPECT_EQ(heard.events, std::vector<std::string>{"1>4"}) << "the listeners already show 4";
}

// A switch sets its option through the model; then something else (a drag
// over the map, an undo) puts the data back. The next poll must tell the
// switch, or it keeps showing the value it set.
TEST(PollingValueModel, DataPutBackAfterASetThroughTheModelIsReported) {
    struct Case {
        char const* name;
        void (*set)(KRUi::NumberModel&);
    } const cases[] = {
        {"typeValue", [](KRUi::NumberModel& m) { m.typeValue(1); }},
        {"value", [](KRUi::NumberModel& m) { m.value(Value(1LL)); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        KRLib::Notifications<> changes;
        bool option = false;
        auto access = KRUi::make_get_set([&] { return option; }, [&](bool on) { option = on; });
        PollingValueModel<KRUi::NumberModelImpl<decltype(access)>, KRLib::Notifications<>> model(changes, access, 0,
                                                                                                  1, 0);
        HeardValues heard(model);
        c.set(model);
        EXPECT_TRUE(option);
        option = false;
        changes.notify();
        EXPECT_EQ(heard.events, (std::vector<std::string>{"0>1", "1>0"}));
        EXPECT_EQ(model.typeValue(), 0);
    }
}

// A model compared by position remembers the position its setter left.
TEST(PollingValueModel, APositionSetThroughTheModelIsWhatTheNextPollComparesWith) {
    KRLib::Notifications<std::string const&> events;
    long long field = 0;
    PollingValueModel<Counted, decltype(events)> model(events, std::ref(field), 0, 9, 0);
    HeardValues heard(model);
    model.typeValue(3);
    EXPECT_EQ(model.cached(), Value(3LL));
    field = 0;
    events.notify("undo");
    EXPECT_EQ(heard.events, (std::vector<std::string>{"0>3", "3>0"}));
}

// Its owner changed the data behind the model's back and said so with
// sendValue; the listeners show that value, so a poll that finds the data
// put back must tell them.
TEST(PollingValueModel, DataPutBackAfterItsOwnerSentTheValueIsReported) {
    IdlePollSource source;
    long long engine = 2;
    PolledNumber<IdlePollSource> model(source, std::ref(engine), 0, 10, 0);
    HeardValues heard(model);
    engine = 3;
    model.sendValue();
    engine = 2;
    source.changed();
    IdleUpdater::shared().tick();
    EXPECT_EQ(heard.events, (std::vector<std::string>{">3", "3>2"}));
}

TEST(PollingValueModel, EmptyAndNonEmptyValuesDiffer) {
    KRLib::Notifications<int> events;
    auto held = std::make_shared<Value>();
    PollingValueModel<SharedText, KRLib::Notifications<int>> model(events, held);
    HeardValues heard(model);
    *held = Value(std::string("pad"));
    events.notify(1);
    *held = Value();
    events.notify(2);
    events.notify(3); // empty again: nothing to tell
    EXPECT_EQ(heard.events, (std::vector<std::string>{">pad", "pad>"}));
}

TEST(PollingValueModel, AnEventSourcePollsOnEveryEvent) {
    KRLib::Notifications<std::string const&> events;
    long long field = 0;
    PollingValueModel<Counted, decltype(events)> model(events, std::ref(field), 0, 9, 0);
    HeardValues heard(model);
    int const first = model.reads;
    events.notify("unrelated");
    events.notify("also unrelated");
    EXPECT_EQ(model.reads, first + 2) << "one read per event";
    EXPECT_TRUE(heard.events.empty());
    field = 3;
    events.notify("edit");
    EXPECT_EQ(heard.events, std::vector<std::string>{"0>3"});
    EXPECT_EQ(model.cached(), Value(3LL)) << "a position is a signed 64-bit number";
}

TEST(PollingValueModel, DestroyingItLeavesItsSource) {
    IdlePollSource source;
    KRLib::Notifications<int> events;
    long long v = 0;
    {
        PolledNumber<IdlePollSource> a(source, std::ref(v), 0, 1, 0);
        PolledNumber<KRLib::Notifications<int>> b(events, std::ref(v), 0, 1, 0);
        EXPECT_EQ(source.size(), 1u);
    }
    EXPECT_EQ(source.size(), 0u);
    source.changed();
    IdleUpdater::shared().tick(); // reaches nobody
    events.notify(1);
}

TEST(PollingValueModel, AFailingFirstReadUndoesTheBinding) {
    IdlePollSource source;
    struct Broken : KRUi::ValueModel {
        using KRUi::ValueModel::value;
        Value value() const override { throw std::runtime_error("no value"); }
        Value defaultValue() const override { return {}; }
        void value0(Value const&) override {}
    };
    EXPECT_THROW((PollingValueModel<Broken, IdlePollSource>(source)), std::runtime_error);
    EXPECT_EQ(source.size(), 0u);
}

TEST(PollingValueModel, FactoriesWrapACopyOfTheModel) {
    IdlePollSource idle;
    KRLib::Notifications<int> events;
    auto held = std::make_shared<Value>(Value(1LL));
    auto original = std::make_shared<SharedText>(held);
    auto polled = bind_polled(idle, original);
    auto notified = bind_notified(events, original);
    EXPECT_NE(static_cast<KRUi::ValueModel*>(polled.get()), original.get());
    HeardValues heardPolled(*polled), heardNotified(*notified), heardOriginal(*original);

    *held = Value(2LL);
    idle.changed();
    IdleUpdater::shared().tick();
    events.notify(0);
    EXPECT_EQ(heardPolled.events, std::vector<std::string>{"1>2"});
    EXPECT_EQ(heardNotified.events, std::vector<std::string>{"1>2"});
    EXPECT_TRUE(heardOriginal.events.empty()) << "the given model is not polled";
}

// The render thread moves the data and the counter while the main thread
// ticks; the last tick after the producer stopped shows the last value.
TEST(PollingValueModel, FollowsAProducerOnAnotherThread) {
    IdlePollSource source;
    std::atomic<long long> engine{0};
    auto access = KRUi::make_get_set([&] { return engine.load(std::memory_order_relaxed); },
                                     [&](long long v) { engine.store(v, std::memory_order_relaxed); });
    PollingValueModel<KRUi::NumberModelImpl<decltype(access)>, IdlePollSource> model(source, access, 0, 1 << 20, 0);
    long long last = -1;
    int reports = 0;
    auto reg = model.addChangeListener([&](KRUi::ValueModelEvent const& e) {
        ++reports;
        last = *e.value->get<long long>();
    });
    constexpr long long kBlocks = 20000;
    std::atomic<bool> done{false};
    std::thread render([&] {
        for (long long i = 1; i <= kBlocks; ++i) {
            engine.store(i, std::memory_order_relaxed);
            source.changed();
        }
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) IdleUpdater::shared().tick();
    render.join();
    source.changed();
    IdleUpdater::shared().tick();
    EXPECT_EQ(last, kBlocks);
    EXPECT_GE(reports, 1);
}

// A fader bound to an engine value hears of a change on the idle tick of
// the window's run loop after the engine moved the counter, and its handle
// is painted where the new value puts it.
TEST(PollingValueModel, AFaderFollowsTheEngineOnTheIdleTick) {
    // The source outlives the window, whose fader holds the model; it is made
    // once the window's clock runs, so the idle timer ticks on that clock.
    std::unique_ptr<IdlePollSource> source;
    long long level = 10;
    WidgetWindow win{KRUi::Point(64, 150)};
    source = std::make_unique<IdlePollSource>();
    IdlePollSource& engine = *source;
    auto model = std::make_shared<PolledNumber<IdlePollSource>>(engine, std::ref(level), 0, 100, 0);
    HeardValues heard(*model);
    auto& fader = win.put(KRLib::make_ref<KRUi::Fader>(model), KRUi::Rect(20, 10, 44, 140));
    win.open();
    TestImage const before = win.shot("polled-fader-before");
    KRUi::Point const low = fader.handleRect().center();

    level = 90;
    win.clock.advance(0.1);
    win.run();
    EXPECT_TRUE(heard.events.empty()) << "no poll, no repaint, without a moved counter";

    engine.changed();
    win.clock.advance(0.1);
    win.run();
    TestImage const after = win.shot("polled-fader-after");
    KRUi::Point const high = fader.handleRect().center();
    EXPECT_EQ(heard.events, std::vector<std::string>{"10>90"});
    EXPECT_LT(high.y, low.y - 50) << "the handle rose with the engine value";
    // The handle is painted where it now sits and no longer where it was.
    auto pixel = [](TestImage const& img, KRUi::Point p) { return img.at(int(p.x) + 20, int(p.y) + 10); };
    EXPECT_FALSE(nearColor(pixel(before, high), pixel(after, high)));
    EXPECT_FALSE(nearColor(pixel(before, low), pixel(after, low)));
}
