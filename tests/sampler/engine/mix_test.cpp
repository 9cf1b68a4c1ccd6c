// Mixing loops: gains per layout, smoothing per frame, the balance pan law,
// in-place use and the layouts that do nothing.
#include "sampler/mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ZEZuvu;
using namespace ZEZuvu::Mix;

namespace {

// The pointers refer to memory owned by data. Moving a Buffers keeps them valid, but a copy would
// still point into the buffers it was copied from, so pass it by reference or return it as
// stereoInput does.
struct Buffers {
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    Buffers(int channels, int frames, float fill = 0) : data(std::size_t(channels), std::vector<float>(std::size_t(frames), fill)) {
        for (auto& d : data) ptrs.push_back(d.data());
    }
    float* const* get() { return ptrs.data(); }
    float at(int c, int i) const { return data[std::size_t(c)][std::size_t(i)]; }
};

Buffers stereoInput() {
    Buffers in(2, 4);
    for (int i = 0; i < 4; ++i) {
        in.data[0][std::size_t(i)] = float(i + 1);     // 1 2 3 4
        in.data[1][std::size_t(i)] = float(10 * (i + 1)); // 10 20 30 40
    }
    return in;
}

} // namespace

// Stereo into mono takes the mean of the channels: (2 + 20) / 2 * 0.5 = 5.5, or 6.5 when added to
// the prefilled 1. With a mono output the second buffer has to keep its 1.
TEST(Mix, CopyAndAddMapEveryMonoAndStereoPair) {
    struct Case {
        std::uint8_t in, out;
        bool add;
        float y0, y1; // frame 1 (inputs 2 and 20), gain 0.5, outputs prefilled with 1
    } cases[] = {
        {1, 1, false, 1.0f, 1.0f}, {1, 2, false, 1.0f, 1.0f},   {2, 1, false, 5.5f, 1.0f},
        {2, 2, false, 1.0f, 10.0f}, {1, 1, true, 2.0f, 1.0f},   {1, 2, true, 2.0f, 2.0f},
        {2, 1, true, 6.5f, 1.0f},   {2, 2, true, 2.0f, 11.0f},
    };
    for (auto const& c : cases) {
        Buffers in = stereoInput();
        Buffers out(2, 4, 1);
        if (c.add)
            apply(Op<AddOp>{}, in.get(), 0, c.in, out.get(), 0, c.out, 4, 0.5f);
        else
            apply(Op<CopyOp>{}, in.get(), 0, c.in, out.get(), 0, c.out, 4, 0.5f);
        EXPECT_FLOAT_EQ(out.at(0, 1), c.y0) << int(c.in) << "->" << int(c.out) << " add " << c.add;
        EXPECT_FLOAT_EQ(out.at(1, 1), c.y1) << int(c.in) << "->" << int(c.out) << " add " << c.add;
    }
}

// Channel counts of 0 or above 2 do nothing, and neither does a call with no frames. The smoothers
// start at 0 with target 1, so a single step taken by mistake would show in current. Six buffers
// on each side cover the largest layout tried.
TEST(Mix, OtherLayoutsAndEmptyCallsLeaveEverythingAlone) {
    for (auto [in, out] : {std::pair{0, 2}, {2, 0}, {3, 2}, {2, 3}, {1, 6}}) {
        Buffers src(6, 4, 1), dst(6, 4, 7);
        SmoothGain g{0, 1};
        apply(Op<AddOp>{}, src.get(), 0, std::uint8_t(in), dst.get(), 0, std::uint8_t(out), 4, g);
        SmoothGain p{0, 1};
        apply(Op<PanOp>{}, src.get(), 0, std::uint8_t(in), dst.get(), 0, std::uint8_t(out), 4, p);
        EXPECT_EQ(g.current, 0);
        EXPECT_EQ(p.current, 0);
        EXPECT_EQ(dst.at(0, 0), 7);
    }
    Buffers src(2, 4, 1), dst(2, 4, 7);
    SmoothGain g{0, 1};
    apply(Op<CopyOp>{}, src.get(), 0, 2, dst.get(), 0, 2, 0, g);
    EXPECT_EQ(g.current, 0);
    EXPECT_EQ(dst.at(0, 0), 7);
}

