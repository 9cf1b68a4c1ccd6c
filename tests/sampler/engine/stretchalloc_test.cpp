// Pitch-shifted, time-shifted and time-stretched notes on the render thread:
// note-ons over many blocks allocate nothing, from memory and streamed, the
// stretchers' state comes from a reserve made off the render thread, and a
// note that finds the reserve spent still sounds.
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

namespace {

using Transposer = GroupParams::Transposer;

struct StretchBank {
    Sines s;
    GroupRef g;
    qxtest::TempDir dir;

    StretchBank(Transposer transposer, Mapping::Mode mode, std::uint32_t frames = 48000 * 4) {
        g = s.group();
        g->transposer = transposer;
        KRLib::Ref<Wave> w;
        if (mode == Mapping::Mode::DFD) {
            const auto file = modelfixture::writeNote(dir.path() / "stretch.wav", modelfixture::Note{frames, 1, 69});
            w = KRLib::make_ref<Wave>(modelfixture::urlOf(file), *s.context);
            s.bank.add(w);
        } else {
            w = s.wave(frames);
        }
        s.region(*g, w, {}, mode);
    }
};

const char* nameOf(Transposer t) {
    switch (t) {
    case Transposer::Pitchshift: return "pitch shift";
    case Transposer::Timeshift: return "time shift";
    case Transposer::Timestretch: return "time stretch";
    default: return "resample";
    }
}

} // namespace

TEST(StretchAllocation, NoteOnsOverManyBlocksAllocateNothing) {
    struct Case {
        Transposer transposer;
        Mapping::Mode mode;
    };
    const Case cases[] = {
        {Transposer::Pitchshift, Mapping::Mode::RAM},  {Transposer::Timeshift, Mapping::Mode::RAM},
        {Transposer::Timestretch, Mapping::Mode::RAM}, {Transposer::Pitchshift, Mapping::Mode::DFD},
        {Transposer::Timeshift, Mapping::Mode::DFD},   {Transposer::Timestretch, Mapping::Mode::DFD},
    };
    for (auto const& c : cases) {
        const bool streamed = c.mode == Mapping::Mode::DFD;
        SCOPED_TRACE(std::string(nameOf(c.transposer)) + (streamed ? ", streamed" : ", from memory"));
        StretchBank b(c.transposer, c.mode);
        b.s.slot->poly = 6;
        Rig rig;
        rig.install(b.s);
        rig.send({on(60, 100)});
        rig.render(2);
        std::size_t allocations = 0, waiting = 0;
        std::string site;
        for (int block = 0; block < 200; ++block) {
            const int key = 40 + block % 40;
            const MidiEvent events[] = {on(key, 100, 5), on(key + 7, 60, 200), off(key - 3, 300)};
            const std::uint64_t waited = rig.q->waitedPasses;
            std::size_t n = 0;
            qxtest::AllocationTrace trace;
            {
                qxtest::AllocationScope scope;
                rig.q->processMidiEvents(events, 3);
                std::lock_guard lock(rig.q->processLock);
                rig.q->doProcess(rig.block, false);
                n = scope.count();
            }
            // Blocks that wait for the disk count too: their continuations
            // come from the task pool.
            waiting += rig.q->waitedPasses != waited;
            if (n > 0 && site.empty()) site = trace.where();
            allocations += n;
        }
        // The site of the first allocation, should there be one.
        EXPECT_EQ(allocations, 0u) << site << " (" << waiting << " blocks waited)";
        if (!streamed) {
            EXPECT_EQ(waiting, 0u);
        }
        EXPECT_GT(rig.sounding(), 0);
    }
}

