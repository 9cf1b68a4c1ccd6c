// What the wave editor shows: a note rendered by the demo instrument with
// its loop, crossfade, overlay, slices and a selection; the flags, the
// grid's steps, the slices' edges; the selection across wave changes; the
// peak data built in the background (and what a large wave shows until it
// is there); the pane's conversions and options; and the play cursors of
// the slot's voices and of the preview.
#include "tests/editor/views/waveeditorfixture.h"

#include "editor/waves/waveactions.h"
#include "plugin/uikit/asynctasks.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/loader.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"
#include "tests/editor/window/windowcheck.h"
#include "tests/ui/repaint.h"
#include "tests/ui/stripes.h"
#include "ui/scrollpane.h"
#include "ui/skin/skin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace waveeditorfixture;
namespace fs = std::filesystem;

float silent(unsigned, std::uint32_t) { return 0; }

// A note of the tree's demo instrument (its waves made with sox, as the
// demo makes them), played through an instance: E4 held for half a second,
// then a second of release and reverb.
std::vector<std::vector<float>> demoNote() {
    QX::DocumentSchemas::source([](const std::string& resource) {
        return qxtest::readFile(fs::path(QX_SOURCE_DIR) / "sampler/formats/schemas" / resource);
    });
    qxtest::TempDir dir;
    const fs::path demo = fs::path(QX_SOURCE_DIR) / "tools/demo";
    fs::create_directories(dir / "Samples");
    for (const char* file : {"DemoKeys.qxprog", "DemoKeys.qxperf"}) fs::copy_file(demo / file, dir / file);
    for (auto [name, hz] : {std::pair{"C3", "130.813"}, {"C4", "261.626"}, {"C5", "523.251"}})
        EXPECT_EQ(qxtest::runCommand({"sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1",
                                      (dir / "Samples" / (std::string(name) + ".wav")).string(), "synth", "2.5",
                                      "pluck", hz, "fade", "q", "0.003", "2.5", "0.3", "norm", "-3"}),
                  0);
    QX::DeferredWaveContext context;
    QX::Bank bank;
    QX::Loader loader(std::nullopt, bank, KRLib::FS::Paths(), context);
    const QX::LoadResult result =
        loader.load(QX::Bank::Item::Performance, KRLib::URL(KRLib::FS::Filename((dir / "DemoKeys.qxperf").string())));
    if (auto const* p = std::get_if<QX::PerformanceRef>(&result)) bank.current = *p;
    enginefixture::Rig rig(512, 44100);
    rig.q->bank(bank);
    rig.send({enginefixture::on(64, 110)});
    rig.renderSeconds(0.5);
    rig.send({enginefixture::off(64)});
    rig.renderSeconds(1.0);
    return {rig.left, rig.right};
}

bool isLoopFill(Rgba p) { return p.r > 200 && p.g > 200 && p.b + 30 < p.g; }
bool isSelection(Rgba p) { return p.b > 200 && p.r + 20 < p.b; }
bool isSliceFill(Rgba p) { return p.r > p.g + 8 && p.g > p.b + 8; }
bool isGrid(Rgba p) { return nearColor(p, Rgba{163, 163, 163, 255}, 12); }
bool isSliceLine(Rgba p) { return p.a > 0 && p.r < 150 && std::abs(int(p.r) - int(p.b)) < 10 && p.r > 90; }

int countInColumn(TestImage const& img, int x, int top, int bottom, bool (*pred)(Rgba)) {
    return countPixels(img, Rect(x, top, x + 1, bottom), pred);
}

} // namespace

