// The file browser as a user uses it: clicks, double clicks and keys in the
// table, the places and favourite controls, the type filter, drags out of
// the table, the view state kept across windows, and a folder of 10,000
// files read off the main thread. Its picture goes to widget-pictures/.
#include "browserwindow.h"
#include "filebrowser_fixture.h"

#include "plugin/uikit/asynctasks.h"
#include "plugin/uikit/url_list_flavour.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "tests/support/widgetwindow.h"
#include "ui/dropdown.h"
#include "ui/idletask.h"
#include "ui/scrollpane.h"
#include "ui/table.h"
#include "ui/transferhandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

using namespace fbtest;
using Strings = std::vector<std::string>;
using KRUi::Point;
using KRUi::Rect;

namespace {

class FileBrowserUse : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test meets a null folder.
        if (!toolsPresent()) GTEST_SKIP() << "sox, flac or oggenc missing";
        folder = std::make_unique<SoundFolder>();
    }
    std::unique_ptr<SoundFolder> folder;
};

// The entry's index in the engine.
KRUi::Row entryOf(FileBrowser& b, std::string const& name) {
    // Gives the number of entries when the name is not listed, so a wrong name leads to a row past
    // the last one.
    auto const& es = b.engine().entries();
    return KRUi::Row(std::find_if(es.begin(), es.end(), [&](auto const& e) { return e.name == name; }) - es.begin());
}

// The entry's row in the table; unsorted, the two are the same.
KRUi::Row rowOf(FileBrowser& b, std::string const& name) {
    KRUi::Row const model = entryOf(b, name);
    KRUi::Row const view = b.table().sorter()->model2view(model);
    // The sorter has no view row to give for an unsorted table; the entry's own index is then its
    // row.
    return view == KRUi::NoRow ? model : view;
}

// A point of a cell of the table in window coordinates.
Point cellPoint(FileBrowser& b, unsigned long column, KRUi::Row row, double dx = 0) {
    auto& t = b.table();
    // A cell's rectangle counts from the table's own corner while localToFrame takes points in the
    // coordinates of area(), hence the added top left. dx moves the point sideways from the
    // centre, for instance clear of the name's text.
    Rect const r = t.cellRect(KRUi::Cell(column, (unsigned long)row));
    return t.localToFrame(r.center() + Point(dx, 0) + t.area().topLeft());
}

} // namespace

TEST_F(FileBrowserUse, ClicksAndKeysWalkTheFolders) {
    // The browser starts in its first place, here the sounds folder.
    BrowserWindow w(makeBrowser({folder->item()}));
    auto& b = *w.browser;
    EventLog log(b);

    // A click selects a row; Return opens it.
    w.win.click(cellPoint(b, 1, rowOf(b, "drums")));
    w.win.run();
    EXPECT_EQ(b.last()->name(), "drums");
    // Character and key code are passed as AppKit reports them: 36 is Return, 51 Backspace and 76
    // the keypad's Enter, which sends character 3 rather than a carriage return.
    w.win.key(u'\r', 36);
    w.win.run();
    EXPECT_EQ(b.engine().current()->name(), "drums");

    // Backspace goes up and selects the folder left.
    w.win.key(char16_t(127), 51);
    w.win.run();
    EXPECT_EQ(b.engine().current()->name(), "sounds");
    EXPECT_EQ(b.last()->name(), "drums");

    // A double click opens; on a file it reports the file as opened.
    log.take();
    Point const kick = cellPoint(b, 1, rowOf(b, "kick.wav"));
    w.win.click(kick);
    // AppKit delivers a double click as a click with count 1 followed by one with count 2, so both
    // are sent at the same point.
    w.win.click(kick, 0, appkit::Driver::Left, 2);
    w.win.run();
    Strings const opened = log.take();
    // Searches for the line instead of comparing the whole log, as the clicks may report
    // selections too.
    EXPECT_NE(std::find(opened.begin(), opened.end(), "OPEN kick.wav <sounds>"), opened.end());

    // Keypad Enter opens too.
    w.win.click(cellPoint(b, 1, rowOf(b, "loops")));
    w.win.key(char16_t(3), 76);
    w.win.run();
    EXPECT_EQ(b.engine().current()->name(), "loops");

    // The "up" button.
    Rect const up = b.upButton().area();
    // The button's area is already in the coordinates localToFrame takes, so its centre needs no
    // added corner, unlike a table cell's.
    w.win.click(b.upButton().localToFrame(up.center()));
    w.win.run();
    EXPECT_EQ(b.engine().current()->name(), "sounds");
}

