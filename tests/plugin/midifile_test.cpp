#include "plugin/midifile.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <ios>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace ZEZuvu;

namespace {

std::vector<std::uint8_t> bytes(std::string const& s) { return {s.begin(), s.end()}; }

std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string header(int format, int tracks, int division) {
    return "MThd" + be32(6) + std::string{char(format >> 8), char(format), char(tracks >> 8), char(tracks),
                                          char(division >> 8), char(division)};
}

std::string track(std::string const& body) { return "MTrk" + be32(std::uint32_t(body.size())) + body; }

MidiFile parse(std::string const& s) {
    auto b = bytes(s);
    return MidiFile(std::span<const std::uint8_t>(b));
}

// Writes a file with Python's mido, the reference writer of these tests.
std::vector<std::uint8_t> writeWithMido(qxtest::TempDir const& dir, std::string const& script) {
    auto out = dir / "fixture.mid";
    std::string program = "import mido\n" + script + "\nmid.save(r'" + out.string() + "')\n";
    std::string output;
    int rc = qxtest::runCommand({"/usr/bin/python3", "-c", program}, &output);
    if (rc != 0) throw std::runtime_error("mido failed: " + output);
    auto data = qxtest::readFile(out);
    return {data.begin(), data.end()};
}

} // namespace

TEST(MidiFileReader, ReadsFormatOneFileWrittenByMido) {
    qxtest::TempDir dir;
    auto data = writeWithMido(dir, R"(
mid = mido.MidiFile(type=1, ticks_per_beat=480)
t0 = mido.MidiTrack(); mid.tracks.append(t0)
t0.append(mido.MetaMessage('track_name', name='Tempo', time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t0.append(mido.MetaMessage('time_signature', numerator=6, denominator=8, time=0))
t0.append(mido.MetaMessage('end_of_track', time=0))
t1 = mido.MidiTrack(); mid.tracks.append(t1)
t1.append(mido.MetaMessage('text', text='hello', time=480))
t1.append(mido.Message('note_on', channel=2, note=60, velocity=100, time=0))
t1.append(mido.Message('note_on', channel=2, note=64, velocity=90, time=0))
t1.append(mido.Message('sysex', data=[1, 2, 3], time=10))
t1.append(mido.Message('note_on', channel=2, note=60, velocity=0, time=230))
t1.append(mido.Message('control_change', channel=2, control=7, value=99, time=0))
t1.append(mido.Message('program_change', channel=2, program=5, time=0))
t1.append(mido.Message('pitchwheel', channel=2, pitch=8191, time=0))
t1.append(mido.MetaMessage('end_of_track', time=20))
)");
    KRLib::IO::ByteInStream in(data.data(), data.size());
    MidiFile f(in);
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.division, 480u);
    EXPECT_DOUBLE_EQ(f.tempo, 120);
    EXPECT_EQ(f.numerator, 6);
    EXPECT_EQ(f.denominator, 8);
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(f.tracks[0].name, "Tempo");
    auto const& ev = f.tracks[1].events;
    ASSERT_EQ(ev.size(), 6u);
    struct Want {
        int status, d1, d2, time;
    } want[] = {{0x92, 60, 100, 480}, {0x92, 64, 90, 480}, {0x92, 60, 0, 720},
                {0xB2, 7, 99, 720},   {0xC2, 5, 0, 720},   {0xE2, 127, 127, 720}};
    for (std::size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].status, want[i].status) << i;
        EXPECT_EQ(ev[i].data1, want[i].d1) << i;
        EXPECT_EQ(ev[i].data2, want[i].d2) << i;
        EXPECT_EQ(ev[i].time, want[i].time) << i;
        EXPECT_EQ(ev[i].tag, 0) << i;
    }
    EXPECT_EQ(f.tracks[1].length, 740);
}

TEST(MidiFileReader, RunningStatusAndSystemMessages) {
    // delta 0 note on, then running-status note on, a song-position (F2 + 2),
    // song select (F3 + 1), tune request (F6), then a data byte under F6 status
    // is not a MIDI event and falls to nothing.
    std::string body = std::string("\x00\x90\x3C\x40", 4) + std::string("\x05\x3E\x41", 3) +
                       std::string("\x00\xF2\x01\x02", 4) + std::string("\x00\xF3\x05", 3) +
                       std::string("\x00\xF6", 2) + std::string("\x00\xFF\x2F\x00", 4);
    MidiFile f = parse(header(0, 1, 96) + track(body));
    ASSERT_EQ(f.tracks.size(), 1u);
    ASSERT_EQ(f.tracks[0].events.size(), 2u);
    EXPECT_EQ(f.tracks[0].events[1].status, 0x90);
    EXPECT_EQ(f.tracks[0].events[1].data1, 0x3E);
    EXPECT_EQ(f.tracks[0].events[1].time, 5);
    EXPECT_EQ(f.tracks[0].length, 5);
    EXPECT_EQ(f.division, 96u);
}

