// Files of more than two channels are refused when they are opened, in
// every format, so that no such wave reaches a voice or the streamer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/wave/wavesource.h"
#include "tests/support/testenv.h"

namespace ZEZuvu::Wave {
namespace {

// Folds both outcomes into one string: the channel count of a file that opened, or the message of
// the exception that opening it threw. The test can then compare a single value, and a refusal
// with the wrong message fails as well.
std::string openError(const std::string& path) {
    try {
        File file{KRLib::FS::Filename(path)};
        return "opened with " + std::to_string(file.info().channels) + " channels";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ChannelCount, MoreThanTwoChannelsAreRefusedAtOpenInEveryFormat) {
    qxtest::TempDir dir;
    struct Case {
        const char* name;
        unsigned channels;
        // Holds whatever openError returns, so for mono and stereo files it is the success text.
        const char* error;
    } cases[] = {
        {"wav", 1, "opened with 1 channels"}, {"wav", 2, "opened with 2 channels"},
        {"wav", 4, "Unsupported channel count"}, {"aiff", 3, "Unsupported channel count"},
        {"flac", 1, "opened with 1 channels"}, {"flac", 2, "opened with 2 channels"},
        {"flac", 3, "Unsupported channel count"}, {"flac", 6, "Unsupported channel count"},
        {"ogg", 2, "opened with 2 channels"}, {"ogg", 3, "Unsupported channel count"},
        {"ogg", 4, "Unsupported channel count"},
    };
    for (const Case& c : cases) {
        // Format and channel count together name the files, as in "flac3", so no case overwrites
        // another's.
        const std::string stem = std::string(c.name) + std::to_string(c.channels);
        const std::string wav = (dir / (stem + ".wav")).string();
        // Each case starts as a 16-bit WAV from sox, which is the input of the other encoders. If
        // a tool fails, the assertion ends the whole test, since there would be no file to open.
        ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-c", std::to_string(c.channels), "-b", "16", wav,
                                      "synth", "0.2", "sine", "440", "gain", "-6"}),
                  0);
        std::string path = wav;
        if (std::string(c.name) == "aiff") {
            path = (dir / (stem + ".aiff")).string();
            ASSERT_EQ(qxtest::runCommand({"sox", wav, path}), 0);
        } else if (std::string(c.name) == "flac") {
            path = (dir / (stem + ".flac")).string();
            // The option keeps speaker assignments out of it, so that 3 and 6 channels encode.
            ASSERT_EQ(qxtest::runCommand({"flac", "-s", "-f", "--channel-map=none", wav, "-o", path}), 0);
        } else if (std::string(c.name) == "ogg") {
            path = (dir / (stem + ".ogg")).string();
            ASSERT_EQ(qxtest::runCommand({"oggenc", "-Q", "-o", path, wav}), 0);
        }
        EXPECT_EQ(openError(path), c.error) << stem;
    }
}

} // namespace
} // namespace ZEZuvu::Wave