TEST(WaveEditor, ShowsARenderedNoteWithItsLoopSlicesAndSelection) {
    const auto note = demoNote();
    ASSERT_GT(enginefixture::peak(note[0]), 0.05f);
    WaveSetup s(720);
    const auto frames = std::uint32_t(note[0].size());
    s.wave = makeTestWave(*s.rig.sines.context, frames, 2, [&](unsigned c, std::uint32_t i) { return note[c][i]; },
                          "mem:///demo-note.wav");
    s.frames = frames;
    s.show(s.wave);
    const std::uint32_t f = frames / 20;
    Loop loop("Sustain", 4 * f, 7 * f, LoopBase::Forward);
    loop.xfade = f / 2;
    s.loops({loop, Loop("Attack", 0, f, LoopBase::Slice), Loop("Body", f, 3 * f, LoopBase::Slice),
             Loop("Tail", 12 * f, 16 * f, LoopBase::Slice)},
            0);
    s.wave->info().start = f / 4;
    s.wave->info().end = 19 * f;
    s.view->reload(true);
    s.view->select(9 * f, 11 * f);
    s.pane->loop_overlay(true);
    s.win.run();
    const TestImage img = s.win.shot("waveeditor-demo-note");

    // Near the top, above the decayed note: the loop's tint inside the loop,
    // the selection's inside the selection, the slices' inside the slices.
    const double y = 6 * EditorView::EdgeGrip;
    EXPECT_TRUE(isLoopFill(pixelAt(img, s, 5.2 * f, y)));
    EXPECT_TRUE(isSelection(pixelAt(img, s, 10 * f, y)));
    EXPECT_TRUE(isSliceFill(pixelAt(img, s, 14 * f, y)));
    EXPECT_TRUE(isSliceFill(pixelAt(img, s, 2 * f, y)));
    EXPECT_FALSE(isSelection(pixelAt(img, s, 8 * f, y)));
    EXPECT_FALSE(isLoopFill(pixelAt(img, s, 8 * f, y)));
    // The Start flag lies right of its line, the End flag left of its own.
    const Point flag = s.view->flagSize();
    const Rect start = s.view->handle(EditorView::mark{Marker::Start});
    const Rect end = s.view->handle(EditorView::mark{Marker::End});
    EXPECT_NEAR(start.left, s.pane->pixelPos(f / 4), 1e-9);
    EXPECT_NEAR(end.right, s.pane->pixelPos(19 * f), 1e-9);
    EXPECT_NEAR(end.width(), flag.x, 1e-9);
    EXPECT_NEAR(end.height(), flag.y, 1e-9);
    // Above its label the flag's fill lies right of the Start line and
    // left of the End line, mirrored.
    const auto isFlag = [](Rgba p) { return p.b > p.r + 30 && p.b > 150 && p.g < 230; };
    const Point sl = s.view->localToFrame(start.topLeft()), er = s.view->localToFrame(end.topRight());
    const int tail = int(sl.y) + 1;
    EXPECT_TRUE(isFlag(img.at(int(sl.x) + 3, tail)));
    EXPECT_FALSE(isFlag(img.at(int(sl.x) - 3, tail)));
    EXPECT_TRUE(isFlag(img.at(int(er.x) - 3, tail)));
    EXPECT_FALSE(isFlag(img.at(int(er.x) + 3, tail)));
}

TEST(WaveEditor, TheGridStepFollowsThePixelsPerSecond) {
    struct Case {
        double spp;     // frames per pixel at 44.1 kHz
        double seconds; // the step
    };
    const Case cases[] = {{441, 2}, {300, 1}, {147, 0.5}, {44.1, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spp);
        WaveSetup s(640, 1, silent, c.spp);
        const TestImage img = s.win.shot("waveeditor-grid-" + std::to_string(int(c.spp)));
        const double u = 44100 / s.view->spp();
        const double step = c.seconds * u;
        const int row = 40;
        // No line at time 0; one at every step; none between.
        EXPECT_EQ(countInColumn(img, 1, row, row + 1, isGrid), 0);
        for (double x = step; x < s.view->visibleArea().width() - 2; x += step) {
            EXPECT_TRUE(isGrid(img.at(int(std::floor(x)), row))) << x;
            EXPECT_FALSE(isGrid(img.at(int(std::floor(x - step / 2)), row))) << x;
        }
    }
}

