#pragma once
// The panels' on-screen forms run headless: a window that plays the
// editor's, the forms shown without a display (OnScreenScope), the virtual
// clock, and the driver that plays the person once a form has shown.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/appkitpanels/panelwindow.h"
#include "platform/corefoundation/CFClock.h"
#include "tests/support/imagefiles.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace panelsfixture {

class OnScreen : public testing::Test {
protected:
    void SetUp() override {
        appkit::inputState() = appkit::InputState{NSMakePoint(-10000, -10000), 0, 0};
        owner = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                              NSMakeRect(100, 300, 500, 400), NSUInteger(NSWindowStyleMaskTitled),
                              NSUInteger(NSBackingStoreBuffered), BOOL(NO));
        objc::msg<void>(owner, "setReleasedWhenClosed:", BOOL(NO));
        id content = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 500, 400));
        objc::msg<void>(owner, "setContentView:", content);
        objc_release(content);
        objc::msg<void>(owner, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        driver.flush();
    }

    void TearDown() override {
        for (id w : shownWindows) objc_release(w);
        objc::msg<void>(owner, "close");
        objc_release(owner);
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
        EXPECT_EQ(QXPanelsModalDepth(), 0u);
    }

    // What the person does once the next form shows; the form's window
    // picture goes to widget-pictures/NAME.png first.
    void then(std::string const& name, std::function<void(id window)> steps) {
        qxpanels::whenShown([this, name, steps = std::move(steps)](id window) {
            // Kept to the end: the driver's pointer may still be in it.
            shownWindows.emplace_back(objc_retain(window));
            shown = window;
            CGImageRef image = appkit::copyWindowImage(window);
            picture = pixelsOf(image);
            CGImageRelease(image);
            if (!name.empty()) writeFile(WidgetWindow::pictureFolder() + "/" + name + ".png", writePng(picture));
            frame = objc::msg<NSRect>(window, "contentRectForFrameRect:", objc::msg<NSRect>(window, "frame"));
            steps(window);
        });
    }

public:
    // Keys as the driver types them.
    void key(id window, char16_t c, NSUInteger modifiers = 0) {
        std::u16string const one(1, c);
        driver.keyDown(window, one, one, 0, modifiers);
        driver.keyUp(window, one, one, 0, modifiers);
    }

protected:
    // Runs `f` once, `seconds` from now, in whatever loop then runs.
    static void later(double seconds, std::function<void()> f) {
        auto* held = new std::function<void()>(std::move(f));
        CFRunLoopTimerContext context{0, held, nullptr, nullptr, nullptr};
        CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
            nullptr, CFAbsoluteTimeGetCurrent() + seconds, 0, 0, 0,
            [](CFRunLoopTimerRef, void* info) {
                auto* run = static_cast<std::function<void()>*>(info);
                (*run)();
                delete run;
            },
            &context);
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
        CFRelease(timer);
    }

    cf::VirtualClock clock;
    qxpanels::OnScreenScope screen;
    appkit::Driver driver;
    id owner = nullptr;
    id shown = nullptr; // the form's window, once it showed
    std::vector<id> shownWindows; // retained
    NSRect frame{};     // its content's place on the screen then (the platform's, y up)
    TestImage picture;  // its picture then
};

} // namespace panelsfixture
