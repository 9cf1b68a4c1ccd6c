// What voices read: the same notes from memory and streamed from disk,
// waves of more than two channels, slices in one-shot groups, and note-ons
// over many blocks that allocate nothing.
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

std::vector<float> renderFromFile(const std::filesystem::path& file, Mapping::Mode mode, int block) {
    Sines s;
    auto w = KRLib::make_ref<Wave>(modelfixture::urlOf(file), *s.context);
    s.bank.add(w);
    auto g = s.group();
    auto r = s.region(*g, w, {}, mode);
    EXPECT_EQ(r->mode(), mode);
    Rig rig(block);
    rig.install(s);
    for (int n = 0; n < 4; ++n) {
        rig.send({on(60 + n, 100, 7), on(67 - n, 80, 33)});
        rig.renderSeconds(0.1);
        rig.send({off(60 + n), off(67 - n, 3)});
        rig.renderSeconds(0.05);
    }
    return rig.left;
}

// Many notes at once in small blocks: disk reads fall behind, and voices
// whose pass waits finish it after the others have started theirs.
struct Crowd {
    std::vector<float> left, right;
    std::uint64_t waited = 0;
};

Crowd renderCrowd(const std::filesystem::path& file, Mapping::Mode mode, int voices) {
    Sines s;
    auto w = KRLib::make_ref<Wave>(modelfixture::urlOf(file), *s.context);
    s.bank.add(w);
    auto g = s.group();
    s.region(*g, w, {}, mode);
    Rig rig(64);
    rig.install(s);
    for (int n = 0; n < voices; n += 8) {
        std::vector<MidiEvent> notes;
        for (int k = n; k < std::min(voices, n + 8); ++k) notes.push_back(on(36 + k, 40 + k, k % 64));
        rig.q->processMidiEvents(notes.data(), notes.size());
        rig.render(3);
    }
    rig.renderSeconds(0.5);
    return {rig.left, rig.right, rig.q->waitedPasses};
}

// Voices that waited add into the mix after the others, so a sum of many
// voices can differ from the in-memory one by the rounding of that order.
bool sameMixSample(float a, float b) { return std::fabs(a - b) <= 2e-6f * std::max(1.0f, std::fabs(a)); }

} // namespace

TEST(VoiceData, VoicesThatWaitForTheDiskWriteOnlyTheirOwnSamples) {
    qxtest::TempDir dir;
    const auto file = modelfixture::writeNote(dir.path() / "crowd.wav", modelfixture::Note{96000, 2, 60});
    const auto ram = renderCrowd(file, Mapping::Mode::RAM, 64);
    const auto dfd = renderCrowd(file, Mapping::Mode::DFD, 64);
    ASSERT_EQ(ram.left.size(), dfd.left.size());
    EXPECT_GT(peak(ram.left), 0.1f);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < ram.left.size(); ++i)
        differ += !sameMixSample(ram.left[i], dfd.left[i]) || !sameMixSample(ram.right[i], dfd.right[i]);
    EXPECT_EQ(differ, 0u) << dfd.waited << " passes waited";
}

TEST(VoiceData, MemoryAndStreamedPlaybackGiveTheSameSamples) {
    qxtest::TempDir dir;
    const auto file = modelfixture::writeNote(dir.path() / "long.wav", modelfixture::Note{48000, 1, 60});
    for (int block : {64, 512}) {
        const auto ram = renderFromFile(file, Mapping::Mode::RAM, block);
        const auto dfd = renderFromFile(file, Mapping::Mode::DFD, block);
        ASSERT_EQ(ram.size(), dfd.size());
        EXPECT_GT(peak(ram), 0.1f);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < ram.size(); ++i) differ += !sameMixSample(ram[i], dfd[i]);
        EXPECT_EQ(differ, 0u) << block;
    }
}

TEST(VoiceData, WavesOfManyChannelsPlayTheirFirstTwo) {
    Sines s;
    auto w = modelfixture::memoryWave(*s.context, modelfixture::Note{20000, 6, 69}, "mem:///six.wav");
    s.bank.add(w);
    auto g = s.group();
    s.region(*g, w);
    Rig rig;
    rig.install(s);
    rig.send({on(69, 127)});
    rig.render(16);
    EXPECT_NEAR(peak(rig.left, 4800), 0.5f, 0.02f);
    EXPECT_NEAR(peak(rig.right, 4800), 0.5f, 0.02f);
}

