// The editor window as a user sees it: built by the instance's editor
// object, shown through the headless driver, its pictures written for a
// person to look at, and its head bar, switches and keys used as a user
// uses them.
#include "editor/browser/filepanel.h"
#include "editor/commands/performancecommands.h"
#include "plugin/uikit/filebrowserimpl.h"
#include "editor/editorview.h"
#include "editor/slots/slotstrip.h"
#include "editor/window/fxpanel.h"
#include "editor/window/mainwindow.h"
#include "editor/widgets/valuemenus.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "plugin/uikit/dropdownspinner.h"
#include "sampler/formats/loader.h"
#include "sampler/formats/quillostate.h"
#include "sampler/formats/soundfont.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/idleturns.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/formats/loading/sf2fixture.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "ui/colorswatch.h"
#include "ui/foldingpane.h"
#include "ui/skin/lookandfeel.h"
#include "ui/textedit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace QX::Ui;

namespace {

KRUi::Point centre(KRUi::Component const& c) {
    KRUi::Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

KRUi::Rect onFrame(KRUi::Component const& c) { return c.localToFrame(c.area()); }

// The size the editor asks for in the built-in look, which the test window
// gives: the skin the editor found in the bundle is taken off its frame
// first, so that panes built later wear the same look.
KRUi::Point builtInLookSize(Ui& ui) {
    ui.view().implSize();
    ui.view().frame->skin({});
    KRUi::LookAndFeel::apply(*ui.view().frame);
    return ui.view().implSize();
}

// The editor object's own window, open in a headless window of its size.
struct WindowRig : editorfixture::EditorRig {
    Ui& ui = editor();
    KRUi::Point size = builtInLookSize(ui);
    WidgetWindow win{size};
    QXFrame* frame = nullptr;

    WindowRig() {
        win.frame = std::exchange(ui.view().frame, {});
        frame = dynamic_cast<QXFrame*>(win.frame.get());
        win.open();
        win.run();
    }
    HeadPanel& head() const { return frame->head(); }
    template <class C = KRUi::Component>
    C& tagged(char const* tag) const {
        return dynamic_cast<C&>(*frame->descendantTagged(four_cc(tag)));
    }
    void click(KRUi::Component const& c) {
        win.click(centre(c));
        win.run();
    }
};

} // namespace

TEST(EditorWindow, TheHeadBarStandsWhereItsLayoutPutsIt) {
    WindowRig rig;
    ASSERT_NE(rig.frame, nullptr);
    // The second performance is active, so the selector shows its name.
    rig.ui.perfs().insert_at(1, true);
    TestImage const shot = rig.win.shot("editor-window");
    HeadPanel& head = rig.head();
    KRUi::Rect const selector = onFrame(head.performances().dropdown());
    KRUi::Rect const undo = onFrame(head.button("undo"));
    KRUi::Rect const small = onFrame(*rig.frame->descendantTagged(four_cc("MINI")));
    KRUi::Rect const version = onFrame(head.version());
    KRUi::Rect const actions = onFrame(head.actions());
    // Row 0: the selector, then the sizes; row 1 below it: the action menu
    // first, then the commands.
    EXPECT_LT(selector.bottom, undo.top + 1);
    EXPECT_GT(small.left, selector.right - 1);
    EXPECT_LT(small.bottom, undo.top + 1);
    EXPECT_LT(actions.right, onFrame(head.button("help")).left + 1);
    EXPECT_GT(actions.top, selector.bottom - 1);
    EXPECT_GT(version.left, onFrame(head.controls()).right - 1);
    KRLib::ProductInfo const& product = rig.q->product();
    EXPECT_NE(head.version().text(), "");
    // The version as a user reads it, the build in the tooltip.
    std::string const numbers =
        std::to_string(product.major) + "." + std::to_string(product.minor) + "." + std::to_string(product.patch);
    EXPECT_EQ(head.version().text(), "Version " + numbers);
    EXPECT_EQ(head.performances().dropdown().text(), "Other");
    // Text is drawn where the version and the performance name stand, and
    // nowhere in the empty column left of the selector.
    EXPECT_GT(countPixels(shot, version, isInk), 10);
    EXPECT_GT(countPixels(shot, selector, isInk), 10);
    KRUi::Rect const gap(selector.left - 4, selector.top, selector.left - 1, selector.bottom);
    EXPECT_EQ(countPixels(shot, gap, isInk), 0);
    // Every bus's meters and name stand in the bar, on a line of their own
    // under the controls, inside the window.
    KRUi::Rect const bar = onFrame(head);
    KRUi::Rect const meters = onFrame(head.meters());
    EXPECT_GE(meters.top, onFrame(head.controls()).bottom);
    EXPECT_LE(meters.right, rig.size.x);
    EXPECT_GE(meters.top, bar.top);
    EXPECT_LE(meters.bottom, bar.bottom);
    EXPECT_GT(head.meters().columns(), 1u);
    for (auto const& child : head.meters().children()) {
        KRUi::Rect const r = onFrame(*child);
        EXPECT_LE(r.right, meters.right + 0.5);
        EXPECT_LE(r.bottom, meters.bottom + 0.5);
    }
}

TEST(EditorWindow, UndoAndRedoKeysAndButtonsTakeBackTheQuality) {
    WindowRig rig;
    QX::Quality const before = rig.bank().quality;
    KRUi::Button& undo = rig.head().button("undo");
    EXPECT_FALSE(undo.enabled());
    EXPECT_EQ(undo.tooltip(), "Undo last edit");
    // The wheel over the menu steps to the next quality.
    rig.win.wheel(centre(rig.head().quality()), -1);
    rig.win.run();
    QX::Quality const after = rig.bank().quality;
    ASSERT_NE(after, before);
    EXPECT_TRUE(undo.enabled());
    EXPECT_EQ(undo.tooltip(), "Undo " + rig.ui.queue().undoName());
    EXPECT_EQ(rig.ui.queue().size(), 1u);
    rig.win.shot("editor-window-quality");

    struct Step {
        char const* name;
        char16_t key;
        NSUInteger mods;
        QX::Quality expected;
    };
    // The keys act on the window wherever the focus is.
    for (Step s : {Step{"command Z undoes", u'z', NSEventModifierFlagCommand, before},
                   Step{"command shift Z redoes", u'Z', NSEventModifierFlagCommand | NSEventModifierFlagShift, after}}) {
        SCOPED_TRACE(s.name);
        rig.win.key(s.key, 6, s.mods);
        rig.win.run();
        EXPECT_EQ(rig.bank().quality, s.expected);
    }
    rig.click(undo);
    EXPECT_EQ(rig.bank().quality, before);
    EXPECT_FALSE(undo.enabled());
    EXPECT_TRUE(rig.head().button("redo").enabled());
    EXPECT_EQ(rig.head().button("redo").tooltip(), "Redo " + rig.ui.queue().redoName());
}

TEST(EditorWindow, UndoAndRedoKeysTakeTheTypingOfAFieldAsAStepOfItsOwn) {
    WindowRig rig;
    rig.win.wheel(centre(rig.head().quality()), -1);
    rig.win.run();
    QX::Quality const changed = rig.bank().quality;
    KRUi::AbstractTextEdit* field = nullptr;
    rig.frame->enumerate([&](KRUi::Component& c) {
        if (c.styleid() == "slot-name") field = dynamic_cast<KRUi::AbstractTextEdit*>(&c);
        return field != nullptr;
    });
    ASSERT_NE(field, nullptr);
    auto names = [&] {
        std::vector<std::string> out;
        for (auto const& slot : rig.bank().current->slots) out.push_back(slot->name);
        return out;
    };
    std::vector<std::string> const before = names();
    rig.click(*field);
    ASSERT_TRUE(field->isEditing());
    rig.win.driver.type(rig.win.window, "Bass");
    rig.win.run();
    std::string const typed = field->shownText();

    rig.win.key(u'z', 6, NSEventModifierFlagCommand);
    rig.win.run();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(names(), before) << "undo left the typed name";
    EXPECT_EQ(rig.bank().quality, changed) << "undo took back the step before the typing";

    rig.win.key(u'Z', 6, NSEventModifierFlagCommand | NSEventModifierFlagShift);
    rig.win.run();
    std::vector<std::string> const after = names();
    EXPECT_NE(std::find(after.begin(), after.end(), typed), after.end()) << "redo did not give the typed name back";
}

TEST(EditorWindow, TheQualityMenuWritesTheBanksQualityAsOneStep) {
    WindowRig rig;
    editorfixture::BankImage const before(rig.bank());
    std::vector<std::string> titles;
    qxpanels::script(qxpanels::MenuAnswer{{"Offline 1"}, [&](NSMenu& m) {
                                              for (auto const* i : m.items) titles.push_back(i->title);
                                          }});
    rig.click(rig.head().quality());
    EXPECT_EQ(titles.size(), 7u);
    EXPECT_EQ(rig.bank().quality, QX::Quality::Offline1);
    EXPECT_EQ(rig.ui.queue().size(), 1u);
    rig.win.shot("editor-window-quality-menu");
    rig.ui.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    qxpanels::clearScript();
}

TEST(EditorWindow, ThePerformanceSelectorStepsPicksAndRenamesAsOneStepEach) {
    WindowRig rig;
    auto& selector = rig.head().performances();
    KRUi::Dropdown& field = selector.dropdown();
    QX::PerformanceRef const first = rig.bank().performances[0];
    QX::PerformanceRef const second = rig.bank().performances[1];
    rig.ui.perfs().insert_at(0, true);
    rig.win.run();
    EXPECT_EQ(field.text(), first->name);

    struct Step {
        char const* what;
        std::function<void()> gesture;
        QX::Performance const* active;
    };
    Step const steps[] = {
        {"the lower arrow steps to the next", [&] { rig.click(*selector.downButton()); }, second.get()},
        {"no row after the last", [&] { rig.click(*selector.downButton()); }, second.get()},
        {"the upper arrow steps back", [&] { rig.click(*selector.upButton()); }, first.get()},
    };
    // Choosing the active performance is no edit of the bank's content:
    // it leaves the history alone.
    for (Step const& s : steps) {
        SCOPED_TRACE(s.what);
        s.gesture();
        EXPECT_EQ(rig.bank().current.get(), s.active);
        EXPECT_EQ(field.text(), s.active->name);
        EXPECT_EQ(rig.ui.queue().size(), 0u);
    }

    // Typing into the field renames the shown performance, as one step.
    editorfixture::BankImage const named(rig.bank());
    std::size_t const steps0 = rig.ui.queue().size();
    rig.click(field);
    ASSERT_NE(field.editor(), nullptr);
    rig.win.key(u'a', 0, NSEventModifierFlagCommand);
    rig.win.driver.type(rig.win.window, "Lead");
    rig.win.key(13, 36);
    rig.win.run();
    EXPECT_EQ(first->name, "Lead");
    EXPECT_EQ(field.text(), "Lead");
    EXPECT_EQ(rig.ui.queue().size(), steps0 + 1);
    rig.win.shot("editor-window-performance-renamed");
    rig.ui.queue().undo();
    EXPECT_EQ(named.difference(editorfixture::BankImage(rig.bank())), "");
}

TEST(EditorWindow, TheActionMenuOffersTheCommandsAndEnablesWhatApplies) {
    WindowRig rig;
    struct Shown {
        std::string title;
        bool enabled;
    };
    std::vector<Shown> shown;
    qxpanels::script(qxpanels::MenuAnswer{{"New performance"}, [&](NSMenu& m) {
                                              for (auto const* i : m.items)
                                                  if (!i->separator) shown.push_back({i->title, i->enabled});
                                          }});
    std::size_t const count = rig.bank().performances.size();
    editorfixture::BankImage const before(rig.bank());
    bool const bankModified = rig.bank().modified(), performanceModified = rig.bank().current->modified();
    rig.click(rig.head().actions());
    std::vector<std::string> const titles{"Undo",
                                          "Redo",
                                          "Load bank",
                                          "Save bank",
                                          "Save bank as...",
                                          "New performance",
                                          "Load performance",
                                          "Duplicate performance",
                                          "Save performance",
                                          "Save performance as...",
                                          "Delete performance",
                                          "Clear bank",
                                          "Clear undo queue",
                                          "Delete unused"};
    ASSERT_EQ(shown.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(shown[i].title, titles[i]);
        // Nothing to undo or redo yet; what is modified can be saved.
        bool on = titles[i] != "Undo" && titles[i] != "Redo";
        if (titles[i] == "Save bank") on = bankModified;
        if (titles[i] == "Save performance") on = performanceModified;
        EXPECT_EQ(shown[i].enabled, on) << titles[i];
    }
    EXPECT_EQ(rig.bank().performances.size(), count + 1);
    EXPECT_EQ(rig.ui.queue().size(), 1u);

    // Now there is a step to undo: the menu's "Undo" takes it back.
    shown.clear();
    qxpanels::script(qxpanels::MenuAnswer{{"Undo"}, [&](NSMenu& m) {
                                              for (auto const* i : m.items)
                                                  if (!i->separator) shown.push_back({i->title, i->enabled});
                                          }});
    rig.click(rig.head().actions());
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown[0].enabled);
    EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    qxpanels::clearScript();
}

