// Run loops on the virtual clock: timer dates, modes, sources, observers,
// nesting and stopping; and a wake-up from another thread on the real clock.
#include "platform/corefoundation/CFClock.h"
#include "tests/platform/corefoundation/cftest.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Firings {
    std::vector<double> at;
    std::function<void(CFRunLoopTimerRef)> then;
};

void recordFiring(CFRunLoopTimerRef t, void* info) {
    auto* f = static_cast<Firings*>(info);
    f->at.push_back(CFAbsoluteTimeGetCurrent());
    if (f->then) f->then(t);
}

CFRunLoopTimerRef makeTimer(Firings& f, double first, double interval) {
    CFRunLoopTimerContext ctx{0, &f, nullptr, nullptr, nullptr};
    return CFRunLoopTimerCreate(nullptr, first, interval, 0, 0, recordFiring, &ctx);
}

TEST(RunLoop, RepeatingTimerFiresOnItsDatesWithoutSleeping) {
    cf::VirtualClock clock(100);
    Firings f;
    CFHold<CFRunLoopTimerRef> t(makeTimer(f, 100.033, 0.033));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, kCFRunLoopCommonModes);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false), kCFRunLoopRunTimedOut);
    ASSERT_EQ(f.at.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(f.at[i], 100 + 0.033 * double(i + 1), 1e-9);
    EXPECT_NEAR(clock.now(), 100.1, 1e-9);
    CFRunLoopTimerInvalidate(t);
    EXPECT_FALSE(CFRunLoopContainsTimer(CFRunLoopGetCurrent(), t, kCFRunLoopDefaultMode));
}

TEST(RunLoop, LateTimerFiresOnceAndKeepsItsPhase) {
    cf::VirtualClock clock(0);
    Firings f;
    CFHold<CFRunLoopTimerRef> t(makeTimer(f, 1, 1));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, kCFRunLoopDefaultMode);
    clock.advance(3.5); // the loop was busy elsewhere
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    ASSERT_EQ(f.at.size(), 1u);
    EXPECT_DOUBLE_EQ(CFRunLoopTimerGetNextFireDate(t), 4);
    CFRunLoopTimerInvalidate(t);
}

TEST(RunLoop, ModesSeparateTimersAndCommonModesShareThem) {
    cf::VirtualClock clock(0);
    CFStringRef modal = CFSTR("QXTestModalMode");
    Firings common, onlyDefault;
    CFHold<CFRunLoopTimerRef> a(makeTimer(common, 0.5, 0.5)), b(makeTimer(onlyDefault, 0.5, 0.5));
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    CFRunLoopAddTimer(rl, a, kCFRunLoopCommonModes);
    CFRunLoopAddTimer(rl, b, kCFRunLoopDefaultMode);
    CFRunLoopAddCommonMode(rl, modal); // joins later, still gets the common timer
    EXPECT_EQ(CFRunLoopRunInMode(modal, 1, false), kCFRunLoopRunTimedOut);
    EXPECT_EQ(common.at.size(), 2u);
    EXPECT_EQ(onlyDefault.at.size(), 0u);
    CFRunLoopTimerInvalidate(a);
    CFRunLoopTimerInvalidate(b);
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("QXTestEmptyMode"), 1, false), kCFRunLoopRunFinished);
}

TEST(RunLoop, CallbackMayInvalidateRestartOrNestTheLoop) {
    cf::VirtualClock clock(0);
    Firings once, nested, inner;
    CFHold<CFRunLoopTimerRef> t(makeTimer(once, 1, 1));
    once.then = [](CFRunLoopTimerRef self) { CFRunLoopTimerInvalidate(self); };
    CFHold<CFRunLoopTimerRef> innerTimer(makeTimer(inner, 2.1, 0.1));
    CFHold<CFRunLoopTimerRef> n(makeTimer(nested, 2, 0));
    nested.then = [&](CFRunLoopTimerRef) {
        // A modal loop inside a callout: the other timers go on inside it.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.35, false);
    };
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    CFRunLoopAddTimer(rl, t, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(rl, n, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(rl, innerTimer, kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 3.05, false);
    EXPECT_EQ(once.at.size(), 1u);
    EXPECT_EQ(nested.at.size(), 1u);
    EXPECT_FALSE(CFRunLoopTimerIsValid(n));
    // 2.1 .. 2.3 inside the nested run, then 2.4 .. 3.0 outside.
    EXPECT_EQ(inner.at.size(), 10u);
    CFRunLoopTimerInvalidate(innerTimer);
}

TEST(RunLoop, SignalledSourceIsPerformedOnceAndCanEndTheRun) {
    cf::VirtualClock clock(0);
    int performed = 0;
    CFRunLoopSourceContext ctx{};
    ctx.info = &performed;
    ctx.perform = [](void* info) { ++*static_cast<int*>(info); };
    CFHold<CFRunLoopSourceRef> s(CFRunLoopSourceCreate(nullptr, 0, &ctx));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), s, kCFRunLoopDefaultMode);
    CFRunLoopSourceSignal(s);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(performed, 1);
    EXPECT_NEAR(clock.now(), 10, 1e-9);
    CFRunLoopSourceInvalidate(s);
}

