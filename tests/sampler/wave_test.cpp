// Waves: memory or streaming by size, the shared cache of loaded ranges,
// memory use, change tracking against the recorded description, and the
// deferred disposal of released buffers.
#include <gtest/gtest.h>

#include "sampler/wave.h"
#include "sampler/wavecontext.h"
#include "sampler/wavemapper.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

using modelfixture::Note;

// Each test gets a new fixture, so no pending buffers or files carry over. The buffer size of 4096
// is what the frame counts in these tests are chosen around: 8192 is twice that size.
struct WaveTest : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>(4096);
    qxtest::TempDir dir;
};

TEST_F(WaveTest, FilesUpToTwiceTheBufferSizeAreReadIntoMemoryLongerOnesStream) {
    struct Case {
        std::uint32_t frames;
        bool streamed;
    };
    // 8192 frames are exactly twice 4096 and still go into memory; one frame more makes the source
    // streamable.
    for (const Case c : {Case{8192, false}, Case{8193, true}, Case{100, false}}) {
        auto wave = modelfixture::fileWave(*context, dir / ("n" + std::to_string(c.frames) + ".wav"), Note{c.frames});
        EXPECT_EQ(wave->waveFile().source()->streamable(), c.streamed) << c.frames;
        EXPECT_EQ(wave->info().frames, c.frames);
    }
}

TEST_F(WaveTest, StreamableWhenThePlayedRangeExceedsTheBufferSize) {
    auto wave = modelfixture::fileWave(*context, dir / "long.wav", Note{20000});
    struct Case {
        std::uint32_t start, end;
        bool streamable;
    };
    // The range length decides: 5096 - 1000 = 4096 still fits the buffer, 4097 does not. In the
    // last case the end lies before the start, and an unsigned subtraction would wrap to a huge
    // length and wrongly report streaming.
    for (const Case c : {Case{1000, 5096, false}, Case{1000, 5097, true}, Case{0, 20000, true}, Case{9000, 100, false}}) {
        wave->info().start = c.start;
        wave->info().end = c.end;
        EXPECT_EQ(wave->streamable(), c.streamable) << c.start << ".." << c.end;
    }
    // A wave held in memory does not stream, however long its range.
    auto memory = modelfixture::memoryWave(*context, Note{20000});
    EXPECT_FALSE(memory->streamable());
}

TEST_F(WaveTest, EqualRangesShareOneBufferAndExpiredEntriesAreReloaded) {
    auto wave = modelfixture::memoryWave(*context, Note{5000});
    // The cache key is the pair of start and length as requested, so a longer range from the same
    // start gets a buffer of its own.
    auto a = wave->buffer(0, 1000);
    auto b = wave->buffer(0, 1000);
    auto c = wave->buffer(0, 2000);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(wave->buffers().size(), 2u);

    const void* first = a.get();
    // The cache holds only weak references. Once both owners let go, the entry stays in the map
    // but is expired, and the next request for that pair loads the range again and fills the same
    // entry.
    a = nullptr;
    b = nullptr;
    EXPECT_TRUE(wave->buffers().at({0, 1000}).expired());
    auto again = wave->buffer(0, 1000);
    EXPECT_EQ(again->frames, 1000u);
    EXPECT_FALSE(wave->buffers().at({0, 1000}).expired());
    // The pending buffer is the one first loaded; the reloaded one and the longer range are still
    // held.
    EXPECT_EQ(context->pending(), 1u) << "the released buffer waits for collection";
    (void)first;
}

TEST_F(WaveTest, ACopySharesTheLivingBuffersOfItsOriginal) {
    auto wave = modelfixture::memoryWave(*context, Note{5000});
    // The copy takes over the weak entries only, so sharing works because held keeps the buffer
    // alive.
    auto held = wave->buffer(100, 500);
    QX::Wave copy(*wave);
    EXPECT_EQ(copy.buffer(100, 500).get(), held.get());
    EXPECT_TRUE(copy == *wave);
}

TEST_F(WaveTest, ARangePastTheEndRecordsTheFramesActuallyLoaded) {
    auto wave = modelfixture::memoryWave(*context, Note{3000});
    // Only 3000 - 2000 = 1000 frames exist from this start, and the buffer records that. The cache
    // keeps the requested length of 4096 as its key; with the shortened length, the same request
    // would miss and load again.
    auto b = wave->buffer(2000, 4096);
    EXPECT_EQ(b->frames, 1000u);
    EXPECT_EQ(b->start, 2000u);
    EXPECT_EQ(b->end, 3000u);
    EXPECT_EQ(wave->buffer(2000, 4096).get(), b.get()) << "still found under the requested pair";
    // A start beyond the last frame throws and must not leave an entry behind in the cache.
    EXPECT_THROW(wave->buffer(3001, 10), std::out_of_range);
    EXPECT_EQ(wave->buffers().count({3001, 10}), 0u);
}

