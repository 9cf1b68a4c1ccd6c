// Whole songs through qxhost: a standard MIDI file written with mido plays
// its notes at the times its tempo map gives (onsets measured in the
// render), a render without --seconds lasts to the song's end and its
// release tail, and --seconds still sets the length exactly.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const std::string songHost = std::string(QX_BIN_DIR) + "/qxhost";
const std::string songBank = std::string(QX_BIN_DIR) + "/qxbank";
const std::string songBundle = QX_BUNDLE_DIR;
constexpr double Rate = 44100;

// The left channel of a render, read back through sox.
std::vector<float> leftChannel(qxtest::TempDir const& dir, std::string const& wav) {
    const std::string raw = (dir / "left.f32").string();
    EXPECT_EQ(qxtest::runCommand({"sox", wav, "-t", "f32", "-c", "1", raw, "remix", "1"}), 0);
    const std::string bytes = qxtest::readFile(raw);
    std::vector<float> out(bytes.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// The left channel of a render as qxhost writes it: 32-bit float frames
// after a header of 58 bytes.
std::vector<float> leftChannelOf(std::string const& wav) {
    constexpr std::size_t header = 58;
    std::vector<float> out;
    for (std::size_t at = header; at + 8 <= wav.size(); at += 8) {
        float v = 0;
        std::memcpy(&v, wav.data() + at, 4);
        out.push_back(v);
    }
    return out;
}

// Seconds at which the signal rises above `level` after a quiet stretch.
std::vector<double> onsets(std::vector<float> const& x, float level = 0.02f) {
    std::vector<double> out;
    const std::size_t quietFrames = std::size_t(0.03 * Rate);
    std::size_t quiet = quietFrames;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) >= level) {
            if (quiet >= quietFrames) out.push_back(double(i) / Rate);
            quiet = 0;
        } else if (std::fabs(x[i]) < level / 10) {
            ++quiet;
        }
    }
    return out;
}

// A short sine burst made into a state by qxbank: the wave plays from key 60.
std::string burstState(qxtest::TempDir const& dir) {
    const std::string wav = (dir / "burst.wav").string(), state = (dir / "burst.aupreset").string();
    EXPECT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", wav, "synth", "0.12", "sine",
                                  "440", "fade", "0", "0.12", "0.04"}),
              0);
    std::string out;
    EXPECT_EQ(qxtest::runCommand({songBank, "state", wav, "-o", state}, &out), 0) << out;
    return state;
}

// Writes a song with mido: notes of key 60 at the given beats, 0.2 beats
// long, and set-tempo events (beat, BPM), in one track (format 0) or with
// the tempo map in a track of its own (format 1).
void writeSong(qxtest::TempDir const& dir, std::string const& path, int format, std::string const& beats,
               std::string const& tempi) {
    const std::string script = R"PY(
import sys, mido
path, fmt, beats, tempi = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
tpq = 480
notes = []
for b in beats.split(','):
    t = round(float(b) * tpq)
    notes += [(t, mido.Message('note_on', note=60, velocity=100)),
              (t + tpq // 5, mido.Message('note_off', note=60, velocity=0))]
tempo = [(round(float(b) * tpq), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(float(bpm))))
         for b, bpm in (item.split(':') for item in tempi.split(','))]
def track(events):
    tr, now = mido.MidiTrack(), 0
    for t, m in sorted(events, key=lambda e: e[0]):
        tr.append(m.copy(time=t - now))
        now = t
    return tr
song = mido.MidiFile(type=fmt, ticks_per_beat=tpq)
if fmt == 0:
    song.tracks.append(track(tempo + notes))
else:
    song.tracks.append(track(tempo))
    song.tracks.append(track(notes))
song.save(path)
)PY";
    qxtest::writeFile(dir / "song.py", script);
    std::string out;
    ASSERT_EQ(qxtest::runCommand({"/usr/bin/python3", (dir / "song.py").string(), path, std::to_string(format), beats, tempi},
                                 &out),
              0)
        << out;
}

