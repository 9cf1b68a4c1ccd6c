// Auditioning browsed files: a wave plays through the instance and is
// measured at its output; a browsed program sounds from the active slot
// while it is placed there, and every way of leaving the audition gives
// the bank back exactly as it was.
#include "editor/transfer/preview.h"
#include "editor/core/editing.h"
#include "editor/commands/performancecommands.h"
#include "editor/commands/programcommands.h"
#include "editor/commands/programdeletion.h"
#include "editor/core/sloteditor.h"
#include "sampler/formats/saver.h"
#include "sampler/plugin.h"
#include "tests/editor/idleturns.h"
#include "tests/editor/transfer/transferfixture.h"
#include "tests/support/widgetwindow.h"
#include "ui/graphics.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

using QX::Ui::Preview;
using editorfixture::BankImage;

struct PreviewRig : transferfixture::TransferRig {
    QX::Ui::SlotEditor slot{editor(), bank().current->slots.front()};
    Preview preview{editor(), editor().settings().autoplayWavesInBrowser};

    PreviewRig() { editor().settings().autoplayWavesInBrowser = false; }
    ~PreviewRig() { editor().settings().autoplayWavesInBrowser = false; }

    static KRLib::VFS::ItemRef item(std::string const& path) { return KRLib::make_ref<KRLib::VFS::ItemImpl>(path); }

    template <class P>
    bool turnUntil(P condition) {
        return editorfixture::turnIdleUntil(condition);
    }
    bool idle() {
        return turnUntil([this] { return editor().tasks().pending() == 0; });
    }

    // A program file with waves of its own, written by another instance.
    std::string programFile() {
        transferfixture::TransferRig maker;
        QX::Saver saver(maker.bank(), QX::SaveFilter::always(), false);
        std::string const path = (dir / "browsed.qxprog").string();
        saver.save(*maker.bank().programs.front(), KRLib::FS::Filename(path));
        return path;
    }
};

// The waves and matrices the bank's programs map that the bank does not
// list, by name.
std::string unlisted(QX::Bank const& bank) {
    auto const listed = [](auto const& list, auto const* item) {
        return std::any_of(list.begin(), list.end(), [&](auto const& i) { return i.get() == item; });
    };
    std::string out;
    for (QX::ProgramRef const& p : bank.programs)
        for (QX::GroupRef const& g : p->groups)
            for (QX::RegionRef const& r : g->regions) {
                if (r->type() == QX::Mapping::WaveType && r->wave()->active() && !listed(bank.waves, r->wave().get()))
                    out += " wave " + r->wave()->name;
                if (r->type() == QX::Mapping::MatrixType && r->matrix() && !listed(bank.matrices, r->matrix().get()))
                    out += " matrix " + r->matrix()->name;
            }
    return out;
}

// The first and one-past-last frames louder than a whisper.
std::pair<std::size_t, std::size_t> sounding(std::vector<float> const& x) {
    std::size_t first = x.size(), last = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 0.01f) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

TEST(Preview, AutoplayedWavePlaysItsWholeLengthThroughTheInstance) {
    PreviewRig r;
    r.editor().settings().autoplayWavesInBrowser = true;
    std::string const path = transferfixture::soxWave(r.dir, "browsed.wav", 440, 0.5);
    EXPECT_TRUE(r.preview.select(PreviewRig::item(path)));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.playing(); }));
    r.renderSeconds(1.0);
    auto const [first, last] = sounding(r.left);
    ASSERT_LT(first, last) << "the preview made no sound";
    double const rate = r.q->context().samplerate;
    // Half a second at the instance's rate, whatever the file's rate.
    EXPECT_NEAR(double(last - first) / rate, 0.5, 0.02);
    EXPECT_GT(enginefixture::peak(r.left), 0.2f);
    EXPECT_LT(enginefixture::peak(r.left), 1.5f);
    // sox hears the browsed file's tone in what the instance rendered.
    std::vector<float> const heard(r.left.begin() + std::ptrdiff_t(first), r.left.begin() + std::ptrdiff_t(last));
    EXPECT_NEAR(enginefixture::soxFrequency(heard, rate, r.dir.path()), 440, 10);
    // The previewer's end reaches the preview at idle.
    EXPECT_TRUE(r.turnUntil([&] { return !r.preview.playing(); }));
    // Selecting the same file again keeps what is loaded: play starts at once.
    EXPECT_TRUE(r.preview.select(PreviewRig::item(path)));
    r.preview.play(0);
    EXPECT_TRUE(r.preview.playing());
    r.preview.stop();
    EXPECT_FALSE(r.preview.playing());
    ASSERT_TRUE(r.idle());
}

