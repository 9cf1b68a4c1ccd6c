// Mappings and regions: loop choice, memory or disk by length, the loaded
// head of a streamed wave, root overrides and baking them, bound updates
// with their fades, and the level across a fade.
#include <gtest/gtest.h>

#include "sampler/droplayout.h"
#include "sampler/mapping.h"
#include "sampler/region.h"
#include "sampler/wave.h"
#include "sampler/wavematrix.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

using modelfixture::Note;
using Mode = QX::Mapping::Mode;
using ZEZuvu::Wave::Loop;
using ZEZuvu::Wave::LoopBase;
// Maps waves and wave matrices, moves the mappings through their setters and reads back mode,
// loaded range, root and loops. The fixture's context sets the buffer size that decides whether a
// wave streams and how much of it is loaded. Each wave is built from a Note, whose fields in order
// are frames, channels, root, fine and loops. The last tests need no wave and work on a region's
// bounds and fades alone.
constexpr std::size_t npos = QX::Mapping::npos;

struct MappingTest : ::testing::Test {
    // The size counts frames. It is the length of the head a streamed mapping loads, and a wave
    // must be longer than twice this, 8192 frames, to stream in automatic mode.
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>(4096);
    qxtest::TempDir dir;

    KRLib::Ref<QX::Wave> wave(const Note& n = {}) { return modelfixture::memoryWave(*context, n); }
    // Opened for streaming: the context's threshold is lowered while it opens.
    KRLib::Ref<QX::Wave> streamed(const std::string& name, Note n) {
        // With 64 in force even a wave of 6000 frames opens for streaming. The size has to be back
        // at 4096 before a mapping is built, because the mapping makes its own decision from it.
        context->setBufferSize(64);
        auto w = modelfixture::fileWave(*context, dir / name, n);
        context->setBufferSize(4096);
        return w;
    }
    static QX::Mapping::Mapped of(const KRLib::Ref<QX::Wave>& w) {
        // The variant's alternative is picked by number, so the enum value must match the position
        // of the wave reference in Mapped.
        return QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>, w);
    }
    static QX::Mapping::Mapped of(const KRLib::Ref<QX::WaveMatrix>& m) {
        return QX::Mapping::Mapped(std::in_place_index<QX::Mapping::MatrixType>, m);
    }
};

TEST_F(MappingTest, TheFirstLoopIsChosenUnlessItIsASliceOutsideSliceMode) {
    struct Case {
        std::vector<Loop> loops;
        Mode mode;
        std::size_t loop;
    };
    const Loop forward("f", 10, 500, LoopBase::Forward), slice("s", 0, 100, LoopBase::Slice);
    // npos means no loop. A lone slice gives npos in RAM mode, while in slice mode the slice at 0
    // wins over the forward loop behind it. The release loop starts out the same as the sustain
    // loop.
    for (const Case& c : {Case{{}, Mode::RAM, npos}, Case{{forward}, Mode::RAM, 0}, Case{{slice}, Mode::RAM, npos},
                          Case{{slice, forward}, Mode::Slice, 0}}) {
        QX::Mapping m(of(wave(Note{1000, 1, -1, 0, c.loops})), c.mode);
        EXPECT_EQ(m.loop(), c.loop);
        EXPECT_EQ(m.release(), c.loop);
    }
    // Indices given to the constructor replace the automatic choice. The wave has one loop, so 5
    // points past the end, and it stays that way until normalize or another wave brings it into
    // range.
    QX::Mapping given(of(wave(Note{1000, 1, -1, 0, {forward}})), Mode::RAM, std::nullopt, 0, 5);
    EXPECT_EQ(given.release(), 5u) << "stored unchecked";
}

