// The settings rows as a user edits them: every setting in its row in the
// order users know, each check box, menu and number field one undo step,
// the peak cache path typed (no step) or chosen (one step), the skin
// chosen from its drop-down repainting the window (a picture before and
// after), and the streaming buffer size changed after a question that
// forgets the history.
#include "tests/editor/setup/setupfixture.h"

#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/uikit/skinnedui.h"
#include "sampler/settings.h"
#include "tests/editor/window/windowcheck.h"
#include "ui/checkbox.h"
#include "ui/label.h"
#include "ui/textedit.h"
#include "ui/textslider.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

namespace {

using namespace setupfixture;
using Panel = SetupPanel::SettingsPanel;
namespace fs = std::filesystem;

// The settings outlive the instance in their file: each test starts from
// the defaults and leaves them behind.
struct Defaults {
    QX::Settings& s;
    explicit Defaults(QX::Ui::Editor& e) : s(e.settings()) { reset(e); }
    // The cast assigns just the SettingsBase part, so whatever QX::Settings adds to it keeps its
    // value. No notification is sent here, unlike in reset(): the rig is being torn down and no
    // widget has to follow.
    ~Defaults() { static_cast<QX::SettingsBase&>(s) = QX::SettingsBase{}; }
    void reset(QX::Ui::Editor& e) {
        static_cast<QX::SettingsBase&>(s) = QX::SettingsBase{};
        // The assignment above writes the fields directly and not through an Editing scope, so
        // this notification is what tells the editor's views that the settings changed. A caller
        // that reads a widget afterwards runs the window first.
        e.notify(QX::Ui::Editor::State::Settings, QX::Ui::Editor::EditChange);
    }
};

// Joins the open setup page with settings put back to their defaults. PageRig's constructor has
// opened the window by the time the members are built, and the members are destroyed before that
// base, so Defaults has a live editor both when it resets and when it cleans up.
struct SettingsRig : PageRig {
    Defaults defaults{editor()};
    Panel& panel = content<Panel>(SetupPanel::SettingsTab);