TEST(Preview, WithoutAutoplayAWaveLoadsOnlyWhenPlayIsPressed) {
    PreviewRig r;
    std::string const path = transferfixture::soxWave(r.dir, "quiet.wav", 440, 0.2);
    EXPECT_FALSE(r.preview.select(PreviewRig::item(path)));
    ASSERT_TRUE(r.idle());
    EXPECT_FALSE(r.preview.playing());
    r.renderSeconds(0.1);
    EXPECT_EQ(enginefixture::peak(r.left), 0.0f);
    r.preview.play(0);
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.playing(); }));
    r.renderSeconds(0.1);
    EXPECT_GT(enginefixture::peak(r.left), 0.2f);
    r.preview.stop();
    ASSERT_TRUE(r.idle());
}

TEST(Preview, FilesThatAreNoSoundStopPlayback) {
    PreviewRig r;
    r.editor().settings().autoplayWavesInBrowser = true;
    std::string const wave = transferfixture::soxWave(r.dir, "long.wav", 440, 2.0);
    r.preview.select(PreviewRig::item(wave));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.playing(); }));
    EXPECT_FALSE(r.preview.select(PreviewRig::item(r.file("notes.txt", "words"))));
    EXPECT_FALSE(r.preview.playing());
    ASSERT_TRUE(r.idle());
}

struct Leave {
    const char* name;
    std::function<void(PreviewRig&)> act;
};

// What is browsed, where it goes, and how to tell that it is there.
struct Placement {
    const char* name;
    Preview::Target target;
    std::function<std::string(PreviewRig&)> file;
    std::function<bool(PreviewRig&)> placed;
};

TEST(Preview, ABrowsedItemIsPlacedIntoItsTargetAndEveryWayOutRestoresTheBank) {
    Placement const placements[] = {
        {"a program into the slot", Preview::Target::Slot, [](PreviewRig& r) { return r.programFile(); },
         [](PreviewRig& r) { return r.slot.slot()->program->name == "browsed"; }}, // named after its file
        {"a wave into the anchor region", Preview::Target::Regions,
         [](PreviewRig& r) { return transferfixture::soxWave(r.dir, "region.wav", 220, 0.2); },
         [](PreviewRig& r) {
             auto const* w = std::get_if<KRLib::Ref<QX::Wave>>(&r.slot.region()->mapped());
             return w && (*w)->url.str().ends_with("/region.wav");
         }},
    };
    Leave const ways[] = {
        {"an edit begins", [](PreviewRig& r) { QX::Ui::Editing edit(r.slot, QX::Ui::Editor::State::Program); }},
        {"preview loading is switched off", [](PreviewRig& r) { r.preview.preload(false); }},
        {"the target goes", [](PreviewRig& r) { r.preview.reset(Preview::Target::None); }},
        {"a file that is no sound is selected",
         [](PreviewRig& r) { r.preview.select(PreviewRig::item(r.file("notes.txt", "words"))); }},
    };
    for (Placement const& placement : placements)
        for (Leave const& way : ways) {
            SCOPED_TRACE(std::string(placement.name) + ", then " + way.name);
            PreviewRig r;
            r.slot.regions.insert_at(0, true);
            std::string const file = placement.file(r);
            BankImage const before(r.bank());
            r.preview.preload(true);
            r.preview.reset(placement.target);
            EXPECT_EQ(r.preview.target(), placement.target);
            int begun = 0, ended = 0;
            KRLib::notification_registration heard = r.preview.events().add([&](Preview::Event const& e) {
                begun += e.code == Preview::Began;
                ended += e.code == Preview::Ended;
            });
            EXPECT_TRUE(r.preview.select(PreviewRig::item(file)));
            ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
            EXPECT_EQ(begun, 1);
            EXPECT_TRUE(placement.placed(r));
            EXPECT_EQ(unlisted(r.bank()), "") << "what the placed item plays is listed while it plays";
            EXPECT_NE(BankImage(r.bank()).difference(before), "");
            EXPECT_EQ(r.queue().size(), 0u) << "a placement is no edit";
            way.act(r);
            EXPECT_FALSE(r.preview.placed());
            EXPECT_GE(ended, 1);
            EXPECT_FALSE(placement.placed(r));
            EXPECT_EQ(BankImage(r.bank()).difference(before), "");
            ASSERT_TRUE(r.idle());
        }
}