// A double click below the last row hits no entry: it opens nothing.
TEST_F(FileBrowserUse, ADoubleClickBelowTheRowsOpensNothing) {
    BrowserWindow w(makeBrowser({folder->item("drums")}));
    auto& b = *w.browser;
    // One entry makes row 0 the last row, which the point below is measured from.
    ASSERT_EQ(names(b.engine()), Strings{"snare.wav"});
    EventLog log(b);
    KRUi::Table& t = b.table();
    Rect const last = t.cellRect(KRUi::Cell(1, 0));
    // Three row heights under the row's bottom edge: with rows 20 high and the last ending at 20,
    // the point lies at 80.
    Point const below = t.localToFrame(Point(last.center().x, last.bottom + 3 * last.height()) + t.area().topLeft());
    // The point must still lie in the visible part of the table, or the clicks would land
    // elsewhere and the test would prove nothing.
    ASSERT_LT(below.y, t.localToFrame(t.visibleArea().bottomLeft()).y);
    w.win.click(below);
    w.win.click(below, 0, appkit::Driver::Left, 2);
    w.win.run();
    for (auto const& line : log.take()) EXPECT_EQ(line.find("OPEN"), std::string::npos) << line;
    EXPECT_EQ(b.engine().current()->name(), "drums");
}

TEST_F(FileBrowserUse, PlacesChoiceFollowsTheFolderAndOpensTheChosenPlace) {
    // The second place lies inside the first, so moving between folders can pass from one place to
    // another or to a folder that is neither.
    auto places = std::make_shared<Places>(std::vector<ItemRef>{folder->item(), folder->item("drums")});
    auto b = KRLib::make_ref<FileBrowser>(places, std::vector<KRUi::FileTypes const*>{&KRUi::FileTypes::any},
                                          FileBrowser::FavouriteTest{});
    EXPECT_EQ(b->placesSelection()->lastSelected(), 0u);
    b->placesSelection()->select(1, KRUi::ListSelectionModel::Replace);
    EXPECT_EQ(b->engine().current()->name(), "drums");
    // A folder that is no place clears the choice.
    b->open(folder->item("loops"));
    EXPECT_TRUE(b->placesSelection()->empty());
    b->engine().up();
    // Going up from loops reaches the sounds folder, which is place 0, so the choice comes back
    // without being selected.
    EXPECT_EQ(b->placesSelection()->lastSelected(), 0u);
    // Rows must hold items.
    auto wrong = std::make_shared<KRUi::ListModelAdaptor<std::vector<int>>>(std::vector<int>{1});
    // The rows of this model hold ints. The constructor itself throws, and std::bad_cast also
    // catches the std::bad_any_cast derived from it.
    EXPECT_THROW(KRLib::make_ref<FileBrowser>(wrong, std::vector<KRUi::FileTypes const*>{}, FileBrowser::FavouriteTest{}),
                 std::bad_cast);
}

