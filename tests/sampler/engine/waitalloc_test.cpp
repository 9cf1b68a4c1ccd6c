// Streamed voices whose passes wait for the disk: the continuations that
// finish those passes come from memory reserved off the render thread, so
// waiting blocks allocate nothing either.
#include "tests/sampler/engine/enginefixture.h"
#include "tests/support/alloc_counter.h"

#include "foundation/taskpool.h"

#include <gtest/gtest.h>

using namespace enginefixture;
using namespace QX;

TEST(WaitAllocation, PassesThatWaitForTheDiskAllocateNothing) {
    qxtest::TempDir dir;
    const auto file = modelfixture::writeNote(dir.path() / "wait.wav", modelfixture::Note{48000 * 8, 2, 60});
    Sines s;
    auto w = KRLib::make_ref<Wave>(modelfixture::urlOf(file), *s.context);
    s.bank.add(w);
    auto g = s.group();
    s.region(*g, w, {}, Mapping::Mode::DFD);
    Rig rig(64);
    rig.install(s);
    ASSERT_GE(rig.q->reservedTasks(), rig.q->voices.size() * Plugin::kTasksPerVoice);
    const std::uint64_t misses = KRLib::Async::TaskPool::misses();

    // Notes in waves of eight, each at a new position of the wave, keep the
    // disk thread behind the voices for a good part of the run.
    std::size_t allocations = 0, waitingBlocks = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<MidiEvent> notes;
        for (int k = 0; k < 8; ++k) {
            const int key = 36 + (round * 8 + k) % 64;
            notes.push_back(off(key, k));
            notes.push_back(on(key, 40 + k * 8, k * 7));
        }
        for (int block = 0; block < 6; ++block) {
            const std::uint64_t waited = rig.q->waitedPasses;
            qxtest::AllocationScope scope;
            if (block == 0) rig.q->processMidiEvents(notes.data(), notes.size());
            std::lock_guard lock(rig.q->processLock);
            rig.q->doProcess(rig.block, false);
            allocations += scope.count();
            waitingBlocks += rig.q->waitedPasses != waited;
        }
    }
    EXPECT_EQ(allocations, 0u) << waitingBlocks << " blocks waited";
    EXPECT_EQ(KRLib::Async::TaskPool::misses(), misses);
    EXPECT_GT(rig.sounding(), 0);
    RecordProperty("waiting_blocks", int(waitingBlocks));
}

TEST(WaitAllocation, ATaskFromTheHeapGrowsTheReserveAtIdle) {
    Rig rig;
    const std::size_t reserved = rig.q->reservedTasks();
    rig.q->onAudioIdle();
    ASSERT_EQ(rig.q->reservedTasks(), reserved);
    // Larger than a block: the heap, counted as a miss.
    KRLib::Async::TaskPool::release(KRLib::Async::TaskPool::allocate(KRLib::Async::TaskPool::kBlockSize * 2));
    rig.q->onAudioIdle();
    EXPECT_EQ(rig.q->reservedTasks(), reserved + KRLib::Async::TaskPool::kChunkBlocks);
    EXPECT_GE(KRLib::Async::TaskPool::capacity(), rig.q->reservedTasks());
    rig.q->onAudioIdle();
    EXPECT_EQ(rig.q->reservedTasks(), reserved + KRLib::Async::TaskPool::kChunkBlocks);
}
