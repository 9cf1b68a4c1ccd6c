// The browser's engine over a folder of sounds: what a listing shows with
// and without a type filter, the order the sort keys give, the icons each
// entry paints with, the moves between folders and their events.
#include "filebrowser_fixture.h"

#include "ui/rowsorter.h"
#include "ui/table.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fbtest;
using Strings = std::vector<std::string>;

namespace {

// Tests on this fixture work on real files on disk. FileBrowserSizes further down is a plain TEST
// on in-memory items, so it runs even where the sound tools are missing.
class FileBrowserListing : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, and gtest then skips the test body, so no test
        // sees the null folder this leaves behind.
        if (!toolsPresent()) GTEST_SKIP() << "sox, flac or oggenc missing";
        folder = std::make_unique<SoundFolder>();
    }
    std::unique_ptr<SoundFolder> folder;
};

// The names in the table's view order.
Strings viewNames(FileBrowser& b) {
    // Sorting leaves the engine's entries where they are and only changes the sorter's mapping, so
    // each view row goes through view2model before it indexes entries. A mapping past the end
    // throws from at() instead of reading stray memory.
    Strings out;
    auto const& sorter = *b.table().sorter();
    for (KRUi::Row v = 0; v < sorter.rows(); ++v)
        out.push_back(b.engine().entries().at(std::size_t(sorter.view2model(v))).name);
    return out;
}

} // namespace

TEST_F(FileBrowserListing, ShowsWhatTheFilterLetThroughAndNeverHiddenItems) {
    struct Case {
        KRUi::FileTypes const* filter;
        Strings names;
    };
    Strings const all{"bass.flac", "choir.ogg", "drums", "kick.wav", "link-drums", "link-kick.wav",
                      "loops",     "notes.txt", "pad.aiff", "readme.pdf"};
    // Folders pass both filters, so drums and loops stay in each list. A link is judged by its own
    // name: link-kick.wav passes the audio filter by its extension, while link-drums has none and
    // drops out.
    Case const cases[] = {
        {nullptr, all},
        // Links count as files: a link to a folder has no sound extension.
        {&audioFiles, {"bass.flac", "choir.ogg", "drums", "kick.wav", "link-kick.wav", "loops", "pad.aiff"}},
        {&documents, {"drums", "loops", "notes.txt", "readme.pdf"}},
    };
    for (Case const& c : cases) {
        auto listing = FileBrowser::Impl::read(*folder->item(), c.filter);
        Strings got;
        for (auto const& e : listing.entries) got.push_back(e.name);
        // The whole list is compared, so an extra entry such as a hidden item fails the case just
        // as a missing one does.
        EXPECT_EQ(got, c.names) << (c.filter ? c.filter->name() : "no filter");
    }
}

TEST_F(FileBrowserListing, EntriesKeepNameSizeAndTypeAsReadWhenListed) {
    auto b = makeBrowser({folder->item()});
    auto const& entries = b->engine().entries();
    // Returns a copy of the entry, so each check has to call it again to see what the engine holds
    // now. The name must be listed, as the search result is dereferenced without a test for the
    // end.
    auto find = [&](std::string const& n) {
        return *std::find_if(entries.begin(), entries.end(), [&](auto const& e) { return e.name == n; });
    };
    EXPECT_EQ(find("kick.wav").size, std::filesystem::file_size(folder->root / "kick.wav"));
    EXPECT_EQ(find("kick.wav").type, KRLib::VFS::RegularFile);
    EXPECT_EQ(find("drums").type, KRLib::VFS::Folder);
    EXPECT_TRUE(find("drums").isFolder());
    EXPECT_EQ(find("drums").size, 0u) << "a folder has no size";
    // Read once: the file growing later does not change the entry.
    std::uint64_t const before = find("notes.txt").size;
    // entries refers to the engine's own list, so a size refreshed behind the scenes would show up
    // in the next find.
    qxtest::writeFile(folder->root / "notes.txt", "a much longer text than before\n");
    EXPECT_EQ(find("notes.txt").size, before);
    // The size column shows a memory size.
    auto const& model = *b->engine().model();
    // Model rows run parallel to entries, so the index found here serves as the row. Cell takes
    // the column first: Cell(2, kick) is the size of kick.wav.
    auto const kick = std::size_t(std::find_if(entries.begin(), entries.end(), [](auto const& e) { return e.name == "kick.wav"; }) - entries.begin());
    ASSERT_TRUE(model.value(KRUi::Cell(2, kick)).holds<ZEZuvu::Uix::FileSize>());
    EXPECT_EQ(model.value(KRUi::Cell(2, kick)).text(), "844 ");
    EXPECT_EQ(model.columnName(1).text(), "Filename");
    EXPECT_EQ(model.columnName(2).text(), "Size");
}

