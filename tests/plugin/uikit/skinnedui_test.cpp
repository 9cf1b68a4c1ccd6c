// The skinned editor: skin folders in their order, the skin list, a skin
// chosen by name, path or bundle folder, the fallback to the default skin
// when a sheet is broken, and the skin authors' keys (read the skin again,
// write the component tree).
#include "plugin/uikit/skinnedui.h"
#include "plugin/registry.h"
#include "tests/support/imagefiles.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/styledpanel.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <algorithm>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ZEZuvu::Uix::SkinnedUi;
using KRUi::Point;
using KRUi::Rect;

namespace {

// Used for the frame's minimal size, the bitmap and the painted rectangle alike, so the centre of
// a picture lies inside the body panel.
constexpr Point kEditorSize{240, 160};

// The editor's content: one body panel a sheet can colour.
class SkinTestFrame : public KRUi::Frame {
public:
    // The class name editor-body is what the selector in skinSheet() matches, so this panel's
    // colour tells which sheet was applied.
    SkinTestFrame() {
        body = KRLib::make_ref<KRUi::StyledPanel>(KRLib::make_ref<KRUi::FillLayout>(), KRUi::ResizeBoth,
                                                  std::initializer_list<std::string>{"editor-body"});
        addChild(body);
    }
    Point minimalSize() const override { return kEditorSize; }
    KRLib::Ref<KRUi::StyledPanel> body;

protected:
    // The body covers the whole frame from its origin, so the pixel middle() reads belongs to it.
    void onSizeChanged() override { body->area(Rect(Point(), area().size()), true, true); }
};

class SkinTestUi : public SkinnedUi {
public:
    using SkinnedUi::SkinnedUi;
    // The new frame is handed to applySkin() by pointer because the caller does not have it yet. A
    // skin chosen before opening therefore shows in the first picture.
    KRLib::Ref<KRUi::Frame> createFrame() override {
        auto f = KRLib::make_ref<SkinTestFrame>();
        applySkin(f.get(), false);
        return f;
    }
    void destroyFrame() override {}
};

// Kept outside the fixture because recordSkinReport() is a plain function with no test object to
// reach. It outlives a single test, so SetUp() empties it.
std::vector<std::string> skinReports;
void recordSkinReport(std::string const&, std::string const& message) { skinReports.push_back(message); }

// Parent folders are made first, since an output stream creates a file but no folder. The stream
// is a temporary that closes at the end of its statement, so the text is written out before the
// next call. An existing file is replaced.
void writeSkinFile(fs::path const& p, std::string const& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The default sheet is imported first, so the rule after it decides the body's colour.
std::string skinSheet(char const* colour) {
    return std::string("@import \"@default\";\n.editor-body { background: ") + colour + "; }\n";
}

// Sets a variable for the scope and puts back what was there.
struct SkinEnvScope {
    std::string name;
    std::optional<std::string> before;
    // The old value is copied into a string before setenv() runs, because the pointer from
    // getenv() may not survive the change. An unset variable stays nullopt, which keeps it apart
    // from one set to an empty text.
    SkinEnvScope(char const* n, std::string const& v) : name(n) {
        if (char const* old = std::getenv(n)) before = old;
        ::setenv(n, v.c_str(), 1);
    }
    // A variable that was unset is removed again, not left empty. The environment belongs to the
    // whole process, so a leftover would reach later tests.
    ~SkinEnvScope() {
        if (before) ::setenv(name.c_str(), before->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

class SkinnedEditor : public ::testing::Test {
protected:
    // Declared before the two folders because their initialisers read its path, and members are
    // initialised in declaration order.
    qxtest::TempDir dir;
    fs::path const userSkins = fs::path(dir.path()) / "skins";
    fs::path const sharedSkins = fs::path(dir.path()) / "shared";
    id parent = objc::msg<id>(class_createInstance(NSViewClass(), 0), "initWithFrame:", NSMakeRect(0, 0, 400, 300));

    void SetUp() override {
        skinReports.clear();
        ZEZuvu::setExceptionHandler(&recordSkinReport);
        writeSkinFile(userSkins / "default.skin", skinSheet("#204080"));
    }
    void TearDown() override {
        ZEZuvu::setExceptionHandler(nullptr);
        objc_release(parent);
    }
    // The user folder is appended before the shared one, which gives its sheets precedence.
    // Environment variables meant for the editor must be set before this call.
    KRLib::Ref<SkinTestUi> make(std::string const& defaultSkin = "default.skin") {
        KRLib::FS::Paths paths;
        paths.append({userSkins.string(), sharedSkins.string()});
        return KRLib::make_ref<SkinTestUi>(nullptr, ZEZuvu::KnobMode::Linear, paths, defaultSkin, true);
    }
    // The open editor as painted now, also written as a picture.
    TestImage shot(SkinTestUi& ui, std::string const& name) {
        KRUi::OffscreenGraphics off(kEditorSize);
        {
            // The inner block ends the drawing pass before the bitmap's pixels are read.
            KRUi::BeginDraw pass(off.graphics());
            ui.frame->paint(off.graphics(), Rect(Point(), kEditorSize));
        }
        TestImage const image = pixelsOf(off.bitmap()->impl()->image());
        writeFile(WidgetWindow::pictureFolder() + "/" + name + ".png", writePng(image));
        return image;
    }
    // Taken from the image's own size, not from kEditorSize, so it holds for a bitmap of another
    // pixel scale.
    static Rgba middle(TestImage const& img) { return img.at(img.width / 2, img.height / 2); }
};

} // namespace

TEST_F(SkinnedEditor, SkinFoldersComeInTheirOrder) {
    fs::path const a = fs::path(dir.path()) / "a", b = fs::path(dir.path()) / "b";
    SkinEnvScope env("KRUI_SKINS_PATHS", a.string() + ":" + b.string());
    auto ui = make();
    auto const& folders = ui->skinPaths().folders();
    // Further folders may follow these four, so just a lower bound is checked. The assertion also
    // guards the indexed reads below.
    ASSERT_GE(folders.size(), 4u);
    EXPECT_EQ(folders[0], userSkins.string());
    EXPECT_EQ(folders[1], sharedSkins.string());
    EXPECT_EQ(folders[2], a.string());
    EXPECT_EQ(folders[3], b.string());
    EXPECT_EQ(ui->skinName(), "default.skin");
}

TEST_F(SkinnedEditor, TheSkinListHoldsTheDefaultThenEveryFoundSheet) {
    writeSkinFile(sharedSkins / "Dark.skin", skinSheet("#101010"));
    writeSkinFile(sharedSkins / "nested" / "deeper" / "Light.skin", skinSheet("#f0f0f0"));
    writeSkinFile(sharedSkins / "notes.txt", "not a skin");
    // The name contains .skin but does not end in it, which would catch a match by substring.
    writeSkinFile(sharedSkins / "Dark.skin.bak", "not a skin either");
    // A link back up does not make the scan go round for ever.
    fs::create_directory_symlink(sharedSkins, sharedSkins / "nested" / "loop");
    auto ui = make();
    std::vector<std::string> skins = ui->skins();
    ASSERT_FALSE(skins.empty());
    EXPECT_EQ(skins.front(), "default.skin");
    // The order after the default is not part of the check, so the default is taken off and the
    // rest sorted before comparing.
    skins.erase(skins.begin());
    std::sort(skins.begin(), skins.end());
    // The default sheet in the user's folder is the default's choice, listed
    // once: a chooser offering the same name twice offers one skin.
    EXPECT_EQ(skins, (std::vector<std::string>{"Dark.skin", "Light.skin"}));
}

TEST_F(SkinnedEditor, ABareNameResolvesToTheFirstFolderHoldingIt) {
    // Both folders now hold this name. The user folder comes first in the search, so this red
    // sheet must lose.
    writeSkinFile(sharedSkins / "default.skin", skinSheet("#ff0000"));
    writeSkinFile(sharedSkins / "Dark.skin", skinSheet("#101010"));
    auto ui = make();
    EXPECT_EQ(ui->resolveSkin("default.skin"), (userSkins / "default.skin").string());
    EXPECT_EQ(ui->resolveSkin("Dark.skin"), (sharedSkins / "Dark.skin").string());
    EXPECT_EQ(ui->resolveSkin("/elsewhere/Dark.skin"), (sharedSkins / "Dark.skin").string())
        << "a path that is no file is looked up by its last part";
    EXPECT_EQ(ui->resolveSkin("Missing.skin"), "");
}

TEST_F(SkinnedEditor, OpensWithTheDefaultSkinThenTheChosenOne) {
    writeSkinFile(sharedSkins / "Red.skin", skinSheet("#ff0000"));
    auto ui = make();
    ui->hostOpen(parent, false);
    ASSERT_TRUE(ui->frame);
    // The streamed front() is evaluated only if the expectation fails, so it is not called on an
    // empty list.
    EXPECT_TRUE(skinReports.empty()) << skinReports.front();
    EXPECT_TRUE(nearColor(middle(shot(*ui, "skinned-editor-default")), Rgba{0x20, 0x40, 0x80, 255}));

    ui->skin("Red.skin");
    ui->applySkin(false);
    EXPECT_TRUE(nearColor(middle(shot(*ui, "skinned-editor-red")), Rgba{0xff, 0, 0, 255}));
    ui->hostClose();

    // Reopening applies the loaded skin without reading it again.
    fs::remove(sharedSkins / "Red.skin");
    // With the sheet gone from disk, a second read would fail and leave a report. No report and a
    // red picture show that the loaded sheet was kept.
    ui->hostOpen(parent, false);
    EXPECT_TRUE(skinReports.empty());
    EXPECT_TRUE(nearColor(middle(shot(*ui, "skinned-editor-reopened")), Rgba{0xff, 0, 0, 255}));
    ui->hostClose();
}

TEST_F(SkinnedEditor, ASkinPackagedAsABundleFolderIsReadFromItsResources) {
    // The bundle lies outside both skin folders, so the full path is needed to find it; searching
    // by name would not.
    fs::path const bundle = fs::path(dir.path()) / "Green.skin";
    writeSkinFile(bundle / "Contents" / "Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>CFBundleIdentifier</key><string>com.example.green</string></dict></plist>\n");
    writeSkinFile(bundle / "Contents" / "Resources" / "Green.skin", skinSheet("#00ff00"));
    auto ui = make();
    ui->skin(bundle.string());
    ui->hostOpen(parent, false);
    EXPECT_TRUE(skinReports.empty()) << skinReports.front();
    EXPECT_TRUE(nearColor(middle(shot(*ui, "skinned-editor-bundle")), Rgba{0, 0xff, 0, 255}));
    ui->hostClose();
}

TEST_F(SkinnedEditor, ABrokenSkinFallsBackToTheDefaultAndSaysWhere) {
    // A sheet whose imported part is missing.
    writeSkinFile(sharedSkins / "Broken.skin", "@import \"@default\";\n\n\n@import \"parts.skin\";\n.editor-body { background: red; }\n");
    auto ui = make();
    ui->skin("Broken.skin");
    ui->hostOpen(parent, false);
    // One report means that the broken sheet failed and the default then loaded without a
    // complaint.
    ASSERT_EQ(skinReports.size(), 1u);
    EXPECT_EQ(ui->skinName(), "default.skin") << "the name stays the default";
    // The broken sheet asks for red, so blue shows that its own rule was not kept.
    EXPECT_TRUE(nearColor(middle(shot(*ui, "skinned-editor-fallback")), Rgba{0x20, 0x40, 0x80, 255}));
    ui->hostClose();
}

TEST_F(SkinnedEditor, ABrokenDefaultIsTriedOnceMoreWithoutSearchingThenGivenUp) {
    writeSkinFile(userSkins / "default.skin", "@import \"parts.skin\";\n");
    auto ui = make();
    ui->hostOpen(parent, false);
    // The user's broken sheet, then the bundle resource of that name (which
    // a test program does not have).
    EXPECT_EQ(skinReports.size(), 2u);
    EXPECT_FALSE(ui->searchesPaths());
    EXPECT_FALSE(ui->loadedSkin());
    ASSERT_TRUE(ui->frame) << "the editor still opens, in the built-in look";
    // No colour is expected here; painting without a loaded skin has to work and leaves a picture
    // to look at.
    shot(*ui, "skinned-editor-builtin");
    ui->hostClose();
}

TEST_F(SkinnedEditor, DebugKeysReloadTheSkinAndDumpTheTree) {
    struct Case {
        char const* value;
        bool on;
    } const cases[] = {{"1", true}, {"TRUE", true}, {"true", true}, {"yes", false}, {"0", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        SkinEnvScope env("KRUI_SKINS_DEBUG", c.value);
        EXPECT_EQ(ZEZuvu::Uix::skinDebugging(), c.on);
    }

    SkinEnvScope env("KRUI_SKINS_DEBUG", "1");
    // The dumps are written to the temporary folder. Pointing that at the test's own folder lets
    // dumps() find and count them.
    SkinEnvScope tmp("TMPDIR", dir.path());
    auto ui = make();
    ui->hostOpen(parent, false);
    writeSkinFile(userSkins / "default.skin", skinSheet("#ffff00"));
    EXPECT_FALSE(nearColor(middle(shot(*ui, "skinned-editor-before-reload")), Rgba{0xff, 0xff, 0, 255}))
        << "the skin is not read again by itself";

    ui->onKeyDown(std::any(KRUi::KeyCode{0, U'R', KRUi::ModCommand}));
    EXPECT_TRUE(nearColor(middle(shot(*ui, "skinned-editor-reloaded")), Rgba{0xff, 0xff, 0, 255}));

    // Looks in the top folder without its subfolders and accepts .xml anywhere in the name, so a
    // suffix after it would still count.
    auto dumps = [&] {
        std::vector<fs::path> out;
        for (auto const& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().find(".xml") != std::string::npos) out.push_back(e.path());
        return out;
    };
    ui->onKeyDown(std::any(KRUi::KeyCode{0, U'P', KRUi::ModCommand}));
    ui->onKeyDown(std::any(KRUi::KeyCode{0, U'P', KRUi::ModCommand | KRUi::ModShift}));
    std::vector<fs::path> const files = dumps();
    ASSERT_EQ(files.size(), 2u);
    // Directory order is unspecified, so this may be either dump; both are expected to name the
    // body's class.
    std::string const text = qxtest::readFile(files[0].string());
    EXPECT_NE(text.find("editor-body"), std::string::npos) << text.substr(0, 400);
    ui->hostClose();
}

TEST_F(SkinnedEditor, WithoutTheDebugSettingTheKeysDoNothing) {
    // Redirected as in the test above, so a dump written by mistake would land in the folder
    // searched below.
    SkinEnvScope tmp("TMPDIR", dir.path());
    auto ui = make();
    ui->hostOpen(parent, false);
    ui->onKeyDown(std::any(KRUi::KeyCode{0, U'P', KRUi::ModCommand}));
    for (auto const& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".xml"), std::string::npos);
    ui->hostClose();
}