TEST_F(MappingTest, AutomaticModeStreamsOnlyWavesLongerThanTwiceTheBuffer) {
    struct Case {
        std::uint32_t frames;
        bool streamedFile;
        Mode mode;
        std::uint32_t loaded;
    };
    // 100000 frames exceed 8192, so only the head of 4096 is loaded. 6000 do not, so the wave is
    // held whole even though its file was opened for streaming.
    for (const Case& c : {Case{100000, true, Mode::DFD, 4096}, Case{6000, true, Mode::RAM, 6000},
                          Case{6000, false, Mode::RAM, 6000}}) {
        auto w = c.streamedFile ? streamed("a" + std::to_string(c.frames) + ".wav", Note{c.frames}) : wave(Note{c.frames});
        QX::Mapping m(of(w), Mode::Auto);
        EXPECT_EQ(m.mode(), c.mode) << c.frames;
        ASSERT_TRUE(m.buffer());
        EXPECT_EQ(m.buffer()->frames, c.loaded);
    }
}

TEST_F(MappingTest, AStreamedMappingLoadsTheHeadOfItsPlayDirection) {
    auto w = streamed("long.wav", Note{100000});
    w->info().start = 1000;
    w->info().end = 50000;
    QX::Mapping m(of(w), Mode::DFD);
    ASSERT_EQ(m.mode(), Mode::DFD);
    // The head begins at the wave's start, not at frame 0: 1000 + 4096 = 5096.
    EXPECT_EQ(m.buffer()->range(), ZEZuvu::Wave::Range(1000, 5096));
    m.reverse(true);
    // Played in reverse, the first frames needed are the last ones before the end: 50000 - 4096 =
    // 45904.
    EXPECT_EQ(m.buffer()->range(), ZEZuvu::Wave::Range(45904, 50000));
    m.mode(Mode::RAM);
    // In RAM mode start and end do not narrow the range; the whole wave is loaded.
    EXPECT_EQ(m.buffer()->range(), ZEZuvu::Wave::Range(0, 100000));
    m.mode(Mode::DFD);
    m.wave(wave(Note{100000}));
    EXPECT_EQ(m.mode(), Mode::RAM) << "a wave in memory cannot stream";

    // The wave itself changes under a streamed mapping (an edit of the wave
    // the mapping's own undo step knows nothing of): the mapping plays it
    // whole from memory while it cannot stream, keeps the mode it is stored
    // with, and streams from its head again once the wave can.
    QX::Mapping head(of(w), Mode::DFD);
    ASSERT_EQ(head.mode(), Mode::DFD);
    // mode() is the stored choice and dfd() what is possible now. Giving the mapping another wave,
    // as above, changes the stored mode; reloading after the same wave has changed must leave it
    // at DFD.
    auto const reloaded = [&](char const* what, bool streams, ZEZuvu::Wave::Range range) {
        head.initBuffer();
        EXPECT_EQ(w->streamable(), streams) << what;
        EXPECT_EQ(head.mode(), Mode::DFD) << what;
        EXPECT_EQ(head.dfd(), streams) << what << ": a voice streams only from a wave that can";
        EXPECT_EQ(head.buffer()->range(), range) << what;
    };
    // The played part is now exactly one buffer long, so nothing is left to stream after the head.
    w->info().end = 1000 + 4096;
    reloaded("played over no more than the head", false, ZEZuvu::Wave::Range(0, 100000));
    w->info().end = 50000;
    reloaded("played long again", true, ZEZuvu::Wave::Range(1000, 5096));
    // A processing step gives it audio that lives in memory.
    w->source(std::make_shared<ZEZuvu::Wave::RamSource>(w->info(), w->load(0, w->info().frames)));
    reloaded("processed in place", false, ZEZuvu::Wave::Range(0, 100000));
}

TEST_F(MappingTest, MappingsOfTheSameRangeShareTheirBuffer) {
    auto w = wave(Note{3000});
    QX::Mapping a(of(w), Mode::RAM), b(of(w), Mode::RAM);
    EXPECT_EQ(a.buffer().get(), b.buffer().get());
    EXPECT_TRUE(a == b);
    // Pan has no part in the choice of buffer but does count in the comparison.
    b.pan = 0.5f;
    EXPECT_FALSE(a == b);
}