TEST_F(FileBrowserListing, TheTableIsReadOnlyButForTheNameColumnOfTheModel) {
    auto b = makeBrowser({folder->item()});
    auto& model = *b->engine().model();
    try {
        // With a Value in front of the Cell this overload writes; with the Cell alone it reads.
        // FAIL is reached only if the write did not throw.
        model.value(KRUi::Value(std::string("x")), KRUi::Cell(2, 0));
        FAIL() << "size written";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Read-only value");
    }
    EXPECT_THROW(model.value(KRUi::Value(1), KRUi::Cell(0, 0)), std::runtime_error);
    // Columns run from 0 to 2, so 3 is out of range, which is reported by a different exception
    // than a write to a read-only column.
    EXPECT_THROW(model.value(KRUi::Value(1), KRUi::Cell(3, 0)), std::out_of_range);
    model.value(KRUi::Value(std::string("renamed.flac")), KRUi::Cell(1, 0));
    EXPECT_EQ(b->engine().entries()[0].name, "renamed.flac");
    auto& table = b->table();
    // The model took a new name for this very cell just above, yet the engine tells the table that
    // it may not be edited. The two answers are independent.
    EXPECT_FALSE(b->engine().editable(table, KRUi::Cell(1, 0)));
}

TEST_F(FileBrowserListing, SortKeysOrderByTypeNameAndSizeWithFoldersLastBySize) {
    struct Case {
        unsigned long column;
        // Only the two ends of the order are compared, so a case need not spell out the names in
        // the middle.
        KRUi::RowSorter::Key key;
        Strings first; // the leading names in view order
        Strings last;  // the trailing names
    };
    Case const cases[] = {
        {1, KRUi::RowSorter::Ascending, {"bass.flac", "choir.ogg", "drums"}, {"pad.aiff", "readme.pdf"}},
        {1, KRUi::RowSorter::Descending, {"readme.pdf", "pad.aiff"}, {"choir.ogg", "bass.flac"}},
        // Folders have no size and come after every file.
        {2, KRUi::RowSorter::Ascending, {"readme.pdf", "notes.txt"}, {"drums", "loops"}},
    };
    for (Case const& c : cases) {
        // A new browser for each case keeps the sort key of the case before from affecting the
        // next one.
        auto b = makeBrowser({folder->item()});
        b->table().sorter()->key(c.column, c.key);
        Strings const got = viewNames(*b);
        // Must stop the test when it fails: the iterator arithmetic below would run outside the
        // list if it held fewer names than first and last together.
        ASSERT_GE(got.size(), c.first.size() + c.last.size());
        EXPECT_EQ(Strings(got.begin(), got.begin() + std::ptrdiff_t(c.first.size())), c.first) << c.column;
        EXPECT_EQ(Strings(got.end() - std::ptrdiff_t(c.last.size()), got.end()), c.last) << c.column;
    }
    // By type: folders, then files, then links, whatever their names.
    auto b = makeBrowser({folder->item()});
    b->table().sorter()->key(0, KRUi::RowSorter::Ascending);
    auto const& sorter = *b->table().sorter();
    // Holds the type of the row above. Equal neighbours are allowed, so a run of folders passes,
    // but a folder below a file fails.
    int previous = -1;
    for (KRUi::Row v = 0; v < sorter.rows(); ++v) {
        int const type = int(b->engine().entries().at(std::size_t(sorter.view2model(v))).type);
        EXPECT_LE(previous, type);
        previous = type;
    }
}

