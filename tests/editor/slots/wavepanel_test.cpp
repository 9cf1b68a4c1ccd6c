// The wave panel as a user drives it: its toolbar and menus follow the
// selections, run the slot editor's commands as one undo step each, set
// markers from the wave editor's context menu, audition the wave while
// "Play wave" is held, take dropped wave files, and keep their tabs in the
// saved view state.
#include "tests/editor/slots/wavepanelfixture.h"

#include "editor/views/looplist.h"
#include "editor/views/wavelist.h"
#include "sampler/plugin.h"
#include "sampler/region.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"
#include "ui/tabbedpane.h"

#include <optional>

using namespace wavepanelfixture;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;

namespace {

void selectNoWave(WavePanelRig& r) {
    r.slot.waves.clear();
    r.settle();
}

} // namespace

TEST(WavePanel, WithoutAWaveOnlyTheCommandsThatNeedNoneStayEnabled) {
    WavePanelRig r;
    selectNoWave(r);
    struct Case {
        char const* id;
        bool on;
    };
    for (Case c : {Case{"load", true}, {"save", false}, {"save-as", false}, {"new", false}, {"duplicate", false},
                   {"overlay", false}, {"play", false}, {"loop", true}, {"num", false}, {"evenly", false},
                   {"threshold", false}, {"smooth", false}, {"filter", false}, {"beat", false},
                   {"boost-level", false}, {"boost", false}, {"toggle-grid", true}, {"action-menu", true}})
        EXPECT_EQ(r.enabled(c.id), c.on) << c.id;

    MenuStates const menu = r.menuStates();
    for (auto const& [path, on] : MenuStates{{"Goto/Start", false},       {"Load wave", true},
                                              {"Save wave", false},        {"Save wave as", false},
                                              {"Duplicate wave", false},   {"Delete wave", false},
                                              {"Delete unused waves", true}, {"Load replacement wave", false},
                                              {"Replace mappings", false}, {"Loop/New loop", false},
                                              {"Loop/Delete loop", false}, {"Slice/Layout slices", false},
                                              {"Detect/Pitch", false},     {"Edit/Normalize", false},
                                              {"Edit/Stereo to mono", false}, {"Edit/Mono to stereo", false}})
        EXPECT_EQ(menu.at(path), on) << path;
}

TEST(WavePanel, MenuEntriesFollowTheSelectedWavesAndTheirChannels) {
    WavePanelRig r;
    auto stereo1 = waveeditorfixture::makeTestWave(*r.sines.context, 2000, 2, quarters, "mem:///s1.wav");
    auto stereo2 = waveeditorfixture::makeTestWave(*r.sines.context, 2000, 2, quarters, "mem:///s2.wav");
    r.show(stereo1);
    auto select = [&](std::vector<QX::Wave*> waves) {
        r.slot.waves.clear();
        for (QX::Wave* w : waves) r.slot.waves.insert(KRLib::Ref<QX::Wave>(w));
        r.settle();
        return r.menuStates();
    };
    struct Case {
        std::vector<QX::Wave*> waves;
        bool replace, toMono, toStereo, swap;
    };
    for (Case const& c : {Case{{r.tone.get()}, false, false, true, false},
                          Case{{stereo1.get()}, false, true, false, true},
                          Case{{r.tone.get(), stereo1.get()}, true, false, false, false}}) {
        MenuStates const m = select(c.waves);
        EXPECT_EQ(m.at("Replace mappings"), c.replace) << c.waves.size();
        EXPECT_EQ(m.at("Edit/Stereo to mono"), c.toMono);
        EXPECT_EQ(m.at("Edit/Mono to stereo"), c.toStereo);
        EXPECT_EQ(m.at("Edit/Swap channels"), c.swap);
    }
    r.show(stereo2);
    r.slot.waves.insert(stereo1);
    r.settle();
    MenuStates const two = r.menuStates();
    EXPECT_TRUE(two.at("Edit/Stereo to mono"));
    EXPECT_TRUE(two.at("Edit/Swap channels"));
    EXPECT_FALSE(two.at("Edit/Mono to stereo"));
}