TEST(WaveEditor, SlicesDrawEdgesOnlyWhereTheyDoNotTouch) {
    WaveSetup s(640, 1, silent);
    s.pane->grid(false);
    const std::uint32_t n = s.frames;
    s.loops({Loop("A", 0, 10000, LoopBase::Slice), Loop("B", 10000, 20000, LoopBase::Slice),
             Loop("C", 25000, n, LoopBase::PinnedSlice)},
            3);
    const TestImage img = s.win.shot("waveeditor-slices");
    const int top = 20, bottom = 80;
    const auto column = [&](double frame) { return int(std::floor(s.at(frame).x - 0.5 * s.view->pps())); };
    struct Case {
        const char* what;
        double frame;
        bool edge;
    };
    const Case cases[] = {
        {"a first slice from frame 0 draws no start edge", 0, false},
        {"touching slices share the first one's end edge", 10000, true},
        {"an end before a gap is drawn", 20000, true},
        {"a start after a gap is drawn", 25000, true},
        {"inside a slice there is no edge", 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(countInColumn(img, column(c.frame), top, bottom, isSliceLine) > 0, c.edge);
    }
    // Without a current loop no loop is drawn, and every slice is filled.
    for (double frame : {5000.0, 15000.0, 40000.0}) {
        EXPECT_TRUE(isSliceFill(pixelAt(img, s, frame, 50))) << frame;
        EXPECT_FALSE(isLoopFill(pixelAt(img, s, frame, 50))) << frame;
    }
    // The current loop, a slice, is drawn as the loop and not as a slice.
    s.slot.loops.insert_at(1, true);
    s.win.run();
    const TestImage current = s.win.shot("waveeditor-slices-current");
    EXPECT_TRUE(isLoopFill(pixelAt(current, s, 15000, 50)));
    EXPECT_FALSE(isSliceFill(pixelAt(current, s, 15000, 50)));
    EXPECT_TRUE(isSliceFill(pixelAt(current, s, 5000, 50)));
}

TEST(WaveEditor, OnlyAnotherWaveClearsTheSelection) {
    WaveSetup s;
    s.view->select(1000, 2000);
    s.slot.waves.insert(s.wave, true);
    EXPECT_EQ(s.selection(), Range(1000, 2000));
    s.slot.waves.insert(s.rig.bank().waves.front(), true);
    EXPECT_FALSE(s.selection());
    EXPECT_EQ(s.view->wave().get(), s.rig.bank().waves.front().get());
    // A wave selection emptied shows nothing.
    s.slot.waves.clear();
    EXPECT_FALSE(s.view->wave());
    s.win.shot("waveeditor-no-wave");
}

TEST(WaveEditor, ALargeWaveShowsBuildingPeaksUntilItsPeakDataArrivesAndIsKept) {
    qxtest::TempDir dir;
    WaveSetup s;
    // 16-bit mono: 3,000,000 frames make a file of six million bytes.
    const fs::path file = dir / "large.wav";
    auto large = modelfixture::fileWave(*s.rig.sines.context, file, modelfixture::Note{3000000, 1, 60});
    ASSERT_GT(large->size(), EditorView::LargeFile);
    s.show(large);
    ASSERT_TRUE(s.view->dontDraw());
    const TestImage waiting = s.win.shot("waveeditor-building-peaks");
    const Rect seen = s.view->localToFrame(s.view->visibleArea());
    const Point c = seen.center();
    EXPECT_GT(countPixels(waiting, Rect(c.x - 60, c.y - 8, c.x + 60, c.y + 8), isGrid), 10);
    EXPECT_EQ(countPixels(waiting, Rect(seen.left, seen.top, seen.right, seen.bottom),
                          [](Rgba p) { return p.r > 170 && p.b < 110 && p.a > 0; }),
              0);

    ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return large->peaks() != nullptr; }));
    s.win.run();
    EXPECT_FALSE(s.view->dontDraw());
    EXPECT_EQ(s.view->zoomH(), 0);
    const TestImage drawn = s.win.shot("waveeditor-peaks-built");
    EXPECT_GT(countPixels(drawn, seen, [](Rgba p) { return p.r > 170 && p.b < 110 && p.a > 0; }), 1000);
    const std::string peakFile = s.rig.editor().peaks_path(large->url, false);
    ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return fs::is_regular_file(peakFile); }));

    // The same file opened again finds its peak data at once.
    auto again = KRLib::make_ref<QX::Wave>(large->url, *s.rig.sines.context);
    s.show(again);
    EXPECT_TRUE(again->peaks());
    EXPECT_FALSE(s.view->dontDraw());
}

TEST(WaveEditor, APeakBuildThatEndsAfterItsViewIsGoneChangesNothing) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        editorfixture::EditorRig rig;
        QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
        auto w = makeTestWave(*rig.sines.context, 48000, 1, tone, "mem:///unseen.wav");
        rig.bank().add(w);
        slot.waves.reset(rig.bank().waves);
        slot.waves.insert(w, true);
        auto pane = KRLib::make_ref<WaveEditor>(slot);
        EXPECT_FALSE(w->peaks());
        if (!keep) pane = nullptr;
        ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return rig.editor().tasks().pending() == 0; }));
        EXPECT_EQ(bool(w->peaks()), keep);
    }
}