TEST(FileBrowserSizes, FoldersWithoutASizeSortAfterEveryFile) {
    using KRLib::VFS::Folder;
    using KRLib::VFS::RegularFile;
    // c.wav has size 0 just like the two folders, so comparing the numbers alone could not put it
    // ahead of them. The sorter has to tell a folder from an empty file.
    std::vector<ItemRef> const kids{
        KRLib::make_ref<MemItem>("mem://bank/Brass", Folder, 0), KRLib::make_ref<MemItem>("mem://bank/a.wav", RegularFile, 300),
        KRLib::make_ref<MemItem>("mem://bank/b.wav", RegularFile, 100), KRLib::make_ref<MemItem>("mem://bank/Strings", Folder, 0),
        KRLib::make_ref<MemItem>("mem://bank/c.wav", RegularFile, 0)};
    auto b = makeBrowser({KRLib::make_ref<MemItem>("mem://bank/", Folder, 0, kids)});
    struct Case {
        KRUi::RowSorter::Key key;
        Strings names;
    };
    Case const cases[] = {
        {KRUi::RowSorter::Ascending, {"c", "b", "a", "Brass", "Strings"}},
        {KRUi::RowSorter::Descending, {"Brass", "Strings", "a", "b", "c"}},
    };
    for (Case const& c : cases) {
        b->table().sorter()->key(2, c.key);
        Strings got = viewNames(*b);
        // The two folders tie on size, so their order between themselves is not part of the check.
        // Only these first two places are sorted; the files behind them must already stand as a,
        // b, c.
        if (c.key == KRUi::RowSorter::Descending) std::sort(got.begin(), got.begin() + 2);
        EXPECT_EQ(got, c.names);
    }
    // A file of size 0 still shows its size; a folder of size 0 shows none.
    auto const& model = *b->engine().model();
    for (unsigned long r = 0; r < model.rows(); ++r) {
        bool const folder = b->engine().entries()[r].isFolder();
        EXPECT_EQ(model.value(KRUi::Cell(2, r)).empty(), folder) << r;
    }
}

TEST_F(FileBrowserListing, IconsComeFromKindsThenTypesAndAreKeptPerEntry) {
    auto b = makeBrowser({folder->item()});
    auto folderIcon = KRLib::make_ref<Swatch>(KRUi::Color(200, 150, 0, 255), 14);
    auto fileIcon = KRLib::make_ref<Swatch>(KRUi::Color(90, 90, 90, 255), 12);
    auto linkIcon = KRLib::make_ref<Swatch>(KRUi::Color(0, 120, 200, 255), 12);
    // Wider than the style's icons on purpose: 18 against 14, so that the column width check below
    // can tell whether icons set by kind count.
    auto waveIcon = KRLib::make_ref<Swatch>(KRUi::Color(0, 160, 60, 255), 18);
    IconStyle style;
    style.icons = {{"folder", folderIcon}, {"file", fileIcon}, {"link", linkIcon}};
    b->applyStyle(style);
    // Has to follow applyStyle, because applying a style empties the icons set by kind.
    b->icon("wav", waveIcon);
    b->engine().reload(); // icons cached by the earlier listing go with it

    struct Case {
        std::string name;
        KRUi::Background const* icon;
    };
    // The kind is looked up before the type. link-kick.wav gets the wav icon although it is a
    // link; pad.aiff has no icon for its kind and falls back to the file icon, and link-drums to
    // the link icon.
    Case const cases[] = {
        {"drums", folderIcon.get()},   {"kick.wav", waveIcon.get()},   {"link-kick.wav", waveIcon.get()},
        {"notes.txt", fileIcon.get()}, {"pad.aiff", fileIcon.get()},   {"link-drums", linkIcon.get()},
    };
    auto const& impl = b->engine();
    for (Case const& c : cases) {
        // Bound by reference, not copied, because the check on e.icon has to look at the entry the
        // engine keeps.
        auto const& e = *std::find_if(impl.entries().begin(), impl.entries().end(),
                                      [&](auto const& x) { return x.name == c.name; });
        EXPECT_EQ(impl.iconFor(e), c.icon) << c.name;
        EXPECT_EQ(e.icon.get(), c.icon) << c.name;
    }
    // The icon column is as wide as the widest icon the style gave.
    EXPECT_EQ(b->table().columnModel().column(0).minWidth, 14);
    EXPECT_EQ(b->table().columnModel().column(0).maxWidth, 14);

    // Without any icon an entry paints nothing, and is not looked up again.
    IconStyle bare;
    b->applyStyle(bare);
    b->engine().reload();
    // Taken after the reload, since listing again replaces the entries. It is bass.flac, the entry
    // that the flac icon set below would match.
    auto const& first = impl.entries().front();
    EXPECT_EQ(impl.iconFor(first), KRUi::SolidColor::Transparent.get());
    b->icon("flac", waveIcon);
    // The transparent colour was kept as the entry's answer by the call before, so a kind added
    // without a reload does not reach an entry already looked up.
    EXPECT_EQ(impl.iconFor(first), KRUi::SolidColor::Transparent.get());
}

