/*
 * Decides from pointer events and one timer when a frame's tooltip appears and goes. `mouseEvent`
 * finds the component, keeps it in `current_` and moves `state_` on; the timer then enters through
 * `onTimer` and `tick`, which show, settle or hide according to that state. The usual path is
 * Idle, ShowPending, JustShown, Shown, HidePending and Idle again. The timer's interval changes
 * along the way, so paths that end in Idle put it back to `delay_`.
 */
#include "ui/tooltipsupport.h"

#include "ui/frame.h"

#include "foundation/log.h"

namespace KRUi {

namespace {

KRLib::Logger& tooltipLogger() {
    static KRLib::Logger logger("TooltipSupport");
    return logger;
}

template <class... Args>
void tipDebug(std::string_view f, Args const&... a) {
    if (tooltipLogger().level() >= KRLib::Logger::DEBUG) tooltipLogger().debug(f, a...);
}

} // namespace

TooltipSupport::TooltipSupport(Frame& frame, std::int64_t delayMs)
    : timer_([this] { onTimer(); }, delayMs), tooltips_(frame, false, false), frame_(frame), delay_(delayMs) {}

TooltipSupport::~TooltipSupport() {
    timer_.stop();
    tooltips_.hideTooltip();
}

void TooltipSupport::restart(std::int64_t ms) {
    timer_.reset(ms);
    timer_.start();
}

void TooltipSupport::mouseEvent(MouseEvent const& e) {
    if ((e.buttons.flags != 0 || e.buttons.button != MouseButton::None || e.code == Event::MouseExited) &&
        state_ != Idle) {
        // `current_` is kept, so after a click further moves over the same component reach the
        // Idle case below with the timer stopped and bring no new tooltip.
        hideTooltip();
        timer_.reset(delay_);
        return;
    }
    // A press (which the frame shows here before whatever it opens runs a
    // loop of its own, such as a menu's) starts no tooltip.
    if (e.code == Event::MousePressed) return;
    // The pointer left: the components it leaves (the exits go up the
    // ancestors) must not start a tooltip of their own.
    if (e.code == Event::MouseExited) {
        clear();
        return;
    }
    if (!e.sender) return;
    Point const p = e.sender->localToFrame(e.position);
    Component* candidate = e.sender;
    while (candidate && candidate->tooltip().empty()) candidate = candidate->parent();
    if (!candidate) {
        clear();
        return;
    }
    // The same component also counts as left once the pointer is outside `valid_`, the area its
    // last text applied to. `clear` then empties `current_`, and the code below treats the
    // component as newly entered and asks for its text anew.
    if (candidate != current_.get() || !valid_.contains(p)) clear();
    if (candidate == current_.get()) {
        if (state_ == JustShown) return;
        Point const previous = last_;
        last_ = p;
        // Measured from the previous event, as `last_` has already moved on: from (100, 50) a step
        // to (101, 51) is small, and a slow drift of such steps inside `valid_` does not hide the
        // tooltip.
        if (Rect(previous.x - 2, previous.y - 2, previous.x + 2, previous.y + 2).contains(p)) {
            tipDebug("mouseMoved ({}@{})- small move", p.x, p.y);
            return;
        }
        switch (state_) {
        case Shown:
            tipDebug("mouseMoved ({}@{})- will hide tooltip", p.x, p.y);
            state_ = HidePending;
            restart(GraceMs);
            break;
        case Idle:
            if (timer_.running()) {
                restart(timer_.interval());
                tipDebug("mouseMoved ({}@{})- timer restarted", p.x, p.y);
            }
            break;
        default:
            tipDebug("mouseMoved ({}@{})- state: {}", p.x, p.y, int(state_));
            break;
        }
        return;
    }
    current_ = candidate;
    // The whole frame counts as valid until the component names its own area in `showTooltip`.
    valid_ = Rect({0, 0}, frame_.area().size());
    // HidePending here means a tooltip is still up in its grace time, so the next one follows
    // after 50 ms instead of the full delay.
    switch (state_) {
    case Idle:
        tipDebug("mouseEntered ({}) - start timer", *candidate);
        state_ = ShowPending;
        restart(delay_);
        break;
    case HidePending:
        tipDebug("mouseEntered ({}) - show tooltip", *candidate);
        state_ = ShowPending;
        restart(QuickShowMs);
        break;
    default:
        tipDebug("mouseEntered ({}) - unexpected internal state", *candidate);
        break;
    }
}

void TooltipSupport::onTimer() {
    try {
        tick();
    } catch (...) {
        logUiException();
    }
}

void TooltipSupport::tick() {
    switch (state_) {
    case ShowPending:
        showTooltip();
        // `showTooltip` leaves JustShown on success, Idle when the platform refused, and
        // ShowPending when the text was empty; the timer runs on at 100 ms in the first case to
        // settle, in the last to ask again.
        timer_.reset(state_ == Idle ? delay_ : SettleMs);
        break;
    case JustShown:
        state_ = Shown;
        timer_.stop();
        timer_.reset(delay_);
        break;
    case HidePending:
        hideTooltip();
        timer_.reset(delay_);
        break;
    default:
        break;
    }
}

void TooltipSupport::showTooltip() {
    if (!current_) return;
    tipDebug("Query tooltip ({})", *current_);
    Rect r;
    std::string const text = current_->tooltipAt(current_->frameToLocal(frame_.currentMouseLocation()), r);
    // Nothing to show yet: the next tick asks again.
    if (text.empty()) return;
    // The platform shows none while something else has the pointer (a
    // pop-up menu tracks): the tip waited for is dropped, not shown over it.
    if (!tooltips_.showTooltip(r, text, Tooltips::Icon::None, {})) {
        hideTooltip();
        return;
    }
    state_ = JustShown;
    valid_ = r;
    tipDebug("showToolTip ({})", text);
}

// Leaves the timer's interval alone; the paths that come through here reset it to `delay_`
// afterwards.
void TooltipSupport::hideTooltip() {
    state_ = Idle;
    timer_.stop();
    tooltips_.hideTooltip();
    tipDebug("hideToolTip");
}

void TooltipSupport::clear() {
    if (!current_) return;
    switch (state_) {
    case Shown:
    case HidePending:
    case JustShown:
        state_ = HidePending;
        restart(GraceMs);
        break;
    default:
        hideTooltip();
        timer_.reset(delay_);
        break;
    }
    tipDebug("mouseExited ({})", *current_);
    current_ = nullptr;
}

void TooltipSupport::childRemoved(Component* c) {
    if (current_ && current_->isAncestor(c)) clear();
}

} // namespace KRUi
