// MIDI key and velocity fields in the editor window: keys shown and read by
// the user's note settings, and values learnt from played notes while the
// "midiEditMode" setting lets the field listen.
#include "editor/window/midieditor.h"

#include "editor/editorview.h"
#include "editor/window/midiselect.h"
#include "plugin/uikit/paramvaluemodels.h"
#include "sampler/settings.h"
#include "tests/editor/editorfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/textattributes.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace QX::Ui;
namespace Midi = ZEZuvu::Midi;

namespace {

constexpr KRUi::Rect KeyArea{20, 700, 100, 722};
constexpr KRUi::Rect VelocityArea{120, 700, 200, 722};
constexpr KRUi::Rect OtherArea{220, 700, 300, 722};

KRUi::Point centre(KRUi::Rect r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Two fields and a plain text field to take the focus away, shown in the
// editor object's own window.
struct FieldRig : editorfixture::EditorRig {
    Ui& ui = editor();
    // The values outlive the window, whose closing reads its fields.
    MidiKey key{60};
    MidiVelocity velocity{64};
    WidgetWindow win{ui.view().implSize()};
    MidiEditor* keyField = nullptr;
    MidiEditor* velocityField = nullptr;

    explicit FieldRig(int editMode = 1, int octaveOffset = 0, bool asNumbers = false) {
        QX::Settings& s = ui.settings();
        s.midiEditMode = QX::Settings::MIDIEditMode(editMode);
        s.octaveOffset = octaveOffset;
        s.midiKeysAsNumbers = asNumbers;
        win.frame = std::exchange(ui.view().frame, {});
        keyField = &win.put(KRLib::make_ref<MidiEditor>(ZEZuvu::Uix::param_model(key), 4, KRUi::TextFlag::EditOnDoubleClick), KeyArea);
        velocityField = &win.put(KRLib::make_ref<MidiEditor>(ZEZuvu::Uix::param_model(velocity), 4, KRUi::TextFlag::EditOnDoubleClick), VelocityArea);
        win.put(KRLib::make_ref<KRUi::TextField>(4), OtherArea);
        win.open();
        win.run();
    }
    // The instance keeps its settings in the user's settings file.
    ~FieldRig() {
        QX::Settings& s = ui.settings();
        s.midiEditMode = QX::Settings::MIDIEditMode(1);
        s.octaveOffset = 0;
        s.midiKeysAsNumbers = false;
    }

    // The host plays a note; the idle tick hands it to what listens.
    void play(int key, int velocity) {
        ZEZuvu::MidiEvent e(Midi::Data(Midi::Msg::NoteOn, Midi::Channel(0), key, velocity), 0);
        {
            std::lock_guard lock(q->processLock);
            q->process(&e, 1);
        }
        ui.midiSelect().onIdle();
        win.run();
    }
    void click(KRUi::Rect r, NSInteger clicks = 1) {
        win.click(centre(r), 0, appkit::Driver::Left, clicks);
        win.run();
    }
    void returnKey() {
        win.key(13, 36);
        win.run();
    }
};

} // namespace

TEST(MidiEditor, KeysShowAndReadByTheNoteSettings) {
    struct Case {
        int offset;
        bool numbers;
        char const* shown;   // key 60
        char const* typed;
        int read;
    };
    for (Case c : {Case{0, false, "C4", "D4", 62}, Case{-1, false, "C3", "D4", 74}, Case{2, false, "C6", "C6", 60},
                   Case{0, true, "60", "D4", 62}, Case{-1, true, "60", "61", 61}}) {
        SCOPED_TRACE(std::to_string(c.offset) + (c.numbers ? " numbers" : " names"));
        FieldRig rig(1, c.offset, c.numbers);
        EXPECT_EQ(rig.keyField->shownText(), c.shown);
        EXPECT_EQ(rig.velocityField->shownText(), "64") << "velocities are plain numbers";
        rig.keyField->text(c.typed);
        EXPECT_EQ(int(rig.key), c.read);
    }
    EXPECT_EQ(ZEZuvu::MidiKeyTraits::octave_offset, 0) << "the settings hold only while the field converts";
    EXPECT_FALSE(ZEZuvu::MidiKeyTraits::keys_as_numbers);
}

// A typed text that is neither a note name nor a number (a typo) is no key:
// the field keeps its key and shows it again the way the settings show
// keys, where it took key 0.
TEST(MidiEditor, ATypedTextThatIsNoKeyLeavesTheKey) {
    struct Case {
        int offset;
        bool numbers;
        char const* typed;
        char const* shown; // key 60
    };
    for (Case c : {Case{0, false, "zz", "C4"}, Case{-1, false, "C#", "C3"}, Case{0, true, "x4", "60"},
                   Case{2, false, "H4", "C6"}}) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.offset) + (c.numbers ? " numbers" : " names"));
        FieldRig rig(0, c.offset, c.numbers);
        rig.click(KeyArea, 2);
        ASSERT_TRUE(rig.keyField->isEditing());
        rig.win.driver.type(rig.win.window, c.typed);
        rig.returnKey();
        EXPECT_EQ(int(rig.key), 60);
        EXPECT_EQ(rig.keyField->shownText(), c.shown);
    }
}

