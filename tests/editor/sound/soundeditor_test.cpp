// The sound editor's stack of sections: built once when first shown, the
// tabs in order with their numbered titles, a picture of every tab, the
// view state of folds and tabs, and the destination menu of the modulator
// pages that fills the first free modulation row as one undo step.
#include "tests/editor/sound/soundfixture.h"

#include "ui/label.h"

using namespace soundfixture;
using QX::Modulation::Dest;
using QX::Modulation::Source;

namespace {

// Gives one title for each tab button, in tab order. The title is the first label with text in it,
// so a button with several labels still counts once. A button without any text adds an empty
// title, which keeps the positions in line with the tab indices.
std::vector<std::string> tabTitles(KRUi::TabbedPane& pane) {
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < pane.count(); ++i) {
        std::string title;
        for (auto* l : all<KRUi::Label>(pane.tabButton(i)))
            if (title.empty()) title = l->text();
        titles.push_back(title);
    }
    return titles;
}

// A copy of one menu entry, taken while the menu's callback runs, so that the test can check the
// entries after the menu has closed. A non-zero state counts as ticked.
struct Shown {
    std::string title;
    bool ticked, disabled;
};

} // namespace

TEST(SoundEditor, BuildsItsSectionsOnceWhenFirstShown) {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    // This editor is never put into a window, so a recompute of its size is the only thing that
    // could make it build.
    auto hidden = KRLib::make_ref<SoundEditor>(slot, slot.program().sounds.front());
    hidden->recomputeSize(true);
    EXPECT_FALSE(hidden->built()) << "an editor never shown builds nothing";

    SoundRig s;
    ASSERT_TRUE(s.se->built());
    auto const& sections = s.se->content().children();
    // Five folding sections and a spacer at the end. The assertion stops the test here, because
    // the code below reads the children up to index 5.
    ASSERT_EQ(sections.size(), 6u);
    struct Expected {
        char const* title;
        KRUi::Tag tag;
    } const expected[] = {{"AEG", SoundEditor::AegTag},
                          {"Filter/FX/Send", SoundEditor::FilterTag},
                          {"LFO", SoundEditor::LfoTag},
                          {"ENV", SoundEditor::EnvTag},
                          {"Modulation", SoundEditor::ModTag}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].title);
        auto* fold = dynamic_cast<KRUi::FoldingPane*>(sections[i].get());
        ASSERT_NE(fold, nullptr);
        EXPECT_EQ(fold->tag(), expected[i].tag);
        auto labels = all<KRUi::Label>(*fold->separator());
        // The title may be on any label of the separator, so the labels are searched rather than
        // read at a fixed place.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](KRUi::Label* l) { return l->text() == expected[i].title; }));
    }
    EXPECT_NE(dynamic_cast<KRUi::HSpacer*>(sections[5].get()), nullptr);
    EXPECT_EQ(tabTitles(s.tabs(SoundEditor::FilterTabsTag)), (std::vector<std::string>{"BiQ", "SVF", "FX"}));
    EXPECT_EQ(tabTitles(s.tabs(SoundEditor::LfoTabsTag)), (std::vector<std::string>{"LFO 1", "LFO 2"}));
    EXPECT_EQ(tabTitles(s.tabs(SoundEditor::EnvTabsTag)),
              (std::vector<std::string>{"ENV 1", "ENV 2", "SEQ 1", "SEQ 2", "SEQ 3"}));
    // This pane is reached through the content of the fifth section's fold, not by a tag of its
    // own. The casts are to references, so a section of another type throws and fails the test.
    EXPECT_EQ(tabTitles(dynamic_cast<KRUi::TabbedPane&>(*dynamic_cast<KRUi::FoldingPane&>(*sections[4]).content())),
              (std::vector<std::string>{"1", "2", "3", "4"}));

    // Restyling and resizing recompute without building again.
    KRUi::Component* first = sections.front().get();
    s.se->recomputeSize(true);
    s.win.run();
    EXPECT_EQ(s.se->content().children().size(), 6u);
    // The count alone would not show a rebuild, since a newly built stack would also have six
    // children. The first child must still be the same object.
    EXPECT_EQ(s.se->content().children().front().get(), first);
}