// The places field takes a path typed into it and Return, whether a place
// is shown in it or the folder shown is none; a path leading nowhere leaves
// the browser where it was.
TEST_F(FileBrowserUse, APathTypedIntoThePlacesFieldOpensWithAPlaceShownOrNone) {
    // An empty from means the sounds folder, the one place in the list. The relative path
    // "../drums" is resolved against the folder shown, so from loops it leads to its sibling.
    struct Case {
        char const* name;
        std::string from; // the folder shown before, under the sound folder
        std::string typed;
        std::string shown; // the name of the folder shown after
    } const cases[] = {
        {"absolute, a place shown", "", (folder->root / "drums").string(), "drums"},
        {"absolute, no place shown", "loops", (folder->root / "drums").string() + "/", "drums"},
        {"from the folder shown", "loops", "../drums", "drums"},
        {"to nowhere", "loops", (folder->root / "none").string(), "loops"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto places = std::make_shared<Places>(std::vector<ItemRef>{folder->item()});
        BrowserWindow w(KRLib::make_ref<FileBrowser>(places, std::vector<KRUi::FileTypes const*>{&KRUi::FileTypes::any},
                                                     FileBrowser::FavouriteTest{}));
        auto& b = *w.browser;
        if (!c.from.empty()) b.open(folder->item(c.from));
        ASSERT_TRUE(tickUntil([&] { return b.engine().current()->name() == (c.from.empty() ? "sounds" : c.from); }));
        // Makes sure the case starts as its name says: a place is chosen when from is empty, and
        // none is after opening loops.
        ASSERT_EQ(b.placesSelection()->empty(), !c.from.empty());
        KRUi::Component& field = b.placesChoice();
        w.win.click(field.localToFrame(Point(20, field.area().height() / 2) + field.area().topLeft()));
        w.win.run();
        // The click has to open the field's editor first, otherwise the typed text would have
        // nowhere to go.
        ASSERT_NE(dynamic_cast<KRUi::Dropdown&>(field).editor(), nullptr) << "the field edits";
        w.win.driver.type(w.win.window, c.typed);
        w.win.key(u'\r', 36);
        w.win.run();
        EXPECT_TRUE(tickUntil([&] { return b.engine().current()->name() == c.shown; }))
            << b.engine().current()->name();
    }
}

TEST_F(FileBrowserUse, TheFavouriteButtonAsksItsOwnerAndFollowsTheAnswer) {
    std::set<std::string> favourites;
    auto places = std::make_shared<Places>(std::vector<ItemRef>{folder->item()});
    // The browser calls this test later and it refers to the set above, so the set is declared
    // before the browser and outlives it. It also has to cope with a null folder.
    auto isFavourite = [&](ItemRef const& f) { return f && favourites.count(f->path()) != 0; };
    BrowserWindow w(KRLib::make_ref<FileBrowser>(places, std::vector<KRUi::FileTypes const*>{&KRUi::FileTypes::any},
                                                 isFavourite));
    auto& b = *w.browser;
    int structure = 0;
    // Counts how often the places model reports a changed structure. One click on the button must
    // cause exactly one such event.
    KRLib::notification_registration reg = places->listeners().add([&](KRUi::ListModelEvent const& e) {
        structure += e.code == KRUi::ListModel::StructureChanged;
    });
    // The owner toggles the place on "FILEBMRK".
    KRLib::notification_registration toggle = b.listeners().add([&](FileBrowserEvent const& e) {
        if (e.code != FileBrowserEvent::Bookmark) return;
        std::string const p = e.folder->path();
        // erase returns the number of paths removed: 1 when the folder was a favourite, which ends
        // the toggle, and 0 when it was not, which adds it.
        if (!favourites.erase(p)) favourites.insert(p);
    });
    EXPECT_EQ(b.favouriteModel()->value().text(), "0");
    Rect const fav = b.favouriteButton().area();
    w.win.click(b.favouriteButton().localToFrame(fav.center()));
    w.win.run();
    EXPECT_EQ(favourites.size(), 1u);
    EXPECT_EQ(structure, 1);
    // The model asks the owner's test again after the toggle, so its text goes from "0" to "1"
    // without the test setting it.
    EXPECT_EQ(b.favouriteModel()->value().text(), "1");
    // Another folder is no favourite: the model follows on the next event.
    b.open(folder->item("drums"));
    // The path of drums was never added to the set, though its parent's was; the answer belongs to
    // the exact folder.
    EXPECT_EQ(b.favouriteModel()->value().text(), "0");
}

TEST_F(FileBrowserUse, TheTypeFilterListsAgainWithTheChosenSet) {
    auto b = makeBrowser({folder->item()});
    // Ten entries: the hidden file and the hidden folder are left out even without a filter.
    EXPECT_EQ(b->engine().entries().size(), 10u);
    b->fileTypeSelection()->select(1, KRUi::ListSelectionModel::Replace);
    // Real folders pass any filter so that the user can still walk into them. The link to a folder
    // does not, while the link to kick.wav passes by its extension.
    EXPECT_EQ(names(b->engine()), (Strings{"bass.flac", "choir.ogg", "drums", "kick.wav", "link-kick.wav", "loops",
                                           "pad.aiff"}));
    b->fileTypeSelection()->select(2, KRUi::ListSelectionModel::Replace);
    EXPECT_EQ(names(b->engine()), (Strings{"drums", "loops", "notes.txt", "readme.pdf"}));
    // "any" switches the filter off.
    b->fileTypeSelection()->select(0, KRUi::ListSelectionModel::Replace);
    EXPECT_EQ(b->engine().entries().size(), 10u);
    // The first set is turned into no filter at all, a null pointer, rather than a filter that
    // accepts everything.
    EXPECT_EQ(b->engine().filter(), nullptr);
}

// The places field stays narrow beside the slot strip; its pop-up shows
// every place's path whole.
TEST_F(FileBrowserUse, ThePlacesPopUpShowsEachPlaceWhole) {
    fs::path const deep = folder->root / "Orchestral Library" / "Strings Section" / "Violins Sustain Ensemble";
    fs::create_directories(deep);
    // The long path is the second place, so the field shows the short first one while the pop-up
    // must make room for both.
    BrowserWindow w(makeBrowser({folder->item(), KRLib::VFS::open(std::string_view(deep.string()))}));
    auto& choice = dynamic_cast<KRUi::Dropdown&>(w.browser->placesChoice());
    Rect const field = choice.area();
    Rect const arrow = choice.arrow().area();
    w.win.click(choice.localToFrame(arrow.center() + field.topLeft()));
    w.win.run();
    ASSERT_TRUE(choice.open());
    KRUi::List& list = choice.list();
    ASSERT_EQ(list.rows(), 2u);
    // Measures the path in the list's own font, so the widths compared below are those of the text
    // as drawn.
    double const path = list.fontOrNormal()->textSize(list.value(KRUi::Row(1)).text()).x;
    EXPECT_EQ(list.value(KRUi::Row(1)).text(), deep.string());
    // The path must be wider than the field, or the checks on the row and the pop-up would hold
    // without the pop-up having grown.
    EXPECT_GT(path, field.width());
    EXPECT_GE(list.rowRect(1).width(), path);
    EXPECT_GE(choice.popup().area().width(), path);
    // The pop-up widens on its own; the field keeps the width it had before the click.
    EXPECT_DOUBLE_EQ(choice.area().width(), field.width());
}

TEST_F(FileBrowserUse, TheFileTypeChoiceOffersTheSetsInAPopUpList) {
    BrowserWindow w(makeBrowser({folder->item()}));
    auto& b = *w.browser;
    auto& choice = dynamic_cast<KRUi::Dropdown&>(b.fileTypeChoice());
    EXPECT_EQ(choice.text(), "All Files");
    Rect const r = choice.area();
    // Here a click in the middle of the control opens the list, whereas the places field opens its
    // editor when its text is clicked and its list from the arrow.
    w.win.click(choice.localToFrame(r.center()));
    w.win.run();
    ASSERT_TRUE(choice.open());
    KRUi::List& list = choice.list();
    Strings offered;
    for (KRUi::Row row = 0; row < list.rows(); ++row) offered.push_back(list.value(row).text());
    EXPECT_EQ(offered, (Strings{"All Files", "Audio files", "Documents"}));

    // The driver does not hold the pop-up's window: once a row closed it,
    // the pointer moves no more.
    Rect const row = list.rowRect(2);
    // The row's rectangle counts from the list's corner, so that corner is added before converting
    // to the pop-up's frame.
    Point const at = list.localToFrame(Point(row.left + 10, row.center().y) + list.area().topLeft());
    // The pop-up has a window of its own, and the pointer events must be sent to that window with
    // points in its coordinates, not to the browser's.
    id const popup = objc::msg<id>(static_cast<id>(choice.popup().windowHandle()), "window");
    w.win.driver.moveTo(popup, NSMakePoint(at.x, at.y));
    w.win.driver.press(popup, NSMakePoint(at.x, at.y));
    w.win.driver.release(popup, NSMakePoint(at.x, at.y));
    w.win.run();
    EXPECT_FALSE(choice.open());
    EXPECT_EQ(b.fileTypeSelection()->lastSelected(), 2u);
    EXPECT_EQ(choice.text(), "Documents");
    EXPECT_EQ(names(b.engine()), (Strings{"drums", "loops", "notes.txt", "readme.pdf"}));
    w.win.shot("filebrowser-documents");
}

TEST_F(FileBrowserUse, TheViewStateTreeKeepsATaggedBrowser) {
    std::vector<std::uint8_t> blob;
    {
        auto b = makeBrowser({folder->item()});
        // The state is kept for a tagged, saveable browser, so both are set before saving, and the
        // second browser gets the same tag before restoring.
        b->tag(KRUi::Tag(KRLib::make_fourcc("FBRW")));
        b->saveable(true);
        b->open(folder->item("loops"));
        blob = b->saveBlob();
    }
    auto again = makeBrowser({folder->item()});
    again->tag(KRUi::Tag(KRLib::make_fourcc("FBRW")));
    again->saveable(true);
    again->restoreBlob(blob);
    EXPECT_EQ(again->engine().current()->name(), "loops");
}

TEST_F(FileBrowserUse, DraggedEntriesTravelAsFilesAndAsURLsOfOtherItems) {
    // Two items exist on disk and one has an sf2 address, so a single drag has to split them
    // between the file list and the URL list.
    std::vector<ItemRef> const kids{
        KRLib::VFS::open(std::string_view((folder->root / "kick.wav").string())),
        KRLib::VFS::open(std::string_view((folder->root / "pad.aiff").string())),
        KRLib::make_ref<MemItem>("sf2:///bank.sf2#Piano", KRLib::VFS::RegularFile, 10)};
    auto b = makeBrowser({KRLib::make_ref<MemItem>("sf2:///bank.sf2", KRLib::VFS::Folder, 0, kids)});
    auto& sel = *b->engine().selection();
    // Add keeps the earlier rows; Replace would leave just the last one selected.
    for (KRUi::Row r = 0; r < 3; ++r) sel.select(r, KRUi::ListSelectionModel::Add);
    auto handler = b->table().transferHandler();
    ASSERT_TRUE(handler);
    auto t = handler->create(&b->table());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->supports(KRUi::DataFlavour::text()));
    // The cast throws if the flavour carries another type, which fails the test before the sizes
    // are compared.
    auto const files = std::any_cast<std::vector<std::string>>(t->data(KRUi::DataFlavour::file_list()));
    EXPECT_EQ(files.size(), 2u);
    auto const urls = std::any_cast<std::vector<KRLib::URL>>(t->data(ZEZuvu::Uix::url_list_flavour));
    // Just the item that is no file travels here, with the part after the # kept in its address.
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].str(), "sf2:///bank.sf2#Piano");
    // Only copying is offered.
    KRUi::TransferSupport support;
    // Offers both copy and move to the handler, which must strike out the move and leave a single
    // action.
    support.actions = KRUi::Transfers{KRUi::Transfer::Copy, KRUi::Transfer::Move};
    handler->source(support);
    EXPECT_TRUE(support.actions.contains(KRUi::Transfer::Copy));
    EXPECT_EQ(support.actions.size(), 1u);
    // Nothing selected: nothing to drag.
    sel.clear();
    // With an empty selection create gives a null transfer.
    EXPECT_FALSE(handler->create(&b->table()));
}