TEST(WaveEditor, ThePaneConvertsBetweenPixelsAndFrames) {
    WaveSetup s;
    for (const int zoom : {0, 3, 12}) {
        SCOPED_TRACE(zoom);
        s.pane->zoom(zoom - s.view->zoomH(), 0);
        s.win.run();
        const double left = s.view->area().left;
        for (double x : {left, left + 0.3, left + 17.5, left + 213.9, left + 600.2}) {
            const std::uint32_t f = s.pane->samplePos(x);
            const double back = s.pane->pixelPos(f);
            EXPECT_LE(back, x + 1e-9);
            EXPECT_LT(x - back, s.view->pps() + 1e-9);
        }
    }
    EXPECT_EQ(s.view->zoomH(), 12);
    EXPECT_GT(s.view->pps(), 1);
}

TEST(WaveEditor, OptionsRepaintOnlyWhenTheyChange) {
    WaveSetup s;
    s.loops({}, 0);
    int const before = s.view->invalidations();
    // No loop selected: the overlay changes but nothing is repainted.
    s.pane->loop_overlay(true);
    EXPECT_TRUE(s.pane->loop_overlay());
    EXPECT_EQ(s.view->invalidations(), before);
    EXPECT_TRUE(s.pane->grid());
    s.pane->grid(true);
    EXPECT_EQ(s.view->invalidations(), before);
    s.pane->grid(false);
    s.pane->grid(false);
    EXPECT_EQ(s.view->invalidations(), before + 1);
    EXPECT_FALSE(s.pane->grid());
    // With a loop the overlay repaints.
    s.loops({Loop("L", 10000, 20000, LoopBase::Forward)});
    int const looped = s.view->invalidations();
    s.pane->loop_overlay(false);
    EXPECT_EQ(s.view->invalidations(), looped + 1);
}

TEST(WaveEditor, PlayCursorsShowTheSlotsVoicesAndThePreview) {
    WaveSetup s;
    {
        std::lock_guard lock(s.rig.q->processLock);
        QX::RegionRef const region = s.slot.program().groups.front()->regions.front();
        region->wave(s.wave);
    }
    EXPECT_TRUE(s.view->playing().empty());
    s.rig.send({enginefixture::on(30, 127)});
    s.rig.render(4);
    const auto voices = s.view->playing();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_GT(voices[0], 0u);
    s.slot.begin_preview(s.wave, {}, Range(30000, s.frames));
    s.rig.render(2);
    const auto both = s.view->playing();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_GE(both.back(), 30000u);
    s.view->onIdle();
    const TestImage img = s.win.shot("waveeditor-play-cursors");
    const auto isCursor = [](Rgba p) { return p.r > 150 && p.g < 110 && p.b < 110; };
    const int x = int(s.at(both.back()).x);
    EXPECT_GT(countPixels(img, Rect(x - 1, 0, x + 2, WaveSetup::Height - 20), isCursor), 10);
    s.slot.kill_preview();
}