TEST_F(MappingTest, CopyAssignmentReleasesTheOldBufferOnlyWhenItChanges) {
    auto w = wave(Note{3000}), other = wave(Note{2000});
    QX::Mapping a(of(w), Mode::RAM), same(of(w), Mode::RAM);
    // Both hold the same buffer, so nothing may be handed to the context here.
    a = same;
    EXPECT_EQ(context->pending(), 0u);
    {
        QX::Mapping b(of(other), Mode::RAM);
        a = b;
    }
    EXPECT_EQ(context->pending(), 0u) << "the old buffer is still held by `same`";
    // This drops the last reference to the buffer of 3000 frames. It goes to the context's pending
    // list instead of being freed on the spot.
    same = a;
    EXPECT_EQ(context->pending(), 1u) << "the last reference went to the context";
}

TEST_F(MappingTest, ARootEqualToTheWavesOwnLeavesNoOverride) {
    auto w = wave(Note{1000, 1, 60, 10});
    QX::Mapping m(of(w), Mode::RAM);
    m.root(ZEZuvu::Wave::RootInfo{62, 0});
    EXPECT_TRUE(m.hasRootOverride());
    EXPECT_EQ(m.root(), 62);
    // Root and fine both match the wave's 60 and 10, so the override is dropped rather than stored
    // as a duplicate.
    m.root(ZEZuvu::Wave::RootInfo{60, 10});
    EXPECT_FALSE(m.hasRootOverride());
    // The fine tune is limited to 50 cents, and below, any root under -1 becomes -1, which means
    // no pitch.
    m.fine(70);
    EXPECT_EQ(m.fine(), 50);
    m.root(-5);
    EXPECT_EQ(m.root(), -1);
    EXPECT_FALSE(m.hasPitch());

    QX::Mapping onMatrix(of(KRLib::make_ref<QX::WaveMatrix>()), Mode::RAM);
    onMatrix.root(ZEZuvu::Wave::RootInfo{-1, 0});
    EXPECT_TRUE(onMatrix.hasRootOverride()) << "a matrix mapping always keeps it";
}

TEST_F(MappingTest, RegionsFromDropSourcesTakeTheirRootAsOverrideOnlyWhenMoved) {
    auto w = wave(Note{1000, 1, 60, 7});
    QX::MapSource same(w.get());
    QX::Region plain(same, Mode::RAM);
    EXPECT_FALSE(plain.hasRootOverride());
    EXPECT_EQ(plain.bounds, (ZEZuvu::Midi::Bounds{0, 0, 127, 127}));

    QX::MapSource moved(w.get());
    // Only the root is moved. The fine tune of 7 was taken from the wave when the source was built
    // and has to survive.
    moved.root.root = 48;
    moved.bounds = {40, 0, 50, 127};
    QX::Region shifted(moved, Mode::RAM);
    ASSERT_TRUE(shifted.hasRootOverride());
    EXPECT_EQ(shifted.rootInfo().root, 48);
    EXPECT_EQ(shifted.rootInfo().fine, 7);
    // Fade equal to bounds means no fade at all, which is how a dropped region starts.
    EXPECT_EQ(shifted.fade, moved.bounds);
    // Counts w and the two regions. The two drop sources are still alive but add no reference, so
    // they must not outlive the item they point to.
    EXPECT_EQ(w->refcount(), 3) << "regions hold the item themselves";

    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    QX::Region ofMatrix(QX::MapSource(matrix.get()), Mode::RAM);
    ASSERT_TRUE(ofMatrix.hasRootOverride());
    EXPECT_EQ(ofMatrix.rootInfo().root, -1);
    EXPECT_EQ(ofMatrix.type(), QX::Mapping::MatrixType);

    try {
        // A source that holds a number instead of an item cannot become a region.
        QX::Region refused(QX::MapSource(std::uint64_t(3)), Mode::RAM);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "should not reach");
    }
}

