// The program icon chooser: its entries, a built-in choice as one undo
// step, a browse that is cancelled or fails, and its enabling.
#include "editor/widgets/iconview.h"

#include "foundation/resourceid.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/macos/bitmapimpl.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace KRUi;
using QX::Ui::IconView;

namespace {

struct IconSetup {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    qxtest::TempDir dir;
    WidgetWindow win{Point(60, 50)};
    IconView* view = nullptr;
    IconSetup() {
        view = &win.put(KRLib::make_ref<IconView>(slot), Rect(10, 10, 50, 40));
        win.open();
    }
    QX::Program& program() { return *rig.bank().current->slots.front()->program; }
    void choose(std::vector<std::string> path) {
        qxpanels::script(qxpanels::MenuAnswer{std::move(path), {}});
        win.click(Point(30, 25));
        win.run();
    }
};

class IconViewTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(qxpanels::pending(), 0u);
        qxpanels::clearScript();
    }
};

} // namespace

TEST_F(IconViewTest, ListsBrowseThenTheBuiltInIconsInUrlOrder) {
    IconSetup s;
    ASSERT_EQ(s.view->entries.size(), 62u);
    EXPECT_EQ(s.view->entries[0]->title(), "<Browse...>");
    std::vector<std::string> titles;
    for (std::size_t i = 1; i < s.view->entries.size(); ++i) titles.push_back(s.view->entries[i]->title());
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
    const auto music = std::find(titles.begin(), titles.end(), IconView::def_url().str());
    ASSERT_NE(music, titles.end());
    // "music" sorts before "music-conductor", "music-record" and "musical-notes".
    EXPECT_EQ(*(music + 1), KRLib::ResourceID(std::string_view("music-conductor")).url().str());
    EXPECT_EQ(*(music + 3), KRLib::ResourceID(std::string_view("musical-notes")).url().str());
    EXPECT_EQ(s.view->splitCount, 12);
    EXPECT_TRUE(s.view->enabled());
    s.win.shot("iconview");
}

TEST_F(IconViewTest, ChoosingABuiltInIconIsOneUndoStep) {
    IconSetup s;
    const QX::IconRef before = s.program().icon;
    const std::string music = IconView::def_url().str();
    // Levels of twelve, each chained to the next through an untitled entry.
    const auto at = std::size_t(std::find_if(s.view->entries.begin(), s.view->entries.end(),
                                             [&](auto const& e) { return e->title() == music; }) -
                                s.view->entries.begin());
    std::vector<std::string> path(at / 12, std::string());
    path.push_back(music);
    const std::size_t steps = s.rig.editor().queue().size();
    const bool wasModified = s.program().modified();
    s.choose(path);
    ASSERT_TRUE(s.program().icon);
    EXPECT_EQ(s.program().icon->url.str(), music);
    EXPECT_EQ(s.rig.editor().queue().size(), steps + 1);
    EXPECT_EQ(s.rig.editor().queue().undoName(), IconView::StepName);
    EXPECT_TRUE(s.program().modified()) << "a new icon marks the program";
    // The same icon again changes nothing and leaves no step.
    s.choose(path);
    EXPECT_EQ(s.program().icon->url.str(), music);
    EXPECT_EQ(s.rig.editor().queue().size(), steps + 1);
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.program().icon.get(), before.get());
    EXPECT_EQ(s.program().modified(), wasModified) << "undo gives the program's former state back";
}

TEST_F(IconViewTest, ABrowseAssignsOnlyAPictureThatDecodes) {
    IconSetup s;
    const QX::IconRef before = s.program().icon;
    const std::size_t steps = s.rig.editor().queue().size();
    qxpanels::script(qxpanels::MenuAnswer{{"<Browse...>"}, {}});
    qxpanels::script(qxpanels::FileAnswer{{}, false, {}});
    s.win.click(Point(30, 25));
    s.win.run();
    EXPECT_EQ(s.program().icon.get(), before.get());
    EXPECT_EQ(s.rig.editor().queue().size(), steps);

    // A file whose picture does not decode assigns nothing and says nothing.
    const auto text = s.dir.path() / "notes.txt";
    qxtest::writeFile(text, "not a picture");
    qxpanels::script(qxpanels::MenuAnswer{{"<Browse...>"}, {}});
    qxpanels::script(qxpanels::FileAnswer{{text.string()}, true, {}});
    s.win.click(Point(30, 25));
    s.win.run();
    EXPECT_EQ(s.program().icon.get(), before.get());
    EXPECT_EQ(s.rig.editor().queue().size(), steps);
    EXPECT_TRUE(s.view->enabled()) << "the chooser stays usable";

    // A picture the test paints is taken, as one step.
    TestImage dot(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) dot.set(x, y, Rgba{200, 40, 40, 255});
    const auto png = s.dir.path() / "dot.png";
    writeFile(png.string(), writePng(dot));
    qxpanels::script(qxpanels::MenuAnswer{{"<Browse...>"}, {}});
    qxpanels::script(qxpanels::FileAnswer{{png.string()}, true, {}});
    s.win.click(Point(30, 25));
    s.win.run();
    ASSERT_TRUE(s.program().icon);
    EXPECT_EQ(s.program().icon->url.scheme(), "file");
    EXPECT_EQ(s.rig.editor().queue().size(), steps + 1);
    EXPECT_EQ(s.rig.editor().queue().undoName(), IconView::StepName);
    // The picture shows as it is, not in the slot's colour.
    s.slot.slot()->color = QX::Color(20, 20, 200);
    s.rig.editor().poller().poll();
    s.win.run();
    TestImage const shot = s.win.shot("iconview-file");
    EXPECT_GT(countPixels(shot, Rect(10, 10, 50, 40), [](Rgba p) { return nearColor(p, Rgba{200, 40, 40, 255}); }), 20);
}