TEST_F(FileBrowserListing, TheStyleGivesIconsByTypeWithSpecificPartsOverridingGeneralOnes) {
    auto b = makeBrowser({folder->item()});
    auto folderIcon = KRLib::make_ref<Swatch>(KRUi::Color(1, 0, 0, 255), 10);
    auto volumeIcon = KRLib::make_ref<Swatch>(KRUi::Color(2, 0, 0, 255), 10);
    auto fileIcon = KRLib::make_ref<Swatch>(KRUi::Color(3, 0, 0, 255), 10);
    auto libraryIcon = KRLib::make_ref<Swatch>(KRUi::Color(4, 0, 0, 255), 10);
    auto otherIcon = KRLib::make_ref<Swatch>(KRUi::Color(5, 0, 0, 255), 10);
    struct Case {
        std::map<std::string, KRLib::Ref<KRUi::Background>> parts;
        std::map<int, KRUi::Background const*> types;
    };
    // folder covers types 0, 1 and 2. In the second case volume takes over 0 and library 1, so
    // folder is left with 2.
    Case const cases[] = {
        {{{"folder", folderIcon}}, {{0, folderIcon.get()}, {1, folderIcon.get()}, {2, folderIcon.get()}}},
        {{{"folder", folderIcon}, {"volume", volumeIcon}, {"library", libraryIcon}},
         {{0, volumeIcon.get()}, {1, libraryIcon.get()}, {2, folderIcon.get()}}},
        {{{"file", fileIcon}, {"other", otherIcon}}, {{3, fileIcon.get()}, {4, fileIcon.get()}, {5, otherIcon.get()}}},
    };
    for (Case const& c : cases) {
        IconStyle style;
        style.icons = c.parts;
        b->applyStyle(style);
        // Compared as a whole and by pointer: a type without an icon must be absent, not null. As
        // one browser serves all cases, icons left from the style before would also fail, such as
        // 0 to 2 in the third case.
        std::map<int, KRUi::Background const*> got;
        for (auto const& [t, icon] : b->engine().iconsByType) got[t] = icon.get();
        EXPECT_EQ(got, c.types);
    }
    // Gives iconsByKind something to lose, so that the check for an empty map below proves the
    // style cleared it.
    b->icon("wav", fileIcon);
    IconStyle none;
    b->applyStyle(none);
    EXPECT_TRUE(b->engine().iconsByType.empty());
    EXPECT_TRUE(b->engine().iconsByKind.empty());
    EXPECT_EQ(b->table().columnModel().column(0).maxWidth, 0);
}

