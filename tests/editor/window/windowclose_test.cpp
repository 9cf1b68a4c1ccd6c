// The editor window closed by its host as a host closes it, into the view
// it gave, while the window's views still hear what the going views do.
#include "editor/transfer/preview.h"
#include "editor/ui.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "tests/editor/editorfixture.h"

#include <gtest/gtest.h>

// The active slot's view goes with the window and takes the browser's
// preview off its slot: the head bar, taken down before it, hears of that
// and must not read its own freed buttons.
TEST(EditorWindow, AHostClosesTheWindowWhileThePreviewTargetsTheActiveSlot) {
    editorfixture::EditorRig rig;
    QX::Ui::Ui& ui = rig.editor();
    int w = 0, h = 0;
    ASSERT_TRUE(ui.implSize(w, h));
    id window = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                              NSMakeRect(0, 0, w, h), NSUInteger(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable),
                              NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    objc::msg<void>(window, "setReleasedWhenClosed:", BOOL(NO));
    ui.implOpen(objc::msg<id>(window, "contentView"), false);
    appkit::Driver().flush();
    ui.preview().preload(true);
    ui.preview().reset(QX::Ui::Preview::Target::Slot);
    ASSERT_NE(ui.slotEditor(), nullptr);
    ASSERT_EQ(ui.preview().target(), QX::Ui::Preview::Target::Slot);
    ui.implClose();
    EXPECT_EQ(ui.window(), nullptr);
    // The editor opens again over the same instance.
    ui.implOpen(objc::msg<id>(window, "contentView"), false);
    EXPECT_NE(ui.window(), nullptr);
    ui.implClose();
    objc::msg<void>(window, "close");
    objc_release(window);
}
