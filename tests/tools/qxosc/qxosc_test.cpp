// The qxosc tool against sox: the pitch it plays and the aliasing it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace {

// The left side is made a std::string first because the macro is a plain string literal, and two
// literals cannot be joined with +.
const std::string qxosc = std::string(QX_BIN_DIR) + "/qxosc";

// Runs sox's stat effect and cuts out what follows the first colon after key, up to the end of
// that line. The padding after the colon stays in the result: std::stod skips it, but a direct
// string comparison has to include it. sox writes this report to standard error, so the function
// relies on runCommand putting that stream into out too.
std::string soxStat(const std::filesystem::path& wav, const char* key) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"sox", wav.string(), "-n", "stat"}, &out), 0);
    const auto at = out.find(key);
    // A key that is not in the report gives an empty string, on which std::stod throws, so a
    // numeric check fails instead of comparing a made-up number.
    if (at == std::string::npos) return {};
    const auto colon = out.find(':', at);
    const auto eol = out.find('\n', colon);
    return out.substr(colon + 1, eol - colon - 1);
}

// Has sox decode the file to headerless 32-bit floats, so that two files can be compared value by
// value whatever their sample format. The raw file takes the stem of the wave, q3.wav becoming
// q3.f32, so waves compared in one test need different stems.
std::vector<float> samples(const qxtest::TempDir& dir, const std::filesystem::path& wav) {
    const auto raw = dir / (wav.stem().string() + ".f32");
    EXPECT_EQ(qxtest::runCommand({"sox", wav.string(), "-t", "f32", raw.string()}), 0);
    const std::string bytes = qxtest::readFile(raw);
    // The division rounds down, so the copy below never reads past the end of bytes.
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

} // namespace

// A pitch of 1 is one octave: the 4 s sine at 441 Hz is read twice as fast and becomes 2 s at 882
// Hz. The note is played from memory and streamed, with the quality given both as a number and by
// name.
TEST(QxOsc, OneOctaveUpDoublesTheFrequency) {
    qxtest::TempDir dir;
    const auto in = dir / "sine441.wav", ref = dir / "sine882.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "24", in.string(), "synth", "4",
                                  "sine", "441"}), 0);
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "24", ref.string(), "synth", "2",
                                  "sine", "882"}), 0);
    // sox's rough frequency counts zero crossings; its own 882 Hz sine is the yardstick.
    const double expected = std::stod(soxStat(ref, "Rough"));
    // Checks the yardstick itself before the outputs are held to it exactly; a wrongly parsed
    // report would show here.
    EXPECT_NEAR(expected, 882, 1);
    for (const char* mode : {"", "--stream"}) {
        for (const char* quality : {"1", "2", "Sinc32"}) {
            SCOPED_TRACE(std::string(mode) + " quality " + quality);
            const auto out = dir / "out.wav";
            std::vector<std::string> args{qxosc, in.string(), "--quality", quality, "--pitch", "1", "-o", out.string()};
            // The empty mode means playing from memory. It must not be pushed, since an empty
            // string would reach the tool as an argument of its own.
            if (*mode) args.push_back(mode);
            // The output name is reused on each pass, so a failed run has to stop the test here;
            // otherwise the previous pass's file would be measured.
            ASSERT_EQ(qxtest::runCommand(args), 0);
            // Exact equality works because sox prints the rough frequency as a whole number, which
            // hides differences far below 1 Hz.
            EXPECT_EQ(std::stod(soxStat(out, "Rough")), expected);
            EXPECT_NEAR(std::stod(soxStat(out, "Length (seconds)")), 2.0, 1e-3);
        }
    }
}