TEST_F(FileBrowserUse, TheViewStateBringsBackFolderFilterAndScrollPosition) {
    std::vector<std::uint8_t> blob;
    {
        auto b = makeBrowser({folder->item()});
        b->open(folder->item("drums"));
        b->fileTypeSelection()->select(1, KRUi::ListSelectionModel::Replace);
        // This state is a bare run of chunks: a four-byte id, a four-byte size and the payload,
        // which the checks below read byte by byte.
        blob = b->save_state();
    }
    std::string const url = folder->item("drums")->url().str();
    // The 8 is the id and size in front of the address. Asserting the length first keeps the reads
    // below inside the blob.
    ASSERT_GE(blob.size(), 8 + url.size());
    EXPECT_EQ(std::memcmp(blob.data(), "URL\0", 4), 0);
    EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 8 + std::ptrdiff_t(url.size())), url);
    // An odd text is padded: the next chunk starts at an even offset.
    std::size_t const next = 8 + url.size() + (url.size() % 2);
    // For an address of 21 bytes the next chunk starts at 8 + 21 + 1 = 30; for one of 22 bytes it
    // also starts at 30, with no padding.
    EXPECT_EQ(std::string(blob.begin() + std::ptrdiff_t(next), blob.begin() + std::ptrdiff_t(next) + 4), "FITY");

    auto again = makeBrowser({folder->item()});
    again->restore_state(blob);
    EXPECT_EQ(again->engine().current()->name(), "drums");
    EXPECT_EQ(again->fileTypeSelection()->lastSelected(), 1u);
    // Compares addresses: the restored index must lead to the very set the browser was given.
    EXPECT_EQ(again->engine().filter(), &audioFiles);
}

