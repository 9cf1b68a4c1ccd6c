// The user's places as a user edits them in their tab: a folder dropped
// from another program adds or replaces a place, an alias typed shows as
// the place's path too and is one undo step, and the remove button takes
// the place away.
#include "tests/editor/setup/setupfixture.h"

#include "editor/commands/places.h"

#include <filesystem>

namespace {

using namespace setupfixture;
using PlList = SetupPanel::PlacesList;
using PlModel = PlList::PlacesModel;

// The places outlive the instance in the settings file: each test starts
// without any and leaves none.
struct NoPlaces {
    QX::Settings& s;
    // Clearing at both ends keeps a place left by an earlier run out of the row counts, and this
    // test's temporary folders out of later ones.
    explicit NoPlaces(QX::Settings& settings) : s(settings) { s.places.clear(); }
    ~NoPlaces() { s.places.clear(); }
};

// Plays a drag from another program over the window and returns the operation of the drop. A
// result of 0 can mean that the target refused while the drag was still hovering; the drag then
// leaves and no drop is made.
NSUInteger dropFiles(WidgetWindow& win, std::vector<std::string> const& paths, Point at) {
    win.driver.beginDrag(filesDrag(paths), NSDragOperationCopy);
    NSUInteger const over = win.driver.dragOver(win.window, NSMakePoint(at.x, at.y));
    if (!over) {
        win.driver.dragLeave();
        return 0;
    }
    NSUInteger const op = win.driver.dragDrop();
    win.run();
    return op;
}

} // namespace

TEST(PlacesList, DroppedFoldersAddAndReplacePlaces) {
    TransferRig rig;
    // Declared after the rig, so it is destroyed first and clears the places while the settings it
    // refers to still exist.
    NoPlaces none(rig.editor().settings());
    auto& places = rig.editor().settings().places;
    for (char const* f : {"Drums", "Keys", "Pads"}) std::filesystem::create_directories(rig.dir / f);
    std::string const drums = (rig.dir / "Drums").string(), keys = (rig.dir / "Keys").string(),
                      pads = (rig.dir / "Pads").string();
    ListWindow<PlList> w(rig.editor());
    TableView& v = w.view;
    EXPECT_EQ(v.table.rows(), 0u);

    // The table has no rows yet, so a drop where row 0 would be adds a place. Further down, with
    // rows present, the same spot replaces the place under it.
    EXPECT_NE(dropFiles(w.win, {drums}, v.at(PlModel::Path, 0)), 0u);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0]->path(), drums);
    EXPECT_EQ(dropFiles(w.win, {keys}, v.below()), NSUInteger(NSDragOperationCopy));
    // The repeated drop is accepted as a copy like the first one, but it must change neither the
    // list nor the undo queue.
    EXPECT_EQ(dropFiles(w.win, {keys}, v.below()), NSUInteger(NSDragOperationCopy));
    ASSERT_EQ(places.size(), 2u) << "a folder that is a place already is not added again";
    EXPECT_EQ(dropFiles(w.win, {pads}, v.at(PlModel::Path, 0)), NSUInteger(NSDragOperationCopy));
    EXPECT_EQ(v.column(PlModel::Path), (Names{pads, keys}));
    EXPECT_EQ(dropFiles(w.win, {drums, keys}, v.below()), 0u) << "two folders are no place";
    std::string const file = rig.wave("tone.wav");
    EXPECT_EQ(dropFiles(w.win, {file}, v.below()), 0u) << "a file is no place";
    // The steps are Drums added, Keys added and Drums replaced by Pads. The repeated folder and
    // the two refused drops leave none.
    EXPECT_EQ(rig.queue().size(), 3u);
    w.win.shot("places");
}

TEST(PlacesList, AnAliasShowsAsThePathAndTheRemoveButtonTakesThePlaceAway) {
    TransferRig rig;
    NoPlaces none(rig.editor().settings());
    auto& places = rig.editor().settings().places;
    std::filesystem::create_directories(rig.dir / "Drums");
    std::string const drums = (rig.dir / "Drums").string();
    QX::Ui::addPlace(rig.editor(), KRLib::VFS::open(std::string_view(drums)));
    // Adding the place through the command may leave an undo step; the queue is emptied so that
    // the counts below cover only the edits made in the table.
    rig.queue().clear();
    ListWindow<PlList> w(rig.editor());
    TableView& v = w.view;

    v.click(PlModel::Path, 0);
    EXPECT_EQ(v.table.activeEditor(), nullptr) << "a path opens no editor";
    v.click(PlModel::Alias, 0);
    v.type("Beats");
    EXPECT_EQ(v.text(PlModel::Alias, 0), "Beats");
    // The alias replaces the path only in what the table shows; the place itself keeps its folder,
    // as the next check confirms.
    EXPECT_EQ(v.text(PlModel::Path, 0), "Beats");
    EXPECT_EQ(places[0]->path(), drums) << "the loaders still search the folder";
    EXPECT_EQ(rig.queue().size(), 1u);
    w.win.shot("places-alias");
    rig.queue().undo();
    EXPECT_EQ(v.text(PlModel::Path, 0), drums);

    v.click(PlModel::Remove, 0);
    w.win.run();
    EXPECT_TRUE(places.empty());
    // The alias step was undone before the click, so the removal stands alone in the queue, and
    // undoing it must bring the place back with its folder.
    EXPECT_EQ(rig.queue().size(), 1u);
    rig.queue().undo();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0]->path(), drums);
}