TEST(Preview, OpeningThePlacedProgramKeepsItInOneUndoableStep) {
    PreviewRig r;
    std::string const program = r.programFile();
    BankImage const before(r.bank());
    r.preview.preload(true);
    r.preview.reset(Preview::Target::Slot);
    r.preview.select(PreviewRig::item(program));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
    QX::Program const* const placed = r.slot.slot()->program.get();
    r.preview.load(KRLib::URL(KRLib::FS::Filename(program)));
    EXPECT_FALSE(r.preview.placed());
    // What the preview loaded is what stays: nothing is read again.
    EXPECT_EQ(r.slot.slot()->program.get(), placed);
    EXPECT_EQ(r.bank().programs.back().get(), placed);
    EXPECT_EQ(r.queue().size(), 1u);
    r.queue().undo();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
    ASSERT_TRUE(r.idle());
}

// A placement taken back ends the notes it played: once the preview lets
// go of the placed program nothing holds it, and a voice would read it.
TEST(Preview, TakingAPlacementBackEndsItsNotes) {
    PreviewRig r;
    std::string const program = r.programFile();
    r.preview.preload(true);
    r.preview.reset(Preview::Target::Slot);
    r.preview.select(PreviewRig::item(program));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
    QX::Program const* const placed = r.slot.slot()->program.get();
    r.send({enginefixture::on(60, 100)});
    r.render(2);
    ASSERT_GT(r.sounding(), 0);
    r.preview.preload(false);
    for (auto const& v : r.q->voices) EXPECT_FALSE(v.active() && v.playing().program == placed);
    r.render(2);
    ASSERT_TRUE(r.idle());
}

// An undo or a redo with a browsed program placed in the slot runs on the
// bank without it: the step's wave list neither takes the placed program's
// waves from under it nor keeps them to bring back.
TEST(Preview, AnUndoOrARedoTakesThePlacementBackBeforeItRuns) {
    for (bool const redo : {false, true}) {
        SCOPED_TRACE(redo ? "a redo" : "an undo");
        PreviewRig r;
        std::string const program = r.programFile();
        BankImage const before(r.bank());
        {
            QX::Ui::Editing edit(r.slot, QX::Ui::Editor::State::WaveList);
            r.bank().waves.pop_back(); // the one no region plays
        }
        BankImage const after(r.bank());
        if (redo) r.queue().undo();
        r.preview.preload(true);
        r.preview.reset(Preview::Target::Slot);
        r.preview.select(PreviewRig::item(program));
        ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
        ASSERT_EQ(unlisted(r.bank()), "");
        if (redo) r.queue().redo();
        else r.queue().undo();
        EXPECT_FALSE(r.preview.placed());
        EXPECT_EQ(unlisted(r.bank()), "");
        EXPECT_EQ(BankImage(r.bank()).difference(redo ? after : before), "");
        if (redo) r.queue().undo();
        else r.queue().redo();
        EXPECT_EQ(BankImage(r.bank()).difference(redo ? before : after), "") << "the step kept none of the placement";
        ASSERT_TRUE(r.idle());
    }
}

