// Wave processing on memory waves and against sox on the same fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "plugin/wave/processing.h"
#include "tests/plugin/wave/wavemaker.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu::Wave;
using qxtest::makeWave;

namespace {

// Loads the wave from frame 0 to its full length and copies one channel out. The copy is needed
// because d, which the channel pointer is taken from, ends with this function.
std::vector<float> frames(const Source& s, unsigned channel) {
    const Data d = s.load(0, s.info().frames);
    return std::vector<float>(d.channel(channel), d.channel(channel) + d.frames);
}

// Reads the whole file into a RamSource, so the result no longer needs the file. MatchesSox relies
// on this when it writes the same out.wav again for the next case.
std::shared_ptr<Source> openWave(const std::filesystem::path& path) {
    KRLib::FS::Filename name(path.string());
    File file(name);
    const Data d = file.source()->load(0, file.info().frames);
    return std::make_shared<RamSource>(file.info(), d);
}

// A source that fails once `limit` frames have been delivered.
class FailingSource final : public Source {
public:
    // The base class is built before the members, so inner->info() is read while inner still holds
    // the source that inner_ then takes over.
    FailingSource(std::shared_ptr<Source> inner, unsigned limit) : Source(inner->info()), inner_(std::move(inner)), limit_(limit) {}
    // Loading ignores the limit; failures come from process() alone.
    Data load(unsigned offset, unsigned frames) const override { return inner_->load(offset, frames); }
    void process(const ProcessCallback& cb, unsigned offset, unsigned frames, unsigned) const override {
        // A request is judged by where it would end, before the callback gets a frame. Clamping
        // offset to the frame count keeps the unsigned subtraction from wrapping. With 5000 frames
        // and a limit of 3000, offset 0 with 2000 frames ends at 2000 and passes, while offset
        // 2000 with 9000 frames is cut to 3000, ends at 5000 and throws.
        if (offset + std::min(frames, info_.frames - std::min(offset, info_.frames)) > limit_)
            throw std::runtime_error("read failed");
        inner_->process(cb, offset, frames);
    }

private:
    std::shared_ptr<Source> inner_;
    unsigned limit_;
};

} // namespace

