// Animations tick every 16 ms on the virtual clock: the events each kind of
// animation sends, in order, and when the animator's timer stops.
#include "ui/animator.h"
#include "ui/component.h"
#include "ui/frame.h"

#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFRunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace KRUi;
using namespace KRUi::Animation;

namespace {

// A value that never changes, finished after `ms`.
class AnimConstant : public TimingFunction {
public:
    explicit AnimConstant(std::int64_t ms) : ms_(ms) {}
    double value(std::int64_t) const override { return 0; }
    // Elapsed time counts from the first tick, not from the add: with 32 ms the end comes on the
    // third tick, 48 ms after the start.
    bool finished(std::int64_t elapsed) const override { return elapsed >= ms_; }

private:
    std::int64_t ms_;
};

// Shared by the tests: the clock, the event log and one component to animate. The recorders write
// to the log through this, also while an animator is being destroyed, so an animator must not
// outlive the fixture; the tests keep theirs as locals.
struct AnimatorTest : testing::Test {
    cf::VirtualClock clock{500};
    std::vector<std::string> events;
    KRLib::Ref<Component> target = KRLib::make_ref<Component>();

    // The false makes the run loop go on for the whole time instead of returning after the first
    // source it handles, so one call can cover many ticks.
    void runFor(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }
    // Makes a callback that logs each event as the tag followed by the event's name. The tag is
    // copied into the callback, as the argument is gone by the time events arrive. Names are
    // four-letter codes padded with spaces, hence "ANIMEND " with a trailing space.
    Animator::Callback recorder(std::string tag = {}) {
        return [this, tag](AnimationEvent& e) {
            std::string text = tag + Event::name(e.code);
            // Ticks also log their value in rounded thousandths, so a third of a ramp reads 333
            // and no floating-point text has to match.
            if (e.code == Tick) text += " " + std::to_string(int(std::lround(e.value * 1000)));
            events.push_back(text);
        };
    }
};

} // namespace

