// The strip's program side as a user meets it: the chooser lists the
// bank's programs (with numbers and modified marks when asked), stepping
// it changes the slot's program as one undo step, program files dropped
// anywhere on the strip become the slot's program, and the command buttons
// and slot menu follow whether the slot has a program and whether it has
// unsaved changes.
#include "tests/editor/slots/slotstripfixture.h"

#include "editor/transfer/preview.h"
#include "editor/slots/slotstripprograms.h"
#include "editor/widgets/valuemenus.h"
#include "sampler/formats/saver.h"
#include "sampler/performance.h"
#include "sampler/program.h"
#include "sampler/settings.h"
#include "ui/button.h"
#include "ui/dropdown.h"
#include "ui/panel.h"
#include "ui/textedit.h"

using namespace slotstripfixture;

namespace {

using editorfixture::BankImage;

// What the chooser's rows read: the prefix, the name and the mark, or the
// name alone when the drop-down draws the row itself.
std::string rowText(StripRig& r, KRUi::Row row) {
    KRUi::Dropdown& dropdown = r.strip->chooser().dropdown();
    KRUi::Value const value = dropdown.model()->value(row);
    auto cells = QX::Ui::slotstrip::program_cells(r.slot);
    auto component = cells->editorComponent(dropdown, value, row, false);
    if (!component) return value.text();
    auto& field = dynamic_cast<KRUi::PrefixTextField&>(*component);
    std::string text = field.digits() ? field.prefixText() + " " : "";
    return text + field.text() + (field.marked() ? "*" : "");
}

std::string saveProgram(StripRig& r, QX::Program& program, std::string const& name) {
    std::string const path = (r.dir / name).string();
    QX::Saver saver(r.bank(), QX::SaveFilter::always(), false);
    saver.save(program, KRLib::FS::Filename(path));
    return path;
}

// Buttons by style id, in the order of the strip.
bool enabled(StripRig& r, char const* id) { return r.control<KRUi::Button>(id).enabled(); }

// The slot menu's entries by title with their enabled state, as the pop-up
// shows them on a secondary press on the strip.
std::map<std::string, bool> menuEntries(StripRig& r, KRUi::Point at) {
    std::map<std::string, bool> entries;
    qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu& m) {
                                              for (NSMenuItem* item : m.items)
                                                  if (!item->separator) entries[item->title] = item->enabled;
                                          }});
    r.win.click(at, 0, appkit::Driver::Right);
    r.win.run();
    EXPECT_EQ(qxpanels::pending(), 0u);
    qxpanels::clearScript();
    return entries;
}

// A point of the strip that no control covers: the spacer before the knobs.
KRUi::Point emptyArea(StripRig& r) {
    for (auto const& c : r.strip->children())
        if (dynamic_cast<KRUi::HSpacer*>(c.get()) && c->area().left > r.strip->chooser().area().right - 1)
            return middle(*c);
    throw std::runtime_error("no free area");
}

} // namespace

