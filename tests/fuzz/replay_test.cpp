// Every file of every fuzz target's corpus and findings, through the
// target's body: each must be read or refused without a sanitizer report,
// and without asking for more memory than a small file can justify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

#define QX_FUZZ_TARGET(function, folder) extern "C" int function(const std::uint8_t*, std::size_t);
#include "fuzz_targets.inc"
#undef QX_FUZZ_TARGET

// No input of the corpora comes near this; one that asks for more is a
// finding (AddressSanitizer reports it and stops).
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
    const char* folder;
    int (*run)(const std::uint8_t*, std::size_t);
};

const FuzzTarget FuzzTargets[] = {
#define QX_FUZZ_TARGET(function, folder) {folder, &function},
#include "fuzz_targets.inc"
#undef QX_FUZZ_TARGET
};

std::vector<fs::path> inputsOf(const std::string& folder) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "findings"}) {
        const fs::path dir = fs::path(QX_SOURCE_DIR) / "tests/fuzz" / kind / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, EveryCorpusAndFindingsFileIsReadOrRefused) {
    const FuzzTarget& target = GetParam();
    const std::vector<fs::path> files = inputsOf(target.folder);
    EXPECT_FALSE(files.empty()) << "no seeds for " << target.folder;
    EXPECT_EQ(target.run(nullptr, 0), 0);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = qxtest::readFile(file);
        EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

std::string testName(const ::testing::TestParamInfo<FuzzTarget>& info) {
    std::string name = info.param.folder;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(FuzzTargets), testName);

} // namespace
