// The program icon chooser: its entries, a built-in choice as one undo
// step, a browse that is cancelled or fails, and its enabling.
#include "editor/widgets/iconview.h"

#include "foundation/resourceid.h"

#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"

#include <gtest/gtest.h>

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
    s.choose(path);
    ASSERT_TRUE(s.program().icon);
    EXPECT_EQ(s.program().icon->url.str(), music);
    EXPECT_EQ(s.rig.editor().queue().size(), steps + 1);
    EXPECT_EQ(s.rig.editor().queue().undoName(), IconView::StepName);
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.program().icon.get(), before.get());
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
}