TEST(QxHostSong, NotesPlayAtTheTimesOfTheTempoMapInBothFormats) {
    qxtest::TempDir dir;
    const std::string state = burstState(dir);
    // 120 BPM, slowing to 60 at the fifth beat: beats 0..4 half a second
    // apart, then a second apart.
    const std::vector<double> expected{0, 0.5, 1, 1.5, 2, 3, 4};
    for (int format : {0, 1}) {
        const std::string mid = (dir / ("song" + std::to_string(format) + ".mid")).string();
        writeSong(dir, mid, format, "0,1,2,3,4,5,6", "0:120,4:60");
        const std::string wav = (dir / "song.wav").string();
        std::string out;
        ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav}, &out),
                  0)
            << out;
        const std::vector<double> found = onsets(leftChannel(dir, wav));
        ASSERT_EQ(found.size(), expected.size()) << "format " << format << "\n" << out;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 0.01) << "format " << format << " note " << i;
    }
}

TEST(QxHostSong, ARenderWithoutSecondsEndsAfterTheLastNoteAndItsTail) {
    qxtest::TempDir dir;
    const std::string state = burstState(dir);
    const std::string mid = (dir / "song.mid").string(), wav = (dir / "song.wav").string();
    // The last note-off comes at beat 6.2 of a 120 BPM song: 3.1 s.
    writeSong(dir, mid, 1, "0,2,4,6", "0:120");
    std::string out;
    ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav}, &out), 0)
        << out;
    const std::vector<float> left = leftChannel(dir, wav);
    const double seconds = double(left.size()) / Rate;
    EXPECT_GT(seconds, 3.1 + 0.1) << out;
    EXPECT_LT(seconds, 3.6) << out;
    EXPECT_EQ(onsets(left).size(), 4u);

    // --seconds still sets the length, to the frame.
    ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav,
                                  "--seconds", "1.25"},
                                 &out),
              0)
        << out;
    EXPECT_EQ(leftChannel(dir, wav).size(), std::size_t(1.25 * Rate));
}

// A bounce goes to its file as it renders, ending where the tail ends: the
// header's sizes are the frames the file holds, and a pipe, which takes the
// whole file at the end, gets the same bytes.
TEST(QxHostSong, ABounceWrittenAsItRendersHoldsItsFramesToTheEndOfTheTail) {
    qxtest::TempDir dir;
    const std::string state = burstState(dir);
    const std::string mid = (dir / "song.mid").string(), wav = (dir / "song.wav").string();
    writeSong(dir, mid, 1, "0,2,4", "0:120");
    std::string out;
    ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav,
                                  "--block", "100"},
                                 &out),
              0)
        << out;
    const std::string file = qxtest::readFile(wav);
    const auto field = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, file.data() + at, 4);
        return std::uint64_t(v);
    };
    ASSERT_GT(file.size(), 58u + 2 * 44100 * 8);
    const std::uint64_t frames = (file.size() - 58) / 8;
    EXPECT_EQ(file.size(), 58 + frames * 8);
    EXPECT_EQ(field(4), file.size() - 8);       // RIFF
    EXPECT_EQ(field(46), frames);               // fact
    EXPECT_EQ(field(54), file.size() - 58);     // data
    EXPECT_EQ(leftChannel(dir, wav).size(), frames);
    EXPECT_NE(out.find(std::to_string(frames) + " frames"), std::string::npos) << out;

    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = qxtest::readFile(fifo); });
    const int status = qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o",
                                           fifo.string(), "--block", "100"},
                                          &out);
    reader.join();
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(piped == file);
}

