// The whole editor window as a user first meets it, at every size of the
// "Dimensions" choice, over a real bank with every pane of the slots open.
#include "tests/editor/window/wholewindowfixture.h"
#include "ui/foldingpane.h"
#include "ui/macos/platformframe.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

namespace {

void dumpTree(KRUi::Component& c, int depth, std::ostream& out) {
    KRUi::Rect const r = c.localToFrame(c.area());
    KRUi::Point const m = c.cachedMinimalSize();
    out << std::string(std::size_t(depth) * 2, ' ') << c << " tag=" << std::hex << c.tag() << std::dec
        << (c.visible() ? "" : " HIDDEN") << " [" << r.left << "," << r.top << " " << r.width() << "x" << r.height()
        << "] min " << m.x << "x" << m.y << "\n";
    if (!c.visible()) return;
    for (auto const& k : c.children()) dumpTree(*k, depth + 1, out);
}

} // namespace

TEST(WholeWindow, ExploreTall) {
    wholewindow::WindowRig rig(1, {1280, 4000});
    rig.win->shot("whole-window-tall");
    std::ofstream tree("whole-window-tall.txt");
    dumpTree(*rig.frame, 0, tree);
}

// The size choice "S" makes the editor its least size inside the host's
// window: the window's view shrinks with the frame, and nothing of the
// larger layout stays below or beside the new one.
TEST(WholeWindow, ASmallerSizeLeavesNothingOfTheLargerLayoutBehind) {
    wholewindow::WindowRig rig(1);
    ASSERT_EQ(rig.frame->area().size(), rig.size);
    // Shown as a host shows it: the editor knows its window is open.
    rig.ui.view().open = true;
    rig.click(rig.tagged("MINI"));
    rig.win->run();
    KRUi::Point const small = rig.frame->area().size();
    EXPECT_LT(small.y, rig.size.y);
    EXPECT_EQ(rig.frame->platform().clientSize(), small);
    CGImageRef shot = appkit::copyWindowImage(rig.win->window);
    TestImage const shown = pixelsOf(shot);
    CGImageRelease(shot);
    writeFile(WidgetWindow::pictureFolder() + "/whole-window-made-small.png", writePng(shown));
    ASSERT_EQ(shown.height, int(rig.size.y));
    // The view stands at the window's bottom edge, as views in an unflipped
    // window do: the rows above it are the window's, cleared.
    int const above = int(rig.size.y - small.y);
    int left = 0;
    for (int y = 0; y < above; y += 7)
        for (int x = 0; x < shown.width; x += 7) left += shown.at(x, y).a != 0;
    EXPECT_EQ(left, 0);
}

TEST(WholeWindow, ExploreFold) {
    wholewindow::WindowRig rig(1);
    rig.click(*rig.frame->hideFiles());
    rig.win->shot("whole-window-folded");
    auto& fold = rig.tagged<KRUi::FoldingPane>("FTAB");
    rig.click(fold.expandSwitch());
    rig.win->shot("whole-window-unfolded");
    std::ofstream tree("whole-window-unfolded.txt");
    dumpTree(*rig.frame, 0, tree);
}

TEST(WholeWindow, Explore) {
    for (int size : {0, 1, 2}) {
        wholewindow::WindowRig rig(size);
        std::string const n = std::to_string(size);
        rig.win->shot("whole-window-" + n + "-main");
        std::ofstream tree("whole-window-" + n + ".txt");
        dumpTree(*rig.frame, 0, tree);
        rig.click(rig.tagged("SETB"));
        rig.win->shot("whole-window-" + n + "-settings");
        rig.click(rig.tagged("MAIB"));
        rig.click(rig.tagged("FXPB"));
        rig.win->shot("whole-window-" + n + "-fx");
    }
}