TEST(SoundEditor, APictureOfEveryTab) {
    SoundRig s;
    s.win.shot("sound-editor");
    struct Pane {
        KRUi::Tag tag;
        char const* name;
    } const panes[] = {{SoundEditor::FilterTabsTag, "filters"}, {SoundEditor::LfoTabsTag, "lfo"},
                       {SoundEditor::EnvTabsTag, "env"}};
    for (Pane const& p : panes) {
        KRUi::TabbedPane& pane = s.tabs(p.tag);
        for (std::size_t i = 0; i < pane.count(); ++i) {
            // Selects the tab and runs the window before the picture is taken. Without that the
            // picture would show the tab selected before.
            KRUi::Component& page = s.page(p.tag, i);
            SCOPED_TRACE(i);
            EXPECT_TRUE(page.visible());
            // File names count from 1: the page at index 0 of the LFO tabs becomes "sound-lfo-1".
            TestImage const img = s.win.shot(std::string("sound-") + p.name + "-" + std::to_string(i + 1));
            // The page is drawn: ink inside its area.
            Rect const r = page.localToFrame(page.area());
            EXPECT_GT(countPixels(img, r, isInk), 50);
        }
    }
    // SoundRig::page() looks for a tabbed pane under a tag, but this tag belongs to the fold
    // around the pane. The loop below therefore selects and runs by hand.
    auto& fold = dynamic_cast<KRUi::FoldingPane&>(*s.se->content().descendantTagged(SoundEditor::ModTag));
    auto& mod = dynamic_cast<KRUi::TabbedPane&>(*fold.content());
    for (std::size_t i = 0; i < mod.count(); ++i) {
        mod.select(i);
        s.win.run();
        s.win.shot("sound-mod-" + std::to_string(i + 1));
    }
}

TEST(SoundEditor, FoldsAndTabsComeBackWithTheViewState) {
    // Declared outside the block so that the saved bytes are all that passes from the first rig to
    // the second. The first rig is destroyed before the second is made.
    std::vector<std::uint8_t> state;
    {
        SoundRig s;
        s.tabs(SoundEditor::LfoTabsTag).select(1);
        s.tabs(SoundEditor::EnvTabsTag).select(3);
        dynamic_cast<KRUi::FoldingPane&>(*s.se->content().descendantTagged(SoundEditor::AegTag)).open(false);
        s.win.run();
        state = s.se->saveBlob();
    }
    SoundRig s;
    // A new editor starts on the first tab, so the 1 expected after the restore can only come from
    // the saved state.
    EXPECT_EQ(s.tabs(SoundEditor::LfoTabsTag).selected(), 0u);
    s.se->restoreBlob(state);
    s.win.run();
    EXPECT_EQ(s.tabs(SoundEditor::LfoTabsTag).selected(), 1u);
    EXPECT_EQ(s.tabs(SoundEditor::EnvTabsTag).selected(), 3u);
    // The first rig left the filter tabs and the modulation fold alone, so they must come back as
    // they were.
    EXPECT_EQ(s.tabs(SoundEditor::FilterTabsTag).selected(), 0u);
    EXPECT_FALSE(dynamic_cast<KRUi::FoldingPane&>(*s.se->content().descendantTagged(SoundEditor::AegTag)).isOpen());
    EXPECT_TRUE(dynamic_cast<KRUi::FoldingPane&>(*s.se->content().descendantTagged(SoundEditor::ModTag)).isOpen());
}

