/*
 * Checks how file URLs standardise, climb, escape and describe paths, and how the file manager
 * lists, moves and removes what they name. File tests build real entries in a temporary folder
 * through std::filesystem, act on them through the Foundation calls, and then compare the two
 * views of the disk. Failures arrive as exceptions: std::system_error from a URL's resource value,
 * NSError from the file manager. The file manager's test runs as one sequence, in which later
 * steps rely on what earlier ones created or moved.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/foundation/filemanager.h"
#include "platform/foundation/fileurl.h"
#include "tests/support/testenv.h"

namespace {

TEST(FileURL, PathsAreStandardised) {
    struct Case { const char* in; const char* path; const char* last; std::size_t components; };
    // The root counts as a component of its own: "/a//b/./c/" loses the empty part, the "." and
    // the trailing slash, which leaves "/", "a", "b" and "c", so 4.
    const Case cases[] = {
        {"/", "/", "/", 1},
        {"/a//b/./c/", "/a/b/c", "c", 4},
        {"/a", "/a", "a", 2},
    };
    for (const Case& c : cases) {
        NSURL u = NSURL::fileURLWithPath(c.in);
        EXPECT_EQ(u.path(), c.path) << c.in;
        EXPECT_EQ(u.lastPathComponent(), c.last) << c.in;
        EXPECT_EQ(u.pathComponentCount(), c.components) << c.in;
    }
    EXPECT_EQ(NSURL::fileURLWithPath("/a").URLByDeletingLastPathComponent().path(), "/");
    EXPECT_EQ(NSURL::fileURLWithPath("/").URLByAppendingPathComponent("x").path(), "/x");
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    EXPECT_EQ(NSURL::fileURLWithPath("rel").path(), std::string(cwd) + "/rel");
}

// A path that ends in ".." names the folder above the one before it: its
// parent lies higher still, not back down in the folder it climbed out of.
TEST(FileURL, TheParentOfAPathEndingInDotDotLiesAboveIt) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "a/b");
    // This names dir/a, so its parent is dir. Merely dropping the ".." would give dir/a/b, which
    // lies lower.
    const NSURL up = NSURL::fileURLWithPath((dir / "a/b/..").string());
    const NSURL parent = up.URLByDeletingLastPathComponent();
    // equivalent compares the items on disk, not the spelling, so a result that still contains
    // ".." passes if it leads to the same folder.
    EXPECT_TRUE(std::filesystem::equivalent(parent.path(), dir.path())) << parent.path();
    EXPECT_EQ(parent.URLByDeletingLastPathComponent().URLByAppendingPathComponent("x").lastPathComponent(), "x");
    // The path climbs back to dir itself, so its parent is the folder that holds dir, and
    // appending dir's own name must lead back to it.
    EXPECT_TRUE(std::filesystem::equivalent(NSURL::fileURLWithPath((dir / "a/../a/b/../..").string())
                                                .URLByDeletingLastPathComponent()
                                                .URLByAppendingPathComponent(dir.path().filename().string())
                                                .path(),
                                            dir.path()));
    // Each step up comes nearer the root, and the root's parent is itself.
    NSURL at = NSURL::fileURLWithPath("/x/y/../../..");
    for (int i = 0; i < 3; ++i) at = at.URLByDeletingLastPathComponent();
    EXPECT_EQ(at.path(), "/");
}

TEST(FileURL, AbsoluteStringEscapesUrlSyntax) {
    // The last escape covers two UTF-8 bytes, C3 and A9, each escaped by itself. A literal "%"
    // becomes "%25", so it cannot be read as the start of an escape.
    EXPECT_EQ(NSURL::fileURLWithPath("/a b/c+d;e?f#g%h\xc3\xa9.wav").absoluteString(),
              "file:///a%20b/c%2Bd%3Be%3Ff%23g%25h%C3%A9.wav");
    EXPECT_EQ(NSURL::fileURLWithPath("/x-y_z~(1)=@:.wav").absoluteString(), "file:///x-y_z~(1)=@:.wav");
}

TEST(FileURL, ResourceValuesDescribeTheItemItself) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "f.wav", "1234");
    std::filesystem::create_directory(dir / "sub");
    // The link stores the relative text "sub", and the destination checked below is that text, not
    // a resolved path.
    std::filesystem::create_directory_symlink("sub", dir / "link");
    NSURL f = NSURL::fileURLWithPath((dir / "f.wav").string());
    NSURL sub = NSURL::fileURLWithPath((dir / "sub").string());
    NSURL link = NSURL::fileURLWithPath((dir / "link").string());
    EXPECT_TRUE(f.isRegularFile());
    EXPECT_EQ(f.fileSize(), 4u);
    EXPECT_TRUE(sub.isDirectory());
    EXPECT_FALSE(sub.isVolume());
    // Many file systems give a directory a size of its own that grows with its entries; 200 long
    // names would make such a size show through.
    for (int i = 0; i < 200; ++i) qxtest::writeFile(dir / "sub" / ("entry with a long name " + std::to_string(i)), "");
    EXPECT_EQ(sub.fileSize(), 0u) << "a folder has no size, however many entries it holds";
    EXPECT_EQ(NSURL::fileURLWithPath("/").fileSize(), 0u);
    EXPECT_TRUE(link.isSymbolicLink());
    EXPECT_FALSE(link.isDirectory());
    EXPECT_EQ(link.destinationOfSymbolicLink(), "sub");
    EXPECT_TRUE(NSURL::fileURLWithPath("/").isVolume());
    // Nothing creates ".hidden", so the answer has to come without the item existing, unlike the
    // size of "missing" below, which throws.
    EXPECT_TRUE(NSURL::fileURLWithPath((dir / ".hidden").string()).isHidden());
    EXPECT_THROW(NSURL::fileURLWithPath((dir / "missing").string()).fileSize(), std::system_error);
}

TEST(FileManager, ListsMovesAndRemoves) {
    qxtest::TempDir dir;
    auto& fm = NSFileManager::defaultManager();
    NSURL root = NSURL::fileURLWithPath(dir.path().string());
    fm.createDirectory(root.URLByAppendingPathComponent("a/b/c"), true);
    qxtest::writeFile(dir / ".dot", "");
    auto entries = fm.contentsOfDirectory(root);
    EXPECT_EQ(entries.size(), 2u); // "a" and the hidden ".dot"
    fm.moveItem(root.URLByAppendingPathComponent("a"), root.URLByAppendingPathComponent("z"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "z/b/c"));
    // ".dot" exists as a file, so the move must fail and leave "z" in place for the removal that
    // follows.
    EXPECT_THROW(fm.moveItem(root.URLByAppendingPathComponent("z"), root.URLByAppendingPathComponent(".dot")),
                 NSError);
    // "z" still holds b/c, so this removal has to take a whole tree.
    fm.removeItem(root.URLByAppendingPathComponent("z"));
    EXPECT_FALSE(std::filesystem::exists(dir / "z"));
    EXPECT_THROW(fm.removeItem(root.URLByAppendingPathComponent("z")), NSError);
    EXPECT_THROW(fm.contentsOfDirectory(root.URLByAppendingPathComponent("z")), NSError);
    EXPECT_THROW(fm.createDirectory(root.URLByAppendingPathComponent(".dot"), true), NSError);
}

TEST(FileManager, MountedVolumesIncludeTheRootOnce) {
    auto volumes = NSFileManager::defaultManager().mountedVolumes(true);
    int roots = 0;
    for (const NSURL& v : volumes) {
        roots += v.path() == "/";
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_NE(v.path().rfind("/proc", 0), 0u) << v.path();
    }
    EXPECT_EQ(roots, 1);
}

} // namespace
