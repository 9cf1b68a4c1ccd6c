// Notes keep playing on a render thread while the main thread edits the
// bank's lists and items, undoes and redoes them and lets the history go:
// every exchange happens under the plug-in's lock, and the voices of items
// that leave a list stop before anything can free them.
#include "tests/editor/editorfixture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {

using editorfixture::EditorRig;
using enginefixture::off;
using enginefixture::on;
using QX::Ui::Editing;
using QX::Ui::Editor;
using QX::Ui::SlotEditor;
using State = Editor::State;

TEST(EditorVoices, NotesPlayWhileUndoAndRedoExchangeTheBank) {
    EditorRig rig;
    Editor& ed = rig.editor();
    auto slot = std::make_unique<SlotEditor>(ed, rig.bank().current->slots.front());
    QX::Quillo& q = *rig.q;

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<int> loudest{0};
    std::thread render([&] {
        int k = 0;
        while (!stop.load(std::memory_order_acquire)) {
            {
                std::lock_guard lock(q.processLock);
                ZEZuvu::MidiEvent events[2] = {on(36 + k % 60, 100), off(36 + (k + 57) % 60)};
                q.processMidiEvents(events, 2);
                q.doProcess(rig.block, false);
                int n = 0;
                for (std::size_t i = 0; i < q.highWater; ++i) n += q.voices[i].active();
                if (n > loudest.load(std::memory_order_relaxed)) loudest.store(n, std::memory_order_relaxed);
            }
            blocks.fetch_add(1, std::memory_order_release);
            ++k;
            std::this_thread::yield();
        }
    });
    // Lets the render thread run a few blocks over what the bank is now.
    auto rendered = [&] {
        const std::uint64_t from = blocks.load(std::memory_order_acquire);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocks.load(std::memory_order_acquire) < from + 2) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };

    QX::Bank& bank = rig.bank();
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return std::size_t(std::uniform_int_distribution<std::size_t>(0, n - 1)(random)); };
    // Each edit changes the model as a command does: under the lock.
    auto locked = [&](auto&& change) {
        std::lock_guard lock(q.processLock);
        change();
    };
    const std::vector<std::pair<Editor::States, std::function<void()>>> edits = {
        {{State::RegionList},
         [&] {
             slot->groups.select_all();
             Editing edit(*slot, State::RegionList, "Regions");
             locked([&] {
                 auto& regions = slot->program().groups.front()->regions;
                 if (!regions.empty()) regions.erase(regions.begin());
                 regions.push_back(KRLib::make_ref<QX::Region>(
                     QX::Mapping::Mapped(std::in_place_index<0>, bank.waves[pick(bank.waves.size())]),
                     QX::Mapping::Mode::RAM, std::nullopt, ZEZuvu::Midi::Bounds{}));
             });
         }},
        {{State::GroupList},
         [&] {
             Editing edit(*slot, State::GroupList, "Groups");
             locked([&] {
                 auto& groups = slot->program().groups;
                 if (groups.size() > 1) groups.erase(groups.begin() + std::ptrdiff_t(pick(groups.size())));
             });
         }},
        {{State::SlotList},
         [&] {
             Editing edit(ed, State::SlotList, "Slots");
             locked([&] { std::reverse(bank.current->slots.begin(), bank.current->slots.end()); });
         }},
        {{State::Slot},
         [&] {
             Editing edit(*slot, State::Slot, "Slot");
             locked([&] { slot->slot()->transpose = std::int8_t(int(pick(25)) - 12); });
         }},
        {{State::Group},
         [&] {
             slot->groups.select_all();
             Editing edit(*slot, State::Group, "Group");
             locked([&] { slot->program().groups.front()->coarse = std::int8_t(int(pick(13)) - 6); });
         }},
        {{State::PerformanceList},
         [&] {
             Editing edit(ed, State::PerformanceList, "Performances");
             locked([&] { bank.current = bank.performances[pick(bank.performances.size())]; });
         }},
    };

    int steps = 0;
    for (int i = 0; i < 60; ++i) {
        edits[pick(edits.size())].second();
        ASSERT_TRUE(rendered());
        ed.queue().undo();
        ASSERT_TRUE(rendered());
        ed.queue().redo();
        ASSERT_TRUE(rendered());
        if (pick(2)) ed.queue().undo();
        ++steps;
        // Letting the history go frees whatever only the snapshots held.
        if (i % 10 == 9) {
            ed.queue().clear();
            ASSERT_TRUE(rendered());
        }
        slot->groups.reset(slot->program().groups);
    }
    stop.store(true, std::memory_order_release);
    render.join();
    EXPECT_EQ(steps, 60);
    EXPECT_GT(loudest.load(), 0) << "no note sounded";
}

} // namespace