// "Delete program" with a browsed program placed in the slot deletes the
// slot's own program, as it would without the preview, and its undo gives
// the slot back that program: a step that recorded the slot with the
// placed program brought back a slot playing a program the bank no longer
// listed.
TEST(Preview, DeletingTheSlotsProgramDeletesItsOwnNotThePlacedOne) {
    PreviewRig r;
    std::string const program = r.programFile();
    BankImage const before(r.bank());
    QX::ProgramRef const own = r.slot.slot()->program;
    r.preview.preload(true);
    r.preview.reset(Preview::Target::Slot);
    r.preview.select(PreviewRig::item(program));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
    ASSERT_NE(r.slot.slot()->program.get(), own.get());
    QX::Ui::deleteProgram(r.slot);
    EXPECT_FALSE(r.preview.placed());
    auto const& programs = r.bank().programs;
    EXPECT_TRUE(std::none_of(programs.begin(), programs.end(), [&](QX::ProgramRef const& p) { return p.get() == own.get(); }))
        << "the slot's own program is the one deleted";
    EXPECT_NE(r.slot.slot()->program.get(), own.get());
    EXPECT_EQ(r.queue().size(), 1u);
    r.queue().undo();
    EXPECT_EQ(r.slot.slot()->program.get(), own.get());
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
    ASSERT_TRUE(r.idle());
}

// Deleting a program from the bank's list while a browsed program is
// placed in a slot for its audition (the list shows the placed one too):
// the deletion takes the audition back first. Deleting the placed program
// itself only ends the audition, with no step; deleting the slot's own
// program gives the slot a program the bank lists, and its undo gives the
// slot back its own. The step had recorded the slot with the placed
// program, and chosen the placed one as the slot's next, so that an undo
// (or the deletion itself) left a slot playing a program the bank no
// longer listed.
TEST(Preview, DeletingAProgramFromTheBanksListTakesTheAuditionBackFirst) {
    for (bool const deletingPlaced : {true, false}) {
        SCOPED_TRACE(deletingPlaced ? "deleting the placed program" : "deleting the slot's own program");
        PreviewRig r;
        // The editor's own preview, as the window's is.
        struct Helpers {
            QX::Ui::Editor& editor;
            ~Helpers() { editor.helpers({}); }
        } const helpers{r.editor()};
        r.editor().helpers({&r.preview, nullptr, nullptr});
        std::string const program = r.programFile();
        BankImage const before(r.bank());
        QX::ProgramRef const own = r.slot.slot()->program;
        r.preview.preload(true);
        r.preview.reset(Preview::Target::Slot);
        r.preview.select(PreviewRig::item(program));
        ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
        QX::ProgramRef const placed = r.slot.slot()->program;
        ASSERT_NE(placed.get(), own.get());
        auto const listed = [&r](QX::Program const* p) {
            auto const& programs = r.bank().programs;
            return std::any_of(programs.begin(), programs.end(),
                               [p](QX::ProgramRef const& q) { return q.get() == p; });
        };
        auto const everySlotListed = [&] {
            for (QX::ProgramSlotRef const& s : r.bank().current->slots)
                if (!listed(s->program.get()) && s->program.get() != QX::Program::none().get()) return false;
            return unlisted(r.bank()).empty();
        };
        ASSERT_TRUE(listed(placed.get()));
        QX::Ui::deleteProgram(r.editor(), deletingPlaced ? placed : own);
        EXPECT_FALSE(r.preview.placed());
        EXPECT_FALSE(listed(placed.get()));
        EXPECT_TRUE(everySlotListed());
        if (deletingPlaced) {
            EXPECT_EQ(r.slot.slot()->program.get(), own.get());
            EXPECT_EQ(BankImage(r.bank()).difference(before), "");
            EXPECT_FALSE(r.queue().hasUndo());
        } else {
            EXPECT_FALSE(listed(own.get()));
            EXPECT_NE(r.slot.slot()->program.get(), placed.get());
            ASSERT_TRUE(r.queue().hasUndo());
            r.queue().undo();
            EXPECT_EQ(r.slot.slot()->program.get(), own.get());
            EXPECT_TRUE(everySlotListed());
            EXPECT_EQ(BankImage(r.bank()).difference(before), "");
            r.queue().redo();
            EXPECT_TRUE(everySlotListed());
        }
        ASSERT_TRUE(r.idle());
    }
}

