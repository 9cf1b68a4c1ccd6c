/*
 * Passes float samples through the sox command line, so that effect tests have an independent
 * reference. The samples travel as raw files in a temporary directory. A failing sox run is
 * recorded as a test failure without stopping the caller, so callers must check the length of the
 * result before they index it.
 */
#include "fx_support.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fxtest {

std::vector<float> sox(std::vector<float> const& input, int rate, std::vector<std::string> const& effects) {
    qxtest::TempDir dir;
    std::string bytes(input.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), input.data(), bytes.size());
    qxtest::writeFile(dir / "in.f32", bytes);
    // Raw files have no header, so the options before each file name describe its format; the
    // effects must come after the output name.
    std::vector<std::string> argv{"sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-c", "1",
                                  "-r", std::to_string(rate), (dir / "in.f32").string(),
                                  "-t", "raw", "-e", "floating-point", "-b", "32", (dir / "out.f32").string()};
    argv.insert(argv.end(), effects.begin(), effects.end());
    std::string output;
    EXPECT_EQ(qxtest::runCommand(argv, &output), 0) << output;
    std::string result = qxtest::readFile(dir / "out.f32");
    std::vector<float> samples(result.size() / sizeof(float));
    std::memcpy(samples.data(), result.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace fxtest
