/*
 * Exercises saving, renaming and scanning of preset files against real files in temporary folders.
 * `InitFilePresetTraits::read` loads the table of an item's file, and `write` stores it at the
 * place given by the item's name, then points the item's URL there. A test therefore reads first,
 * changes the name or the table, and writes. The scan tests build a folder tree and compare which
 * files are found, and under which category.
 */
#include "plugin/presetfile.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace ZEZuvu;
namespace fs = std::filesystem;

namespace {
// Goes through `Filename` so that the conversion to a URL takes care of characters such as spaces.
SoundItem itemFor(fs::path const& p) { return SoundItem{KRLib::URL(KRLib::FS::Filename(p.string()))}; }
} // namespace

TEST(PresetFile, SameNameWritesTableUnchanged) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "Soft.ini", "[Arp]\nsteps=8\n");
    SoundItem item = itemFor(dir / "Soft.ini");
    // A name equal to the file's name without extension makes the write below a save in place, not
    // a rename.
    item.name = "Soft";
    KRLib::IniFile table = InitFilePresetTraits::read(item);
    EXPECT_EQ(table.get("Arp", "steps"), "8");
    InitFilePresetTraits::write(table, item);
    std::string text = qxtest::readFile(dir / "Soft.ini");
    // With nothing renamed, no "Preset" text is added to the file.
    EXPECT_EQ(text.find("Preset"), std::string::npos);
    // The file starts with the UTF-8 byte order mark although the text put there at the start had
    // none, so `write` adds it.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
}

// The item's URL may be spelled otherwise than the one made from its file
// name (an unescaped space, a host, no slashes): saving under the same name
// writes that same file and keeps it.
TEST(PresetFile, SavingUnderAnotherSpellingOfTheSameFileKeepsIt) {
    qxtest::TempDir dir;
    const std::string path = (dir / "My Soft.ini").string();
    for (std::string const& spelling : {"file://" + path, "file://localhost" + path, "file:" + path}) {
        // Written afresh for each spelling; otherwise the "steps=16" left by the round before
        // would satisfy the check below.
        qxtest::writeFile(dir / "My Soft.ini", "[Arp]\nsteps=8\n");
        SoundItem item{KRLib::URL(spelling)};
        ASSERT_EQ(KRLib::FS::Filename(item.url).path(), path) << spelling;
        item.name = "My Soft";
        KRLib::IniFile table = InitFilePresetTraits::read(item);
        table.put("Arp", "steps", "16");
        InitFilePresetTraits::write(table, item);
        // If old and new place were compared as URL text, this save would pass for a rename, and
        // removing the "old" file would delete the one just written.
        ASSERT_TRUE(fs::exists(path)) << spelling;
        EXPECT_NE(qxtest::readFile(dir / "My Soft.ini").find("steps=16"), std::string::npos) << spelling;
        EXPECT_EQ(KRLib::FS::Filename(item.url).path(), path) << spelling;
    }
}

TEST(PresetFile, RenameMovesFileAndSubfolderNamesAreKept) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "Old.ini", "[Arp]\nsteps=8\n");
    SoundItem item = itemFor(dir / "Old.ini");
    KRLib::IniFile table = InitFilePresetTraits::read(item);
    item.name = "New";
    InitFilePresetTraits::write(table, item);
    EXPECT_FALSE(fs::exists(dir / "Old.ini"));
    EXPECT_TRUE(fs::exists(dir / "New.ini"));
    // The item must follow its file, because the next write starts from this URL.
    EXPECT_EQ(KRLib::FS::Filename(item.url).path(), (dir / "New.ini").string());
    EXPECT_FALSE(item.modified());

    // A slash in the name stands for a subfolder, which `write` creates when it is not there.
    item.name = "Drums/Kick";
    InitFilePresetTraits::write(table, item);
    ASSERT_TRUE(fs::exists(dir / "Drums" / "Kick.ini"));
    // This item is built from the path alone, whose last part is just "Kick"; reading has to bring
    // back the full name with its folder.
    SoundItem reread = itemFor(dir / "Drums" / "Kick.ini");
    InitFilePresetTraits::read(reread);
    EXPECT_EQ(reread.name, "Drums/Kick");
}

TEST(PresetFile, NamesLeavingTheFolderAreRefused) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "A.ini", "[X]\nk=1\n");
    // Covers climbing out directly, going down one folder and up two, an absolute path, the parent
    // itself and a leading backslash.
    for (const char* bad : {"../Escaped", "Drums/../../Escaped", "/tmp/Escaped", "..", "\\Escaped"}) {
        SoundItem item = itemFor(dir / "A.ini");
        KRLib::IniFile table = InitFilePresetTraits::read(item);
        item.name = bad;
        EXPECT_THROW(InitFilePresetTraits::write(table, item), std::invalid_argument) << bad;
    }
    // A refusal must come before anything is moved or removed, so the source file is still there.
    EXPECT_TRUE(fs::exists(dir / "A.ini"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "Escaped.ini"));
}

// The category is the name of the folder directly holding the file: c.ini in Drums/Old belongs to
// "Old", not to "Drums/Old". Files at the top have an empty one.
TEST(PresetFile, ScanGivesCategoriesByHoldingFolder) {
    qxtest::TempDir dir;
    fs::create_directories(dir / "Drums" / "Old");
    qxtest::writeFile(dir / "a.ini", "");
    qxtest::writeFile(dir / "Drums" / "b.ini", "");
    qxtest::writeFile(dir / "Drums" / "Old" / "c.ini", "");
    auto found = detail::scan(KRLib::FS::Filename(dir.path().string()), "");
    std::set<std::pair<std::string, std::string>> got;
    for (auto const& [category, file] : found) got.emplace(category, std::string(file.file()));
    EXPECT_EQ(got, (std::set<std::pair<std::string, std::string>>{{"", "a.ini"}, {"Drums", "b.ini"}, {"Old", "c.ini"}}));
}

TEST(PresetFile, ScanListsEachFolderOnceWhateverLinksLeadTo) {
    qxtest::TempDir dir;
    const fs::path root = dir / "Presets";
    fs::create_directories(root / "Drums" / "Old");
    fs::create_directories(dir / "Elsewhere");
    qxtest::writeFile(root / "a.ini", "");
    qxtest::writeFile(root / "Drums" / "b.ini", "");
    qxtest::writeFile(dir / "Elsewhere" / "d.ini", "");
    // Two links back to ancestors (each alone made the walk repeat, both
    // together made it endless), one to a folder outside the tree, which is
    // still followed, and a second one to that same folder.
    fs::create_directory_symlink(root, root / "Drums" / "Old" / "Up");
    fs::create_directory_symlink(root / "Drums", root / "Drums" / "Again");
    fs::create_directory_symlink(dir / "Elsewhere", root / "Shared");
    fs::create_directory_symlink(dir / "Elsewhere", root / "Drums" / "Shared2");
    auto found = detail::scan(KRLib::FS::Filename(root.string()), "");
    // A multiset keeps duplicates, so a file listed twice fails the comparison; a set would hide
    // it. Categories are left out because d.ini can be reached through either of two links with
    // different names.
    std::multiset<std::string> files;
    for (auto const& [category, file] : found) files.insert(std::string(file.file()));
    EXPECT_EQ(files, (std::multiset<std::string>{"a.ini", "b.ini", "d.ini"}));
}
