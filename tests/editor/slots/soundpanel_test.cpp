// The "Sounds" pane of a slot view as a user uses it: one tab per sound of
// the slot's program, in order, each with the sound's editor; the tab
// bar's new and duplicate buttons, a tab's close button (which acts on the
// tab it is pressed in), the name field (one undo step per rename), and
// tabs that follow the program and keep the editors of sounds that stay.
#include "tests/editor/slots/slotpanelfixture.h"

#include "editor/commands/soundcommands.h"
#include "editor/slots/soundpanel.h"
#include "editor/sound/soundeditor.h"
#include "ui/textedit.h"
#include "ui/viewport.h"

namespace {

using namespace slotpanelfixture;
using editorfixture::BankImage;
using QX::Ui::SoundPanel;

struct SoundsRig : ColumnRig {
    View& view = w().view(0);
    SoundPanel& sounds = dynamic_cast<SoundPanel&>(view.pane(5));

    SoundsRig() : ColumnRig(1) {
        w().click(view.foldButton(5));
        view.strip().makeVisible();
        w().settle();
    }
    std::vector<QX::SoundParams*> tabbed() const {
        std::vector<QX::SoundParams*> out;
        for (std::size_t i = 0; i < sounds.count(); ++i) out.push_back(&sounds.editorAt(i).params());
        return out;
    }
    std::vector<QX::SoundParams*> programs() const {
        std::vector<QX::SoundParams*> out;
        for (auto const& s : view.program().sounds) out.push_back(s.get());
        return out;
    }
    KRUi::Component& close(std::size_t tab) const { return *sounds.headerAt(tab).children().at(2); }
    KRUi::TextField& name(std::size_t tab) const {
        return dynamic_cast<KRUi::TextField&>(*sounds.headerAt(tab).children().at(1));
    }
};

} // namespace

TEST(SoundPanel, TabsFollowTheSoundsAndKeepTheEditorsOfThoseThatStay) {
    SoundsRig rig;
    std::size_t const n = rig.programs().size();
    ASSERT_GE(n, 1u);
    // The buttons of the tab bar make a new sound and a copy of it.
    rig.w().click(rig.sounds.newButton());
    rig.w().click(rig.sounds.duplicateButton());
    ASSERT_EQ(rig.programs().size(), n + 2);
    EXPECT_EQ(rig.tabbed(), rig.programs());
    EXPECT_EQ(rig.view.program().sounds[n + 1]->name, "New Sound (1)");
    EXPECT_EQ(rig.sounds.selected(), n + 1) << "the new sound's tab";
    EXPECT_EQ(&rig.sounds.editorAt(rig.sounds.selected()).params(), rig.view.sound().get());
    rig.w().win->shot("sound-panel-three-sounds");
    QX::Ui::SoundEditor* first = &rig.sounds.editorAt(0);
    QX::Ui::SoundEditor* third = &rig.sounds.editorAt(2);
    ASSERT_GE(rig.programs().size(), 3u);
    BankImage const before(rig.bank());

    // The close button of the second tab, pressed while the last is
    // selected, deletes the second sound.
    QX::SoundParams* const second = rig.programs()[1];
    rig.w().click(rig.close(1));
    std::vector<QX::SoundParams*> const left = rig.programs();
    ASSERT_EQ(left.size(), n + 1);
    EXPECT_EQ(std::find(left.begin(), left.end(), second), left.end());
    EXPECT_EQ(rig.tabbed(), rig.programs());
    EXPECT_EQ(&rig.sounds.editorAt(0), first);
    EXPECT_EQ(&rig.sounds.editorAt(1), third);
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
    EXPECT_EQ(rig.tabbed(), rig.programs());
    EXPECT_EQ(&rig.sounds.editorAt(0), first);
}

