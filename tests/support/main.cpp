// The main of every test binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

namespace {

// Points HOME, XDG_DATA_HOME and TMPDIR at a private folder for the whole
// test binary, so no test ever touches the real home.
class IsolatedHome : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/qxtest-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (const char* sub : {"home", "data", "tmp"})
            std::filesystem::create_directories(root_ / sub);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
private:
    std::filesystem::path root_;
};


} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);
    return RUN_ALL_TESTS();
}
