#pragma once
// Tooltips of a frame: a component with a tooltip text shows it in a small
// native window once the pointer has rested on it. TooltipSupport is the
// timing state machine (1000 ms to show, 200 ms grace before hiding, 50 ms
// to re-show on a neighbour, 100 ms to settle), Tooltips the handle of the
// native window. UI thread only.
#include "ui/event.h"
#include "ui/geometry.h"
#include "ui/timer.h"

#include "foundation/ref.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace KRUi {

class Component;
class Frame;

class Tooltips {
public:
    enum class Icon : int { None = 0, Info = 1, Warning = 2, Error = 3 };
    class Impl;

    // The flags go to the platform unchanged; the toolkit passes false.
    Tooltips(Frame& frame, bool flag1, bool flag2);
    ~Tooltips();
    Tooltips(Tooltips const&) = delete;
    Tooltips& operator=(Tooltips const&) = delete;

    // The rectangle is the component's, in frame coordinates.
    bool showTooltip(Rect const& r, std::string_view text, Icon icon, std::string_view title);
    void hideTooltip();
    Impl& impl() const noexcept { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class TooltipSupport {
public:
    enum State : int { Idle = 0, Shown = 1, HidePending = 2, ShowPending = 3, JustShown = 4 };
    static constexpr std::int64_t DefaultDelayMs = 1000;
    static constexpr std::int64_t GraceMs = 200;
    static constexpr std::int64_t QuickShowMs = 50;
    static constexpr std::int64_t SettleMs = 100;

    TooltipSupport(Frame& frame, std::int64_t delayMs);
    ~TooltipSupport();
    TooltipSupport(TooltipSupport const&) = delete;
    TooltipSupport& operator=(TooltipSupport const&) = delete;

    // The enter and exit events the frame sends to the component under the
    // pointer, and its presses; positions in the sender's coordinates.
    void mouseEvent(MouseEvent const& e);
    // What the timer does; an exception of a component's tooltip is logged.
    void onTimer();
    void showTooltip();
    void hideTooltip();
    // Leaves a shown tooltip up for the grace time; forgets the component.
    void clear();
    // The frame lost the component (or one of its ancestors).
    void childRemoved(Component* c);

    State state() const noexcept { return state_; }
    Component* current() const noexcept { return current_.get(); }
    Rect const& validArea() const noexcept { return valid_; }
    Tooltips& tooltips() noexcept { return tooltips_; }
    Timer const& timer() const noexcept { return timer_; }

private:
    void tick();
    void restart(std::int64_t ms);

    Timer timer_;
    Tooltips tooltips_;
    Frame& frame_;
    KRLib::Ref<Component> current_;
    std::int64_t delay_;
    State state_ = Idle;
    Point last_;
    Rect valid_;
};

} // namespace KRUi
