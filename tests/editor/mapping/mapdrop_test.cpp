// Sample files dropped on the region map from another program, as a user
// drops them: laid out by the root keys their names give, side by side,
// stacked as velocity layers in order or reversed, up to the key under
// the pointer with Shift, remapped by their names' tokens through the
// automatic-mapping dialog; one sound over a region gives it that sound.
// Each drop is one undo step, and the resulting regions are checked as
// tables of key and velocity ranges.
#include "tests/editor/mapping/dropfixture.h"

#include "editor/slots/regionpanel.h"
#include "plugin/uikit/url_list_flavour.h"
#include "sampler/group.h"
#include "ui/button.h"

#include <gtest/gtest.h>

namespace {

using namespace dropfixture;
using Action = AutoMapDialog::Action;

// Each name splits at its underscores into an instrument, a note and a layer token, and the
// layouts below take the root from the note: C4 is 60, F#4 is 66, C5 is 72. The order here is the
// order in which the files are dragged.
std::vector<std::string> const mixedNames{"Piano_C4_v1.wav", "Piano_F#4_v1.wav", "Piano_C5_v1.wav"};
// Paired with mixedNames by index, so both lists need the same length. The key sets the pitch of
// the generated sine and has to agree with the note in the name, or the pitch test would hear a
// wrong sample.
std::vector<int> const mixedKeys{60, 66, 72};

// The three samples of mixedNames, made in the setup's folder.
std::vector<std::string> mixed(DropSetup& s) {
    std::vector<std::string> paths;
    // The files are written to the setup's own folder under their plain names, because the regions
    // take their names from them and the expected tables compare those names.
    for (std::size_t i = 0; i < mixedNames.size(); ++i) paths.push_back(s.sample(mixedNames[i], mixedKeys[i]));
    return paths;
}

// The pane's options as the user left them before the drag. The cases fill them by position, so
// {false, false, true} means inverse alone.
struct Options {
    bool fixed = false, velocity = false, inverse = false;
};

// By root key, neighbouring samples meet halfway between their roots: with 60, 66 and 72 the first
// range ends at (60 + 66) / 2 = 63 and the second at (66 + 72) / 2 = 69. As layers, three samples
// take 128 / 3 = 42 velocities each and the last takes the two left over, giving 0..41, 42..83 and
// 84..127. The inverse option mirrors that (v becomes 127 - v), so the first file gets 86..127 and
// the last one 0..43.
TEST(RegionMapDrop, SamplesAreLaidOutAsTheDragAsks) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int key;      // under the pointer at the drop
        int shiftTo;  // -1, or the key the pointer goes on to with Shift
        NSUInteger mods;
        Options options;
        // In the order of the group's regions, which is compared too: the inverse case expects C5
        // first. Bounds are written low key, low velocity, high key, high velocity, so {60, 0, 63,
        // 127} is keys 60 to 63 at full velocity.
        std::vector<Placed> expected;
    } const cases[] = {
        {"by root key from the key under the pointer", mixedNames, 60, -1, 0, {},
         {{"Piano_C4_v1.wav", {60, 0, 63, 127}, 60},
          {"Piano_F#4_v1.wav", {64, 0, 69, 127}, 66},
          {"Piano_C5_v1.wav", {70, 0, 76, 127}, 72}}},
        {"with Shift the last range reaches the key under the pointer", mixedNames, 60, 100, 0, {},
         {{"Piano_C4_v1.wav", {60, 0, 63, 127}, 60},
          {"Piano_F#4_v1.wav", {64, 0, 69, 127}, 66},
          {"Piano_C5_v1.wav", {70, 0, 100, 127}, 72}}},
        {"samples of one root are velocity layers by themselves",
         {"Piano_C4_v1.wav", "Piano_C4_v2.wav", "Piano_C4_v3.wav"}, 60, -1, 0, {},
         {{"Piano_C4_v1.wav", {60, 0, 60, 41}, 60},
          {"Piano_C4_v2.wav", {60, 42, 60, 83}, 60},
          {"Piano_C4_v3.wav", {60, 84, 60, 127}, 60}}},
        {"Option lays them side by side", mixedNames, 36, -1, NSEventModifierFlagOption, {},
         {{"Piano_C4_v1.wav", {36, 0, 36, 127}, 60},
          {"Piano_F#4_v1.wav", {37, 0, 37, 127}, 66},
          {"Piano_C5_v1.wav", {38, 0, 38, 127}, 72}}},
        {"the fixed option lays them side by side", mixedNames, 40, -1, 0, {true, false, false},
         {{"Piano_C4_v1.wav", {40, 0, 40, 127}, 60},
          {"Piano_F#4_v1.wav", {41, 0, 41, 127}, 66},
          {"Piano_C5_v1.wav", {42, 0, 42, 127}, 72}}},
        {"Option flips the fixed option back to root keys", mixedNames, 60, -1, NSEventModifierFlagOption,
         {true, false, false},
         {{"Piano_C4_v1.wav", {60, 0, 63, 127}, 60},
          {"Piano_F#4_v1.wav", {64, 0, 69, 127}, 66},
          {"Piano_C5_v1.wav", {70, 0, 76, 127}, 72}}},
        {"Command stacks them as velocity layers on the first key", mixedNames, 60, -1, NSEventModifierFlagCommand, {},
         {{"Piano_C4_v1.wav", {60, 0, 60, 41}, 60},
          {"Piano_F#4_v1.wav", {60, 42, 60, 83}, 66},
          {"Piano_C5_v1.wav", {60, 84, 60, 127}, 72}}},
        {"the inverse option stacks the highest lowest", mixedNames, 60, -1, NSEventModifierFlagCommand,
         {false, false, true},
         {{"Piano_C5_v1.wav", {60, 0, 60, 43}, 72},
          {"Piano_F#4_v1.wav", {60, 44, 60, 85}, 66},
          {"Piano_C4_v1.wav", {60, 86, 60, 127}, 60}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new setup for each case, since the layout is compared with the whole group and the
        // regions or options of an earlier case would show up in it.
        DropSetup s;
        std::vector<std::string> paths;
        // The root is read from the name here as well, so a case states its roots in one place
        // only and the sine matches the name.
        for (auto const& n : c.names) paths.push_back(s.sample(n, QX::Ui::name_root(n, 0)));
        // Set before the listener below is added, so that what it records comes from the drag and
        // not from this preparation.
        s.pane->fixed(c.options.fixed);
        s.pane->inverse(c.options.inverse);
        // Taken after the options are set and before the drop, as the state that a single undo has
        // to bring back.
        editorfixture::BankImage const before(s.rig.bank());
        std::size_t const steps = s.steps();
        // What the pane's listeners see while the drag goes on.
        std::vector<std::pair<bool, bool>> told;
        // Notes the options at each notice. The drag's modifier keys change them only for a while,
        // so reading the pane after the drop could not show that they took effect.
        KRLib::notification_registration heard = s.pane->notifications().add([&] { told.emplace_back(s.pane->fixed(), s.pane->velocity()); });
        // The callback runs once the pointer rests on the first key and before the drop. Shift
        // therefore goes down with the start key already settled at 60, and moving on to key 100
        // shifts only the end of the last range.
        NSUInteger const op = s.drop(paths, s.at(c.key, 64), c.mods, [&] {
            if (c.shiftTo < 0) return;
            s.hold(NSEventModifierFlagShift);
            s.win.driver.dragOver(s.win.window, NSMakePoint(s.at(c.shiftTo, 64).x, s.at(c.shiftTo, 64).y));
        });
        // Stops listening before the checks, so that the last entry of told still belongs to the
        // drag.
        heard.release();
        // An operation of 0 is AppKit's "none", meaning that the map refused the files.
        EXPECT_NE(op, 0u);
        EXPECT_EQ(s.regions(), c.expected);
        // Has to stop the case here, because back() on an empty vector is undefined.
        ASSERT_FALSE(told.empty());
        bool const option = c.mods & NSEventModifierFlagOption, command = c.mods & NSEventModifierFlagCommand;
        // Option flips the fixed option instead of setting it, hence the comparison used as an
        // exclusive or: fixed with Option gives true != true, which is false, and root keys are
        // used again. As the last notice still carries the drag's values, putting the user's
        // options back must not send another one.
        EXPECT_EQ(told.back(), std::make_pair(c.options.fixed != option, command));
        // The drag's keys changed the options for that drag only.
        EXPECT_EQ(s.pane->fixed(), c.options.fixed);
        EXPECT_FALSE(s.pane->velocity());
        EXPECT_EQ(s.pane->inverse(), c.options.inverse);
        // If the drop had added no step or several, the undo below would take back something else
        // and its comparison would mislead, so the case ends here.
        ASSERT_EQ(s.steps(), steps + 1);
        s.rig.editor().queue().undo();
        EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");
    }
}

// Each file holds a sine at the pitch of its root, so a key sounds right only if the range it lies
// in, the root and the transposition all agree. Key 69 lies in 64..69 and plays the F#4 sample
// three semitones up; key 72 lies in 70..76 and plays C5 untransposed.
TEST(RegionMapDrop, TheLaidOutSamplesPlayAtTheirOwnPitch) {
    DropSetup s;
    // Only the dropped samples sound.
    s.slot.program().groups.back()->regions.clear();
    std::vector<std::string> const paths = mixed(s);
    s.drop(paths, s.at(60, 64));
    s.win.shot("regionmap-dropped");
    // Each key plays the nearest sample, transposed to the key.
    for (int key : {60, 62, 66, 69, 72, 75}) {
        SCOPED_TRACE(key);
        // The rig's output keeps growing from key to key, so the start of this note has to be
        // remembered before it is sent.
        std::size_t const from = s.rig.left.size();
        s.rig.send({enginefixture::on(key, 100)});
        s.rig.renderSeconds(0.4);
        s.rig.send({enginefixture::off(key)});
        // Time for the released note to die away, so that it does not mix into the measurement of
        // the next key.
        s.rig.renderSeconds(0.3);
        // At 48000 frames a second this is the stretch from 0.1 s to 0.4 s after the note starts:
        // past the attack, and ending where the note-off is sent.
        std::vector<float> const note(s.rig.left.begin() + std::ptrdiff_t(from) + 4800,
                                      s.rig.left.begin() + std::ptrdiff_t(from) + 19200);
        // Two percent is well under a semitone, which is about six percent, so a sample transposed
        // to a neighbouring key fails.
        EXPECT_NEAR(enginefixture::soxFrequency(note, 48000, s.dir.path()), pitchOf(key), pitchOf(key) * 0.02)
            << enginefixture::peak(note);
    }
}

// The drag is driven by hand instead of through drop(), since it has to be looked at halfway and
// then leave without dropping.
TEST(RegionMapDrop, TheMapShowsWhereTheSoundsWillGoWhileTheDragHovers) {
    DropSetup s;
    std::vector<std::string> const paths = mixed(s);
    s.win.driver.beginDrag(transferfixture::filesDrag(paths), NSDragOperationCopy);
    Point const p = s.at(60, 64);
    EXPECT_NE(s.win.driver.dragOver(s.win.window, NSMakePoint(p.x, p.y)), 0u);
    // Lets the view repaint with the preview before the picture is taken.
    s.win.run();
    TestImage const hovering = s.win.shot("regionmap-drop-preview");
    // Guards the access to the second entry below.
    ASSERT_EQ(s.view->current.placed.size(), 3u);
    // The middle source's rectangle is filled, the map beside it is not.
    Rect const placed = s.view->bounds(s.view->current.placed[1].bounds);
    // The map's rectangles are relative to the view while the picture is of the window, so the
    // point is converted before its pixel is read.
    Point const inside = s.view->localToFrame(placed.center() + s.view->area().topLeft());
    // Key 100 lies beyond the last previewed range, which ends at 76, and shows the bare map at
    // the same velocity.
    Point const beside = s.at(100, 64);
    EXPECT_FALSE(nearColor(hovering.at(int(inside.x), int(inside.y)), hovering.at(int(beside.x), int(beside.y)), 12));
    EXPECT_TRUE(s.group->regions.empty()) << "hovering changed the group";
    // The pointer leaves without a drop. The preview has to go with it, and the group must be as
    // empty as before.
    s.win.driver.dragLeave();
    s.win.run();
    EXPECT_TRUE(s.view->current.placed.empty()) << "the preview outlived the drag";
    EXPECT_TRUE(s.group->regions.empty());
}

// The first drop makes the three piano regions that the rest works on. The middle one covers keys
// 64 to 69, so a drop at key 66 lands on it.
TEST(RegionMapDrop, OneSoundOverARegionGivesItThatSound) {
    DropSetup s;
    std::vector<std::string> const paths = mixed(s);
    s.drop(paths, s.at(60, 64));
    ASSERT_EQ(s.group->regions.size(), 3u);
    std::string const organ = s.sample("Organ_C4.wav", 60), bass = s.sample("Bass_C2.wav", 36);
    // Held by reference so that the checks below can tell the same region with a new sound from a
    // new region put in its place.
    QX::RegionRef const middle = s.group->regions[1];
    Bounds const kept = middle->bounds;

    // Taken after the first drop, so the undo has to return to the three piano regions and not to
    // an empty group.
    editorfixture::BankImage const before(s.rig.bank());
    std::size_t const steps = s.steps();
    s.drop({organ}, s.at(66, 64));
    EXPECT_EQ(s.group->regions.size(), 3u);
    EXPECT_EQ(middle->name(), "Organ_C4.wav");
    EXPECT_EQ(middle->bounds, kept);
    // The region that got the sound also becomes the only selected one and the current one.
    ASSERT_EQ(s.slot.regions.size(), 1u);
    EXPECT_EQ(s.slot.region().get(), middle.get());
    ASSERT_EQ(s.steps(), steps + 1);
    s.rig.editor().queue().undo();
    EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");

    struct Case {
        const char* what;
        std::vector<std::string> files;
        Point where;
        std::size_t added;
    } const cases[] = {
        {"two sounds over a region are new regions", {organ, bass}, s.at(66, 64), 2},
        {"a sound dropped on the keyboard strip is a new region", {organ}, s.at(66, -1), 1},
    };
    // These cases share the setup, and each starts from what the one before left: the group grows
    // from 3 to 5 and then to 6 regions. That is why the count is read anew each time.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t const n = s.group->regions.size();
        s.drop(c.files, c.where);
        EXPECT_EQ(s.group->regions.size(), n + c.added);
        // The undo above gave the middle region its piano sound back, and neither of these drops
        // may replace it.
        EXPECT_EQ(middle->name(), "Piano_F#4_v1.wav");
    }
}