TEST_F(FileBrowserListing, MovesIntoFoldersUpAndThroughLinksWithTheirEvents) {
    auto b = makeBrowser({folder->item()});
    // Attached after the first listing, so the log starts empty. Each take hands over the events
    // so far and clears them.
    EventLog log(*b);
    auto& impl = b->engine();
    ASSERT_TRUE(impl.current());
    EXPECT_EQ(impl.current()->name(), "sounds");
    EXPECT_EQ(impl.last()->name(), "bass.flac"); // row 0 after the first listing

    b->open(folder->item("drums"));
    // LIST names the new folder with the one just left in brackets. The selection comes second and
    // already carries the new folder.
    EXPECT_EQ(log.take(), (Strings{"LIST drums <sounds>", "SLCT snare.wav <drums>"}));
    EXPECT_EQ(names(impl), Strings{"snare.wav"});

    // Going up selects the folder just left.
    impl.up();
    EXPECT_EQ(log.take(), (Strings{"LIST sounds <drums>", "SLCT drums <sounds>"}));
    EXPECT_EQ(b->last()->name(), "drums");

    // Opening what is shown does nothing; reloading lists again and selects row 0.
    b->open(folder->item());
    EXPECT_TRUE(log.take().empty());
    impl.reload();
    EXPECT_EQ(log.take(), (Strings{"LIST sounds <sounds>", "SLCT bass.flac <sounds>"}));

    // A link to a folder lists the folder; a link to a file opens the file.
    b->open(folder->item("link-drums"));
    // Only the first event matters here, but take also clears the selection event behind it, so
    // the next check sees the file alone.
    ASSERT_EQ(log.take().front(), "LIST drums <sounds>");
    b->open(folder->item("link-kick.wav"));
    // The event names the target, not the link, and no LIST comes with it: opening a file leaves
    // drums as the current folder.
    EXPECT_EQ(log.take(), (Strings{"OPEN kick.wav <drums>"}));

    // An empty folder: no entries, no selection, still listed.
    b->open(folder->item("loops"));
    EXPECT_EQ(log.take(), (Strings{"LIST loops <drums>"}));
    EXPECT_TRUE(impl.entries().empty());
    EXPECT_FALSE(b->last());
}

TEST_F(FileBrowserListing, LinksThatLeadBackToThemselvesOpenNothing) {
    fs::path const links = folder->root / "links";
    fs::create_directories(links);
    // Link targets are relative to the folder holding the link, so this one names itself. A target
    // need not exist when its link is made, which is how ping.wav can point at pong.wav before
    // that is there.
    fs::create_symlink("loop.wav", links / "loop.wav");
    fs::create_symlink("pong.wav", links / "ping.wav");
    fs::create_symlink("ping.wav", links / "pong.wav");
    fs::create_symlink("c.wav", links / "b.wav");
    fs::create_symlink("b.wav", links / "c.wav");
    // a.wav is not part of the cycle: it goes a, b, c, b and never returns to a. Following links
    // only until the first one turns up again would not end here.
    fs::create_symlink("b.wav", links / "a.wav"); // leads into a cycle
    fs::create_symlink("to-kick.wav", links / "chain.wav");
    fs::create_symlink("../kick.wav", links / "to-kick.wav");
    struct Case {
        char const* link;
        Strings events;
    } const cases[] = {
        {"loop.wav", {}},
        {"ping.wav", {}},
        {"a.wav", {}},
        {"chain.wav", {"OPEN kick.wav <links>"}},
    };
    // The folder is read when the browser opens it, so all links must exist by now.
    auto b = makeBrowser({folder->item("links")});
    // The listing shows the links as they are.
    EXPECT_EQ(names(b->engine()), (Strings{"a.wav", "b.wav", "c.wav", "chain.wav", "loop.wav", "ping.wav", "pong.wav", "to-kick.wav"}));
    EventLog log(*b);
    for (Case const& c : cases) {
        b->open(folder->item(std::string("links/") + c.link));
        EXPECT_EQ(log.take(), c.events) << c.link;
        // Holds for chain.wav too: it resolves in two steps, through to-kick.wav to ../kick.wav,
        // and opening that file does not move the browser to the folder it lives in.
        EXPECT_EQ(b->engine().current()->name(), "links") << c.link;
    }
}