// The first tick only begins the ramp: at elapsed 0 its value is still 0, so no change is
// reported. The next ones give 16/48, 32/48 and 48/48. A ramp of length 0 is already at 1 on its
// first tick, so it begins, ticks and ends at once.
TEST_F(AnimatorTest, EventsOfEachKindOfAnimation) {
    struct Case {
        char const* name;
        KRLib::Ref<TimingFunction> timing;
        std::vector<std::string> expected;
    };
    std::vector<Case> const cases = {
        // Ticks at 16, 32, 48, 64 ms: elapsed 0, 16, 32, 48.
        {"a ramp ticks each changed value, ends twice", KRLib::make_ref<LinearTiming>(0, 1, 48),
         {"ANIMBGIN", "ANIMTICK 333", "ANIMTICK 667", "ANIMTICK 1000", "ANIMEND ", "ANIMEND "}},
        {"a constant value never ticks", KRLib::make_ref<AnimConstant>(32), {"ANIMBGIN", "ANIMEND ", "ANIMEND "}},
        {"finished on the first tick", KRLib::make_ref<LinearTiming>(0, 1, 0),
         {"ANIMBGIN", "ANIMTICK 1000", "ANIMEND ", "ANIMEND "}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto animator = KRLib::make_ref<Animator>();
        animator->add(target.get(), "fade", c.timing, recorder());
        EXPECT_TRUE(animator->running());
        // Far longer than the longest case needs, so an event sent after the end would show up
        // too.
        runFor(0.2);
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(animator->size(), 0u);
        EXPECT_FALSE(animator->running());
    }
}

// At 15 ms nothing has fired. At 17 ms the tick of 16 ms has come with elapsed 0, which only
// begins the animation. At 33 ms the tick of 32 ms has elapsed 16 of 1000, logged as 16.
TEST_F(AnimatorTest, FirstTickComesOneIntervalAfterTheStart) {
    auto animator = KRLib::make_ref<Animator>();
    animator->add(target.get(), "slide", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder());
    runFor(0.015);
    EXPECT_TRUE(events.empty());
    runFor(0.002);
    EXPECT_EQ(events, (std::vector<std::string>{"ANIMBGIN"}));
    runFor(0.016);
    EXPECT_EQ(events, (std::vector<std::string>{"ANIMBGIN", "ANIMTICK 16"}));
}

TEST_F(AnimatorTest, RemovingAComponentCancelsAllItsAnimations) {
    auto other = KRLib::make_ref<Component>();
    auto animator = KRLib::make_ref<Animator>();
    animator->add(target.get(), "a", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder("a "));
    animator->add(target.get(), "b", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder("b "));
    animator->add(other.get(), "c", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder("c "));
    // Long enough for the first tick, so all three animations have begun before any is cancelled.
    runFor(0.02);
    events.clear();
    animator->remove(target.get());
    // Sorted so that the test does not depend on which of the two animations is cancelled first.
    // This also hides the order within each pair; the single animation removed further down checks
    // that cancel comes before end.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"a ANIMCANC", "a ANIMEND ", "b ANIMCANC", "b ANIMEND "}));
    EXPECT_EQ(animator->size(), 1u);
    // The timer must keep running while another component still has an animation, and stop in the
    // remove call that takes the last one, with no further tick.
    EXPECT_TRUE(animator->running());
    events.clear();
    animator->remove(other.get());
    EXPECT_EQ(events, (std::vector<std::string>{"c ANIMCANC", "c ANIMEND "}));
    EXPECT_FALSE(animator->running());
}

TEST_F(AnimatorTest, DestroyingTheAnimatorEndsWhatIsLeft) {
    {
        auto animator = KRLib::make_ref<Animator>();
        animator->add(target.get(), "a", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder());
        runFor(0.02);
    }
    // One end only, since the animation was cancelled; the second end belongs to animations that
    // finish by themselves.
    EXPECT_EQ(events, (std::vector<std::string>{"ANIMBGIN", "ANIMCANC", "ANIMEND "}));
}

TEST_F(AnimatorTest, FrameMakesOneAnimatorAndDropsAnimationsOfRemovedComponents) {
    auto frame = KRLib::make_ref<Frame>();
    Animator& animator = *frame->animator();
    EXPECT_EQ(&animator, frame->animator());
    auto child = KRLib::make_ref<Component>();
    frame->addChild(child);
    // A child finds the animator through the frame it was added to, so both must give the same
    // object.
    EXPECT_EQ(child->animator(), &animator);
    animator.add(child.get(), "grow", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder());
    frame->removeChild(child.get());
    // No time has passed since the add, so there is no begin; cancel and end are sent even to an
    // animation that never ticked.
    EXPECT_EQ(events, (std::vector<std::string>{"ANIMCANC", "ANIMEND "}));
    EXPECT_FALSE(animator.running());
}

// Changes the animator's table from inside one of its own callbacks. Entries may move or go while
// a tick is walking over them, and the walk has to survive it.
TEST_F(AnimatorTest, CallbacksMayAddAndRemoveAnimationsWhileTheyTick) {
    auto animator = KRLib::make_ref<Animator>();
    auto other = KRLib::make_ref<Component>();
    auto crowd = KRLib::make_ref<Component>();
    int crowdEnds = 0;
    bool spawned = false;
    // Its first tick adds enough animations to regrow the table, cancels
    // the other component's animation and then its own.
    animator->add(target.get(), "spawner", KRLib::make_ref<LinearTiming>(0, 1, 1000),
                  [&](AnimationEvent& e) {
                      events.push_back(std::string("spawner ") + Event::name(e.code));
                      // Tick first comes on the second firing, as the first one only begins the
                      // ramp. The flag keeps later events, including those caused by the removals
                      // below, from adding another crowd.
                      if (e.code != Tick || spawned) return;
                      spawned = true;
                      for (int i = 0; i < 64; ++i)
                          animator->add(crowd.get(), "crowd", KRLib::make_ref<LinearTiming>(0, 1, 32),
                                        [&](AnimationEvent& c) { crowdEnds += c.code == End; });
                      animator->remove(other.get());
                      // Removes the animation whose callback is running, so the callback must stay
                      // alive until it returns.
                      animator->remove(target.get());
                  });
    // Added after the spawner, so it is still in the table when the spawner's callback cancels it.
    animator->add(other.get(), "victim", KRLib::make_ref<LinearTiming>(0, 1, 1000), recorder("victim "));
    runFor(0.2);
    EXPECT_TRUE(spawned);
    EXPECT_NE(std::find(events.begin(), events.end(), "spawner ANIMCANC"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "victim ANIMCANC"), events.end());
    // Each of the crowd ends twice: when it finishes and when it goes.
    EXPECT_EQ(crowdEnds, 128);
    EXPECT_EQ(animator->size(), 0u);
    EXPECT_FALSE(animator->running());
}
