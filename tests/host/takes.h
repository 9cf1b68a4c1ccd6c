#pragma once
// What the live tests play and what they read off a take: an instrument of
// one sine wave at A4 (440 Hz) that every key plays at its own pitch, and
// the pitch of the note a take holds, counted from its zero crossings.
// The wave is a FLAC file, which the instrument holds in memory whole: a
// note of it never waits for the disk, which a live render waits for only
// as long as a block of real time allows, so what a take holds follows
// from the notes alone, however busy the machine.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hosttakes {

inline std::string const qxhost = std::string(QX_BIN_DIR) + "/qxhost";
inline std::string const bundle = QX_BUNDLE_DIR;

inline char const* const toneWave = "Tone_A4.flac";

// The instance state of the instrument, made as a user makes one.
inline std::string toneState(qxtest::TempDir const& dir) {
    const std::string wave = (dir / toneWave).string(), state = (dir / "tone.aupreset").string();
    EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wave, "synth", "3", "sine", "440"}), 0);
    std::string out;
    EXPECT_EQ(qxtest::runCommand({std::string(QX_BIN_DIR) + "/qxbank", "state", wave, "-o", state}, &out), 0) << out;
    return state;
}

inline double keyHertz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// The first channel of a 32-bit float WAV file the host writes.
struct Take {
    double rate = 0;
    std::vector<float> left;
};

inline Take readTake(std::string const& path) {
    const std::string bytes = qxtest::readFile(path);
    Take t;
    if (bytes.size() < 58 || bytes.compare(0, 4, "RIFF") != 0) return t;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&rate, bytes.data() + 24, 4);
    t.rate = rate;
    const std::size_t frames = (bytes.size() - 58) / 4 / (channels ? channels : 1);
    for (std::size_t i = 0; i < frames; ++i) {
        float v = 0;
        std::memcpy(&v, bytes.data() + 58 + i * channels * 4, 4);
        t.left.push_back(v);
    }
    return t;
}

// The note in a take: where it starts to sound and for how long, in
// seconds, and at what pitch (its middle half, from rising zero
// crossings); 0 Hz where nothing sounds.
struct Note {
    double from = 0, seconds = 0, hertz = 0;
};

inline Note noteIn(Take const& t) {
    std::size_t first = t.left.size(), last = 0;
    for (std::size_t i = 0; i < t.left.size(); ++i)
        if (std::fabs(t.left[i]) > 0.05f) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last || t.rate <= 0) return {};
    Note n;
    n.from = double(first) / t.rate;
    n.seconds = double(last - first) / t.rate;
    const std::size_t from = first + (last - first) / 4, to = last - (last - first) / 4;
    std::size_t rises = 0, firstRise = 0, lastRise = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (t.left[i - 1] < 0 && t.left[i] >= 0) {
            if (!rises) firstRise = i;
            lastRise = i;
            ++rises;
        }
    if (rises > 1) n.hertz = double(rises - 1) * t.rate / double(lastRise - firstRise);
    return n;
}

} // namespace hosttakes
