// A live render's take: the audio thread hands its frames over and goes
// on, the recorder's writer keeps them, and the WAV file holds every frame
// that came (or counts the ones it had no room for).
#include "host/recorder.h"
#include "host/wavfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The interleaved samples of a float WAV file the host writes.
std::vector<float> samplesOf(std::vector<std::uint8_t> const& wav) {
    std::vector<float> out((wav.size() - qxhost::FloatWavHeaderBytes) / 4);
    std::memcpy(out.data(), wav.data() + qxhost::FloatWavHeaderBytes, out.size() * 4);
    return out;
}

TEST(Recorder, TheTakeHoldsEveryFrameTheAudioThreadPlayedInOrder) {
    constexpr std::uint32_t block = 256;
    constexpr int blocks = 400;
    qxhost::Recorder recorder(2, 48000, block);
    std::vector<float> expected;
    // The audio thread's blocks, each channel a plane of its own.
    std::thread audio([&] {
        std::vector<float> left(block), right(block);
        float const* planes[] = {left.data(), right.data()};
        for (int b = 0; b < blocks; ++b) {
            for (std::uint32_t i = 0; i < block; ++i) {
                left[i] = float(b * int(block) + int(i));
                right[i] = -left[i];
            }
            recorder.record(planes, block);
        }
    });
    audio.join();
    for (int f = 0; f < blocks * int(block); ++f) {
        expected.push_back(float(f));
        expected.push_back(-float(f));
    }
    const std::vector<std::uint8_t> wav = recorder.finish();
    EXPECT_EQ(recorder.lost(), 0u);
    EXPECT_EQ(recorder.frames(), std::uint64_t(blocks) * block);
    EXPECT_EQ(wav, qxhost::floatWav(expected, 2, 48000));
}

TEST(Recorder, FramesThatFindNoRoomAreCountedAndTheRestStayInOrder) {
    // A ring of two blocks, and a hundred blocks at once: the writer keeps
    // what it could take, the rest is lost and counted, never waited for.
    constexpr std::uint32_t block = 16;
    qxhost::Recorder recorder(1, 1000, block, 0.001);
    std::vector<float> plane(block);
    float const* planes[] = {plane.data()};
    for (int b = 0; b < 100; ++b) {
        for (std::uint32_t i = 0; i < block; ++i) plane[i] = float(b * int(block) + int(i));
        recorder.record(planes, block);
    }
    const std::vector<float> kept = samplesOf(recorder.finish());
    EXPECT_EQ(recorder.frames() + recorder.lost(), 100u * block);
    EXPECT_EQ(kept.size(), recorder.frames());
    EXPECT_GE(kept.size(), 2u * block);
    // Whole blocks, in order.
    for (std::size_t i = 1; i < kept.size(); ++i) {
        ASSERT_LT(kept[i - 1], kept[i]) << i;
        if (i % block) ASSERT_EQ(kept[i], kept[i - 1] + 1) << i;
    }
}

TEST(Recorder, ABlockLongerThanTheRecordersGoesInParts) {
    qxhost::Recorder recorder(2, 44100, 64);
    std::vector<float> left(1000), right(1000);
    for (int i = 0; i < 1000; ++i) left[std::size_t(i)] = right[std::size_t(i)] = float(i);
    float const* planes[] = {left.data(), right.data()};
    recorder.record(planes, 1000);
    const std::vector<float> got = samplesOf(recorder.finish());
    ASSERT_EQ(got.size(), 2000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[2 * std::size_t(i) + 1], float(i));
}

TEST(Recorder, ATakeOfNothingIsAnEmptyWavFile) {
    qxhost::Recorder recorder(2, 44100, 512);
    EXPECT_EQ(recorder.finish(), qxhost::floatWav({}, 2, 44100));
    EXPECT_EQ(recorder.frames(), 0u);
}

} // namespace