    // Row numbers are indices into the panel's rows, and n counts the widgets inside one row from
    // 0. Row 35 is the one used here with a second widget.
    KRUi::Component& widget(std::size_t row, std::size_t n = 0) const { return *panel.row(row).widgets.at(n); }
    // What a row's widget shows.
    std::string shown(std::size_t row) const {
        // The kinds are tried in turn and the first cast that fits gives the text. A widget of
        // another kind yields "?", which makes a comparison fail instead of crashing. The Menu
        // branch casts the content without a check, so it relies on a menu's content being a
        // Label.
        KRUi::Component& w = widget(row);
        if (auto* b = dynamic_cast<KRUi::Checkbox*>(&w)) return b->state() ? "on" : "off";
        if (auto* m = dynamic_cast<KRUi::Menu*>(&w)) return static_cast<KRUi::Label*>(m->content())->text();
        if (auto* t = dynamic_cast<KRUi::TextView*>(&w)) return t->text();
        if (auto* d = dynamic_cast<KRUi::Dropdown*>(&w)) return d->text();
        return "?";
    }
    // Shows a row: the settings page scrolls.
    void reveal(std::size_t row) {
        // Gestures are aimed at frame coordinates, and a row scrolled out of view has none that
        // can be hit. Call this before taking centre() of a widget, because a point computed
        // earlier is stale once the page has scrolled.
        widget(row).makeVisible();
        win.run();
    }
    // Replaces a number field's whole text: a click and then one with a click count of 2 open the
    // field for typing, Command-A selects the old text so that typing overwrites it, and Return
    // commits. Without the select-all the new digits could join the old ones.
    void typeInto(std::size_t row, std::string const& text) {
        reveal(row);
        Point const p = centre(widget(row));
        win.click(p);
        win.click(p, 0, appkit::Driver::Left, 2);
        win.run();
        win.key(u'a', 0, NSEventModifierFlagCommand);
        win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
};

// Gives the text that Key's own stream operator makes, so expected key names are not spelled out
// in the tables. The cast to std::int8_t limits the argument to 127; 128 would turn into -128.
std::string keyText(int key) {
    std::ostringstream out;
    out << QX::SettingsBase::Key(std::int8_t(key));
    return out.str();
}

} // namespace

TEST(SettingsPanel, EverySettingHasItsRowInOrderShowingItsDefault) {
    SettingsRig rig;
    // The tables in these tests address rows by number, so a row inserted in the middle shifts
    // every number after it. The count is asserted first, which ends the test before a wrong row
    // is asked for.
    ASSERT_EQ(rig.panel.rows(), Panel::Rows);
    enum Kind { Box, Menu, Number, Other };
    struct Case {
        std::size_t row;
        char const* label;
        Kind kind;
        std::string shown; // empty: not compared
    } const cases[] = {
        {1, "Save all waves in FXB", Box, "off"},
        {3, "Show load / store progress window", Box, "on"},
        {12, "Use places when saving files", Box, "on"},
        {13, "Sample folder naming", Menu, ".\\Samples\\"},
        {14, "Load output configuration from bank", Menu, "Project only"},
        {16, "Keyboard range for mapping non - pitched sounds", Number, "1"},
        {19, "Default sampler automapping low key", Number, keyText(36)},
        {20, "Default sampler automapping high key", Number, keyText(127)},
        {21, "New samples format", Menu, "32 bit float"},
        {22, "MIDI note display octave offset", Number, "0"},
        {24, "MIDI velocity response curve", Other, ""},
        {25, "MIDI program change mode", Menu, "Performance"},
        {28, "Load existing performances", Menu, "Ask"},
        {34, "Place wave peak files in alternate cache path", Menu, "Never"},
        {35, "Alternate wave peak cache path", Other, ""},
        {36, "UI size", Menu, "1280x1024"},
        {37, "UI skin", Other, "default.skin"},
        {38, "Enable tooltips", Box, "on"},
        {39, "Knob mode", Menu, "Host"},
        {40, "Max undo queue size", Number, "50"},
        {41, "MIDI edit of key / velocity fields", Menu, "On active or MIDI select"},
        {42, "Default quality mode", Menu, "Default"},
        {43, "Offline rendering quality", Menu, "Default"},
        {44, "DFD buffer size", Other, "4096"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.label);
        Panel::Row const& row = rig.panel.row(c.row);
        EXPECT_EQ(row.label->text(), c.label);
        KRUi::Component& w = *row.widgets.front();
        // Only check boxes, menus and number fields have their widget class checked. Rows marked
        // Other, such as the skin and buffer size choosers, are covered by label, shown text and
        // position.
        switch (c.kind) {
        case Box: EXPECT_NE(dynamic_cast<KRUi::Checkbox*>(&w), nullptr); break;
        case Menu: EXPECT_NE(dynamic_cast<ZEZuvu::Uix::EnumMenu*>(&w), nullptr); break;
        case Number: EXPECT_NE(dynamic_cast<KRUi::TextSlider*>(&w), nullptr); break;
        case Other: break;
        }
        if (!c.shown.empty()) {
            EXPECT_EQ(rig.shown(c.row), c.shown);
        }
        // The label in the first column, the widget to its right.
        EXPECT_LT(onFrame(*row.label).right, onFrame(w).left + 1);
        // Row 35 holds the path field and the browse button beside it; the other rows in the table
        // hold a single widget.
        EXPECT_EQ(row.widgets.size(), c.row == 35 ? 2u : 1u);
    }
    EXPECT_EQ(rig.panel.row(44).label->text(), "DFD buffer size");
    rig.win.shot("settings-rows");
}

namespace {

// Pixels that stand out from a ground colour.
bool inked(Rgba p, Rgba ground) {
    // The largest difference of the three colour channels decides, and alpha is ignored. On a
    // ground of 200, 200, 200 a pixel of 120, 200, 200 differs by 80 and is no ink, while 100,
    // 200, 200 differs by 100 and is. Faint edges of letters therefore do not count.
    return std::max({std::abs(p.r - ground.r), std::abs(p.g - ground.g), std::abs(p.b - ground.b)}) > 90;
}

// The first and the last column of ink in a band of rows of a picture,
// between two columns; -1 for none.
std::pair<int, int> inkColumns(TestImage const& shot, KRUi::Rect r, Rgba ground) {
    // Columns are scanned from left to right, and one inked pixel is enough to count a column,
    // hence the break. Gaps between letters do not matter: ink in columns 12 and 15 alone gives
    // {12, 15}. The right and bottom edges are excluded, so an empty rectangle gives {-1, -1}.
    int first = -1, last = -1;
    for (int x = int(r.left); x < int(r.right); ++x)
        for (int y = int(r.top); y < int(r.bottom); ++y)
            if (inked(shot.at(x, y), ground)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

// Under the product's look: the title stands out, the rows lie on grounds
// that alternate, every label's words end right before its widget, and a
// menu shows the arrow of a list.
TEST(SettingsPanel, EachWidgetStandsBesideItsLabelOnStripedRows) {
    SettingsRig rig;
    ASSERT_TRUE(rig.win.useDefaultSkin());
    std::optional<Rgba> previous;
    int stripes = 0;
    for (std::size_t row = 1; row <= 12; ++row) {
        SCOPED_TRACE(rig.panel.row(row).label->text());
        rig.reveal(row);
        // The picture and the rectangles below are all taken after the same scroll. Taking either
        // before reveal() would make the coordinates point at another row's pixels.
        TestImage const shot = rig.win.shot("settings-striped");
        KRUi::Rect const label = onFrame(*rig.panel.row(row).label);
        KRUi::Rect const box = onFrame(rig.widget(row));
        // The row's ground, right of everything in it.
        Rgba const ground = shot.at(int(onFrame(rig.panel).right) - 30, int(label.center().y));
        if (previous && *previous != ground) ++stripes;
        previous = ground;
        // Two pixels are cut from the top and bottom of the band so that the edges of the
        // neighbouring stripes are not read as ink. The last inked column is where the words end,
        // which can lie well left or right of where the label's rectangle would suggest.
        int const wordsEnd = inkColumns(shot, KRUi::Rect(label.left, label.top + 2, label.right, label.bottom - 2), ground).second;
        int const boxStart = inkColumns(shot, box, ground).first;
        ASSERT_GE(wordsEnd, 0) << "the label shows no words";
        ASSERT_GE(boxStart, 0) << "the check box shows nothing";
        EXPECT_LE(boxStart - wordsEnd, 24) << "the check box stands apart from its label";
    }
    // The first row has nothing to be compared with, so twelve rows make eleven pairs, and the
    // count reaches 11 only when each pair differs.
    EXPECT_EQ(stripes, 11) << "every row's ground differs from the row above";
    // Nothing sticks out or is squeezed, and every text reads, as the whole
    // window's check has it.
    std::vector<windowcheck::Finding> found;
    std::set<std::string> seen;
    windowcheck::layoutFaults(rig.panel, rig.win.size.x, found);
    windowcheck::pictureFaults(rig.panel, rig.win.shot("settings-striped"), found, seen);
    // Both checks append to the same list, and ADD_FAILURE does not stop the test, so one run
    // reports every finding.
    for (auto const& f : found) ADD_FAILURE() << f.key << ": " << f.problem;

    // The title's capitals stand taller than a row's.
    rig.panel.row(1).label->makeVisible();
    TestImage const shot = rig.win.shot("settings-striped");
    // Measures the inked height inside a component, taking the ground from its top right corner,
    // where no letter is expected. Ink from y = 40 to y = 49 gives 9, and no ink gives -1 - -1 =
    // 0, so a title that draws nothing fails the comparison below. It reads the picture just
    // taken, so the components must not scroll in between.
    auto height = [&](KRUi::Component const& c) {
        KRUi::Rect const r = onFrame(c);
        Rgba const ground = shot.at(int(r.right) - 1, int(r.top) + 1);
        int top = -1, bottom = -1;
        for (int y = int(r.top); y < int(r.bottom); ++y)
            for (int x = int(r.left); x < int(r.right); ++x)
                if (inked(shot.at(x, y), ground)) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return bottom - top;
    };
    KRUi::Component const* title = nullptr;
    // Only the panel's direct children are searched. The title has no row number, so its text is
    // what identifies it.
    for (auto const& c : rig.panel.children())
        if (auto* l = dynamic_cast<KRUi::Label*>(c.get()); l && l->text() == "Settings") title = l;
    ASSERT_NE(title, nullptr);
    EXPECT_GT(height(*title), height(*rig.panel.row(1).label));

    // A menu's arrow: ink at its right end, where no word of its choice reaches.
    rig.reveal(13);
    TestImage const menus = rig.win.shot("settings-menus");
    KRUi::Rect const m = onFrame(rig.widget(13));
    // The menu's own face colour is sampled just inside its top right corner, because the ground
    // of the row around it may differ. The strip searched next is 17 columns wide; text running
    // through it could span up to 16, so the limit of 10 tells an arrow from words.
    Rgba const face = menus.at(int(m.right) - 3, int(m.top) + 3);
    auto const [from, to] = inkColumns(menus, KRUi::Rect(m.right - 20, m.top + 3, m.right - 3, m.bottom - 3), face);
    EXPECT_GE(from, 0) << "the menu shows no arrow";
    EXPECT_LE(to - from, 10);
}

TEST(SettingsPanel, EveryMenuChecksTheChoiceItShows) {
    SettingsRig rig;
    // These are the rows that the table of the first test marks as Menu; a new menu row belongs in
    // both lists.
    for (std::size_t row : {13u, 14u, 21u, 25u, 28u, 34u, 36u, 39u, 41u, 42u, 43u}) {
        SCOPED_TRACE(rig.panel.row(row).label->text());
        rig.reveal(row);
        std::vector<std::string> checked;
        // The answer is scripted before the click that opens the pop-up. Its path is empty, so it
        // names no entry to choose and only collects the titles of the checked items.
        qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) {
                                                  for (NSMenuItem const* item : m.items)
                                                      if (item->state == NSControlStateValueOn) checked.push_back(item->title);
                                              }});
        rig.click(rig.widget(row));
        // Comparing the whole list demands exactly one checked entry: none, two, or one with
        // another title all fail.
        EXPECT_EQ(checked, std::vector<std::string>{rig.shown(row)});
    }
}

TEST(SettingsPanel, EachCheckBoxMenuAndNumberEditIsOneUndoStep) {
    SettingsRig rig;
    QX::Settings& s = rig.ui.settings();
    struct Case {
        char const* what;
        std::size_t row;
        std::vector<std::string> menu; // a menu's choice; empty: the action below
        std::string typed;             // a number typed in; empty: a click
        std::function<std::string(QX::Settings const&)> stored;
        std::string before, after;
    };
    // Both quality settings go into one string, so the change from "0/0" to "0/6" also proves that
    // the render quality menu leaves the default quality alone.
    auto quality = [](QX::Settings const& x) {
        return std::to_string(x.quality.value()) + "/" + std::to_string(x.renderQuality.value());
    };
    // Numbers beyond a field's range are expected to stop at its top: 9 becomes 6, 250 becomes 100
    // and 300 becomes 127. Merely narrowing 300 to eight bits would give 44, so that case also
    // shows the limit is applied first. Equal before and after values mean that no undo step is
    // expected.
    Case const cases[] = {
        {"a check box", 1, {}, "", [](auto const& x) { return std::string(x.saveAllWavesInFXB ? "on" : "off"); }, "off", "on"},
        {"a menu", 43, {"Offline 2"}, "", quality, "0/0", "0/6"},
        {"the UI size", 36, {"1920x1080"}, "",
         [](auto const& x) {
             // The size is packed into 32 bits with the width in the upper half. 1920x1080 is
             // stored as 0x07800438: shifting right by 16 gives 0x780, which is 1920, and the mask
             // leaves 0x438, which is 1080.
             auto const v = std::uint32_t(x.uiSize.value());
             return std::to_string(v >> 16) + "x" + std::to_string(v & 0xFFFF);
         },
         "1280x1024", "1920x1080"},
        {"the knob mode", 39, {"Linear"}, "", [](auto const& x) { return std::to_string(int(x.knobMode)); }, "0", "2"},
        {"an octave offset past its top", 22, {}, "9", [](auto const& x) { return std::to_string(x.octaveOffset.value()); },
         "0", "6"},
        {"an undo size past its top", 40, {}, "250", [](auto const& x) { return std::to_string(x.undoQueueSize.value()); },
         "50", "100"},
        {"a key past the keyboard", 19, {}, "300",
         [](auto const& x) { return std::to_string(x.autoMapLowKey.value()); }, "36", "127"},
        {"text that is no number", 16, {}, "many", [](auto const& x) { return std::to_string(x.fixedKeyRange.value()); },
         "1", "1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        rig.defaults.reset(rig.ui);
        rig.win.run();
        // The cases share one rig, so the history is emptied after the reset has settled.
        // Otherwise steps from the previous case would enter the count below.
        rig.queue().clear();
        ASSERT_EQ(c.stored(s), c.before);
        std::string const shownBefore = rig.shown(c.row);
        if (!c.menu.empty()) {
            rig.reveal(c.row);
            // The answer has to be waiting before the click, since the pop-up menu opens within
            // it.
            answerMenu(c.menu);
            rig.click(rig.widget(c.row));
        } else if (!c.typed.empty()) {
            rig.typeInto(c.row, c.typed);
        } else {
            rig.reveal(c.row);
            rig.click(rig.widget(c.row));
        }
        EXPECT_EQ(c.stored(s), c.after);
        bool const changed = c.before != c.after;
        EXPECT_EQ(rig.queue().size(), changed ? 1u : 0u);
        // With no step recorded there is nothing to undo, so the rest of the loop would not apply.
        if (!changed) continue;
        rig.win.run();
        // This only asks that the text changed; the exact value has been checked on the stored
        // setting. After the undo the text is compared in full.
        EXPECT_NE(rig.shown(c.row), shownBefore) << "the widget follows";
        rig.queue().undo();
        rig.win.run();
        EXPECT_EQ(c.stored(s), c.before);
        EXPECT_EQ(rig.shown(c.row), shownBefore) << "the widget follows the undo";
    }
}

TEST(SettingsPanel, ThePeakPathTypedIsNoStepAndAFolderChosenIsOne) {
    SettingsRig rig;
    QX::Settings& s = rig.ui.settings();
    // The cast is unchecked and relies on the path field being the first widget of the row.
    auto& field = static_cast<KRUi::TextField&>(rig.widget(35, 0));
    KRUi::Component& browse = rig.widget(35, 1);
    EXPECT_EQ(browse.styleid(), "browse");
    rig.reveal(35);

    rig.click(field);
    rig.win.key(u'a', 0, NSEventModifierFlagCommand);
    rig.win.driver.type(rig.win.window, rig.dir.path().string());
    rig.win.key(13, 36);
    rig.win.run();
    EXPECT_EQ(s.peaksFolder, rig.dir.path().string());
    EXPECT_EQ(rig.queue().size(), 0u);

    fs::create_directories(rig.dir / "peaks");
    std::string const chosen = (rig.dir / "peaks").string();
    // The second argument false cancels the folder dialog. The cancelled choice comes first, while
    // the typed path is still stored, so a path taken over by mistake would show up as a
    // difference.
    answerFolder({chosen}, false);
    rig.click(browse);
    EXPECT_EQ(s.peaksFolder, rig.dir.path().string()) << "a cancelled choice";
    EXPECT_EQ(rig.queue().size(), 0u);
    answerFolder({chosen});
    rig.click(browse);
    EXPECT_EQ(s.peaksFolder, chosen);
    EXPECT_EQ(rig.queue().size(), 1u);
    // The setting is right as soon as the click returns, but the field is read only after the
    // event loop has had a moment to pass the new path on.
    rig.win.driver.run(0.1);
    EXPECT_EQ(field.text(), chosen);
    rig.queue().undo();
    // Undo returns to the typed path and not to the default. Typing adds no step of its own, yet
    // the step of the chosen folder remembers what was stored before it.
    EXPECT_EQ(s.peaksFolder, rig.dir.path().string());
}

TEST(SettingsPanel, TheBufferSizeChangesAfterItsQuestionAndForgetsTheHistory) {
    struct Row {
        std::uint64_t stored;
        std::optional<std::size_t> row;
    } const rows[] = {{4096, 0}, {4097, 1}, {10000, 2}, {16384, 3}, {0, std::nullopt}, {20480, std::nullopt}};
    // A size between two choices goes to the next larger one: 4097 lies above 4096 and gives row
    // 1, which is 8192, and 10000 lies above 8192 and gives row 2. Zero and sizes beyond the last
    // choice, such as 20480, have no row.
    for (Row const& r : rows) EXPECT_EQ(Panel::bufferRow(r.stored), r.row) << r.stored;

    SettingsRig rig;
    Alerts alerts;
    QX::Settings& s = rig.ui.settings();
    KRUi::Dropdown& choice = rig.panel.bufferChoice();
    EXPECT_EQ(choice.selection()->lastSelected(), 0u);
    rig.reveal(44);
    rig.ui.queue().clear();
    // The offset gets a known value outside any edit and is then changed to 4 inside one. That
    // leaves exactly one step in the history once the scope closes, so it can be seen whether the
    // buffer size change clears it.
    rig.bank().xctrl[0].offset = 3;
    {
        QX::Ui::Editing edit(rig.ui, QX::Ui::Editor::State::XControls);
        rig.bank().xctrl[0].offset = 4;
    }
    ASSERT_EQ(rig.queue().size(), 1u);

    // The answer is set before the wheel turns, because the turn itself raises the question.
    // Cancelling must put the selection back on row 0; the second turn relies on that to reach
    // 8192 again.
    alerts.answer("Cancel");
    rig.win.wheel(centre(choice), -1); // one row down: 8192
    rig.win.run();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Change DFD buffer size");
    EXPECT_EQ(alerts.shown[0].text, "Change DFD buffer size? This will clear undo queue and kill all sounds.");
    EXPECT_EQ(s.dfdBufferSize, 4096u);
    EXPECT_EQ(rig.queue().size(), 1u);
    EXPECT_EQ(choice.selection()->lastSelected(), 0u) << "the field shows the stored size again";

    alerts.answer("Yes");
    rig.win.wheel(centre(choice), -1); // one row down: 8192
    rig.win.run();
    EXPECT_EQ(s.dfdBufferSize, 8192u);
    EXPECT_EQ(rig.queue().size(), 0u);
    EXPECT_EQ(choice.text(), "8192");
    s.dfdBufferSize = 4096;
}

TEST(SettingsPanel, AChosenSkinRepaintsTheWindowAndIsKeptWhenItLoads) {
    // Skins the user put in the instance's skins folder.
    editorfixture::EditorRig probe;
    // The files are written before the rigs under test are built. Those rigs scan for skins
    // themselves and are expected to find the files, so the test depends on the instances using
    // the same folder.
    fs::path const skins = fs::path(probe.q->appDir.str()) / "skins";
    fs::create_directories(skins);
    std::ofstream(skins / "Ember.skin") << "@import \"@default\";\n#setup-panel { background: #c04020; }\n";
    // Imports after a rule are a syntax error: the sheet does not load.
    std::ofstream(skins / "Broken.skin") << "#setup-panel { background: #000; }\n@import \"@default\";\n";
    probe.editor().view().scanSkins();

    SettingsRig rig;
    rig.ui.view().scanSkins();
    QX::Settings& s = rig.ui.settings();
    KRUi::Dropdown& choice = rig.panel.skinChoice();
    auto const& names = rig.ui.view().skins();
    // A skin's row in the chooser is its index in the list of names. For a missing name std::find
    // returns the end, so the result equals names.size(), which the ASSERT_LT checks below catch.
    auto row = [&](std::string const& n) {
        return KRUi::Row(std::find(names.begin(), names.end(), n) - names.begin());
    };
    ASSERT_LT(row("Ember.skin"), names.size());
    ASSERT_LT(row("Broken.skin"), names.size());
    EXPECT_EQ(choice.selection()->lastSelected(), row("default.skin"));

    // A point of the page's own ground, right of its buttons.
    KRUi::Button const& save = rig.page->saveButton();
    Point const ground(onFrame(save).right + 40, centre(save).y);
    auto ember = [](Rgba p) { return nearColor(p, Rgba{0xc0, 0x40, 0x20, 0xff}); };
    TestImage const before = rig.win.shot("settings-skin-before");
    // Without this check the colour found later could have been there from the start.
    EXPECT_FALSE(ember(before.at(int(ground.x), int(ground.y))));

    rig.reveal(37);
    wheelTo(rig.win, choice, row("Ember.skin"));
    rig.win.run();
    TestImage const after = rig.win.shot("settings-skin-after");
    EXPECT_TRUE(ember(after.at(int(ground.x), int(ground.y))));
    EXPECT_EQ(rig.ui.view().skinName(), "Ember.skin");
    EXPECT_EQ(s.skin, "Ember.skin");
    EXPECT_TRUE(bool(s.skinFileVerified));
    EXPECT_EQ(rig.queue().size(), 0u) << "a skin is no undo step";

    // A skin that does not load leaves the window on the fallback skin and
    // the settings as they were.
    SettingsRig broken;
    broken.ui.view().scanSkins();
    QX::Settings& t = broken.ui.settings();
    broken.reveal(37);
    KRUi::Dropdown& other = broken.panel.skinChoice();
    // The row comes from the first rig's list, so both windows have to list the skins in the same
    // order.
    KRUi::Row const bad = row("Broken.skin");
    KRUi::Row const start = other.selection()->lastSelected();
    // One notch short of it, then onto it.
    if (bad > start + 1) wheelTo(broken.win, other, bad - 1);
    // This is the approach from the other side: with start 5 and bad 3 it stops on 4, while start
    // 0 and bad 3 stop on 2 above. When the start is already next to the bad row, neither line
    // moves the wheel.
    if (bad + 1 < start) wheelTo(broken.win, other, bad + 1);
    broken.win.run();
    // These are read after the approach, because a skin that loads on the way is stored in the
    // settings too.
    std::string const kept = t.skin;
    bool const verified = bool(t.skinFileVerified);
    // The notch onto it: the chooser does not stay there.
    broken.win.wheel(centre(other), other.selection()->lastSelected() < bad ? -1 : 1);
    broken.win.run();
    EXPECT_EQ(broken.ui.view().skinName(), broken.ui.view().defaultSkinName());
    EXPECT_EQ(t.skin, kept);
    EXPECT_EQ(bool(t.skinFileVerified), verified);
    // After the failure the window's skin and the stored one can differ, so the chooser is
    // compared with what the window wears and not with the setting.
    EXPECT_EQ(other.selection()->lastSelected(), row(broken.ui.view().skinName()))
        << "the chooser names a skin the window does not wear";
    broken.win.shot("settings-skin-fallback");
}

namespace {

// The key rows show keys as the page's own settings say, at once when one
// of those settings changes.
TEST(SettingsPanel, KeyRowsFollowTheKeyDisplaySettings) {
    SettingsRig rig;
    QX::Settings& s = rig.ui.settings();
    struct Case {
        char const* what;
        bool numbers;
        int offset;
        std::string low, high; // rows 19 and 20
    } const cases[] = {
        {"names", false, 0, keyText(36), keyText(127)},
        {"numbers", true, 0, "36", "127"},
        {"names an octave up", false, 1, "", ""},
    };
    // The settings are not reset between the cases, so each case writes both fields; the last one
    // turns the numbers off again.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The fields are changed inside an edit of the Settings state, and the scope ends
            // before the window runs, so the rows have been told of the change when they are read.
            QX::Ui::Editing edit(rig.ui, QX::Ui::Editor::State::Settings);
            s.midiKeysAsNumbers = c.numbers;
            s.octaveOffset = std::int8_t(c.offset);
        }
        rig.win.run();
        if (!c.low.empty()) {
            EXPECT_EQ(rig.shown(19), c.low);
            EXPECT_EQ(rig.shown(20), c.high);
        } else {
            // An empty expectation marks a case whose name is not spelled out. The row must then
            // differ from both the name without an offset and the plain number.
            EXPECT_NE(rig.shown(19), keyText(36));
            EXPECT_NE(rig.shown(19), "36");
        }
    }
}

// Each skin is one choice, the default one first, wherever its file lies.
TEST(SettingsPanel, TheSkinChooserListsEachSkinOnce) {
    SettingsRig rig;
    // The default skin's own file in a skins folder, as the bundle has it,
    // and a skin of the user's in two of the folders searched.
    fs::path const skins = fs::path(rig.q->appDir.str()) / "skins";
    fs::create_directories(skins / "more");
    std::ofstream(skins / "default.skin") << "@import \"@default\";\n";
    std::ofstream(skins / "Twice.skin") << "@import \"@default\";\n";
    std::ofstream(skins / "more" / "Twice.skin") << "@import \"@default\";\n";
    rig.ui.view().scanSkins();
    auto const& names = rig.ui.view().skins();
    // Asserted rather than expected, because front() on an empty vector is undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), rig.ui.view().defaultSkinName());
    // Sorting works on a copy, as names is the view's own list and its order is the order of the
    // rows. Once sorted, equal names are neighbours, which is what adjacent_find looks for.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a skin is listed twice";
    EXPECT_NE(std::find(names.begin(), names.end(), "Twice.skin"), names.end());
    // Files left here would turn up in a later scan of the same folder. Only what this test wrote
    // is removed, and the skins folder itself stays.
    fs::remove(skins / "default.skin");
    fs::remove(skins / "Twice.skin");
    fs::remove_all(skins / "more");
}

} // namespace
