// The editor window closed by its host as a host closes it, into the view
// it gave, while the window's views still hear what the going views do;
// the instance closed under an editor that still auditions.
#include "editor/transfer/preview.h"
#include "editor/ui.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/transfer/transferfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// The host closes the instance while its editor auditions a browsed wave:
// the editor stops the audition through the engine as it goes.
TEST(EditorWindow, AnInstanceClosedWhileItsEditorAuditionsAWaveGoesQuietly) {
    auto rig = std::make_unique<editorfixture::EditorRig>();
    qxtest::TempDir dir;
    QX::Ui::Preview& preview = rig->editor().preview();
    std::string const path = transferfixture::soxWave(dir, "long.wav", 220, 2.0);
    preview.select(KRLib::make_ref<KRLib::VFS::ItemImpl>(path));
    ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return rig->editor().tasks().pending() == 0; }));
    preview.play(0);
    ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return preview.playing(); }));
    rig->render(2);
    rig.reset();
}
