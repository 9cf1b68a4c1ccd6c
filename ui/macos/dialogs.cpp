/*
 * Builds an alert step by step, runs it modally and turns the button pressed into a result and a
 * call; a second part picks a colour in the shared panel. The builder's calls fill the alert, and
 * each button leaves its action in a map under its id, which is also the button's tag. At the end
 * show gives Return and Escape their buttons, runs the alert and looks up the response in that
 * map. Standard buttons have negative ids, the caller's own have zero or more, where zero asks for
 * an automatic negative one.
 */
#include "ui/macos/dialogs.h"

#include "foundation/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace KRUi::Dialogs {

namespace {

KRLib::Logger& dlLogger() {
    static KRLib::Logger l("Dialogs");
    return l;
}

char const* dlCaption(Button b) {
    switch (b) {
    case Button::Yes: return "Yes";
    case Button::No: return "No";
    case Button::Cancel: return "Cancel";
    case Button::Retry: return "Retry";
    case Button::Ok: return "Ok";
    case Button::Close: return "Close";
    }
    return "Cancel";
}

} // namespace

Builder::Impl::Impl() : alert(adoptCF(NSAlert::create())) {}

// "&Save" gives "Save" and "s". A mark at the end is dropped and leaves no key; later marks stay
// in the text.
std::pair<std::string, std::string> Builder::Impl::mnemonic(std::string_view caption) {
    std::string text(caption);
    std::size_t const at = text.find('&');
    if (at == std::string::npos) return {text, ""};
    std::string key;
    // tolower is undefined for negative values, which a plain char can hold outside ASCII.
    if (at + 1 < text.size()) key = std::string(1, char(std::tolower(static_cast<unsigned char>(text[at + 1]))));
    text.erase(at, 1);
    return {text, key};
}

NSButton* Builder::Impl::add(std::string caption, std::string key, int id, Action action, bool isDefault) {
    NSButton* b = alert->addButtonWithTitle(std::move(caption));
    if (!key.empty()) b->keyEquivalent = key;
    if (id == 0) id = --nextId;
    b->tag = id;
    actions[id] = std::move(action);
    // The new button is already in the list, so its index is size - 1. A later button flagged
    // default does not take over.
    if (isDefault && !defaultButton) defaultButton = alert->buttons.size() - 1;
    return b;
}

// Return takes the button marked default (else the first). Escape, and a
// box nobody answers, take the one that goes back: Cancel, Close or No,
// else one that does nothing, else the first (the box's only way out).
void Builder::Impl::roles() {
    alert->returnButton = defaultButton;
    auto const& buttons = alert->buttons;
    // Standard buttons carry ids from -1 down, automatic ones from -101.
    auto standard = [&](char const* caption) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->tag < 0 && buttons[i]->tag > -100 && buttons[i]->title == caption) return i;
        return std::nullopt;
    };
    std::optional<std::size_t> cancel = standard(dlCaption(Button::Cancel));
    if (!cancel) cancel = standard(dlCaption(Button::Close));
    if (!cancel) cancel = standard(dlCaption(Button::No));
    // Reached with no standard way out: the first button whose action is missing or empty counts
    // as one that does nothing.
    for (std::size_t i = 0; !cancel && i < buttons.size(); ++i)
        if (auto it = actions.find(int(buttons[i]->tag)); it == actions.end() || !it->second) cancel = i;
    alert->escapeButton = cancel.value_or(0);
}

Result Builder::Impl::show() {
    if (dlLogger().enabled(KRLib::Logger::WARN))
        dlLogger().warn("{}: {}", alert->messageText, alert->informativeText);
    if (!alert->buttons.empty()) roles();
    auto const response = int(alert->runModal());
    // Written before the action runs, so the action can already read the caller's flag.
    if (alert->showsSuppressionButton && suppressed) *suppressed = alert->suppressionButton->state == NSControlStateValueOn;
    if (auto it = actions.find(response); it != actions.end() && it->second) it->second();
    // Undoes the id made in button: enum value 2 became -3, and -(-3) - 1 is 2 again.
    if (response < 0) return Result(Button(-response - 1));
    return Result(response);
}