TEST_F(MappingTest, BakingWritesTheOverrideIntoTheWaveAndCountsTheChange) {
    auto w = wave(Note{1000, 1, 50, 0});
    w->reset();
    QX::Mapping m(of(w), Mode::RAM);
    // Sets the mapping's mark after construction, as was done for the wave, so that the changes
    // seen below come from baking and the root.
    m.reset();
    m.root(ZEZuvu::Wave::RootInfo{60, 10});
    m.bakeRootOverride();
    EXPECT_EQ(w->info().root, 60);
    EXPECT_EQ(w->info().fine, 10);
    EXPECT_FALSE(m.hasRootOverride());
    EXPECT_NE(m.modcount(), 0u);
    // The qualified call asks only the mapping's own counter. The plain modified() also asks the
    // wave, which has changed as well, and would prove nothing here.
    EXPECT_TRUE(m.KRLib::ModCounted::modified()) << "the mapping itself changed";
    EXPECT_NE(w->modcount(), 0u) << "and so did the wave";

    // A mapping without a wave must keep its override: the none wave is shared, and writing a root
    // into it would reach every user of it.
    QX::Mapping none;
    none.root(ZEZuvu::Wave::RootInfo{60, 10});
    none.bakeRootOverride();
    EXPECT_TRUE(none.hasRootOverride()) << "nothing to bake into";
    EXPECT_EQ(QX::Wave::none()->info().root, -1);
}

TEST_F(MappingTest, BakingAMatrixMappingBakesEveryCellWithAWave) {
    auto a = wave(Note{1000, 1, 40}), b = wave(Note{1000, 1, 45});
    auto matrix = KRLib::make_ref<QX::WaveMatrix>();
    // Two inserts give three columns. The third gets no wave and shows what baking does to an
    // empty cell.
    matrix->xinsert(64);
    matrix->xinsert(100);
    matrix->cell(0, 0).wave(a);
    matrix->cell(1, 0).wave(b);
    QX::Mapping m(of(matrix), Mode::RAM);
    m.root(ZEZuvu::Wave::RootInfo{60, 10});
    m.bakeRootOverride();
    for (const auto& w : {a, b}) {
        EXPECT_EQ(w->info().root, 60);
        EXPECT_EQ(w->info().fine, 10);
    }
    EXPECT_FALSE(matrix->cell(0, 0).hasRootOverride());
    EXPECT_FALSE(matrix->cell(1, 0).hasRootOverride());
    ASSERT_TRUE(matrix->cell(2, 0).hasRootOverride()) << "the none wave keeps what root gave it";
    EXPECT_EQ(matrix->cell(2, 0).rootInfo().root, 60);
    EXPECT_FALSE(m.hasRootOverride());
}

TEST_F(MappingTest, NormalizeClampsLoopIndicesAndFoldsTheFineTune) {
    const Loop l("l", 0, 10, LoopBase::Forward);
    QX::Mapping m(of(wave(Note{1000, 1, 60, 0, {l, l, l}})), Mode::RAM, std::nullopt, 7, 9);
    // Three loops make 2 the last valid index, so 7 and 9 both become 2. The wave without loops
    // below has no index to clamp to and keeps its 7.
    m.normalize(false);
    EXPECT_EQ(m.loop(), 2u);
    EXPECT_EQ(m.release(), 2u);
    QX::Mapping bare(of(wave()), Mode::RAM, std::nullopt, 7);
    bare.normalize(false);
    EXPECT_EQ(bare.loop(), 7u);

    const Loop s("cut", 0, 10, LoopBase::Slice);
    QX::Mapping sliced(of(wave(Note{1000, 1, 60, 0, {s}})), Mode::RAM, std::nullopt, 0);
    // Passing true turns the RAM mapping into a slice mapping, because its chosen loop is a slice,
    // and clears the release loop.
    sliced.normalize(true);
    EXPECT_EQ(sliced.mode(), Mode::Slice);
    EXPECT_EQ(sliced.release(), npos);
    sliced.wave()->name = "drums";
    EXPECT_EQ(sliced.name(), "drums # cut");

    QX::Mapping tuned(of(wave(Note{1000, 1, 60, 0})), Mode::RAM);
    // Unlike fine(), this setter takes 100 cents as given. The fold has to come before the
    // comparison with the wave's root, since 59 and 100 do not equal 60 and 0 as stored.
    tuned.root(ZEZuvu::Wave::RootInfo{59, 100});
    tuned.normalize(false);
    EXPECT_FALSE(tuned.hasRootOverride()) << "59 + 100 cents is the wave's own 60";
}