// The scroll position restored is that of the folder's listing, not of the
// one shown before it, whether it is read at once or in the background
// (where it shows after the restore returned).
TEST_F(FileBrowserUse, TheScrollPositionComesBackWithItsFolder) {
    fs::path const many = folder->root / "many";
    fs::create_directories(many);
    // Eighty rows are more than the window can show, so the table has something to scroll.
    // Counting from 100 gives every name three digits.
    for (int i = 0; i < 80; ++i) qxtest::writeFile(many / ("take" + std::to_string(100 + i) + ".wav"), "x");
    // The distance between the top of the visible part and the top of the whole table: 0 when not
    // scrolled, growing as the rows move up.
    auto scrolled = [](FileBrowser& b) {
        KRUi::Table& t = b.table();
        return t.visibleArea().top - t.area().top;
    };
    // Declared outside the loop so that it outlives the browsers that use it.
    ZEZuvu::Uix::AsyncTasks background;
    for (ZEZuvu::Uix::AsyncTasks* tasks : {static_cast<ZEZuvu::Uix::AsyncTasks*>(nullptr), &background}) {
        SCOPED_TRACE(tasks ? "in the background" : "at once");
        std::vector<std::uint8_t> blob;
        double offset = 0;
        {
            BrowserWindow w(makeBrowser({KRLib::VFS::open(std::string_view(many.string()))}, {}, tasks));
            // The rows must have arrived before the wheel is turned; an empty table could not
            // scroll.
            ASSERT_TRUE(tickUntil([&] { return !w.browser->engine().listing(); }));
            w.win.run();
            w.win.wheel(cellPoint(*w.browser, 1, 2), -12);
            w.win.run();
            offset = scrolled(*w.browser);
            // Without a real offset the comparison at the end would also pass for a browser that
            // restores nothing.
            ASSERT_GT(offset, 0);
            blob = w.browser->save_state();
        }
        // The second browser begins in another folder, so the restore has to change folders and
        // must not apply the offset to the listing it replaces.
        BrowserWindow w(makeBrowser({folder->item()}, {}, tasks));
        ASSERT_TRUE(tickUntil([&] { return !w.browser->engine().listing(); }));
        w.win.run();
        w.browser->restore_state(blob);
        // Waits for the listing the restore has started; read at once, it is already there and the
        // wait ends without a tick.
        ASSERT_TRUE(tickUntil([&] { return !w.browser->engine().listing(); }));
        w.win.run();
        ASSERT_EQ(w.browser->engine().current()->name(), "many");
        EXPECT_DOUBLE_EQ(scrolled(*w.browser), offset);
    }
}

