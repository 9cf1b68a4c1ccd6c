// What the open and save panels list of a folder: the sort orders (folders
// first, names as a person reads them), the filter of the panel's types,
// hidden files, links that lead nowhere or round in a circle, typed paths,
// the places, and the texts of sizes and dates.
#include "platform/appkitpanels/filelisting.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace qxpanels;
namespace fs = std::filesystem;

namespace {

// A folder with files of known sizes and times, folders and a hidden file.
class FlFolder {
public:
    FlFolder() {
        // Sizes and times are set so that the files fall differently in each order. By name: Bass,
        // notes, take 2, Take 10. By size: notes (50), take 2 (100), Bass (200), Take 10 (300). By
        // date: Take 10 (1000), Bass (2000), take 2 (3000), notes (4000).
        file("Take 10.wav", 300, 1000);
        file("take 2.wav", 100, 3000);
        file("Bass.aiff", 200, 2000);
        file("notes.txt", 50, 4000);
        file(".hidden.wav", 10, 5000);
        fs::create_directories(dir / "Kits");
        fs::create_directories(dir / "drums");
        // The folders' times keep drums (500) before Kits (6000), the same order as by name.
        stamp("Kits", 6000);
        stamp("drums", 500);
    }
    std::string path() const { return dir.path().string(); }
    std::string operator/(std::string const& name) const { return (dir / name).string(); }

    qxtest::TempDir dir;

private:
    // The stamp has to follow the write, since writing sets the modification time to the present.
    void file(std::string const& name, std::size_t size, std::time_t when) {
        qxtest::writeFile(dir / name, std::string(size, 'x'));
        stamp(name, when);
    }
    void stamp(std::string const& name, std::time_t when) {
        // utimensat takes the access time first and the modification time second. Both get the
        // same whole second, so the listing's `modified` can be compared exactly.
        timespec const times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    }
};

// A save panel of the types (extensions), or of every type.
class FlPanel {
public:
    // With the default empty list the panel takes files of any type, so the tests that build it
    // without arguments see the whole folder but for the hidden file.
    explicit FlPanel(std::vector<std::string> types = {}) : panel_(NSSavePanel::savePanel()) {
        CFRetain(panel_);
        panel_->allowedFileTypes = std::move(types);
    }
    ~FlPanel() { CFRelease(panel_); }
    FlPanel(FlPanel const&) = delete;
    FlPanel& operator=(FlPanel const&) = delete;
    NSSavePanel& operator*() const { return *panel_; }
    NSSavePanel* operator->() const { return panel_; }

private:
    NSSavePanel* panel_;
};

// Keeps the order of the entries, so one comparison checks both what is listed and how it is
// sorted.
std::vector<std::string> flNames(std::vector<FileEntry> const& entries) {
    std::vector<std::string> out;
    for (auto const& e : entries) out.push_back(e.name);
    return out;
}

} // namespace

