/*
 * Checks promises, futures and the loops built on them, above all when a continuation runs. On a
 * future that already holds its result it runs at once in the caller; when attached earlier, it is
 * queued on the current Scheduler once the promise is fulfilled and runs in drain(). Many tests
 * therefore attach, fulfil, assert that nothing has happened yet, drain and look at the outcome. A
 * promise that dies unfulfilled fails its future with broken_promise. The fixture makes a
 * scheduler current, and the last two tests do without it.
 */
#include "foundation/future.h"

#include "tests/support/alloc_counter.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace KRLib::Async;

// Rethrows to get at the text, as an exception_ptr cannot be read directly. The pointer must not
// be null, and a type outside std::exception passes through to the caller.
std::string messageOf(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
}

// Every test runs with a scheduler current on this thread.
class Futures : public ::testing::Test {
protected:
    // Runs the queued tasks with a default Deadline. One call has to carry a chain through several
    // steps, including those queued while it runs, since the tests drain once per opened gate.
    void drain() { scheduler.run(Deadline{}); }

    // A task queued now, to see what runs before and after it.
    void mark(std::vector<std::string>& log, std::string name) {
        // The task is scheduled first and enters the queue when the promise is fulfilled, which
        // fixes its place at this very moment. The name is copied because the parameter is gone by
        // the time it runs; the log is held by reference and must outlive the drain.
        Promise<> p;
        p.schedule([&log, name](Future<>&&) { log.push_back(name); });
        p.set_value();
    }

    // The order of these members matters: each is handed to the next, and they are destroyed in
    // reverse, so the scheduler stops being current before it goes.
    NoPoll none;
    Scheduler scheduler{none};
    Scheduler::Enable enable{scheduler};
};

TEST_F(Futures, ReadyChainRunsInlineAndAllocatesNothing) {
    std::vector<int> seen;
    // Reserved before counting starts, or the push_backs in the chain would show up as
    // allocations.
    seen.reserve(8);
    qxtest::AllocationScope scope;
    int base = 40;
    // The two values arrive as two arguments: 3 * 2 + 40 gives 46. then_wrapped gets the future
    // itself and logs 1 because it is available, and finally logs 99 while the value passes by it
    // unchanged.
    auto f = make_ready_future<int, unsigned char>(3, 2)
                 .then([&](int frames, unsigned char channels) {
                     seen.push_back(frames);
                     return frames * channels + base;
                 })
                 .then_wrapped([&](Future<int>&& r) {
                     seen.push_back(r.available() ? 1 : 0);
                     return make_ready_future<unsigned long>(static_cast<unsigned long>(r.get()));
                 })
                 .finally([&] { seen.push_back(99); });
    EXPECT_TRUE(f.available());
    EXPECT_EQ(f.get(), 46ul);
    auto done = make_ready_future<>().discard_result();
    EXPECT_TRUE(done.available());
    // Read before the comparison below, which builds a vector and so allocates.
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 99}));
}

TEST_F(Futures, PendingContinuationRunsAfterTasksQueuedBeforeIt) {
    std::vector<std::string> log;
    Promise<int> p;
    auto f = p.get_future().then([&](int v) {
        log.push_back("then " + std::to_string(v));
        return v + 1;
    });
    EXPECT_TRUE(log.empty());
    // The continuation gets its place in the queue when the value is set, not when then() is
    // called, so it must land between the two marks.
    mark(log, "earlier");
    p.set_value(5); // queues, never runs inline
    mark(log, "later");
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(f.available());
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"earlier", "then 5", "later"}));
    EXPECT_EQ(f.get(), 6);
}