TEST(WavePanel, ToolbarAndMenuRunTheirCommandsAsOneUndoStepEach) {
    WavePanelRig r;
    editorfixture::BankImage const before(r.bank());

    // A loop over the whole wave, from the toolbar.
    r.click(r.control("new"));
    r.settle();
    ASSERT_EQ(r.tone->info().loops.size(), 1u);
    EXPECT_EQ(r.tone->info().loops[0].end, 4 * Quarter);
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_TRUE(r.enabled("duplicate")) << "the new loop is selected";
    EXPECT_TRUE(r.enabled("save")) << "the wave is modified";
    r.click(r.control("duplicate"));
    EXPECT_EQ(r.tone->info().loops.size(), 2u);
    EXPECT_EQ(r.steps(), 2u);

    // The wave reversed from the menu: the loudest quarter comes first.
    r.chooseWaveMenu({"Edit", "Reverse"});
    EXPECT_EQ(r.steps(), 3u);
    auto const reversed = r.tone->load(0, 200);
    EXPECT_GT(*std::max_element(reversed.channel(0), reversed.channel(0) + 200), 0.3f);

    for (int i = 0; i < 3; ++i) r.queue().undo();
    r.settle();
    EXPECT_EQ(editorfixture::BankImage(r.bank()).difference(before), "");
}

TEST(WavePanel, SettingTheEndFromTheContextMenuTakesTheFrameUnderThePointer) {
    WavePanelRig r;
    std::uint32_t const frame = 3 * Quarter;
    r.chooseContext(frame, {"Set", "End"});
    double const framesPerPixel = double(r.waveEditor().samplePos(1000) - r.waveEditor().samplePos(0)) / 1000;
    EXPECT_NEAR(double(r.tone->info().end), double(frame), framesPerPixel + 1);
    EXPECT_NEAR(r.panel->contextPoint().x, r.waveEditor().pixelPos(frame), 1.0);
    EXPECT_EQ(r.steps(), 1u);
    r.queue().undo();
    EXPECT_EQ(r.tone->info().end, 4 * Quarter);

    // With no loop selected the loop entries change nothing.
    r.chooseContext(Quarter, {"Set", "Loop Start"});
    EXPECT_EQ(r.steps(), 1u);
    EXPECT_TRUE(r.tone->info().loops.empty());
    MenuStates const context = r.menuStates(true);
    EXPECT_TRUE(context.at("Set/Loop Start"));
    EXPECT_TRUE(context.at("Goto/End"));
    EXPECT_TRUE(context.at("Edit/Trim")) << "the context menu shares the wave menu's entries";
}

// A loop marker set from the context menu past the loop's other end stops a
// frame short of it: a loop of no frames would be no loop, and would be gone
// once the state is read again.
TEST(WavePanel, ALoopMarkerSetPastTheOtherEndKeepsAFrame) {
    WavePanelRig r;
    {
        std::lock_guard lock(r.q->processLock);
        r.tone->info().loops.push_back(ZEZuvu::Wave::Loop("l", Quarter, 2 * Quarter, ZEZuvu::Wave::LoopBase::Forward));
    }
    r.slot.loops.reset(r.tone->info().loops);
    r.slot.loops.insert_at(0, true);
    r.chooseContext(3 * Quarter, {"Set", "Loop Start"});
    EXPECT_EQ(r.tone->info().loops.at(0).start, 2 * Quarter - 1);
    EXPECT_EQ(r.tone->info().loops.at(0).end, 2 * Quarter);
    r.chooseContext(Quarter / 2, {"Set", "Loop End"});
    EXPECT_EQ(r.tone->info().loops.at(0).end, 2 * Quarter);
    EXPECT_EQ(r.tone->info().loops.at(0).start, 2 * Quarter - 1);
}

