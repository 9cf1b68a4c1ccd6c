/*
 * Runs the built command line tools as child processes and judges them by exit status, printed
 * text, saved files and the sound they render. Audio takes one path: a state or song goes to a
 * render, sox turns the WAV file into raw mono floats, and level and pitch are measured on windows
 * of those frames. Text takes another: the listing of qxbank info is searched for counts, names
 * and release times, and some of these set the timing of a later render. Tests keep their working
 * files in a temporary folder of their own, except that the demo script's renders are read from
 * the parent of the tools' folder. Tests that need the General MIDI font skip, or drop that part,
 * when it is not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/testenv.h"

namespace {

// The parent of this path is taken as the build folder below, which holds only while the macro has
// no trailing slash: the parent of "b/bin" is "b", but that of "b/bin/" is "b/bin".
const std::string bin = QX_BIN_DIR;
const std::string bundle = QX_BUNDLE_DIR;
const std::string source = QX_SOURCE_DIR;

// Mono float frames of a WAV file, by sox.
std::vector<float> framesOf(const std::filesystem::path& wav, const qxtest::TempDir& dir) {
    // A second call with the same folder overwrites this file; that does no harm because the
    // frames have been copied into a vector by then.
    const auto raw = dir / "frames.f32";
    // The f32 output has no header and uses the machine's byte order, so the bytes can be copied
    // straight into floats. EXPECT is used because ASSERT returns without a value and does not
    // compile in a function that returns one.
    EXPECT_EQ(qxtest::runCommand({"sox", wav.string(), "-t", "f32", "-c", "1", raw.string()}), 0);
    const std::string bytes = qxtest::readFile(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The period between 50 and 1000 Hz by normalised autocorrelation,
// refined between its neighbours.
double pitchOf(const std::vector<float>& x, std::size_t from, std::size_t count, double rate) {
    // At 44100 Hz the lags run from 44 to 882 frames. The window from..from+count must lie inside
    // x, as nothing here checks it, and must be longer than the largest lag. A window of 0.2 s has
    // 8820 frames, which leaves 7937 pairs at lag 883.
    const int minLag = int(rate / 1000), maxLag = int(rate / 50);
    std::vector<double> r(std::size_t(maxLag) + 2, 0.0);
    // One lag more is computed at both ends, so that a best lag at the edge of the range still has
    // the two neighbours the refinement reads.
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double s = 0, e0 = 0, e1 = 0;
        for (std::size_t i = from; i + std::size_t(lag) < from + count; ++i) {
            s += double(x[i]) * x[i + std::size_t(lag)];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + std::size_t(lag)]) * x[i + std::size_t(lag)];
        }
        // Dividing by the energy of both stretches keeps a fading note from favouring short lags,
        // since the score no longer depends on level. The small constant turns a silent window
        // into 0 instead of 0/0.
        r[std::size_t(lag)] = s / std::sqrt(e0 * e1 + 1e-12);
    }
    double top = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) top = std::max(top, r[std::size_t(lag)]);
    // The first peak near the highest: multiples of the period score as high.
    int best = minLag;
    // A tone of 441 Hz repeats after 100 frames, but also after 200 and 300. Taking the highest
    // score could pick 200 and report an octave too low, so the scan stops at the first lag that
    // comes within a tenth of the top.
    for (int lag = minLag; lag <= maxLag; ++lag) {
        if (r[std::size_t(lag)] < 0.9 * top) continue;
        // That first lag is usually on the rising side of the peak, so the search climbs while the
        // next score is higher.
        best = lag;
        while (best < maxLag && r[std::size_t(best + 1)] > r[std::size_t(best)]) ++best;
        break;
    }
    // A parabola through the three scores puts the peak between whole lags. With a = 0.90, b =
    // 1.00 and c = 0.96 the shift is -0.06 / -0.28, about 0.21 frames towards c.
    const double a = r[std::size_t(best - 1)], b = r[std::size_t(best)], c = r[std::size_t(best + 1)];
    const double shift = (a - c) / (2 * (a - 2 * b + c));
    // Three equal scores, as in silence, make the shift 0/0, and the whole lag is used. Silence
    // therefore still yields a number, which is why the tests check the level of a window as well
    // as its pitch.
    return rate / (best + (std::isfinite(shift) ? shift : 0));
}

// The sum stops at the end of x but is divided by the full count, so frames beyond the end count
// as silence and lower the result. The count must not be zero.
double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double s = 0;
    for (std::size_t i = from; i < from + count && i < x.size(); ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(count));
}

TEST(Demo, TheDemoInstrumentPlaysTheMelodyAtItsPitches) {
    qxtest::TempDir dir;
    std::string out;
    // The script's output is kept, as the last checks of this test look at its length and content.
    ASSERT_EQ(qxtest::runCommand({"bash", source + "/tools/demo.sh", std::filesystem::path(bin).parent_path().string()},
                                 &out),
              0)
        << out;
    const auto wav = std::filesystem::path(bin).parent_path() / "demo.wav";
    const std::vector<float> x = framesOf(wav, dir);
    const double rate = 44100;
    // The melody: 0.8 beats each at 120 bpm.
    const int keys[] = {48, 60, 64, 67, 72};
    for (int i = 0; i < 5; ++i) {
        // A note starts every 0.4 s. The window opens 50 ms after the onset and closes 150 ms
        // before the next one, so it holds a single note: for i = 2 it covers 0.85 s to 1.05 s.
        const std::size_t from = std::size_t((i * 0.4 + 0.05) * rate), count = std::size_t(0.2 * rate);
        // This has to stay ahead of pitchOf, which reads the window without a bounds check.
        ASSERT_LT(from + count, x.size());
        EXPECT_GT(rms(x, from, count), 0.01) << "note " << keys[i] << " is audible";
        // Equal temperament from A4, key 69, at 440 Hz: key 60 is nine semitones lower, 440 *
        // 2^(-9/12) = 261.63 Hz.
        const double expected = 440.0 * std::exp2((keys[i] - 69) / 12.0);
        // The difference is taken in cents, so the tolerance is the same musical interval at any
        // key: a quarter of a semitone, or about 3.8 Hz at 261.63 Hz.
        EXPECT_NEAR(1200 * std::log2(pitchOf(x, from, count, rate) / expected), 0.0, 25.0) << "note " << keys[i];
    }
    // The General MIDI song: eight seconds of four channels, audible
    // throughout, below full scale, and rendered to the end of the tail.
    const std::vector<float> gm = framesOf(std::filesystem::path(bin).parent_path() / "demo-gm.wav", dir);
    // The length is asserted first because the checks below count back from the end; with fewer
    // than 0.1 s of frames that unsigned subtraction would wrap.
    ASSERT_GE(gm.size(), std::size_t(8.5 * rate));
    // Fifteen windows of 0.1 s, at 0.25 s, 0.75 s and so on to 7.25 s, so a dropout in the middle
    // shows up as well as a silent file.
    for (double at = 0.25; at < 7.5; at += 0.5) EXPECT_GT(rms(gm, std::size_t(at * rate), 4410), 0.01) << "at " << at << " s";
    std::string stat;
    // The peak is read from the file itself and not from gm, because mixing down to mono averages
    // the channels and can hide one that reaches full scale.
    EXPECT_EQ(qxtest::runCommand({"sox", (std::filesystem::path(bin).parent_path() / "demo-gm.wav").string(), "-n", "stat"},
                                 &stat),
              0);
    double peak = 0;
    // The wave may swing further one way than the other, so the larger magnitude of both extremes
    // is the peak.
    for (const char* label : {"Maximum amplitude:", "Minimum amplitude:"}) {
        const auto at = stat.find(label);
        // Without this stop, a missing label would make the offset below point outside the text.
        ASSERT_NE(at, std::string::npos) << stat;
        peak = std::max(peak, std::fabs(std::strtod(stat.c_str() + at + std::strlen(label), nullptr)));
    }
    float end = 0;
    // The loudest frame of the last 0.1 s. The limit it is held to lies about 90 dB below full
    // scale, so a render cut off in the middle of the tail exceeds it.
    for (std::size_t i = gm.size() - std::size_t(0.1 * rate); i < gm.size(); ++i) end = std::max(end, std::fabs(gm[i]));
    EXPECT_LT(peak, 1.0) << "the song clips";
    EXPECT_LT(end, 3.2e-5f) << "the render stops before the tail has died away";
    // A short summary, not the instance's listings.
    EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 12) << out;
    EXPECT_NE(out.find("128 parameters"), std::string::npos) << out;
}

// This path belongs to a system package that may be absent, so tests check that it exists before
// using it.
const std::string kGeneralMidiFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The longest release of the sounds qxbank info lists for the program.
double releaseOf(const std::string& info, const std::string& program) {
    // The closing quote and the following word are part of the search, so a program whose name
    // merely begins with the wanted one does not match.
    const std::size_t at = info.find("  program \"" + program + "\" groups");
    EXPECT_NE(at, std::string::npos) << program;
    double longest = 0;
    const std::string key = "release ";
    // The program's sounds are the unbroken run of lines after its own that begin with these ten
    // characters; the first other line ends the run.
    for (std::size_t line = info.find('\n', at) + 1; line < info.size() && info.compare(line, 10, "    sound ") == 0;
         line = info.find('\n', line) + 1) {
        const std::size_t r = info.find(key, line);
        // The conversion stops at the first character that is not part of the number, so the rest
        // of the line can stay in the string.
        longest = std::max(longest, std::stod(info.substr(r + key.size())));
    }
    // The listing is read as milliseconds and returned as seconds, 250 becoming 0.25. A program
    // with no sound lines gives 0.
    return longest / 1000;
}

std::string presetName(const std::string& info, int bank, int program) {
    // The blank and quote after the program number keep a search for program 4 from stopping at
    // program 40.
    const std::string key = "  preset " + std::to_string(bank) + " " + std::to_string(program) + " \"";
    const std::size_t at = info.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t from = at + key.size();
    return info.substr(from, info.find('"', from) - from);
}

// A standard MIDI file of one track at 120 bpm, 960 ticks a second.
struct TimedNote {
    // The channel counts from 0 to 15 as in the MIDI status byte, one less than the channel a
    // --slot argument names.
    int channel, key;
    double start, length; // seconds
};
std::string midiFile(const std::vector<TimedNote>& notes) {
    struct Event {
        std::uint32_t tick;
        std::string bytes;
    };
    std::vector<Event> events;
    for (const TimedNote& n : notes) {
        // Seconds become whole ticks by truncation, so a start of 0.1 s is tick 96. The status
        // byte is the message type in the high half and the channel in the low half, so a channel
        // above 15 would corrupt the type.
        events.push_back({std::uint32_t(n.start * 960), {char(0x90 | n.channel), char(n.key), char(100)}});
        events.push_back({std::uint32_t((n.start + n.length) * 960), {char(0x80 | n.channel), char(n.key), char(0)}});
    }
    // Times are stored as differences from the event before, so the events must be in ascending
    // order. The stable sort keeps insertion order on equal ticks: a note ending where the next
    // listed one starts is released first.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::string track;
    std::uint32_t now = 0;
    // Appends a variable-length quantity: seven bits to a byte, highest group first, with the top
    // bit set on all but the last byte. 960 becomes 0x87 0x40, as 7 * 128 + 64 = 960, and 0 still
    // gives one byte.
    auto vlq = [&track](std::uint32_t v) {
        std::string out(1, char(v & 0x7F));
        while (v >>= 7) out.insert(out.begin(), char((v & 0x7F) | 0x80));
        track += out;
    };
    for (const Event& e : events) {
        vlq(e.tick - now);
        track += e.bytes;
        now = e.tick;
    }
    // The end-of-track event after a delta of 0. The length is passed explicitly because the text
    // begins with a zero byte, at which a plain C string would end.
    track += std::string("\0\xFF\x2F\0", 4);
    // MIDI files store header numbers with the high byte first: be(480, 2) gives 0x01 0xE0.
    auto be = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
        return out;
    };
    // Format 0 with one track and 480 ticks to a quarter note. No tempo event is written, so the
    // standard's default of 120 quarter notes a minute applies, and that makes the 960 ticks a
    // second used above.
    return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(480, 2) + "MTrk" + be(std::uint32_t(track.size()), 4) + track;
}

// Each preset on a channel of its own, one note after another: held, then
// released, with room for the release before the next.
TEST(GeneralMidi, PresetsSoundAtTheirPitchAndStopWithinTheirRelease) {
    if (!std::filesystem::exists(kGeneralMidiFont)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    qxtest::TempDir dir;
    std::string info, out;
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", kGeneralMidiFont}, &info), 0) << info;
    const double rate = 44100, held = 1.0;
    // Only the program and key are given here; the loop below fills in the name, the release and
    // the start, and the measurements after the render depend on them.
    struct Case {
        int program, key;
        std::string name;
        double release = 0, start = 0;
    } cases[] = {{0, 60, {}, 0, 0}, {24, 57, {}, 0, 0}, {40, 67, {}, 0, 0}, {73, 72, {}, 0, 0}, {56, 65, {}, 0, 0}};
    std::vector<std::string> make = {bin + "/qxbank", "state", kGeneralMidiFont};
    std::vector<TimedNote> notes;
    double at = 0.1;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Case& c = cases[i];
        c.name = presetName(info, 0, c.program);
        c.release = releaseOf(info, c.name);
        c.start = at;
        notes.push_back({int(i), c.key, at, held});
        // The gap follows the release just read: a note at 0.1 s with a release of 0.3 s puts the
        // next at 1.9 s. After the last note this is also the length to render, so that note gets
        // its full release too.
        at += held + c.release + 0.5;
        // Slots count channels from 1 and the notes from 0, so the second case is "--slot 2:0:24"
        // and plays on channel 1 of the file.
        make.insert(make.end(), {"--slot", std::to_string(i + 1) + ":0:" + std::to_string(c.program)});
    }
    const auto state = dir / "presets.aupreset", wav = dir / "presets.wav", mid = dir / "presets.mid";
    make.insert(make.end(), {"-o", state.string()});
    ASSERT_EQ(qxtest::runCommand(make, &out), 0) << out;
    qxtest::writeFile(mid, midiFile(notes));
    ASSERT_EQ(qxtest::runCommand({bin + "/qxhost", "render", bundle, "--state-in", state.string(), "--midi", mid.string(),
                                  "-o", wav.string(), "--seconds", std::to_string(at), "--rate", "44100"},
                                 &out),
              0)
        << out;
    const std::vector<float> x = framesOf(wav, dir);
    for (const Case& c : cases) {
        // From 0.4 s to 0.7 s into a note held for 1 s, clear of both its attack and its release.
        const std::size_t window = std::size_t(0.3 * rate), from = std::size_t((c.start + 0.4) * rate);
        const double level = rms(x, from, window);
        EXPECT_GT(level, 0.003) << c.name << " sounds";
        const double expected = 440.0 * std::exp2((c.key - 69) / 12.0);
        EXPECT_NEAR(1200 * std::log2(pitchOf(x, from, window, rate) / expected), 0.0, 30.0) << c.name << " key " << c.key;
        // Measured from 50 ms after the listed release for 0.1 s, which leaves 0.35 s before the
        // next note begins.
        const std::size_t after = std::size_t((c.start + held + c.release + 0.05) * rate);
        ASSERT_LT(after + 4410, x.size());
        // The limit is relative, 40 dB below the note's own held level, so quiet and loud presets
        // are judged alike.
        EXPECT_LT(rms(x, after, 4410), level * 0.01) << c.name << " stops within its release of " << c.release << " s";
    }
    // A well-formed slot naming a preset the font lacks fails while loading; the channel 17 below
    // is refused as an argument, with status 2.
    EXPECT_NE(qxtest::runCommand({bin + "/qxbank", "state", kGeneralMidiFont, "--slot", "1:5:3", "-o",
                                  (dir / "none.aupreset").string()},
                                 &out),
              0);
    EXPECT_NE(out.find("No SoundFont preset 5:3 among the files"), std::string::npos) << out;
    EXPECT_EQ(qxtest::runCommand({bin + "/qxbank", "state", kGeneralMidiFont, "--slot", "17:0:0", "-o",
                                  (dir / "none.aupreset").string()},
                                 &out),
              2);
    EXPECT_NE(out.find("Bad value for --slot: '17:0:0' (CHANNEL:BANK:PROGRAM[:DB], channel 1 to 16"), std::string::npos)
        << out;
}

// A number after "label " in qxbank info's output, -1 without one.
long countAfter(const std::string& info, const std::string& label) {
    // The first match in the whole listing is used, and the blank after the plural label keeps
    // singular lines such as those of single programs from matching.
    const auto at = info.find(label + " ");
    return at == std::string::npos ? -1 : std::stol(info.substr(at + label.size() + 1));
}

// The state of slots holds the presets they play and the waves those use,
// not the rest of the font; the presets sound as they do from the font.
TEST(GeneralMidi, SlotStatesHoldOnlyThePresetsTheSlotsPlay) {
    if (!std::filesystem::exists(kGeneralMidiFont)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    qxtest::TempDir dir;
    std::string whole, played, out;
    const auto all = dir / "all.aupreset", two = dir / "two.aupreset";
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "state", kGeneralMidiFont, "-o", all.string()}, &out), 0) << out;
    // Channel 10 gets bank 128, where SoundFonts keep their percussion, so both a melodic and a
    // drum preset are selected.
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "state", kGeneralMidiFont, "--slot", "1:0:0", "--slot", "10:128:0",
                                  "-o", two.string()},
                                 &out),
              0)
        << out;
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", all.string()}, &whole), 0) << whole;
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", two.string()}, &played), 0) << played;
    EXPECT_EQ(countAfter(played, "programs"), 2) << played;
    EXPECT_EQ(countAfter(played, "performances"), 1) << played;
    EXPECT_GT(countAfter(whole, "programs"), 100) << whole;
    // This also rules out the -1 of a missing count, which would pass the comparison below.
    EXPECT_GT(countAfter(played, "waves"), 0) << played;
    EXPECT_LT(countAfter(played, "waves"), countAfter(whole, "waves")) << played;
    // Every wave a kept region plays is in the state.
    for (std::size_t at = played.find(" wave \""); at != std::string::npos; at = played.find(" wave \"", at + 1)) {
        // The pattern is seven characters long, so the name starts right after it and runs to the
        // next quote.
        const std::size_t open = at + 7, close = played.find('"', open);
        // Two blanks before the word and "rate" after the name match a wave's own entry and not
        // the mention of it in a region.
        EXPECT_NE(played.find("  wave \"" + played.substr(open, close - open) + "\" rate"), std::string::npos)
            << played.substr(open, close - open);
    }
    EXPECT_LT(std::filesystem::file_size(two) * 4, std::filesystem::file_size(all));
}

// The text between <key>data</key><data> and </data> of a host's state file.
std::string stateData(const std::filesystem::path& plist) {
    const std::string text = qxtest::readFile(plist);
    const auto key = text.find("<key>data</key>");
    const auto open = text.find("<data>", key);
    const auto close = text.find("</data>", open);
    // One check at the end is enough, because a search that starts at npos finds nothing and
    // returns npos again.
    if (key == std::string::npos || open == std::string::npos || close == std::string::npos) return {};
    return text.substr(open, close - open);
}

// State in, state out, through the host: an instrument of documents and
// waves, and a SoundFont whose items are "sf2" references.
TEST(HostState, InstrumentStatesSaveAgainByteForByte) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Samples");
    std::filesystem::copy_file(source + "/tools/demo/DemoKeys.qxprog", dir / "DemoKeys.qxprog");
    for (const char* note : {"C3", "C4", "C5"})
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1",
                                      (dir / "Samples" / (std::string(note) + ".wav")).string(), "synth", "0.3",
                                      "sine", "440"}),
                  0);
    // The demo program is tested on any machine; the font joins only when installed, so this test
    // does not skip without it.
    std::vector<std::vector<std::string>> sources = {{(dir / "DemoKeys.qxprog").string()}};
    if (std::filesystem::exists(kGeneralMidiFont)) sources.push_back({kGeneralMidiFont, "--slot", "10:128:0"});
    for (const auto& files : sources) {
        std::string out;
        std::vector<std::string> make = {bin + "/qxbank", "state"};
        make.insert(make.end(), files.begin(), files.end());
        make.insert(make.end(), {"-o", (dir / "a.aupreset").string()});
        ASSERT_EQ(qxtest::runCommand(make, &out), 0) << out;
        // The host's first output becomes its second input. Comparing b with c sets two files
        // written by the host side by side, where a comes from qxbank.
        for (const auto& [in, saved] : {std::pair{"a.aupreset", "b.aupreset"}, std::pair{"b.aupreset", "c.aupreset"}})
            ASSERT_EQ(qxtest::runCommand({bin + "/qxhost", "render", bundle, "--state-in", (dir / in).string(),
                                          "--state-out", (dir / saved).string(), "-o", (dir / "x.wav").string(),
                                          "--seconds", "0.1"},
                                         &out),
                      0)
                << out;
        const std::string b = stateData(dir / "b.aupreset");
        // stateData returns an empty text when it finds no data, and two empty texts would be
        // equal, so the size is checked first.
        EXPECT_GT(b.size(), 1000u) << files[0];
        EXPECT_EQ(stateData(dir / "c.aupreset"), b) << files[0];
    }
}

TEST(Qxbank, InfoListsAProgramAndFailsWithTheLoadersMessages) {
    qxtest::TempDir dir;
    std::string out;
    std::filesystem::create_directories(dir / "Samples");
    std::filesystem::copy_file(source + "/tools/demo/DemoKeys.qxprog", dir / "DemoKeys.qxprog");
    // 2.5 s at 44100 Hz is 110250 frames, the number expected in the listing below.
    for (const char* note : {"C3", "C4", "C5"})
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1",
                                      (dir / "Samples" / (std::string(note) + ".wav")).string(), "synth", "2.5", "sine",
                                      "440"}),
                  0);
    const auto program = dir / "DemoKeys.qxprog";
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", program.string()}, &out), 0) << out;
    for (const char* line : {"programs 1", "program \"Demo Keys\"", "region keys 55-66 velocities 0-127 root 60",
                             "wave \"C4.wav\" rate 44100 frames 110250 channels 1 root 60"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;

    const auto wav = dir / "Samples/C5.wav";
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", wav.string()}, &out), 0) << out;
    EXPECT_NE(out.find("waves 1"), std::string::npos) << out;

    EXPECT_NE(qxtest::runCommand({bin + "/qxbank", "info", (dir / "Missing.qxprog").string()}, &out), 0);
    EXPECT_NE(out.find("The file " + (dir / "Missing.qxprog").string() + " does not exist"), std::string::npos) << out;

    // The root element is never closed, so this is not well-formed XML and the load has to fail.
    qxtest::writeFile(dir / "Broken.qxprog", "<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\">");
    EXPECT_NE(qxtest::runCommand({bin + "/qxbank", "info", (dir / "Broken.qxprog").string()}, &out), 0);
    EXPECT_NE(out.find("Could not load file://" + (dir / "Broken.qxprog").string()), std::string::npos) << out;
}

TEST(Qxbank, SaveWritesABankThatLoadsAsTheSameItems) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "in/Samples");
    std::filesystem::copy_file(source + "/tools/demo/DemoKeys.qxprog", dir / "in/DemoKeys.qxprog");
    for (const char* note : {"C3", "C4", "C5"})
        ASSERT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "22050", "-b", "16", "-c", "1",
                                      (dir / "in/Samples" / (std::string(note) + ".wav")).string(), "synth", "0.5",
                                      "sine", "440"}),
                  0);
    std::string before, after, out;
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", (dir / "in/DemoKeys.qxprog").string()}, &before), 0);
    // The out folder is left uncreated on purpose: the first save must be refused, and the same
    // command must succeed once the folder exists.
    const auto saved = dir / "out/Demo.qxbank";
    // A folder to save into that does not exist is refused, naming it.
    EXPECT_EQ(qxtest::runCommand({bin + "/qxbank", "save", (dir / "in/DemoKeys.qxprog").string(), "-o", saved.string()},
                                 &out),
              2);
    EXPECT_NE(out.find("The folder " + (dir / "out").string() + " does not exist"), std::string::npos) << out;
    std::filesystem::create_directories(dir / "out");
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "save", (dir / "in/DemoKeys.qxprog").string(), "-o", saved.string()},
                                 &out),
              0)
        << out;
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", saved.string()}, &after), 0) << after;
    // Names are the saver's to change (a document is named after its file).
    auto withoutNames = [](std::string text) {
        // Empties the quotes after the word, so program "Demo Keys" becomes program "". The
        // pattern is nine characters long, and the search goes on one character later, so it does
        // not find the same place again.
        for (std::size_t at = text.find("program \""); at != std::string::npos; at = text.find("program \"", at + 1))
            text.erase(at + 9, text.find('"', at + 9) - at - 9);
        return text;
    };
    // All other text, down to the order of the lines, has to survive the save and the load.
    EXPECT_EQ(withoutNames(after), withoutNames(before));
}

} // namespace
