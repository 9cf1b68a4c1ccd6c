// Alerts: their buttons and the one Return and Escape take, and a run,
// answered from the test script, on the screen, or by Escape's button.
#include "platform/appkitpanels/alertform.h"
#include "platform/appkitpanels/panels_impl.h"

#include <algorithm>
#include <stdexcept>

namespace pn = qxpanels::detail;

// Made here with a reference of its own, which the destructor releases. It exists even while
// showsSuppressionButton is false, so the destructor needs no null test.
NSAlert::NSAlert() : suppressionButton(NSButton::create("Do not show this message again")) {}

NSAlert::~NSAlert() {
    for (auto* b : buttons) CFRelease(b);
    CFRelease(suppressionButton);
}

NSAlert* NSAlert::create() { return pn::make<pn::NSAlertType>(); }

NSButton* NSAlert::addButtonWithTitle(std::string t) {
    NSButton* b = NSButton::create(std::move(t));
    // The list takes over the reference from create; the caller gets a borrowed pointer that lives
    // as long as the alert.
    buttons.push_back(b);
    return b;
}

std::size_t NSAlert::defaultIndex() const {
    // A position past the end falls back to 0, which is also the answer for an alert without
    // buttons.
    return returnButton && *returnButton < buttons.size() ? *returnButton : 0;
}

std::size_t NSAlert::cancelIndex() const {
    if (escapeButton && *escapeButton < buttons.size()) return *escapeButton;
    // With "Save", "Cancel", "Delete" and no escapeButton set this gives 1; with "Yes", "No" the
    // last one, also 1.
    auto it = std::find_if(buttons.begin(), buttons.end(), [](NSButton const* b) { return b->title == "Cancel"; });
    if (it != buttons.end()) return std::size_t(it - buttons.begin());
    return buttons.empty() ? 0 : buttons.size() - 1;
}

NSModalResponse NSAlert::responseOf(std::size_t index) const {
    // at() throws std::out_of_range for a position without a button. The third button with tag 0
    // answers 1000 + 2 = 1002.
    NSButton const* b = buttons.at(index);
    return b->tag ? b->tag : NSAlertFirstButtonReturn + NSModalResponse(index);
}

NSModalResponse NSAlert::runModal() {
    QXPanelsModeScope const modal(NSModalPanelRunLoopMode);
    auto answer = pn::next<qxpanels::AlertAnswer>(this);
    // Runs before "OK" is added and before the title is looked up, so the hook may still add or
    // rename buttons.
    if (answer && answer->look) answer->look(*this);
    if (buttons.empty()) addButtonWithTitle("OK");
    if (answer) {
        std::size_t index = 0;
        if (!answer->button.empty()) {
            auto it =
                std::find_if(buttons.begin(), buttons.end(), [&](NSButton* b) { return b->title == answer->button; });
            if (it == buttons.end()) throw std::invalid_argument("No button " + answer->button);
            index = std::size_t(it - buttons.begin());
        }
        if (showsSuppressionButton)
            suppressionButton->state = answer->suppress ? NSControlStateValueOn : NSControlStateValueOff;
        return responseOf(index);
    }
    if (qxpanels::onScreen()) return qxpanels::runAlert(*this);
    // Nobody to ask: the answer that changes nothing, as Escape gives.
    return responseOf(cancelIndex());
}