// A 15 kHz sine an octave up lies above the output's Nyquist frequency:
// a band-limited resampler, sox's own, leaves almost nothing of it. The
// measure is the energy of the difference between our output and sox's,
// over the middle of the note (away from the filters' start and end): what
// our interpolation lets through that sox's does not. Linear interpolation
// folds the tone back at nearly full level; every windowed sinc must leave
// at least 20 dB less.
TEST(QxOsc, SincQualitiesLeaveFarLessAliasingThanLinear) {
    qxtest::TempDir dir;
    // Doubled, 15 kHz becomes 30 kHz, past the 22.05 kHz limit of a 44.1 kHz file, and folds back
    // to 44.1 - 30 = 14.1 kHz.
    const auto in = dir / "sine15k.wav", ref = dir / "sox.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "float", in.string(),
                                  "synth", "1", "sine", "15000", "vol", "0.5"}), 0);
    // The speed effect changes pitch and length together, as --pitch does, so both files hold
    // about 22050 samples and can be compared index by index.
    ASSERT_EQ(qxtest::runCommand({"sox", in.string(), ref.string(), "speed", "2"}), 0);
    const std::vector<float> theirs = samples(dir, ref);
    // Gives the RMS of the difference from sox's samples. The quality and the stream option are
    // both part of the file name, so no run overwrites another's output.
    auto residual = [&](const char* quality, const char* stream) {
        const auto out = dir / (std::string("q") + quality + stream + ".wav");
        std::vector<std::string> args{qxosc, in.string(), "--quality", quality, "--pitch", "1", "-o", out.string()};
        if (*stream) args.push_back("--stream");
        EXPECT_EQ(qxtest::runCommand(args), 0);
        const std::vector<float> ours = samples(dir, out);
        EXPECT_NEAR(double(ours.size()), double(theirs.size()), 2.0);
        const std::size_t n = std::min(ours.size(), theirs.size());
        double e = 0;
        // Leaves out the first and last tenth. With n = 22050 the loop runs from 2205 up to 19845,
        // which is 17640 values, the n - n / 5 used as divisor below.
        for (std::size_t i = n / 10; i < n - n / 10; ++i) e += std::pow(double(ours[i]) - double(theirs[i]), 2);
        return std::sqrt(e / double(n - n / 5));
    };
    const double linear = residual("1", "");
    // The comparison below means something only if linear really aliases. A sine of amplitude 0.5
    // folded back at full level has an RMS of about 0.35, well above this floor.
    EXPECT_GT(linear, 0.1);
    for (const char* quality : {"3", "4", "5", "6"}) {
        for (const char* stream : {"", "--stream"}) {
            const double r = residual(quality, stream);
            // A tenth of the amplitude is the 20 dB asked for.
            EXPECT_LT(r, linear / 10) << "quality " << quality << " " << stream << ": " << r << " vs " << linear;
        }
    }
}

// Tells three exit statuses apart: 2 for arguments that are refused, 1 for an input file that does
// not exist, and 0 for a good run. The input wave is real, so in the rows that name it only the
// arguments can be at fault.
TEST(QxOsc, BadArgumentsExitWithStatusTwo) {
    qxtest::TempDir dir;
    const auto in = dir / "in.wav", out = dir / "out.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", in.string(), "synth", "0.1", "sine", "441"}), 0);
    // The rows cover a missing input, output or option value, unknown names and options, numbers
    // out of range and a second input. "1x" shows that a number must fill its whole argument, and
    // "1e9" that a well-formed length can still be too long.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {in.string()},
        {in.string(), "-o"},
        {in.string(), "--quality", "7", "-o", out.string()},
        {in.string(), "--quality", "Best", "-o", out.string()},
        {in.string(), "--pitch", "one", "-o", out.string()},
        {in.string(), "--pitch", "1x", "-o", out.string()},
        {in.string(), "--loop", "Sideways", "-o", out.string()},
        {in.string(), "--seconds", "-1", "-o", out.string()},
        {in.string(), "--seconds", "1e9", "-o", out.string()},
        {in.string(), "--rate", "0", "-o", out.string()},
        {in.string(), "--frobnicate", "-o", out.string()},
        {in.string(), in.string(), "-o", out.string()},
    };
    for (const auto& args : bad) {
        std::vector<std::string> argv{qxosc};
        argv.insert(argv.end(), args.begin(), args.end());
        // The arguments are joined for the message because the first row is empty and has no
        // element to name it by.
        std::string text;
        for (const auto& a : args) text += a + " ";
        EXPECT_EQ(qxtest::runCommand(argv), 2) << text;
    }
    EXPECT_EQ(qxtest::runCommand({qxosc, (dir / "missing.wav").string(), "-o", out.string()}), 1);
    // The 0.1 s input has to loop to fill half a second, and the rate differs from the input's, so
    // the loop, length and rate options are shown to work together.
    EXPECT_EQ(qxtest::runCommand({qxosc, in.string(), "--loop", "forward", "--seconds", "0.5", "--rate", "48000",
                                  "-o", out.string()}), 0);
    // The leading spaces are sox's own column padding, which soxStat keeps.
    EXPECT_EQ(soxStat(out, "Length (seconds)"), "      0.500000");
}