Builder::Builder() : impl_(std::make_unique<Impl>()) {}
Builder::~Builder() = default;

Builder& Builder::title(std::string_view text) {
    impl_->alert->messageText = std::string(text);
    return *this;
}

Builder& Builder::body(std::string_view text, Icon icon) {
    impl_->alert->informativeText = std::string(text);
    switch (icon) {
    case Icon::Information: impl_->alert->alertStyle = NSAlertStyleInformational; break;
    case Icon::Warning: impl_->alert->alertStyle = NSAlertStyleWarning; break;
    case Icon::Critical: impl_->alert->alertStyle = NSAlertStyleCritical; break;
    default: break;
    }
    return *this;
}

Builder& Builder::button(Button b, bool isDefault) { return button(b, Action(), isDefault); }

Builder& Builder::button(Button b, Action action, bool isDefault) {
    impl_->add(dlCaption(b), "", -(int(b) + 1), std::move(action), isDefault);
    return *this;
}

Builder& Builder::button(std::string_view caption, int id, Action action, bool isDefault) {
    // Negative ids belong to the standard and automatic buttons.
    if (id < 0) throw std::invalid_argument("negative id");
    auto [text, key] = Impl::mnemonic(caption);
    impl_->add(std::move(text), std::move(key), id, std::move(action), isDefault);
    return *this;
}

Builder& Builder::checkbox(std::string_view, bool* state) {
    impl_->alert->showsSuppressionButton = state != nullptr;
    // Kept as a plain pointer and written in show, so the flag must live until then.
    impl_->suppressed = state;
    return *this;
}

Result Builder::show(Frame*, int*) { return impl_->show(); }

namespace {
// Ends the panel's modal session on every path out of the chooser.
class DlSession {
public:
    explicit DlSession(NSColorPanel* panel) : session_(NSAppBeginModalSessionForWindow(panel)) {}
    ~DlSession() { NSAppEndModalSession(session_); }
    // A copy would end the same session twice.
    DlSession(DlSession const&) = delete;
    DlSession& operator=(DlSession const&) = delete;
    QXModalSession* get() const noexcept { return session_; }

private:
    QXModalSession* session_;
};
} // namespace

std::optional<Color> chooseColor(Frame*, std::optional<Color> initial, std::vector<Color> const& presets) {
    objc::AutoreleasePool pool;
    NSColorPanel* panel = NSColorPanel::sharedColorPanel();
    // The caller's presets are the swatches of the panel on the screen.
    panel->swatches.clear();
    for (Color const& c : presets) panel->swatches.push_back({c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0});
    // The panel is shared, so without an initial colour it keeps the one it has.
    if (initial) {
        auto color = adoptCF(NSColor::create(initial->r / 255.0, initial->g / 255.0, initial->b / 255.0, initial->a / 255.0));
        panel->setColor(color.get());
    }
    {
        // The block ends the session before the colour is read.
        DlSession const session(panel);
        // Each call handles pending events and returns; the loop stops when the session gets
        // another response or the panel is no longer visible.
        while (NSAppRunModalSession(session.get()) == NSModalResponseContinue && panel->isVisible()) {}
    }
    NSColor const* c = panel->color();
    if (!c) return std::nullopt;
    // Clamped first, as a component may lie outside 0 to 1: 1.2 gives 255, and 0.5 is 127.5,
    // rounded to 128.
    auto byte = [](CGFloat v) { return std::uint8_t(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); };
    return Color(byte(c->rgba[0]), byte(c->rgba[1]), byte(c->rgba[2]), byte(c->rgba[3]));
}

} // namespace KRUi::Dialogs