TEST(SoundPanel, ARenameInTheTabIsOneUndoStepAndTheFieldFollows) {
    SoundsRig rig;
    QX::SoundParams& sound = rig.sounds.editorAt(0).params();
    std::string const old = sound.name;
    KRUi::TextField& field = rig.name(0);
    rig.w().win->click(centre(field), 0, appkit::Driver::Left, 2);
    rig.w().settle();
    rig.w().win->key(u'a', 0, NSEventModifierFlagCommand);
    rig.w().win->driver.type(rig.w().win->window, "Warm pad");
    rig.w().win->key(u'\r', 36);
    rig.w().settle();
    EXPECT_EQ(sound.name, "Warm pad");
    ASSERT_EQ(rig.queue().size(), 1u);
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(sound.name, old);
    EXPECT_EQ(field.text(), old);
}

// The new button follows whether the slot has a program; choosing another
// program shows that program's sounds, the selected one's tab first.
TEST(SoundPanel, TheTabsAndTheNewButtonFollowTheSlotsProgram) {
    SoundsRig rig;
    EXPECT_TRUE(rig.sounds.newButton().enabled());
    rig.view.programs.reset(rig.bank().programs, rig.second);
    rig.w().settle();
    EXPECT_EQ(rig.tabbed(), rig.programs());
    EXPECT_EQ(rig.sounds.selected(), std::size_t(rig.view.sounds.anchor()));
    {
        QX::Ui::Editing edit(rig.view, QX::Ui::Editor::State::Slot);
        rig.view.slot()->program = QX::Program::none();
        rig.view.programs.clear();
    }
    rig.w().settle();
    EXPECT_FALSE(rig.sounds.newButton().enabled());
    EXPECT_EQ(rig.sounds.count(), 0u);
}

// A program without sounds shows no tab: the page says, by the new
// button's own name, how to add one; a slot without program says how to
// make that first. The first sound takes the hint's place.
TEST(SoundPanel, AnEmptyPageSaysHowToAddASound) {
    SoundsRig rig;
    rig.second->sounds.clear();
    rig.view.programs.reset(rig.bank().programs, rig.second);
    rig.w().settle();
    ASSERT_EQ(rig.sounds.count(), 0u);
    ASSERT_NE(rig.sounds.hint(), nullptr);
    EXPECT_STREQ(rig.sounds.hint(), SoundPanel::NoSoundHint);
    EXPECT_NE(std::string(rig.sounds.hint()).find(rig.sounds.newButton().tooltip()), std::string::npos)
        << "the hint names the button a person clicks";
    Rect const pane = onFrame(rig.sounds);
    Rect const page = rig.sounds.pageFrame().offset(pane.topLeft());
    Rect const button = onFrame(rig.sounds.newButton());
    EXPECT_LT(button.bottom, page.center().y) << "the button is above the hint";
    EXPECT_GE(page.height(), 30.0) << "room for the line under the tab bar";
    TestImage const img = rig.w().win->shot("sound-panel-no-sound");
    // The text stands on a line across the middle of the page, clear of
    // the page's edges.
    Rect const line(page.left + 20, page.center().y - 6, page.right - 20, page.center().y + 6);
    EXPECT_GT(countPixels(img, line, isInk), 100) << "the page says something";
    EXPECT_EQ(countPixels(img, Rect(page.left + 20, page.top + 2, page.right - 20, line.top - 2), isInk), 0)
        << "one line only";

    rig.w().click(rig.sounds.newButton());
    ASSERT_EQ(rig.sounds.count(), 1u);
    EXPECT_EQ(rig.sounds.hint(), nullptr);
    rig.w().win->shot("sound-panel-first-sound");
    EXPECT_GT(onFrame(rig.sounds).height(), pane.height()) << "the sound's editor opens where the hint stood";

    {
        QX::Ui::Editing edit(rig.view, QX::Ui::Editor::State::Slot);
        rig.view.slot()->program = QX::Program::none();
        rig.view.programs.clear();
    }
    rig.w().settle();
    ASSERT_EQ(rig.sounds.count(), 0u);
    EXPECT_STREQ(rig.sounds.hint(), SoundPanel::NoProgramHint);
    TestImage const none = rig.w().win->shot("sound-panel-no-program");
    Rect const emptied = rig.sounds.pageFrame().offset(onFrame(rig.sounds).topLeft());
    EXPECT_GT(countPixels(none, Rect(emptied.left + 20, emptied.center().y - 6, emptied.right - 20,
                                     emptied.center().y + 6), isInk),
              100)
        << "the page says what to make first";
}