TEST(VoiceData, SlicesPlayInOneShotAndReleaseGroups) {
    for (auto mode : {GroupParams::PlayMode::Oneshot, GroupParams::PlayMode::Release}) {
        Sines s;
        ZEZuvu::Wave::Loop slice;
        slice.start = 4000;
        slice.end = 12000;
        slice.mode = ZEZuvu::Wave::Loop::Slice;
        auto w = modelfixture::memoryWave(*s.context, modelfixture::Note{20000, 1, 69, 0, {slice}}, "mem:///s.wav");
        s.bank.add(w);
        auto g = s.group();
        g->playMode = mode;
        s.region(*g, w, {}, Mapping::Mode::Slice)->loop(0);
        Rig rig;
        rig.install(s);
        rig.send({on(69, 127)});
        if (mode == GroupParams::PlayMode::Release) rig.send({off(69, 10)});
        rig.render(4);
        EXPECT_GT(peak(rig.left), 0.4f) << int(mode);
    }
}

// A wave's loop the user made a slice is no sustain loop of a region that
// plays the whole wave: the region plays on from its start, from memory and
// streamed alike, as it did before the change, not silence or the slice.
TEST(VoiceData, ARegionNotInSliceModePlaysPastALoopMadeASlice) {
    qxtest::TempDir dir;
    const auto file = modelfixture::writeNote(dir.path() / "sliced.wav", modelfixture::Note{96000, 1, 69});
    for (auto slice : {ZEZuvu::Wave::Loop::Slice, ZEZuvu::Wave::Loop::PinnedSlice})
        for (auto mode : {Mapping::Mode::RAM, Mapping::Mode::DFD}) {
            Sines s;
            auto w = KRLib::make_ref<Wave>(modelfixture::urlOf(file), *s.context);
            s.bank.add(w);
            w->info().loops = {ZEZuvu::Wave::Loop(40000, 60000, slice)};
            auto g = s.group();
            auto r = s.region(*g, w, {}, mode);
            r->loop(0);
            ASSERT_EQ(r->mode(), mode);
            Rig rig;
            rig.install(s);
            rig.send({on(69, 127)});
            rig.renderSeconds(1.9);
            const std::string what = std::string(slice == ZEZuvu::Wave::Loop::Slice ? "Slice" : "PinnedSlice") +
                                     (mode == Mapping::Mode::RAM ? " RAM" : " DFD");
            EXPECT_GT(peak(rig.left, 0, 4800), 0.4f) << what << ": the note starts at the wave's start";
            EXPECT_GT(peak(rig.left, 75000, 90000), 0.4f) << what << ": the note plays past the slice's end";
        }
}