TEST(EditorWindowLowerArea, TheSecondaryButtonOnTheSlotAreaOffersANewSlot) {
    WindowRig rig;
    QX::Performance& active = *rig.bank().current;
    std::size_t const slots = active.slots.size();
    editorfixture::BankImage const before(rig.bank());
    std::vector<std::string> titles;
    qxpanels::script(qxpanels::MenuAnswer{{"New slot"}, [&](NSMenu& m) {
                                              for (auto const* i : m.items) titles.push_back(i->title);
                                          }});
    // The slot column's free area, under its views.
    KRUi::Rect const area = onFrame(rig.tagged("SLSC"));
    rig.win.click(KRUi::Point(area.left + 40, area.bottom - 20), 0, appkit::Driver::Right);
    rig.win.run();
    EXPECT_EQ(titles, std::vector<std::string>{"New slot"});
    ASSERT_EQ(active.slots.size(), slots + 1);
    EXPECT_EQ(active.slots.back()->program.get(), rig.bank().programs.front().get());
    rig.ui.queue().undo();
    EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    qxpanels::clearScript();
}

TEST(EditorWindowLowerArea, MainSettingsAndFxSwitchTheLowerArea) {
    WindowRig rig;
    KRUi::Component& edit = rig.tagged("EDIT");
    KRUi::Component& setup = rig.tagged("SETT");
    KRUi::Component& fx = rig.tagged("FXPA");
    // A fresh window shows the slot area with the effect panel hidden.
    EXPECT_TRUE(edit.visible());
    EXPECT_FALSE(setup.visible());
    EXPECT_FALSE(fx.visible());
    struct Step {
        char const* button;
        bool edit, setup, fx;
        char const* picture;
    };
    for (Step s : {Step{"SETB", false, true, false, "editor-window-settings"},
                   Step{"MAIB", true, false, false, "editor-window-main"},
                   Step{"FXPB", true, false, true, "editor-window-fx"}}) {
        SCOPED_TRACE(s.button);
        rig.click(rig.tagged(s.button));
        EXPECT_EQ(edit.visible(), s.edit);
        EXPECT_EQ(setup.visible(), s.setup);
        EXPECT_EQ(fx.visible(), s.fx);
        rig.win.shot(s.picture);
    }
}