// A mapping given another wave keeps its loop choices within that wave's
// loops, as a document read gives them; a wave without loops, or no loop
// chosen, leaves the choice as it is.
TEST_F(MappingTest, AnotherWaveKeepsTheLoopChoicesWithinItsLoops) {
    const Loop l("l", 0, 10, LoopBase::Forward);
    struct Case {
        std::vector<Loop> loops;
        std::size_t loop, release;
        std::size_t expectedLoop, expectedRelease;
    };
    for (const Case& c : {Case{{l}, 1, 1, 0, 0}, Case{{l, l}, 1, 0, 1, 0}, Case{{}, 1, 1, 1, 1},
                          Case{{l}, npos, 2, npos, 0}}) {
        QX::Mapping m(of(wave(Note{1000, 1, 60, 0, {l, l, l}})), Mode::RAM, std::nullopt, c.loop, c.release);
        m.wave(wave(Note{1000, 1, 60, 0, c.loops}));
        EXPECT_EQ(m.loop(), c.expectedLoop) << c.loops.size() << " loops";
        EXPECT_EQ(m.release(), c.expectedRelease) << c.loops.size() << " loops";
        QX::Mapping read(m);
        // Must change nothing: setting a wave already leaves the indices where normalize would put
        // them.
        read.normalize(false);
        EXPECT_EQ(read.loop(), m.loop()) << "as a document read gives it";
        EXPECT_EQ(read.release(), m.release());
    }
}

TEST_F(MappingTest, ModifiedAsksTheMappedItemAndCopiesCarryTheCount) {
    auto w = wave();
    w->reset();
    QX::Mapping m(of(w), Mode::RAM);
    w->touch();
    EXPECT_TRUE(m.modified());
    // With the wave reset, what the copy reports below can only come from the mapping's own count.
    w->reset();
    m.touch();
    QX::Mapping copy(m);
    EXPECT_TRUE(copy.modified());
    m.reset();
    EXPECT_FALSE(m.modified());
    // At this point m itself is unmodified. The copy takes its count but keeps its own older mark,
    // so it still reports a change.
    copy = m;
    EXPECT_TRUE(copy.modified()) << "assignment takes the count, not the saved mark";
}

struct BoundCase {
    const char* op;
    // A member pointer lets one loop drive every setter. Each returns the value it stored, which
    // can differ from the one asked for.
    std::int8_t (QX::Region::*update)(std::int8_t);
    ZEZuvu::Midi::Bounds bounds, fade;
    std::int8_t value, stored;
    ZEZuvu::Midi::Bounds boundsAfter, fadeAfter;
};

