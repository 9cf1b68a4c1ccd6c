/*
 * Each function fills a local Builder and shows it without an owner frame; only okCancel uses the
 * answer.
 */
#include "ui/dialogs.h"

namespace KRUi::Dialogs {

bool okCancel(std::string_view title, std::string_view message, bool* dontShowAgain) {
    Builder box;
    box.title(title).body(message, Icon::Information).button(Button::Yes, true).button(Button::Cancel, false);
    box.checkbox("Don't show this message again", dontShowAgain);
    // Any result other than the standard Yes button, Cancel included, counts as false.
    return box.show(nullptr, nullptr) == Button::Yes;
}

void warn(std::string_view message) {
    Builder box;
    box.title("Warning").body(message, Icon::Warning).button(Button::Ok, true);
    box.show(nullptr, nullptr);
}

void warn(std::exception const& e, std::string_view message) {
    std::string text(message);
    // An empty message adds no separator, so the box then shows the exception's text alone.
    if (!text.empty()) text += ". ";
    text += e.what();
    warn(text);
}

void info(std::string_view message, std::string_view title) {
    Builder box;
    box.title(title.empty() ? std::string_view("Info") : title).body(message, Icon::None).button(Button::Ok, true);
    box.show(nullptr, nullptr);
}

} // namespace KRUi::Dialogs
