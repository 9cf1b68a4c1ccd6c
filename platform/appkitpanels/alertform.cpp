// The on-screen form of alerts.
#include "platform/appkitpanels/alertform.h"

#include "platform/appkit/x11.h"
#include "platform/appkitpanels/panelwindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

namespace qxpanels {

namespace {

constexpr CGFloat afMargin = 20;
constexpr CGFloat afIcon = 48;
constexpr CGFloat afIconGap = 16;
constexpr CGFloat afWidth = 440;           // before the buttons ask for more
constexpr CGFloat afTextGap = 8;           // between the message and the informative text
constexpr CGFloat afBoxGap = 14;           // above the check box
constexpr CGFloat afButtonsGap = 18;       // above the buttons
constexpr CGFloat afButtonSpacing = 8;

Icon afIconOf(NSAlertStyle style) {
    switch (style) {
    case NSAlertStyleInformational: return Icon::Information;
    case NSAlertStyleCritical: return Icon::Critical;
    default: return Icon::Warning;
    }
}

// The form works with positions: buttons_[i] is the rectangle of alert_.buttons[i], and the
// position after the last button stands for the check box. hit, focus and press share this
// numbering, and -1 means nothing. The rectangles are computed once, so the alert's buttons must
// stay as they are while the form lives. A press on a button stores the response and stops the
// modal session; runAlert then picks it up.
class AlertForm final : public PanelForm {
public:
    // Laid out at once because runAlert needs size() to make the window, before there is one to
    // attach.
    explicit AlertForm(NSAlert& alert) : alert_(alert) { layout(); }

    CGSize size() const noexcept { return size_; }
    void attach(PanelWindow& window) { window_ = &window; }
    // The response once a button was pressed.
    std::optional<NSModalResponse> const& response() const noexcept { return response_; }

    void draw(Painter& p, CGRect) override {
        p.fill(CGRectMake(0, 0, size_.width, size_.height), Palette::ground);
        // Its own edge, for a screen without a window manager to frame it.
        p.frame(CGRectMake(0, 0, size_.width, size_.height), Palette::border);
        p.icon(afIconOf(alert_.alertStyle), CGRectMake(afMargin, afMargin, afIcon, afIcon));
        if (message_) p.paragraph(*message_, messageAt_, Palette::text);
        if (informative_) p.paragraph(*informative_, informativeAt_, Palette::text);
        if (alert_.showsSuppressionButton)
            p.checkBox(box_.origin, alert_.suppressionButton->title, alert_.suppressionButton->state == NSControlStateValueOn,
                       false, true, focus_ == int(buttons_.size()));
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            ButtonLook look;
            // The blue edge marks what Return presses.
            look.isDefault = int(i) == returnTarget();
            // The button looks pressed while the mouse is held and over it; dragging off lifts it,
            // dragging back sinks it again.
            look.pressed = pressed_ == int(i) && pressedInside_;
            look.focused = focus_ == int(i) && int(i) != returnTarget();
            std::string const& key = alert_.buttons[i]->keyEquivalent;
            if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) look.mnemonic = char32_t(key[0]);
            p.button(buttons_[i], alert_.buttons[i]->title, look);
        }
    }

    void mouse(PanelMouse const& m) override {
        if (m.button != 0) return;
        switch (m.kind) {
        case PanelMouse::Down:
            // Going down just remembers the target and moves the focus there; the action waits for
            // the mouse to go up.
            pressed_ = hit(m.at);
            pressedInside_ = pressed_ >= 0;
            if (pressed_ >= 0) focus(pressed_);
            redraw();
            break;
        case PanelMouse::Dragged:
            // Redraws when the pointer crosses the edge of the pressed control, not on every move.
            if (pressed_ >= 0 && (hit(m.at) == pressed_) != pressedInside_) {
                pressedInside_ = !pressedInside_;
                redraw();
            }
            break;
        case PanelMouse::Up: {
            // Cleared before the redraw, so the control is drawn released. Down on one button and
            // up over another presses neither.
            int const was = std::exchange(pressed_, -1);
            redraw();
            if (was >= 0 && hit(m.at) == was) press(was);
            break;
        }
        default: break;
        }
    }

