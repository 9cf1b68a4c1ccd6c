// Installing banks in an instance: replace, merge over the untouched
// defaults, the defaults themselves, output modes and the bank listeners.
#include "sampler/quillo.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace QX;

namespace {

// The variable is set before the instance is constructed, so whatever the constructor looks up
// under it lands in the temporary directory. The directory is a function-local static: every call
// shares it and it lasts until the process ends, longer than the instance each test holds.
KRLib::Ref<Quillo> loadInstance() {
    static qxtest::TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    return KRLib::make_ref<Quillo>();
}

ProgramRef program(std::string const& name) {
    return KRLib::make_ref<Program>(ZEZuvu::SoundItem(KRLib::URL("file:///banks/" + name + ".qxprog"), name));
}

// The slot sits on channel index 2, unlike the default slot's 0. The program is only referenced
// here; a caller has to list it in the bank as well, as bankOf does.
PerformanceRef performance(std::string const& name, ProgramRef const& p) {
    auto perf = KRLib::make_ref<Performance>(ZEZuvu::SoundItem(KRLib::URL(), name));
    perf->slots.push_back(KRLib::make_ref<ProgramSlot>(2, p, 0));
    return perf;
}

Bank bankOf(ProgramRef const& p, PerformanceRef const& perf) {
    Bank b;
    b.add(p);
    b.add(perf);
    b.current = perf;
    return b;
}

} // namespace

// The first flag of load chooses between replacing what the instance holds (true) and merging into
// it (false).
TEST(QuilloLoad, AnEmptyBankWithDefaultsGetsOneProgramAndOnePerformance) {
    auto q = loadInstance();
    q->load(Bank(), true, true);
    Bank const& b = q->bank();
    ASSERT_EQ(b.programs.size(), 1u);
    EXPECT_EQ(b.programs[0]->name, "New Program");
    ASSERT_EQ(b.performances.size(), 1u);
    EXPECT_EQ(b.performances[0]->name, "New Performance");
    EXPECT_EQ(b.current, b.performances[0]);
    ASSERT_EQ(b.current->slots.size(), 1u);
    EXPECT_EQ(b.current->slots[0]->channel, 0);
    EXPECT_EQ(b.current->slots[0]->program, b.programs[0]);
    EXPECT_EQ(b.current->slots[0]->output, 0);
}

// The untouched defaults go as a pair: the incoming performance takes the place of the default
// one, and then no slot plays the default program, so one of each is left.
TEST(QuilloLoad, MergingReplacesOnlyTheUntouchedDefaults) {
    auto q = loadInstance();
    q->load(Bank(), true, true);
    auto a = program("A");
    auto pa = performance("Perf A", a);
    q->load(bankOf(a, pa), false, true);
    ASSERT_EQ(q->bank().programs.size(), 1u);
    EXPECT_EQ(q->bank().programs[0], a);
    ASSERT_EQ(q->bank().performances.size(), 1u);
    EXPECT_EQ(q->bank().current, pa);

    // Once the user changed the performance it stays beside what is loaded.
    q->load(Bank(), true, true);
    // touch() is what marks the default performance as changed. The merge below then has to keep
    // it, so the counts go from 1 to 2.
    q->bank().performances[0]->touch();
    auto b = program("B");
    auto pb = performance("Perf B", b);
    q->load(bankOf(b, pb), false, false);
    EXPECT_EQ(q->bank().performances.size(), 2u);
    // Its slot still plays the default program, which stays listed.
    ASSERT_EQ(q->bank().programs.size(), 2u);
    // What was kept comes first and what was loaded follows, yet the current performance is the
    // loaded one.
    EXPECT_EQ(q->bank().programs[0]->name, "New Program");
    EXPECT_EQ(q->bank().performances[0]->slots[0]->program, q->bank().programs[0]);
    EXPECT_EQ(q->bank().current, pb);
}

// A slot plays a program the bank lists, or the state cannot name it (and
// a restore drops it): a program loaded alone keeps the default program
// that the default performance's slot plays.
TEST(QuilloLoad, AProgramLoadedAloneKeepsTheDefaultProgramThatASlotPlays) {
    // The last two fields are the numbers of programs and performances expected after the merge.
    struct Case {
        char const* what;
        bool withPerformance, touched;
        std::size_t programs, performances;
    };
    // A program alone brings no performance to replace the default one, so that one stays, touched
    // or not, and its slot holds the default program: 1 + 1 = 2 programs, 1 performance. With a
    // performance, the untouched default goes and takes its program along (1 and 1), while a
    // touched one keeps both (2 and 2).
    for (Case c : {Case{"a program alone", false, false, 2, 1}, Case{"a program alone, the defaults touched", false, true, 2, 1},
                   Case{"a program with a performance", true, false, 1, 1},
                   Case{"a program with a performance, the defaults touched", true, true, 2, 2}}) {
        SCOPED_TRACE(c.what);
        auto q = loadInstance();
        q->load(Bank(), true, true);
        if (c.touched) q->bank().performances[0]->touch();
        auto a = program("A");
        Bank incoming;
        incoming.add(a);
        // Without a performance the incoming bank also leaves its current one unset.
        if (c.withPerformance) {
            auto pa = performance("Perf A", a);
            incoming.add(pa);
            incoming.current = pa;
        }
        q->load(incoming, false, true);
        Bank const& b = q->bank();
        EXPECT_EQ(b.programs.size(), c.programs);
        EXPECT_EQ(b.performances.size(), c.performances);
        EXPECT_EQ(b.programs.back(), a);
        // The counts alone would not show a slot that plays an unlisted program, so every slot is
        // looked up in the list.
        for (auto const& p : b.performances)
            for (auto const& s : p->slots)
                EXPECT_NE(std::find(b.programs.begin(), b.programs.end(), s->program), b.programs.end())
                    << p->name << " plays " << s->program->name << ", which the bank does not list";
    }
}

// Bank A is loaded before the listener is added, so exactly one entry is expected. Both banks need
// a program, because at(0) throws on an empty list; "B<A" also shows that the previous bank still
// has its contents during the call.
TEST(QuilloLoad, ListenersHearTheNewAndThePreviousBank) {
    auto q = loadInstance();
    auto a = program("A");
    q->load(bankOf(a, performance("P", a)), true, false);
    std::vector<std::string> heard;
    KRLib::notification_registration reg = q->bankListeners.add([&](Bank const& now, Bank const& before) {
        heard.push_back(now.programs.at(0)->name + "<" + before.programs.at(0)->name);
    });
    auto b = program("B");
    q->load(bankOf(b, performance("P", b)), true, false);
    EXPECT_EQ(heard, std::vector<std::string>{"B<A"});
}

// The setting is consulted at each load, so changing it on a live instance is enough. The same
// bank is loaded twice: the 12 modes that arrive the second time show that dropping them the first
// time left the caller's bank as it was.
TEST(QuilloLoad, OutputModesOfABankAreDroppedWhenTheSettingsSayNever) {
    auto q = loadInstance();
    Bank b;
    b.outputs.assign(12, ZEZuvu::BusMode::Mono);
    q->settings->loadOutputs.value(SettingsBase::kLoadOutputsNever);
    q->load(b, true, false);
    EXPECT_TRUE(q->bank().outputs.empty());
    q->settings->loadOutputs.value(1);
    q->load(b, true, false);
    EXPECT_EQ(q->bank().outputs.size(), 12u);
}