TEST(FileListing, FoldersComeFirstInEveryOrderAndNamesSortAsAPersonReadsThem) {
    FlFolder dir;
    FlPanel panel;
    using V = std::vector<std::string>;
    struct Case {
        char const* what;
        // The second member of the order is true for ascending. Descending turns the folders and
        // the files round, each among themselves: Kits, drums, then the files from the last to the
        // first. The folders stay on top.
        SortOrder order;
        V names;
    } const cases[] = {
        {"by name", {SortKey::Name, true}, {"drums", "Kits", "Bass.aiff", "notes.txt", "take 2.wav", "Take 10.wav"}},
        {"by name, down", {SortKey::Name, false}, {"Kits", "drums", "Take 10.wav", "take 2.wav", "notes.txt", "Bass.aiff"}},
        // Folders have no size: they keep their names' order.
        {"by size", {SortKey::Size, true}, {"drums", "Kits", "notes.txt", "take 2.wav", "Bass.aiff", "Take 10.wav"}},
        {"by size, down", {SortKey::Size, false}, {"Kits", "drums", "Take 10.wav", "Bass.aiff", "take 2.wav", "notes.txt"}},
        {"by date", {SortKey::Date, true}, {"drums", "Kits", "Take 10.wav", "Bass.aiff", "take 2.wav", "notes.txt"}},
        {"by date, down", {SortKey::Date, false}, {"Kits", "drums", "notes.txt", "take 2.wav", "Bass.aiff", "Take 10.wav"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Listing const l = listFolder(*panel, dir.path(), {}, c.order);
        EXPECT_EQ(l.error, "");
        EXPECT_EQ(flNames(l.entries), c.names);
    }
    // Default options and a default order list by name, ascending. Entry 0 is then the folder
    // drums, which has no size, and entry 2 is Bass.aiff with its 200 bytes and time 2000.
    Listing const l = listFolder(*panel, dir.path(), {}, {});
    ASSERT_EQ(l.entries.size(), 6u);
    EXPECT_TRUE(l.entries[0].folder);
    EXPECT_FALSE(l.entries[0].size.has_value());
    EXPECT_EQ(l.entries[2].size, 200u);
    EXPECT_EQ(l.entries[2].modified, 2000);
}

TEST(FileListing, NaturalOrderComparesNumbersByValueAndCaseAside) {
    // Most pairs are tried both ways round, as a sort needs a strict order. "Take 2" comes before
    // "Take 10" because 2 < 10. Names alike but for zeros or case are still told apart ("x07"
    // before "x7", "Abc" before "abc"), and a name is not less than itself.
    struct Case {
        char const* a;
        char const* b;
        bool less;
    } const cases[] = {
        {"Take 2", "Take 10", true}, {"Take 10", "Take 2", false}, {"a", "B", true},       {"B", "a", false},
        {"x07", "x7", true},         {"x7", "x07", false},          {"file", "file1", true}, {"Abc", "abc", true},
        {"abc", "Abc", false},       {"a9b", "a10a", true},        {"", "a", true},         {"same", "same", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(naturalLess(c.a, c.b), c.less);
    }
}

TEST(FileListing, TheFilterLeavesOutWhatThePanelCannotChooseUnlessAllFilesShow) {
    FlFolder dir;
    FlPanel panel({"wav"});
    // Bass.aiff and notes.txt are gone, but both folders stay although they match no type: they
    // have to be shown for a person to go into them.
    Listing const offered = listFolder(*panel, dir.path(), {}, {});
    EXPECT_EQ(flNames(offered.entries), (std::vector<std::string>{"drums", "Kits", "take 2.wav", "Take 10.wav"}));
    ListOptions all;
    all.showAllFiles = true;
    Listing const every = listFolder(*panel, dir.path(), all, {});
    // Six and not seven: showing files of other types does not bring the hidden file with it.
    ASSERT_EQ(every.entries.size(), 6u);
    for (auto const& e : every.entries) {
        SCOPED_TRACE(e.name);
        // Folders come out as not enabled too, since neither of their names ends in ".wav". Listed
        // and choosable are separate things.
        EXPECT_EQ(e.enabled, e.name.ends_with(".wav")) << "a save panel chooses files of its types only";
    }
}

// A listing that shows nothing says why: a folder whose files are all of
// kinds the panel leaves out is not empty, and neither is one of hidden
// files alone.
TEST(FileListing, AnEmptyListingSaysWhatItLeftOut) {
    // Where several causes hold, one is named. With .hidden.wav and notes.txt left out, the note
    // speaks of the other kinds and not of the hidden file; the hidden file is named when it
    // stands alone.
    struct Case {
        char const* what;
        std::vector<std::string> files;
        std::vector<std::string> types;
        bool allFiles, searching, folders;
        char const* note;
    } const cases[] = {
        {"an empty folder", {}, {"wav"}, false, false, false, "This folder is empty."},
        {"files of other kinds", {"notes.txt", "cover.jpg"}, {"wav"}, false, false, false,
         "No files of a kind this sampler reads. \u201CAll files\u201D shows the others."},
        {"files of other kinds shown", {"notes.txt"}, {"wav"}, true, false, false, ""},
        {"hidden files alone", {".hidden.wav"}, {"wav"}, false, false, false,
         "Only hidden files here. \u201CHidden files\u201D shows them."},
        {"hidden files and others", {".hidden.wav", "notes.txt"}, {"wav"}, false, false, false,
         "No files of a kind this sampler reads. \u201CAll files\u201D shows the others."},
        {"a file it takes", {"Kick.wav", "notes.txt"}, {"wav"}, false, false, false, ""},
        {"a search", {"notes.txt"}, {"wav"}, false, true, false, "Nothing found."},
        {"a panel that chooses folders", {"notes.txt"}, {"wav"}, false, false, true, "No folders in this folder."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::TempDir dir;
        for (auto const& f : c.files) qxtest::writeFile(dir / f, "x");
        FlPanel panel(c.types);
        ListOptions options;
        options.showAllFiles = c.allFiles;
        Listing listing = listFolder(*panel, dir.path().string(), options, {});
        // Clearing the entries stands in for a search without a hit. The listing still knows that
        // notes.txt was left out, so the case shows that the search's own text goes before the one
        // about other kinds.
        if (c.searching) listing.entries.clear();
        EXPECT_EQ(emptyNote(listing, c.searching, c.folders), c.note);
    }
    // A listing with an error has no entries either, but must not be called empty.
    Listing unreadable;
    unreadable.error = "Permission denied";
    EXPECT_EQ(emptyNote(unreadable, false, false), "") << "the form says why it cannot read the folder";
}

TEST(FileListing, HiddenFilesShowOnlyWhenAskedFor) {
    FlFolder dir;
    FlPanel panel;
    ListOptions hidden;
    hidden.showHidden = true;
    EXPECT_EQ(listFolder(*panel, dir.path(), {}, {}).entries.size(), 6u);
    Listing const l = listFolder(*panel, dir.path(), hidden, {});
    ASSERT_EQ(l.entries.size(), 7u);
    // The hidden file comes right after the two folders, as the dot sorts before the letters of
    // the other names.
    EXPECT_EQ(l.entries[2].name, ".hidden.wav");
    EXPECT_TRUE(l.entries[2].hidden);
}

TEST(FileListing, LinksThatLeadNowhereOrInACircleNeitherHangNorThrow) {
    qxtest::TempDir dir;
    // A link's relative target is read from the folder the link is in, so "self" points at itself
    // and "a" and "b" at each other. Following them ends in an error from the system, not in a
    // file.
    fs::create_symlink("self", dir / "self");
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    fs::create_symlink("missing", dir / "dangling");
    fs::create_directories(dir / "deep");
    fs::create_directory_symlink("..", dir / "deep" / "up"); // a folder that holds itself
    qxtest::writeFile(dir / "deep" / "kick.wav", "x");
    FlPanel panel;
    ListOptions all;
    all.showAllFiles = true;
    Listing const l = listFolder(*panel, dir.path().string(), all, {});
    EXPECT_EQ(flNames(l.entries), (std::vector<std::string>{"deep", "a", "b", "dangling", "self"}));
    // Entry 0 is the real folder "deep"; the four after it are the links. They are listed as
    // broken and not as folders, so that nobody is led into them.
    for (std::size_t i = 1; i < l.entries.size(); ++i) {
        EXPECT_TRUE(l.entries[i].broken);
        EXPECT_FALSE(l.entries[i].folder);
    }
    // Without all files they are left out; the panel's own questions answer.
    EXPECT_EQ(flNames(listFolder(*panel, dir.path().string(), {}, {}).entries), (std::vector<std::string>{"deep"}));
    // std::filesystem's status calls throw for a link that goes in a circle, unless they are given
    // an error_code, but not for a missing target. That is why "self" is the one asked about.
    EXPECT_NO_THROW(panel->enabled((dir / "self").string()));
    EXPECT_NO_THROW(panel->visibleItems(dir.path().string()));
    // A search does not walk round the folder that holds itself.
    std::vector<FileEntry> const found = searchBelow(*panel, dir.path().string(), "KICK", {});
    // The search text is in capitals and still finds kick.wav. One hit also shows that deep/up was
    // not entered, as the same file would turn up again by way of deep/up/deep.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, (dir / "deep" / "kick.wav").string());
}

TEST(FileListing, AFolderThatCannotBeReadSaysWhy) {
    FlPanel panel;
    Listing const l = listFolder(*panel, "/no/such/folder/here", {}, {});
    EXPECT_TRUE(l.entries.empty());
    // The text is the system's own for a missing path. The failure comes back in the listing and
    // not as an exception.
    EXPECT_EQ(l.error, "No such file or directory");
}

TEST(FileListing, TypedPathsTakeTheHomeFolderAndTheCurrentOne) {
    // The home folder is asked for and not written out, as it differs between machines. Where it
    // is "/", the expected path must not begin with two slashes, hence the separate case below.
    std::string const home = homeFolder();
    struct Case {
        char const* typed;
        std::string expected;
    } const cases[] = {
        {"~", home},
        {"~/Samples/", home == "/" ? "/Samples" : home + "/Samples"},
        {"/a/./b/../c", "/a/c"},
        {"sub/take.wav", "/work/here/sub/take.wav"},
        {"..", "/work"},
        {"../..", "/"},
        {"/../..", "/"},
        {"  /with/blanks/  ", "/with/blanks"},
        {"", "/work/here"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.typed);
        // Paths are worked out as text, and none of these folders needs to exist. "sub/take.wav"
        // is added to /work/here, "/a/./b/../c" becomes /a/c, and a ".." too many stays at the
        // root. An empty text gives the current folder.
        EXPECT_EQ(expandPath(c.typed, "/work/here"), c.expected);
    }
    // A slash at the end does not count as a level: the parent of "/work/here/" is /work, not
    // /work/here. The root is its own parent, so going up comes to rest there.
    EXPECT_EQ(parentFolder("/work/here/"), "/work");
    EXPECT_EQ(parentFolder("/work"), "/");
    EXPECT_EQ(parentFolder("/"), "/");
    EXPECT_EQ(displayName("/work/here/"), "here");
    EXPECT_EQ(displayName("/"), "/");
}

TEST(FileListing, PlacesAreHomeTheRootTheVolumesAndTheApplicationsOwn) {
    // The table has the form of Linux's mount table, with the mount point in the second field. A
    // space in a mount point is written there as the octal escape \040, which has to be turned
    // back into a space.
    std::string const table = "/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sdb1 /media/ann/USB\\040Stick vfat rw 0 0\n"
                              "/dev/sdc1 /run/media/ann/Samples ext4 rw 0 0\n"
                              "/dev/sdd1 /mnt/archive ext4 rw 0 0\n"
                              "/dev/sdd1 /mnt/archive ext4 rw 0 0\n"
                              "tmpfs /run/user/1000 tmpfs rw 0 0\n";
    std::vector<PlaceEntry> const volumes = volumesOf(table);
    // Three of the seven lines count: the USB stick, Samples and archive, the last listed twice
    // but kept once. The root, /proc and the tmpfs under /run/user are no volumes to offer.
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].name, "USB Stick");
    EXPECT_EQ(volumes[0].path, "/media/ann/USB Stick");
    EXPECT_EQ(volumes[1].path, "/run/media/ann/Samples");
    EXPECT_EQ(volumes[2].name, "archive");

    qxtest::TempDir dir;
    fs::create_directories(dir / "Drums");
    std::size_t const first = addPlacesSource([&] {
        return std::vector<UserPlace>{{"Old", (dir / "Drums").string()}};
    });
    // The first place has no name and a slash at its end: it takes the folder's own name, Drums,
    // and loses the slash. The second leads to a folder that does not exist.
    std::size_t const second = addPlacesSource([&] {
        return std::vector<UserPlace>{{"", (dir / "Drums").string() + "/"}, {"Gone", (dir / "missing").string()}};
    });
    std::vector<PlaceEntry> shown = places();
    // The machine's own volumes may stand between the root and the application's places, so the
    // test fixes the first two entries and the last, and asks for three at least.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, PlaceEntry::Home);
    EXPECT_EQ(shown[0].path, homeFolder());
    EXPECT_EQ(shown[1].path, "/");
    // The source set last speaks; a place that is no folder is left out.
    EXPECT_EQ(shown.back().kind, PlaceEntry::User);
    EXPECT_EQ(shown.back().name, "Drums");
    EXPECT_EQ(shown.back().path, (dir / "Drums").string());
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](auto const& p) { return p.kind == PlaceEntry::User; }), 1);
    // With the newer source gone, the older one speaks again and "Old" is back. With that gone
    // too, no place of the application is left at the end.
    removePlacesSource(second);
    EXPECT_EQ(places().back().name, "Old");
    removePlacesSource(first);
    EXPECT_NE(places().back().kind, PlaceEntry::User);
}