TEST(MidiEditor, LearnsPlayedNotesWhenTheEditModeLetsIt) {
    // After each step: is the key field learning, and which key a played
    // note leaves in it. "Done" ends the typing with the focus kept, as a
    // table ends a cell's edit; Return would give the focus up as well.
    enum Gesture { Focus, Type, Done, Leave };
    struct Step {
        Gesture gesture;
        bool learning;
    };
    struct Case {
        char const* name;
        int mode;
        bool select;
        std::vector<Step> steps;
    };
    std::vector<Case> const cases{
        {"on edit, select off", 1, false, {{Focus, false}, {Type, true}, {Done, false}, {Leave, false}}},
        {"on edit, select on", 1, true, {{Focus, true}, {Type, true}, {Done, true}, {Leave, false}}},
        {"always", 2, false, {{Focus, true}, {Type, true}, {Done, false}, {Leave, false}}},
        {"never", 0, true, {{Focus, false}, {Type, false}, {Done, false}, {Leave, false}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FieldRig rig(c.mode);
        rig.ui.midiSelect().enabled(c.select);
        int played = 40;
        for (Step s : c.steps) {
            SCOPED_TRACE(int(s.gesture));
            if (s.gesture == Focus) rig.click(KeyArea);
            else if (s.gesture == Type) rig.click(KeyArea, 2);
            else if (s.gesture == Done) rig.keyField->stop(), rig.win.run();
            else rig.click(OtherArea);
            EXPECT_EQ(rig.keyField->learning(), s.learning);
            int const before = rig.key;
            rig.play(++played, 90);
            EXPECT_EQ(int(rig.key), s.learning ? played : before);
        }
        rig.ui.midiSelect().enabled(false);
        EXPECT_FALSE(rig.ui.midiSelect().registered()) << "nothing left listening to the instance";
    }
}

TEST(MidiEditor, AVelocityFieldLearnsTheVelocityAndGoesOnLearning) {
    FieldRig rig(2);
    rig.click(VelocityArea);
    ASSERT_TRUE(rig.velocityField->learning());
    rig.play(50, 100);
    EXPECT_EQ(int(rig.velocity), 100);
    EXPECT_EQ(rig.velocityField->shownText(), "100");
    EXPECT_EQ(int(rig.key), 60) << "only the field that learns";
    rig.play(51, 7);
    EXPECT_EQ(int(rig.velocity), 7) << "each note-on replaces the value";
    rig.click(VelocityArea, 2);
    rig.returnKey();
    EXPECT_FALSE(rig.velocityField->learning()) << "Return ends the typing and gives the focus up";
    rig.click(KeyArea);
    EXPECT_FALSE(rig.velocityField->learning());
    EXPECT_TRUE(rig.keyField->learning());
    rig.play(72, 30);
    EXPECT_EQ(int(rig.key), 72);
    EXPECT_EQ(rig.keyField->shownText(), "C5");
    EXPECT_EQ(int(rig.velocity), 7);
    rig.win.shot("midieditor-learning");
}

// The controllers record what a field changes between the brackets its
// gestures open: a key played into a field that only has the focus is a
// gesture of its own, or it has no undo step.
TEST(MidiEditor, APlayedKeyIsAGestureOfItsOwn) {
    FieldRig rig(2);
    std::vector<std::string> heard;
    KRLib::notification_registration const watch = rig.keyField->addWidgetListener([&](KRUi::WidgetEvent& e) {
        std::string const key = " " + std::to_string(int(rig.key));
        if (e.code == KRUi::Event::EditBegin) heard.push_back("begin" + key);
        else if (e.code == KRUi::Event::EditChange) heard.push_back("change" + key);
        else if (e.code == KRUi::Event::EditEnd) heard.push_back("end" + key);
    });
    rig.click(KeyArea);
    ASSERT_TRUE(rig.keyField->learning());
    heard.clear();
    rig.play(50, 90);
    EXPECT_EQ(int(rig.key), 50);
    EXPECT_EQ(heard, (std::vector<std::string>{"begin 60", "change 50", "end 50"}));
    heard.clear();
    rig.play(50, 90);
    EXPECT_EQ(heard, (std::vector<std::string>{"begin 50", "end 50"})) << "the same key again changes nothing";
}

TEST(MidiEditor, AFieldFindsTheEditorOfItsWindowAndNoneOutside) {
    {
        FieldRig s;
        EXPECT_EQ(Ui::find(*s.keyField), &s.ui);
    }
    MidiKey key{61};
    WidgetWindow win{KRUi::Point(120, 40)};
    auto& field = win.put(KRLib::make_ref<MidiEditor>(ZEZuvu::Uix::param_model(key), 4), KRUi::Rect(10, 10, 90, 32));
    win.open();
    win.run();
    EXPECT_EQ(Ui::find(field), nullptr);
}

TEST(MidiEditor, OutsideTheEditorWindowItShowsDefaultsAndNeverLearns) {
    // The key outlives the window, whose closing reads the field's value.
    MidiKey key{61};
    WidgetWindow win{KRUi::Point(120, 40)};
    auto& field = win.put(KRLib::make_ref<MidiEditor>(ZEZuvu::Uix::param_model(key), 4), KRUi::Rect(10, 10, 90, 32));
    win.open();
    field.takeFocus();
    win.run();
    EXPECT_EQ(field.shownText(), "C#4");
    EXPECT_FALSE(field.learning());
    win.shot("midieditor");
}
