/*
 * Pins down which path AppDir settles on when given a fixed base, a product name or a module
 * folder to search. Expected paths are built from XDG_DATA_HOME as read at run time, so that
 * variable must be set before the tests start. The search tests share a fixture whose temporary
 * module folder starts empty and is filled as a test needs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/appdir.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;
using namespace KRLib;

namespace {

const std::string Data() { return std::getenv("XDG_DATA_HOME"); }

TEST(AppDir, UserFolderIsTheDataHome) {
    EXPECT_EQ(AppDir(AppDir::User).str(), Data());
    EXPECT_EQ(AppDir("Quillo").str(), Data() + "/Quillo");
    EXPECT_EQ(AppDir(AppDir("Quillo"), "Presets").str(), Data() + "/Quillo/Presets");
    EXPECT_EQ(AppDir(AppDir::Computer).str(), "/usr/local/share");
    EXPECT_EQ(InstallDir("Maker", "Quillo").str(), "/usr/local/share/Quillo");
}

TEST(AppDir, FailsWhenTheUserFolderCannotBeMade) {
    // The variable is changed in a child process, so the other tests keep their data folder. Exit
    // code 0 means the expected message, 2 another runtime_error text and 1 that nothing was
    // thrown.
    auto result = qxtest::runInChild([] {
        ::setenv("XDG_DATA_HOME", "/proc/no/such/place", 1);
        try {
            AppDir a(AppDir::User);
        } catch (const std::runtime_error& e) {
            std::exit(std::string(e.what()) == "Could not locate application folder" ? 0 : 2);
        }
        std::exit(1);
    });
    EXPECT_EQ(result.exitCode, 0);
}

class AppDirSearch : public ::testing::Test {
protected:
    qxtest::TempDir module;
    std::string find(bool search = true) {
        return AppDir("Quillo", module.path().string(), "settings.ini", search).str();
    }
};

TEST_F(AppDirSearch, NothingNearTheModuleGivesTheUserFolder) {
    EXPECT_EQ(find(), Data() + "/Quillo");
    // The lookup only names the folder; it must not create it.
    EXPECT_FALSE(fs::exists(Data() + "/Quillo"));
}

TEST_F(AppDirSearch, SettingsNextToTheModuleWin) {
    qxtest::writeFile(module / "settings.ini", "");
    EXPECT_EQ(find(), module.path().string());
    EXPECT_EQ(find(false), module.path().string());
}

TEST_F(AppDirSearch, LinkNamedAfterTheProductWinsOverSettingsNextToTheModule) {
    qxtest::TempDir elsewhere;
    qxtest::writeFile(elsewhere / "settings.ini", "");
    qxtest::writeFile(module / "settings.ini", "");
    fs::create_directory_symlink(elsewhere.path(), module / "Quillo.alias");
    EXPECT_EQ(find(), fs::canonical(elsewhere.path()).string());
    // With the search off, the link is ignored and the module folder's own settings decide.
    EXPECT_EQ(find(false), module.path().string());
}

TEST_F(AppDirSearch, ProductEntriesWithoutSettingsArePassedOver) {
    // A plain file, a folder without settings and a folder in the wrong case must all be skipped.
    qxtest::writeFile(module / "Quillo.txt", "not a folder");
    fs::create_directory(module / "Quillo");
    fs::create_directory(module / "quillo.d");
    qxtest::writeFile(module / "quillo.d/settings.ini", ""); // another case: no match
    EXPECT_EQ(find(), Data() + "/Quillo");
    qxtest::writeFile(module / "Quillo/settings.ini", "");
    EXPECT_EQ(find(), fs::canonical(module / "Quillo").string());
}

} // namespace