// The drop opens a modal dialog and does not return until that closes, so the user's part is
// prepared as a script beforehand and played by a timer inside the dialog's loop.
TEST(RegionMapDrop, TheAutomaticRemapReadsTheTokensAndNamesTheGroup) {
    DropSetup s;
    std::vector<std::string> const paths = mixed(s);
    s.pane->automap(true);
    EXPECT_TRUE(bool(s.rig.editor().settings().autoRemapOnDrop));
    std::string const oldName = s.group->name;
    editorfixture::BankImage const before(s.rig.bank());
    std::size_t const steps = s.steps();

    std::vector<std::string> labels;
    std::vector<DialogScript::Step> steps_;
    // Only reads the labels, and comes first so that they are seen before a choice is made. It
    // writes to a local by reference, which works because the script ends within this function.
    steps_.push_back([&](AutoMapDialog& d) {
        for (auto* l : d.tokenLabels()) labels.push_back(l->text());
    });
    // Each choice takes two steps, one to open the pop-up and one to pick a row, because the
    // pop-up exists only after the loop has handled the first click. Token 0 is "Piano" and token
    // 1 is the note; the third is left as the dialog offers it.
    for (auto const& st : choose(s.win, 0, Action::SetName)) steps_.push_back(st);
    for (auto const& st : choose(s.win, 1, Action::SetSingleKey)) steps_.push_back(st);
    steps_.push_back([](AutoMapDialog& d) { shotOf(d.frame(), "automap-dialog-chosen"); });
    // Has to be the last step: OK closes the dialog, and a step after it would find none open and
    // leave the script unfinished.
    steps_.push_back(clickStep(s.win, [](AutoMapDialog& d) -> KRUi::Component& { return d.ok(); }));
    // Made before the drop, since its timer must already be running when the modal loop starts.
    DialogScript script(s.win, steps_);
    s.drop(paths, s.at(60, 64));

    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.dialogs, 1);
    // The last region's name is the one split.
    EXPECT_EQ(labels, (std::vector<std::string>{"Piano", "C5", "v1"}));
    // The single-key action narrows each region to its root: F#4, which the plain layout spreads
    // over 64..69, ends up on 66 alone.
    std::vector<Placed> const expected{{"Piano_C4_v1.wav", {60, 0, 60, 127}, 60},
                                       {"Piano_F#4_v1.wav", {66, 0, 66, 127}, 66},
                                       {"Piano_C5_v1.wav", {72, 0, 72, 127}, 72}};
    EXPECT_EQ(s.regions(), expected);
    EXPECT_EQ(s.group->name, "Piano");
    ASSERT_EQ(s.steps(), steps + 1) << "the drop with its new group name is one step";
    s.rig.editor().queue().undo();
    EXPECT_EQ(s.group->name, oldName);
    EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");
}

