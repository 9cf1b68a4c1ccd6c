// Patterns from standard MIDI files: the rules that turn a track into a
// pattern, and a file made by mido dropped on the panel as another
// program's file manager drops it, which becomes the current pattern (one
// undo step per track) that the instance then plays at the file's times.
#include "tests/editor/arpeggiator/arpfixture.h"

#include "tests/support/testenv.h"
#include "ui/button.h"

#include <fstream>

using namespace arpfixture;

namespace {

using editorfixture::BankImage;
using ZEZuvu::MidiEvent;
using ZEZuvu::MidiFile;
using Msg = ZEZuvu::Midi::Msg;

// Start and end are absolute ticks of the track. Velocity comes last and defaults to 100, so a
// case that leaves it out expects 100 back in its step.
struct Note {
    int start, end, key, velocity = 100;
};

// Builds the track in memory, so the rules are tested without a file reader. Length is given apart
// from the notes because a track may end after its last note or before it: one case has a note
// running to 2400 in a track of length 1800.
MidiFile::Track track(std::vector<Note> const& notes, int length) {
    std::vector<MidiEvent> events;
    for (Note const& n : notes) {
        events.emplace_back(ZEZuvu::Midi::Data(Msg::NoteOn, 0, n.key, n.velocity), n.start);
        events.emplace_back(ZEZuvu::Midi::Data(Msg::NoteOff, 0, n.key, 0), n.end);
    }
    // Offs before ons at the same tick, as a file keeps them.
    std::stable_sort(events.begin(), events.end(), [](MidiEvent const& a, MidiEvent const& b) {
        // Time decides first, so the off-before-on rule only settles ties. A note with equal start
        // and end would get its off ahead of its on.
        if (a.time != b.time) return a.time < b.time;
        return a.msg() == 0x80 && b.msg() != 0x80;
    });
    MidiFile::Track t;
    t.events = std::move(events);
    t.length = length;
    return t;
}

// Notes of one key at even distances. With gate equal to spacing each note ends on the tick where
// the next starts: run(16, 120, 120) covers 0 to 1920, one bar at 480 ticks a quarter. A smaller
// gate leaves gaps.
std::vector<Note> run(int count, int spacing, int gate, int key = 60) {
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i) notes.push_back({i * spacing, i * spacing + gate, key});
    return notes;
}

// The fields of a step that a track decides, in a form that compares and prints as a whole. Length
// counts quarters of a step: a note of 60 ticks in a step of 120 reads 2, a full step 4.
struct StepView {
    bool on;
    int octave, semi, length, velocity;
    bool operator==(StepView const&) const = default;
};
// Lets a failed EXPECT_EQ print both steps in words, such as "on 0/4 len 4 vel 100", with octave
// before the slash and semitones after it.
std::ostream& operator<<(std::ostream& out, StepView const& s) {
    return out << (s.on ? "on" : "off") << " " << s.octave << "/" << s.semi << " len " << s.length << " vel "
               << s.velocity;
}
StepView view(ZEZuvu::FX::Arpeggiator::Step const& s) { return {s.on, s.octave, s.semi, s.length, s.velocity}; }

// A mido script's file in the folder.
std::string midoFile(qxtest::TempDir const& dir, std::string const& name, std::string const& body) {
    // The body is pasted between the set-up lines and the save, so each of its lines must end in a
    // newline and start without indentation. It adds its messages to t, and their times are ticks
    // since the message before.
    std::string const path = (dir / name).string();
    std::string const script = (dir / (name + ".py")).string();
    std::ofstream(script) << "import mido\n"
                             "mid = mido.MidiFile(ticks_per_beat=480)\n"
                             "t = mido.MidiTrack()\n"
                             "mid.tracks.append(t)\n"
                          << body << "mid.save(r'" << path << "')\n";
    // The stream above is a temporary, closed at the end of its statement, so the script is
    // complete on disk before python reads it. A failing script marks the test failed, but the
    // path is still returned.
    EXPECT_EQ(qxtest::runCommand({"/usr/bin/python3", script}), 0);
    return path;
}

} // namespace