TEST(MidiFileReader, BadAndTruncatedFilesThrow) {
    std::string okTrack = track(std::string("\x00\x90\x3C\x40\x00\xFF\x2F\x00", 8));
    struct Case {
        const char* what;
        std::string data;
        std::string message;
    } cases[] = {
        {"empty", "", "Not a valid MIDI file"},
        {"not a header", "RIFF" + be32(6) + "abcdef", "Not a valid MIDI file"},
        {"smpte", header(0, 1, 0xE250) + okTrack, "Sorry, don't deal with SMPTE yet"},
        {"data before status", header(0, 1, 96) + track(std::string("\x00\x3C\x40", 3)), "Invalid midi stream"},
        {"sysex longer than its track", header(0, 1, 96) + track(std::string("\x00\xF0\x05\x01", 4)),
         "Not a valid MIDI file"},
        {"sysex at track end", header(0, 1, 96) + track(std::string("\x00\xF0", 2)), "eof"},
        {"endless length", header(0, 1, 96) + track(std::string("\xFF\xFF\xFF\xFF\x7F", 5)), "Not a valid MIDI file"},
        {"track longer than file", header(0, 1, 96) + "MTrk" + be32(1000) + "\x00\x90", "eof"},
        {"header chunk too short", "MThd" + be32(2) + std::string("\x00\x01", 2), "eof"},
        {"header size past end", "MThd" + be32(0xFFFFFFF0u) + std::string(6, '\0'), "eof"},
        {"note cut off", header(0, 1, 96) + track(std::string("\x00\x90\x3C", 3)), "eof"},
        {"meta length past track", header(0, 1, 96) + track(std::string("\x00\xFF\x03\x7F\x41", 5)), "eof"},
        {"delta cut off", header(0, 1, 96) + track(std::string("\x81", 1)), "eof"},
    };
    for (auto const& c : cases) {
        try {
            parse(c.data);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (std::exception const& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(MidiFileReader, ShortOrZeroTempoAndSignatureMetasAreIgnored) {
    std::string body = std::string("\x00\xFF\x51\x03\x00\x00\x00", 7) + std::string("\x00\xFF\x51\x01\x07", 5) +
                       std::string("\x00\xFF\x58\x02\x03\x40", 6) + std::string("\x00\xFF\x58\x01\x03", 5);
    MidiFile f = parse(header(0, 1, 96) + track(body));
    EXPECT_DOUBLE_EQ(f.tempo, 120);
    EXPECT_EQ(f.numerator, 4);
    EXPECT_EQ(f.denominator, 4);
}

// What other writers put in files: a system exclusive message sent in two
// packets, an escape carrying raw bytes, a channel message's running status
// across a meta event, chunks of other kinds and bytes after the last one.
// Each reads the notes at their times.
TEST(MidiFileReader, SystemExclusivePacketsEscapesForeignChunksAndPaddingReadTheNotesAtTheirTimes) {
    std::string const okTrack = track(std::string("\x00\x90\x3C\x40\x60\x80\x3C\x00", 8));
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::pair<int, int>> notes; // time, status
    } const cases[] = {
        {"an escape", header(0, 1, 96) + track(std::string("\x00\x90\x3C\x64\x00\xF7\x02\xF8\xFA\x60\x80\x3C\x00", 13)),
         {{0, 0x90}, {96, 0x80}}},
        {"a message in two packets",
         header(0, 1, 96) + track(std::string("\x00\xF0\x03\x43\x12\x00\x10\xF7\x02\x43\xF7\x20\x90\x3C\x40", 15)),
         {{48, 0x90}}},
        {"running status across a meta event",
         header(0, 1, 96) + track(std::string("\x00\x90\x3C\x40\x10\xFF\x01\x01\x41\x10\x3E\x41", 12)),
         {{0, 0x90}, {32, 0x90}}},
        {"running status across a system exclusive message",
         header(0, 1, 96) + track(std::string("\x00\x90\x3C\x40\x10\xF0\x01\xF7\x10\x3E\x41", 11)),
         {{0, 0x90}, {32, 0x90}}},
        {"a chunk of another kind", header(0, 1, 96) + "XTRK" + be32(2) + "ab" + okTrack, {{0, 0x90}, {96, 0x80}}},
        {"bytes after the last chunk", header(0, 1, 96) + okTrack + std::string(3, '\0'), {{0, 0x90}, {96, 0x80}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFile const f = parse(c.data);
        ASSERT_EQ(f.tracks.size(), 1u);
        std::vector<std::pair<int, int>> read;
        for (MidiEvent const& e : f.tracks[0].events) read.emplace_back(e.time, e.status);
        EXPECT_EQ(read, c.notes);
    }
}