// "Duplicate program slot" with a browsed program placed in the slot
// copies the slot with its own program: a copy made before the edit took
// the placement back played a program the bank no longer listed.
TEST(Preview, DuplicatingTheSlotCopiesItWithItsOwnProgramNotThePlacedOne) {
    PreviewRig r;
    std::string const program = r.programFile();
    QX::ProgramRef const own = r.slot.slot()->program;
    r.preview.preload(true);
    r.preview.reset(Preview::Target::Slot);
    r.preview.select(PreviewRig::item(program));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
    ASSERT_NE(r.slot.slot()->program.get(), own.get());
    QX::Ui::duplicateSlot(r.editor());
    EXPECT_FALSE(r.preview.placed());
    auto const& slots = r.bank().current->slots;
    ASSERT_EQ(slots.size(), 2u);
    auto const& programs = r.bank().programs;
    for (QX::ProgramSlotRef const& s : slots) {
        EXPECT_EQ(s->program.get(), own.get()) << "a slot plays the placed program";
        EXPECT_TRUE(std::any_of(programs.begin(), programs.end(),
                                [&](QX::ProgramRef const& p) { return p.get() == s->program.get(); }));
    }
    ASSERT_TRUE(r.idle());
}

// Once the target goes, the region the preview followed is no destination:
// a wave opened then joins the bank in one undoable step and no region
// takes it behind the user's back.
TEST(Preview, AWaveOpenedAfterTheTargetWentLeavesTheRegionsAlone) {
    PreviewRig r;
    r.slot.regions.insert_at(0, true);
    std::string const wave = transferfixture::soxWave(r.dir, "opened.wav", 330, 0.2);
    r.preview.preload(true);
    r.preview.reset(Preview::Target::Regions);
    r.preview.reset(Preview::Target::None);
    BankImage const before(r.bank());
    QX::Mapping const region = *r.slot.region();
    r.preview.load(KRLib::URL(KRLib::FS::Filename(wave)));
    ASSERT_TRUE(r.idle());
    EXPECT_TRUE(*r.slot.region() == region);
    EXPECT_TRUE(std::any_of(r.bank().waves.begin(), r.bank().waves.end(),
                            [](auto const& w) { return w->url.str().ends_with("/opened.wav"); }));
    EXPECT_EQ(r.queue().size(), 1u);
    r.queue().undo();
    EXPECT_EQ(BankImage(r.bank()).difference(before), "");
}

// A view that outlines itself as a preview target.
class Outlined : public KRUi::Component {
public:
    explicit Outlined(Preview const& preview) : painter(preview) {}
    void paintComponent(KRUi::Graphics& g) override { painter.paint(g, KRUi::Rect(KRUi::Point(0, 0), area().size())); }
    QX::Ui::PreviewPainter painter;
};

// The share of the pixels along a row that are near the colour.
double share(TestImage const& img, int y, int from, int to, Rgba colour) {
    int n = 0;
    for (int x = from; x < to; ++x) n += nearColor(img.at(x, y), colour, 40);
    return double(n) / double(to - from);
}

