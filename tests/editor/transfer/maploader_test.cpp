// What is dragged onto the key map becomes regions: WAV files load while
// the drag hovers and are not loaded again on the drop, other audio files
// wait as placeholders until the drop, a drag with a document is not
// mappable, and dragged regions move with their key fades.
#include "tests/editor/transfer/transferfixture.h"

#include "editor/core/sloteditor.h"
#include "editor/transfer/preview.h"

#include "plugin/registry.h"
#include "plugin/uikit/url_list_flavour.h"
#include "sampler/formats/saver.h"
#include "tests/editor/idleturns.h"

namespace {

using namespace transferfixture;
using QX::Ui::MapLoader;
using Bounds = ZEZuvu::Midi::Bounds;

// A drop of files as the loader receives it. The support points at the data member of the same
// object, so a copied or moved UrlDrop would still point into the old one; keep it where it was
// made for as long as the loader uses it.
struct UrlDrop {
    KRUi::SimpleSelection<std::vector<KRLib::URL>> data;
    KRUi::TransferSupport support;
    explicit UrlDrop(std::vector<std::string> const& paths) : data(ZEZuvu::Uix::url_list_flavour, urls(paths)) {
        support.transferable = &data;
        support.actions = {KRUi::Transfer::Copy};
    }
};

// Counts the bank's entries for a file: 0 while a hovering drag holds the wave outside the bank, 2
// once the file has been loaded twice.
std::size_t wavesOf(QX::Bank const& b, std::string const& path) {
    return std::size_t(std::count_if(b.waves.begin(), b.waves.end(),
                                     [&](auto const& w) { return std::string(w->url.path()) == path; }));
}

TEST(MapLoader, WavesLoadWhileHoveringAndAreNotLoadedAgain) {
    TransferRig r;
    std::vector<std::string> const files{r.wave("c.wav", 262), r.wave("e.wav", 330), r.wave("g.wav", 392)};
    MapLoader loader(r.editor());
    UrlDrop drop(files);
    // This is the hover: the waves are read here, before any drop.
    QX::MapSources sources = loader.begin(drop.support, nullptr);
    ASSERT_EQ(sources.size(), 3u);
    ASSERT_EQ(loader.items().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Null if the source is something other than a wave, such as a placeholder. Otherwise it
        // points at the wave pointer inside the source, hence the double dereference below.
        auto const* w = std::get_if<QX::Wave const*>(&sources[i].source);
        ASSERT_TRUE(w) << i;
        EXPECT_EQ(std::string((*w)->url.path()), files[i]);
    }
    EXPECT_EQ(wavesOf(r.bank(), files[0]), 0u) << "hovering changed the bank";
    // Lays the three sources out over the keys 48 to 59, four keys each: 48 to 51, 52 to 55 and 56
    // to 59. The low key 52 checked for the second region comes from 48 + 4.
    sources = QX::fixed(sources, Bounds{48, 0, 59, 127}, 4);

    auto const regions = loader.load(drop.support, sources);

    ASSERT_EQ(regions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(wavesOf(r.bank(), files[i]), 1u) << files[i];
        // The sources still hold the pointers from the hover, so comparing addresses shows whether
        // the drop used those very waves; equal paths would not.
        QX::Wave const* hovered = *std::get_if<QX::Wave const*>(&sources[i].source);
        EXPECT_EQ(regions[i]->wave().get(), hovered);
        auto const in = std::find_if(r.bank().waves.begin(), r.bank().waves.end(),
                                     [&](auto const& w) { return std::string(w->url.path()) == files[i]; });
        ASSERT_NE(in, r.bank().waves.end());
        EXPECT_EQ(in->get(), hovered) << "the drop loaded the wave again";
        EXPECT_EQ(regions[i]->bounds, sources[i].bounds);
    }
    EXPECT_EQ(regions[1]->bounds.lowKey, 52);
    ASSERT_TRUE(r.queue().hasUndo());
    // One undo step covers the drop, including the waves it put into the bank.
    r.queue().undo();
    EXPECT_EQ(wavesOf(r.bank(), files[0]), 0u);
}

// A wave file already in the bank, dropped on the key map again: whether
// the drop loads it anew or keeps what is loaded, each region plays a wave
// the bank lists.
TEST(MapLoader, AWaveAlreadyLoadedMapsAWaveTheBankLists) {
    // With "No" the bank keeps its one wave and the region has to play that object; with "Yes"
    // there are two entries and the region has to play one of them.
    struct Case {
        char const* answer;
        std::size_t copies; // of the file in the bank afterwards
    } const cases[] = {{"No", 1}, {"Yes", 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.answer);
        TransferRig r;
        std::string const file = r.wave("c.wav", 262);
        QX::Ui::GlobalTransferHandler::load(r.editor(), urls({file}), QX::URLFilter(), nullptr, {});
        ASSERT_EQ(wavesOf(r.bank(), file), 1u);
        MapLoader loader(r.editor());
        UrlDrop drop({file});
        QX::MapSources const sources = loader.begin(drop.support, nullptr);
        Alerts alerts;
        // Scripted after the hover, so the single question counted below belongs to the drop.
        alerts.answer(c.answer);

        auto const regions = loader.load(drop.support, sources);

        EXPECT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(wavesOf(r.bank(), file), c.copies);
        ASSERT_EQ(regions.size(), 1u);
        QX::Wave const* const played = regions[0]->wave().get();
        // Compared by address, because a wave with the same path that is missing from the bank's
        // list would look right otherwise.
        EXPECT_TRUE(std::any_of(r.bank().waves.begin(), r.bank().waves.end(),
                                [&](auto const& w) { return w.get() == played; }))
            << "the region plays a wave the bank does not list";
    }
}

// A wave browsed with preview loading on is placed into the anchor region
// for the audition. Dragged onto the key map at once, it is no wave the
// bank already holds: the audition is taken back, nothing asks whether to
// load it again, and the region plays a wave the bank lists.
TEST(MapLoader, ABrowsedWavePlacedForItsAuditionIsNoWaveLoadedAlready) {
    TransferRig r;
    QX::Ui::SlotEditor slot(r.editor(), r.bank().current->slots.front());
    QX::Ui::Preview preview(r.editor(), r.editor().settings().autoplayWavesInBrowser);
    // The editor is handed the address of a local object, so the registration must be taken back
    // before the preview goes out of scope, as the last line of the test does.
    r.editor().helpers({&preview, nullptr, nullptr});
    std::string const file = r.wave("c.wav", 262);
    // Gives the preview a region to place the wave into.
    slot.regions.insert_at(0, true);
    preview.preload(true);
    preview.reset(QX::Ui::Preview::Target::Regions);
    ASSERT_TRUE(preview.select(KRLib::make_ref<KRLib::VFS::ItemImpl>(file)));
    // Selecting the file does not place it at once; the placement happens in later idle turns, so
    // the test runs them until it is done.
    ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return preview.placed(); }));
    ASSERT_EQ(wavesOf(r.bank(), file), 1u) << "the audition lists the wave";

    Alerts alerts;
    alerts.answer("No"); // keeps what is loaded, were it asked
    MapLoader loader(r.editor());
    UrlDrop drop({file});
    QX::MapSources const sources = loader.begin(drop.support, nullptr);
    auto const regions = loader.load(drop.support, sources);

    // The message reads the first alert only if there is one, as it is built from a list that is
    // expected to be empty.
    EXPECT_TRUE(alerts.shown.empty()) << "asked: " << (alerts.shown.empty() ? "" : alerts.shown.front().text);
    // The "No" is expected to go unused and must not be left for another test.
    qxpanels::clearScript();
    EXPECT_FALSE(preview.placed());
    // Still one entry: the one from the audition went and the one from the drop came. A second
    // would mean the audition was left in the bank.
    EXPECT_EQ(wavesOf(r.bank(), file), 1u);
    ASSERT_EQ(regions.size(), 1u);
    QX::Wave const* const played = regions[0]->wave().get();
    EXPECT_TRUE(std::any_of(r.bank().waves.begin(), r.bank().waves.end(),
                            [&](auto const& w) { return w.get() == played; }))
        << "the region plays a wave the bank does not list";
    r.editor().helpers({});
}

