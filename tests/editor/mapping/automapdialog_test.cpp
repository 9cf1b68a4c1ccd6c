// The automatic-mapping dialog answered as a user answers it, inside its
// modal loop: a choice per token of the name, the wave-root box, "Ok",
// "Cancel", Return, Enter and Escape, presets, and a window closed
// unanswered; what the caller's options and the settings hold afterwards.
#include "tests/editor/mapping/dropfixture.h"

#include "ui/button.h"

#include <gtest/gtest.h>

namespace {

using namespace dropfixture;
using Action = AutoMapDialog::Action;
using Step = DialogScript::Step;

// Runs the dialog with prepared answers. remap() blocks in the dialog's modal loop, so everything
// a user would do is handed over beforehand as steps, and the steps have to end in something that
// closes the dialog. What the tests look at afterwards are the returned regions and group name,
// the options passed in and the editor's settings.
struct DialogSetup : DropSetup {
    // Regions over waves of these names.
    std::vector<QX::RegionRef> regionsNamed(std::vector<std::string> const& names) {
        // Each region gets a wave of its own, as the dialog takes its tokens from the wave's name.
        // All regions start with default bounds, so any other bounds come from the mapping.
        std::vector<QX::RegionRef> out;
        for (auto const& n : names) {
            auto wave = rig.sines.wave();
            wave->name = n;
            out.push_back(KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, wave),
                                                      QX::Mapping::Mode::RAM, std::nullopt, Bounds{}));
        }
        return out;
    }
    // remap with the steps played in the dialog.
    AutoMapDialog::Result remap(std::vector<QX::RegionRef> const& regions, QX::AutoMapperOptions& options,
                                std::vector<Step> steps, int* dialogs = nullptr) {
        // Has to exist before the call below, which does not return until the dialog is closed.
        DialogScript script(win, std::move(steps));
        AutoMapDialog::Result r = AutoMapDialog::remap(rig.editor(), regions, options);
        // Catches a dialog that was closed by an earlier step than the script meant, leaving later
        // steps unplayed.
        EXPECT_TRUE(script.done()) << "the dialog closed before its script ended";
        if (dialogs) *dialogs = script.dialogs;
        return r;
    }
    // The button is named through a function and not directly, because no dialog exists yet when
    // the step is made; it is looked up once the dialog is open.
    Step ok() { return clickStep(win, [](AutoMapDialog& d) -> KRUi::Component& { return d.ok(); }); }
    Step cancel() { return clickStep(win, [](AutoMapDialog& d) -> KRUi::Component& { return d.cancel(); }); }
    Step tick() { return clickStep(win, [](AutoMapDialog& d) -> KRUi::Component& { return d.useRoot(); }); }
};

// The expected actions of a dialog whose choices were left alone, one per token.
std::vector<Action> ignoring(std::size_t n) { return std::vector<Action>(n, Action::Ignore); }

