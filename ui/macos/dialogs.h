#pragma once
// The dialog builder drives one alert of the platform (an AppKit alert
// stand-in, platform/appkitpanels); the colour chooser runs the shared
// colour panel in a modal session.
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/dialogs.h"
#include "ui/macos/platformedit.h"

#include <optional>
#include <unordered_map>

namespace KRUi::Dialogs {

class Builder::Impl {
public:
    Impl();
    // A caption's "&" marks its key: the caption without it and the key.
    static std::pair<std::string, std::string> mnemonic(std::string_view caption);
    NSButton* add(std::string caption, std::string key, int id, Action action, bool isDefault);
    // The buttons Return and Escape take, told to the alert.
    void roles();
    Result show();

    CFHold<NSAlert> alert;
    std::unordered_map<int, Action> actions;
    bool* suppressed = nullptr;
    int nextId = -100;
    std::optional<std::size_t> defaultButton; // the first one flagged default
};

} // namespace KRUi::Dialogs