TEST(WaveEditor, TheZoomButtonsScaleTheViewAroundWhatIsInView) {
    WaveSetup s;
    const double visible = s.view->visibleArea().width();
    const double pps = s.view->pps();
    const auto centreFrame = [&] { return s.pane->samplePos(s.view->visibleArea().center().x); };
    const auto button = [&](KRUi::Component* b) { return b->localToFrame(b->area()).center(); };
    struct Case {
        bool horizontal, in;
        std::int32_t zoomH, zoomV;
    };
    const Case cases[] = {
        {true, true, 1, 0}, {true, true, 2, 0}, {false, true, 2, 1}, {true, false, 1, 1}, {true, false, 0, 1},
        {true, false, 0, 1}, {false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::uint32_t before = centreFrame();
        s.win.click(button(c.in ? s.pane->zoomIn(c.horizontal) : s.pane->zoomOut(c.horizontal)));
        s.win.run();
        EXPECT_EQ(s.view->zoomH(), c.zoomH);
        EXPECT_EQ(s.view->zoomV(), c.zoomV);
        EXPECT_DOUBLE_EQ(s.view->pps(), pps * std::ldexp(1.0, c.zoomH));
        EXPECT_NEAR(s.view->area().width(), visible * std::ldexp(1.0, c.zoomH), 1);
        // The frame in the middle of the pane stays there, to a pixel.
        EXPECT_NEAR(double(centreFrame()), double(before), 2 * s.view->spp());
        if (c.zoomH == 2 && c.zoomV == 1) s.win.shot("waveeditor-zoomed");
    }
}

TEST(WaveEditor, ARestoredZoomAndScrollPositionHoldForTheWaveShownWhileTheWindowRestores) {
    auto const keep = [](WaveSetup& s) {
        s.pane->tag(KRUi::Tag(KRLib::make_fourcc("WAED")));
        static_cast<KRUi::Component&>(*s.pane).saveable(true);
    };
    auto const clickOn = [](WaveSetup& s, KRUi::Component* c) {
        s.win.click(c->localToFrame(c->area()).center());
        s.win.run();
    };
    std::vector<std::uint8_t> saved, pane;
    {
        WaveSetup s;
        keep(s);
        for (int i = 0; i < 2; ++i) clickOn(s, s.pane->zoomIn(true));
        clickOn(s, s.pane->zoomIn(false));
        s.view->makeVisible(Rect(s.view->area().left + 1500, 0, s.view->area().left + 1510, 10));
        s.win.run();
        ASSERT_EQ(s.view->zoomH(), 2);
        ASSERT_LT(s.view->area().left, -800.0) << "scrolled";
        saved = s.win.frame->saveBlob();
        pane = s.pane->save_state();
    }
    WaveSetup s;
    keep(s);
    s.win.frame->restoreBlob(saved);
    // A list restoring its selection after the pane: the wave goes and
    // comes back within the same turn.
    s.slot.waves.clear();
    s.slot.waves.insert(s.wave, true);
    s.win.run();
    EXPECT_EQ(s.view->zoomH(), 2);
    EXPECT_EQ(s.view->zoomV(), 1);
    EXPECT_EQ(s.pane->save_state(), pane);

    // Once the window has restored, another wave starts unzoomed, and so
    // does the first one shown again.
    auto other = makeTestWave(*s.rig.sines.context, s.frames, 1, tone, "mem:///other.wav");
    s.show(other);
    EXPECT_EQ(s.view->zoomH(), 0);
    EXPECT_EQ(s.view->zoomV(), 0);
    s.show(s.wave);
    EXPECT_EQ(s.view->zoomH(), 0);
}

TEST(WaveEditor, TheMiddleButtonPansAZoomedView) {
    WaveSetup s;
    s.pane->zoom(2, 0);
    s.win.run();
    const double left = s.view->area().left;
    Point p = s.view->localToFrame(s.view->visibleArea().center());
    s.win.move(p);
    s.win.press(p, 0, appkit::Driver::Middle);
    for (int i = 0; i < 4; ++i) {
        s.win.clock.advance(0.01);
        p = p + Point(-30, 0);
        s.win.driver.dragTo(s.win.window, NSMakePoint(p.x, p.y), appkit::Driver::Middle);
        s.win.run();
    }
    // The wave follows the hand.
    EXPECT_NEAR(s.view->area().left, left - 120, 1);
    s.win.release(p, 0, appkit::Driver::Middle);
    s.win.driver.run(3.0);
    EXPECT_LT(s.view->area().left, left - 120);
    // Panning is no edit and selects nothing.
    EXPECT_FALSE(s.selection());
}

TEST(WaveEditor, ProcessedAudioGetsNewPeakData) {
    WaveSetup s;
    // Zoomed out the drawer made peak data while it painted.
    ASSERT_TRUE(s.wave->peaks());
    s.view->select(1000, 2000);
    QX::Ui::boostWave(s.slot, 0.5f);
    EXPECT_EQ(s.wave->info().frames, s.frames);
    ASSERT_TRUE(editorfixture::turnIdleUntil([&] { return s.rig.editor().tasks().pending() == 0; }));
    ASSERT_TRUE(s.wave->peaks());
    const auto level = s.wave->peaks()->front();
    float top = 0;
    for (auto const* p = level.begin; p != level.end; ++p) top = std::max(top, p->max);
    EXPECT_NEAR(top, 0.35f, 0.01f);
    // The selection stays within the wave.
    EXPECT_EQ(s.selection(), Range(1000, 2000));
    s.win.shot("waveeditor-processed");
}

TEST(WaveEditor, TheLoopOverlayShowsTheFramesBeyondTheOtherEndOfTheLoop) {
    // Silence but for a burst just before the loop's end.
    WaveSetup s(640, 1, [](unsigned, std::uint32_t i) {
        return i >= 28000 && i < 30000 ? float(0.9 * std::sin(2 * std::numbers::pi * i / 50.0)) : 0.0f;
    });
    s.pane->grid(false);
    s.loops({Loop("Loop", 20000, 30000, LoopBase::Forward)});
    const auto isOverlay = [](Rgba p) { return p.b > p.r + 8 && p.r < 225; };
    const auto overlayIn = [&](TestImage const& img, double from, double to) {
        const Point a = s.at(from, 20), b = s.at(to, 60);
        return countPixels(img, Rect(a.x, a.y, b.x, b.y), isOverlay);
    };
    const TestImage plain = s.win.shot("waveeditor-overlay-off");
    EXPECT_EQ(overlayIn(plain, 17000, 20000), 0);
    s.pane->loop_overlay(true);
    s.win.run();
    const TestImage overlaid = s.win.shot("waveeditor-overlay-on");
    // Left of the loop's middle the wave is drawn again one loop length to
    // the left, so that before the loop's start lie the frames before its
    // end: the burst. Right of the middle it is drawn one loop length to
    // the right: after the loop's end come the silent frames after its
    // start, and the burst only a loop length later.
    EXPECT_GT(overlayIn(overlaid, 18000, 20000), 40);
    EXPECT_EQ(overlayIn(overlaid, 10000, 17800), 0);
    EXPECT_EQ(overlayIn(overlaid, 30200, 37800), 0);
    EXPECT_GT(overlayIn(overlaid, 38000, 40000), 40);

    // Zoomed in on the loop's start, with its end far out of view.
    s.pane->zoom(3, 0);
    s.win.run();
    s.view->makeVisible(Rect(s.pane->pixelPos(17000), 0, s.pane->pixelPos(21000), 10));
    s.win.run();
    ASSERT_LT(s.view->localToFrame(Point(s.pane->pixelPos(30000), 0)).x, s.win.size.x * 2);
    ASSERT_GT(s.view->localToFrame(Point(s.pane->pixelPos(30000), 0)).x, s.win.size.x);
    const TestImage zoomed = s.win.shot("waveeditor-overlay-zoomed");
    EXPECT_GT(overlayIn(zoomed, 18000, 20000), 40 * 8);
    EXPECT_EQ(overlayIn(zoomed, 17000, 17900), 0);
}

// The pane in a column under a fixed control, as the wave panel holds it,
// at the column's least height: three zoom steps make the view wider and
// the pane scrolls it, while the pane and the column ask for no more width
// than before, and the view shows both lanes of a stereo wave whole, top to
// bottom.
TEST(WaveEditor, ZoomingScrollsInsideThePaneAndNeverWidensWhatHoldsIt) {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    WidgetWindow win(Point(700, 320));
    auto column = KRLib::make_ref<KRUi::Panel>(KRLib::make_ref<KRUi::StackLayout>(KRUi::Align(0x200 | 9), 5,
                                                                                  Point(5, 5)));
    auto pane = KRLib::make_ref<WaveEditor>(slot);
    column->addChild(KRLib::make_ref<KRUi::Label>("Wave"));
    column->addChild(pane);
    win.put(column, Rect(0, 0, 700, 320));
    win.open();
    win.run();
    column->area(Rect(0, 0, 700, column->cachedMinimalSize().y), true, true);
    win.run();
    auto wave = makeTestWave(*rig.sines.context, 200000, 2, tone, "mem:///zoomed.wav");
    {
        std::lock_guard lock(rig.q->processLock);
        rig.bank().add(wave);
    }
    slot.waves.reset(rig.bank().waves);
    slot.waves.insert(wave, true);
    win.run();
    EditorView& view = pane->view();
    double const paneWidth = pane->cachedMinimalSize().x;
    double const columnWidth = column->cachedMinimalSize().x;
    double const shown = view.area().width();
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        win.click(pane->zoomIn(true)->localToFrame(pane->zoomIn(true)->area()).center());
        win.run();
        EXPECT_EQ(view.zoomH(), step);
        EXPECT_NEAR(view.area().width(), shown * std::ldexp(1.0, step), 1);
        EXPECT_EQ(pane->cachedMinimalSize().x, paneWidth);
        EXPECT_EQ(column->cachedMinimalSize().x, columnWidth);
        EXPECT_LE(pane->area().right, column->area().right);
        // The whole height of the view is in sight: no lane is cut.
        Rect const seen = view.visibleArea();
        EXPECT_EQ(seen.top, view.area().top);
        EXPECT_EQ(seen.height(), view.area().height());
    }
    win.shot("waveeditor-zoomed-in-a-column");
}