// A step covers a hundredth of the remaining distance and comes before the frame is scaled, so the
// first frame has gain 0.01 and not 0. After n frames the gain is 1 - 0.99^n; 1 frame and then 99
// must end where 100 in one call would, at about 0.634.
TEST(Mix, SmoothedGainStepsBeforeEachFrameAndCarriesOver) {
    Buffers in(1, 100, 1), out(1, 100);
    SmoothGain g{0, 1};
    apply(Op<CopyOp>{}, in.get(), 0, 1, out.get(), 0, 1, 1, g);
    EXPECT_FLOAT_EQ(out.at(0, 0), 0.01f);
    apply(Op<CopyOp>{}, in.get(), 0, 1, out.get(), 0, 1, 99, g);
    EXPECT_NEAR(out.at(0, 98), 1 - std::pow(0.99, 100), 1e-5);
    EXPECT_NEAR(g.current, 1 - std::pow(0.99, 100), 1e-5);
    // Stereo moves the smoother once per frame, not once per channel.
    SmoothGain s{0, 1};
    // A step per channel would give the right one 0.0199 instead of 0.01.
    Buffers st(2, 1, 1), so(2, 1);
    apply(Op<CopyOp>{}, st.get(), 0, 2, so.get(), 0, 2, 1, s);
    EXPECT_FLOAT_EQ(so.at(0, 0), 0.01f);
    EXPECT_FLOAT_EQ(so.at(1, 0), 0.01f);
}

// Adding to the prefilled 1 gives 1 + 1 * 1.5 = 2.5, on the second frame too, as this gain does
// not move.
TEST(Mix, ParamGainIsItsLinearValue) {
    Buffers in(1, 2, 1), out(1, 2, 1);
    const LinearGain g(1.5f);
    apply(Op<AddOp>{}, in.get(), 0, 1, out.get(), 0, 1, 2, g);
    EXPECT_FLOAT_EQ(out.at(0, 1), 2.5f);
}

// Panning only turns down the side it moves away from: at 0.5 the left gain is 0.5 and the right
// stays 1, at -0.5 the reverse. Into mono the mean is taken after that, so inputs 1 and 10 give
// 5.5 at the centre and (0 + 10) / 2 = 5 at full right. The 99 marks an output channel that must
// not be written.
TEST(Mix, PanIsABalanceLaw) {
    struct Case {
        float p;
        std::uint8_t in, out;
        float y0, y1; // frame 0: inputs 1 and 10
    } cases[] = {
        {0, 2, 2, 1, 10},      {-1, 2, 2, 1, 0},      {0.5f, 2, 2, 0.5f, 10}, {-0.5f, 1, 2, 1, 0.5f},
        {0, 2, 1, 5.5f, 99},   {1, 2, 1, 5.0f, 99},
    };
    for (auto const& c : cases) {
        Buffers in = stereoInput();
        Buffers out(2, 4, 99);
        SmoothGain p{c.p, c.p}; // already at rest
        apply(Op<PanOp>{}, in.get(), 0, c.in, out.get(), 0, c.out, 4, p);
        EXPECT_FLOAT_EQ(out.at(0, 0), c.y0) << c.p;
        EXPECT_FLOAT_EQ(out.at(1, 0), c.y1) << c.p;
    }
    // Mono to mono is a plain copy and leaves the smoother where it was.
    Buffers in = stereoInput(), out(1, 4);
    // The target differs from the current value here, so any step would be seen.
    SmoothGain p{0, -1};
    apply(Op<PanOp>{}, in.get(), 0, 1, out.get(), 0, 1, 4, p);
    EXPECT_EQ(out.at(0, 3), 4);
    EXPECT_EQ(p.current, 0);
}

// Channel 0 is both the input and the left output. Frame 2 holds 3, which at pan -0.5 stays 3 on
// the left and becomes 1.5 on the right.
TEST(Mix, InPlaceAndIndependentOffsets) {
    // Mono into stereo in place: channel 1 of the output is the second buffer.
    Buffers b(2, 4);
    for (int i = 0; i < 4; ++i) b.data[0][std::size_t(i)] = float(i + 1);
    SmoothGain p{-0.5f, -0.5f};
    apply(Op<PanOp>{}, b.get(), 0, 1, b.get(), 0, 2, 4, p);
    EXPECT_FLOAT_EQ(b.at(0, 2), 3);
    EXPECT_FLOAT_EQ(b.at(1, 2), 1.5f);
    // Starting at its target, the gain is a steady 2 and turns the 4 of the last frame into 8.
    SmoothGain g{2, 2};
    apply(Op<CopyOp>{}, b.get(), 0, 2, b.get(), 0, 2, 4, g);
    EXPECT_NEAR(b.at(0, 3), 8, 1e-5);

    Buffers src = stereoInput(), bus(2, 8);
    // Source frames 1 to 3 go to bus frames 5 to 7, the last that fit in 8. Frame 4 must stay 0,
    // frame 5 gets 2 on the left, and frame 7 gets 40 on the right.
    apply(Op<AddOp>{}, src.get(), 1, 2, bus.get(), 5, 2, 3, 1.0f);
    EXPECT_EQ(bus.at(0, 4), 0);
    EXPECT_EQ(bus.at(0, 5), 2);
    EXPECT_EQ(bus.at(1, 7), 40);
}