TEST(QxHostSong, TheAudioThreadAndTheMainThreadTakingTurnsRenderTheSameAtEveryRun) {
    qxtest::TempDir dir;
    const std::string state = burstState(dir);
    const std::string mid = (dir / "song.mid").string();
    writeSong(dir, mid, 1, "0,0.5,1,1.25,1.5", "0:140,1:90");
    std::vector<std::string> renders;
    for (const char* block : {"64", "64", "500"}) {
        const std::string wav = (dir / (std::string("song") + std::to_string(renders.size()) + ".wav")).string();
        std::string out;
        ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav,
                                      "--block", block},
                                     &out),
                  0)
            << out;
        renders.push_back(qxtest::readFile(wav));
    }
    EXPECT_EQ(renders[0], renders[1]);
    // Another block size splits the song elsewhere; the notes stay where they are.
    const std::vector<double> a = onsets(leftChannelOf(renders[0])), b = onsets(leftChannelOf(renders[2]));
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 0.001) << i;
}

// A bounce is the same at every run, byte for byte, also where notes wait
// for the disk: overlapping notes of waves long enough to stream, and a
// General MIDI song on Debian's SoundFont, each rendered three times.
TEST(QxHostSong, ABounceOfAStreamedOrASoundFontStateIsTheSameBytesAtEveryRun) {
    qxtest::TempDir dir;
    std::string out;
    // Four waves of six seconds, forty notes that overlap five at a time.
    std::string notes;
    std::filesystem::create_directory(dir / "waves");
    for (auto const& [key, hertz] : {std::pair{"C3", "130.8"}, {"E3", "164.8"}, {"G3", "196"}, {"C4", "261.6"}})
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "2",
                                      (dir / "waves" / (std::string(key) + ".wav")).string(), "synth", "6", "pluck",
                                      hertz, "fade", "q", "0.003", "6", "0.5"}),
                  0);
    for (int i = 0; i < 40; ++i)
        notes += (i ? "," : "") + std::to_string(48 + i % 13) + ":100:" + std::to_string(i * 0.05) + ":0.3";
    const std::string streamed = (dir / "streamed.aupreset").string();
    ASSERT_EQ(qxtest::runCommand({songBank, "state", (dir / "waves").string(), "-o", streamed}, &out), 0) << out;
    struct Case {
        const char* name;
        std::vector<std::string> play;
    };
    std::vector<Case> cases{{"streamed waves", {"--state-in", streamed, "--notes", notes}}};
    const std::string font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::filesystem::exists(font)) {
        const std::string mid = (dir / "gm.mid").string(), slots = (dir / "gm.slots").string();
        ASSERT_EQ(qxtest::runCommand({"/usr/bin/python3", std::string(QX_SOURCE_DIR) + "/tools/demo/gmsong.py", mid, "2"},
                                     &out),
                  0)
            << out;
        std::vector<std::string> state{songBank, "state", font, "-o", (dir / "gm.aupreset").string()};
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            state.insert(state.end(), {"--slot", out.substr(at, end - at)});
        ASSERT_GT(state.size(), 5u) << out;
        ASSERT_EQ(qxtest::runCommand(state, &out), 0) << out;
        cases.push_back({"a SoundFont song", {"--state-in", (dir / "gm.aupreset").string(), "--midi", mid}});
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> renders;
        for (int run = 0; run < 3; ++run) {
            const std::string wav = (dir / ("run" + std::to_string(run) + ".wav")).string();
            std::vector<std::string> argv{songHost, "render", songBundle, "-o", wav, "--block", "64"};
            argv.insert(argv.end(), c.play.begin(), c.play.end());
            ASSERT_EQ(qxtest::runCommand(argv, &out), 0) << out;
            renders.push_back(qxtest::readFile(wav));
        }
        ASSERT_GT(renders[0].size(), 58u + 44100 * 8);
        EXPECT_TRUE(renders[0] == renders[1] && renders[0] == renders[2]);
    }
}