// An end set short of the streamed head leaves the wave nothing to stream:
// its region plays it whole from memory for the while, and the undo of
// that one step gives back the region as it was, streaming from its head.
TEST(WavePanel, UndoingAnEndSetShortOfTheHeadStreamsTheRegionFromItsHeadAgain) {
    WavePanelRig r;
    qxtest::TempDir dir;
    auto const streamed = modelfixture::fileWave(r.editor().waveContext(), dir / "long.wav",
                                                 modelfixture::Note{4 * Quarter, 1, 69});
    auto const region = KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, streamed),
                                                    QX::Mapping::Mode::DFD, std::nullopt,
                                                    ZEZuvu::Midi::Bounds{0, 0, 127, 127});
    {
        std::lock_guard lock(r.q->processLock);
        r.slot.program().groups.front()->regions.push_back(region);
    }
    r.show(streamed);
    ASSERT_TRUE(region->dfd());
    std::uint32_t const head = region->buffer()->frames;
    ASSERT_LT(head, 4 * Quarter);
    editorfixture::BankImage const before(r.bank());

    r.chooseContext(head / 2, {"Set", "End"});
    ASSERT_LT(streamed->info().end, head);
    EXPECT_FALSE(region->dfd());
    EXPECT_EQ(region->mode(), QX::Mapping::Mode::DFD) << "the mode is the document's, the end edit's step does not hold it";
    EXPECT_EQ(region->buffer()->range(), ZEZuvu::Wave::Range(0, 4 * Quarter));

    r.queue().undo();
    r.settle();
    EXPECT_TRUE(region->dfd());
    EXPECT_EQ(region->buffer()->range(), ZEZuvu::Wave::Range(0, head));
    EXPECT_EQ(editorfixture::BankImage(r.bank()).difference(before), "");
}

TEST(WavePanel, MenusPopUpAtThePointerAndADismissedOneLeavesTheToolbarMenuReady) {
    WavePanelRig r;
    struct Case {
        char const* name;
        std::size_t tab;
        std::function<KRUi::Component&()> pressed;
    } const cases[] = {
        {"the wave view's context menu", 0, [&]() -> KRUi::Component& { return r.view(); }},
        {"the wave menu on the wave list", 0,
         [&]() -> KRUi::Component& { return *static_cast<QX::Ui::WaveList&>(*r.panel->tabs().tabs()[0]).component(); }},
        {"the wave menu on the loop list", 1,
         [&]() -> KRUi::Component& { return *static_cast<QX::Ui::LoopList&>(*r.panel->tabs().tabs()[1]).component(); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        r.panel->tabs().select(c.tab);
        r.settle();
        KRUi::Component& pressed = c.pressed();
        KRUi::Rect const box = pressed.localToFrame(pressed.visibleArea());
        Point const at(box.left + 17, box.top + 9);
        std::optional<CGPoint> shownAt;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) { shownAt = m.location; }});
        r.win.click(at, 0, appkit::Driver::Right);
        r.settle();
        ASSERT_TRUE(shownAt);
        // On the screen, where the pointer pressed.
        NSPoint const onScreen = appkit::Driver::toScreen(r.win.window, NSMakePoint(at.x, at.y));
        EXPECT_EQ(shownAt->x, onScreen.x);
        EXPECT_EQ(shownAt->y, onScreen.y);

        // The dismissed pop-up left no menu open: the toolbar's wave menu
        // opens at the first click.
        bool opened = false;
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) { opened = true; }});
        r.click(r.panel->waveMenu());
        EXPECT_TRUE(opened);
        qxpanels::clearScript();
    }
    EXPECT_EQ(r.steps(), 0u);
}

TEST(WavePanel, GotoScrollsTheMarkerIntoSight) {
    WavePanelRig r;
    // Zoomed in so far that the end lies out of sight.
    for (int i = 0; i < 6; ++i) r.win.wheel(middle(r.view()), 3, NSEventModifierFlagCommand);
    r.settle();
    auto shows = [&](std::uint32_t frame) {
        double const x = r.waveEditor().pixelPos(frame);
        KRUi::Rect const seen = r.view().visibleArea();
        return x >= seen.left - 10 && x <= seen.right + 10;
    };
    if (shows(r.tone->info().end)) GTEST_SKIP() << "the wave fits the view at every zoom";
    r.chooseWaveMenu({"Goto", "End"});
    EXPECT_TRUE(shows(r.tone->info().end));
    r.chooseWaveMenu({"Goto", "Start"});
    EXPECT_TRUE(shows(0));
}

