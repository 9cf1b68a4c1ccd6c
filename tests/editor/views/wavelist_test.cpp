// The wave list's drags and drops as a user makes them: rows dragged within
// the list reorder the bank, rows dragged from another instance's list
// arrive as copies, dropped wave files join the bank and, as the user's
// setting or answer says, take the place of the wave of the row they land
// on; dragged rows leave as their files, sliced waves as MIDI files of
// their slices; forward Delete and a cut remove the selected waves, and
// the regions that played them play none. Every gesture is one undo step.
#include "tests/editor/views/wavelistfixture.h"

#include "editor/transfer/globaltransferhandler.h"
#include "plugin/midifile.h"
#include "sampler/settings.h"
#include "tests/editor/transfer/listfixture.h"

#include <fstream>
#include <iterator>

namespace {

using namespace wavelistfixture;
using QX::Ui::SlotEditor;
using QX::Ui::WaveList;
using Model = WaveList::WaveModel;

// The user's answer to the replace question outlives the instance: every
// test leaves it as it found it.
struct ReplaceSetting {
    QX::Settings& settings;
    // The setting is read once, when the guard is built and before a test can assign it. This
    // initialiser reads settings, so settings must stay declared above it.
    int const kept = settings.dragReplaceWaveToSampleList.value();
    explicit ReplaceSetting(QX::Settings& s) : settings(s) {}
    ~ReplaceSetting() { settings.dragReplaceWaveToSampleList.value(kept); }
    void operator=(int v) { settings.dragReplaceWaveToSampleList.value(v); }
    int value() const { return settings.dragReplaceWaveToSampleList.value(); }
};
// Yes and No are the stored values a drop obeys without asking. When the user ticks not to be
// asked again, the table below expects Ask to turn into the answer given: Cancel stores No, Yes
// stores Yes.
constexpr int Ask = 0, Yes = 1, No = 2;

std::vector<std::string> pathsOf(QX::Bank const& b) {
    std::vector<std::string> out;
    for (auto const& w : b.waves) out.emplace_back(w->url.path());
    return out;
}

// Compares by address, so another wave loaded from the same file does not count as this one.
bool inBank(QX::Bank const& b, QX::Wave const* w) {
    return std::any_of(b.waves.begin(), b.waves.end(), [&](auto const& x) { return x.get() == w; });
}

// Every region of the bank's programs, with the wave it plays.
std::vector<QX::Region*> regionsOf(QX::Bank const& b) {
    // The pointers are borrowed from the groups and hold only while the programs keep those
    // regions.
    std::vector<QX::Region*> out;
    for (auto const& p : b.programs)
        for (auto const& g : p->groups)
            for (auto const& r : g->regions) out.push_back(r.get());
    return out;
}

// The members are built in this order because each needs the ones above it: the setting and the
// slot refer to the rig's editor, and the window shows the slot. They go in reverse, so the
// setting is put back while the editor still exists.
struct DropList {
    ListRig rig;
    ReplaceSetting setting{rig.editor().settings()};
    SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    PanelWindow<WaveList> w{slot, Point(520, 220)};