TEST(QxHostSong, TheInstanceHearsTheTempoOfTheMapAsTheSongGoes) {
    qxtest::TempDir dir;
    // A slot whose arpeggiator plays sixteenths of one held note: the host's
    // tempo sets their spacing.
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", (dir / "blip.wav").string(),
                                  "synth", "0.03", "sine", "440", "fade", "0", "0.03", "0.01"}),
              0);
    qxtest::writeFile(dir / "Blip.qxprog", "<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\" "
                                           "qx:created-by=\"30007\" qx:name=\"Blip\"><qx:wave qx:id=\"1\" "
                                           "qx:path=\"blip.wav\" qx:root=\"C4\"/><qx:group qx:name=\"Keys\">"
                                           "<qx:region qx:mode=\"RAM\" qx:wave=\"1\"/></qx:group></qx:program>");
    qxtest::writeFile(dir / "Arp.qxperf", "<qx:performance xmlns:qx=\"http://quillo.audio/schemas/3.0/performance\" "
                                          "qx:created-by=\"30007\" qx:name=\"Arp\"><qx:slot qx:name=\"Keys\" "
                                          "qx:program=\"Blip.qxprog\"><qx:arpeggiator qx:enabled=\"true\" "
                                          "qx:pattern=\"0\"/></qx:slot></qx:performance>");
    const std::string state = (dir / "arp.aupreset").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({songBank, "state", (dir / "Arp.qxperf").string(), "-o", state}, &out), 0) << out;
    // One note held for four beats; 120 BPM, 60 BPM from the third beat.
    const std::string mid = (dir / "held.mid").string(), wav = (dir / "held.wav").string();
    qxtest::writeFile(dir / "held.py", "import sys, mido\n"
                                       "s = mido.MidiFile(type=1, ticks_per_beat=480)\n"
                                       "t = mido.MidiTrack(); s.tracks.append(t)\n"
                                       "t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(120), time=0))\n"
                                       "t.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(60), time=960))\n"
                                       "n = mido.MidiTrack(); s.tracks.append(n)\n"
                                       "n.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
                                       "n.append(mido.Message('note_off', note=60, velocity=0, time=1920))\n"
                                       "s.save(sys.argv[1])\n");
    ASSERT_EQ(qxtest::runCommand({"/usr/bin/python3", (dir / "held.py").string(), mid}, &out), 0) << out;
    ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav}, &out), 0)
        << out;
    const std::vector<double> steps = onsets(leftChannel(dir, wav));
    // Eight sixteenths in the first second, then four a second until 3 s.
    ASSERT_GE(steps.size(), 14u) << out;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const double expected = steps[i] <= 1.01 ? 0.125 : 0.25;
        EXPECT_NEAR(steps[i] - steps[i - 1], expected, 0.015) << "step " << i << " at " << steps[i] << " s";
    }
}