TEST_F(Futures, ResultWithoutContinuationWaitsInPlace) {
    Promise<int, unsigned char> p;
    auto f = p.get_future();
    // No continuation is attached, so nothing is queued and the values wait in the future. The
    // then() below finds them ready and runs in place, without a drain.
    p.set_value(7, 2);
    bool ran = false;
    auto g = f.then([&](int v, unsigned char c) {
        ran = true;
        return v * c;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(g.get(), 14);
}

TEST_F(Futures, GetTwiceAndGetOnPendingAreLogicErrors) {
    Promise<int> p;
    auto f = p.get_future();
    // Round 0 asks before there is a value, round 1 after it has been taken. Both give the same
    // error, and get() does not block or run the scheduler to wait.
    for (int round = 0; round < 2; ++round) {
        try {
            f.get();
            FAIL();
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Not ready dammit");
        }
        if (round == 0) {
            p.set_value(1);
            EXPECT_EQ(f.get(), 1);
        }
    }
}

TEST_F(Futures, ExceptionsTravelDownTheChain) {
    bool skipped = true;
    auto f = make_ready_future<int>(1)
                 .then([](int) -> int { throw std::runtime_error("first"); })
                 .then([&](int) {
                     skipped = false;
                     return 2;
                 });
    // A failed input passes a then() by: the callable is not called and the exception becomes the
    // result of the next future.
    EXPECT_TRUE(skipped);
    EXPECT_TRUE(f.failed());
    std::string wrapped;
    // then_wrapped runs for a failed input as well. Having returned normally, it leaves g
    // successful although its input failed.
    auto g = f.then_wrapped([&](Future<int>&& r) {
        EXPECT_TRUE(r.failed());
        wrapped = messageOf(r.get_exception());
    });
    EXPECT_EQ(wrapped, "first");
    EXPECT_FALSE(g.failed());

    // The same with a pending future: what the queued callable throws goes into h and does not
    // escape from drain().
    Promise<> p;
    auto h = p.get_future().then([] { throw std::out_of_range("later"); });
    p.set_value();
    drain();
    EXPECT_THROW(h.get(), std::out_of_range);
}

TEST_F(Futures, FinallyKeepsTheInputUnlessTheCallableFails) {
    struct Case {
        bool inputFails;
        bool callableFails;
        bool callableWaits;
        std::string expected; // value, or the what() of the failure
        // True where the input and the callable both fail, which is reported as a finally_error.
        bool nested;
    };
    const Case cases[] = {
        {false, false, false, "value 3", false}, {false, false, true, "value 3", false},
        {true, false, false, "input", false},    {false, true, false, "callable", false},
        {false, true, true, "callable", false},  {true, true, false, "input", true},
        {true, true, true, "input", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected + (c.callableWaits ? " waiting" : ""));
        Promise<> gate;
        auto input = c.inputFails ? make_exception_future<int>(std::make_exception_ptr(std::runtime_error("input")))
                                  : make_ready_future<int>(3);
        bool ran = false;
        // The callable runs for a failed input too. Its own future delays the result, but its
        // success does not change it; just a failure does.
        auto f = input.finally([&]() -> Future<> {
            ran = true;
            auto step = c.callableWaits ? gate.get_future() : make_ready_future<>();
            if (!c.callableFails) return step;
            return step.then([] { throw std::runtime_error("callable"); });
        });
        if (c.callableWaits) {
            // The input was ready from the start, so it is the callable's closed gate that holds f
            // back.
            EXPECT_FALSE(f.available());
            gate.set_value();
            drain();
        }
        EXPECT_TRUE(ran);
        ASSERT_TRUE(f.available());
        if (!f.failed()) {
            EXPECT_EQ("value " + std::to_string(f.get()), c.expected);
            continue;
        }
        try {
            f.get();
        } catch (const finally_error& e) {
            EXPECT_TRUE(c.nested);
            // With two failures the input's text comes first: what() repeats it, input() holds
            // that exception and nested_ptr() the callable's.
            EXPECT_EQ(std::string(e.what()), c.expected);
            EXPECT_EQ(messageOf(e.input()), "input");
            EXPECT_EQ(messageOf(e.nested_ptr()), "callable");
        } catch (const std::exception& e) {
            EXPECT_FALSE(c.nested);
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    }
}

TEST_F(Futures, ForwardToAPendingFutureHandsTheProducerToTheTarget) {
    Promise<int> producer;
    auto source = producer.get_future();
    Promise<int> target;
    auto consumer = target.get_future();
    // The target promise is given up and the producer is linked straight to its consumer, leaving
    // source out of the path.
    source.forward_to(std::move(target));
    EXPECT_FALSE(consumer.available());
    producer.set_value(9);
    EXPECT_TRUE(consumer.available()); // no extra step through the scheduler
    EXPECT_EQ(consumer.get(), 9);

    Promise<int> last;
    auto ready = last.get_future();
    // A source that is already ready hands its value over at once, so this case works without a
    // drain too.
    make_ready_future<int>(4).forward_to(std::move(last));
    EXPECT_EQ(ready.get(), 4);
}

TEST_F(Futures, MovingLinkedEndsKeepsTheLink) {
    std::vector<Promise<int>> promises;
    std::vector<Future<int>> futures;
    // Growing to 20 elements reallocates both vectors several times, at different moments for the
    // two ends, so each side must repair the link when it moves.
    for (int i = 0; i < 20; ++i) { // the vectors move their elements as they grow
        promises.emplace_back();
        futures.push_back(promises.back().get_future());
    }
    // Both ends of pair 3 move once more. The elements left behind are empty, so the loops below
    // skip them.
    Promise<int> moved = std::move(promises[3]);
    Future<int> taken = std::move(futures[3]);
    moved.set_value(33);
    EXPECT_EQ(taken.get(), 33);
    for (int i = 0; i < 20; ++i) {
        if (i == 3) continue;
        promises[i].set_value(i);
    }
    for (int i = 0; i < 20; ++i) {
        if (i == 3) continue;
        EXPECT_EQ(futures[i].get(), i);
    }
}

TEST_F(Futures, BrokenPromiseFailsItsFutureAndWakesItsContinuation) {
    Future<int> plain;
    {
        Promise<int> p;
        // Nothing is attached here, so the failure is in place as soon as the block ends.
        plain = p.get_future();
    }
    ASSERT_TRUE(plain.failed());
    EXPECT_THROW(plain.get(), broken_promise);

    std::string seen;
    Future<> chained;
    {
        Promise<int> p;
        // With a continuation attached, the dying promise has to queue it, otherwise it would wait
        // for ever; it sees the failure after the drain.
        chained = p.get_future().then_wrapped([&](Future<int>&& r) { seen = messageOf(r.get_exception()); });
    }
    drain();
    EXPECT_EQ(seen, "broken promise");
    // The handler received the failure and returned, so the chain ends in success.
    EXPECT_TRUE(chained.available());
}

TEST_F(Futures, ParallelForEachOverNothingIsReady) {
    std::vector<int> none;
    auto f = parallel_for_each(none, [](int) { return make_ready_future<>(); });
    EXPECT_TRUE(f.available());
    EXPECT_FALSE(f.failed());
}

TEST_F(Futures, ParallelForEachWaitsForAllAndKeepsTheFirstFailure) {
    std::vector<Promise<>> gates(4);
    std::vector<int> started;
    std::vector<int> items{0, 1, 2, 3};
    auto f = parallel_for_each(items, [&](int i) -> Future<> {
        started.push_back(i);
        if (i == 0) return gates[0].get_future().then([] { throw std::runtime_error("first"); });
        // Thrown by the callable itself, not through a future. It must count as that item's
        // failure and must not keep item 3 from starting.
        if (i == 2) throw std::runtime_error("third");
        return gates[i].get_future();
    });
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
    // The gates open out of order, with item 0 last. One failure is known from the start, yet the
    // result stays pending until every item has finished.
    gates[3].set_value();
    gates[1].set_value();
    drain();
    EXPECT_FALSE(f.available());
    gates[0].set_value();
    drain();
    ASSERT_TRUE(f.failed());
    // "third" failed first in time: only the first stored failure survives.
    EXPECT_EQ(messageOf(f.get_exception()), "third");
}

TEST_F(Futures, DoUntilStopsAtOnceOrStepsThroughPendingWork) {
    int steps = 0;
    // The condition is tested before the first step, so a true answer means the body does not run
    // at all.
    auto none = do_until([] { return true; }, [&] {
        ++steps;
        return make_ready_future<>();
    });
    EXPECT_TRUE(none.available());
    EXPECT_EQ(steps, 0);

    {
        qxtest::AllocationScope scope;
        int n = 0;
        // The body may return nothing instead of a future. Steps that are ready at once are looped
        // over without an allocation.
        auto quick = do_until([&] { return n == 5; }, [&] { ++n; });
        EXPECT_TRUE(quick.available());
        EXPECT_EQ(scope.count(), 0u);
    }

    std::vector<Promise<>> gates(3);
    // steps is still 0 here. Each call of the body takes the next gate and counts up at once, so
    // the loop waits on gates 0, 1 and 2 and stops when it finds steps at 3.
    auto slow = do_until([&] { return steps == 3; }, [&] { return gates[steps++].get_future(); });
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(slow.available());
        gates[i].set_value();
        drain();
    }
    EXPECT_TRUE(slow.available());
    // There is no value to read; get() would rethrow a failure.
    slow.get();

    // The condition is never true, so it is the exception that ends the loop. It arrives in the
    // future and does not leave do_until.
    auto failing = do_until([] { return false; }, [] { throw std::runtime_error("step"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST_F(Futures, RepeatReturnsTheValuesAfterTheStop) {
    // The leading StopIteration steers the loop and is taken off the result. The two values behind
    // it come back as a tuple, a single one, as further down, as itself.
    auto once = repeat([] { return make_ready_future<StopIteration, int, unsigned char>(StopIteration::yes, 128, 2); });
    ASSERT_TRUE(once.available());
    EXPECT_EQ(once.get(), std::make_tuple(128, static_cast<unsigned char>(2)));

    std::vector<Promise<>> gates(3);
    int round = 0;
    auto looped = repeat([&] {
        // Copied, because round has already moved on when the continuation runs. Rounds 0 and 1
        // yield 0 and 10, which are dropped; round 2 stops and its 20 is the result.
        int r = round++;
        return gates[r].get_future().then([r] {
            return make_ready_future<StopIteration, int>(r == 2 ? StopIteration::yes : StopIteration::no, r * 10);
        });
    });
    for (auto& gate : gates) {
        EXPECT_FALSE(looped.available());
        gate.set_value();
        drain();
    }
    EXPECT_EQ(looped.get(), 20);

    auto failed = repeat([]() -> Future<StopIteration> { throw std::runtime_error("step"); });
    EXPECT_TRUE(failed.failed());
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST_F(Futures, DoWithKeepsItsStateUntilTheFutureResolves) {
    struct State {
        std::vector<std::string>* log;
        State(std::vector<std::string>* l) : log(l) {}
        // The source loses its log, so the state that ends up in use is the one that writes
        // "gone"; otherwise each move on the way in would add a line.
        State(State&& o) noexcept : log(o.log) { o.log = nullptr; }
        ~State() {
            if (log) log->push_back("gone");
        }
    };
    std::vector<std::string> log;
    Promise<> gate;
    // The continuation keeps a reference to the state after this callable has returned. do_with
    // must therefore own the state until the inner future resolves, or "used" would be written
    // through a dead object.
    auto f = do_with(State(&log), [&](State& s) {
        return gate.get_future().then([&s] { s.log->push_back("used"); });
    });
    EXPECT_TRUE(log.empty());
    gate.set_value();
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"used", "gone"}));
    EXPECT_TRUE(f.available());
}

TEST(FutureReports, UnreadFailureIsReportedAndBrokenPromisesAreNot) {
    // The report goes to standard error when an unread failure is destroyed, so it is captured
    // from a child process.
    auto result = qxtest::runInChild([] {
        { auto f = make_exception_future<int>(std::make_exception_ptr(std::runtime_error("nobody read me"))); }
        {
            // The future outlives its promise and so dies with an unread broken_promise, which
            // must not be reported.
            Future<> f;
            { Promise<> p; f = p.get_future(); }
        }
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.standardError.find("nobody read me"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.standardError.find("broken"), std::string::npos) << result.standardError;
}

TEST(FutureWithoutScheduler, FulfillingAnAttachedPromiseNeedsAScheduler) {
    Promise<int> p;
    auto f = p.get_future().then([](int v) { return v; });
    // An attached continuation has to be queued and there is no current scheduler to take it, so
    // set_value throws instead of running it inline.
    EXPECT_THROW(p.set_value(1), std::runtime_error);
    // The continuation was dropped, so its consumer breaks instead of waiting.
    ASSERT_TRUE(f.failed());
    EXPECT_THROW(f.get(), broken_promise);
}

} // namespace
