#include "plugin/channel.h"
#include "plugin/midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

using namespace ZEZuvu;

TEST(MidiKey, ParsesNamesNumbersAndRejectsOthers) {
    struct Case {
        const char* text;
        int offset;
        int key;
    } cases[] = {{"c#4", 0, 61}, {"Db4", 0, 61}, {"C4", 0, 60}, {"C-1", 0, 0}, {"H4", 0, -1}, {"200", 0, 127},
                 {"64", 0, 64},  {"C3", -1, 60}, {"G9", 0, 127}, {"", 0, -1},  {"xyz", 0, -1}, {"-5", 0, 0}};
    for (auto const& c : cases) EXPECT_EQ(int(Midi::Key(c.text, c.offset)), c.key) << c.text;
}

// Every name of one or two note characters, in any case, against the
// twelve sharp and twelve flat spellings: only those are note names, and
// anything else before the octave (E#, Cb, CC, #) is no key at all.
TEST(MidiKey, KnowsExactlyTheSharpAndFlatSpellingsInAnyCase) {
    const std::string_view spellings[12][2] = {{"c", "c"},   {"c#", "db"}, {"d", "d"},   {"d#", "eb"},
                                               {"e", "e"},   {"f", "f"},   {"f#", "gb"}, {"g", "g"},
                                               {"g#", "ab"}, {"a", "a"},   {"a#", "bb"}, {"b", "b"}};
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string chars = "abcdefgABCDEFG#";
    std::vector<std::string> names;
    for (char a : chars) {
        names.push_back(std::string(1, a));
        for (char b : chars) names.push_back(std::string{a, b});
    }
    for (const std::string& name : names) {
        int expected = -1;
        for (int n = 0; n < 12; ++n)
            if (lower(name) == spellings[n][0] || lower(name) == spellings[n][1]) expected = n;
        for (int octave : {-1, 3, 9}) {
            const std::string text = name + std::to_string(octave);
            const int want = expected < 0 ? -1 : std::min(expected + 12 * (octave + 1), 127);
            EXPECT_EQ(int(Midi::Key(text, 0)), want) << text;
        }
    }
}

TEST(MidiKey, WritesNameWithOctave) {
    EXPECT_EQ(Midi::Key(std::int8_t(60)).str(0), "C4");
    EXPECT_EQ(Midi::Key(std::int8_t(0)).str(0), "C-1");
    EXPECT_EQ(Midi::Key(std::int8_t(61)).str(1), "C#5");
    EXPECT_EQ(int(Midi::Key(std::int8_t(11), 20)), 127);
    std::ostringstream s;
    s << Midi::Key(std::int8_t(69));
    EXPECT_EQ(s.str(), "A4");
}

TEST(MidiData, MasksDataBytes) {
    Midi::Data d(Midi::Msg::NoteOn, 3, 200, 255);
    EXPECT_EQ(d.status, 0x93);
    EXPECT_EQ(d.data1, 200 & 0x7F);
    EXPECT_EQ(d.data2, 127);
}

TEST(MidiBounds, OffsetStaysInsideRange) {
    Midi::Bounds b{60, 0, 72, 127};
    std::uint16_t applied = b.offset(100, 0);
    EXPECT_EQ(applied & 0xFF, 55);
    EXPECT_EQ(applied >> 8, 0);
    EXPECT_EQ(b.lowKey, 115);
    EXPECT_EQ(b.highKey, 127);
    Midi::Bounds c{10, 10, 20, 20};
    std::uint16_t back = c.offset(-50, -3);
    EXPECT_EQ(std::int8_t(back & 0xFF), -10);
    EXPECT_EQ(std::int8_t(back >> 8), -3);
    EXPECT_EQ(c, (Midi::Bounds{0, 7, 10, 17}));
}

TEST(MidiBounds, NormalizeBoundUniteAndText) {
    Midi::Bounds b{72, 100, 60, 10};
    b.normalize();
    EXPECT_EQ(b, (Midi::Bounds{60, 10, 72, 100}));
    EXPECT_EQ(b.bound({65, 0, 80, 50}), (Midi::Bounds{65, 10, 72, 50}));
    EXPECT_EQ(b.unite({65, 0, 80, 50}), (Midi::Bounds{60, 0, 80, 100}));
    EXPECT_TRUE((Midi::Bounds{1, 0, 0, 0}) < (Midi::Bounds{1, 1, 0, 0}));
    std::ostringstream s;
    s << b;
    EXPECT_EQ(s.str(), "{{C4:10}, {C5:100}}");
}

TEST(MidiChannel, KeyListOrderAndQueries) {
    Channel c;
    c.noteOn(60, 100, 0);
    c.noteOn(64, 100, 0);
    c.noteOn(67, 100, 0);
    c.noteOff(64);
    EXPECT_EQ(c.lastActiveNote(), 67);
    EXPECT_EQ(c.lastActiveNote(67), 60);
    EXPECT_EQ(c.lastNoteOn(Midi::Bounds{0, 0, 127, 127}), 67);
    EXPECT_EQ(c.lastNoteOn(Midi::Bounds{0, 0, 127, 127}, 67), 64);
    EXPECT_EQ(c.lastNoteOn(Midi::Bounds{0, 1, 127, 127}, 67), 60);
    EXPECT_EQ(c.lastNoteOffKey, 64);
    EXPECT_EQ(c.lowestActiveNote(), 60);
    EXPECT_EQ(c.highestActiveNote(), 67);
    EXPECT_EQ(c.lowestActiveNote(Midi::Bounds{61, 0, 127, 127}), 67);
    EXPECT_EQ(c.lastNoteOn(-5, 62), 60);
    // A pressed-again key moves to the head.
    c.noteOn(60, 50, 0);
    EXPECT_EQ(c.lastActiveNote(), 60);
    EXPECT_EQ(c.lastActiveNote(60), 67);
}

TEST(MidiChannel, VelocityZeroReleasesAndPressureClearsWithLastKey) {
    Channel c;
    c.noteOn(60, 100, 0);
    c.pressure(90);
    c.aftertouch(60, 33);
    EXPECT_EQ(c.notes[60].pressure, 33);
    EXPECT_EQ(c.flags, Channel::ChannelPressure | Channel::KeyPressure);
    c.noteOn(60, 0, 0);
    EXPECT_FALSE(c.active());
    EXPECT_EQ(c.channelPressure, 0);
    EXPECT_EQ(c.notes[60].pressure, 0);
    EXPECT_EQ(c.lastNoteOn(Midi::Bounds{}), 60); // still in the list, released
    c.noteOn(-1, 100, 0);
    EXPECT_FALSE(c.active());
}

TEST(MidiChannel, ChangesReachParentWithoutTag) {
    Channel omni(Midi::Omni);
    Channel ch(2, &omni);
    std::uint64_t before = omni.changes;
    ch.noteOn(61, 90, 7);
    ch.control(7, 100);
    ch.pitchbend(0, 64);
    EXPECT_EQ(ch.notes[61].tag, 7);
    EXPECT_EQ(omni.notes[61].tag, 0);
    EXPECT_EQ(omni.notes[61].velocity, 90);
    EXPECT_EQ(omni.controllers[7], 100);
    EXPECT_EQ(omni.pitchbendValue, 0);
    ch.pitchbend(127, 127);
    EXPECT_EQ(omni.pitchbendValue, 8191);
    EXPECT_EQ(omni.changes, before + 3);
    ch.killNotes();
    EXPECT_FALSE(ch.active());
    EXPECT_TRUE(omni.active());
}
