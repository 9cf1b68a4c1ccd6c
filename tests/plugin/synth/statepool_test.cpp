// The reserve of state memory for stretched notes: its size follows the
// reserve calls while lent blocks stay valid, an empty reserve is a counted
// miss, a note's pieces are cut from one block that its root hands back,
// and the stretching oscillators start notes from it without the heap, or
// not at all when it is spent.
#include "plugin/synth/statepool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/synth/phasevocoder.h"
#include "plugin/synth/sola.h"
#include "plugin/wave/streamer.h"
#include "tests/plugin/synth/stretch_support.h"
#include "tests/support/alloc_counter.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;

namespace {

Wave::Streamer& poolStreamer() {
    static Wave::Streamer streamer(4, 16384);
    return streamer;
}

// Counts its destructions, so tests see the root go.
struct Counted {
    int* destroyed;
    double payload = 1.5;
    explicit Counted(int* d) : destroyed(d) {}
    ~Counted() { ++*destroyed; }
};

} // namespace

TEST(StatePool, ReserveGrowsAndShrinksAroundTheBlocksOnLoan) {
    std::recursive_mutex lock;
    StatePool pool;
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.take(), nullptr);

    pool.reserve(3, lock);
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool.available(), 3u);
    auto a = std::make_unique<StateMemory>(&pool, 0);
    auto b = std::make_unique<StateMemory>(&pool, 0);
    ASSERT_TRUE(*a);
    ASSERT_TRUE(*b);
    EXPECT_EQ(pool.available(), 1u);

    // Shrinking cannot take what is on loan.
    pool.reserve(0, lock);
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.available(), 0u);
    // Blocks come back to the pool that lent them; the next reserve lets
    // them go.
    b.reset();
    a.reset();
    EXPECT_EQ(pool.available(), 2u);
    pool.reserve(0, lock);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.available(), 0u);
    pool.reserve(5, lock);
    EXPECT_EQ(pool.size(), 5u);
    EXPECT_EQ(pool.available(), 5u);
    void* raw = pool.take();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raw) % StatePool::Alignment, 0u);
    StatePool::release(raw);
    EXPECT_EQ(pool.available(), 5u);
}

TEST(StatePool, AnEmptyPoolCountsAMissUntilTheNextReserve) {
    std::recursive_mutex lock;
    StatePool pool;
    pool.reserve(1, lock);
    {
        StateMemory first(&pool, 0);
        EXPECT_TRUE(first);
        EXPECT_FALSE(pool.wanted());
        qxtest::AllocationScope scope;
        StateMemory second(&pool, 0);
        EXPECT_FALSE(second);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(pool.misses(), 1u);
        EXPECT_TRUE(pool.wanted());
        pool.missed();
        EXPECT_EQ(pool.misses(), 2u);
    }
    // Nothing rooted: both blocks went back at once.
    EXPECT_EQ(pool.available(), 1u);
    pool.reserve(1, lock);
    EXPECT_FALSE(pool.wanted());
    EXPECT_EQ(pool.misses(), 2u);
}