// The effect panel stands on the "Main" page only: with it shown, the
// settings page leaves "FX" unlit and unpressable, so that one page's
// switch alone is lit; back on "Main" the panel and its lit switch return.
TEST(EditorWindowLowerArea, TheFxSwitchIsLitOnlyWhileItsPanelShows) {
    WindowRig rig;
    auto& fx = rig.tagged<KRUi::Button>("FXPB");
    struct Step {
        char const* button;
        bool main, settings, fxLit, fxEnabled;
    };
    for (Step s : {Step{"FXPB", true, false, true, true}, Step{"SETB", false, true, false, false},
                   Step{"FXPB", false, true, false, false}, Step{"MAIB", true, false, true, true},
                   Step{"FXPB", true, false, false, true}, Step{"SETB", false, true, false, false},
                   Step{"MAIB", true, false, false, true}}) {
        SCOPED_TRACE(s.button);
        rig.click(rig.tagged(s.button));
        EXPECT_EQ(rig.tagged<KRUi::Button>("MAIB").state(), s.main);
        EXPECT_EQ(rig.tagged<KRUi::Button>("SETB").state(), s.settings);
        EXPECT_EQ(fx.state(), s.fxLit);
        EXPECT_EQ(fx.enabled(), s.fxEnabled);
    }
    rig.win.shot("editor-window-settings-after-fx");
}

