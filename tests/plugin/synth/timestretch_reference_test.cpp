// SOLA against the Rubber Band and SoundTouch command-line tools, run at
// test time on the same sox-made sine: the three agree on the stretched
// length (input length / ratio) and on the pitch (unchanged).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "plugin/synth/sola.h"
#include "tests/plugin/synth/stretch_support.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using stretchtest::MemoryWave;
using stretchtest::Note;

namespace {

constexpr int Rate = 44100;
constexpr int Seconds = 20;
// At 44100 frames a second a 441 Hz period is exactly 100 frames.
constexpr double Hz = 441;

// Formats with the classic locale, so the decimal separator is a point whatever the global locale
// is; the command-line tools get the text as an argument. The default six digits also round away
// binary noise: (1.2 - 1) * 100 is slightly under 20 in double and still prints as 20.
std::string number(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

// The frames of a WAV file's first channel, as sox converts them.
std::vector<float> samplesOf(const std::filesystem::path& wav, const std::filesystem::path& raw) {
    std::string log;
    if (qxtest::runCommand({"sox", wav.string(), "-t", "f32", "-e", "floating-point", "-L", "-c", "1",
                            raw.string()},
                           &log) != 0)
        throw std::runtime_error("sox failed: " + log);
    const std::string bytes = qxtest::readFile(raw);
    // The division drops a trailing partial float, and the copy below takes its byte count from
    // this size, so it never reads past the end of bytes.
    std::vector<float> x(bytes.size() / sizeof(float));
    std::memcpy(x.data(), bytes.data(), x.size() * sizeof(float));
    return x;
}

struct Measure {
    double frames;
    double hz;
};

// The pitch comes from the middle 80 percent, so the onset and the tail of a stretch cannot
// disturb it; the length counts all frames. For 441000 frames the window is 44100 to 396900.
Measure measure(const std::vector<float>& x) {
    return {double(x.size()), stretchtest::frequency(x, x.size() / 10, x.size() * 9 / 10, Rate)};
}

class TimeStretchReference : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qxtest::onPath("sox")) GTEST_SKIP() << "sox is not installed";
        std::string log;
        ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", std::to_string(Rate), "-c", "1", "-b", "16",
                                      input().string(), "synth", std::to_string(Seconds), "sine", number(Hz),
                                      "vol", "0.5"},
                                     &log),
                  0)
            << log;
        source = samplesOf(input(), dir / "in.raw");
        // 44100 * 20 = 882000 frames. The length checks start from this number, so a source of
        // another size stops the test here.
        ASSERT_EQ(source.size(), std::size_t(Rate * Seconds));
    }
    std::filesystem::path input() const { return dir / "in.wav"; }

    // The wave claims tempo 100 and the note plays at 100 * ratio, so ratio 1.2 means tempo 120
    // and a shorter result. The limit is 1.2 times the expected length: a note that fails to end
    // stops there and fails the length check instead of rendering on.
    Measure sola(float ratio, std::uint8_t quality) const {
        const MemoryWave w = MemoryWave::fromSamples(source, Rate, 100);
        Wave::Streamer streamer(1, 16384);
        SingleWaveSolaOscillator osc(streamer, nullptr, w.info, w.data, {0, w.info.frames}, NoLoop);
        Note note(Rate, 100.0 * ratio);
        note.start(osc, quality);
        return measure(note.renderAll(osc, std::size_t(double(source.size()) / ratio * 1.2)));
    }
    // The command in argv must write its result to name.wav in dir, because that is the path read
    // back here.
    Measure tool(const std::vector<std::string>& argv, const std::string& name) const {
        std::string log;
        if (qxtest::runCommand(argv, &log) != 0) throw std::runtime_error(argv[0] + " failed: " + log);
        return measure(samplesOf(dir / (name + ".wav"), dir / (name + ".raw")));
    }

    qxtest::TempDir temp;
    // Initialised from temp, so it has to stay declared after it.
    std::filesystem::path dir = temp.path();
    std::vector<float> source;
};

// The tool is first held to the theory, then SOLA to the tool. At ratio 1.2 the expected length is
// 882000 / 1.2 = 735000 frames, give or take 7350; the pitch may differ by about 2.2 Hz.
void expectAgreement(const Measure& sola, const Measure& reference, double ratio, const char* name) {
    const double expected = Rate * Seconds / ratio;
    EXPECT_NEAR(reference.frames, expected, expected * 0.01) << name << " length at ratio " << ratio;
    EXPECT_NEAR(sola.frames, reference.frames, expected * 0.01) << name << " length at ratio " << ratio;
    EXPECT_NEAR(reference.hz, Hz, Hz * 0.005) << name << " pitch at ratio " << ratio;
    EXPECT_NEAR(sola.hz, reference.hz, Hz * 0.005) << name << " pitch at ratio " << ratio;
}

const double Ratios[] = {0.5, 1.0, 1.2, 2.0};

} // namespace

TEST_F(TimeStretchReference, RubberBandAgreesOnLengthAndPitch) {
    if (!qxtest::onPath("rubberband")) GTEST_SKIP() << "rubberband is not installed";
    for (double r : Ratios) {
        const Measure reference =
            tool({"rubberband", "-q", "-T", number(r), input().string(), (dir / "rb.wav").string()}, "rb");
        // The tool's result does not depend on the quality, so one run per ratio serves both
        // comparisons.
        for (std::uint8_t q : {1, 6}) expectAgreement(sola(float(r), q), reference, r, "Rubber Band");
    }
}

TEST_F(TimeStretchReference, SoundTouchAgreesOnLengthAndPitch) {
    if (!qxtest::onPath("soundstretch")) GTEST_SKIP() << "soundstretch is not installed";
    for (double r : Ratios) {
        // soundstretch takes the tempo as a change in percent, not as a factor: ratio 0.5 becomes
        // -50, 1.0 becomes 0 and 2.0 becomes 100.
        const Measure reference = tool({"soundstretch", input().string(), (dir / "st.wav").string(),
                                        "-tempo=" + number((r - 1) * 100)},
                                       "st");
        for (std::uint8_t q : {1, 6}) expectAgreement(sola(float(r), q), reference, r, "SoundTouch");
    }
}
