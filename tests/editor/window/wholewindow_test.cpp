// The whole editor window as a user first meets it, at every size of the
// "Dimensions" choice, over a real bank with every pane of the slots open.
#include "editor/commands/performancecommands.h"
#include "plugin/uikit/dropdownspinner.h"
#include "ui/textslider.h"
#include "editor/effects/fxeditor.h"
#include "foundation/stream.h"
#include "sampler/formats/quillostate.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/editor/window/wholewindowfixture.h"
#include "tests/editor/window/windowcheck.h"
#include "ui/macos/platformframe.h"
#include "ui/scrollbar.h"

#include "platform/appkit/AppKit.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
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




// The least size follows what the window shows. Measured before it opens,
// the frame needs more once it is styled and its panes unfold; the window
// the host made at the first measure grows to it at the editor's next idle
// call, so that nothing lies past the window's edge.
TEST(WholeWindow, AWindowBelowTheLeastSizeGrowsToIt) {
    wholewindow::WindowRig rig(0);
    KRUi::Point const needed = rig.frame->cachedMinimalSize().native().ceil();
    rig.ui.view().resize(needed - KRUi::Point(70, 0));
    rig.win->run();
    ASSERT_LT(rig.frame->area().width(), needed.x);
    rig.ui.view().onIdle();
    rig.win->run();
    EXPECT_EQ(rig.frame->area().size(), needed);
    EXPECT_EQ(rig.frame->platform().clientSize(), needed);
    int w = 0, h = 0;
    ASSERT_TRUE(rig.ui.view().size(w, h));
    EXPECT_EQ(KRUi::Point(w, h), needed);
    // A window larger than that keeps its size.
    rig.ui.view().resize(needed + KRUi::Point(40, 30));
    rig.ui.view().onIdle();
    EXPECT_EQ(rig.frame->area().size(), needed + KRUi::Point(40, 30));
}

namespace {

// What the check finds, as one message.
std::string unexpected(std::vector<windowcheck::Finding> const& found) {
    std::set<std::string> lines;
    for (auto const& f : found) lines.insert(f.key + ": " + f.problem);
    std::string out;
    for (auto const& l : lines) out += "  " + l + "\n";
    return out;
}

} // namespace

// Every size of the "Dimensions" choice, each lower page: the window's
// picture is written for a person to look at, and nothing in it sticks
// out, is squeezed below its size, shows nothing or cannot be read.
TEST(WholeWindow, EveryControlFitsShowsItselfAndReads) {
    for (int size : {0, 1, 2}) {
        SCOPED_TRACE(size);
        wholewindow::WindowRig rig(size);
        std::string const name = "whole-window-" + std::to_string(size);
        std::vector<windowcheck::Finding> found;
        std::set<std::string> seen;
        windowcheck::layoutFaults(*rig.frame, rig.size.x, found);
        windowcheck::doubledPictures(*rig.frame, found);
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
            windowcheck::viewTextFaults(*rig.frame, shot, found);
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
        EXPECT_EQ(unexpected(found), "");
    }
}

namespace {

// A view made after the window opened, with every pane unfolded: laid out
// whole at the sizes its controls need, and its controls showing in the
// picture of the column scrolled to its top.
void checkMadeView(wholewindow::WindowRig& rig, QX::Ui::SlotPanel::SlotView& v, std::string const& name,
                   std::vector<windowcheck::Finding>& found) {
    v.toggler().value(KRUi::Value(true));
    rig.win->run();
    v.makeVisible();
    rig.win->run();
    std::vector<windowcheck::Finding> here;
    std::set<std::string> seen;
    windowcheck::layoutFaults(v, rig.size.x, here);
    windowcheck::doubledPictures(v, here);
    windowcheck::pictureFaults(v, rig.win->shot("whole-window-" + name), here, seen);
    for (auto& f : here) found.push_back({name + ": " + f.key, f.problem});
}

QX::Ui::SlotPanel::SlotView& lastView(wholewindow::WindowRig& rig) { return *rig.slotPanel().views().back(); }

} // namespace