// Runs the same note twice with only --stream and the output name differing, and expects identical
// bytes. The step through the input is 2^0.3 * 48000 / 44100, about 1.34 samples, so reads fall
// between samples and the interpolation is really used.
TEST(QxOsc, StreamedAndMemoryNotesWriteTheSameFile) {
    qxtest::TempDir dir;
    const auto in = dir / "chord.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", in.string(), "synth", "1.5",
                                  "sine", "300", "sine", "5000"}), 0);
    for (const char* quality : {"0", "1", "2", "3", "4", "5", "6"}) {
        const auto ram = dir / "ram.wav", stream = dir / "stream.wav";
        const std::vector<std::string> common{in.string(), "--quality", quality, "--pitch", "0.3", "--rate", "44100"};
        std::vector<std::string> a{qxosc}, b{qxosc};
        a.insert(a.end(), common.begin(), common.end());
        b.insert(b.end(), common.begin(), common.end());
        a.insert(a.end(), {"-o", ram.string()});
        b.insert(b.end(), {"--stream", "-o", stream.string()});
        ASSERT_EQ(qxtest::runCommand(a), 0);
        ASSERT_EQ(qxtest::runCommand(b), 0);
        // Compared with == inside EXPECT_TRUE so that a failure does not print two whole wave
        // files.
        EXPECT_TRUE(qxtest::readFile(ram) == qxtest::readFile(stream)) << "quality " << quality;
    }
}

// The time-stretch methods keep what they promise: the phase vocoder moves
// the pitch and keeps the length, or keeps the pitch and follows the tempo;
// SOLA keeps the pitch and follows the tempo.
TEST(QxOsc, TimeStretchMethodsChangePitchOrLengthAlone) {
    qxtest::TempDir dir;
    const auto in = dir / "sine441.wav", ref441 = dir / "ref441.wav", ref882 = dir / "ref882.wav";
    // The first element spells out std::pair to fix the type of the list; the other braces have no
    // type of their own and take it from there.
    for (auto [path, hz] : {std::pair{in, "441"}, {ref441, "441"}, {ref882, "882"}})
        ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "24", path.string(), "synth", "4",
                                      "sine", hz}), 0);
    const double f441 = std::stod(soxStat(ref441, "Rough")), f882 = std::stod(soxStat(ref882, "Rough"));
    // Expected values for the 4 s input at 441 Hz. --stretch is a tempo factor, so 2 gives 2 s and
    // 0.5 gives 8 s; --shift counts semitones, so 12 doubles the frequency. The row without
    // --method expects the same as the pv row above it.
    struct Case {
        std::vector<std::string> args;
        double frequency;
        double seconds;
    } cases[] = {
        {{"--method", "pv", "--shift", "12"}, f882, 4},
        {{"--shift", "12"}, f882, 4},
        {{"--method", "pv", "--stretch", "2"}, f441, 2},
        {{"--method", "pv", "--stretch", "0.5"}, f441, 8},
        {{"--method", "sola", "--stretch", "2"}, f441, 2},
        {{"--method", "sola", "--stretch", "0.5"}, f441, 8},
    };
    for (const Case& c : cases) {
        for (bool stream : {false, true}) {
            std::string text;
            for (const auto& a : c.args) text += a + " ";
            SCOPED_TRACE(text + (stream ? "--stream" : ""));
            const auto out = dir / "out.wav";
            std::vector<std::string> argv{qxosc, in.string(), "--quality", "2", "-o", out.string()};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            if (stream) argv.push_back("--stream");
            ASSERT_EQ(qxtest::runCommand(argv), 0);
            EXPECT_NEAR(std::stod(soxStat(out, "Rough")), c.frequency, 3);
            // The length may be off by a tenth, 0.2 s for a 2 s result and 0.8 s for 8 s, which
            // still tells 2, 4 and 8 s apart.
            EXPECT_NEAR(std::stod(soxStat(out, "Length (seconds)")), c.seconds, 0.1 * c.seconds);
        }
    }
    const auto out = dir / "out.wav";
    // SOLA refuses a pitch shift, and a stretch of 0 or 100 is out of range. Each row needs at
    // least two entries, because the failure message reads the first two.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--method", "sola", "--shift", "3"}, {"--method", "granular"}, {"--stretch", "0"},
             {"--stretch", "100"}, {"--shift", "x"}}) {
        std::vector<std::string> argv{qxosc, in.string(), "-o", out.string()};
        argv.insert(argv.end(), bad.begin(), bad.end());
        EXPECT_EQ(qxtest::runCommand(argv), 2) << bad[0] << " " << bad[1];
    }
}