TEST(EditorWindowLowerArea, TheFileBrowserFoldsFromItsTopBarAndOpensFromItsHeader) {
    WindowRig rig;
    auto& fold = rig.tagged<KRUi::FoldingPane>("FTAB");
    KRUi::Component* header = fold.separator();
    ASSERT_NE(header, nullptr);
    ASSERT_NE(rig.frame->hideFiles(), nullptr);
    EXPECT_EQ(rig.frame->hideFiles()->tooltip(), "Hide file panel");
    // A fresh window: the browser open, its header hidden.
    EXPECT_TRUE(fold.isOpen());
    EXPECT_FALSE(header->visible());
    rig.click(*rig.frame->hideFiles());
    EXPECT_FALSE(fold.isOpen());
    EXPECT_TRUE(header->visible());
    rig.win.shot("editor-window-files-folded");
    rig.click(fold.expandSwitch());
    EXPECT_TRUE(fold.isOpen());
    EXPECT_FALSE(header->visible());
}

// Above the smallest size the window keeps room for the file browser
// open: folding it never shrinks the window's minimal size, and measuring
// leaves the fold as the user left it.
TEST(EditorWindowLowerArea, TheMinimalSizeKeepsRoomForTheOpenFileBrowser) {
    WindowRig rig;
    auto& fold = rig.tagged<KRUi::FoldingPane>("FTAB");
    ASSERT_TRUE(fold.isOpen());
    rig.ui.dimensions().value(Dimensions::Minimal);
    KRUi::Point const open = rig.frame->minimalSize();
    rig.click(*rig.frame->hideFiles());
    ASSERT_FALSE(fold.isOpen());
    KRUi::Point const folded = rig.frame->minimalSize();
    EXPECT_LE(folded.x, open.x);
    for (int size : {Dimensions::Medium, Dimensions::Large}) {
        SCOPED_TRACE(size);
        rig.ui.dimensions().value(size);
        EXPECT_EQ(rig.frame->minimalSize(), open);
        EXPECT_FALSE(fold.isOpen()) << "measuring left the browser open";
        EXPECT_FALSE(fold.toggle()->armed());
    }
    rig.win.shot("editor-window-files-folded-measured");
    EXPECT_FALSE(fold.isOpen());
}

// The window's restored view state comes first, then everything that
// follows the settings hears of them.
TEST(EditorWindowState, ApplyingTheViewStateThenAnnouncesTheSettings) {
    WindowRig rig;
    KRUi::Component& fx = rig.tagged("FXPA");
    rig.click(rig.tagged("FXPB"));
    ASSERT_TRUE(fx.visible());
    std::vector<std::uint8_t> const shown = rig.win.frame->saveBlob();
    rig.click(rig.tagged("FXPB"));
    ASSERT_FALSE(fx.visible());
    int heard = 0;
    bool restoredBefore = false;
    KRLib::notification_registration listening = rig.ui.events().add([&](Editor::Event const& e) {
        if (e.code != Editor::EditChange || e.state != Editor::State::Settings) return;
        ++heard;
        restoredBefore = fx.visible();
    });
    EditorView& view = rig.ui.view();
    view.frame = rig.win.frame;
    view.state = shown;
    view.applyState();
    view.frame = {};
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(restoredBefore);
}

// A skin the settings name is used only once the settings panel has seen
// it load.
TEST(EditorObject, TheSkinOfTheSettingsIsTakenOnlyOnceVerified) {
    editorfixture::EditorRig rig;
    QX::Settings& s = rig.editor().settings();
    s.skin = "Ember.skin";
    for (bool verified : {false, true}) {
        SCOPED_TRACE(verified);
        s.skinFileVerified = verified;
        EditorView view(*rig.q, rig.editor().parts());
        EXPECT_EQ(view.skinName(), verified ? "Ember.skin" : "default.skin");
    }
    s.skin = {};
    s.skinFileVerified = false;
}

// A skin is looked for in the installation's skins, then in the user's,
// then among the bundle's resources.
TEST(EditorObject, SkinsAreSearchedInTheInstallationFirstThenTheUsersFolder) {
    editorfixture::EditorRig rig;
    EditorView view(*rig.q, rig.editor().parts());
    auto const& folders = view.skinPaths().folders();
    ASSERT_FALSE(rig.q->installDir.empty());
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], KRLib::FS::Path(rig.q->installDir.str()).add("skins").str());
    EXPECT_EQ(folders[1], KRLib::FS::Path(rig.q->appDir.str()).add("skins").str());
}

TEST(EditorWindowLowerArea, TheMidiSelectSwitchTurnsTheSelectionOnAndOff) {
    WindowRig rig;
    KRUi::Component& sw = rig.tagged("MISE");
    for (bool expected : {true, false}) {
        rig.click(sw);
        EXPECT_EQ(rig.ui.midiSelect().enabled(), expected);
    }
}

TEST(EditorWindowSizes, SizeButtonsChooseTheEditorSize) {
    WindowRig rig;
    // An enumeration of three sizes, medium at first.
    EXPECT_EQ(QX::Ui::Dimensions().value(), QX::Ui::Dimensions::Medium);
    EXPECT_THROW(rig.ui.dimensions().value(3), std::out_of_range);
    QX::Ui::Dimensions parsed;
    parsed.parse("Large");
    EXPECT_EQ(parsed.value(), QX::Ui::Dimensions::Large);
    for (char const* tag : {"LARG", "MINI", "MEDI"}) {
        SCOPED_TRACE(tag);
        rig.click(rig.tagged(tag));
        int const expected = std::string(tag) == "MINI" ? 0 : std::string(tag) == "MEDI" ? 1 : 2;
        EXPECT_EQ(rig.ui.dimensions().value(), expected);
        EXPECT_EQ(rig.ui.dimensions().name(), std::string(tag) == "MINI" ? "Minimal" : std::string(tag) == "MEDI" ? "Medium" : "Large");
        for (char const* other : {"MINI", "MEDI", "LARG"})
            EXPECT_EQ(rig.tagged<KRUi::Button>(other).state(), std::string(other) == tag);
    }
}

