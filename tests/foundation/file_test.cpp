/*
 * Exercises file metadata, directory listing, descriptor ownership and temporary files against the
 * real file system, with stat, fcntl and std::filesystem as independent witnesses. The tests build
 * their trees in a qxtest::TempDir, and lean on a few fixed paths such as /dev/null and /no/such.
 * Failures are expected as std::system_error, of which mostly just the leading phrase is compared.
 * The TempFile tests depend on TMPDIR, and one of them changes the umask of the whole process, so
 * they should not share a process with threads that create files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/file.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;
using namespace KRLib;

namespace {

TEST(FileInfo, MissingFileHasZeroTimeAndSize) {
    // A missing path is not an error here: it yields the default timestamp and size 0 instead of
    // throwing.
    EXPECT_EQ(FS::FileInfo("/no/such/file"), FS::FileInfo(FS::Timestamp(), 0));
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "f", "12345");
    FS::File f((dir / "f").string());
    EXPECT_EQ(f.size(), 5u);
    struct stat st {};
    ::stat((dir / "f").c_str(), &st);
    // Timestamps count microseconds. Seconds and nanoseconds are joined in 64 bits and the
    // division drops the remainder, so 1 s and 2999 ns give 1000002.
    EXPECT_EQ(f.time().time_since_epoch().count(),
              (std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) / 1000);
    EXPECT_EQ(f.info(), FS::FileInfo((dir / "f").string()));
    // The File keeps the info it has read, so it now differs from a fresh query. The size goes
    // from 5 to 6, which makes them unequal even when both writes fall on the same timestamp.
    qxtest::writeFile(dir / "f", "123456");
    EXPECT_NE(f.info(), FS::FileInfo((dir / "f").string()));
}

TEST(File, ParentIsTheTextBeforeTheLastSeparator) {
    // A name without a separator is its own parent, not an empty path.
    EXPECT_EQ(FS::File("a").parent().path(), "a");
    EXPECT_EQ(FS::File("/a/b").parent().path(), "/a");
    EXPECT_EQ(FS::File(FS::Filename("/f"), "g.wav").path(), "/f/g.wav");
}

TEST(DirectoryIterator, ListsEntriesWithoutDotsAndEndsCleanly) {
    qxtest::TempDir dir;
    // A missing folder, an empty folder and an empty path all start out equal to the end iterator,
    // so a loop over them runs zero times and nothing throws.
    EXPECT_TRUE(FS::DirectoryIterator((dir / "missing").string()) == FS::DirectoryIterator());
    EXPECT_TRUE(FS::DirectoryIterator(dir.path().string()) == FS::DirectoryIterator());
    EXPECT_TRUE(FS::DirectoryIterator("") == FS::DirectoryIterator());
    qxtest::writeFile(dir / "a.wav", "abc");
    fs::create_directory(dir / "sub");
    // Links are listed as what they lead to; a dangling one as nothing.
    fs::create_symlink("a.wav", dir / "link.wav");
    fs::create_directory_symlink("sub", dir / "linked");
    fs::create_symlink("missing", dir / "dangling");
    std::set<std::string> names;
    // Directory order is up to the file system, so the names are gathered in a sorted set.
    for (FS::DirectoryIterator it(dir.path().string()), end; it != end; ++it) {
        names.insert(it->name);
        // The dangling link is still listed, with kind NotFolder; Unset is what a default DirEntry
        // holds.
        const bool folder = it->name == "sub" || it->name == "linked";
        EXPECT_EQ(it->kind, folder ? FS::DirEntry::Folder : FS::DirEntry::NotFolder) << it->name;
        // The link reports the 3 bytes of its target, not the 5 characters of the link text
        // "a.wav".
        if (it->name == "a.wav" || it->name == "link.wav") EXPECT_EQ(it->info.size, 3u) << it->name;
    }
    EXPECT_EQ(names, (std::set<std::string> {"a.wav", "dangling", "link.wav", "linked", "sub"}));
    EXPECT_EQ(FS::DirEntry().kind, FS::DirEntry::Unset);
}

TEST(OpenFile, CreatesParentsForWritingAndReportsFailures) {
    qxtest::TempDir dir;
    const std::string deep = (dir / "x/y/z.bin").string();
    {
        // Neither x nor x/y exists yet, so opening for writing has to create both.
        FS::OpenFile out(deep, FS::OpenFile::Write);
        ASSERT_GE(out.fd(), 0);
        ASSERT_EQ(::write(out.fd(), "hello", 5), 5);
    }
    {
        FS::OpenFile rw(deep, FS::OpenFile::ReadWrite); // keeps the contents
        char buf[8] {};
        // The buffer has room for 8 bytes, so a count of 5 shows that reading began at the start
        // and met the end of the file.
        EXPECT_EQ(::read(rw.fd(), buf, sizeof buf), 5);
    }
    for (int mode : {int(FS::OpenFile::Read), 7}) {
        try {
            FS::OpenFile bad((dir / "none").string(), mode);
            FAIL();
        } catch (const std::system_error& e) {
            // Searching backwards from position 0 can match at index 0 alone, which makes this a
            // prefix test and leaves the system's own error text free.
            EXPECT_EQ(std::string(e.what()).rfind("Could not open file: " + (dir / "none").string(), 0), 0u)
                << e.what();
        }
    }
}

TEST(OpenFile, ReadsOnlyRegularFilesAndNeverWaitsForAWriter) {
    qxtest::TempDir dir;
    const std::string fifo = (dir / "fifo.wav").string();
    // The fifo has no writer, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    qxtest::writeFile(dir / "plain.wav", "RIFF");
    struct Case {
        std::string path;
        int error; // 0: opens
    };
    // A plain open() would accept /dev/zero; the expected ENXIO comes from the rule that just
    // regular files may be read.
    const Case cases[] = {
        {(dir / "plain.wav").string(), 0},
        {fifo, ENXIO},
        {"/dev/zero", ENXIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            FS::OpenFile in(c.path, FS::OpenFile::Read);
            // Reached when the constructor did not throw, so a case that should fail is caught
            // here.
            EXPECT_EQ(c.error, 0);
            EXPECT_EQ(::fcntl(in.fd(), F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
            char buf[8] {};
            EXPECT_EQ(::read(in.fd(), buf, sizeof buf), 4);
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error);
            EXPECT_EQ(std::string(e.what()).rfind("Could not open file: " + c.path, 0), 0u) << e.what();
        }
    }
}

TEST(FileHandle, ClosesOnResetAndDestruction) {
    int fd = ::open("/dev/null", O_RDONLY);
    {
        FS::FileHandle h(fd);
        // Closing the old descriptor before storing the new one would leave the handle with a dead
        // number when both are the same.
        h.reset(fd); // same descriptor: stays open
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    // F_GETFD fails on a closed descriptor. Nothing may open a file between the end of the block
    // and this line, as the number could be reused.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(TempFile, LivesInTmpdirAndGoesUnlessKept) {
    // TMPDIR must be set, since a path cannot be built from the null that getenv gives otherwise,
    // and must have no trailing slash, as parent_path() yields none.
    const fs::path tmp = std::getenv("TMPDIR");
    std::string name;
    {
        FS::TempFile t("foo");
        name = t.path();
        EXPECT_EQ(fs::path(name).parent_path(), tmp);
        // Three letters of prefix and a suffix of six characters make nine.
        EXPECT_EQ(fs::path(name).filename().string().size(), 9u);
        EXPECT_EQ(fs::path(name).filename().string().rfind("foo", 0), 0u);
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(t.file().size(), 0u);
        EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms(0600)) << "private while temporary";
    }
    EXPECT_FALSE(fs::exists(name));
    {
        FS::TempFile t("kept");
        t.keep();
        name = t.path();
    }
    EXPECT_TRUE(fs::exists(name));
    // A kept file lies in TMPDIR, outside any TempDir, so the test removes it itself.
    fs::remove(name);
}

TEST(TempFile, RenameKeepsTheFileAndAFailedRenameStillDeletes) {
    qxtest::TempDir dir;
    const std::string target = (dir / "final.wav").string();
    {
        FS::TempFile t((dir / "take").string());
        t.rename(target);
    }
    EXPECT_TRUE(fs::exists(target));
    std::string name;
    {
        FS::TempFile t((dir / "take").string());
        name = t.path();
        try {
            // The target's folder is missing and rename() does not create it. The object still
            // owns the temporary after the throw, so its destructor deletes it.
            t.rename((dir / "no/such/folder/x").string());
            FAIL();
        } catch (const std::system_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Could not create file ", 0), 0u);
        }
    }
    EXPECT_FALSE(fs::exists(name));
    EXPECT_THROW(FS::TempFile("/no/such/folder/t"), std::system_error);
}

// Documents and waves are data: read and write as far as the umask
// allows, never executable; a file written over another keeps that
// file's permissions.
TEST(TempFile, FilesAreMadeAsDocumentsUnderTheUmaskAndAReplacedFileKeepsItsMode) {
    // Setting the umask is how its old value is obtained; it is put back at the end.
    const ::mode_t saved = ::umask(022);
    for (const ::mode_t mask : {::mode_t(022), ::mode_t(077)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        qxtest::TempDir dir;
        const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
        const fs::path renamed = dir / "Samples/new.wav", opened = dir / "Other/opened.qxprog";
        FS::mkdirs(renamed.parent_path().string());
        FS::TempFile((renamed.string() + ".part")).rename(renamed.string());
        { FS::OpenFile written(FS::Filename(opened.string()), FS::OpenFile::Write); }
        // A temporary starts as 0600, so rename() has to widen it: mask 022 gives 0644 and mask
        // 077 gives 0600. Folders come out as 0755 and 0700.
        EXPECT_EQ(mode(renamed), fs::perms(0666 & ~mask));
        EXPECT_EQ(mode(opened), fs::perms(0666 & ~mask));
        EXPECT_EQ(mode(renamed.parent_path()), fs::perms(0777 & ~mask)) << "a folder made for files can be entered";
        EXPECT_EQ(mode(opened.parent_path()), fs::perms(0777 & ~mask));

        // 0640 differs from both 0644 and 0600, so the check below can tell a kept mode from a
        // newly computed one.
        fs::permissions(renamed, fs::perms(0640));
        FS::TempFile((renamed.string() + ".part")).rename(renamed.string());
        EXPECT_EQ(mode(renamed), fs::perms(0640));
    }
    ::umask(saved);
}

TEST(TempFile, FallsBackToTmpWithoutTmpdir) {
    // Removing the variable in a child process leaves it in place for the other tests; the verdict
    // comes back as the exit code.
    auto result = qxtest::runInChild([] {
        ::unsetenv("TMPDIR");
        FS::TempFile t("foo");
        std::exit(fs::path(t.path()).parent_path() == "/tmp" ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
}

} // namespace