TEST_F(WaveTest, UsageCountsFourBytesPerSampleOfLiveBuffers) {
    for (std::uint8_t channels : {std::uint8_t(1), std::uint8_t(2)}) {
        auto wave = modelfixture::memoryWave(*context, Note{5000, channels});
        // The base is taken before any buffer is loaded. The two ranges then add 1500 frames,
        // which is 6000 bytes in mono and 12000 in stereo.
        const std::size_t base = wave->ZEZuvu::SoundItem::usage() + sizeof(QX::Wave);
        EXPECT_EQ(wave->usage(), base);
        auto b = wave->buffer(0, 1000);
        auto c = wave->buffer(2000, 500);
        EXPECT_EQ(wave->usage(), base + 4u * 1500 * channels) << int(channels);
        // Released buffers stop counting at once, even though their expired entries may remain in
        // the cache.
        b = nullptr;
        c = nullptr;
        EXPECT_EQ(wave->usage(), base);
    }
}

TEST_F(WaveTest, ModifiedComparesTheDescriptionWithTheRecordedOne) {
    const ZEZuvu::Wave::Loop loop("a", 10, 900, ZEZuvu::Wave::LoopBase::Forward);
    auto wave = modelfixture::fileWave(*context, dir / "loops.wav", Note{1000, 1, 60, 0, {loop}});
    ASSERT_EQ(wave->info().loops.size(), 1u);
    EXPECT_FALSE(wave->modified());
    // The only difference from the file is this loop end, 800 instead of 900. The steps below move
    // it back and forth while switching what it is compared with.
    wave->info().loops[0].end = 800;
    EXPECT_TRUE(wave->modified());

    QX::WaveMapper recorded;
    wave->mapped_to(recorded);
    {
        // While this object lives, its mapper is the current one and modified compares with the
        // mapper's record. At the closing brace the comparison goes back to the file's
        // description.
        QX::WaveMapper::Current current(&recorded);
        EXPECT_FALSE(wave->modified()) << "matches what the mapper recorded";
    }
    EXPECT_TRUE(wave->modified());
    wave->info().loops[0].end = 900;
    EXPECT_FALSE(wave->modified()) << "edited back to the file's loops";
    {
        QX::WaveMapper::Current current(&recorded);
        // The mapper still has 800 although the wave is back at 900, so the record is a copy and
        // does not follow later edits.
        EXPECT_TRUE(wave->modified());
    }
    // The description equals the file's here, so the touch alone makes the wave modified, and
    // reset clears that mark.
    wave->touch();
    EXPECT_TRUE(wave->modified());
    wave->reset();
    EXPECT_FALSE(wave->modified());
}

TEST_F(WaveTest, ProcessedAudioCannotBeReadAgainUntilTheWaveIsResetToAFile) {
    auto wave = modelfixture::fileWave(*context, dir / "p.wav", Note{1000});
    EXPECT_TRUE(wave->can_reconstruct());
    EXPECT_FALSE(wave->modified());
    auto held = wave->buffer(0, 1000);
    // New audio empties the cache, because the old ranges no longer describe it, and the info
    // follows the new source. No file holds this audio, so the wave cannot be rebuilt from one.
    wave->source(std::make_shared<ZEZuvu::Wave::RamSource>(modelfixture::infoOf(Note{500}), modelfixture::sine(500, 1)));
    EXPECT_FALSE(wave->can_reconstruct());
    EXPECT_TRUE(wave->modified());
    EXPECT_TRUE(wave->buffers().empty());
    EXPECT_EQ(wave->info().frames, 500u);

    wave->reset(ZEZuvu::Wave::File(modelfixture::urlOf(dir / "p.wav")));
    EXPECT_TRUE(wave->can_reconstruct());
    EXPECT_FALSE(wave->modified());
    // The buffer survives the change of source and the reset because held still owns it; clearing
    // the cache drops only weak references.
    EXPECT_EQ(held->frames, 1000u) << "mappings keep their buffers until they set up again";

    // An embedded wave counts as not reconstructible even though its file is still on disk.
    wave->setEmbedded();
    EXPECT_FALSE(wave->can_reconstruct());
}

// A wave just read from its file is as the file is, whatever its name
// holds; a state keeps it as a reference to that file.
TEST_F(WaveTest, AWaveFreshFromAFileWithPercentOrPlusInItsNameIsUnmodified) {
    // These names change if they are treated as encoded URL text: "x%41.wav" would decode to
    // "xA.wav", a plus could become a space and a # could start a fragment. The name must come
    // back exactly as it is on disk.
    for (const char* file : {"50% mix.wav", "a+b.wav", "x%41.wav", "Kick #1.wav"}) {
        SCOPED_TRACE(file);
        auto wave = modelfixture::fileWave(*context, dir / file, Note{100});
        EXPECT_EQ(wave->name, file);
        EXPECT_FALSE(wave->modified());
        EXPECT_TRUE(wave->can_reconstruct());
    }
}

TEST_F(WaveTest, AWaveWhoseFileIsGoneCannotBeReadAgain) {
    auto wave = modelfixture::fileWave(*context, dir / "gone.wav", Note{100});
    // The file existed when the wave was loaded, so the answer has to come from the disk at the
    // time of the call.
    std::filesystem::remove(dir / "gone.wav");
    EXPECT_FALSE(wave->can_reconstruct());
}

