// Work that the run loop drives (idle tasks, animation ticks, tooltips,
// repeating buttons, deferred calls) runs inside the host's event loop: an
// exception of a callback is logged on "PlatformFrame" and the work goes on,
// it never unwinds into the host.
#include "ui/animator.h"
#include "ui/buttonmodel.h"
#include "ui/frame.h"
#include "ui/idletask.h"
#include "ui/modeltimer.h"
#include "ui/tooltipsupport.h"

#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFRunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

using namespace KRUi;
using namespace std::chrono;

namespace {

// Gives each kind of run-loop work a callback that throws, and checks that the exception ends up
// in the log while the caller carries on. A table holds one self-contained scenario per kind: it
// sets up the failing work, lets time pass and asserts on what still happened. The test body runs
// the scenarios one after another with stderr captured, then searches the captured text for the
// error tag and for the exception's own message.
void workRunFor(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }

// Counts before it throws, so a count above one proves that the task was called again after its
// first exception.
struct ThrowingIdle : IdleTask {
    int calls = 0;
    void onIdle() override {
        ++calls;
        throw std::runtime_error("idle work failed");
    }
};

struct CountingIdle : IdleTask {
    int calls = 0;
    void onIdle() override { ++calls; }
};

class WorkThrowingTip : public Component {
public:
    WorkThrowingTip() {
        tooltip("never shown");
        mouseEnabled(true);
    }
    std::string tooltipAt(Point, Rect&) const override { throw std::runtime_error("tooltip text failed"); }
};

} // namespace

TEST(RunLoopWork, ExceptionsAreLoggedOnThePlatformFrameLoggerAndTheWorkGoesOn) {
    struct Case {
        char const* name;
        // Text carried by the scenario's exception. It is searched for in the captured log, so it
        // has to match the string thrown inside run.
        char const* message;
        // Arranges the failing work, drives the run loop and checks what went on.
        std::function<void()> run;
    };
    std::vector<Case> const cases = {
        {"an idle task", "idle work failed",
         [] {
             ThrowingIdle bad;
             CountingIdle good;
             bad.enableIdle();
             good.enableIdle();
             workRunFor(0.1);
             // Two calls are the least that show a repeat: bad has to be called again after
             // throwing, and good must not be starved by its failing neighbour.
             EXPECT_GE(bad.calls, 2);
             EXPECT_GE(good.calls, 2);
             // Both tasks are locals of this lambda, so idle work is switched off before they are
             // destroyed and before the next scenario runs.
             bad.disableIdle();
             good.disableIdle();
         }},
        {"an animation tick", "animation failed",
         [] {
             auto target = KRLib::make_ref<Component>();
             auto animator = KRLib::make_ref<Animation::Animator>();
             int otherTicks = 0;
             animator->add(target.get(), "bad", KRLib::make_ref<Animation::LinearTiming>(0, 1, 100),
                           [](Animation::AnimationEvent& e) {
                               if (e.code == Animation::Tick) throw std::runtime_error("animation failed");
                           });
             // The comparison adds 1 for a tick and 0 for other event codes, so otherTicks counts
             // ticks alone.
             animator->add(target.get(), "good", KRLib::make_ref<Animation::LinearTiming>(0, 1, 100),
                           [&](Animation::AnimationEvent& e) { otherTicks += e.code == Animation::Tick; });
             workRunFor(0.2);
             EXPECT_GE(otherTicks, 5);
             // The throwing animation has to run out and be removed as well; if its exception left
             // it registered, the size would stay at 1.
             EXPECT_EQ(animator->size(), 0u);
             EXPECT_FALSE(animator->running());
         }},
        {"a tooltip", "tooltip text failed",
         [] {
             appkit::Driver driver;
             auto frame = KRLib::make_ref<Frame>();
             auto tip = KRLib::make_ref<WorkThrowingTip>();
             frame->addChild(tip);
             tip->area(Rect(0, 0, 50, 50), true, true);
             frame->open(Rect(Point(100, 100), Point(100, 100)), nullptr, OpenMode::Titled, CenterRelative::None);
             frame->enableTooltips(true);
             // The entry event goes straight to the tooltip support, with no pointer moved. The
             // wait that follows leaves time for a delayed tip to ask for its text.
             frame->tooltipSupport()->mouseEvent(
                 MouseEvent{tip.get(), Event::MouseEntered, Point(5, 5), false, ButtonState{}});
             workRunFor(1.5);
             EXPECT_TRUE(frame->isOpen());
             frame->close();
         }},
        {"a repeating button", "repeat failed",
         [] {
             RepeatingModel m(milliseconds(100));
             int pulses = 0;
             bool held = true;
             // Each repeat shows up here as a change to false while the button is still held, and
             // that is what gets counted and then fails.
             [[maybe_unused]] auto reg = m.addChangeListener([&](ValueModelEvent const& e) {
                 if (held && *e.value == Value(false)) {
                     ++pulses;
                     throw std::runtime_error("repeat failed");
                 }
             });
             m.pressed(true);
             // 350 ms hold three whole intervals of 100 ms, so exactly three pulses are due even
             // though each one throws.
             ModelTimer::advance(milliseconds(350));
             EXPECT_EQ(pulses, 3);
             // Cleared before the release, because the release also changes the value to false and
             // would otherwise count as a fourth pulse and throw.
             held = false;
             m.pressed(false);
         }},
        {"a deferred call", "deferred call failed",
         [] {
             auto frame = KRLib::make_ref<Frame>();
             bool later = false;
             frame->invoke([] { throw std::runtime_error("deferred call failed"); });
             // Queued behind the throwing call, so it runs only if that exception does not drop
             // the rest of the queue.
             frame->invoke([&] { later = true; });
             workRunFor(0.1);
             EXPECT_TRUE(later);
         }},
    };
    cf::VirtualClock clock;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing anew for each scenario keeps a line logged by an earlier one from satisfying
        // the checks of a later one.
        testing::internal::CaptureStderr();
        // Catches whatever escapes run, so the capture is still closed below and the remaining
        // scenarios get their turn.
        EXPECT_NO_THROW(c.run());
        std::string const log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[PlatformFrame] ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}