TEST(StretchAllocation, NotesBeyondTheReserveSoundResampledAndGiveNothingBack) {
    for (Transposer t : {Transposer::Pitchshift, Transposer::Timeshift, Transposer::Timestretch}) {
        SCOPED_TRACE(nameOf(t));
        StretchBank b(t, Mapping::Mode::RAM);
        Rig rig;
        rig.install(b.s);
        rig.q->stretchVoices = 4;
        rig.q->reserveStretchers();
        auto& pool = rig.q->stretchers;
        ASSERT_EQ(pool.size(), 4u);
        ASSERT_EQ(pool.available(), 4u);
        const std::size_t missed = pool.misses();
        rig.render(1);
        std::size_t allocations = 0;
        {
            std::vector<MidiEvent> notes;
            for (int k = 0; k < 12; ++k) notes.push_back(on(48 + k, 100, k));
            qxtest::AllocationScope scope;
            rig.q->processMidiEvents(notes.data(), notes.size());
            std::lock_guard lock(rig.q->processLock);
            rig.q->doProcess(rig.block, false);
            allocations = scope.count();
        }
        EXPECT_EQ(allocations, 0u);
        ASSERT_EQ(rig.sounding(), 12);
        EXPECT_EQ(pool.available(), 0u);
        EXPECT_EQ(pool.misses() - missed, 8u);
        EXPECT_TRUE(pool.wanted());
        // The first four stretch; the rest play resampled rather than not at all.
        std::size_t stretched = 0, resampled = 0;
        for (auto const& v : rig.q->voices) {
            if (!v.active()) continue;
            stretched += v.oscillatorKind() >= 3;
            resampled += v.oscillatorKind() == 1;
        }
        EXPECT_EQ(stretched, 4u);
        EXPECT_EQ(resampled, 8u);
        rig.renderSeconds(0.2);
        EXPECT_GT(peak(rig.left, rig.left.size() - 4800), 0.05f);

        // The notes' ends hand every block back, and the idle refill keeps
        // the reserve at its size.
        for (int k = 0; k < 12; ++k) rig.send({off(48 + k)});
        rig.renderSeconds(1.5);
        EXPECT_EQ(rig.sounding(), 0);
        EXPECT_EQ(pool.available(), 4u);
        rig.q->onAudioIdle();
        EXPECT_FALSE(pool.wanted());
        EXPECT_EQ(pool.size(), 4u);
    }
}

TEST(StretchAllocation, TheReserveFollowsTheBankAndSurvivesARateChange) {
    Rig rig;
    auto& pool = rig.q->stretchers;
    const std::size_t voices = rig.q->voices.size();

    // A bank that only resamples holds no reserve.
    StretchBank plain(Transposer::Resample, Mapping::Mode::RAM);
    rig.install(plain.s);
    EXPECT_EQ(pool.size(), 0u);

    // One group that stretches: a block for every voice.
    StretchBank stretched(Transposer::Pitchshift, Mapping::Mode::RAM);
    rig.install(stretched.s);
    EXPECT_EQ(pool.size(), voices);
    EXPECT_EQ(pool.available(), voices);

    // A rate change keeps it whole, and notes after it still start
    // without the heap.
    rig.send({on(60, 100)});
    rig.render(2);
    EXPECT_EQ(pool.available(), voices - 1);
    rig.q->samplerate(96000);
    EXPECT_EQ(pool.size(), voices);
    {
        const MidiEvent events[] = {on(64, 100, 3), on(67, 100, 9)};
        qxtest::AllocationScope scope;
        rig.q->processMidiEvents(events, 2);
        std::lock_guard lock(rig.q->processLock);
        rig.q->doProcess(rig.block, false);
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(pool.available(), voices - 3);

    // Back to a bank without stretching: the voices of the old bank stop,
    // their blocks come back, and the reserve goes.
    rig.install(plain.s);
    EXPECT_EQ(rig.sounding(), 0);
    EXPECT_EQ(pool.size(), 0u);

    // A transposer set after the install: the first note plays resampled
    // and asks for the reserve, which the idle refill makes.
    plain.g->transposer = Transposer::Timestretch;
    rig.send({on(60, 100)});
    rig.render(1);
    ASSERT_EQ(rig.sounding(), 1);
    EXPECT_EQ(rig.q->voices[0].oscillatorKind(), 1u);
    EXPECT_TRUE(pool.wanted());
    rig.q->onAudioIdle();
    EXPECT_EQ(pool.size(), voices);
    rig.send({on(62, 100)});
    rig.render(1);
    std::size_t overlapAdd = 0;
    for (auto const& v : rig.q->voices) overlapAdd += v.active() && v.oscillatorKind() == 4;
    EXPECT_EQ(overlapAdd, 1u);
}

TEST(StretchAllocation, PitchShiftedNotesKeepTheirPitchFromMemoryAndStreamed) {
    qxtest::TempDir dir;
    for (auto mode : {Mapping::Mode::RAM, Mapping::Mode::DFD}) {
        SCOPED_TRACE(mode == Mapping::Mode::DFD ? "streamed" : "from memory");
        StretchBank b(Transposer::Pitchshift, mode);
        Rig rig;
        rig.install(b.s);
        rig.send({on(81, 127)});
        rig.renderSeconds(1.0);
        ASSERT_EQ(rig.sounding(), 1);
        EXPECT_EQ(rig.q->voices[0].oscillatorKind(), 3u);
        EXPECT_EQ(rig.q->stretchers.available(), rig.q->voices.size() - 1);
        const std::vector<float> steady(rig.left.begin() + 9600, rig.left.end());
        // The phase vocoder's bins hold the pitch to within about 2%.
        EXPECT_NEAR(soxFrequency(steady, 48000, dir.path()), 880.0, 880.0 * 0.02);
    }
}