// The automatic remap is the user's one choice for every slot: switched in
// one slot's region panel, the panels built before show it and their maps
// drop by it.
TEST(RegionMapDrop, TheAutomaticRemapSwitchHoldsForEveryPanelBuilt) {
    // Two panels in two windows and the setup's own map all look at the same setting, and each
    // flip is checked in all three places.
    DropSetup s;
    std::vector<std::string> const paths = mixed(s);
    // The setup's map stands for a third panel's, set as its panel sets it.
    s.pane->automap(true);
    // A second editor of the same slot, so the panels share the editor and its settings but not a
    // slot editor.
    QX::Ui::SlotEditor second{s.rig.editor(), s.rig.bank().current->slots.front()};
    Point const size(1300, 640);
    WidgetWindow one{size}, two{size};
    auto& a = one.put(KRLib::make_ref<QX::Ui::RegionPanel>(s.slot), Rect(Point(), size));
    auto& b = two.put(KRLib::make_ref<QX::Ui::RegionPanel>(second), Rect(Point(), size));
    one.open();
    two.open();
    // Finds the switch by its style id. The cast gives null if another kind of component carries
    // that id, and the walk then goes on.
    auto automapSwitch = [](KRUi::Component& panel) {
        KRUi::Button* found = nullptr;
        panel.enumerate([&](KRUi::Component& c) {
            if (c.styleid() == "map-automap") found = dynamic_cast<KRUi::Button*>(&c);
            return found != nullptr;
        });
        return found;
    };
    KRUi::Button* const switchA = automapSwitch(a);
    KRUi::Button* const switchB = automapSwitch(b);
    ASSERT_TRUE(switchA && switchB);
    // Both panels were built after the setting was switched on, so they have to start out showing
    // it.
    ASSERT_TRUE(switchA->state() && switchB->state());

    // The steps build on each other, from on to off, on and off again, so their order matters.
    // Both panels get to be the one clicked and the one that only follows.
    struct Step {
        const char* what;
        WidgetWindow& in;
        KRUi::Button& flip;
        bool on; // afterwards, everywhere
    } const steps[] = {
        {"switched off in the first panel", one, *switchA, false},
        {"switched on in the second panel", two, *switchB, true},
        {"switched off in the second panel", two, *switchB, false},
    };
    for (Step const& st : steps) {
        SCOPED_TRACE(st.what);
        st.in.click(st.flip.localToFrame(st.flip.area()).center());
        // Both windows are run, so that the panel that was not clicked gets its turn to update as
        // well.
        one.run();
        two.run();
        EXPECT_EQ(bool(s.rig.editor().settings().autoRemapOnDrop), st.on);
        EXPECT_EQ(switchA->state(), st.on);
        EXPECT_EQ(switchB->state(), st.on) << "a panel built before shows its own copy";
        EXPECT_EQ(a.map().automap(), st.on);
        EXPECT_EQ(b.map().automap(), st.on);
        EXPECT_EQ(s.pane->automap(), st.on);
    }
    two.shot("regionpanel-automap-off-elsewhere");

    // Switched off elsewhere, a drop lays the samples out without asking.
    DialogScript script(s.win, {keyStep(s.win, u'\x1b', 53)});
    s.drop(paths, s.at(60, 64));
    EXPECT_EQ(script.dialogs, 0) << "the map built before still remapped the drop";
    EXPECT_EQ(s.group->regions.size(), 3u);
}