TEST(EditorWindowSizes, EachSizeChoiceGivesItsWindowSize) {
    struct Case {
        int size;
        KRUi::Point minimal, wanted, screen, expected;
    };
    Case const cases[] = {
        {0, {1024.4, 700}, {1280, 1024}, {1920, 1080}, {1025, 700}},
        {1, {1024, 700}, {1280, 1024}, {1920, 1080}, {1280, 1024}},
        {1, {1400, 1100}, {1280, 1024}, {1920, 1080}, {1400, 1100}},
        {2, {1024, 700}, {1280, 600}, {1920, 1080}, {1280, 864}},
        {2, {1024, 700}, {1280, 1024}, {1920, 1080}, {1280, 1024}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(window_size(c.minimal, c.size, c.wanted, c.screen), c.expected);
    }
}

TEST(EditorWindowSizes, EverySizeChoiceOpensAWindowWithItsPanels) {
    for (int size : {0, 1, 2}) {
        SCOPED_TRACE(size);
        editorfixture::EditorRig rig;
        Ui& ui = rig.editor();
        ui.dimensions().value(size);
        KRUi::Point const s = ui.view().implSize();
        KRUi::Point const minimal = ui.view().frame->minimalSize();
        if (size == 0) EXPECT_EQ(s, KRUi::Point(std::ceil(minimal.x), std::ceil(minimal.y)));
        else EXPECT_GE(s.y, 1024);
        EXPECT_GE(s.x, minimal.x);
        WidgetWindow win{s};
        win.frame = std::exchange(ui.view().frame, {});
        win.open();
        TestImage const shot = win.shot("editor-window-size-" + std::to_string(size));
        EXPECT_EQ(shot.width, int(s.x));
        for (char const* tag : {"EDIT", "SLSC", "FTAB"}) EXPECT_NE(win.frame->descendantTagged(four_cc(tag)), nullptr);
    }
}

TEST(EditorWindow, PerformanceButtonsRunTheEditorsCommandsAsOneUndoStepEach) {
    struct Case {
        char const* id;
        std::ptrdiff_t added;
    };
    for (Case c : {Case{"new", 1}, Case{"duplicate", 1}, Case{"delete", -1}}) {
        SCOPED_TRACE(c.id);
        WindowRig rig;
        editorfixture::BankImage const before(rig.bank());
        std::size_t const count = rig.bank().performances.size();
        rig.click(rig.head().button(c.id, "performance"));
        EXPECT_EQ(std::ptrdiff_t(rig.bank().performances.size()), std::ptrdiff_t(count) + c.added);
        EXPECT_EQ(rig.head().performances().dropdown().text(), rig.bank().current->name);
        rig.click(rig.head().button("undo"));
        EXPECT_EQ(before.difference(editorfixture::BankImage(rig.bank())), "");
    }
}

TEST(EditorObject, SettingsChangesReachThePlugin) {
    editorfixture::EditorRig rig;
    Editor& ed = rig.editor();
    QX::Settings& s = ed.settings();
    auto curve = KRLib::make_ref<QX::Settings::VelocityCurve>(*s.velocityCurve);
    curve->table.points[5] = std::int8_t(curve->table.points[5] == 100 ? 90 : 100);
    {
        Editing edit(ed, Editor::State::Settings);
        s.quality.value(s.quality.value() == 3 ? 1 : 3);
        s.velocityCurve = curve;
    }
    EXPECT_EQ(ed.plugin().quality.value(), s.quality.value());
    EXPECT_EQ(ed.plugin().velocityCurve.get(), curve.get());
}

// A file manager's drag of a WAV file onto the window loads it into the
// bank as one undo step, wherever in the window it lands.
TEST(EditorWindowState, AWaveDroppedFromAnotherProgramLoadsAsOneUndoStep) {
    WindowRig rig;
    // On the slot column the wave also makes a slot; no token dialog asks.
    rig.ui.settings().autoRemapOnDrop = false;
    qxtest::TempDir dir;
    std::string const path = transferfixture::soxWave(dir, "dropped.wav");
    editorfixture::BankImage const before(rig.bank());
    std::size_t const waves = rig.bank().waves.size();
    rig.win.driver.beginDrag(transferfixture::filesDrag({path}), NSDragOperationCopy);
    ASSERT_NE(rig.win.driver.dragOver(rig.win.window, NSMakePoint(rig.size.x / 2, rig.size.y / 2)), 0u);
    EXPECT_EQ(rig.win.driver.dragDrop(), NSUInteger(NSDragOperationCopy));
    rig.win.run();
    ASSERT_EQ(rig.bank().waves.size(), waves + 1);
    EXPECT_EQ(std::string(rig.bank().waves.back()->url.path()), path);
    rig.ui.queue().undo();
    EXPECT_EQ(editorfixture::BankImage(rig.bank()).difference(before), "");
    EXPECT_FALSE(rig.ui.queue().hasUndo()) << "the drop was more than one step";
}

TEST(EditorWindowState, TheInstanceMakesTheEditorObject) {
    editorfixture::EditorRig rig;
    auto* ui = dynamic_cast<Ui*>(rig.q->editor());
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(&ui->qx(), rig.q.get());
    EXPECT_EQ(&ui->parent(), static_cast<Editor*>(ui));
    int w = 0, h = 0;
    EXPECT_TRUE(ui->implSize(w, h));
    EXPECT_EQ(w, Ui::Width);
    EXPECT_EQ(h, Ui::Height);
    EXPECT_EQ(ui->queue().limit(), 20u);
}

// A fresh instance plays at once: with "autoCreateSoundItems" on it holds a
// default program in the one slot of a default performance, with nothing
// to undo; with it off its bank stays empty.
TEST(EditorObject, AFreshInstanceGetsItsDefaultSoundItemsWhenTheSettingsAskForThem) {
    editorfixture::installEditor();
    // The settings file outlives an instance: the next one reads it.
    auto setting = [](bool autoCreate) {
        enginefixture::Rig before;
        before.q->settings->autoCreateSoundItems = autoCreate;
        before.q->settings->save();
    };
    for (bool autoCreate : {false, true}) {
        SCOPED_TRACE(autoCreate ? "on" : "off");
        setting(autoCreate);
        enginefixture::Rig rig;
        QX::Bank const& bank = rig.q->editedBank();
        if (!autoCreate) {
            EXPECT_TRUE(bank.performances.empty());
            EXPECT_TRUE(bank.programs.empty());
            continue;
        }
        ASSERT_EQ(bank.performances.size(), 1u);
        ASSERT_EQ(bank.programs.size(), 1u);
        EXPECT_EQ(bank.current.get(), bank.performances.front().get());
        ASSERT_EQ(bank.current->slots.size(), 1u);
        EXPECT_EQ(bank.current->slots.front()->program.get(), bank.programs.front().get());
        EXPECT_FALSE(dynamic_cast<Ui&>(*rig.q->editor()).queue().hasUndo());
    }
}

// View states found damaged (tests/editor/window/uist): restored into the
// window they cost nothing but what they damage; the window the host opens
// over such a state comes up and shows the editor.
TEST(EditorWindowState, ADamagedViewStateCostsOnlyWhatItDamages) {
    std::filesystem::path const folder = std::filesystem::path(QX_SOURCE_DIR) / "tests/editor/window/uist";
    for (char const* name : {"uist-trailing4.bin", "uist-short-component.bin", "uist-plain-plus4.bin"}) {
        SCOPED_TRACE(name);
        std::string const bytes = qxtest::readFile(folder / name);
        WindowRig rig;
        auto& settings = rig.tagged<KRUi::Button>("SETB");
        EXPECT_NO_THROW(rig.frame->restoreBlob(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        rig.win.run();
        // A real state with four bytes more still restores: its page is
        // the slot area.
        EXPECT_TRUE(rig.tagged("EDIT").visible());
        EXPECT_FALSE(rig.tagged("SETT").visible());
        rig.click(settings);
        EXPECT_TRUE(rig.tagged("SETT").visible()) << "the window answers";
    }

    // The rest of a real state restores past a damaged part: the settings
    // page, saved shown, comes back although four bytes follow.
    std::vector<std::uint8_t> saved;
    {
        WindowRig rig;
        rig.click(rig.tagged<KRUi::Button>("SETB"));
        ASSERT_TRUE(rig.tagged("SETT").visible());
        saved = rig.frame->saveBlob();
    }
    saved.insert(saved.end(), {0, 0, 0, 0});
    {
        WindowRig rig;
        EXPECT_NO_THROW(rig.frame->restoreBlob(saved));
        rig.win.run();
        EXPECT_TRUE(rig.tagged("SETT").visible());
    }

    qxtest::TempDir dir;
    std::string const png = (dir / "view.png").string();
    std::string out;
    EXPECT_EQ(qxtest::runCommand({std::string(QX_BIN_DIR) + "/qxhost", "view", QX_BUNDLE_DIR, "-o", png, "--state-in",
                                  (folder / "state-uist-trailing4.aupreset").string()},
                                 &out),
              0)
        << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(png)) << out;
}

// The folder the file browser shows is kept in the view state: the next
// window, and a host that restores the instance, show it again.
TEST(EditorWindowState, TheBrowsedFolderComesBackWithTheWindow) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Samples");
    std::vector<std::uint8_t> saved;
    KRLib::URL const folder(KRLib::FS::Filename((dir / "Samples").string()));
    {
        WindowRig rig;
        auto& files = rig.tagged<FilePanel>("FILE");
        files.open(KRLib::VFS::open(std::string_view((dir / "Samples").string())));
        ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return files.engine().current()->url() == folder; }));
        saved = rig.frame->saveBlob();
    }
    WindowRig rig;
    auto& files = rig.tagged<FilePanel>("FILE");
    ASSERT_FALSE(files.engine().current() && files.engine().current()->url() == folder);
    rig.frame->restoreBlob(saved);
    EXPECT_TRUE(editorfixture::turnIdleUntil([&] { return files.engine().current()->url() == folder; }))
        << files.engine().current()->url().str();
}