TEST_F(WaveTest, TheNoneWaveLoadsNothingAndIsNeverModified) {
    const auto& none = QX::Wave::none();
    EXPECT_FALSE(none->active());
    EXPECT_EQ(none->name, "<none>");
    // The none wave gives a null buffer instead of throwing, so callers have to test the result.
    // All callers share the same object.
    EXPECT_FALSE(none->buffer(0, 100));
    EXPECT_FALSE(none->modified());
    EXPECT_EQ(none.get(), QX::Wave::none().get());
}

TEST(WaveContext, ReleasedBuffersWaitForACollectionThatFindsThemUnplayed) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>(64);
    auto wave = modelfixture::memoryWave(*context, Note{1000});
    auto buffer = wave->buffer(0, 1000);
    // The address serves only to recognise the buffer in the predicate and does not keep it alive.
    const QX::RangedWaveBuffer* raw = buffer.get();
    buffer = nullptr;
    ASSERT_EQ(context->pending(), 1u);
    // The cache entry expires on release, not on collection, so a later request cannot pick up a
    // buffer that is about to be freed.
    EXPECT_TRUE(wave->buffers().at({0, 1000}).expired());

    // The first collection spares a buffer released since the previous one, and from the next one
    // on the predicate decides. Each call returns how many buffers it freed.
    EXPECT_EQ(context->gc(), 0u) << "released in this generation";
    bool playing = true;
    auto isPlaying = [&](const QX::RangedWaveBuffer& b) { return playing && &b == raw; };
    EXPECT_EQ(context->gc(isPlaying), 0u) << "a voice still reads it";
    playing = false;
    EXPECT_EQ(context->gc(isPlaying), 1u);
    EXPECT_EQ(context->pending(), 0u);
}

TEST(WaveContext, BuffersOutlivingTheirContextFreeThemselves) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>(64);
    auto wave = modelfixture::memoryWave(*context, Note{1000});
    auto kept = wave->buffer(0, 10);
    auto pending = wave->buffer(0, 20);
    pending = nullptr;
    ASSERT_EQ(context->pending(), 1u);
    // The remaining steps carry no expectations: the test passes if the releases run without a
    // crash. The wave goes last, so its destructor has to cope with a context that is already
    // gone.
    context = nullptr; // frees the pending buffer with it
    kept = nullptr;    // no context left: freed at once
    wave = nullptr;
}

TEST(WaveContext, DefaultStreamingRuleComparesTheLengthWithTwiceTheBufferSize) {
    QX::DeferredWaveContext context(4096);
    ZEZuvu::Wave::DataInfo info;
    info.frames = 8192;
    EXPECT_FALSE(context.shouldLoadStreaming(info));
    info.frames = 8193;
    EXPECT_TRUE(context.shouldLoadStreaming(info));
    // Twice 0x80000000 is 2^32, which is 0 in 32 bits, and every file would then stream. In wider
    // arithmetic 4294967295 stays just below the limit of 4294967296.
    QX::DeferredWaveContext huge(0x80000000u);
    info.frames = 0xFFFFFFFFu;
    EXPECT_FALSE(huge.shouldLoadStreaming(info)) << "twice the size does not wrap";
}

TEST(WaveMapper, RecordsOfDestroyedWavesFallBackAndAreForgotten) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::WaveMapper mapper;
    // The copy is made before anything is recorded, so finding the record through it shows that
    // both use one table and not two equal ones.
    QX::WaveMapper copy(mapper);
    auto wave = modelfixture::memoryWave(*context, Note{100, 1, 60});
    ZEZuvu::Wave::DataInfo recorded = wave->info();
    recorded.root = 50;
    mapper.map_info(*wave, recorded);
    EXPECT_TRUE(copy.shares(mapper));
    const ZEZuvu::Wave::Info fallback;
    {
        QX::WaveMapper::Current current(&copy);
        EXPECT_EQ(QX::WaveMapper::mapped_info(*wave, fallback).root, 50) << "the copy answers from the same table";
    }
    // Without a current mapper or a usable record the caller's own fallback comes back by
    // reference, which is why addresses are compared.
    EXPECT_EQ(&QX::WaveMapper::mapped_info(*wave, fallback), &fallback) << "no current mapper";

    const QX::Wave* gone = wave.get();
    wave = nullptr;
    // Destroying the wave does not touch the mapper, so its record is still counted. The lookup
    // below finds that the wave is gone, answers with the fallback and drops the record.
    EXPECT_EQ(mapper.recorded(), 1u);
    {
        QX::WaveMapper::Current current(&mapper);
        EXPECT_EQ(&QX::WaveMapper::mapped_info(*gone, fallback), &fallback);
    }
    EXPECT_EQ(mapper.recorded(), 0u);

    auto other = modelfixture::memoryWave(*context);
    mapper.map_info(*other, other->info());
    other = nullptr;
    // gc removes such records without any lookup.
    mapper.gc();
    EXPECT_EQ(mapper.recorded(), 0u);
    EXPECT_FALSE(QX::WaveMapper().shares(mapper));
}

} // namespace
