#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/testenv.h"

namespace {

const std::string bin = QX_BIN_DIR;
const std::string bundle = QX_BUNDLE_DIR;
const std::string source = QX_SOURCE_DIR;

// Mono float frames of a WAV file, by sox.
std::vector<float> framesOf(const std::filesystem::path& wav, const qxtest::TempDir& dir) {
    const auto raw = dir / "frames.f32";
    EXPECT_EQ(qxtest::runCommand({"sox", wav.string(), "-t", "f32", "-c", "1", raw.string()}), 0);
    const std::string bytes = qxtest::readFile(raw);
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
}

// The period between 50 and 1000 Hz by normalised autocorrelation,
// refined between its neighbours.
double pitchOf(const std::vector<float>& x, std::size_t from, std::size_t count, double rate) {
    const int minLag = int(rate / 1000), maxLag = int(rate / 50);
    std::vector<double> r(std::size_t(maxLag) + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double s = 0, e0 = 0, e1 = 0;
        for (std::size_t i = from; i + std::size_t(lag) < from + count; ++i) {
            s += double(x[i]) * x[i + std::size_t(lag)];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + std::size_t(lag)]) * x[i + std::size_t(lag)];
        }
        r[std::size_t(lag)] = s / std::sqrt(e0 * e1 + 1e-12);
    }
    double top = 0;
    for (int lag = minLag; lag <= maxLag; ++lag) top = std::max(top, r[std::size_t(lag)]);
    // The first peak near the highest: multiples of the period score as high.
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        if (r[std::size_t(lag)] < 0.9 * top) continue;
        best = lag;
        while (best < maxLag && r[std::size_t(best + 1)] > r[std::size_t(best)]) ++best;
        break;
    }
    const double a = r[std::size_t(best - 1)], b = r[std::size_t(best)], c = r[std::size_t(best + 1)];
    const double shift = (a - c) / (2 * (a - 2 * b + c));
    return rate / (best + (std::isfinite(shift) ? shift : 0));
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double s = 0;
    for (std::size_t i = from; i < from + count && i < x.size(); ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(count));
}

TEST(Demo, TheDemoInstrumentPlaysTheMelodyAtItsPitches) {
    qxtest::TempDir dir;
    std::string out;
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
        const std::size_t from = std::size_t((i * 0.4 + 0.05) * rate), count = std::size_t(0.2 * rate);
        ASSERT_LT(from + count, x.size());
        EXPECT_GT(rms(x, from, count), 0.01) << "note " << keys[i] << " is audible";
        const double expected = 440.0 * std::exp2((keys[i] - 69) / 12.0);
        EXPECT_NEAR(1200 * std::log2(pitchOf(x, from, count, rate) / expected), 0.0, 25.0) << "note " << keys[i];
    }
}

TEST(Qxbank, InfoListsAProgramAndFailsWithTheLoadersMessages) {
    qxtest::TempDir dir;
    std::string out;
    std::filesystem::create_directories(dir / "Samples");
    std::filesystem::copy_file(source + "/tools/demo/DemoKeys.qxprog", dir / "DemoKeys.qxprog");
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
    EXPECT_NE(out.find("Could not find file " + (dir / "Missing.qxprog").string()), std::string::npos) << out;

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
    const auto saved = dir / "out/Demo.qxbank";
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "save", (dir / "in/DemoKeys.qxprog").string(), "-o", saved.string()},
                                 &out),
              0)
        << out;
    ASSERT_EQ(qxtest::runCommand({bin + "/qxbank", "info", saved.string()}, &after), 0) << after;
    // Names are the saver's to change (a document is named after its file).
    auto withoutNames = [](std::string text) {
        for (std::size_t at = text.find("program \""); at != std::string::npos; at = text.find("program \"", at + 1))
            text.erase(at + 9, text.find('"', at + 9) - at - 9);
        return text;
    };
    EXPECT_EQ(withoutNames(after), withoutNames(before));
}

} // namespace
