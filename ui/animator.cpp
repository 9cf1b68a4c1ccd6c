/*
 * Runs animations from one timer: each tick takes the time once, asks every animation's timing
 * function for a value and sends changes to its callback. The table owns the animations by
 * component, and the timer runs only while it has entries. Callbacks can re-enter the animator, so
 * what ends or is removed during a tick moves to a graveyard and is destroyed when the outermost
 * tick is over.
 */
#include "ui/animator.h"

#include "ui/component.h"

#include "foundation/log.h"

#include <cmath>
#include <vector>

namespace KRUi::Animation {

namespace {

KRLib::Logger& animatorLogger() {
    static KRLib::Logger logger("Animator");
    return logger;
}

} // namespace

// From 0 to 10 in 100 ms, 25 ms gives 2.5. The early return avoids dividing by a zero duration and
// makes the last value exactly to_.
double LinearTiming::value(std::int64_t elapsedMs) const {
    if (duration_ <= 0 || elapsedMs >= duration_) return to_;
    return from_ + (to_ - from_) * double(elapsedMs) / double(duration_);
}

// The name is kept as a pointer, not copied, so its text must outlive the animation. The component
// reference keeps the component alive for the callbacks.
Animator::Animation::Animation(KRLib::Ref<Component> component, char const* name, Callback callback,
                               KRLib::Ref<TimingFunction> timing)
    : component_(std::move(component)), name_(name), callback_(std::move(callback)), timing_(std::move(timing)) {}

Animator::Animation::~Animation() {
    // The callback of a dying animation must not take the UI thread down.
    try {
        done(true);
        send(End, last_);
    } catch (...) {
        animatorLogger().error("Exception ending animation {}", name_);
    }
}

void Animator::Animation::send(Event::Code code, double value) {
    AnimationEvent e{component_.get(), code, name_, value, false};
    if (callback_) callback_(e);
}

bool Animator::Animation::tick(Clock::time_point t) {
    if (!started_) {
        // Set before Begin is sent, so a nested tick doesn't send it again. Time counts from this
        // first tick, not from add().
        started_ = true;
        if (animatorLogger().level() >= KRLib::Logger::DEBUG) animatorLogger().debug("Start: {} - {}", *component_, name_);
        send(Begin, 0);
        start_ = t;
    }
    auto const elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count();
    double const v = timing_->value(elapsed);
    // A value that is not a number always differs.
    if (std::isnan(v) || v != last_) {
        // Sent before the finished check, so the callback gets the final value ahead of End. last_
        // starts at 0, so a first value of 0 sends no Tick.
        send(Tick, v);
        last_ = v;
    }
    if (timing_->finished(elapsed)) {
        done(false);
        if (animatorLogger().level() >= KRLib::Logger::DEBUG)
            animatorLogger().debug("Finished: {} - {}", *component_, name_);
        return false;
    }
    return true;
}

void Animator::Animation::done(bool cancelled) {
    if (done_) return;
    if (cancelled && animatorLogger().level() >= KRLib::Logger::DEBUG)
        animatorLogger().debug("Removed: {} - {}", *component_, name_);
    // Set before sending, so a callback that leads back here doesn't cause a second event.
    done_ = true;
    send(cancelled ? Cancel : End, last_);
}

Animator::Animator() : timer_([this] { onTimer(); }, IntervalMs) {
    animations_.max_load_factor(1.0f);
    if (animatorLogger().level() >= KRLib::Logger::DEBUG)
        animatorLogger().debug("Added: {}", static_cast<void const*>(this));
}

Animator::~Animator() {
    timer_.stop();
    animations_.clear();
}

void Animator::add(Component* component, char const* name, KRLib::Ref<TimingFunction> timing, Callback callback) {
    animations_.emplace(component, std::make_unique<Animation>(KRLib::Ref<Component>(component), name,
                                                               std::move(callback), std::move(timing)));
    if (!timer_.running()) timer_.start();
}

// Reads the component through the pointer, so the animation must still exist, even if it has left
// the table.
Animator::Table::iterator Animator::find(Animation const* a) {
    auto [first, last] = animations_.equal_range(a->component());
    for (auto it = first; it != last; ++it)
        if (it->second.get() == a) return it;
    return animations_.end();
}

// Callbacks may add and remove animations while the tick runs: the tick
// walks the animations there were when it began, skips those removed
// meanwhile, and animations removed during the tick are destroyed after it.
void Animator::onTimer() {
    // A callback may drop the last other reference to the animator.
    KRLib::Ref<Animator> keep(this);
    Clock::time_point const t = now();
    std::vector<Animation*> due;
    due.reserve(animations_.size());
    for (auto const& entry : animations_) due.push_back(entry.second.get());
    bool const outer = !ticking_;
    ticking_ = true;
    for (Animation* a : due) {
        if (find(a) == animations_.end()) continue;
        bool goesOn = false;
        try {
            // If this throws, goesOn stays false and the animation is taken out like a finished
            // one.
            goesOn = a->tick(t);
        } catch (...) {
            logUiException();
        }
        if (goesOn) continue;
        // Looked up again because the callback may have removed this animation or rehashed the
        // table.
        auto it = find(a);
        if (it == animations_.end()) continue;
        graveyard_.push_back(std::move(it->second));
        animations_.erase(it);
    }
    // A nested tick leaves the graveyard alone, since the outer one still holds raw pointers to
    // its animations.
    if (outer) {
        ticking_ = false;
        // An ending animation's callback may remove others; each goes in turn.
        while (!graveyard_.empty()) {
            std::unique_ptr<Animation> gone = std::move(graveyard_.back());
            graveyard_.pop_back();
        }
    }
    check();
}

void Animator::check() {
    if (!animations_.empty()) return;
    timer_.stop();
    if (animatorLogger().level() >= KRLib::Logger::DEBUG)
        animatorLogger().debug("Timer stopped {}", static_cast<void const*>(this));
}

void Animator::remove(Component* component) {
    // Taken out first: a callback may add or remove animations.
    std::vector<std::unique_ptr<Animation>> gone;
    auto [first, last] = animations_.equal_range(component);
    for (auto it = first; it != last; ++it) gone.push_back(std::move(it->second));
    animations_.erase(component);
    // The animation being removed may be the one whose callback is running, so it gets its Cancel
    // now and is destroyed later.
    if (ticking_) {
        for (auto& a : gone) {
            try {
                a->done(true);
            } catch (...) {
                logUiException();
            }
            graveyard_.push_back(std::move(a));
        }
    }
    // Outside a tick, the destructors run here and send Cancel and End. The check follows because
    // those callbacks may add animations.
    gone.clear();
    check();
}

} // namespace KRUi::Animation