TEST(Preview, ThePainterOutlinesTheTargetDashedUntilSomethingIsPlacedThenSolid) {
    PreviewRig r;
    std::string const program = r.programFile();
    WidgetWindow win(KRUi::Point(180, 120));
    auto view = KRLib::make_ref<Outlined>(r.preview);
    win.put(view, KRUi::Rect(20, 20, 160, 100));
    win.open();
    win.run();
    Rgba const lime{0, 255, 0, 255}, orange{255, 165, 0, 255};

    TestImage const waiting = win.shot("preview-target-waiting");
    double const dashes = share(waiting, 21, 24, 156, lime);
    EXPECT_GT(dashes, 0.2) << "the outline is missing";
    EXPECT_LT(dashes, 0.9) << "the outline is not dashed";
    EXPECT_EQ(share(waiting, 60, 40, 140, lime), 0.0) << "the inside is painted";

    r.preview.preload(true);
    r.preview.reset(Preview::Target::Slot);
    r.preview.select(PreviewRig::item(program));
    ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));
    view->invalid();
    win.run();
    TestImage const placed = win.shot("preview-target-placed");
    EXPECT_GT(share(placed, 21, 24, 156, orange), 0.95);
    EXPECT_GT(share(placed, 98, 24, 156, orange), 0.95);
    EXPECT_EQ(share(placed, 21, 24, 156, lime), 0.0);
    ASSERT_TRUE(r.idle());
}

TEST(Preview, ThePainterMovesAnInnerRectangleIntoTheOuterSpaceAndClipsIt) {
    PreviewRig r;
    QX::Ui::PreviewPainter const painter(r.preview);
    auto outer = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeBoth);
    auto middle = KRLib::make_ref<KRUi::Panel>(KRLib::Ref<KRUi::Layout>(), KRUi::ResizeBoth);
    auto inner = KRLib::make_ref<KRUi::Component>();
    outer->addChild(middle);
    middle->addChild(inner);
    outer->area(KRUi::Rect(100, 100, 300, 300), true, true);
    middle->area(KRUi::Rect(10, 20, 110, 120), true, true);
    inner->area(KRUi::Rect(5, 5, 55, 55), true, true);
    struct Case {
        KRUi::Rect in, out;
    } const cases[] = {
        {{0, 0, 10, 10}, {115, 125, 125, 135}},     // inside everything: moved only
        {{40, 40, 80, 80}, {155, 165, 165, 175}},   // cut by the inner component
        {{-20, -20, 5, 5}, {115, 125, 120, 130}},   // cut at the top left
    };
    for (Case const& c : cases) {
        KRUi::Rect const got = painter.transform(*outer, *inner, c.in);
        EXPECT_EQ(got, c.out) << got.left << " " << got.top << " " << got.right << " " << got.bottom;
    }
}

} // namespace
namespace {

// The slot editors go with the window that shows them, the placement of a
// browsed item with them: the slot plays its own program again, and the
// bank lists everything it plays.
TEST(Preview, APlacementIsTakenBackWhenItsSlotEditorGoes) {
    for (Preview::Target const target : {Preview::Target::Slot, Preview::Target::Regions}) {
        SCOPED_TRACE(target == Preview::Target::Slot ? "a program in the slot" : "a wave in the anchor region");
        PreviewRig r;
        std::string const file =
            target == Preview::Target::Slot ? r.programFile() : transferfixture::soxWave(r.dir, "region.wav", 220, 0.2);
        QX::ProgramSlotRef const slot = r.bank().current->slots.front();
        QX::ProgramRef const own = slot->program;
        BankImage const before(r.bank());
        auto shown = std::make_unique<QX::Ui::SlotEditor>(r.editor(), slot);
        shown->regions.insert_at(0, true);
        r.preview.preload(true);
        r.preview.reset(target);
        r.preview.select(PreviewRig::item(file));
        ASSERT_TRUE(r.turnUntil([&] { return r.preview.placed(); }));

        shown.reset();
        EXPECT_FALSE(r.preview.placed());
        EXPECT_EQ(slot->program.get(), own.get()) << "the slot plays the browsed program";
        EXPECT_EQ(unlisted(r.bank()), "");
        EXPECT_EQ(BankImage(r.bank()).difference(before), "");
        EXPECT_EQ(r.queue().size(), 0u);
        ASSERT_TRUE(r.idle());
    }
}

} // namespace