// Each case gives a track and its ticks per quarter note, and names the rate, size and steps
// expected. Only the listed steps are compared.
TEST(ArpImport, TracksBecomePatterns) {
    struct Case {
        char const* what;
        MidiFile::Track track;
        std::uint32_t division;
        ZEZuvu::Beat rate;
        int size;
        std::vector<std::pair<int, StepView>> steps; // steps checked
    };
    using ZEZuvu::BeatTraits;
    std::vector<Note> overlapping{{0, 240, 60}, {120, 240, 64}};
    // Keys are measured from the first one, 60. Key 55 is 5 below and expected as 0/-5; key 43 is
    // 17 below and expected as -1/-5, so octave and semitones both carry the sign of the interval.
    std::vector<Note> intervals{{0, 60, 60, 90}, {120, 180, 89, 80}, {240, 300, 55}, {360, 420, 43}};
    // Sizes of the shorter notes come out in whole bars, up to 32 steps. Sixteenths at 480 are 120
    // ticks: 1920 gives 16 steps, while 1930 reaches into a seventeenth and gives 32. Eighths at
    // 96 are 48 ticks: 576 is 12 steps, a bar and a half, and gives 16. A step without a note is
    // expected off, with length 4 and velocity 100.
    Case const cases[] = {
        {"a bar of sixteenths", track(run(16, 120, 120), 1920), 480, ZEZuvu::Beat(1, 16, BeatTraits::Straight), 16,
         {{0, {true, 0, 0, 4, 100}}, {15, {true, 0, 0, 4, 100}}}},
        {"sixteenths held half a step", track(run(16, 120, 60), 1920), 480, ZEZuvu::Beat(1, 16, BeatTraits::Straight),
         16, {{3, {true, 0, 0, 2, 100}}}},
        // A track that ends a little into the next bar takes that bar too.
        {"a bar of sixteenths ending past the bar", track(run(16, 120, 120), 1930), 480,
         ZEZuvu::Beat(1, 16, BeatTraits::Straight), 32, {{15, {true, 0, 0, 4, 100}}, {16, {false, 0, 0, 4, 100}}}},
        {"eighths ending inside their thirteenth step", track(run(12, 48, 24), 580), 96,
         ZEZuvu::Beat(1, 8, BeatTraits::Straight), 16, {{11, {true, 0, 0, 2, 100}}}},
        {"a bar of quarters ending inside the second bar", track(run(4, 480, 240), 2000), 480,
         ZEZuvu::Beat(1, 4, BeatTraits::Straight), 8, {{3, {true, 0, 0, 2, 100}}}},
        {"a bar and a half of eighths", track(run(12, 48, 24), 576), 96, ZEZuvu::Beat(1, 8, BeatTraits::Straight), 16,
         {{11, {true, 0, 0, 2, 100}}, {12, {false, 0, 0, 4, 100}}}},
        {"256 sixteenths", track(run(256, 120, 60), 256 * 120), 480, ZEZuvu::Beat(1, 16, BeatTraits::Straight), 32,
         {{30, {true, 0, 0, 2, 100}}, {31, {true, 0, 0, 4, 100}}}},
        {"overlapping notes", track(overlapping, 1920), 480, ZEZuvu::Beat(1, 16, BeatTraits::Straight), 16,
         {{0, {true, 0, 0, 4, 100}}, {1, {true, 0, 4, 4, 100}}, {2, {false, 0, 0, 4, 100}}}},
        {"intervals from the first note", track(intervals, 1920), 480, ZEZuvu::Beat(1, 16, BeatTraits::Straight), 16,
         {{0, {true, 0, 0, 2, 90}},
          {1, {true, 2, 0, 2, 80}},
          {2, {true, 0, -5, 2, 100}},
          {3, {true, -1, -5, 2, 100}}}},
        {"whole notes: a short note keeps a quarter step, the second starts past the end",
         track({{0, 120, 60}, {1800, 2400, 62}}, 1800), 480, ZEZuvu::Beat(1, 1, BeatTraits::Straight), 1,
         {{0, {true, 0, 0, 1, 100}}, {1, {false, 0, 0, 4, 100}}}},
        {"whole notes: a track ending into the second step plays it",
         track({{0, 120, 60}, {1800, 2400, 62}}, 1920), 480, ZEZuvu::Beat(1, 1, BeatTraits::Straight), 2,
         {{0, {true, 0, 0, 1, 100}}, {1, {true, 0, 2, 1, 100}}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const p = QX::Ui::arp_pattern(c.track, c.division);
        // The result is empty for a track without a pattern, so this must hold before p is read. A
        // failure here ends the test, and the later cases do not run.
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->rate, c.rate);
        EXPECT_EQ(int(p->size.value()), c.size);
        // Loop, mode, strum and overall length are expected the same in every case, whatever the
        // notes are.
        EXPECT_EQ(p->loop.value(), 0);
        EXPECT_EQ(p->mode.value(), int(ZEZuvu::FX::Arpeggiator::Up));
        EXPECT_EQ(p->strum.value(), 1.f);
        EXPECT_EQ(p->length.value(), 1.f);
        for (auto const& [index, expected] : c.steps) EXPECT_EQ(view(p->steps[std::size_t(index)]), expected) << index;
    }
}

// Two outcomes are kept apart: a track whose notes give no distance between starts answers an
// empty result, while an even distance that fits no known rate throws. The chord has two notes,
// but both start at tick 0.
TEST(ArpImport, TracksWithoutRhythmAreSkippedAndUnknownRatesFail) {
    EXPECT_FALSE(QX::Ui::arp_pattern(track({}, 1920), 480));
    EXPECT_FALSE(QX::Ui::arp_pattern(track({{0, 100, 60}, {0, 100, 64}}, 1920), 480));
    // Eighth-note triplets: 12 steps to the whole note.
    try {
        QX::Ui::arp_pattern(track(run(12, 160, 80), 1920), 480);
        FAIL() << "triplets became a pattern";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Invalid beat modifiers");
    }
}

// Only one file whose name ends in .mid or .MID is taken.
TEST(ArpImport, OnlyOneMidiFileIsTaken) {
    struct Case {
        char const* path;
        bool taken;
    };
    // The extension is matched in all lower or all upper case only, and a bare ".mid" or a path
    // with a line break is refused as well.
    Case const cases[] = {{"/a/b.mid", true},  {"/a/B.MID", true},  {"/a/b.midi", false},
                          {"/a/b.Mid", false}, {".mid", false},     {"/a/b\n.mid", false}};
    for (Case const& c : cases) EXPECT_EQ(QX::Ui::ArpTransferHandler::midi_path(c.path), c.taken) << c.path;

    ArpRig r;
    std::string const one = midoFile(r.dir, "one.mid", "t.append(mido.Message('note_on', note=60, time=120))\n"
                                                       "t.append(mido.Message('note_off', note=60, time=120))\n");
    std::string const two = midoFile(r.dir, "two.mid", "t.append(mido.Message('note_on', note=60, time=240))\n"
                                                       "t.append(mido.Message('note_off', note=60, time=240))\n");
    std::string const longer = (r.dir / "long.midi").string();
    // The copy has the content of a valid file, so only its name can be the reason it is refused.
    std::filesystem::copy_file(one, longer);
    BankImage const before(r.bank());
    EXPECT_EQ(r.drop({one, two}), NSDragOperationNone);
    EXPECT_EQ(r.drop({longer}), NSDragOperationNone);
    // Both checks are needed: the count shows that no undo step was left, the image that the bank
    // did not change without one.
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// A file that is no MIDI file ends the drop with the reader's message; the
// pattern stays.
TEST(ArpImport, AnUnreadableFileIsReportedAndChangesNothing) {
    ArpRig r;
    std::string const bad = r.file("bad.mid", "not a midi file at all");
    transferfixture::Alerts alerts;
    // The answer is set before the drop because the alert comes up while the drop runs.
    alerts.answer("OK");
    BankImage const before(r.bank());
    r.drop({bad});
    ASSERT_EQ(alerts.shown.size(), 1u);
    std::string const said = alerts.shown[0].title + " " + alerts.shown[0].text;
    EXPECT_NE(said.find("Not a valid MIDI file"), std::string::npos) << said;
    EXPECT_EQ(r.steps(), 0u);
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// Eighth notes made by mido, with a rest on the fourth step, dropped on
// the panel: the current pattern takes them in one undo step, and a held
// key then plays them transposed to it, at their times.
TEST(ArpImport, ADroppedFileBecomesThePatternThatPlays) {
    ArpRig r;
    // Keys per eighth; 0 is a rest.
    std::vector<int> const keys{60, 62, 64, 0, 67, 69, 71, 72};
    std::string body;
    // Ticks of silence since the last note's end, written as the next note's delta time. Each note
    // sounds 120 of its 240 ticks, leaving 120, and a rest adds 240. After key 64 ends at 600 the
    // wait grows to 360, so key 67 starts at 960, the fifth eighth.
    int wait = 0;
    for (int key : keys) {
        if (key == 0) {
            wait += 240;
            continue;
        }
        body += "t.append(mido.Message('note_on', note=" + std::to_string(key) + ", velocity=90, time=" +
                std::to_string(wait) + "))\n";
        body += "t.append(mido.Message('note_off', note=" + std::to_string(key) + ", time=120))\n";
        wait = 120;
    }
    // Puts the track's end at 1920, eight full eighths; the last note is already off at 1800.
    body += "t.append(mido.MetaMessage('end_of_track', time=120))\n";
    std::string const file = midoFile(r.dir, "riff.mid", body);
    // Switched on before the image and the step count are taken, so the single undo at the end
    // takes back the import and leaves the arpeggiator on.
    r.click(r.control<KRUi::Button>("arp-on"));
    BankImage const before(r.bank());
    std::size_t const steps = r.steps();
    EXPECT_NE(r.drop({file}), NSDragOperationNone);
    EXPECT_EQ(r.steps(), steps + 1);
    EXPECT_EQ(r.queue().undoName(), "Arpeggiator settings");
    Params const& p = r.pattern();
    EXPECT_EQ(p.rate, ZEZuvu::Beat(1, 8, ZEZuvu::BeatTraits::Straight));
    EXPECT_EQ(int(p.size.value()), 8);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.steps[i].on, keys[i] != 0);
        if (!keys[i]) continue;
        // Compares the whole interval from the first key, however it is split: 72 must come to 12
        // semitones.
        EXPECT_EQ(p.steps[i].octave * 12 + p.steps[i].semi, keys[i] - 60);
        EXPECT_EQ(p.steps[i].velocity, 90);
        // Half a step, but for the last note, whose end rounds to the
        // pattern's end: it keeps its four quarters.
        EXPECT_EQ(p.steps[i].length, i + 1 < keys.size() ? 2 : 4);
    }
    r.idle();
    r.win.shot("arppanel-imported");

    // At 120 beats a minute a quarter note lasts half a second, so an eighth is a quarter of the
    // sample rate, 12000 frames at 48 kHz.
    double const eighth = r.q->context().samplerate / 4;
    // The key is held for exactly one pass of eight steps, two seconds, so the pattern does not
    // come round to a ninth. Key 48 lies an octave below the file's first key, which shows that
    // the notes follow the held key: the file's 72 must sound as 60.
    auto const starts = r.hold(48, 8 * eighth / r.q->context().samplerate);
    std::vector<Started> expected;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i]) expected.push_back({(long long)(double(i) * eighth), 48 + keys[i] - 60});
    ASSERT_EQ(starts.size(), expected.size()) << ::testing::PrintToString(starts);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(starts[i].key, expected[i].key);
        // A start is recorded as the first frame of the block it was seen in, so it can only be
        // checked to within a block.
        EXPECT_NEAR(double(starts[i].frame), double(expected[i].frame), double(r.block));
    }
    r.queue().undo();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}
