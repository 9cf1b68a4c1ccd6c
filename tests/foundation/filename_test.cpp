/*
 * Pins down the path rules, first as pure text work and then against the disk. Splitting,
 * comparing, joining and matching need no existing files, so their paths are invented. Resolving,
 * existence queries and directory creation work on trees built in a TempDir. Both kinds of
 * separator count as equal in the text rules, and an empty string is a legal input with a defined
 * answer in several of them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/filename.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;
using namespace KRLib;

namespace {

TEST(Filename, NormalisesSeparatorsAndOneTrailingSlash) {
    // Backslashes become slashes, then a single trailing slash goes. That is why the root "/"
    // turns into an empty string and "a//" keeps one of its two slashes.
    EXPECT_EQ(FS::Filename("C:\\a\\b\\").path(), "C:/a/b");
    EXPECT_EQ(FS::Filename("/").path(), "");
    EXPECT_EQ(FS::Filename("a//").path(), "a/");
    EXPECT_TRUE(FS::Filename("a\\b") == FS::Filename("a/b"));
}

TEST(Filename, SplitsIntoFolderFileNameAndExtension) {
    struct Case { const char* path; const char* dir; const char* file; const char* name; const char* ext; };
    // The extension runs from the last dot of the file name and includes that dot, so name and
    // extension together give the file name again. A dot in a folder does not count, and ".hidden"
    // is all extension with an empty name. The folder of "/x" is empty, just like that of "plain".
    const Case cases[] = {
        {"/x/y.tar.gz", "/x", "y.tar.gz", "y.tar", ".gz"},
        {"/a.b/c", "/a.b", "c", "c", ""},
        {"/d/.hidden", "/d", ".hidden", "", ".hidden"},
        {"/x", "", "x", "x", ""},
        {"plain", "", "plain", "plain", ""},
        {"a\\b.wav", "a", "b.wav", "b", ".wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FS::dir(c.path), c.dir) << c.path;
        EXPECT_EQ(FS::file(c.path), c.file) << c.path;
        EXPECT_EQ(FS::name(c.path), c.name) << c.path;
        EXPECT_EQ(FS::ext(c.path), c.ext) << c.path;
    }
}

TEST(Filename, CompareTreatsBothSeparatorsAlike) {
    // Each side is a text, a start and a length, as in std::string::compare, but the results are
    // exactly -1, 0 and 1.
    EXPECT_EQ(FS::compare("a/b", 0, 3, "a\\b", 0, 3), 0);
    EXPECT_EQ(FS::compare("a", 0, 1, "ab", 0, 2), -1);
    EXPECT_EQ(FS::compare("ab", 0, 2, "a", 0, 1), 1);
    EXPECT_EQ(FS::compare("ac", 0, 2, "ab", 0, 2), 1);
    // A length past the end is cut: "xab" from 1 leaves "ab", and 9 shrinks to 2, so both sides
    // are equal.
    EXPECT_EQ(FS::compare("xab", 1, 5, "ab", 0, 9), 0);
    try {
        // Start 2 lies beyond the end of a text of length 1, which throws instead of being cut.
        FS::compare("a", 2, 1, "a", 0, 1);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid string position");
    }
    EXPECT_TRUE(FS::isRelative("a/b"));
    EXPECT_FALSE(FS::isRelative("\\a"));
    // An empty path is not relative, so a false answer does not prove a leading separator.
    EXPECT_FALSE(FS::isRelative(""));
}

TEST(Path, JoinsWithOneSeparatorUnlessOneIsThere) {
    // "/c" brings its own separator and gets no second one; the empty part adds nothing, not even
    // a slash.
    EXPECT_EQ(FS::Path("a", {"b", "/c", ""}).str(), "a/b/c");
    // Joining does not remove separators, so one on each side leaves two.
    EXPECT_EQ(FS::Path("a/", {"/b"}).str(), "a//b");
    EXPECT_EQ(FS::Path().add("x").str(), "x");
    EXPECT_EQ(FS::Path(FS::Filename("/f"), "g").str(), "/f/g");
}

TEST(Paths, KeepsAnOrderedListWithoutDuplicates) {
    // Empty items between or after colons are skipped, which leaves /x and /y.
    FS::Paths paths("/x::/y:");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_FALSE(paths.append("/x"));
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_TRUE(paths.prepend("/z"));
    EXPECT_EQ(paths.folders().front(), "/z");
    // A list counts as appended when at least one folder is new: /x is a duplicate, /w is not.
    EXPECT_TRUE(paths.append({"/x", "/w"}));
    EXPECT_EQ(paths.folders().back(), "/w");
    EXPECT_TRUE(paths.contains("/y"));
    // Folders are compared as text, so a trailing slash makes a different entry.
    EXPECT_FALSE(paths.contains("/y/"));
}

TEST(Paths, MatchStripsTheFirstMatchingFolder) {
    FS::Paths paths;
    paths.append("/x/");
    paths.append("/");
    // Order decides: "/x/" comes first and leaves "y", where "/" would have left "x/y".
    EXPECT_EQ(paths.match("/x/y"), std::optional<std::string_view>("y"));
    EXPECT_EQ(paths.match("/xy/z"), std::optional<std::string_view>("xy/z")); // by "/"
    FS::Paths only("/x");
    // The folder must end at a separator in the path, so /x does not match /xy even though the
    // text begins alike.
    EXPECT_FALSE(only.match("/xy/z"));
    // The folder itself leaves no remainder and so counts as no match.
    EXPECT_FALSE(only.match("/x"));
    // All separators after the folder are stripped, not just the first.
    EXPECT_EQ(only.match("\\x\\\\a"), std::optional<std::string_view>("a"));
}

TEST(Paths, ResolveByKindAsksTheFileSystem) {
    qxtest::TempDir dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two/item");
    qxtest::writeFile(dir / "one/item", "f");
    FS::Paths paths;
    paths.append((dir / "one").string());
    paths.append((dir / "two").string());
    // "item" is a file in the first folder and a folder in the second, so the kind asked for
    // decides which one is found.
    EXPECT_EQ(paths.resolve("item", FS::Paths::Folder), (dir / "two/item").string());
    EXPECT_EQ(paths.resolve("item", FS::Paths::File), (dir / "one/item").string());
    EXPECT_EQ(paths.resolve("item", FS::Paths::Any), (dir / "one/item").string());
    EXPECT_FALSE(paths.resolve("none"));
    fs::remove(dir / "one/item");
    // Nothing is remembered between calls: with the file gone, the same question moves on to the
    // second folder.
    EXPECT_EQ(paths.resolve("item"), (dir / "two/item").string());
}

TEST(FileQueries, FollowLinksAndRejectSpecialFiles) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "f", "x");
    fs::create_directory(dir / "d");
    fs::create_symlink("f", dir / "lf");
    fs::create_directory_symlink("d", dir / "ld");
    fs::create_symlink("missing", dir / "dangling");
    struct Case { const char* name; bool exists, isFile, isDir; };
    // Links are judged by their target, so a dangling one does not exist for any of the three
    // queries.
    const Case cases[] = {
        {"f", true, true, false},     {"d", true, false, true},
        {"lf", true, true, false},    {"ld", true, false, true},
        {"dangling", false, false, false}, {"none", false, false, false},
    };
    for (const Case& c : cases) {
        const std::string p = (dir / c.name).string();
        EXPECT_EQ(FS::exists(p), c.exists) << c.name;
        EXPECT_EQ(FS::isFile(p), c.isFile) << c.name;
        EXPECT_EQ(FS::isDir(p), c.isDir) << c.name;
    }
    // The device is there, but exists() answers false for what is neither a regular file nor a
    // folder.
    EXPECT_FALSE(FS::exists("/dev/null"));
    EXPECT_FALSE(FS::exists(""));
    // The expected side is made canonical too, because the temporary folder may itself lie below a
    // link.
    EXPECT_EQ(FS::Filename((dir / "lf").string()).absolutePath(), fs::canonical(dir / "f").string());
}

TEST(FileQueries, TildeExpandsToHome) {
    // The last part need not exist, unlike with the C function realpath, which would fail here.
    EXPECT_EQ(KRLib::_realpath("~/nothing-here"), std::string(std::getenv("HOME")) + "/nothing-here");
    EXPECT_EQ(KRLib::_realpath(""), "");
}

TEST(Mkdirs, CreatesMissingParentsFromTheTop) {
    qxtest::TempDir dir;
    const std::string abc = (dir / "a/b/c").string();
    FS::mkdirs(abc);
    EXPECT_TRUE(fs::is_directory(abc));
    FS::mkdirs(abc); // exists already
    FS::mkdirs((dir / "a/b").string());
    qxtest::writeFile(dir / "file", "");
    FS::mkdirs((dir / "file").string()); // anything existing ends the call
    try {
        // A folder cannot be made below a regular file, so this must throw rather than end quietly
        // like the call above.
        FS::mkdirs((dir / "file/sub/deeper").string());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not create directory + ", 0), 0u) << e.what();
    }
}

} // namespace