// A name typed in a sound's tab, then a program dropped on the view: the
// name is a step of the sound it was typed for, before the drop's own, and
// undo takes back each.
TEST(SoundPanel, ANameTypedBeforeAProgramIsDroppedOnTheViewIsAStepOfItsOwnSound) {
    SoundsRig rig;
    std::string const dropped = rig.saveProgram(*rig.second, "Dropped.qxprog");
    QX::SoundParams& sound = rig.sounds.editorAt(0).params();
    std::string const old = sound.name;
    QX::Program const* const was = &rig.view.program();
    BankImage const before(rig.bank());
    KRUi::TextField& field = rig.name(0);
    rig.w().win->click(centre(field), 0, appkit::Driver::Left, 2);
    rig.w().settle();
    rig.w().win->key(u'a', 0, NSEventModifierFlagCommand);
    rig.w().win->driver.type(rig.w().win->window, "Warm pad");
    rig.w().settle();
    ASSERT_TRUE(field.isEditing());

    Rect const strip = onFrame(rig.view.strip()), pane = onFrame(rig.sounds);
    ASSERT_LT(strip.bottom, pane.top);
    ASSERT_NE(rig.w().dropFiles({dropped}, Point(strip.left + 40, (strip.bottom + pane.top) / 2)), 0u);
    ASSERT_NE(&rig.view.program(), was) << "the slot plays the dropped program";
    EXPECT_EQ(sound.name, "Warm pad");
    ASSERT_EQ(rig.queue().size(), 2u);
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(sound.name, "Warm pad") << "the drop's step alone";
    rig.queue().undo();
    rig.w().settle();
    EXPECT_EQ(sound.name, old);
    EXPECT_EQ(BankImage(rig.bank()).difference(before), "");
}

// Every tab shows its close button, the newest too, in the window as a
// person sees it: each new sound's tab comes while the open window holds
// its styling, and the button stands at its styled size with its cross
// drawn; the new tab is scrolled into the strip when the row overflows.
TEST(SoundPanel, EveryTabShowsItsCloseButtonTheNewestToo) {
    SoundsRig rig;
    // The product's look from the start, as the window has it: the restyle
    // of a skinned picture would measure every tab again and hide a fault.
    ASSERT_TRUE(rig.w().win->useDefaultSkin());
    rig.w().win->skinnedShots = false;
    rig.second->sounds.clear();
    rig.view.programs.reset(rig.bank().programs, rig.second);
    rig.w().settle();
    ASSERT_EQ(rig.sounds.count(), 0u);
    auto light = [](Rgba p) { return p.a > 128 && p.r + p.g + p.b > 3 * 150; };
    for (std::size_t n = 1; n <= 5; ++n) {
        rig.w().click(rig.sounds.newButton());
        ASSERT_EQ(rig.sounds.count(), n);
        TestImage const img = rig.w().win->shot("sound-panel-close-" + std::to_string(n));
        Rect const strip = onFrame(*rig.sounds.viewPort());
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("tab " + std::to_string(i) + " of " + std::to_string(n));
            KRUi::Component& x = rig.close(i);
            Rect const at = onFrame(x);
            EXPECT_EQ(x.area().size(), x.cachedMinimalSize()) << "at its styled size";
            EXPECT_GT(at.width(), 8.0);
            Rect const header = onFrame(rig.sounds.headerAt(i));
            EXPECT_LE(at.right, header.right) << "inside its tab";
            bool const shown = at.left >= strip.left && at.right <= strip.right;
            if (i == n - 1) EXPECT_TRUE(shown) << "the new sound's tab is scrolled into view";
            if (!shown) continue; // an older tab scrolled off
            EXPECT_GT(countPixels(img, at, +light), 4) << "the cross is drawn";
        }
    }
}