TEST_F(FileBrowserUse, RestoringStopsQuietlyWhereAChunkFails) {
    // Writes a chunk as the browser saves it: the id, the payload's size with its lowest byte
    // first, the payload, and a zero byte after an odd one. The size leaves out that padding, so a
    // payload of 3 bytes says 3 and takes up 4.
    auto chunk = [](std::string id, std::string payload) {
        std::string out = id;
        for (int i = 0; i < 4; ++i) out.push_back(char((payload.size() >> (8 * i)) & 0xFF));
        out += payload;
        if (payload.size() % 2) out.push_back('\0');
        return out;
    };
    std::string fity(8, '\0');
    // Selects the third set, the documents, as the expected filter 2 shows.
    fity[0] = 2;
    struct Case {
        std::string blob;
        std::string folder;    // shown afterwards
        KRUi::Row filter;      // chosen afterwards
    };
    // The address is well formed and its scheme is known, but no such folder exists. This sets it
    // apart from the next case, where the scheme itself fails.
    std::string const missing = "file://" + (folder->root / "gone").string();
    Case const cases[] = {
        // A missing folder opens nothing; the filter after it is applied.
        {chunk(std::string("URL\0", 4), missing) + chunk("FITY", fity), "sounds", 2},
        // No provider for the scheme: the restore stops there.
        {chunk(std::string("URL\0", 4), "nowhere://x") + chunk("FITY", fity), "sounds", KRUi::NoRow},
        // A chunk cut short is dropped.
        {chunk("FITY", fity).substr(0, 10), "sounds", KRUi::NoRow},
        {chunk(std::string("URL\0", 4), "file://" + (folder->root / "loops").string()) + chunk("FITY", fity), "loops", 2},
    };
    for (Case const& c : cases) {
        // A fresh browser for each case, since a filter or folder left by the one before would
        // hide a restore that did nothing.
        auto b = makeBrowser({folder->item()});
        b->restore_state(std::vector<std::uint8_t>(c.blob.begin(), c.blob.end()));
        EXPECT_EQ(b->engine().current()->name(), c.folder);
        EXPECT_EQ(b->fileTypeSelection()->lastSelected(), c.filter);
    }
}