namespace {

// Runs this test binary again from inside a bundle whose resources are the
// built bundle's, where "res" URLs reach the bundle's pictures.
bool runInBundle(std::string const& filter) {
    namespace fs = std::filesystem;
    qxtest::TempDir dir;
    fs::path const bundle = dir.path() / "Q.component";
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::path const built = fs::path(QX_BUNDLE_DIR) / "Contents";
    fs::create_directory_symlink(built / "Resources", bundle / "Contents" / "Resources");
    fs::create_symlink(built / "Info.plist", bundle / "Contents" / "Info.plist");
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), bundle / "Contents" / "MacOS" / "Q");
    ::setenv("QX_INNER_BUNDLE_RUN", "1", 1);
    std::string out;
    int const rc = qxtest::runCommand({(bundle / "Contents" / "MacOS" / "Q").string(), "--gtest_filter=" + filter}, &out);
    ::unsetenv("QX_INNER_BUNDLE_RUN");
    EXPECT_EQ(rc, 0) << out;
    return rc == 0 && out.find("[  PASSED  ] 1 test") != std::string::npos;
}

bool inBundle() { return std::getenv("QX_INNER_BUNDLE_RUN") != nullptr; }

TestImage pictureOf(KRUi::Bitmap const& b) { return pixelsOf(b.impl()->image()); }

} // namespace

TEST_F(IconViewTest, TheBundlesSixtyOnePicturesAreDistinctAndTheFaceWearsTheSlotColour) {
    if (!inBundle()) {
        EXPECT_TRUE(runInBundle("IconViewTest.TheBundlesSixtyOnePicturesAreDistinctAndTheFaceWearsTheSlotColour"));
        return;
    }
    // Every built-in icon has a picture of the built-in size, and no two
    // are alike.
    auto const& table = IconView::bitmaps();
    ASSERT_EQ(table.size(), 61u);
    std::vector<TestImage> seen;
    for (auto const& [url, picture] : table) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(picture.bitmap);
        TestImage const image = pictureOf(*picture.bitmap);
        EXPECT_EQ(image.width, 32);
        int covered = 0;
        for (Rgba const& p : image.pixels) covered += p.a > 128;
        EXPECT_GT(covered, 40) << "hardly a picture";
        for (TestImage const& other : seen) EXPECT_NE(differingPixels(image, other, 0), 0) << "two icons alike";
        seen.push_back(image);
    }

    IconSetup s;
    // The menu lists "<Browse...>" without a picture, then every icon with its own.
    ASSERT_EQ(s.view->entries.size(), 62u);
    EXPECT_FALSE(s.view->entries[0]->icon);
    for (std::size_t i = 1; i < s.view->entries.size(); ++i) EXPECT_TRUE(s.view->entries[i]->icon);

    // A program without an icon shows "music" in the slot's colour; a new
    // colour re-tints it at the next poll.
    s.program().icon = {};
    struct Case {
        QX::Color colour;
        char const* picture;
    } const cases[] = {{QX::Color(200, 30, 30), "iconview-red"}, {QX::Color(30, 160, 40), "iconview-green"}};
    for (Case const& c : cases) {
        s.slot.slot()->color = c.colour;
        s.rig.editor().poller().poll();
        s.win.run();
        TestImage const shot = s.win.shot(c.picture);
        int tinted = 0;
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 50; ++x) tinted += nearColor(shot.at(x, y), Rgba{c.colour.r, c.colour.g, c.colour.b, 255}, 40);
        EXPECT_GT(tinted, 40) << c.picture;
    }

    // A sheet of every entry's picture, for a person to look at.
    TestImage sheet(11 * 36, 6 * 36);
    for (Rgba& p : sheet.pixels) p = Rgba{235, 235, 235, 255};
    for (std::size_t i = 1; i < s.view->entries.size(); ++i) {
        TestImage const one = pictureOf(*s.view->entries[i]->icon);
        int const x0 = int((i - 1) % 11) * 36 + 2, y0 = int((i - 1) / 11) * 36 + 2;
        for (int y = 0; y < one.height; ++y)
            for (int x = 0; x < one.width; ++x) {
                Rgba const p = one.at(x, y);
                if (!p.a) continue;
                // The silhouette in dark grey on the sheet's ground.
                auto const v = std::uint8_t((64 * p.a + 235 * (255 - p.a)) / 255);
                sheet.set(x0 + x, y0 + y, Rgba{v, v, v, 255});
            }
    }
    writeFile(WidgetWindow::pictureFolder() + "/iconview-pictures.png", writePng(sheet));
}