TEST(RunLoop, ObserversHearTheLoopBeforeItWaits) {
    cf::VirtualClock clock(0);
    std::vector<CFOptionFlags> heard;
    CFRunLoopObserverContext ctx{0, &heard, nullptr, nullptr, nullptr};
    CFHold<CFRunLoopObserverRef> o(CFRunLoopObserverCreate(
        nullptr, kCFRunLoopEntry | kCFRunLoopBeforeWaiting | kCFRunLoopExit, true, 0,
        [](CFRunLoopObserverRef, CFRunLoopActivity a, void* info) { static_cast<std::vector<CFOptionFlags>*>(info)->push_back(a); },
        &ctx));
    Firings f;
    CFHold<CFRunLoopTimerRef> t(makeTimer(f, 0.5, 0));
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), o, kCFRunLoopCommonModes);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, kCFRunLoopDefaultMode);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.5, false);
    // Adding the timer woke the loop once more, which is harmless.
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard.front(), kCFRunLoopEntry);
    EXPECT_EQ(heard.back(), kCFRunLoopExit);
    for (std::size_t i = 1; i + 1 < heard.size(); ++i) EXPECT_EQ(heard[i], kCFRunLoopBeforeWaiting);
    EXPECT_EQ(f.at.size(), 1u);
    CFRunLoopObserverInvalidate(o);
}

TEST(RunLoop, StopFromAnotherThreadEndsAWaitOnTheRealClock) {
    Firings f;
    // A far timer keeps the mode from being empty.
    CFHold<CFRunLoopTimerRef> t(makeTimer(f, CFAbsoluteTimeGetCurrent() + 3600, 0));
    CFRunLoopRef rl = CFRunLoopGetCurrent();
    CFRunLoopAddTimer(rl, t, kCFRunLoopDefaultMode);
    std::thread stopper([rl] {
        while (!CFRunLoopIsWaiting(rl)) std::this_thread::yield();
        CFRunLoopStop(rl);
    });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 600, false), kCFRunLoopRunStopped);
    stopper.join();
    CFRunLoopTimerInvalidate(t);
}

// A thread's loop goes when the thread ends; what was added to it lives on
// with its owners, who may still invalidate it, signal it or add it to
// another loop.
TEST(RunLoop, ItemsOfTheLoopOfAnEndedThreadStayUsable) {
    Firings f;
    CFHold<CFRunLoopTimerRef> t(makeTimer(f, CFAbsoluteTimeGetCurrent() + 3600, 0));
    CFRunLoopSourceContext sourceContext{};
    CFHold<CFRunLoopSourceRef> s(CFRunLoopSourceCreate(nullptr, 0, &sourceContext));
    CFHold<CFRunLoopObserverRef> o(CFRunLoopObserverCreate(nullptr, kCFRunLoopAllActivities, true, 0, nullptr, nullptr));
    // Taken out of the loop again before the thread ends, or left in it.
    CFHold<CFRunLoopTimerRef> taken(makeTimer(f, CFAbsoluteTimeGetCurrent() + 3600, 0));
    CFHold<CFRunLoopSourceRef> takenSource(CFRunLoopSourceCreate(nullptr, 0, &sourceContext));
    std::thread([&] {
        CFRunLoopRef rl = CFRunLoopGetCurrent();
        CFRunLoopAddTimer(rl, t, kCFRunLoopDefaultMode);
        CFRunLoopAddSource(rl, s, kCFRunLoopCommonModes);
        CFRunLoopAddObserver(rl, o, kCFRunLoopDefaultMode);
        CFRunLoopAddTimer(rl, taken, kCFRunLoopDefaultMode);
        CFRunLoopRemoveTimer(rl, taken, kCFRunLoopDefaultMode);
        CFRunLoopAddSource(rl, takenSource, kCFRunLoopDefaultMode);
        CFRunLoopRemoveSource(rl, takenSource, kCFRunLoopDefaultMode);
    }).join();
    CFRunLoopSourceSignal(takenSource);
    CFRunLoopTimerInvalidate(taken);
    CFRunLoopSourceInvalidate(takenSource);
    CFRunLoopSourceSignal(s);
    CFRunLoopTimerSetNextFireDate(t, CFAbsoluteTimeGetCurrent() + 7200);
    CFRunLoopRef here = CFRunLoopGetCurrent();
    CFRunLoopAddTimer(here, t, kCFRunLoopDefaultMode);
    EXPECT_TRUE(CFRunLoopContainsTimer(here, t, kCFRunLoopDefaultMode));
    CFRunLoopTimerInvalidate(t);
    CFRunLoopSourceInvalidate(s);
    CFRunLoopObserverInvalidate(o);
    EXPECT_FALSE(CFRunLoopContainsTimer(here, t, kCFRunLoopDefaultMode));
    EXPECT_TRUE(f.at.empty());
}

} // namespace