// Under the product's look the time ruler's numbers read at 4.5 to 1 or
// better on the view's ground, and a view with no wave says what to do.
TEST(WaveEditor, TheRulerReadsAndAnEmptyViewSaysWhatToDo) {
    WaveSetup s(640, 1, silent, 147);
    std::string const file = std::string(QX_BUNDLE_DIR) + "/Contents/Resources/default.skin";
    KRLib::make_ref<KRUi::Skin>(KRLib::URL(KRLib::FS::Filename(file)))->apply(*s.win.frame);
    s.win.skinnedShots = false;
    Rect const a = s.view->localToFrame(s.view->visibleArea());
    TestImage const ruled = s.win.shot("waveeditor-ruler");
    windowcheck::Ink const numbers = windowcheck::inkIn(ruled, Rect(a.left, a.bottom - 18, a.right, a.bottom));
    EXPECT_GT(numbers.pixels, 20) << "no numbers along the ruler";
    EXPECT_GE(numbers.contrast, windowcheck::TextContrast);

    s.slot.waves.clear();
    s.win.run();
    TestImage const empty = s.win.shot("waveeditor-no-wave");
    double const middle = (a.top + a.bottom) / 2;
    windowcheck::Ink const hint = windowcheck::inkIn(empty, Rect(a.left, middle - 12, a.right, middle + 12));
    EXPECT_GT(hint.pixels, 40) << "the empty view says nothing";
    EXPECT_GE(hint.contrast, windowcheck::TextContrast);
}

