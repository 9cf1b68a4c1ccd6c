// Playing picks what to edit: note-ons reach the MIDI selection as the host
// delivers them, and the idle step selects the slot, group and region that
// play the note.
#include "editor/window/midiselect.h"
#include "tests/editor/editorfixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace QX::Ui;
using ZEZuvu::MidiEvent;
namespace Midi = ZEZuvu::Midi;

namespace {

// The slot editor is the last member, so it is destroyed before the EditorRig base that supplies
// the editor it was built on.
struct MidiRig : editorfixture::EditorRig {
    Ui& ui = editor();
    MidiSelect& midi = ui.midiSelect();
    std::unique_ptr<SlotEditor> slot = std::make_unique<SlotEditor>(ui, bank().current->slots.front());

    // The host hands a batch of MIDI to the plug-in, then the idle tick runs.
    void play(std::vector<MidiEvent> events) {
        {
            // The inner block releases processLock before the idle tick, so the selection changes
            // with the lock free.
            std::lock_guard lock(q->processLock);
            q->process(events.data(), events.size());
        }
        midi.onIdle();
    }
    void note(int channel, int key, int velocity = 100) {
        play({MidiEvent(Midi::Data(Midi::Msg::NoteOn, Midi::Channel(channel), key, velocity), 0)});
    }
    // "group/region" of what the slot editor has selected, "-" for none.
    std::string selected() const {
        // Groups and regions are matched by identity, not by name. With region 1 of group 0
        // selected the result is "0/1"; a selected region that its group doesn't hold gives "0/?".
        if (slot->groups.empty() || slot->regions.empty()) return "-";
        auto const& groups = slot->program().groups;
        std::string out;
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i].get() == slot->group().get()) out = std::to_string(i);
        auto const& regions = slot->group()->regions;
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (regions[i].get() == slot->region().get()) return out + "/" + std::to_string(i);
        return out + "/?";
    }
    // Gives a test a known "-" to start from, so that any selection made afterwards shows.
    void clear() {
        slot->groups.clear();
        slot->regions.clear();
    }
};

} // namespace

TEST(MidiSelect, RepeatedNotesStepThroughTheRegionsThatPlayThem) {
    MidiRig rig;
    rig.midi.enabled(true);
    ASSERT_TRUE(rig.midi.registered());
    // Key 64 plays region 1 of the low group and region 0 of the high one.
    struct Step {
        int key;
        char const* expected;
    };
    // One rig serves all steps, so each result depends on the selection before it. Key 30 follows
    // "0/1": the next region playing it is "1/0", and the repeat wraps round to "0/0".
    for (Step s : {Step{64, "0/1"}, Step{64, "1/0"}, Step{64, "0/1"}, Step{30, "1/0"}, Step{30, "0/0"}}) {
        SCOPED_TRACE(s.key);
        rig.note(0, s.key);
        EXPECT_EQ(rig.selected(), s.expected);
    }
}

TEST(MidiSelect, NotesThatMustNotSelectLeaveTheSelectionAlone) {
    struct Case {
        char const* name;
        bool on;
        int channel;
        bool editing;
    };
    for (Case c : {Case{"switch off", false, 0, false}, Case{"another channel", true, 5, false},
                   Case{"an edit is open", true, 0, true}}) {
        SCOPED_TRACE(c.name);
        MidiRig rig;
        rig.midi.enabled(c.on);
        rig.clear();
        // Declared after the rig, so an open edit ends before the editor it refers to is gone.
        std::optional<Editing> edit;
        if (c.editing) edit.emplace(rig.ui, Editor::State::BankParams);
        rig.note(c.channel, 64);
        EXPECT_EQ(rig.selected(), "-");
    }
}

TEST(MidiSelect, TheLatestNoteOnOfABatchCountsAndVelocityZeroIsANote) {
    MidiRig rig;
    rig.midi.enabled(true);
    // Only key 30 may count. Key 64 alone would give "0/1", and both notes taken in turn would end
    // on "1/0", as the stepping test shows.
    rig.play({MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 64, 100), 0),
              MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 30, 0), 1),
              MidiEvent(Midi::Data(Midi::Msg::NoteOn, 7, 64, 100), 2),
              MidiEvent(Midi::Data(Midi::Msg::NoteOff, 0, 64, 0), 3)});
    EXPECT_EQ(rig.selected(), "0/0");
}

TEST(MidiSelect, LearnListenersTakeNotesOfEveryChannelInsteadOfSelecting) {
    MidiRig rig;
    std::vector<std::string> heard;
    // The registration keeps the listener alive. It is declared after the rig and the list it
    // writes to, so it goes first.
    KRLib::notification_registration learn = rig.midi.add([&](Midi::Channel ch, Midi::Note n) {
        heard.push_back(std::to_string(ch) + ":" + std::to_string(n.key) + ":" + std::to_string(n.velocity));
    });
    // The switch is never turned on here: the learn listener alone is the reason to register.
    rig.midi.update();
    ASSERT_TRUE(rig.midi.registered());
    rig.clear();
    rig.note(9, 61, 33);
    EXPECT_EQ(heard, std::vector<std::string>{"9:61:33"});
    EXPECT_EQ(rig.selected(), "-");
    // The last listener gone and the switch off: the next note lets go.
    learn = {};
    // Letting go happens while this note is handled, unlike switching off, which unregisters
    // without a note.
    rig.note(0, 61);
    EXPECT_FALSE(rig.midi.registered());
    EXPECT_EQ(rig.selected(), "-");
}

TEST(MidiSelect, SwitchingOffRemovesTheListenerFromThePlugin) {
    MidiRig rig;
    rig.midi.enabled(true);
    EXPECT_TRUE(rig.midi.registered());
    EXPECT_TRUE(rig.midi.idleEnabled());
    rig.midi.enabled(false);
    EXPECT_FALSE(rig.midi.registered());
    EXPECT_FALSE(rig.midi.idleEnabled());
}

TEST(MidiSelect, WithoutAnActiveSlotEditorNotesAreIgnored) {
    MidiRig rig;
    rig.midi.enabled(true);
    // The slot pointer is null from here on, so selected() and clear(), which dereference it,
    // can't be used.
    rig.slot.reset();
    rig.note(0, 64);
    EXPECT_TRUE(rig.ui.ss().empty());
}