// After "Clear" the performance field names what the bank now holds: the
// fresh default performance, or nothing.
TEST(EditorWindowState, ThePerformanceFieldNamesTheClearedBanksPerformance) {
    for (bool autoCreate : {true, false}) {
        SCOPED_TRACE(autoCreate ? "with default items" : "without");
        WindowRig rig;
        rig.ui.settings().autoCreateSoundItems = autoCreate;
        KRUi::Dropdown& field = rig.head().performances().dropdown();
        // One performance before as after: the field's row stays the same.
        QX::Ui::deletePerformance(rig.ui, rig.other);
        rig.win.run();
        ASSERT_EQ(field.text(), rig.bank().current->name);
        ASSERT_NE(rig.bank().current->name, "New Performance");
        qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
        rig.click(rig.head().button("clear", "bank"));
        rig.win.run();
        if (autoCreate) {
            ASSERT_EQ(rig.bank().performances.size(), 1u);
            EXPECT_EQ(field.text(), rig.bank().current->name);
        } else {
            EXPECT_TRUE(rig.bank().performances.empty());
            EXPECT_EQ(field.text(), "");
        }
        rig.win.shot(autoCreate ? "editor-window-cleared-defaults" : "editor-window-cleared-empty");
        qxpanels::clearScript();
    }
    editorfixture::EditorRig().editor().settings().autoCreateSoundItems = true;
}