// Each way a slot's view comes after the window opened: "New slot", waves
// dropped on the column, a deletion undone and a bank loaded. The view
// wears the window's look at once, as the views the window opened with.
TEST(WholeWindow, SlotViewsMadeLaterShowTheirControls) {
    wholewindow::WindowRig rig(0);
    std::vector<windowcheck::Finding> found;

    QX::Ui::newSlot(rig.ui);
    rig.win->run();
    checkMadeView(rig, lastView(rig), "new-slot", found);

    // Waves dropped on the free part of the column, below folded views,
    // mapped as they come.
    rig.ui.settings().autoRemapOnDrop = false;
    for (QX::Ui::SlotPanel::SlotView* v : rig.slotPanel().views()) v->toggler().value(KRUi::Value(false));
    rig.win->run();
    auto& scroller = rig.tagged<KRUi::ScrollPane>("SLSC");
    KRUi::Rect const column = scroller.localToFrame(scroller.area());
    KRUi::Rect const last = lastView(rig).localToFrame(lastView(rig).area());
    ASSERT_LT(last.bottom + 40, column.bottom) << "no free part of the column to drop on";
    std::size_t const before = rig.slotPanel().views().size();
    rig.win->driver.beginDrag(transferfixture::filesDrag({(rig.dir / "Keys_C3.wav").string()}), NSDragOperationCopy);
    rig.win->driver.dragOver(rig.win->window, NSMakePoint(column.left + 41, last.bottom + 20));
    rig.win->driver.dragOver(rig.win->window, NSMakePoint(column.left + 40, last.bottom + 20));
    ASSERT_NE(rig.win->driver.dragDrop(), 0u);
    rig.win->run();
    ASSERT_EQ(rig.slotPanel().views().size(), before + 1);
    checkMadeView(rig, lastView(rig), "dropped", found);

    // The dropped slot is the selected one: deleted and given back.
    QX::Ui::deleteSlot(rig.ui);
    rig.win->run();
    ASSERT_EQ(rig.slotPanel().views().size(), before);
    rig.ui.queue().undo();
    rig.win->run();
    ASSERT_EQ(rig.slotPanel().views().size(), before + 1);
    checkMadeView(rig, lastView(rig), "undone", found);

    QX::Bank loaded;
    QX::ProgramRef const program = rig.bank().programs.front();
    loaded.add(program);
    auto performance = KRLib::make_ref<QX::Performance>();
    performance->name = "Loaded";
    performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
    loaded.add(performance);
    loaded.current = performance;
    rig.ui.load(loaded, true, false);
    rig.win->run();
    ASSERT_EQ(rig.slotPanel().views().size(), 1u);
    checkMadeView(rig, lastView(rig), "loaded", found);

    EXPECT_EQ(unexpected(found), "");
}

// The host restores a bank state while the window is open: the window shows
// the view the state carries at once, over the bank that came with it (the
// slot views a bank load makes anew keep the folds the state gives them),
// not only once the host opens the window again.
TEST(WholeWindow, ABankStateRestoredWhileTheWindowIsOpenShowsItsViewAtOnce) {
    wholewindow::WindowRig rig(1);
    QX::install_quillo_state();
    KRUi::Component& fx = rig.tagged("FXPA");
    rig.click(rig.tagged("FXPB"));
    ASSERT_TRUE(fx.visible());
    auto folds = [&rig] {
        std::vector<bool> out;
        for (std::size_t n = 0; n < 6; ++n) out.push_back(rig.slotPanel().views().front()->pane(n).visible());
        return out;
    };
    std::vector<bool> const stored = folds();
    ASSERT_NE(stored, std::vector<bool>(6, false));
    KRLib::IO::ByteStream out;
    ASSERT_TRUE(rig.q->storeBank(out, {}));
    out.flush();

    rig.click(rig.tagged("FXPB"));
    for (QX::Ui::SlotPanel::SlotView* v : rig.slotPanel().views()) v->toggler().value(KRUi::Value(false));
    rig.win->run();
    ASSERT_FALSE(fx.visible());
    ASSERT_NE(folds(), stored);

    std::vector<unsigned char> const bytes = out.data();
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    ASSERT_TRUE(rig.q->loadBank(in, {}));
    EXPECT_TRUE(fx.visible());
    EXPECT_EQ(folds(), stored);
}

// A value typed in an effect's field, then the wheel over the head bar's
// selector making another performance active: the text is a step of the
// performance it was typed for, which its undo takes back.
TEST(WholeWindow, AValueTypedBeforeAnotherPerformanceIsMadeActiveIsAStepOfTheOneItWasTypedFor) {
    wholewindow::WindowRig rig(1);
    QX::Ui::switch_fx(rig.ui, 0, QX::Effect::Type::Tremolo);
    QX::PerformanceRef const first = rig.bank().current;
    QX::Ui::duplicatePerformance(rig.ui);
    rig.ui.makeActive(first);
    rig.click(rig.tagged("FXPB"));
    ASSERT_TRUE(rig.tagged("FXPA").visible());
    auto rate = [&first] {
        std::ostringstream text;
        first->effects[0].param(2).print(text);
        return text.str();
    };
    ASSERT_EQ(rate(), "0.5Hz");

    auto& field = dynamic_cast<KRUi::TextSlider&>(*rig.tagged("FXPA").descendantTagged(
        KRUi::Tag(std::uint32_t('T') << 24 | std::uint32_t('X') << 16 | std::uint32_t('0') << 8 | std::uint32_t('0')) + 2));
    KRUi::Rect const at = field.localToFrame(field.area());
    rig.win->click({(at.left + at.right) / 2, (at.top + at.bottom) / 2}, 0, appkit::Driver::Left, 2);
    rig.win->driver.type(rig.win->window, "50");
    rig.win->run();
    ASSERT_TRUE(field.isEditing());
    std::size_t const steps = rig.ui.queue().size();

    KRUi::Component const& selector = rig.frame->head().performances();
    KRUi::Rect const sel = selector.localToFrame(selector.area());
    rig.win->wheel({(sel.left + sel.right) / 2, (sel.top + sel.bottom) / 2}, -1);
    rig.win->run();
    ASSERT_NE(rig.bank().current.get(), first.get()) << "the wheel made the other performance active";
    EXPECT_EQ(rate(), "50Hz");
    ASSERT_EQ(rig.ui.queue().size(), steps + 1);
    rig.ui.queue().undo();
    EXPECT_EQ(rate(), "0.5Hz");
}
