#pragma once
// A browser in a window of its own, and the idle ticks its background
// listings and refreshes arrive by.
#include "plugin/uikit/filebrowser.h"
#include "tests/support/widgetwindow.h"
#include "ui/idletask.h"

#include <chrono>
#include <thread>

namespace fbtest {

struct BrowserWindow {
    WidgetWindow win{KRUi::Point(360, 300)};
    KRLib::Ref<ZEZuvu::Uix::FileBrowser> browser;
    explicit BrowserWindow(KRLib::Ref<ZEZuvu::Uix::FileBrowser> b) : browser(std::move(b)) {
        win.put(browser, KRUi::Rect(0, 0, 360, 300));
        win.open();
        win.run();
    }
    // The user goes to another window and comes back.
    void leaveAndComeBack() {
        WidgetWindow other;
        other.open();
        other.run();
        objc::msg<void>(win.window, "makeKeyWindow");
        win.run();
    }
};

// Turns the idle ticks until the condition holds; false after a minute.
template <class P>
bool tickUntil(P condition) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        KRUi::IdleUpdater::shared().tick();
        std::this_thread::yield();
    }
    return true;
}

} // namespace fbtest