TEST(SlotStripPrograms, ChooserListsTheBanksProgramsWithNumbersAndMarks) {
    StripRig r;
    auto& programs = r.bank().programs;
    QX::Saver saver(r.bank(), QX::SaveFilter::always(), false);
    for (auto const& p : programs) saver.save(*p, KRLib::FS::Filename((r.dir / (p->name + ".qxprog")).string()));
    ASSERT_FALSE(programs[0]->modified());
    programs[1]->touch();
    ASSERT_TRUE(programs[1]->modified());
    EXPECT_EQ(r.strip->chooser().dropdown().model()->rows(), programs.size());
    struct Case {
        bool numbers;
        KRUi::Row row;
        std::string text;
    };
    Case const cases[] = {
        {false, 0, "Sines"}, {false, 1, "Second*"}, {true, 0, "000: Sines"}, {true, 1, "001: Second*"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        r.editor().settings().showProgramNumbers = c.numbers;
        EXPECT_EQ(rowText(r, c.row), c.text);
    }
    // The 128th program reads 127.
    for (int i = 0; i < 126; ++i) r.bank().add(KRLib::make_ref<QX::Program>());
    r.bank().programs.back()->name = "Last";
    EXPECT_EQ(rowText(r, 127), "127: Last");
    EXPECT_EQ(r.strip->chooser().dropdown().model()->value(0).text(), "Sines");
    EXPECT_THROW(r.strip->chooser().dropdown().model()->value(1000), std::out_of_range);
}

// A change of the setting redraws the slot's row: the list tells its
// listeners about the selected row.
TEST(SlotStripPrograms, ASettingsEditRedrawsTheSelectedRow) {
    StripRig r;
    std::vector<KRUi::Row> changed;
    KRLib::notification_registration const registration = r.strip->chooser().dropdown().model()->listeners().add([&](KRUi::ListModelEvent const& e) {
        if (e.code == KRUi::ListModel::Changed) changed.push_back(e.row);
    });
    {
        QX::Ui::Editing settings(r.editor(), QX::Ui::Editor::State::Settings);
        r.editor().settings().showProgramNumbers = true;
    }
    r.editor().notify(QX::Ui::Editor::State::Settings, QX::Ui::Editor::EditChange);
    r.editor().notify(QX::Ui::Editor::State::Sound, QX::Ui::Editor::EditChange);
    ASSERT_FALSE(changed.empty());
    for (KRUi::Row row : changed) EXPECT_EQ(row, 0u);
}

// Stepping the chooser to the next row makes that program the slot's, as
// one undo step of the slot, and the instance plays it; undo comes back.
TEST(SlotStripPrograms, SteppingTheChooserChangesTheSlotsProgram) {
    StripRig r;
    BankImage const before(r.bank());
    QX::ProgramRef const sines = r.programSlot().program;
    EXPECT_GT(rms(r.play()), 0.01);
    r.click(*r.strip->chooser().downButton());
    EXPECT_EQ(r.programSlot().program.get(), r.bank().programs[1].get());
    EXPECT_EQ(r.slot.programs.anchor(), 1u);
    EXPECT_EQ(r.steps(), 1u);
    // "Second" has no regions: nothing sounds.
    EXPECT_LT(rms(r.play()), 1e-4);
    r.queue().undo();
    r.idle();
    EXPECT_EQ(r.programSlot().program.get(), sines.get());
    EXPECT_EQ(r.slot.programs.anchor(), 0u);
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
    EXPECT_EQ(r.strip->chooser().dropdown().text(), "Sines");
}

// Renaming a program through the list is one step of the program.
TEST(SlotStripPrograms, RenamingThroughTheListIsOneStep) {
    StripRig r;
    BankImage const before(r.bank());
    r.strip->chooser().dropdown().model()->value(KRUi::Value(std::string("Bells")), 0);
    EXPECT_EQ(r.bank().programs[0]->name, "Bells");
    EXPECT_EQ(r.steps(), 1u);
    r.queue().undo();
    r.idle();
    EXPECT_EQ(r.bank().programs[0]->name, "Sines");
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// Program files dropped on the strip load into the bank, and the first
// becomes the slot's program, in one undo step; a drop on a child reaches
// the same road; other files are not taken.
TEST(SlotStripPrograms, DroppedProgramFilesBecomeTheSlotsProgram) {
    StripRig r;
    r.editor().settings().loadExistingPrograms.value(0);
    std::string const first = saveProgram(r, *r.bank().programs[0], "dropped-one.qxprog");
    std::string const second = saveProgram(r, *r.bank().programs[1], "dropped-two.qxprog");
    std::string const wave = r.wave("other.wav");
    BankImage const before(r.bank());
    std::size_t const programs = r.bank().programs.size();

    struct Drop {
        std::vector<std::string> files;
        KRUi::Component* target;
        bool taken;
    };
    Drop const drops[] = {
        {{wave}, r.strip, false},
        {{first, second}, r.strip, true},
        {{second}, &r.strip->chooser(), true},
    };
    for (Drop const& d : drops) {
        SCOPED_TRACE(d.files.front());
        std::size_t const steps = r.steps();
        // Each program and its waves are in the bank already: the person
        // loads them again, whatever is asked.
        for (int i = 0; i < 8; ++i) qxpanels::script(qxpanels::AlertAnswer{"Yes", false, {}});
        r.win.driver.beginDrag(transferfixture::filesDrag(d.files), NSDragOperationCopy);
        Point const at = d.target == r.strip ? emptyArea(r) : middle(*d.target);
        r.win.driver.dragOver(r.win.window, NSMakePoint(at.x, at.y));
        NSUInteger const op = r.win.driver.dragDrop();
        r.win.run();
        qxpanels::clearScript();
        if (!d.taken) {
            EXPECT_EQ(op, NSDragOperationNone);
            EXPECT_EQ(r.steps(), steps);
            continue;
        }
        EXPECT_NE(op, NSDragOperationNone);
        ASSERT_EQ(r.steps(), steps + 1);
        QX::ProgramRef const& now = r.programSlot().program;
        EXPECT_NE(std::find(r.bank().programs.begin(), r.bank().programs.end(), now), r.bank().programs.end());
        EXPECT_EQ(r.slot.programs.value(r.slot.programs.anchor()).get(), now.get());
    }
    // Two files, then one: three programs more, the last drop's is the slot's.
    EXPECT_EQ(r.bank().programs.size(), programs + 3);
    EXPECT_EQ(r.programSlot().program.get(), r.bank().programs.back().get());
    r.queue().undo();
    r.queue().undo();
    r.idle();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// The buttons start with the state of their conditions and follow them:
// "save" only while the program has unsaved changes, without a click.
TEST(SlotStripPrograms, SaveFollowsUnsavedChanges) {
    StripRig r;
    std::string const path = (r.dir / "Sines.qxprog").string();
    qxpanels::script(qxpanels::FileAnswer{{path}, true, {}});
    r.click(r.control<KRUi::Button>("save-as"));
    EXPECT_EQ(qxpanels::pending(), 0u);
    r.idle();
    ASSERT_FALSE(r.bank().programs[0]->modified());
    EXPECT_FALSE(enabled(r, "save"));
    for (char const* id : {"new", "duplicate", "load", "save-as", "delete"}) EXPECT_TRUE(enabled(r, id)) << id;
    EXPECT_FALSE(menuEntries(r, emptyArea(r)).at("Save program"));

    r.strip->chooser().dropdown().model()->value(KRUi::Value(std::string("Edited")), 0);
    EXPECT_TRUE(enabled(r, "save"));
    EXPECT_TRUE(menuEntries(r, emptyArea(r)).at("Save program"));
    r.click(r.control<KRUi::Button>("save"));
    r.idle();
    EXPECT_FALSE(enabled(r, "save"));
}

// A slot without a program: what needs one is disabled, "Save program as"
// in the menu is not.
TEST(SlotStripPrograms, ASlotWithoutProgramDisablesWhatNeedsOne) {
    StripRig r(false);
    EXPECT_TRUE(r.slot.programs.empty());
    EXPECT_EQ(r.strip->chooser().dropdown().selection()->lowSelected(), KRUi::NoRow);
    EXPECT_EQ(r.strip->chooser().dropdown().selection()->highSelected(), KRUi::NoRow);
    for (char const* id : {"duplicate", "save-as", "delete"}) EXPECT_FALSE(enabled(r, id)) << id;
    for (char const* id : {"new", "load"}) EXPECT_TRUE(enabled(r, id)) << id;
    auto const entries = menuEntries(r, emptyArea(r));
    std::map<std::string, bool> const expected{
        {"New program", true},          {"Load program", true},          {"Save program", false},
        {"Save program as", true},      {"Duplicate program", false},    {"Delete program", false},
        {"Duplicate program slot", true}, {"Delete program slot", true}, {"New program slot", true}};
    EXPECT_EQ(entries, expected);

    // "new" makes "New Program" the slot's program; the buttons follow.
    r.click(r.control<KRUi::Button>("new"));
    EXPECT_EQ(r.programSlot().program->name, "New Program");
    EXPECT_EQ(r.bank().programs.back().get(), r.programSlot().program.get());
    for (char const* id : {"duplicate", "save-as", "delete"}) EXPECT_TRUE(enabled(r, id)) << id;
}

// The slot menu opens on a press of any button on its face, once; a
// secondary press on the strip opens it at the pointer.
TEST(SlotStripPrograms, SlotMenuOpensFromItsFaceAndTheStrip) {
    StripRig r;
    int shown = 0;
    for (int i = 0; i < 2; ++i) qxpanels::script(qxpanels::MenuAnswer{{}, [&](NSMenu&) { ++shown; }});
    r.click(r.strip->slotMenu(), appkit::Driver::Right);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(qxpanels::pending(), 1u);
    qxpanels::clearScript();
    // Chosen from the strip's pop-up: a new slot joins the performance.
    std::size_t const slots = r.bank().current->slots.size();
    qxpanels::script(qxpanels::MenuAnswer{{"New program slot"}, {}});
    Point const at = emptyArea(r);
    r.win.click(at, 0, appkit::Driver::Right);
    r.win.run();
    EXPECT_EQ(qxpanels::pending(), 0u);
    EXPECT_EQ(r.bank().current->slots.size(), slots + 1);
}

// With the strip focused, forward delete (alone or with the shortcut
// modifier) deletes the selected slot; backspace does nothing.
TEST(SlotStripPrograms, ForwardDeleteDeletesTheSelectedSlot) {
    struct Key {
        char16_t ch;
        unsigned short code;
        NSUInteger mods;
        bool deletes;
    };
    Key const keys[] = {{0xF728, 117, 0, true}, {0xF728, 117, NSEventModifierFlagCommand, true}, {8, 51, 0, false}};
    for (Key const& k : keys) {
        SCOPED_TRACE(int(k.mods));
        StripRig r;
        auto& slots = r.bank().current->slots;
        slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(3), r.bank().programs[1], 0));
        r.editor().ss().reset(slots);
        r.editor().ss().insert_at(0, true);
        r.win.click(emptyArea(r));
        r.win.run();
        ASSERT_TRUE(r.strip->hasFocus());
        r.win.key(k.ch, k.code, k.mods);
        r.win.run();
        EXPECT_EQ(slots.size(), k.deletes ? 1u : 2u);
    }
}

// While the program slot is the preview target, the active slot's chooser
// is outlined; once it is not, the outline goes with the next event.
TEST(SlotStripPrograms, ChooserOutlinesThePreviewTarget) {
    StripRig r;
    QX::Ui::Preview& preview = r.editor().preview();
    preview.preload(true);
    preview.reset(QX::Ui::Preview::Target::Slot);
    r.win.shot("slotstrip-preview");
    EXPECT_TRUE(r.strip->chooser().outlined());
    preview.reset(QX::Ui::Preview::Target::Regions);
    r.win.shot("slotstrip-no-preview");
    EXPECT_FALSE(r.strip->chooser().outlined());
    preview.preload(false);
}

// The whole strip as a person sees it; the cells the layout gives: the
// name under the icon, the sliders under the knobs, the third send in the
// last row.
TEST(SlotStripPrograms, StripPicture) {
    StripRig r;
    r.programSlot().name = "Strings";
    r.idle();
    TestImage const shot = r.win.shot("slotstrip");
    EXPECT_GT(countPixels(shot, Rect(0, 0, StripRig::Width, StripRig::Height), isInk), 200);
    auto below = [](KRUi::Component const& upper, KRUi::Component const& lower) {
        Rect const u = upper.area(), l = lower.area();
        return l.top >= u.top && l.left < u.right && u.left < l.right;
    };
    KRUi::Component& icon = *r.strip->children().front();
    EXPECT_TRUE(below(icon, r.control<KRUi::TextField>("slot-name")));
    EXPECT_TRUE(below(r.control("slot-volume", 0), r.control("slot-volume", 1)));
    EXPECT_TRUE(below(r.control("slot-pan", 0), r.control("slot-pan", 1)));
    Rect const first = r.control("send-dest", 0).area(), third = r.control("send-dest", 2).area();
    EXPECT_GT(third.top, first.bottom);
    EXPECT_EQ(r.strip->chooser().tag(), SlotEditor2::ChooserTag);
}