    // Wave files from another program, dropped at a window point; the
    // operation of the drop.
    NSUInteger drop(std::vector<std::string> const& paths, Point at) {
        w.win.driver.beginDrag(filesDrag(paths), NSDragOperationCopy);
        NSUInteger const over = w.win.driver.dragOver(w.win.window, NSMakePoint(at.x, at.y));
        // A refused hover ends in a leave instead of a drop, so a caller sees 0 both for a refusal
        // here and for a drop that did nothing.
        if (!over) {
            w.win.driver.dragLeave();
            return 0;
        }
        NSUInteger const op = w.win.driver.dragDrop();
        w.win.run();
        return op;
    }
    // Measured from the bottom of the last row and then moved by the area's corner into window
    // coordinates. The list must have at least one row, since there is no last row to measure
    // otherwise.
    Point belowTheRows() const {
        return w.table.localToFrame(Point(40, w.table.rowRect(w.table.rows() - 1).bottom + 20) + w.table.area().topLeft());
    }
};

// Each case runs on a fresh rig of three waves. The state before the drop is recorded, the drop is
// made, the bank, regions, selection and setting are compared with the case, and a single undo
// must bring everything back.
TEST(WaveListDrop, DroppedFilesJoinTheBankAndMayReplaceTheRowsWave) {
    struct Case {
        char const* what;
        int setting;
        int files;
        bool ontoRow;       // onto sine1's row, else below the last row
        char const* answer; // to the question; none: no question
        bool dontAskAgain;
        bool replaced;
        int stored;         // the setting afterwards
    } const cases[] = {
        {"two files below the last row", Ask, 2, false, nullptr, false, false, Ask},
        {"onto a row, answered yes", Ask, 1, true, "Yes", false, true, Ask},
        {"onto a row, cancelled", Ask, 1, true, "Cancel", false, false, Ask},
        {"onto a row, never to replace", No, 1, true, nullptr, false, false, No},
        {"onto a row, always to replace", Yes, 1, true, nullptr, false, true, Yes},
        {"cancelled, not to be asked again", Ask, 1, true, "Cancel", true, false, No},
        {"answered yes, not to be asked again", Ask, 1, true, "Yes", true, true, Yes},
        {"two files onto a row: the first replaces", Yes, 2, true, nullptr, false, true, Yes},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        DropList s;
        // The kick comes first in the list, and the first file is the one that may replace the
        // row's wave; the snare only ever joins.
        std::vector<std::string> files{s.rig.wave("kick.wav", 110)};
        if (c.files > 1) files.push_back(s.rig.wave("snare.wav", 880));
        // Assigned after the guard has kept the user's value, so the case's value does not outlive
        // the case.
        s.setting = c.setting;
        QX::Bank& bank = s.rig.bank();
        // A counted reference keeps the wave alive after it is replaced. Without it the address
        // could be reused and the comparisons below would prove nothing.
        KRLib::Ref<QX::Wave> const target = bank.waves[1];
        std::vector<QX::Region*> users;
        // The regions are collected before the drop, because a replacement makes them play another
        // wave and they could no longer be found through the target.
        for (QX::Region* r : regionsOf(bank))
            if (r->wave().get() == target.get()) users.push_back(r);
        ASSERT_EQ(users.size(), 2u);
        BankImage const before(bank);
        std::size_t const count = bank.waves.size();
        Alerts alerts;
        // The answer is set up before the drop because the question comes up while the drop is
        // being carried out.
        if (c.answer) alerts.answer(c.answer, c.dontAskAgain);

        // The operation is Copy even in the cancelled cases: Cancel declines only the replacement,
        // and the file still joins the bank.
        EXPECT_EQ(s.drop(files, c.ontoRow ? s.w.at(Model::Name, 1) : s.belowTheRows()), NSUInteger(NSDragOperationCopy));

        ASSERT_EQ(alerts.shown.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(alerts.shown[0].title, "Replace wave?");
            EXPECT_EQ(alerts.shown[0].text, "Replace sine1.wav with kick.wav?");
        }
        std::vector<std::string> const paths = pathsOf(bank);
        for (auto const& f : files) EXPECT_EQ(std::count(paths.begin(), paths.end(), f), 1) << f;
        // With three waves at the start, two files onto a row that replace give 3 + 2 - 1 = 4, and
        // one file that is cancelled gives 3 + 1 = 4.
        EXPECT_EQ(bank.waves.size(), count + files.size() - (c.replaced ? 1 : 0));
        EXPECT_EQ(inBank(bank, target.get()), !c.replaced);
        // The new wave is looked up by its path, so its position is not fixed here. If the path is
        // missing, the index equals the size and at() throws, which fails the test.
        auto const kick = std::find(paths.begin(), paths.end(), files[0]) - paths.begin();
        QX::Wave const* loaded = bank.waves.at(std::size_t(kick)).get();
        for (QX::Region* r : users) EXPECT_EQ(r->wave().get(), c.replaced ? loaded : target.get());
        if (c.replaced) {
            EXPECT_EQ(s.slot.waves.size(), 1u);
            EXPECT_EQ(s.slot.wave().get(), loaded) << "the new wave is selected alone";
        }
        EXPECT_EQ(s.setting.value(), c.stored);
        if (c.replaced && c.files == 1 && c.answer) s.w.win.shot("wave-list-replaced");

        ASSERT_TRUE(s.rig.queue().hasUndo());
        s.rig.queue().undo();
        EXPECT_EQ(BankImage(bank).difference(before), "");
        // The queue must be empty after one undo; a join and a replacement recorded separately
        // would leave a step behind.
        EXPECT_FALSE(s.rig.queue().hasUndo()) << "the drop was more than one undo step";
    }
}

TEST(WaveListDrop, AWaveNeverReplacesItself) {
    DropList s;
    s.setting = Yes;
    std::string const kick = s.rig.wave("kick.wav", 110);
    // This first drop lands below the rows, so nothing is replaced although the setting is Yes,
    // and the kick becomes the last row.
    ASSERT_EQ(s.drop({kick}, s.belowTheRows()), NSUInteger(NSDragOperationCopy));
    // Forget the loading step, so that the undo further down can take back only the second drop.
    s.rig.queue().clear();
    QX::Bank& bank = s.rig.bank();
    KRLib::Ref<QX::Wave> const loaded = bank.waves.back();
    BankImage const before(bank);
    s.rig.editor().settings().loadExistingWaves.value(2); // the bank's own wave, not a second copy
    // The file of the last row, dropped onto that row.
    s.drop({kick}, s.w.at(Model::Name, s.w.table.rows() - 1));
    // The guard covers only the replace setting, so this one is set back by hand before the
    // checks.
    s.rig.editor().settings().loadExistingWaves.value(0);
    EXPECT_TRUE(inBank(bank, loaded.get())) << "the row's wave left the bank";
    // The second drop may or may not record a step; either way the bank must end up as it was
    // before it.
    if (s.rig.queue().hasUndo()) s.rig.queue().undo();
    EXPECT_EQ(BankImage(bank).difference(before), "");
}

TEST(WaveListDrag, RowsDraggedWithinTheListReorderTheBank) {
    DropList s;
    QX::Bank& bank = s.rig.bank();
    // Pointers rather than names are kept, so the checks show that the same waves moved and were
    // not loaded again.
    std::vector<QX::Wave*> const order{bank.waves[0].get(), bank.waves[1].get(), bank.waves[2].get()};
    BankImage const before(bank);

    // Row 0 dropped below the last row turns the order 0, 1, 2 into 1, 2, 0.
    EXPECT_NE(dragRow(s.w.win, s.w.at(Model::Name, 0), s.belowTheRows()), 0u);

    ASSERT_EQ(bank.waves.size(), 3u);
    EXPECT_EQ(bank.waves[0].get(), order[1]);
    EXPECT_EQ(bank.waves[1].get(), order[2]);
    EXPECT_EQ(bank.waves[2].get(), order[0]) << "the dragged wave went to the end";
    EXPECT_EQ(s.w.column(Model::Name), (Names{"sine1.wav", "sine2.wav", "sine0.wav"}));
    s.w.win.shot("wave-list-reordered");
    ASSERT_TRUE(s.rig.queue().hasUndo());
    s.rig.queue().undo();
    EXPECT_EQ(BankImage(bank).difference(before), "");
    EXPECT_FALSE(s.rig.queue().hasUndo());
    // A row dropped onto itself is refused, and not loaded again.
    EXPECT_EQ(dragRow(s.w.win, s.w.at(Model::Name, 1), s.w.at(Model::Name, 1, 5)), 0u);
    // The undo had already restored this image, so the refused drop must leave it untouched.
    EXPECT_EQ(BankImage(bank).difference(before), "");
}

TEST(WaveListDrag, WavesDraggedFromAnotherInstanceArriveAsCopies) {
    ListRig left, right;
    SlotEditor a{left.editor(), left.bank().current->slots.front()};
    SlotEditor b{right.editor(), right.bank().current->slots.front()};
    // Both lists share one window, so a single drag can start over one instance's list and end
    // over the other's.
    WidgetWindow win{Point(620, 200)};
    auto leftList = KRLib::make_ref<WaveList>(a);
    auto rightList = KRLib::make_ref<WaveList>(b);
    win.put(leftList, Rect(10, 10, 300, 190));
    win.put(rightList, Rect(310, 10, 610, 190));
    win.open();
    win.run();
    // Gives the window point at the centre of a row's first cell, for either list.
    auto cell = [](WaveList& l, KRUi::Row row) {
        KRUi::Table& t = l.table();
        return t.localToFrame(t.cellRect(Cell(0, (unsigned long)(row))).center() + t.area().topLeft());
    };
    QX::Wave const& original = left.waveAt(2);
    BankImage const leftBefore(left.bank());

    // Row 2 of the left list lands on row 1 of the right one, and the copy is expected at index 1.
    // The operation is Copy, not a move, so the left bank keeps its wave.
    EXPECT_EQ(dragRow(win, cell(*leftList, 2), cell(*rightList, 1)), NSUInteger(NSDragOperationCopy));

    ASSERT_EQ(right.bank().waves.size(), 4u);
    QX::Wave const& copy = right.waveAt(1);
    EXPECT_NE(&copy, &original) << "the banks share the wave";
    EXPECT_EQ(copy.name, original.name);
    EXPECT_EQ(copy.info().frames, original.info().frames);
    EXPECT_EQ(BankImage(left.bank()).difference(leftBefore), "") << "the source list changed";
    win.shot("wave-list-copied-across-instances");
    // The step belongs to the receiving instance, so its own queue takes the copy out again.
    right.queue().undo();
    EXPECT_EQ(right.bank().waves.size(), 3u);
}

// A drop target of another program: it takes files and keeps what it got.
struct FileTarget : KRUi::TransferHandler {
    // The handler's import is const, so what it records has to be mutable.
    mutable std::vector<std::string> files;
    mutable std::vector<std::vector<std::uint8_t>> contents;
    mutable bool waves = false, text = false;
    // Takes anything that carries data, so a test sees everything the drag offers instead of
    // having it refused for its flavour.
    KRUi::Transfer supports(KRUi::TransferSupport& d) const override {
        return d.transferable ? KRUi::Transfer::Copy : KRUi::Transfer::None;
    }
    KRUi::Transfer update(KRUi::TransferSupport& d) const override { return supports(d); }
    KRUi::Transfer import(KRUi::TransferSupport& d) const override {
        KRUi::Transferable const& t = *d.transferable;
        // Cleared on each import; otherwise a drag without files would still show those of the
        // drag before.
        files.clear();
        contents.clear();
        if (t.supports(KRUi::DataFlavour::file_list()))
            files = std::any_cast<std::vector<std::string>>(t.data(KRUi::DataFlavour::file_list()));
        // The files may go with the drag: read them now.
        for (auto const& f : files) {
            std::ifstream in(f, std::ios::binary);
            contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // Only whether these flavours are offered is recorded, not their data.
        waves = QX::Ui::wave_flavour.is_supported(t);
        text = t.supports(KRUi::DataFlavour::text());
        return KRUi::Transfer::Copy;
    }
};

TEST(WaveListDrag, DraggedWavesLeaveAsTheirFilesAndSlicedOnesAsMidiFiles) {
    ListRig rig;
    rig.bank().current->slots.front()->channel = 2;
    std::string const kick = rig.wave("kick.wav", 110), snare = rig.wave("snare.wav", 880);
    // The rig's own waves hold rows 0 to 2, so the kick lands on row 3 and the snare on row 4.
    QX::Ui::GlobalTransferHandler::load(rig.editor(), urls({kick, snare}), QX::URLFilter(), nullptr, {});
    rig.queue().clear();
    SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win{Point(640, 220)};
    auto list = KRLib::make_ref<WaveList>(slot);
    auto target = KRLib::make_ref<KRUi::Panel>();
    auto files = KRLib::make_ref<FileTarget>();
    target->transferHandler(files);
    win.put(list, Rect(10, 10, 460, 210));
    win.put(target, Rect(470, 10, 630, 210));
    win.open();
    win.run();
    KRUi::Table& table = list->table();
    auto row = [&](KRUi::Row r) {
        return table.localToFrame(table.cellRect(Cell(0, (unsigned long)(r))).center() + table.area().topLeft());
    };
    QX::Wave& snared = rig.waveAt(4);
    QX::Wave& kicked = rig.waveAt(3);
    // The rest of the test relies on this order, so it stops here if the files were loaded the
    // other way round.
    ASSERT_EQ(std::string(kicked.url.path()), kick);

    // A wave stored in its file, unchanged: the file.
    ASSERT_NE(dragRow(win, row(3), Point(550, 100)), 0u);
    EXPECT_EQ(files->files, (Names{kick}));
    EXPECT_TRUE(files->waves);
    EXPECT_TRUE(files->text) << "the row's text";

    // A changed wave: no file, the wave itself and its row's text.
    {
        // The lock covers only the change and is released at the end of the block, before the drag
        // begins.
        std::lock_guard lock(rig.q->processLock);
        snared.info().root = 40;
    }
    ASSERT_NE(dragRow(win, row(4), Point(550, 100)), 0u);
    EXPECT_TRUE(files->files.empty());
    EXPECT_TRUE(files->waves);
    EXPECT_TRUE(files->text);

    // A sliced wave: a Standard MIDI File with one note per slice on the
    // slot's channel.
    {
        std::lock_guard lock(rig.q->processLock);
        kicked.info().tempo = 120;
        // At a tempo of 120 a quarter note lasts half a second, hence half the sample rate in
        // frames.
        std::uint32_t const quarter = kicked.info().rate / 2;
        // The file may be shorter than the four quarters wanted, so the length is raised to at
        // least two seconds and the slices lie inside the wave.
        kicked.info().frames = std::max(kicked.info().frames, 4 * quarter);
        // Four adjoining slices, each an eighth of a quarter note. At a rate of 44100 the quarter
        // is 22050 frames and the borders fall at 0, 2756, 5512, 8268 and 11025; multiplying
        // before dividing keeps rounding errors from adding up.
        for (std::uint32_t k = 0; k < 4; ++k)
            kicked.info().loops.emplace_back(k * quarter / 8, (k + 1) * quarter / 8, ZEZuvu::Wave::LoopBase::Slice);
    }
    ASSERT_NE(dragRow(win, row(3), Point(550, 100)), 0u);
    ASSERT_EQ(files->files.size(), 1u);
    // The next check reads four bytes, so a shorter file must stop the test here.
    ASSERT_GE(files->contents.at(0).size(), 4u);
    EXPECT_EQ(std::string(files->contents[0].begin(), files->contents[0].begin() + 4), "MThd");
    // Parsed from the bytes read during the import, so it does not matter whether the dragged file
    // still exists.
    ZEZuvu::MidiFile const midi(files->contents.at(0));
    ASSERT_EQ(midi.tracks.size(), 1u);
    int notes = 0;
    // The high half of a status byte tells a note-on, 0x90, and the low half the channel, so a
    // note on channel 2 has the status 0x92. Note-offs, 0x80, are not counted, but a note-on of
    // velocity 0 would be.
    for (auto const& e : midi.tracks[0].events)
        if ((e.status & 0xF0) == 0x90) {
            ++notes;
            EXPECT_EQ(e.status & 0x0F, 2) << "not on the slot's channel";
        }
    EXPECT_EQ(notes, 4);
    EXPECT_TRUE(files->waves);
    win.shot("wave-list-sliced-drag");
}

// Each case selects rows, shows that Backspace leaves the bank alone, removes the rows with its
// own key and then undoes that once.
TEST(WaveListKeys, ForwardDeleteAndACutTakeTheSelectedWavesFromTheBankAndTheirRegions) {
    struct Case {
        char const* what;
        KRUi::Row first, last; // the rows selected
        bool cut;              // Command-X, else forward Delete
    } const cases[] = {
        {"forward Delete of every row", 0, 2, false},
        {"a cut of the wave two regions play", 1, 1, true},
        {"a cut of every row", 0, 2, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        DropList s;
        KRUi::TransferHandler::install_actions(s.w.table);
        QX::Bank& bank = s.rig.bank();
        BankImage const before(bank);
        // The waves expected to remain, in bank order: for the cut of row 1 these are waves 0 and
        // 2, and for every row none.
        std::vector<QX::Wave*> kept;
        for (std::size_t i = 0; i < bank.waves.size(); ++i)
            if (i < c.first || i > c.last) kept.push_back(bank.waves[i].get());
        s.w.click(Model::Name, c.first);
        // A shift-click extends the selection from the first row to the last. It is left out for a
        // single row, which the first click has already selected.
        if (c.last != c.first) s.w.click(Model::Name, c.last, NSEventModifierFlagShift);
        ASSERT_EQ(s.slot.waves.size(), std::size_t(c.last - c.first + 1));
        // Keys go to the focused widget, so the table must have the focus before the first one is
        // sent.
        s.w.table.takeFocus();

        // This is the key that deletes backwards, sent first with the rows selected, so that a
        // list which took it for forward Delete would be caught.
        s.w.win.key(127, 51);
        s.w.win.run();
        EXPECT_EQ(BankImage(bank).difference(before), "") << "Backspace deleted";

        if (c.cut) s.w.win.key(u'x', 0, NSEventModifierFlagCommand);
        else s.w.win.key(NSDeleteFunctionKey, 117);
        s.w.win.run();
        std::vector<QX::Wave*> listed;
        for (auto const& w : bank.waves) listed.push_back(w.get());
        // Compares identity and order, so the waves that stay must be the same objects in the same
        // sequence.
        EXPECT_EQ(listed, kept);
        // A region whose wave was removed still has a wave object, but an inactive one, so
        // active() tells whether it plays anything.
        for (QX::Region* r : regionsOf(bank))
            EXPECT_TRUE(!r->wave()->active() || inBank(bank, r->wave().get())) << "a region plays an unlisted wave";
        EXPECT_EQ(s.w.table.rows(), kept.size());
        if (kept.empty()) s.w.win.shot("wave-list-emptied");
        ASSERT_TRUE(s.rig.queue().hasUndo());
        s.rig.queue().undo();
        EXPECT_EQ(BankImage(bank).difference(before), "");
        EXPECT_FALSE(s.rig.queue().hasUndo()) << "the gesture was more than one undo step";
        // The rows must return with the bank, which shows that the list follows an undo as well as
        // the removal.
        EXPECT_EQ(s.w.table.rows(), 3u);
    }
}

} // namespace
