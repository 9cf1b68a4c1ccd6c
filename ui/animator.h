#pragma once
// Time-based changes of components. Each animation belongs to a component,
// has a name, a timing function from elapsed milliseconds to a value and a
// callback that hears its events and applies the value. One animator per
// frame, ticking every 16 ms while it holds an animation; a component that
// leaves the frame's tree loses its animations. UI thread only.
#include "ui/baseobject.h"
#include "ui/timer.h"

#include "foundation/invokable.h"
#include "foundation/ref.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace KRUi::Animation {

inline constexpr Event::Code Begin = Event::code("ANIMBGIN");
inline constexpr Event::Code Tick = Event::code("ANIMTICK");
// Sent when an animation finishes, and again when it is destroyed.
inline constexpr Event::Code End = Event::code("ANIMEND ");
inline constexpr Event::Code Cancel = Event::code("ANIMCANC");

struct AnimationEvent {
    Component* component = nullptr;
    Event::Code code = 0;
    char const* name = "";
    double value = 0;
    bool consumed = false;
};

class TimingFunction : public KRLib::RefCountedT<int, int> {
public:
    virtual double value(std::int64_t elapsedMs) const = 0;
    virtual bool finished(std::int64_t elapsedMs) const = 0;
};

// From `from` to `to` in `durationMs`, then finished.
class LinearTiming : public TimingFunction {
public:
    LinearTiming(double from, double to, std::int64_t durationMs) : from_(from), to_(to), duration_(durationMs) {}
    double value(std::int64_t elapsedMs) const override;
    bool finished(std::int64_t elapsedMs) const override { return elapsedMs >= duration_; }

private:
    double from_, to_;
    std::int64_t duration_;
};

class Animator : public BaseObject {
public:
    using Clock = std::chrono::steady_clock;
    using Callback = KRLib::invokable<void(AnimationEvent&)>;
    static constexpr std::int64_t IntervalMs = 16;

    class Animation {
    public:
        Animation(KRLib::Ref<Component> component, char const* name, Callback callback,
                  KRLib::Ref<TimingFunction> timing);
        Animation(Animation const&) = delete;
        Animation& operator=(Animation const&) = delete;
        // Cancels an unfinished animation, then always sends "ANIMEND ".
        ~Animation();

        // Whether the animation goes on.
        bool tick(Clock::time_point t);
        void done(bool cancelled);
        Component* component() const noexcept { return component_.get(); }
        char const* name() const noexcept { return name_; }

    private:
        void send(Event::Code code, double value);

        KRLib::Ref<Component> component_;
        char const* name_;
        Callback callback_;
        KRLib::Ref<TimingFunction> timing_;
        Clock::time_point start_{};
        bool started_ = false;
        double last_ = 0;
        bool done_ = false;
    };

    Animator();
    ~Animator() override;

    // Starts the timer with the first animation.
    void add(Component* component, char const* name, KRLib::Ref<TimingFunction> timing, Callback callback);
    void onTimer();
    // Stops the timer when nothing is left.
    void check();
    // Cancels every animation of the component.
    void remove(Component* component);
    std::size_t size() const noexcept { return animations_.size(); }
    bool running() const noexcept { return timer_.running(); }

    // The run loop's clock, so virtual time drives animations in tests.
    static Clock::time_point now();

private:
    using Table = std::unordered_multimap<Component*, std::unique_ptr<Animation>>;
    Table::iterator find(Animation const* a);

    Table animations_;
    // Animations that ended or were removed while a tick ran.
    std::vector<std::unique_ptr<Animation>> graveyard_;
    bool ticking_ = false;
    Timer timer_;
};

} // namespace KRUi::Animation