// Uses no fixture, as it needs none of the sound tools: the files are empty and only their names
// count.
TEST(FileBrowserLarge, TenThousandFilesAreReadOffTheMainThread) {
    qxtest::TempDir dir;
    std::filesystem::path const big = dir.path() / "big";
    std::filesystem::create_directories(big);
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        // Five digits with leading zeros make the order by name the same as the order by number,
        // so take00000.wav has to come first.
        std::snprintf(name, sizeof name, "take%05d.wav", i);
        qxtest::writeFile(big / name, "");
    }
    std::filesystem::create_directories(dir.path() / "small");
    qxtest::writeFile(dir.path() / "small" / "one.wav", "x");
    // Declared before the browser, so it is destroyed after it.
    ZEZuvu::Uix::AsyncTasks tasks;
    auto small = KRLib::VFS::open(std::string_view((dir.path() / "small").string()));
    auto b = makeBrowser({small}, {}, &tasks);
    ASSERT_TRUE(tickUntil([&] { return !b->engine().listing(); }));
    EXPECT_EQ(names(b->engine()), Strings{"one.wav"});

    // Attached after the first listing has finished, so the log starts empty and holds just the
    // events of the folders opened below.
    EventLog log(*b);
    b->open(KRLib::VFS::open(std::string_view(big.string())));
    // The call returns with the old listing still shown: the reading goes on
    // elsewhere and only the idle tick shows its result.
    EXPECT_TRUE(b->engine().listing());
    // The one entry is still that of the small folder. No tick is turned between open and these
    // checks, so even a finished reading could not show yet.
    EXPECT_EQ(b->engine().entries().size(), 1u);
    EXPECT_TRUE(log.take().empty());
    ASSERT_TRUE(tickUntil([&] { return !b->engine().listing(); }));
    EXPECT_EQ(b->engine().entries().size(), 10000u);
    EXPECT_EQ(b->engine().entries().front().name, "take00000.wav");
    // The listing is reported with the folder being left, small, and the selection of the first
    // row with the new one, big.
    EXPECT_EQ(log.take(), (Strings{"LIST big <small>", "SLCT take00000.wav <big>"}));

    // A newer listing replaces one still being read.
    b->open(small);
    // Opened with no tick in between, so the listing of small is still pending. Had it won, the
    // names would be just one.wav.
    b->open(KRLib::VFS::open(std::string_view(dir.path().string())));
    ASSERT_TRUE(tickUntil([&] { return !b->engine().listing(); }));
    EXPECT_EQ(names(b->engine()), (Strings{"big", "small"}));

    // The root lists the root, not the folder the host runs in.
    b->open(KRLib::VFS::open(std::string_view("/")));
    ASSERT_TRUE(tickUntil([&] { return !b->engine().listing(); }));
    EXPECT_EQ(b->engine().current()->path(), "/");
    Strings const shown = names(b->engine());
    for (auto const& entry : std::filesystem::directory_iterator("/")) {
        std::string const name = entry.path().filename().string();
        // The browser hides names that begin with a dot, so they are not expected among its
        // entries.
        if (name.front() == '.') continue;
        EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
    }
}