TEST(MapLoader, OtherAudioWaitsAsAPlaceholderUntilTheDrop) {
    TransferRig r;
    std::string const flac = (r.dir / "pad.flac").string();
    // Needs the sox tool on the machine; it writes a mono file of 0.05 seconds.
    ASSERT_EQ(qxtest::runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", flac, "synth", "0.05", "sine", "220"}), 0);
    MapLoader loader(r.editor());
    UrlDrop drop({flac});
    QX::MapSources sources = loader.begin(drop.support, nullptr);
    ASSERT_EQ(sources.size(), 1u);
    // A number stands in the source where a loaded file would have its wave.
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(sources[0].source));
    // A placeholder starts out over the full range of keys and velocities.
    EXPECT_EQ(sources[0].bounds, (Bounds{0, 0, 127, 127}));
    EXPECT_TRUE(loader.items().empty());
    // The bounds are set between hover and drop, as a key map does when it places the sources; the
    // region made by the drop has to take them over.
    sources[0].bounds = Bounds{36, 0, 47, 100};

    auto const regions = loader.load(drop.support, sources);

    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(std::string(regions[0]->wave()->url.path()), flac);
    EXPECT_EQ(regions[0]->bounds, (Bounds{36, 0, 47, 100}));
    EXPECT_EQ(wavesOf(r.bank(), flac), 1u);
}