TEST(WavePanel, HoldingPlayAuditionsTheWaveUntilReleased) {
    WavePanelRig r;
    KRUi::Component& play = r.control("play");
    r.win.press(middle(play));
    r.win.run();
    EXPECT_EQ(r.slot.preview_wave().get(), r.tone.get());
    r.render(8);
    EXPECT_GT(std::abs(*std::max_element(r.left.begin(), r.left.end(),
                                         [](float a, float b) { return std::abs(a) < std::abs(b); })),
              0.01f);
    r.win.release(middle(play));
    r.win.run();
    EXPECT_EQ(r.slot.preview_wave().get(), nullptr);
    EXPECT_EQ(r.steps(), 0u);
}

TEST(WavePanel, BoostAppliesTheLevelShownInDecibels) {
    WavePanelRig r;
    EXPECT_EQ(r.control<KRUi::TextSlider>("boost-level").shownText(), "0 dB");
    EXPECT_FLOAT_EQ(r.panel->boostLevel(), 1.0f);
    r.type(r.control("boost-level"), "6");
    EXPECT_NEAR(r.panel->boostLevel(), 2.0f, 0.01f);
    float const before = r.tone->load(0, 200).channel(0)[25];
    r.click(r.control("boost"));
    r.settle();
    float const after = r.tone->load(0, 200).channel(0)[25];
    EXPECT_NEAR(after, before * r.panel->boostLevel(), 0.01f);
    EXPECT_EQ(r.steps(), 1u);
}

TEST(WavePanel, DroppedWaveFilesJoinTheBankAndTheFirstBecomesTheActiveWave) {
    WavePanelRig r;
    auto drop = [&](std::vector<std::string> const& files) {
        r.win.driver.beginDrag(transferfixture::filesDrag(files), NSDragOperationCopy);
        Point const at = middle(r.view());
        r.win.driver.dragOver(r.win.window, NSMakePoint(at.x, at.y));
        NSUInteger const op = r.win.driver.dragDrop();
        r.settle();
        return op;
    };
    std::size_t const waves = r.bank().waves.size();
    EXPECT_EQ(drop({r.file("notes.txt", "not audio")}), 0u);
    EXPECT_EQ(r.bank().waves.size(), waves);

    std::string const a = r.wave("first.wav", 330), b = r.wave("second.wav", 550);
    EXPECT_NE(drop({a, b}), 0u);
    ASSERT_EQ(r.bank().waves.size(), waves + 2);
    ASSERT_EQ(r.slot.waves.size(), 1u);
    EXPECT_EQ(r.slot.wave()->name, "first.wav");
    EXPECT_EQ(r.steps(), 1u);
}

TEST(WavePanel, TheActiveTabSurvivesSavingAndRestoringTheViewState) {
    std::vector<std::uint8_t> saved;
    {
        WavePanelRig r;
        EXPECT_EQ(r.panel->tabs().selected(), 0u);
        r.panel->tabs().select(1);
        r.settle();
        r.panel->tag(KRUi::Tag(KRLib::make_fourcc("WAVE")));
        saved = r.panel->saveBlob();
        r.win.shot("wave-panel-loops");
    }
    // The wave editor, the tabs and their three pages keep their own state.
    std::string const bytes(saved.begin(), saved.end());
    for (char const* tag : {"WAED", "WATA", "WALS", "LOLS", "SAMP"})
        EXPECT_NE(bytes.find(tag), std::string::npos) << tag;
    for (char const* tag : {"GRID", "BLVL"}) EXPECT_EQ(bytes.find(tag), std::string::npos) << tag;

    WavePanelRig r;
    r.panel->tag(KRUi::Tag(KRLib::make_fourcc("WAVE")));
    r.panel->restoreBlob(saved);
    r.settle();
    EXPECT_EQ(r.panel->tabs().selected(), 1u);
    std::vector<std::uint8_t> const again = r.panel->saveBlob();
    std::string const tabs = "WATA";
    auto tabState = [&](std::vector<std::uint8_t> const& b) {
        std::string const s(b.begin(), b.end());
        std::size_t const at = s.find(tabs);
        return at == std::string::npos ? std::string() : s.substr(at, 24);
    };
    EXPECT_EQ(tabState(again), tabState(saved)) << "the tabs' own part saves the same again";
}

