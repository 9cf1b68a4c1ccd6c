// The whole editor window as a user first meets it, at every size of the
// "Dimensions" choice, over a real bank with every pane of the slots open.
#include "tests/editor/window/wholewindowfixture.h"
#include "tests/editor/window/windowcheck.h"
#include "ui/macos/platformframe.h"
#include "ui/scrollbar.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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




namespace {

// What the check finds, less what the allow-list names, as one message.
std::string unexpected(std::vector<windowcheck::Finding> const& found, std::map<std::string, char const*> const& allowed) {
    std::set<std::string> lines;
    for (auto const& f : found)
        if (!allowed.count(f.key)) lines.insert(f.key + ": " + f.problem);
    std::string out;
    for (auto const& l : lines) out += "  " + l + "\n";
    return out;
}

} // namespace

// Every size of the "Dimensions" choice, each lower page: the window's
// picture is written for a person to look at, and nothing in it sticks
// out, is squeezed below its size, shows nothing or cannot be read.
TEST(WholeWindow, EveryControlFitsShowsItselfAndReads) {
    std::map<std::string, char const*> const allowed = {
    // Blank only because the default skin gives them no picture yet.
    {"{button#align-high-key.ui-button} in #region-panel", "no picture yet"},
    {"{button#align-high-vel.ui-button} in #region-panel", "no picture yet"},
    {"{button#align-low-key.ui-button} in #region-panel", "no picture yet"},
    {"{button#align-low-vel.ui-button} in #region-panel", "no picture yet"},
    {"{button#all-groups.ui-button} in #region-panel", "no picture yet"},
    {"{button#arp-on.ui-button} in #arp-panel", "no picture yet"},
    {"{button#auto.ui-button} in #file-panel", "no picture yet"},
    {"{button#beat.ui-button.slice} in #wave-panel", "no picture yet"},
    {"{button#boost.ui-button.wave} in #wave-panel", "no picture yet"},
    {"{button#curve.ui-button} in #settings \"0\"", "no picture yet"},
    {"{button#curve.ui-button} in #slots \"-1\"", "no picture yet"},
    {"{button#curve.ui-button} in #sound-controls \"-1\"", "no picture yet"},
    {"{button#delete-columns.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#delete-rows.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#delete.ui-button} in #group-panel", "no picture yet"},
    {"{button#delete.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#delete.ui-button} in #region-panel", "no picture yet"},
    {"{button#delete.ui-button} in #slots", "no picture yet"},
    {"{button#distribute-columns.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#distribute-rows.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#duplicate-sound-params.ui-button} in #sound-controls", "no picture yet"},
    {"{button#duplicate.ui-button.loop} in #wave-panel", "no picture yet"},
    {"{button#duplicate.ui-button} in #group-panel", "no picture yet"},
    {"{button#duplicate.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#duplicate.ui-button} in #region-panel", "no picture yet"},
    {"{button#duplicate.ui-button} in #slots", "no picture yet"},
    {"{button#evenly.ui-button.slice} in #wave-panel", "no picture yet"},
    {"{button#favourite.ui-button} in #file-panel", "no picture yet"},
    {"{button#fx-bypass-button.ui-button} in #fx-panel", "no picture yet"},
    {"{button#fx-mute-button.ui-button} in #fx-panel", "no picture yet"},
    {"{button#load.ui-button.wave} in #wave-panel", "no picture yet"},
    {"{button#load.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#load.ui-button} in #slots", "no picture yet"},
    {"{button#loop.ui-button.wave} in #wave-panel", "no picture yet"},
    {"{button#map-automap.ui-button} in #region-panel", "no picture yet"},
    {"{button#map-fixed.ui-button} in #region-panel", "no picture yet"},
    {"{button#map-inverse.ui-button} in #region-panel", "no picture yet"},
    {"{button#map-velocity.ui-button} in #region-panel", "no picture yet"},
    {"{button#mod-curve.ui-button} in #matrix-editor \"0\"", "no picture yet"},
    {"{button#mod-curve.ui-button} in #sound-controls \"0\"", "no picture yet"},
    {"{button#mod-enabled.ui-button} in #sound-controls", "no picture yet"},
    {"{button#mod-frozen.ui-button} in #sound-controls", "no picture yet"},
    {"{button#mute.ui-button} in #slots", "no picture yet"},
    {"{button#new-sound-params.ui-button} in #sound-controls", "no picture yet"},
    {"{button#new.ui-button.loop} in #wave-panel", "no picture yet"},
    {"{button#new.ui-button} in #group-panel", "no picture yet"},
    {"{button#new.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#new.ui-button} in #region-panel", "no picture yet"},
    {"{button#new.ui-button} in #slots", "no picture yet"},
    {"{button#overlay.ui-button.loop} in #wave-panel", "no picture yet"},
    {"{button#play.ui-button.wave} in #wave-panel", "no picture yet"},
    {"{button#play.ui-button} in #file-panel", "no picture yet"},
    {"{button#preset-erase.ui-button} in #arp-panel", "no picture yet"},
    {"{button#preset-erase.ui-button} in #sound-controls", "no picture yet"},
    {"{button#preset-new.ui-button} in #arp-panel", "no picture yet"},
    {"{button#preset-new.ui-button} in #sound-controls", "no picture yet"},
    {"{button#preset-save.ui-button} in #arp-panel", "no picture yet"},
    {"{button#preset-save.ui-button} in #sound-controls", "no picture yet"},
    {"{button#preview.ui-button} in #file-panel", "no picture yet"},
    {"{button#reverse-columns.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#reverse-rows.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#rotate-columns.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#rotate-rows.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#save-as.ui-button.wave} in #wave-panel", "no picture yet"},
    {"{button#save-as.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#save-as.ui-button} in #slots", "no picture yet"},
    {"{button#save.ui-button.wave} in #wave-panel", "no picture yet"},
    {"{button#save.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#save.ui-button} in #slots", "no picture yet"},
    {"{button#solo.ui-button} in #slots", "no picture yet"},
    {"{button#sound-tab-close.ui-button} in #sound-controls", "no picture yet"},
    {"{button#swap-columns.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#swap-rows.ui-button} in #matrix-editor", "no picture yet"},
    {"{button#toggle-grid.ui-button} in #region-panel", "no picture yet"},
    {"{button#toggle-grid.ui-button} in #wave-panel", "no picture yet"},
    {"{button#toggle-keyswitch-editor.ui-button} in #group-panel", "no picture yet"},
    {"{button#up.ui-button} in #file-panel", "no picture yet"},
    {"{button.ui-button.fold-button.expand-all} in #slots", "no picture yet"},
    {"{button.ui-button.send-pre-fader} in #slots", "no picture yet"},
    {"{button.ui-button.ui-folding-pane-expand-switch} in #file-panel", "no picture yet"},
    {"{button.ui-button.ui-folding-pane-expand-switch} in #sound-controls", "no picture yet"},
    {"{button.ui-button} in #matrix-editor \"-\"", "no picture yet"},
    {"{button.ui-button} in #region-panel \"-\"", "no picture yet"},
    {"{button.ui-button} in #wave-panel \"-\"", "no picture yet"},
    {"{menu#action-menu.ui-menu.ui-text-field.wave} in #wave-panel", "no picture yet"},
    {"{menu#action-menu.ui-menu.ui-text-field} in #group-panel", "no picture yet"},
    {"{menu#action-menu.ui-menu.ui-text-field} in #matrix-editor", "no picture yet"},
    {"{menu#action-menu.ui-menu.ui-text-field} in #perf-controls", "no picture yet"},
    {"{menu#action-menu.ui-menu.ui-text-field} in #region-panel", "no picture yet"},
    {"{menu#action-menu.ui-menu.ui-text-field} in #slots", "no picture yet"},
    {"{menu.ui-menu.ui-text-field.icon-view} in #slots", "no picture yet"},
    // Dark text on the dark head bar until the default skin colours it.
    {"{label#logo.ui-label} in #head-panel \"Quillo\"", "dark on dark"},
    {"{label#version-label.ui-label} in #perf-vu-panel \"3.0.7\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"FX 1\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"FX 2\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"FX 3\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"FX 4\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"FX 5\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"FX 6\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 1\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 10\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 11\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 12\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 2\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 3\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 4\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 5\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 6\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 7\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 8\"", "dark on dark"},
    {"{label.ui-label.perf-vu-label} in #perf-vu-area \"Out 9\"", "dark on dark"},
    };
    for (int size : {0, 1, 2}) {
        SCOPED_TRACE(size);
        wholewindow::WindowRig rig(size);
        std::string const name = "whole-window-" + std::to_string(size);
        std::vector<windowcheck::Finding> found;
        std::set<std::string> seen;
        windowcheck::layoutFaults(*rig.frame, rig.size.x, found);
        // The slot column page by page, top to bottom, at the default size;
        // its first page at the others.
        auto& slots = rig.tagged<KRUi::ScrollPane>("SLSC");
        auto const& rows = slots.viewport().vertical();
        long long const page = std::max(1LL, (long long)slots.viewport().area().height());
        int n = 0;
        for (long long at = 0;; at += page) {
            rows->typeValue(std::min(at, rows->maxValue()));
            rig.win->run();
            TestImage const shot = rig.win->shot(name + "-main" + (n ? "-" + std::to_string(n) : std::string()));
            ++n;
            windowcheck::pictureFaults(*rig.frame, shot, found, seen);
            if (size != 1 || at >= rows->maxValue()) break;
        }
        rows->typeValue(0);
        rig.click(rig.tagged("SETB"));
        windowcheck::layoutFaults(*rig.frame, rig.size.x, found);
        windowcheck::pictureFaults(*rig.frame, rig.win->shot(name + "-settings"), found, seen);
        rig.click(rig.tagged("MAIB"));
        rig.click(rig.tagged("FXPB"));
        windowcheck::layoutFaults(*rig.frame, rig.size.x, found);
        windowcheck::pictureFaults(*rig.frame, rig.win->shot(name + "-fx"), found, seen);
        EXPECT_EQ(unexpected(found, allowed), "");
    }
}