TEST(FileListing, SizesAndDatesReadAsAPersonReadsThem) {
    struct Case {
        // Units go by 1000, not 1024. The number has one decimal below ten (1.0 kB, 4.2 MB) and
        // none from there on (23 kB, 12 GB). 1450 bytes must read 1.4 kB and not 1.5.
        std::uintmax_t bytes;
        char const* text;
    } const sizes[] = {{0, "0 bytes"},         {1, "1 byte"},         {999, "999 bytes"},
                       {1000, "1.0 kB"},       {1450, "1.4 kB"},      {23'000, "23 kB"},
                       {4'200'000, "4.2 MB"},  {12'000'000'000, "12 GB"}};
    for (Case const& c : sizes) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
    std::tm day{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 1 March 2024, 09:12. With tm_isdst at
    // -1 mktime works out summer time itself, and the time is local, so the texts hold in any time
    // zone.
    day.tm_year = 124, day.tm_mon = 2, day.tm_mday = 1, day.tm_hour = 9, day.tm_min = 12, day.tm_isdst = -1;
    std::time_t const when = std::mktime(&day);
    // The second argument is the present moment. A minute later is still the same day and reads
    // "Today"; three days later the full date is shown.
    EXPECT_EQ(dateText(when, when + 60), "Today 09:12");
    EXPECT_EQ(dateText(when, when + 3 * 86400), "2024-03-01 09:12");
}

TEST(FileListing, ASavePanelAddsItsFirstTypesExtensionToANameWithoutOne) {
    struct Case {
        // Types can be plain extensions or type identifiers, and the first one decides: "take"
        // gets "wav". A name that already fits one of the types gets nothing, be it the second
        // type ("take.aiff") or in other case ("My bank.QXBANK"). A pattern such as "wa?" gives no
        // extension to add.
        std::vector<std::string> types;
        char const* name;
        char const* added;
    } const cases[] = {
        {{"qxbank"}, "My bank", "qxbank"},
        {{"qxbank"}, "My bank.qxbank", ""},
        {{"qxbank"}, "My bank.QXBANK", ""},
        {{"com.microsoft.waveform-audio", "public.aiff-audio"}, "take", "wav"},
        {{"com.microsoft.waveform-audio", "public.aiff-audio"}, "take.aiff", ""},
        {{"wa?"}, "take", ""},
        {{}, "take", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        FlPanel panel(c.types);
        EXPECT_EQ(extensionToAdd(*panel, c.name), c.added);
    }
}