    void key(PanelKey const& k) override {
        if (!k.down) return;
        // The stops of the Tab key. With two buttons and the check box n is 3, and Shift-Tab from
        // the first button goes to (0 + 2) % 3 = 2, the check box. The modulo needs n above 0,
        // which holds because runModal gives an alert without buttons an "OK".
        int const n = int(buttons_.size()) + (alert_.showsSuppressionButton ? 1 : 0);
        bool const shift = k.modifiers & NSEventModifierFlagShift;
        switch (k.key) {
        case u'\r':
        case 3: press(returnTarget()); return;
        case 0x1B: press(int(alert_.cancelIndex())); return;
        case u' ': press(focus_); return;
        case u'\t': focus((focus_ + (shift ? n - 1 : 1)) % n); return;
        case 25: focus((focus_ + n - 1) % n); return; // Shift and Tab
        case NSLeftArrowFunctionKey:
            // The arrows stop at the first and last button instead of wrapping, and do nothing
            // while the focus is on the check box.
            if (focus_ > 0 && focus_ < int(buttons_.size())) focus(focus_ - 1);
            return;
        case NSRightArrowFunctionKey:
            if (focus_ + 1 < int(buttons_.size())) focus(focus_ + 1);
            return;
        default: break;
        }
        // A button's key, alone or with Alt; not a shortcut of the window.
        if (k.modifiers & (NSEventModifierFlagCommand | NSEventModifierFlagControl)) return;
        // Just ASCII is lowered, so "S" and "s" both match a key equivalent "s". Equivalents
        // longer than one byte are skipped below.
        char16_t const c = k.key < 0x80 ? char16_t(std::tolower(int(k.key))) : k.key;
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            std::string const& key = alert_.buttons[i]->keyEquivalent;
            if (key.size() == 1 && char16_t(std::tolower(static_cast<unsigned char>(key[0]))) == c) {
                press(int(i));
                return;
            }
        }
    }

    bool closeRequested() override {
        press(int(alert_.cancelIndex()));
        return false; // the run closes the window
    }