// With no wave there is no time to measure: the empty view draws no ruler,
// whose seconds belonged to nothing and whose lines ran through its hint.
TEST(WaveEditor, AnEmptyViewDrawsNoRuler) {
    WaveSetup s(640, 1, silent, 147);
    std::string const file = std::string(QX_BUNDLE_DIR) + "/Contents/Resources/default.skin";
    KRLib::make_ref<KRUi::Skin>(KRLib::URL(KRLib::FS::Filename(file)))->apply(*s.win.frame);
    s.win.skinnedShots = false;
    ASSERT_TRUE(s.pane->grid());
    s.slot.waves.clear();
    s.win.run();
    Rect const a = s.view->localToFrame(s.view->visibleArea());
    TestImage const empty = s.win.shot("waveeditor-no-wave-no-ruler");
    double const middle = (a.top + a.bottom) / 2;
    struct Band {
        char const* what;
        Rect r;
    } const bands[] = {
        {"numbers along the bottom", Rect(a.left, a.bottom - 18, a.right, a.bottom)},
        {"lines above the hint", Rect(a.left, a.top, a.right, middle - 14)},
        {"lines below the hint", Rect(a.left, middle + 14, a.right, a.bottom - 18)},
    };
    for (Band const& b : bands) EXPECT_EQ(windowcheck::inkIn(empty, b.r).pixels, 0) << b.what;
    EXPECT_GT(windowcheck::inkIn(empty, Rect(a.left, middle - 12, a.right, middle + 12)).pixels, 40)
        << "the empty view says nothing";
}

// In the slot column the pane scrolls with the rest: the word of an empty
// view stays in the middle of what shows of it, and no copy of it stays
// where the middle was.
TEST(WaveEditor, ScrolledWithTheColumnAnEmptyViewsWordStaysInTheMiddleAlone) {
    editorfixture::EditorRig rig;
    QX::Ui::SlotEditor slot{rig.editor(), rig.bank().current->slots.front()};
    slot.waves.clear();
    WidgetWindow win{Point(640, 200)};
    auto pane = KRLib::make_ref<WaveEditor>(slot);
    auto column = KRLib::make_ref<Stripes>(Point(640, 1000));
    column->addChild(pane);
    auto& scroller = win.put(KRLib::make_ref<KRUi::ScrollPane>(column, KRUi::StyleFlags(0x2)), Rect(0, 0, 640, 200));
    win.open();
    pane->area(Rect(0, 300, 620, 550), true, true);
    win.run();
    for (long long to : {250, 290, 330, 300}) {
        SCOPED_TRACE(to);
        scroller.viewport().vertical()->typeValue(to);
        win.run();
        EXPECT_EQ(differingPixels(windowPixels(win.window), wholeRepaint(*win.frame, win.size), 0), 0);
    }
    win.shot("waveeditor-scrolled-empty");
}
