/*
 * Turns the exception being handled into one line of text, logs it as a warning and reports it. An
 * installed handler receives the report; without one, a dialog box shows it.
 */
#include "plugin/registry.h"

#include "foundation/log.h"
#include "plugin/audioplugin.h"
#include "ui/macos/dialogs.h"

#include <exception>
#include <stdexcept>

namespace ZEZuvu {

namespace {

ExceptionHandler handler = nullptr;

// Joins the messages from the outermost inwards: "Load failed" with "No file" nested in it gives
// "Load failed: No file". A nested exception of a non-standard type ends the chain without adding
// text.
void append(std::string& out, std::exception const& e) {
    if (!out.empty()) out += ": ";
    out += e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (std::exception const& inner) {
        append(out, inner);
    } catch (...) {
    }
}

} // namespace

PluginRegistry::Provider* PluginRegistry::provider = nullptr;

void setExceptionHandler(ExceptionHandler h) { handler = h; }

std::string current_exception_text() {
    try {
        // Rethrows the current exception to learn its type; with none being handled, this would
        // end the program through std::terminate.
        throw;
    } catch (std::exception const& e) {
        std::string text;
        append(text, e);
        return text;
    } catch (...) {
        return "Unknown exception";
    }
}

void onException(std::string const& title, std::string const& prefix) {
    std::string text = current_exception_text();
    KRLib::Logger& log = KRLib::Logger::global();
    if (log.enabled(KRLib::Logger::WARN)) log.warn("Exception : {}", text);
    if (handler) {
        handler(title, prefix + text);
        return;
    }
    KRUi::Dialogs::Builder box;
    box.title(title).body(prefix + text, KRUi::Dialogs::Icon::Warning).button(KRUi::Dialogs::Button::Ok, false);
    box.show(nullptr, nullptr);
}

void onException() { onException("Warning", ""); }

} // namespace ZEZuvu
