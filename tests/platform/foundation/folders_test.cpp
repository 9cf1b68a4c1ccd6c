/*
 * Checks that the standard folder lookups follow HOME, XDG_DATA_HOME and TMPDIR, and fall back
 * when these are unset or unusable. Tests point the variables into temporary folders through
 * ScopedEnv, whose nested scopes put the previous values back in reverse order. The environment
 * belongs to the whole process, so a value left behind would reach later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/folders.h"
#include "tests/support/testenv.h"

namespace {

// Sets an environment variable for one scope and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer getenv returned. had_
        // keeps a variable that was set but empty apart from one that was not set.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }
private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(Folders, FollowTheEnvironment) {
    qxtest::TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    EXPECT_EQ(NSHomeDirectory(), dir.path().string());
    {
        ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
        auto found = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory,
                                                         NSUserDomainMask | NSLocalDomainMask);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0], (dir / "data").string());
        EXPECT_EQ(found[1], "/usr/local/share");
    }
    // Unset, empty and relative values count alike: the result is .local/share under the HOME set
    // above.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv data("XDG_DATA_HOME", unusable);
        auto found = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], (dir / ".local/share").string());
    }
}

TEST(Folders, TemporaryFolderFallsBackToTmp) {
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(NSTemporaryDirectory(), "/tmp");
    }
    {
        ScopedEnv tmp("TMPDIR", "");
        EXPECT_EQ(NSTemporaryDirectory(), "/tmp");
    }
    ScopedEnv tmp("TMPDIR", "/some/where/");
    EXPECT_EQ(NSTemporaryDirectory(), "/some/where");
}

TEST(Folders, FindFolderCreatesTheUserFolderOnlyWhenAsked) {
    qxtest::TempDir dir;
    // Neither "deep" nor "data" exists yet, so the creating call has to make both levels.
    ScopedEnv data("XDG_DATA_HOME", (dir / "deep/data").c_str());
    std::string path;
    EXPECT_EQ(FSFindFolder(kUserDomain, kApplicationSupportFolderType, false, path), fnfErr);
    EXPECT_FALSE(std::filesystem::exists(dir / "deep/data"));
    ASSERT_EQ(FSFindFolder(kUserDomain, kApplicationSupportFolderType, true, path), noErr);
    EXPECT_EQ(path, (dir / "deep/data").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "deep/data"));
    // The folder exists by now, so paramErr can come only from the domain 0.
    EXPECT_EQ(FSFindFolder(0, kApplicationSupportFolderType, true, path), paramErr);
}

} // namespace