TEST(MapLoader, DragWithADocumentIsNotMappable) {
    TransferRig r;
    std::string const program = r.file("keys.qxprog", "<program/>");
    MapLoader loader(r.editor());
    // The two waves would map by themselves; the one document among them empties the whole result.
    UrlDrop drop({r.wave("a.wav"), r.wave("b.wav"), program});
    EXPECT_TRUE(loader.begin(drop.support, nullptr).empty());
}

TEST(MapLoader, DraggedRegionsKeepTheirFadesAndPastedOnesTheirPlace) {
    TransferRig r;
    QX::RegionRef const region = r.bank().programs[0]->groups[0]->regions[0];
    region->bounds = Bounds{40, 0, 59, 127};
    // The fade starts 4 keys inside the region on either side: 40 + 4 = 44 and 59 - 4 = 55.
    region->fade = Bounds{44, 0, 55, 127};
    QX::Ui::SelectionListFlavour<QX::Region>::Source const dragged{region};
    KRUi::SimpleSelection<QX::Ui::SelectionListFlavour<QX::Region>::Source> const data(QX::Ui::region_flavour, dragged);
    // A drag moves the region from key 40 to key 60, and the fade shifts by the same 20 keys: 44
    // to 64 and 55 to 75. A paste ignores the bounds set on the source and keeps the region's own.
    struct Case {
        KRUi::TransferMode mode;
        Bounds bounds, fade;
    } const cases[] = {
        {KRUi::TransferMode::DragAndDrop, {60, 0, 79, 127}, {64, 0, 75, 127}},
        {KRUi::TransferMode::Clipboard, {40, 0, 59, 127}, {44, 0, 55, 127}},
    };
    for (Case const& c : cases) {
        MapLoader loader(r.editor());
        KRUi::TransferSupport d;
        d.transferable = &data;
        d.mode = c.mode;
        QX::MapSources sources = loader.begin(d, nullptr);
        ASSERT_EQ(sources.size(), 1u);
        // Checked in both passes, so it also shows that the first drop left the original region
        // where it was.
        EXPECT_EQ(sources[0].bounds, region->bounds);
        sources[0].bounds = Bounds{60, 0, 79, 127};
        auto const regions = loader.load(d, sources);
        ASSERT_EQ(regions.size(), 1u);
        // The drop makes a new region, but within one bank it goes on playing the same wave
        // object.
        EXPECT_NE(regions[0].get(), region.get());
        EXPECT_EQ(regions[0]->wave().get(), region->wave().get());
        EXPECT_EQ(regions[0]->bounds, c.bounds);
        EXPECT_EQ(regions[0]->fade.lowKey, c.fade.lowKey);
        EXPECT_EQ(regions[0]->fade.highKey, c.fade.highKey);
    }
}

// Regions of another instance that play one wave bring one copy of it.
TEST(MapLoader, RegionsFromAnotherInstanceThatShareAWaveBringOneCopyOfIt) {
    TransferRig here, there;
    QX::GroupRef const group = there.bank().programs[0]->groups[0];
    ASSERT_FALSE(group->regions.empty());
    QX::RegionRef const first = group->regions[0];
    // Copying the region leaves the wave shared, so both regions play one wave object of the other
    // bank.
    QX::RegionRef const second = KRLib::make_ref<QX::Region>(*first);
    second->bounds = Bounds{80, 0, 90, 127};
    QX::Ui::SelectionListFlavour<QX::Region>::Source const dragged{first, second};
    KRUi::SimpleSelection<QX::Ui::SelectionListFlavour<QX::Region>::Source> const data(QX::Ui::region_flavour, dragged);
    MapLoader loader(here.editor());
    KRUi::TransferSupport d;
    d.transferable = &data;
    d.mode = KRUi::TransferMode::DragAndDrop;
    QX::MapSources const sources = loader.begin(d, nullptr);
    ASSERT_EQ(sources.size(), 2u);
    // Counted after the hover, so the one wave more at the end is what the drop itself added.
    std::size_t const waves = here.bank().waves.size();
    auto const regions = loader.load(d, sources);
    ASSERT_EQ(regions.size(), 2u);
    // The region must not play the other bank's object, but a copy that belongs to this one.
    EXPECT_NE(regions[0]->wave().get(), first->wave().get());
    EXPECT_EQ(regions[0]->wave().get(), regions[1]->wave().get()) << "the regions play two copies";
    EXPECT_EQ(here.bank().waves.size(), waves + 1);
}

} // namespace