// Underscores, hyphens and spaces separate tokens, and a run of them counts as one separator, so
// "Pad__-_A3" gives two tokens and no empty ones.
TEST(AutoMapDialog, OneChoicePerTokenOfTheLastName) {
    struct Case {
        std::string name;
        std::vector<std::string> tokens;
    } const cases[] = {
        {"Kick", {"Kick"}},
        {"Grand_Piano-C4  loud", {"Grand", "Piano", "C4", "loud"}},
        {"Pad__-_A3", {"Pad", "A3"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSetup s;
        std::vector<std::string> labels;
        std::size_t choices = 0;
        QX::AutoMapperOptions options;
        // Copies the texts and the number of choices while the dialog is open, since the checks
        // run after it has closed.
        Step const look = [&](AutoMapDialog& d) {
            for (auto* l : d.tokenLabels()) labels.push_back(l->text());
            choices = d.choices().size();
            EXPECT_EQ(d.frame().isOpen(), true);
        };
        // The first name would give "First" and "B2"; neither may appear, as the last region's
        // name decides the tokens.
        auto const r = s.remap(s.regionsNamed({"First_B2", c.name}), options, {look, keyStep(s.win, u'\r', 36)});
        EXPECT_EQ(labels, c.tokens);
        EXPECT_EQ(choices, c.tokens.size());
        // Untouched choices read every token as nothing.
        EXPECT_EQ(options.actions, ignoring(c.tokens.size()));
        // Ignoring every token still counts as confirming, so both regions come back.
        EXPECT_EQ(r.first.size(), 2u);
    }
}

// Confirming replaces the caller's options and stores the box in the settings; cancelling touches
// neither, even if the box was ticked before. Closing the window without an answer counts as
// confirming.
TEST(AutoMapDialog, EveryWayToAnswer) {
    struct Case {
        const char* what;
        // Takes the setup as an argument because the steps need the window of the setup made for
        // that case.
        std::function<std::vector<Step>(DialogSetup&)> steps;
        bool remapped;
        bool useRoot; // the setting and the options afterwards
    } const cases[] = {
        {"Ok", [](DialogSetup& s) { return std::vector<Step>{s.ok()}; }, true, false},
        {"Return", [](DialogSetup& s) { return std::vector<Step>{keyStep(s.win, u'\r', 36)}; }, true, false},
        {"keypad Enter", [](DialogSetup& s) { return std::vector<Step>{keyStep(s.win, u'\x03', 76)}; }, true, false},
        {"the box ticked, then Ok", [](DialogSetup& s) { return std::vector<Step>{s.tick(), s.ok()}; }, true, true},
        {"the box ticked, then Cancel", [](DialogSetup& s) { return std::vector<Step>{s.tick(), s.cancel()}; }, false,
         false},
        {"Escape", [](DialogSetup& s) { return std::vector<Step>{s.tick(), keyStep(s.win, u'\x1b', 53)}; }, false,
         false},
        {"the window closed unanswered",
         [](DialogSetup& s) {
             return std::vector<Step>{[&s](AutoMapDialog& d) {
                 DialogScript::home(s.win);
                 d.frame().close();
             }};
         },
         true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        DialogSetup s;
        QX::AutoMapperOptions options;
        // One action for a name of two tokens: confirming untouched choices has to give two Ignore
        // entries, so these given actions do not carry over into the dialog's choices.
        options.actions = {Action::SetName};
        options.useRoot = false;
        QX::AutoMapperOptions const given = options;
        auto const r = s.remap(s.regionsNamed({"Bass_C2"}), options, c.steps(s));
        // An empty list of regions is how the caller learns that the dialog was cancelled.
        EXPECT_EQ(r.first.empty(), !c.remapped);
        EXPECT_EQ(bool(s.rig.editor().settings().autoMapUseRoot), c.useRoot);
        if (c.remapped) {
            EXPECT_EQ(options.actions, ignoring(2));
            EXPECT_EQ(options.useRoot, c.useRoot);
        } else {
            EXPECT_EQ(options, given) << "a cancelled dialog leaves the caller's options";
            EXPECT_FALSE(r.second);
        }
    }
}

// The dialog is answered twice in one setup, as the setting has to outlast the first dialog.
TEST(AutoMapDialog, TheWaveRootBoxOpensAsItWasLastConfirmed) {
    DialogSetup s;
    QX::AutoMapperOptions options;
    s.remap(s.regionsNamed({"Bass_C2"}), options, {s.tick(), s.ok()});
    ASSERT_TRUE(bool(s.rig.editor().settings().autoMapUseRoot));
    bool shown = false;
    // Reads the state before anything is clicked in the second dialog; the step after it only
    // confirms.
    s.remap(s.regionsNamed({"Bass_C2"}), options, {[&](AutoMapDialog& d) {
                                                      shown = d.options.useRoot;
                                                      shotOf(d.frame(), "automap-dialog");
                                                  },
                                                  s.ok()});
    EXPECT_TRUE(shown);
}

// Low and high keys are read from the names, with C2 as key 36 and B2 as 47, C3 as 48 and B3 as
// 59. The token chosen as name is returned as the name for the group.
TEST(AutoMapDialog, ChoicesMapTheTokensAndNameTheGroup) {
    DialogSetup s;
    QX::AutoMapperOptions options;
    std::vector<Step> steps;
    // One choice takes several steps, opening the drop-down and picking from it, so they are
    // appended in order before the closing "Ok".
    for (auto const& st : choose(s.win, 0, Action::SetName)) steps.push_back(st);
    for (auto const& st : choose(s.win, 1, Action::SetLowKey)) steps.push_back(st);
    for (auto const& st : choose(s.win, 2, Action::SetHighKey)) steps.push_back(st);
    steps.push_back(s.ok());
    // The higher range is passed first, so the order of the result shows the sorting and not the
    // order of the input.
    auto const r = s.remap(s.regionsNamed({"Strings_C3_B3", "Strings_C2_B2"}), options, steps);
    EXPECT_EQ(options.actions, (std::vector<Action>{Action::SetName, Action::SetLowKey, Action::SetHighKey}));
    ASSERT_EQ(r.first.size(), 2u);
    EXPECT_EQ(r.second, std::optional<std::string>("Strings"));
    // Sorted by their ranges.
    EXPECT_EQ(r.first[0]->bounds, (Bounds{36, 0, 47, 127}));
    EXPECT_EQ(r.first[1]->bounds, (Bounds{48, 0, 59, 127}));
}

TEST(AutoMapDialog, APresetKeepsAllItsChoices) {
    DialogSetup s;
    QX::AutoMapperOptions options;
    // A preset made from the choices for a name of three tokens...
    std::vector<Step> steps;
    // Only the third token gets an action; the first two stay at Ignore and become part of the
    // preset all the same.
    for (auto const& st : choose(s.win, 2, Action::SetRootKey)) steps.push_back(st);
    steps.push_back(clickStep(s.win, [](AutoMapDialog& d) -> KRUi::Component& { return d.presetBrowser().createButton(); }));
    steps.push_back(s.ok());
    s.remap(s.regionsNamed({"Choir_Aah_C4"}), options, steps);
    // ...chosen for a name of one token keeps its three actions.
    std::size_t shown = 0;
    // Counts the choices before the preset is selected: one token shows one drop-down, whatever
    // the preset holds.
    steps = {[&](AutoMapDialog& d) {
                 shown = d.choices().size();
                 // The newest preset, as the user picks it from the list.
                 d.presetBrowser().select(QX::Ui::PresetBrowser::Row(d.presets().size()) - 1);
             },
             s.ok()};
    s.remap(s.regionsNamed({"Kick"}), options, steps);
    EXPECT_EQ(shown, 1u);
    // Three actions for a single visible choice. Without the preset, the untouched choice would
    // have given just one Ignore.
    EXPECT_EQ(options.actions, (std::vector<Action>{Action::Ignore, Action::Ignore, Action::SetRootKey}));
}

// With no regions there is no name to take tokens from, so the call returns at once with empty
// results and leaves the caller's actions as they were.
TEST(AutoMapDialog, NothingToRemapAsksNothing) {
    DialogSetup s;
    QX::AutoMapperOptions options;
    options.actions = {Action::SetName};
    DialogScript script(s.win, {});
    auto const r = AutoMapDialog::remap(s.rig.editor(), {}, options);
    // Gives the window a turn, so that a dialog opened late would be counted too.
    s.win.run();
    EXPECT_EQ(script.dialogs, 0);
    EXPECT_TRUE(r.first.empty());
    EXPECT_FALSE(r.second);
    EXPECT_EQ(options.actions, std::vector<Action>{Action::SetName});
}

// Each token's name stands right over its own drop-down, starting where the
// drop-down starts, in both looks and however wide the columns come out
// (the sentence over the tokens widens the columns of a short name).
TEST(AutoMapDialog, EachTokenSitsOverItsOwnChoice) {
    char const* const names[] = {"Kick", "Bass_C2", "Piano_G3_loud", "A_Grand-Piano  C4_fortissimo"};
    for (bool skinned : {false, true}) {
        for (char const* name : names) {
            SCOPED_TRACE(std::string(name) + (skinned ? " (default skin)" : " (built-in look)"));
            DialogSetup s;
            if (skinned) {
                // Without the skin the rest would only repeat the built-in look, so the test stops
                // here if it does not load.
                ASSERT_TRUE(s.win.useDefaultSkin());
                s.win.run();
            }
            QX::AutoMapperOptions options;
            std::vector<Rect> labels, choices;
            Step const look = [&](AutoMapDialog& d) {
                for (auto* l : d.tokenLabels()) labels.push_back(l->area());
                for (auto* c : d.choices()) choices.push_back(c->area());
                // Areas are relative to the parent, so the comparisons below mean something only
                // if labels and drop-downs share one.
                EXPECT_EQ(d.tokenLabels().front()->parent(), d.choices().front()->parent());
                if (skinned && std::string(name) == "Bass_C2") shotOf(d.frame(), "automap-dialog-rows");
            };
            s.remap(s.regionsNamed({name}), options, {look, s.ok()});
            // The loop below indexes both lists by the labels' count, and an empty list would let
            // it pass without checking anything; this line and the next rule both out.
            ASSERT_EQ(labels.size(), choices.size());
            ASSERT_FALSE(labels.empty());
            for (std::size_t i = 0; i < labels.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(labels[i].left, choices[i].left) << "the name starts where its drop-down starts";
                EXPECT_LE(labels[i].bottom, choices[i].top) << "the name is over its drop-down";
                // The gap between a name and its drop-down may be 0 to 10: touching is fine,
                // overlapping is not.
                EXPECT_GE(choices[i].top - labels[i].bottom, 0);
                EXPECT_LE(choices[i].top - labels[i].bottom, 10) << "and close to it";
                EXPECT_EQ(labels[i].top, labels[0].top) << "the names make one row";
                EXPECT_EQ(choices[i].top, choices[0].top) << "the drop-downs make one row";
                // Compared with the right edge of the drop-down before it, not just its left one,
                // so neighbouring columns cannot overlap. The first column has nothing to its left
                // to compare with.
                if (i > 0) {
                    EXPECT_GT(labels[i].left, choices[i - 1].right) << "a column of its own";
                    EXPECT_GT(labels[i].left, labels[i - 1].left);
                }
            }
        }
    }
}

} // namespace