TEST(VoiceData, NoteOnsOverManyBlocksAllocateNothing) {
    Sines s;
    auto g = s.group();
    s.region(*g, s.wave(48000 * 2));
    auto rel = s.group("release");
    rel->playMode = GroupParams::PlayMode::Release;
    s.region(*rel, s.wave());
    s.slot->poly = 6;
    Rig rig;
    rig.install(s);
    rig.send({on(60, 100)});
    rig.render(2);
    rig.left.reserve(1 << 20);
    rig.right.reserve(1 << 20);
    qxtest::AllocationScope scope;
    for (int b = 0; b < 300; ++b) {
        const int key = 40 + b % 40;
        const MidiEvent events[] = {on(key, 100, 5), on(key + 7, 60, 200), off(key - 3, 300), cc(64, b % 2 * 127, 400)};
        rig.q->processMidiEvents(events, 4);
        std::lock_guard lock(rig.q->processLock);
        rig.q->doProcess(rig.block, false);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(rig.sounding(), 0);
}

namespace {

// The region of a one-shot group that plays the slice [4000, 12000) of a
// sine of 20000 frames.
auto oneShotSlice(Sines& s) {
    ZEZuvu::Wave::Loop slice(4000, 12000, ZEZuvu::Wave::Loop::Slice);
    auto w = modelfixture::memoryWave(*s.context, modelfixture::Note{20000, 1, 69, 0, {slice}}, "mem:///s.wav");
    s.bank.add(w);
    auto g = s.group();
    g->playMode = GroupParams::PlayMode::Oneshot;
    auto r = s.region(*g, w, {}, Mapping::Mode::Slice);
    r->loop(0);
    return r;
}

} // namespace

// A one-shot slice of a sine, forwards and backwards: at its end the note
// plays on into the frames beyond the slice while it fades out over the
// retrigger fade, and then ends, the same in blocks of any size.
TEST(VoiceData, ASliceEndsInTheSameShortFadeWhateverTheBlockSize) {
    constexpr double Rate = 48000;
    // The slice's 8000 frames of 44100 Hz, and the fade, at the output's rate.
    const auto sliceEnd = std::size_t(8000 * Rate / 44100);
    const auto fade = std::size_t(Voice::RetriggerFrames * Rate / 44100);
    for (bool reverse : {false, true}) {
        std::vector<float> first;
        for (int block : {64, 500, 37, 4096}) {
            Sines s;
            oneShotSlice(s)->reverse(reverse);
            Rig rig(block, Rate);
            rig.install(s);
            rig.send({on(69, 127)});
            rig.render(int(sliceEnd + 2 * fade) / block + 2);
            auto& out = rig.left;
            SCOPED_TRACE(std::to_string(block) + (reverse ? " reversed" : ""));
            EXPECT_EQ(rig.sounding(), 0);
            // No step after the slice's end: the sine goes on at its own slope
            // (the slice's last frame reads taps from its other end, as every
            // frame of a loop does).
            float steepest = 0;
            for (std::size_t i = sliceEnd - 50; i < sliceEnd + 50; ++i)
                if (i + 1 != sliceEnd && i != sliceEnd) steepest = std::max(steepest, std::fabs(out[i + 1] - out[i]));
            EXPECT_LT(steepest, 0.035f);
            EXPECT_GT(std::fabs(out[sliceEnd + fade / 4]), 0.0f);
            for (std::size_t i = sliceEnd + fade + 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
            out.resize(sliceEnd + 2 * fade);
            if (first.empty()) first = out;
            std::size_t differ = 0;
            for (std::size_t i = 0; i < out.size(); ++i) differ += std::fabs(out[i] - first[i]) > 1e-6f;
            EXPECT_EQ(differ, 0u);
        }
    }
}

// Released at once, a one-shot slice still ends at its own end, not the
// wave's.
TEST(VoiceData, AOneShotSliceReleasedEarlyStillEndsAtItsEnd) {
    Sines s;
    oneShotSlice(s);
    Rig rig(64);
    rig.install(s);
    rig.send({on(69, 127)});
    rig.render(1);
    rig.send({off(69)});
    rig.renderSeconds(0.3);
    EXPECT_EQ(rig.sounding(), 0);
    const auto after = std::size_t((8000 + 2 * Voice::RetriggerFrames) * rig.q->context().samplerate / 44100);
    EXPECT_EQ(peak(rig.left, after), 0.0f);
}

// The fade of a slice's tail is over when its voice ends: the next note the
// voice plays sounds from its first frame, at any block size.
TEST(VoiceData, AVoiceThatEndedInASlicesFadePlaysItsNextNoteAtOnce) {
    for (int block : {64, 37}) {
        Sines s;
        oneShotSlice(s);
        Rig rig(block);
        rig.install(s);
        rig.send({on(69, 127)});
        rig.renderSeconds(0.25);
        ASSERT_EQ(rig.sounding(), 0) << block;
        const std::size_t from = rig.left.size();
        rig.send({on(69, 127)});
        rig.render(1);
        EXPECT_GT(peak(rig.left, from), 0.1f) << block;
    }
}

namespace {

// The voices still sounding a second after key 69, held for some blocks,
// went up.
int soundingASecondAfterItsRelease(Sines& s, int heldBlocks) {
    Rig rig;
    rig.install(s);
    rig.send({on(69, 127)});
    rig.render(heldBlocks);
    rig.send({off(69)});
    rig.renderSeconds(1.0);
    return rig.sounding();
}

} // namespace

// A note-off hands the voice its release loop; in a group whose notes play
// their sample through once, that must not start a loop the note-on left
// out, or the voice, whose envelope never ends there, sounds for ever.
TEST(VoiceData, AOneShotNoteEndsWithItsSampleAfterItsNoteOff) {
    using ZEZuvu::Wave::Loop;
    for (auto mode : {Mapping::Mode::RAM, Mapping::Mode::DFD, Mapping::Mode::Slice}) {
        qxtest::TempDir dir;
        const auto file = modelfixture::writeNote(dir.path() / "looped.wav", modelfixture::Note{20000, 1, 69});
        Sines s;
        auto w = KRLib::make_ref<Wave>(modelfixture::urlOf(file), *s.context);
        s.bank.add(w);
        // A slice plays the slice, and its release loop is the loop.
        w->info().loops = {Loop(4000, 12000, Loop::Forward), Loop(2000, 6000, Loop::Slice)};
        auto g = s.group();
        g->playMode = GroupParams::PlayMode::Oneshot;
        auto r = s.region(*g, w, {}, mode);
        r->loop(mode == Mapping::Mode::Slice ? 1 : 0);
        r->release(0);
        EXPECT_EQ(soundingASecondAfterItsRelease(s, 4), 0) << int(mode);
    }
}

// A voice that plays a wave matrix takes its loops from the cell it plays,
// its release loop too, not the region's: a cell that loops once released
// still sounds in the envelope's long release, long past its sample's end,
// and one that plays through once released has ended by then.
TEST(VoiceData, AMatrixCellsReleaseLoopIsTheOneANoteOffStarts) {
    constexpr auto None = ZEZuvu::Synth::NoLoop;
    struct Case {
        std::size_t cellRelease, regionRelease;
        int sounding;
    } const cases[] = {{0, None, 1}, {None, 0, 0}};
    for (Case const& c : cases) {
        Sines s;
        auto w = modelfixture::memoryWave(*s.context, modelfixture::Note{20000, 1, 69}, "mem:///cell.wav");
        w->info().loops = {ZEZuvu::Wave::Loop(4000, 12000, ZEZuvu::Wave::Loop::Forward)};
        s.bank.add(w);
        auto matrix = KRLib::make_ref<WaveMatrix>();
        matrix->cell(0, 0).wave(w);
        matrix->cell(0, 0).loop(None);
        matrix->cell(0, 0).release(c.cellRelease);
        s.bank.add(matrix);
        auto g = s.group();
        g->soundParams->aeg.times[3] = 4000.0f;
        auto r = KRLib::make_ref<Region>(Mapping::Mapped(std::in_place_index<1>, matrix), Mapping::Mode::RAM,
                                         std::nullopt, ZEZuvu::Midi::Bounds{});
        r->loop(None);
        r->release(c.regionRelease);
        g->regions.push_back(r);
        EXPECT_EQ(soundingASecondAfterItsRelease(s, 2), c.sounding) << "cell release " << c.cellRelease;
    }
}

// A legato note onto another wave in memory goes on from where the note it
// takes over stands, as far into the new wave by periods of its root; a
// retriggered note starts the wave anew.
TEST(VoiceData, ALegatoNoteOntoAnotherWaveCarriesThePositionOver) {
    for (auto poly : {GroupParams::PolyMode::Legato, GroupParams::PolyMode::Poly}) {
        SCOPED_TRACE(poly == GroupParams::PolyMode::Poly ? "retriggered" : "legato");
        Sines s;
        auto a = s.wave(96000);
        auto b = s.wave(96000);
        auto g = s.group();
        g->polyMode = poly;
        g->chokeGroup = poly == GroupParams::PolyMode::Poly ? 1 : 0;
        s.region(*g, a, {0, 0, 63, 127});
        s.region(*g, b, {64, 0, 127, 127});
        Rig rig(64);
        rig.install(s);
        rig.send({on(60, 100)});
        rig.renderSeconds(0.3);
        Voice const& v = rig.q->voices[0];
        const int before = v.position();
        ASSERT_GT(before, 5000);
        rig.send({on(69, 100)});
        rig.render(4);
        ASSERT_EQ(v.wave(), b.get());
        if (poly == GroupParams::PolyMode::Poly) EXPECT_LT(v.position(), 2000);
        else EXPECT_GT(v.position(), before);
    }
}