// Cancelling the dialog gives up the remap and not the drop: the regions stay as laid out by root
// key. That the script is done proves that a dialog did open.
TEST(RegionMapDrop, ACancelledRemapKeepsTheLayout) {
    DropSetup s;
    std::vector<std::string> const paths = mixed(s);
    s.pane->automap(true);
    DialogScript script(s.win, {keyStep(s.win, u'\x1b', 53)});
    s.drop(paths, s.at(60, 64));
    EXPECT_TRUE(script.done());
    std::vector<Placed> const expected{{"Piano_C4_v1.wav", {60, 0, 63, 127}, 60},
                                       {"Piano_F#4_v1.wav", {64, 0, 69, 127}, 66},
                                       {"Piano_C5_v1.wav", {70, 0, 76, 127}, 72}};
    EXPECT_EQ(s.regions(), expected);
}

// With the fixed option on, the slices take one key each from the key under the pointer, so four
// slices dropped at 40 fill 40 to 43. Declining still places the wave, as one region on key 40.
TEST(RegionMapDrop, ASlicedWaveIsLaidOutSliceBySliceWhenTheUserAgrees) {
    struct Case {
        const char* answer;
        std::vector<Bounds> expected;
    } const cases[] = {
        {"Yes", {{40, 0, 40, 127}, {41, 0, 41, 127}, {42, 0, 42, 127}, {43, 0, 43, 127}}},
        {"Cancel", {{40, 0, 40, 127}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.answer);
        DropSetup s;
        // A wave of the bank cut into four slices, dragged from the wave list.
        KRLib::Ref<QX::Wave> const wave = s.rig.bank().waves.front();
        // Four slices of 1000 frames, 0..1000 up to 3000..4000. They are added before the bank
        // image is taken, so they count as part of the state the undo returns to.
        for (std::uint32_t i = 0; i < 4; ++i)
            wave->info().loops.emplace_back("s" + std::to_string(i), i * 1000, (i + 1) * 1000,
                                            ZEZuvu::Wave::LoopBase::Slice);
        s.pane->fixed(true);
        // The wave list's own drag hands over the wave in the process; its
        // drop reaches the map's handler as the window would hand it on.
        KRUi::SimpleSelection<std::vector<KRLib::Ref<QX::Wave>>> const dragged(QX::Ui::wave_flavour, {wave});
        KRUi::TransferSupport d;
        d.transferable = &dragged;
        d.actions = {KRUi::Transfer::Copy};
        d.component = s.view;
        Rect const m = s.view->map_rect();
        // Half a key past the left edge of key 40, so that rounding cannot move the drop to a
        // neighbouring key.
        d.location = KRUi::DropLocation{Point(m.left + m.width() / 128 * 40.5, m.top + 20), {}};
        transferfixture::Alerts alerts;
        // Set before the import, which asks its question while it runs.
        alerts.answer(c.answer);
        editorfixture::BankImage const before(s.rig.bank());
        std::size_t const steps = s.steps();
        KRLib::Ref<KRUi::TransferHandler> const h = s.view->transferHandler();
        // The handler is called in the order of a real drop: supports, update, import, then
        // imported with the result. The action that supports returns is stored for the calls after
        // it.
        d.action = h->supports(d);
        ASSERT_EQ(d.action, KRUi::Transfer::Copy);
        ASSERT_EQ(h->update(d), KRUi::Transfer::Copy);
        KRUi::Transfer const done = h->import(d);
        h->imported(d, done);
        EXPECT_EQ(done, KRUi::Transfer::Copy);
        // One question for the wave, not one for each slice.
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].title, "Layout slices");
        EXPECT_EQ(alerts.shown[0].text, "Layout slices?");
        std::vector<Bounds> got;
        for (auto const& r : s.group->regions) got.push_back(r->bounds);
        EXPECT_EQ(got, c.expected);
        ASSERT_EQ(s.steps(), steps + 1);
        s.rig.editor().queue().undo();
        EXPECT_EQ(editorfixture::BankImage(s.rig.bank()).difference(before), "");
    }
}

} // namespace

namespace {

// A paste onto the map that brings no region (a file that does not load)
// leaves the drop options as the user set them.
TEST(RegionMapDrop, APasteThatBringsNothingKeepsTheDropOptions) {
    DropSetup s;
    RegionEditor& p = *s.pane;
    // Switched on together, because an option reset by the paste shows only if it was on before.
    p.fixed(true);
    p.velocity(true);
    p.inverse(true);
    // The name carries a readable note, so only the content keeps the file from loading.
    std::string const broken = (s.dir / "Broken_C3.wav").string();
    {
        // The inner scope closes the stream, so the text is on disk before the paste reads the
        // file.
        std::ofstream out(broken);
        out << "not a wave";
    }
    KRUi::Clipboard::put(std::make_unique<KRUi::SimpleSelection<std::vector<KRLib::URL>>>(
        ZEZuvu::Uix::url_list_flavour, transferfixture::urls({broken})));
    KRUi::TransferHandler::paste_handler(s.view);
    s.win.run();
    EXPECT_TRUE(s.group->regions.empty());
    EXPECT_TRUE(p.fixed());
    EXPECT_TRUE(p.velocity());
    EXPECT_TRUE(p.inverse());
}

} // namespace