// The bank's and the performance's commands share their Load, Save and Save
// as faces: each group stands in a frame of its own, drawn just outside
// its buttons, and no frame runs through the gap between the groups.
TEST(EditorWindow, TheBankAndThePerformanceCommandsStandInAFrameEach) {
    WindowRig rig;
    TestImage const shot = rig.win.shot("head-bar-groups");
    KRUi::Panel& controls = rig.head().controls();
    auto group = [&](std::string const& styleClass) {
        KRUi::Rect r;
        bool any = false;
        for (auto const& c : controls.children()) {
            auto const classes = c->styleclass();
            if (std::find(classes.begin(), classes.end(), styleClass) == classes.end()) continue;
            if (c->styleid() == "quality" || c->styleid() == "kill-all") continue;
            KRUi::Rect const at = onFrame(*c);
            if (any) r.unite(at);
            else r = at;
            any = true;
        }
        return r;
    };
    Rgba const edge{74, 82, 96, 255};
    for (char const* name : {"bank", "performance"}) {
        SCOPED_TRACE(name);
        KRUi::Rect const r = group(name);
        int const y = int((r.top + r.bottom) / 2);
        EXPECT_TRUE(nearColor(shot.at(int(r.left) - 2, y), edge, 16)) << "left side";
        EXPECT_TRUE(nearColor(shot.at(int(r.right) + 1, y), edge, 16)) << "right side";
        EXPECT_TRUE(nearColor(shot.at(int((r.left + r.right) / 2), int(r.top) - 2), edge, 16)) << "top";
    }
    KRUi::Rect const bank = group("bank"), performance = group("performance");
    ASSERT_LT(bank.right + 6, performance.left);
    EXPECT_FALSE(nearColor(shot.at(int((bank.right + performance.left) / 2), int((bank.top + bank.bottom) / 2)), edge, 16));
}

namespace {

// Whether the drop-down's shown row carries the modified mark "*".
bool shownMarked(KRUi::Dropdown& dropdown) {
    KRUi::List& list = dropdown.list();
    KRLib::Ref<KRUi::Component> const shown =
        list.cellEditor().editorComponent(list, dropdown.value(), list.selection()->lastSelected(), false);
    auto const* field = dynamic_cast<KRUi::PrefixTextField const*>(shown.get());
    return field && field->marked();
}

template <class T>
T* firstOf(KRUi::Component& c) {
    if (auto* t = dynamic_cast<T*>(&c)) return t;
    for (auto const& child : c.children())
        if (T* t = firstOf<T>(*child)) return t;
    return nullptr;
}

} // namespace

// The bank stored as a host stores the instance's state, and restored into
// the rig's instance.
void restoreAsTheHostDoes(WindowRig& rig, QX::Bank& bank) {
    KRLib::IO::ByteStream out;
    auto stored = KRLib::make_ref<QX::Quillo>();
    stored->load(bank, true, false);
    ASSERT_TRUE(stored->storeBank(out, {}));
    out.flush();
    std::vector<unsigned char> const bytes = out.data();
    KRLib::IO::ByteInStream in(bytes.data(), bytes.size());
    ASSERT_TRUE(rig.q->loadBank(in, {}));
    rig.win.run();
}

// A General MIDI state as the host restores it, with a SoundFont's preset in
// a slot and nothing behind either on disk: the head bar and the slot show
// their names without the modified mark until the user edits.
TEST(EditorWindowState, ARestoredStateShowsNoModifiedMarkUntilAnEdit) {
    WindowRig rig;
    QX::install_quillo_state();
    qxtest::TempDir dir;
    {
        using namespace sf2fixture;
        FontSpec font;
        font.samples = {SampleSpec{"Piano", sine(6000, 40.0), 44100, 60, 0, 4000, 5600, 1, 0}};
        font.instruments = {{"Piano", {Zone{{Gen{53, 0}}}}}};
        font.presets = {{"Piano 1", 0, 0, {Zone{{Gen{41, 0}}}}}};
        qxtest::writeFile(dir / "font.sf2", build(font));
    }
    {
        QX::Bank bank;
        auto context = KRLib::make_ref<QX::DeferredWaveContext>();
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context);
        QX::SoundFont const font(KRLib::URL(KRLib::FS::Filename((dir / "font.sf2").string())));
        auto const program = std::get<QX::ProgramRef>(loader.load(QX::Bank::Item::Program, font.presetURL(0)));
        auto performance = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL(), "General MIDI"));
        performance->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(0), program, 0));
        bank.add(performance);
        bank.current = performance;
        ASSERT_NO_FATAL_FAILURE(restoreAsTheHostDoes(rig, bank));
    }

    KRUi::Dropdown& performance = rig.head().performances().dropdown();
    auto* strip = firstOf<QX::Ui::SlotEditor2>(*rig.frame);
    ASSERT_NE(strip, nullptr);
    KRUi::Dropdown& program = strip->chooser().dropdown();
    EXPECT_EQ(performance.text(), "General MIDI");
    EXPECT_EQ(program.text(), "Piano 1");
    EXPECT_FALSE(shownMarked(performance)) << "restored";
    EXPECT_FALSE(shownMarked(program)) << "restored";

    rig.bank().programs.at(0)->touch();
    EXPECT_TRUE(shownMarked(performance)) << "edited";
    EXPECT_TRUE(shownMarked(program)) << "edited";
}