TEST(Region, BoundUpdatesKeepEdgesOrderedAndFadesOnTheirBounds) {
    using R = QX::Region;
    // A bound stops at the opposite bound: low key 100 over high key 60 is stored as 60. A fade
    // edge that sat on the bound moves with it. The fade setters leave the bounds alone and stop
    // at the bound or the opposite fade edge, so 127 becomes 90 in one row and 100 becomes 80 in
    // another.
    const BoundCase cases[] = {
        {"low key above high", &R::update_low_key, {0, 0, 60, 127}, {0, 0, 60, 127}, 100, 60, {60, 0, 60, 127}, {60, 0, 60, 127}},
        {"low key, fade inside", &R::update_low_key, {0, 0, 60, 127}, {10, 0, 60, 127}, 20, 20, {20, 0, 60, 127}, {10, 0, 60, 127}},
        {"high key below low", &R::update_high_key, {40, 0, 60, 127}, {40, 0, 60, 127}, 10, 40, {40, 0, 40, 127}, {40, 0, 40, 127}},
        {"negative low key", &R::update_low_key, {10, 0, 60, 127}, {10, 0, 60, 127}, -5, 0, {0, 0, 60, 127}, {0, 0, 60, 127}},
        {"low vel", &R::update_low_vel, {0, 0, 127, 100}, {0, 0, 127, 100}, 50, 50, {0, 50, 127, 100}, {0, 50, 127, 100}},
        {"high vel", &R::update_high_vel, {0, 20, 127, 127}, {0, 20, 127, 127}, 90, 90, {0, 20, 127, 90}, {0, 20, 127, 90}},
        {"high fade key past bound", &R::update_high_fade_key, {0, 0, 90, 127}, {0, 0, 90, 127}, 127, 90, {0, 0, 90, 127}, {0, 0, 90, 127}},
        {"low fade key below bound", &R::update_low_fade_key, {30, 0, 90, 127}, {40, 0, 90, 127}, 10, 30, {30, 0, 90, 127}, {30, 0, 90, 127}},
        {"low fade vel past high fade", &R::update_low_fade_vel, {0, 0, 127, 127}, {0, 0, 127, 80}, 100, 80, {0, 0, 127, 127}, {0, 80, 127, 80}},
        {"high fade vel", &R::update_high_fade_vel, {0, 0, 127, 127}, {0, 10, 127, 127}, 5, 10, {0, 0, 127, 127}, {0, 10, 127, 10}},
    };
    for (const BoundCase& c : cases) {
        QX::Region r;
        r.bounds = c.bounds;
        r.fade = c.fade;
        EXPECT_EQ((r.*c.update)(c.value), c.stored) << c.op;
        EXPECT_EQ(r.bounds, c.boundsAfter) << c.op;
        EXPECT_EQ(r.fade, c.fadeAfter) << c.op;
    }
}

TEST(Region, LevelFadesLinearlyFromTheFadeRangeToTheBounds) {
    QX::Region r;
    r.bounds = {40, 0, 80, 127};
    // Key 45 lies halfway from 40 to 50 and gives 0.5, velocity 32 halfway to 64 gives 0.5, and
    // together they multiply to 0.25. The upper edges equal the bounds, so key 80 at velocity 127
    // still has full level.
    r.fade = {50, 64, 80, 127};
    struct Case {
        int key, velocity;
        float level;
    };
    for (const Case c : {Case{60, 100, 1.0f}, Case{45, 100, 0.5f}, Case{40, 100, 0.0f}, Case{80, 127, 1.0f},
                         Case{60, 32, 0.5f}, Case{45, 32, 0.25f}, Case{39, 100, 0.0f}, Case{81, 100, 0.0f}}) {
        EXPECT_FLOAT_EQ(r.level(c.key, c.velocity), c.level) << c.key << "/" << c.velocity;
    }
    EXPECT_FALSE(r.contains(81, 100));
    // contains looks only at the bounds, both ends included, so a note at velocity 0 is inside
    // even though the fade starts from silence there.
    EXPECT_TRUE(r.contains(80, 0));
}

TEST(Region, EqualityCoversMuteBoundsAndFadeAndNormalizeBringsTheFadeInside) {
    QX::Region a, b;
    EXPECT_TRUE(a == b);
    b.mute = true;
    EXPECT_FALSE(a == b);
    QX::Region c(a);
    c.fade.lowKey = 3;
    EXPECT_FALSE(a == c);
    c.bounds = {10, 10, 50, 50};
    c.fade = {0, 20, 60, 40};
    // Each fade edge is clamped on its own: key 0 rises to 10 and key 60 falls to 50, while
    // velocities 20 and 40 already lie inside.
    c.normalizeBounds();
    EXPECT_EQ(c.fade, (ZEZuvu::Midi::Bounds{10, 20, 50, 40}));
    // A region on the stack has no references, and copying one must not copy a count.
    EXPECT_EQ(c.refcount(), 0);
    EXPECT_FALSE(QX::Region::none()->active());
    EXPECT_TRUE(a.active());
}

} // namespace