TEST(StateMemory, PiecesComeFromOneBlockThatTheRootHandsBack) {
    std::recursive_mutex lock;
    StatePool pool;
    pool.reserve(1, lock);
    int destroyed = 0;
    for (StatePool* from : {static_cast<StatePool*>(nullptr), &pool}) {
        SCOPED_TRACE(from ? "pool" : "heap");
        destroyed = 0;
        qxtest::AllocationScope scope;
        StateRoot<Counted> root;
        {
            StateMemory memory(from, 8192);
            ASSERT_TRUE(memory);
            root = memory.root<Counted>(&destroyed);
            StatePtr<Counted> piece = memory.make<Counted>(&destroyed);
            StateFloats floats = memory.floats(100);
            const auto base = reinterpret_cast<std::uintptr_t>(root.get()) - StatePool::HeaderBytes;
            EXPECT_EQ(base % StatePool::Alignment, 0u);
            for (const void* p : {static_cast<const void*>(piece.get()), static_cast<const void*>(floats.get())}) {
                const auto at = reinterpret_cast<std::uintptr_t>(p);
                EXPECT_GT(at, base);
                EXPECT_LT(at, base + 8192);
                EXPECT_EQ(at % StatePool::Alignment, 0u);
            }
            for (int i = 0; i < 100; ++i) ASSERT_EQ(floats[std::size_t(i)], 0.0f);
        }
        // The piece went with its owner; the memory's end kept the block.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(root->payload, 1.5);
        EXPECT_EQ(pool.available(), from ? 0u : 1u);
        root.reset();
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(pool.available(), 1u);
        EXPECT_EQ(scope.count(), from ? 0u : 1u);
    }
    // Cutting past the end, or a second root, fails loudly.
    StateMemory memory(&pool, 0);
    StateRoot<Counted> root = memory.root<Counted>(&destroyed);
    EXPECT_THROW(memory.floats(StatePool::BlockBytes), std::bad_alloc);
    EXPECT_THROW(memory.root<Counted>(&destroyed), std::logic_error);
}

TEST(StretchingOscillators, StartFromThePoolWithoutTheHeapOrNotAtAll) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Oscillator>(const stretchtest::MemoryWave&, StatePool*)> make;
    };
    const Case cases[] = {
        {"pitch shift",
         [](const stretchtest::MemoryWave& w, StatePool* p) -> std::unique_ptr<Oscillator> {
             return std::make_unique<SingleWavePhaseVocoderOscillator>(
                 poolStreamer(), PhaseVocoderOscillator::Mode::PitchShift, nullptr, w.info, w.data,
                 Wave::Range{0, w.info.frames}, NoLoop, p);
         }},
        {"time shift",
         [](const stretchtest::MemoryWave& w, StatePool* p) -> std::unique_ptr<Oscillator> {
             return std::make_unique<SingleWavePhaseVocoderOscillator>(
                 poolStreamer(), PhaseVocoderOscillator::Mode::TimeShift, nullptr, w.info, w.data,
                 Wave::Range{0, w.info.frames}, NoLoop, p);
         }},
        {"time stretch",
         [](const stretchtest::MemoryWave& w, StatePool* p) -> std::unique_ptr<Oscillator> {
             return std::make_unique<SingleWaveSolaOscillator>(poolStreamer(), nullptr, w.info, w.data,
                                                               Wave::Range{0, w.info.frames}, NoLoop, p);
         }},
    };
    auto w = stretchtest::MemoryWave::sine(44100, 2, 44100, 441, 100);
    w.info.fine = 20; // the phase vocoder then cuts its inner pitch too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::recursive_mutex lock;
        StatePool pool;
        pool.reserve(1, lock);
        auto osc = c.make(w, &pool);
        stretchtest::Note held, starved;
        for (std::uint8_t quality : {std::uint8_t(0), std::uint8_t(6)}) {
            SCOPED_TRACE(int(quality));
            {
                qxtest::AllocationScope scope;
                held.start(*osc, quality);
                EXPECT_EQ(scope.count(), 0u);
            }
            ASSERT_TRUE(held.state.active());
            EXPECT_EQ(pool.available(), 0u);
            const auto rendered = held.renderBlock(*osc, 512, 2);
            EXPECT_EQ(rendered.first, 512);

            // The only block is on loan: a second note does not start,
            // and reaches no heap trying.
            const std::size_t misses = pool.misses();
            {
                qxtest::AllocationScope scope;
                starved.start(*osc, quality);
                EXPECT_EQ(scope.count(), 0u);
            }
            EXPECT_FALSE(starved.state.active());
            EXPECT_EQ(pool.misses(), misses + 1);

            held.state.clear();
            EXPECT_EQ(pool.available(), 1u);
        }
    }
}