namespace {

// A wave matrix document that describes a wave the bank holds unedited
// gives that wave its loop as it loads; the drop's undo takes the loop back
// with the regions, and its redo brings both again.
TEST(MapLoader, UndoOfADroppedMatrixTakesBackWhatItsDocumentGaveTheBanksWave) {
    TransferRig maker, target;
    std::string const file = maker.wave("looped.wav");
    QX::Ui::GlobalTransferHandler::load(maker.editor(), urls({file}), QX::URLFilter(), nullptr, {});
    KRLib::Ref<QX::Wave> const looped = maker.bank().waves.back();
    // The loop is added to the wave in memory and the WAV file stays as it is. The target
    // therefore loads the file without a loop, and the document is the one place it can get it
    // from.
    looped->info().loops.push_back(ZEZuvu::Wave::Loop("held", 100, 1000, ZEZuvu::Wave::LoopBase::Forward));
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    matrix->name = "Grid";
    matrix->cell(0, 0).wave(looped);
    maker.bank().add(matrix);
    std::string const document = (maker.dir / "grid.qxmatrix").string();
    // Saves the matrix by itself and not the bank, since a single document is what gets dropped.
    QX::Saver(maker.bank(), QX::SaveFilter::always(), false).save(*matrix, KRLib::FS::Filename(document));

    // 2 reuses a wave already loaded without asking, so the document's wave resolves to the one
    // the target holds.
    target.editor().settings().loadExistingWaves.value(2);
    QX::Ui::GlobalTransferHandler::load(target.editor(), urls({file}), QX::URLFilter(), nullptr, {});
    // Empties the history of the load, so that the undo step found after the drop can be no other
    // than the drop's.
    target.queue().clear();
    // The reference keeps the wave alive and lets the checks watch one and the same object before
    // the drop, after it and after the undo.
    KRLib::Ref<QX::Wave> const held = target.bank().waves.back();
    ASSERT_EQ(std::string(held->path()), file);
    ASSERT_TRUE(held->info().loops.empty());
    editorfixture::BankImage const before(target.bank());

    MapLoader loader(target.editor());
    UrlDrop drop({document});
    QX::MapSources const sources = loader.begin(drop.support, nullptr);
    // One filled cell of the matrix gives one source.
    ASSERT_EQ(sources.size(), 1u);
    auto const regions = loader.load(drop.support, sources);
    target.editor().settings().loadExistingWaves.value(0);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(held->info().loops.size(), 1u) << "the document's loop applies to the wave nobody edited";
    ASSERT_TRUE(target.queue().hasUndo());
    target.queue().undo();
    EXPECT_EQ(editorfixture::BankImage(target.bank()).difference(before), "");
    EXPECT_TRUE(held->info().loops.empty()) << "the undo left the document's loop on the wave";
    // The queue was empty before the drop, so nothing left after one undo means the drop made a
    // single step.
    EXPECT_FALSE(target.queue().hasUndo());
}

} // namespace

namespace {

// The exception handler below captures nothing, so it reaches the list of the running test through
// this pointer. It is null outside that test.
std::vector<std::string>* reported = nullptr;

// Files dropped on the key map, the region list or the wave list of which
// one does not load: the user is told which and why, the drop maps
// nothing and leaves the bank as it was, with no undo step.
TEST(MapLoader, ADropWithAFileThatDoesNotLoadSaysSoAndChangesNothing) {
    std::vector<std::string> shown;
    reported = &shown;
    ZEZuvu::setExceptionHandler([](std::string const&, std::string const& message) { reported->push_back(message); });
    {
        // The rig lives in an inner block so that it is gone before the handler is removed; a
        // message raised while it is torn down still finds the list.
        TransferRig r;
        // The broken file stands between two good ones, so there is a wave that loaded before the
        // failure and has to stay out of the bank too.
        std::vector<std::string> const files{r.wave("c.wav", 262), r.file("broken.wav", "RIFF and nothing else"),
                                             r.wave("g.wav", 392)};
        editorfixture::BankImage const before(r.bank());
        MapLoader loader(r.editor());
        UrlDrop drop(files);
        QX::MapSources const sources = loader.begin(drop.support, nullptr);
        // The broken file gets a source like the others; it is the drop as a whole that comes to
        // nothing.
        ASSERT_EQ(sources.size(), 3u);
        std::vector<QX::RegionRef> regions;
        EXPECT_NO_THROW(regions = loader.load(drop.support, sources)) << "nobody above a drop tells the user";
        EXPECT_TRUE(regions.empty());
        ASSERT_EQ(shown.size(), 1u) << "the user is not told";
        EXPECT_NE(shown.front().find("broken.wav"), std::string::npos) << shown.front();
        EXPECT_EQ(editorfixture::BankImage(r.bank()).difference(before), "");
        EXPECT_FALSE(r.queue().hasUndo());
    }
    // The handler goes first and the pointer second, since the handler follows the pointer without
    // testing it for null.
    ZEZuvu::setExceptionHandler(nullptr);
    reported = nullptr;
}

} // namespace