TEST_F(FileBrowserListing, EnterOpensTheOneSelectedEntryOnly) {
    auto b = makeBrowser({folder->item()});
    EventLog log(*b);
    auto& impl = b->engine();
    auto row = [&](std::string const& n) {
        auto const& es = impl.entries();
        return KRUi::Row(std::find_if(es.begin(), es.end(), [&](auto const& e) { return e.name == n; }) - es.begin());
    };
    impl.selection()->select(row("kick.wav"), KRUi::ListSelectionModel::Replace);
    // Add keeps kick.wav selected, which makes two selected rows, and enter must then do nothing.
    impl.selection()->select(row("pad.aiff"), KRUi::ListSelectionModel::Add);
    // Drops the events of the selecting itself, so the next take shows only what enter caused.
    log.take();
    impl.enter();
    EXPECT_TRUE(log.take().empty());
    impl.selection()->select(row("pad.aiff"), KRUi::ListSelectionModel::Replace);
    log.take();
    impl.enter();
    EXPECT_EQ(log.take(), (Strings{"OPEN pad.aiff <sounds>"}));
}

TEST_F(FileBrowserListing, PlacesOpenTheirFirstRowAndAPathSetAsAValueNavigates) {
    auto places = std::make_shared<Places>();
    // Places starts without items, so the browser has no folder to open yet.
    auto b = KRLib::make_ref<FileBrowser>(places, std::vector<KRUi::FileTypes const*>{&KRUi::FileTypes::any},
                                          FileBrowser::FavouriteTest{});
    EXPECT_FALSE(b->engine().current());
    EXPECT_TRUE(b->engine().entries().empty());
    // Only the FITY and TABL chunks without a folder.
    auto const blob = b->save_state();
    ASSERT_GE(blob.size(), 16u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "FITY");

    places->items.push_back(folder->item("drums"));
    // Adding the item tells nobody. This call announces the change, and the browser, still without
    // a folder, then opens row 0.
    places->structureChanged();
    ASSERT_TRUE(b->engine().current());
    EXPECT_EQ(b->engine().current()->name(), "drums");

    EventLog log(*b);
    KRUi::Value const path(std::string((folder->root / "loops").string()));
    // The event only points at the value, so path has to outlive the notify call. The item in
    // places stays drums; the browser moves by the payload alone.
    KRUi::ListModelEvent const e{places.get(), KRUi::ListModel::Changed, 0, &path, {}};
    places->listeners().notify(e);
    EXPECT_EQ(log.take(), (Strings{"LIST loops <drums>"}));
    // A payload that is no path is refused.
    KRUi::Value const wrong(42);
    KRUi::ListModelEvent const bad{places.get(), KRUi::ListModel::Changed, 0, &wrong, {}};
    // The exception passes through notify to whoever sent the event.
    EXPECT_THROW(places->listeners().notify(bad), std::bad_cast);
}

TEST_F(FileBrowserListing, AFolderThatListsNothingSaysWhy) {
    fs::create_directories(folder->root / "loops" / ".hidden");
    fs::create_directories(folder->root / "papers");
    qxtest::writeFile(folder->root / "papers" / "notes.txt", "x");
    struct Case {
        char const* folder;
        KRUi::FileTypes const* filter;
        char const* note;
    } const cases[] = {
        {"drums", nullptr, ""},
        {"loops", nullptr, "Only hidden files here, which the browser does not list."},
        {"papers", &audioFiles, "No files of the chosen type here. \u201CAll Files\u201D lists the others."},
        {"papers", &documents, ""},
    };
    auto b = makeBrowser({folder->item()});
    for (Case const& c : cases) {
        // Opening the folder already shown does nothing, as with the second papers case, so the
        // reload is what lists it again under the new filter.
        b->engine().filter(c.filter);
        b->open(folder->item(c.folder));
        b->engine().reload();
        // An empty note is expected whenever something is listed, so the last case also proves
        // that the note from the case before is cleared.
        EXPECT_EQ(b->table().emptyText, c.note) << c.folder;
    }
    // With .hidden gone loops holds nothing at all, and the note must change from hidden files to
    // an empty folder.
    fs::remove_all(folder->root / "loops" / ".hidden");
    b->open(folder->item("loops"));
    b->engine().reload();
    EXPECT_EQ(b->table().emptyText, "This folder is empty.");
}
