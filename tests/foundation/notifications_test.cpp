/*
 * Checks a list of listeners and the handles that own their subscriptions. What add returns can be
 * kept as a registration, whose release or destruction removes the listener, or be dropped, which
 * leaves the listener in place. notify calls the listeners in the order they were added. Many
 * tests change the list from inside a listener, to pin down what a running pass still calls.
 */
#include "foundation/notifications.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using List = KRLib::Notifications<int>;
using Registration = KRLib::notification_registration;

TEST(Invokable, SharesTheBodyAndForwardsCalls) {
    KRLib::invokable<int(int)> twice = [](int x) { return 2 * x; };
    auto copy = twice;
    EXPECT_EQ(copy(21), 42);
    // Copying shares one body and counts its owners, here the original and the copy.
    EXPECT_EQ(twice.body()->refcount(), 2);
}

TEST(Notifications, KeysFollowTheLargestInUse) {
    List list;
    std::vector<Registration> regs;
    for (int i = 0; i < 3; ++i) regs.emplace_back(list.add([](int) {}));
    EXPECT_EQ(regs[0].key(), 1u);
    regs[1].release();
    // The next key is the largest in use plus one. With 1 and 3 left it is 4, so the gap at 2 is
    // not filled.
    EXPECT_EQ(list.add([](int) {}).second, 4u);
    List other;
    Registration a = other.add([](int) {}), b = other.add([](int) {}), c = other.add([](int) {});
    c.release();
    // Here the largest key itself was released, so 2 + 1 gives 3 again: a key can return after its
    // listener is gone.
    EXPECT_EQ(other.add([](int) {}).second, 3u);
}

// Listeners that change the list while a pass runs.
struct Fixture {
    List list;
    // Handles stand in the order of the add calls, so regs[1] belongs to the second listener.
    // Being declared after the list, they are destroyed before it.
    std::vector<Registration> regs;
    std::vector<std::string> calls;
    // The listener keeps a pointer to the fixture, which must not move. The name is recorded
    // before the action runs, so it is there even if the action throws.
    void add(std::string name, std::function<void()> action = {}) {
        regs.emplace_back(list.add([this, name, action](int) {
            calls.push_back(name);
            if (action) action();
        }));
    }
};

TEST(Notifications, ListenerRemovingItselfIsNotCalledAgain) {
    Fixture f;
    f.add("a");
    f.add("b", [&] { f.regs[1].release(); });
    f.add("c");
    f.list.notify(0);
    f.list.notify(0);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "b", "c", "a", "c"}));
}

TEST(Notifications, ListenerRemovingTheNextSkipsIt) {
    Fixture f;
    f.add("a", [&] { f.regs[1].release(); });
    f.add("b");
    f.add("c");
    f.list.notify(0);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "c"}));
}

TEST(Notifications, ListenerAddedDuringPassIsCalledUnlessAddedByTheLast) {
    Fixture f;
    // With room reserved, adding a handle from inside a listener does not move the ones already
    // stored.
    f.regs.reserve(8);
    f.add("a", [&] {
        if (f.regs.size() == 2) f.add("new");
    });
    f.add("b");
    f.list.notify(0);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "b", "new"}));

    Fixture g;
    g.regs.reserve(8);
    g.add("a");
    // The pass is already at its last listener when "late" is added, so it ends there; the next
    // pass calls all three.
    g.add("last", [&] {
        if (g.regs.size() == 2) g.add("late");
    });
    g.list.notify(0);
    EXPECT_EQ(g.calls, (std::vector<std::string>{"a", "last"}));
    g.list.notify(0);
    EXPECT_EQ(g.calls.back(), "late");
}

TEST(Notifications, NestedPassRemovingEntriesKeepsOuterPassCorrect) {
    Fixture f;
    bool nested = false;
    f.add("a", [&] {
        // The inner pass calls "a" again, and the flag keeps that call from starting another pass.
        if (!nested) {
            nested = true;
            f.list.notify(1);
        }
    });
    f.add("b", [&] {
        // The outer pass is still at "a" when this removes "c", and it must skip "c" as well. The
        // outer call of "b" releases the same handle again, which has no effect.
        if (nested) f.regs[2].release(); // removes "c" during the inner pass
    });
    f.add("c");
    f.add("d");
    f.list.notify(0);
    // Outer: a -> (inner: a b d) -> b d
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a", "a", "b", "d", "b", "d"}));
}

TEST(Notifications, RemovedListenerStaysValidDuringItsCall) {
    List list;
    auto state = std::make_shared<int>(7);
    std::optional<Registration> reg;
    int seen = 0;
    reg.emplace(list.add([&, state](int) {
        reg.reset(); // destroys the registration and the entry
        // The entry that held this function is gone by now, so the pass itself must keep the
        // function and its captures alive until the call returns.
        seen = *state; // the capture must still be alive
    }));
    list.notify(0);
    EXPECT_EQ(seen, 7);
    EXPECT_TRUE(list.empty());
}

TEST(Notifications, ExceptionEndsThePassAndLeavesListUsable) {
    Fixture f;
    f.add("a", [] { throw std::runtime_error("listener"); });
    f.add("b");
    EXPECT_THROW(f.list.notify(0), std::runtime_error);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"a"}));
    f.regs[0].release();
    f.regs[1].release(); // would touch a stale pass if one were left behind
    EXPECT_TRUE(f.list.empty());
}

TEST(NotificationRegistration, HandleOutlivingListIsInert) {
    Registration reg;
    {
        List list;
        reg = list.add([](int) {});
        EXPECT_TRUE(reg);
    }
    EXPECT_FALSE(reg);
    reg.release(); // the sanitizer reports a use after free otherwise
}

TEST(NotificationRegistration, MovingKeepsTheSubscription) {
    List list;
    int calls = 0;
    Registration moved;
    {
        Registration first = list.add([&](int) { ++calls; });
        // The handle moved from is left empty, so its destruction at the end of the block does not
        // remove the listener.
        moved = std::move(first);
    }
    list.notify(0);
    EXPECT_EQ(calls, 1);
    {
        // Takes the subscription over and ends it with the block.
        Registration last = std::move(moved);
    }
    EXPECT_TRUE(list.empty());
    // A handle moved into a container survives the container growing.
    std::vector<Registration> regs;
    for (int i = 0; i < 10; ++i) regs.emplace_back(list.add([](int) {}));
    regs.clear();
    EXPECT_TRUE(list.empty());
}

TEST(Notifications, ListenerWithoutRegistrationStaysUntilListGoes) {
    List list;
    int calls = 0;
    // No handle is kept, and the listener still gets both values: 2 + 3 = 5.
    list.add([&](int v) { calls += v; });
    list.notify(2);
    list.notify(3);
    EXPECT_EQ(calls, 5);
}

} // namespace