// The tree's demo as the demo plays it: a performance and a program read
// from their files beside their waves, stored and restored by the host.
TEST(EditorWindowState, TheRestoredDemoShowsNoModifiedMark) {
    WindowRig rig;
    QX::install_quillo_state();
    qxtest::TempDir dir;
    std::filesystem::path const demo = std::filesystem::path(QX_SOURCE_DIR) / "tools/demo";
    std::filesystem::create_directories(dir / "Samples");
    for (char const* file : {"DemoKeys.qxprog", "DemoKeys.qxperf"}) std::filesystem::copy_file(demo / file, dir / file);
    for (char const* note : {"C3", "C4", "C5"})
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1",
                                      (dir / "Samples" / (std::string(note) + ".wav")).string(), "synth", "0.2",
                                      "sine", "440"}),
                  0);
    {
        QX::Bank bank;
        auto context = KRLib::make_ref<QX::DeferredWaveContext>();
        QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), *context);
        auto const loaded = loader.load(QX::Bank::Item::Performance,
                                        KRLib::URL(KRLib::FS::Filename((dir / "DemoKeys.qxperf").string())));
        bank.current = std::get<QX::PerformanceRef>(loaded);
        ASSERT_NO_FATAL_FAILURE(restoreAsTheHostDoes(rig, bank));
    }
    KRUi::Dropdown& performance = rig.head().performances().dropdown();
    auto* strip = firstOf<QX::Ui::SlotEditor2>(*rig.frame);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(performance.text(), "Demo Keys");
    EXPECT_FALSE(shownMarked(performance)) << "restored";
    EXPECT_FALSE(shownMarked(strip->chooser().dropdown())) << "restored";

    // A wave's root moved away from what the program says of it.
    rig.bank().waves.at(0)->info().root = 70;
    EXPECT_TRUE(shownMarked(strip->chooser().dropdown())) << "edited";
}

// The performance field marks a modified performance with "*": an edit of
// what it holds (a slot's colour, chosen in its strip) shows the mark in
// the window at once, not at the field's next repaint.
TEST(EditorWindow, AnEditOfASlotShowsThePerformancesMarkAtOnce) {
    WindowRig rig;
    // A fresh instance's bank: nothing to save yet.
    rig.ui.load(QX::Bank(), true, true);
    rig.win.run();
    KRUi::Dropdown& performance = rig.head().performances().dropdown();
    ASSERT_FALSE(rig.bank().current->modified());
    ASSERT_FALSE(shownMarked(performance));
    KRUi::Rect const field = onFrame(performance);
    auto picture = [&] {
        rig.win.run();
        CGImageRef image = appkit::copyWindowImage(rig.win.window);
        TestImage out = pixelsOf(image);
        CGImageRelease(image);
        return out;
    };
    TestImage const before = picture();
    KRUi::ColorSwatch* swatch = nullptr;
    rig.frame->enumerate([&](KRUi::Component& c) {
        if (c.styleid() == "color") swatch = dynamic_cast<KRUi::ColorSwatch*>(&c);
        return swatch != nullptr;
    });
    ASSERT_NE(swatch, nullptr);
    qxpanels::script(qxpanels::ColorAnswer{std::array<CGFloat, 4>{1.0, 0.5, 0.0, 1.0}, {}});
    rig.click(*swatch);
    EXPECT_EQ(qxpanels::pending(), 0u);
    ASSERT_TRUE(rig.bank().current->modified());
    ASSERT_TRUE(shownMarked(performance));
    TestImage const after = picture();
    int changed = 0;
    for (int y = int(field.top); y < int(field.bottom); ++y)
        for (int x = int(field.left); x < int(field.right); ++x)
            if (!nearColor(before.at(x, y), after.at(x, y), 8)) ++changed;
    EXPECT_GT(changed, 10) << "the field still shows the performance as stored";
    qxpanels::clearScript();
}

// The bank's playback quality is stored with the bank: choosing another one
// in the head bar makes the bank one to save.
TEST(EditorWindow, ChoosingTheQualityMakesTheBankOneToSave) {
    WindowRig rig;
    // A fresh instance's bank: nothing to save yet.
    rig.ui.load(QX::Bank(), true, true);
    rig.win.run();
    ASSERT_FALSE(rig.bank().modified());
    KRUi::Button& save = rig.head().button("save", "bank");
    EXPECT_FALSE(save.enabled());
    rig.win.wheel(centre(rig.head().quality()), -1);
    rig.win.run();
    EXPECT_EQ(rig.ui.queue().size(), 1u);
    EXPECT_TRUE(rig.bank().modified());
    EXPECT_TRUE(save.enabled()) << "the bank shows nothing to save";
}

// The bank a user saves, clears and loads back shows nothing to save: the
// head bar's Save goes dark with the load.
TEST(EditorWindow, ABankLoadedBackShowsNothingToSave) {
    formatsfixture::useBundleSchemas();
    WindowRig rig;
    qxtest::TempDir dir;
    KRUi::Button& save = rig.head().button("save", "bank");
    std::string const file = (dir / "Set.qxbank").string();
    qxpanels::script(qxpanels::FileAnswer{{file}, true, {}});
    rig.click(rig.head().button("save-as", "bank"));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(save.enabled()) << "a bank just saved has something to save";
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
    rig.click(rig.head().button("clear", "bank"));
    qxpanels::script(qxpanels::FileAnswer{{file}, true, {}});
    qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}}); // "Replace content?"
    rig.click(rig.head().button("load", "bank"));
    EXPECT_EQ(qxpanels::pending(), 0u);
    qxpanels::clearScript();
    rig.win.run();
    EXPECT_FALSE(rig.bank().modified());
    EXPECT_FALSE(save.enabled()) << "the bank loaded shows something to save";
}