TEST(WavePanel, TheWaveEditorsZoomAndScrollPositionSurviveSavingAndRestoringTheViewState) {
    // The wave list restores its selection after the wave editor restored
    // its zoom: the same wave again, or the one selected when the state
    // was saved.
    struct Case {
        char const* name;
        bool otherSelected; // when restoring, another wave is selected
    } const cases[] = {{"the saved wave is selected", false}, {"another wave is selected", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto other = [](WavePanelRig& r) {
            auto w = waveeditorfixture::makeTestWave(*r.sines.context, 2 * Quarter, 1, quarters, "mem:///other.wav");
            w->name = "Other";
            r.show(w);
        };
        std::vector<std::uint8_t> saved, pane;
        {
            WavePanelRig r;
            other(r);
            r.show(r.tone);
            for (int i = 0; i < 3; ++i) r.click(*r.waveEditor().zoomIn(true));
            r.click(*r.waveEditor().zoomIn(false));
            KRUi::Component& v = r.view();
            v.makeVisible(Rect(v.area().left + 2000, v.area().top + 150, v.area().left + 2010, v.area().top + 160));
            r.settle();
            ASSERT_EQ(r.waveEditor().view().zoomH(), 3);
            ASSERT_EQ(r.waveEditor().view().zoomV(), 1);
            ASSERT_LT(v.area().left, -1000.0) << "scrolled";
            r.panel->tag(KRUi::Tag(KRLib::make_fourcc("WAVE")));
            saved = r.panel->saveBlob();
            pane = r.waveEditor().save_state();
        }
        WavePanelRig r;
        other(r);
        if (!c.otherSelected) r.show(r.tone);
        r.panel->tag(KRUi::Tag(KRLib::make_fourcc("WAVE")));
        r.panel->restoreBlob(saved);
        r.settle();
        EXPECT_EQ(r.slot.wave()->name, "Quarters");
        EXPECT_EQ(r.waveEditor().view().zoomH(), 3);
        EXPECT_EQ(r.waveEditor().view().zoomV(), 1);
        EXPECT_EQ(r.waveEditor().save_state(), pane) << "the pane saves what it restored";
        EXPECT_EQ(r.steps(), 0u);
    }
}

TEST(WavePanel, PictureShowsTheToolbarTheWaveAndTheLists) {
    WavePanelRig r;
    r.click(r.control("new"));
    r.settle();
    TestImage const img = r.win.shot("wave-panel");
    // The wave editor draws the tone's ink across the view.
    KRUi::Rect const wave = r.view().localToFrame(r.view().visibleArea());
    EXPECT_GT(countPixels(img, wave, isInk), 100);
    // Buttons of a selected wave are not veiled: the toolbar has ink.
    EXPECT_GT(countPixels(img, r.panel->toolbar().localToFrame(r.panel->toolbar().area()), isInk), 50);
}

// The save button follows the wave chosen in the list: a changed wave can
// be saved as soon as it shows, and with no wave the button goes off.
TEST(WavePanel, SaveFollowsTheWaveChosenInTheList) {
    WavePanelRig r;
    ASSERT_TRUE(r.tone->modified());
    EXPECT_TRUE(r.enabled("save"));
    selectNoWave(r);
    EXPECT_FALSE(r.enabled("save"));
    r.slot.waves.insert(r.tone, true);
    r.settle();
    EXPECT_TRUE(r.enabled("save"));
}

// New Loop is offered only where it adds a loop: "Cut range" with nothing
// selected leaves the wave no frames, and the same wave stays chosen.
TEST(WavePanel, NewLoopGoesOffWhereTheMarkersHaveMetAndComesBackWithTheUndo) {
    WavePanelRig r;
    EXPECT_TRUE(r.enabled("new"));
    EXPECT_TRUE(r.menuStates().at("Loop/New loop"));
    r.chooseWaveMenu({"Edit", "Cut range"});
    r.settle();
    ASSERT_EQ(r.tone->info().start, r.tone->info().end);
    EXPECT_FALSE(r.enabled("new"));
    EXPECT_FALSE(r.menuStates().at("Loop/New loop"));
    r.queue().undo();
    r.settle();
    EXPECT_TRUE(r.enabled("new"));
    EXPECT_TRUE(r.menuStates().at("Loop/New loop"));
}