private:
    void layout() {
        CGFloat width = afWidth;
        CGFloat buttons = 0;
        // Each button adds a gap after it; the surplus one is taken off below.
        for (NSButton const* b : alert_.buttons) buttons += Painter::buttonSize(b->title).width + afButtonSpacing;
        buttons -= afButtonSpacing;
        CGFloat const screen = screenArea().size.width;
        // Grows for wide buttons up to 40 less than the screen, but not under afWidth. Buttons
        // taking 600 ask for 640; on a screen 500 wide the limit is max(440, 460) = 460.
        width = std::min(std::max(width, buttons + 2 * afMargin), std::max(afWidth, screen - 40));
        // At the plain width of 440 the text starts at 84 and has 336 to wrap in.
        CGFloat const textX = afMargin + afIcon + afIconGap, textWidth = width - textX - afMargin;
        CGFloat y = afMargin;
        if (!alert_.messageText.empty()) {
            message_.emplace(alert_.messageText, FontRole::Bold, textWidth);
            messageAt_ = CGPointMake(textX, y);
            y += message_->height();
        }
        if (!alert_.informativeText.empty()) {
            if (message_) y += afTextGap;
            informative_.emplace(alert_.informativeText, FontRole::Small, textWidth);
            informativeAt_ = CGPointMake(textX, y);
            y += informative_->height();
        }
        if (alert_.showsSuppressionButton) {
            y += afBoxGap;
            CGSize const s = Painter::checkBoxSize(alert_.suppressionButton->title);
            box_ = CGRectMake(textX, y, s.width, s.height);
            y += s.height;
        }
        // A short text ends above the icon's lower edge at 68; the larger of the two keeps the
        // buttons clear of the icon, so they start at 86 or lower.
        y = std::max(y, afMargin + afIcon) + afButtonsGap;
        CGFloat x = width - afMargin;
        std::vector<CGRect> placed;
        // Walks from the last button, which touches the right margin, to the first. Inserting at
        // the front keeps the rectangles in the order of alert_.buttons, on which drawing and hit
        // testing rely.
        for (auto it = alert_.buttons.rbegin(); it != alert_.buttons.rend(); ++it) {
            CGSize const s = Painter::buttonSize((*it)->title);
            x -= s.width;
            placed.insert(placed.begin(), CGRectMake(x, y, s.width, s.height));
            x -= afButtonSpacing;
        }
        buttons_ = std::move(placed);
        CGFloat const bottom = buttons_.empty() ? y : CGRectGetMaxY(buttons_.front());
        size_ = CGSizeMake(std::ceil(width), std::ceil(bottom + afMargin));
        focus_ = int(alert_.defaultIndex());
    }

    // The button (or the check box, after the buttons) under a point; -1 none.
    int hit(CGPoint p) const {
        // Returns the position that focus and press understand, the check box being one past the
        // last button.
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (contains(buttons_[i], p)) return int(i);
        if (alert_.showsSuppressionButton && contains(box_, p)) return int(buttons_.size());
        return -1;
    }

    // What Return presses: the button the keyboard focus is on, as on the
    // desktop (a person who moved it to Cancel means Cancel); the default
    // one while the focus is on the check box.
    int returnTarget() const { return focus_ < int(buttons_.size()) ? focus_ : int(alert_.defaultIndex()); }

    void focus(int index) {
        if (index == focus_) return;
        focus_ = index;
        redraw();
    }

    void press(int index) {
        // The first response stands: further keys or clicks handled before the loop ends are
        // ignored, as is the -1 of a miss.
        if (index < 0 || response_) return;
        // The check box flips the state on the alert's own button, where the caller reads it
        // afterwards, and leaves the dialog running.
        if (index == int(buttons_.size())) {
            NSButton* box = alert_.suppressionButton;
            box->state = box->state == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn;
            redraw();
            return;
        }
        if (index >= int(buttons_.size())) return;
        // Stored before the loop is told to stop, so runAlert finds it when the session returns.
        response_ = alert_.responseOf(std::size_t(index));
        objc::msg<void>(objc::msg<id>(NSApplicationClass(), "sharedApplication"), "stopModalWithCode:", *response_);
    }

    void redraw() {
        // There is no window until attach has been called.
        if (window_) window_->redraw();
    }

    NSAlert& alert_;
    PanelWindow* window_ = nullptr;
    CGSize size_{};
    std::optional<Paragraph> message_, informative_;
    CGPoint messageAt_{}, informativeAt_{};
    CGRect box_{};
    std::vector<CGRect> buttons_;
    int focus_ = 0;
    int pressed_ = -1;
    bool pressedInside_ = false;
    std::optional<NSModalResponse> response_;
};

} // namespace

// The form is declared before the window that draws through it, so it is destroyed after it. The
// inner block ends the modal session before the window closes. The response stored in the form
// takes precedence over the session's result, which counts when no button was pressed.
NSModalResponse runAlert(NSAlert& alert) {
    objc::AutoreleasePool pool;
    AlertForm form(alert);
    id const app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
    PanelWindow window(PanelWindow::Kind::Dialog, form.size(), form, alert.messageText);
    form.attach(window);
    window.centreOver(objc::msg<id>(app, "keyWindow"));
    NSModalResponse r = NSModalResponseContinue;
    {
        ModalRun session(window);
        r = session.run(alert.responseOf(alert.cancelIndex()));
    }
    window.close();
    if (form.response()) r = *form.response();
    return r;
}

} // namespace qxpanels