// A file of the format's less common parts plays as it is timed: system
// exclusive escapes and a chunk of another kind (as notation programs
// write) are passed over. A damaged one is refused with its name and
// what is wrong, and no output is written.
TEST(QxHostSong, AMidiFileFromElsewherePlaysAtItsTimesOrSaysWhatIsWrongWithIt) {
    qxtest::TempDir dir;
    const std::string state = burstState(dir);
    const auto file = [](std::string const& track, bool foreign) {
        const auto size = [](std::size_t n) {
            return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        };
        std::string out = std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14);
        if (foreign) out += "XFIH" + size(3) + "abc";
        return out + "MTrk" + size(track.size()) + track;
    };
    // Notes of key 60 at beats 0 and 1 (0 and 0.5 s at 120 BPM); between
    // them a message of real-time bytes as an escape and a system
    // exclusive message in two packets.
    const std::string played("\x00\x90\x3C\x64\x60\x80\x3C\x00"
                             "\x00\xF7\x02\xF8\xFA"
                             "\x00\xF0\x02\x43\x10\x10\xF7\x02\x4C\xF7"
                             "\x82\x70\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00",
                             36);
    const std::string mid = (dir / "song.mid").string(), wav = (dir / "song.wav").string();
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "with a foreign chunk" : "tracks alone");
        qxtest::writeFile(dir / "song.mid", file(played, foreign));
        std::string out;
        ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav}, &out), 0)
            << out;
        const std::vector<float> left = leftChannel(dir, wav);
        const std::vector<double> found = onsets(left);
        ASSERT_EQ(found.size(), 2u) << out;
        EXPECT_NEAR(found[0], 0, 0.01);
        EXPECT_NEAR(found[1], 0.5, 0.01);
        EXPECT_LT(double(left.size()) / Rate, 1.0) << out;
    }
    std::filesystem::remove(wav);
    struct Case {
        std::string file, message;
    };
    const std::vector<Case> cases{
        {file(played, false).substr(0, 40), "a chunk runs past the end of the file"},
        {file(std::string("\x00\xFF\x01\x8F\xFF\xFF\x7F\x01", 8), false), "an event runs past the end of its track"},
        {std::string("MThd\0\0\0\6\0\1\0\1\xE7\x28", 14) + "MTrk" + std::string("\0\0\0\0", 4), "timed in SMPTE frames"},
    };
    for (Case const& c : cases) {
        qxtest::writeFile(dir / "song.mid", c.file);
        std::string out;
        EXPECT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--midi", mid, "-o", wav}, &out), 1) << c.message;
        EXPECT_NE(out.find("Not a usable MIDI file: " + mid + " ("), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
}

TEST(QxHostSong, ARenderTooLongForAWavFileIsRefusedBeforeItStarts) {
    qxtest::TempDir dir;
    const std::string mid = (dir / "long.mid").string(), wav = (dir / "long.wav").string();
    writeSong(dir, mid, 0, "0,40000", "0:120"); // the last note after 20000 s
    for (auto const& more : std::vector<std::vector<std::string>>{{"--midi", mid}, {"--seconds", "3600", "--rate", "384000"}}) {
        std::vector<std::string> argv{songHost, "render", songBundle, "-o", wav};
        argv.insert(argv.end(), more.begin(), more.end());
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), 1) << more[0];
        EXPECT_NE(out.find("is too long for a WAV file"), std::string::npos) << out;
    }
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST(QxHostSong, TheLongReleaseOfTheLastNoteIsKept) {
    qxtest::TempDir dir;
    // A looped sine with a release of two seconds.
    const std::string tone = (dir / "tone.wav").string();
    ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", tone, "synth", "1", "sine",
                                  "441"}),
              0);
    qxtest::writeFile(dir / "pad.sfz", "<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                       "loop_start=0 loop_end=44099 ampeg_release=2\n");
    const std::string state = (dir / "pad.aupreset").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({songBank, "state", (dir / "pad.sfz").string(), "-o", state}, &out), 0) << out;
    const std::string mid = (dir / "song.mid").string(), wav = (dir / "song.wav").string();
    writeSong(dir, mid, 0, "0", "0:120"); // note-off at 0.1 s
    ASSERT_EQ(qxtest::runCommand({songHost, "render", songBundle, "--state-in", state, "--midi", mid, "-o", wav}, &out), 0)
        << out;
    const std::vector<float> left = leftChannel(dir, wav);
    const double seconds = double(left.size()) / Rate;
    EXPECT_GT(seconds, 1.0) << out;
    EXPECT_LT(seconds, 0.1 + 30.2) << out;
    // Still sounding half a second after the note-off; the last 100 ms are
    // below -90 dBFS.
    float tailPeak = 0, endPeak = 0;
    for (std::size_t i = std::size_t(0.6 * Rate); i < std::size_t(0.7 * Rate) && i < left.size(); ++i)
        tailPeak = std::max(tailPeak, std::fabs(left[i]));
    for (std::size_t i = left.size() - std::size_t(0.1 * Rate); i < left.size(); ++i)
        endPeak = std::max(endPeak, std::fabs(left[i]));
    EXPECT_GT(tailPeak, 1e-3f);
    EXPECT_LT(endPeak, 3.2e-5f);
}

} // namespace