TEST_F(FileBrowserUse, PictureShowsTheSelectedRowAndTheIcons) {
    BrowserWindow w(makeBrowser({folder->item()}));
    auto& b = *w.browser;
    KRUi::Color const folderColor(220, 160, 20, 255), fileColor(120, 120, 120, 255), waveColor(20, 170, 70, 255);
    // Three clearly different colours, so that a pixel tells which icon was drawn.
    IconStyle style;
    style.icons = {{"folder", KRLib::make_ref<Swatch>(folderColor, 12)},
                   {"file", KRLib::make_ref<Swatch>(fileColor, 12)}};
    b.applyStyle(style);
    // An icon for one extension takes precedence over the style's general file icon, as the
    // kick.wav pixel shows.
    b.icon("wav", KRLib::make_ref<Swatch>(waveColor, 12));
    // Lists the folder again now that the icons are set, before anything is selected or drawn.
    b.engine().reload();
    // The engine's selection counts entries, not table rows, hence entryOf here and rowOf for the
    // points in the picture.
    b.engine().selection()->select(entryOf(b, "kick.wav"), KRUi::ListSelectionModel::Replace);
    w.win.run();
    TestImage const img = w.win.shot("filebrowser");

    auto at = [&](Point p) { return img.at(int(p.x), int(p.y)); };
    auto rgba = [](KRUi::Color c) { return Rgba{c.r, c.g, c.b, c.a}; };
    EXPECT_TRUE(nearColor(at(cellPoint(b, 0, rowOf(b, "drums"))), rgba(folderColor), 8));
    EXPECT_TRUE(nearColor(at(cellPoint(b, 0, rowOf(b, "notes.txt"))), rgba(fileColor), 8));
    EXPECT_TRUE(nearColor(at(cellPoint(b, 0, rowOf(b, "kick.wav"))), rgba(waveColor), 8));
    // A link to a folder is drawn with the file icon, in line with the audio filter, which does
    // not pass it as a folder either.
    EXPECT_TRUE(nearColor(at(cellPoint(b, 0, rowOf(b, "link-drums"))), rgba(fileColor), 8));
    // The selected row's ground differs from its neighbours'.
    double const blank = b.table().cellRect(KRUi::Cell(1, 0)).size().x * 0.45;
    Rgba const selected = at(cellPoint(b, 1, rowOf(b, "kick.wav"), blank));
    Rgba const plain = at(cellPoint(b, 1, rowOf(b, "notes.txt"), blank));
    // The two grounds must differ by more than 16, while two unselected rows may differ by no more
    // than 8, which rules out a difference that comes from the rows' positions.
    EXPECT_FALSE(nearColor(selected, plain, 16));
    EXPECT_TRUE(nearColor(at(cellPoint(b, 1, rowOf(b, "choir.ogg"), blank)), plain, 8));
}