TEST(Processing, SmallEditsFrameByFrame) {
    // Constant ones make a fade's result equal to its gain curve: over four frames the gain is i /
    // 4 going in, which stops at 0.75, and 1 - i / 4 going out, which stops at 0.25.
    auto ones = makeWave(4, 1, 44100, [](unsigned, unsigned) { return 1.0f; });
    // Frame i holds i + 1, so a result shows where its samples came from. Several cases share this
    // wave, so an operation that wrote into it would spoil the cases after it.
    auto abcd = makeWave(6, 1, 44100, [](unsigned, unsigned i) { return float(i + 1); });
    struct Case {
        const char* name;
        std::shared_ptr<Source> (*op)(Processing&);
        std::shared_ptr<RamSource> wave;
        // No range means the whole wave. A range excludes its end: Range(1, 3) covers frames 1 and
        // 2, so boost(2) turns 2, 3 into 4, 6 and leaves the other four frames alone.
        std::optional<Range> range;
        std::vector<float> expected;
    } cases[] = {
        {"fade_in", [](Processing& p) { return p.fade_in(); }, ones, {}, {0, 0.25f, 0.5f, 0.75f}},
        {"fade_out", [](Processing& p) { return p.fade_out(); }, ones, {}, {1, 0.75f, 0.5f, 0.25f}},
        {"reverse", [](Processing& p) { return p.reverse(); }, abcd, Range(0, 4), {4, 3, 2, 1, 5, 6}},
        {"reverse inside", [](Processing& p) { return p.reverse(); }, abcd, Range(2, 5), {1, 2, 5, 4, 3, 6}},
        {"boost", [](Processing& p) { return p.boost(2); }, abcd, Range(1, 3), {1, 4, 6, 4, 5, 6}},
        {"normalize", [](Processing& p) { return p.normalize(); }, abcd, {}, {1 / 6.f, 2 / 6.f, 3 / 6.f, 4 / 6.f, 5 / 6.f, 1}},
        {"trim", [](Processing& p) { return p.trim(); }, abcd, Range(1, 3), {2, 3}},
        {"cut", [](Processing& p) { return p.cut(); }, abcd, Range(1, 3), {1, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        TransformImpl t(c.wave);
        Processing p(t, c.range);
        const auto result = c.op(p);
        const std::vector<float> got = frames(*result, 0);
        // The sizes must match before the loop indexes expected by the result's length; trim and
        // cut change it, to 2 and 4 frames out of 6.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6f) << c.name << " " << i;
    }
}

TEST(Processing, NormalizeUsesTheLargestAbsoluteSampleAndLeavesSilenceAlone) {
    // The largest magnitude is the negative 0.25, so the gain is 4: 0.1 becomes 0.4 and -0.25
    // becomes -1 with its sign kept. Scaling by a power of two is exact, which allows the
    // comparison without a tolerance.
    auto wave = makeWave(3, 1, 44100, [](unsigned, unsigned i) { return i == 1 ? -0.25f : 0.1f; });
    TransformImpl t(wave);
    EXPECT_EQ(frames(*Processing(t).normalize(), 0), (std::vector<float>{0.4f, -1.0f, 0.4f}));
    // A peak of 0 has no finite gain. A NaN from dividing by it would fail this comparison, since
    // NaN equals nothing.
    auto silence = makeWave(3, 1, 44100, [](unsigned, unsigned) { return 0.0f; });
    TransformImpl s(silence);
    EXPECT_EQ(frames(*Processing(s).normalize(), 0), (std::vector<float>{0, 0, 0}));
}

TEST(Processing, TrimOfTheWholeWaveKeepsTheMarkedFrames) {
    auto wave = makeWave(6000, 1, 44100, [](unsigned, unsigned i) { return float(i); });
    DataInfo info = wave->info();
    info.start = 1000;
    info.end = 5000;
    auto marked = std::make_shared<RamSource>(info, wave->data());
    // Leaving the range out and naming all 6000 frames must both fall back to the markers. The
    // result then has 5000 - 1000 = 4000 frames, begins with the sample 1000, and has its markers
    // moved to 0 and 4000.
    for (std::optional<Range> r : {std::optional<Range>(), std::optional<Range>(Range(0, 6000))}) {
        TransformImpl t(marked);
        const auto result = Processing(t, r).trim();
        EXPECT_EQ(result->info().frames, 4000u);
        EXPECT_EQ(result->info().start, 0u);
        EXPECT_EQ(result->info().end, 4000u);
        EXPECT_EQ(frames(*result, 0)[0], 1000.0f);
    }
}

TEST(Processing, ChannelConversions) {
    // Frame 0 is 1 on the left and 0 on the right, frame 1 is 0.5 on both. Averaging gives 0.5
    // twice, whereas a plain sum would give 1 for both frames.
    auto stereo = makeWave(2, 2, 44100, [](unsigned c, unsigned i) { return i == 0 ? (c == 0 ? 1.0f : 0.0f) : 0.5f; });
    auto mono = makeWave(2, 1, 44100, [](unsigned, unsigned i) { return float(i) + 0.5f; });
    TransformImpl ts(stereo), tm(mono);
    const auto m = Processing(ts).stereo2mono();
    EXPECT_EQ(m->info().channels, 1u);
    EXPECT_EQ(frames(*m, 0), (std::vector<float>{0.5f, 0.5f}));
    const auto s = Processing(tm).mono2stereo();
    EXPECT_EQ(s->info().channels, 2u);
    EXPECT_EQ(frames(*s, 1), (std::vector<float>{0.5f, 1.5f}));
    const auto swapped = Processing(ts).swap_channels();
    EXPECT_EQ(frames(*swapped, 0), (std::vector<float>{0.0f, 0.5f}));
    // The exception is caught by hand because its text is checked too; FAIL() covers the case
    // where nothing is thrown.
    try {
        Processing(ts).mono2stereo();
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Not a mono wave");
    }
    EXPECT_THROW(Processing(tm).stereo2mono(), std::invalid_argument);
    EXPECT_THROW(Processing(tm).swap_channels(), std::invalid_argument);
}

TEST(Processing, DcRemovalDecaysAConstant) {
    auto wave = makeWave(100, 1, 44100, [](unsigned, unsigned) { return 1.0f; });
    TransformImpl t(wave);
    const std::vector<float> y = frames(*Processing(t).dc_remove(), 0);
    // For a constant input the first sample passes unchanged and each later one is the previous
    // times R, about 0.9957, so the hundredth is near 0.65. Comparing with the measured
    // predecessor keeps rounding errors from adding up over the run.
    const double R = 1 - 190.0 / 44100;
    EXPECT_FLOAT_EQ(y[0], 1.0f);
    for (int i = 1; i < 100; ++i) EXPECT_NEAR(y[i], y[i - 1] * R, 1e-6) << i;
}

TEST(Processing, FailureLeavesTheWaveAsItWas) {
    auto wave = makeWave(5000, 1, 44100, [](unsigned, unsigned i) { return float(i % 7) / 7; });
    const std::vector<float> before = frames(*wave, 0);
    auto failing = std::make_shared<FailingSource>(wave, 3000);
    TransformImpl t(failing);
    EXPECT_THROW(Processing(t).normalize(), std::runtime_error);
    // The range ends below the limit of 3000, but the result also carries the untouched frames
    // 2000 to 4999, so the failure must still come through.
    EXPECT_THROW(Processing(t, Range(0, 2000)).reverse(), std::runtime_error);
    // Bad ranges are refused by the constructor, with no operation called: one ends past the 5000
    // frames, the other starts after its end.
    EXPECT_THROW(Processing(t, Range(10, 6000)), std::out_of_range);
    EXPECT_THROW(Processing(t, Range(20, 10)), std::out_of_range);
    EXPECT_EQ(frames(*wave, 0), before);
}

TEST(Processing, MatchesSox) {
    qxtest::TempDir dir;
    const auto in = dir / "in.wav";
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32",
                                  in.string(), "synth", "0.5", "sine", "440", "sine", "660", "vol", "0.4"}),
              0);
    const auto source = openWave(in);
    const unsigned F = source->info().frames;
    struct Case {
        std::vector<std::string> effect;
        std::shared_ptr<Source> (*op)(Processing&);
        // Swapping channels moves samples without arithmetic, so its tolerance is 0 and demands
        // equality. The computed gains of the fades and the normalisation get more room.
        float tolerance;
    } cases[] = {
        {{"reverse"}, [](Processing& p) { return p.reverse(); }, 1e-6f},
        {{"norm"}, [](Processing& p) { return p.normalize(); }, 1e-4f},
        {{"fade", "t", "0.5"}, [](Processing& p) { return p.fade_in(); }, 1e-3f},
        {{"fade", "t", "0", "0.5", "0.5"}, [](Processing& p) { return p.fade_out(); }, 1e-3f},
        {{"remix", "1v0.5,2v0.5"}, [](Processing& p) { return p.stereo2mono(); }, 1e-6f},
        {{"remix", "2", "1"}, [](Processing& p) { return p.swap_channels(); }, 0},
    };
    for (const Case& c : cases) {
        const auto out = dir / "out.wav";
        // sox expects the effect and its arguments after the output file, hence the append at the
        // end.
        std::vector<std::string> argv = {"sox", in.string(), "-e", "floating-point", "-b", "32", out.string()};
        argv.insert(argv.end(), c.effect.begin(), c.effect.end());
        ASSERT_EQ(qxtest::runCommand(argv), 0) << c.effect[0];
        const auto theirs = openWave(out);
        TransformImpl t(source);
        Processing p(t);
        const auto ours = c.op(p);
        ASSERT_EQ(ours->info().channels, theirs->info().channels) << c.effect[0];
        // Together with the size check below, this makes it valid to index both vectors up to F.
        ASSERT_EQ(ours->info().frames, F);
        for (unsigned ch = 0; ch < ours->info().channels; ++ch) {
            const auto a = frames(*ours, ch), b = frames(*theirs, ch);
            ASSERT_EQ(a.size(), b.size());
            for (unsigned i = 0; i < F; ++i) ASSERT_NEAR(a[i], b[i], c.tolerance) << c.effect[0] << " " << ch << " " << i;
        }
    }
}