// The page's source routes to the chosen destination in the first free
// row; destinations the source already feeds are ticked and disabled.
TEST(SoundEditor, TheModulatorPageMenuFillsTheFirstFreeRowAsOneStep) {
    SoundRig s;
    // A reference to the live rows of the sound, so the checks at the end see what the menu wrote.
    // Rows 0, 2, 3 and 4 get a source here, which makes row 1 the lowest free one and row 5 the
    // next.
    auto& rows = s.params().entries;
    rows[0].source = Source::LFO1;
    rows[0].destination = Dest::Pitch;
    rows[2].source = Source::LFO1; // no destination: marks nothing
    rows[3].source = Source::LFO2;
    rows[3].destination = Dest::Pan;
    rows[4].source = Source::LFO1;
    rows[4].destination = Dest::Volume;
    // Taken after the rows were filled directly, because the undo must return to this state and
    // not to an empty matrix.
    editorfixture::BankImage const before(s.bank());
    std::size_t const steps = s.queue().size();

    KRUi::Component& page = s.page(SoundEditor::LfoTabsTag, 0);
    std::vector<Shown> shown;
    // The answer is set up before the click, since the menu opens and is answered while the events
    // below are handled.
    qxpanels::script(qxpanels::MenuAnswer{{"Filter 1 Freq"}, [&](NSMenu& m) {
                                              for (auto const* i : m.items)
                                                  shown.push_back({i->title, i->state != 0, !i->enabled});
                                          }});
    // A free spot of the page: its bottom right corner.
    Rect const r = page.localToFrame(page.area());
    s.win.press(Point(r.right - 4, r.bottom - 4), 0, appkit::Driver::Right);
    s.win.release(Point(r.right - 4, r.bottom - 4), 0, appkit::Driver::Right);
    s.win.run();
    ASSERT_EQ(shown.size(), 40u);
    EXPECT_EQ(shown[0].title, "Effect to");
    for (std::size_t i = 2; i < shown.size(); ++i) {
        // Entry i stands for destination i - 1, so entries 2 to 39 are destinations 1 to 38. Only
        // Pitch and Volume are fed by LFO 1, through rows 0 and 4. Pan is fed by LFO 2 and stays
        // unmarked on this page.
        bool const fed = i - 1 == std::size_t(Dest::Pitch) || i - 1 == std::size_t(Dest::Volume);
        EXPECT_EQ(shown[i].ticked, fed) << shown[i].title;
        EXPECT_EQ(shown[i].disabled, fed) << shown[i].title;
    }
    EXPECT_EQ(shown[1 + std::size_t(Dest::Pan)].title, "Pan");

    EXPECT_EQ(rows[1].source, Source::LFO1) << "the lowest free row";
    EXPECT_EQ(rows[1].destination, Dest::Filter1Freq);
    EXPECT_EQ(rows[1].amount, 0.f);
    // One choice fills one row, so the next free row stays off.
    EXPECT_TRUE(rows[5].off());
    EXPECT_EQ(s.queue().size(), steps + 1);
    s.queue().undo();
    EXPECT_TRUE(rows[1].off());
    EXPECT_EQ(before.difference(editorfixture::BankImage(s.bank())), "");
}

TEST(SoundEditor, AFullMatrixOpensNoMenu) {
    SoundRig s;
    // A source without a destination is enough to make a row count as taken.
    for (auto& row : s.params().entries) row.source = Source::Vel;
    KRUi::Component& page = s.page(SoundEditor::EnvTabsTag, 2);
    qxpanels::script(qxpanels::MenuAnswer{{"Pitch"}, {}});
    Rect const r = page.localToFrame(page.area());
    s.win.press(Point(r.right - 4, r.bottom - 4), 0, appkit::Driver::Right);
    s.win.release(Point(r.right - 4, r.bottom - 4), 0, appkit::Driver::Right);
    s.win.run();
    // The scripted answer is still waiting, so no menu used it up. The rig's destructor clears the
    // script, which keeps the answer from reaching a later test.
    EXPECT_EQ(qxpanels::pending(), 1u) << "no menu was shown";
    for (auto const& row : s.params().entries) EXPECT_EQ(row.destination, Dest::None);
}
