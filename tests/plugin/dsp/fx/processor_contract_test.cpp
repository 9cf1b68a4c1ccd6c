// The processing contract every effect type keeps: ranges, in-place
// processing, modulation chunks, no allocation, and finite output without
// denormals whatever the input and the settings.
#include "fx_support.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace processor_contract_test {

std::vector<Unit::Type> types() { return fxtest::allTypes(); }

std::string nameOf(Unit::Type t) { return std::string(Unit::type_name(t)); }

fxtest::Channels stereo(std::vector<float> left, std::vector<float> right) { return {std::move(left), std::move(right)}; }

// Finite and not denormal.
::testing::AssertionResult clean(fxtest::Channels const& c) {
    for (std::size_t ch = 0; ch < c.size(); ++ch)
        for (std::size_t i = 0; i < c[ch].size(); ++i) {
            float x = c[ch][i];
            // Zero is a class of its own and passes, so silent output is accepted; only values too
            // small for a normal float are refused.
            if (!std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "channel " << ch << " frame " << i << ": " << x;
        }
    return ::testing::AssertionSuccess();
}

TEST(ProcessorContract, NoFramesLeaveTheOutputUntouched) {
    fxtest::Context context;
    for (auto type : types()) {
        fxtest::Made m(type, context);
        std::vector<float> in(64, 0.5f), out(64, 7.0f), in2(64, 0.5f), out2(64, 7.0f);
        float const* ins[] = {in.data(), in2.data()};
        float* outs[] = {out.data(), out2.data()};
        float mod = 0;
        // The outputs are filled with 7 beforehand, so any write shows, including one at the
        // starting frame 8.
        m.proc->process(ins, outs, 8, 0, 32, 2, &mod, &mod);
        EXPECT_EQ(out, std::vector<float>(64, 7.0f)) << nameOf(type);
    }
}

TEST(ProcessorContract, ProcessingTouchesOnlyItsRange) {
    fxtest::Context context;
    for (auto type : types()) {
        fxtest::Made m(type, context);
        std::vector<float> in = fxtest::noise(256), out(256, 7.0f), in2 = fxtest::noise(256, 5), out2(256, 7.0f);
        float const* ins[] = {in.data(), in2.data()};
        float* outs[] = {out.data(), out2.data()};
        float mods[8] = {};
        // The pointers stay at the start of the buffers and the range is given as a first frame
        // and a count, so only frames 100 to 149 may change. With a step of 32 the 50 frames read
        // two modulation values.
        m.proc->process(ins, outs, 100, 50, 32, 2, mods, mods);
        for (std::size_t i = 0; i < 256; ++i)
            if (i < 100 || i >= 150) {
                ASSERT_EQ(out[i], 7.0f) << nameOf(type) << " frame " << i;
                ASSERT_EQ(out2[i], 7.0f) << nameOf(type) << " frame " << i;
            }
    }
}

TEST(ProcessorContract, InPlaceEqualsSeparateBuffers) {
    fxtest::Context context;
    for (auto type : types()) {
        auto input = stereo(fxtest::noise(3000, 3, 0.5f), fxtest::noise(3000, 4, 0.5f));
        fxtest::Made a(type, context), b(type, context);
        // `run` takes its signal by value, so processing in place does not alter the input that
        // the other run gets.
        auto separate = fxtest::run(*a.proc, input, 512, 32, 0.1f, 0.1f, true);
        auto inPlace = fxtest::run(*b.proc, input, 512, 32, 0.1f, 0.1f, false);
        // Two reverbs never start alike, so their outputs are not compared, though both ways of
        // calling them have still been run.
        if (type == Unit::Reverb || type == Unit::Reverb2) continue; // seeded at random
        EXPECT_EQ(separate, inPlace) << nameOf(type);
    }
}

TEST(ProcessorContract, ModulationIsReadOncePerChunk) {
    // A last chunk shorter than the step still reads its own value: with
    // step 32 and 100 frames, values 0 to 3.
    fxtest::Context context;
    fxtest::Made m(Unit::Bitcrusher, context);
    m.set("Dry", 0);
    m.set("Bits", 1);
    m.set("Rate", 1);
    std::vector<float> in(100, 0.3f), out(100);
    float const* ins[] = {in.data()};
    float* outs[] = {out.data()};
    // 100 frames in steps of 32 make chunks of 32, 32, 32 and 4, so the value 4 belongs to frames
    // 96 to 99 only.
    float mod1[4] = {0, 0, 0, 4}, mod2[4] = {};
    m.proc->process(ins, outs, 0, 100, 32, 1, mod1, mod2);
    // At 1 bit the grid is so coarse that 0.3 falls to 0.
    EXPECT_EQ(out[95], 0.0f);
    // 1 + 4 bits: 0.3 * 16 = 4.8 is cut to 4, and 4 / 16 is 0.25.
    EXPECT_EQ(out[96], 0.25f); // 5 bits: a grid of 1/16
}

TEST(ProcessorContract, ProcessingAllocatesNothing) {
    fxtest::Context context;
    for (auto type : types()) {
        fxtest::Made m(type, context);
        auto input = stereo(fxtest::noise(2048), fxtest::noise(2048, 9));
        std::vector<float const*> in{input[0].data(), input[1].data()};
        std::vector<float*> out{input[0].data(), input[1].data()};
        float mods[64] = {};
        // Counting starts only here, after the processor and the buffers have been made, so what
        // is counted belongs to the calls of process.
        qxtest::AllocationScope scope;
        for (std::size_t first = 0; first < 2048; first += 512)
            m.proc->process(in.data(), out.data(), first, 512, 32, 2, mods, mods);
        // The short form, called with 2048 frames where the context was made for blocks of 512: a
        // longer call must not make a processor enlarge its buffers.
        m.proc->process(in.data(), out.data(), 0, 2048, 2);
        EXPECT_EQ(scope.count(), 0u) << nameOf(type);
    }
}

TEST(ProcessorContract, OutputStaysFiniteWithoutDenormals) {
    fxtest::Context context(48000);
    struct Input {
        const char* what;
        fxtest::Channels signal;
    };
    std::vector<float> tail = fxtest::noise(4000);
    // Pads the noise with zeros to 192000 frames. As feedback memory fades in the silence its
    // values shrink towards the denormal range, which short inputs might never reach.
    tail.resize(48000 * 4, 0.0f);
    std::vector<float> ones = fxtest::noise(4000, 7, 1e6f);
    const Input inputs[] = {
        {"silence", stereo(std::vector<float>(4096), std::vector<float>(4096))},
        {"full-scale noise", stereo(fxtest::noise(8192), fxtest::noise(8192, 2))},
        {"a gain of 1e6", stereo(ones, ones)},
        {"noise, then four seconds of silence", stereo(tail, tail)},
    };
    for (auto type : types())
        for (Input const& input : inputs) {
            // A new processor for each input, so that a failure can be traced to that input and
            // not to what an earlier one left behind.
            fxtest::Made m(type, context);
            EXPECT_TRUE(clean(fxtest::run(*m.proc, input.signal))) << nameOf(type) << " on " << input.what;
        }
}

TEST(ProcessorContract, ParametersAtTheirBoundsKeepTheOutputFinite) {
    fxtest::Context context;
    for (auto type : types())
        for (double end : {0.0, 1.0})
            for (float mod : {0.0f, -1e3f, 1e3f}) {
                fxtest::Made m(type, context);
                // The settings change after the processor was made, so it has to take the extreme
                // values while it exists and not only at its construction. With three modulation
                // values at each bound, every type is run six times.
                for (std::uint64_t i = 0; i < m.unit->size(); ++i) m.unit->param(i).normalized(end);
                auto out = fxtest::run(*m.proc, stereo(fxtest::noise(6000), fxtest::noise(6000, 3)), 512, 32, mod, mod);
                EXPECT_TRUE(clean(out)) << nameOf(type) << " at " << end << " modulated by " << mod;
            }
}

TEST(ProcessorContract, EveryTypeRendersASineThroughAProcessorMadeByType) {
    fxtest::Context context;
    for (auto type : types()) {
        fxtest::Made m(type, context);
        auto sine = fxtest::sine(440, 44100, 22050);
        auto out = fxtest::run(*m.proc, stereo(sine, sine));
        EXPECT_TRUE(clean(out)) << nameOf(type);
        // Measures the second half, so an effect that answers late still counts, and adds both
        // channels, so sound in just one is enough.
        EXPECT_GT(fxtest::rms(out[0], 11025) + fxtest::rms(out[1], 11025), 0.01) << nameOf(type);
    }
}

TEST(ProcessorContract, SimpleEffectsAreTheirOwnProcessor) {
    fxtest::Context context;
    for (auto type : {Unit::Saturation, Unit::SoftSaturation, Unit::Gloubi}) {
        auto unit = Unit::create(type);
        ProcessorPtr p = unit->effect().newProcessor(context);
        // These effects hand out themselves as the processor, so the pointer must not own what it
        // points to: the unit does.
        EXPECT_EQ(p.get(), &unit->effect());
        EXPECT_EQ(&p->effect(), &unit->effect());
        p.reset(); // leaves the effect alive
        // Reads through the unit after the processor pointer is gone; had the reset deleted the
        // effect, this would touch freed memory.
        EXPECT_EQ(unit->param(0).name(), "Wet");
    }
    // The deleter must also accept a null pointer.
    Effect::delete_processor(nullptr);
}

TEST(ProcessorContract, ShortFormIsOneUnmodulatedChunk) {
    fxtest::Context context;
    fxtest::Made a(Unit::Distortion, context), b(Unit::Distortion, context);
    auto input = fxtest::sine(200, 44100, 1000, 0.9f);
    std::vector<float> outA(1000), outB(1000);
    float const* in[] = {input.data()};
    float* oa[] = {outA.data()};
    float* ob[] = {outB.data()};
    a.proc->process(in, oa, 0, 1000, 1);
    float zeros[1000] = {};
    // A step of 1 makes 1000 chunks of one frame, hence the 1000 zeros. The result must equal the
    // short form bit for bit, so the chunk length may not change the sound while the modulation is
    // zero.
    b.proc->process(in, ob, 0, 1000, 1, 1, zeros, zeros);
    EXPECT_EQ(outA, outB);
}

} // namespace processor_contract_test
