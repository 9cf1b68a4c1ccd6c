// Browsed items load on worker threads while the main thread keeps turning;
// what loaded reaches the listeners at the idle tick, on the main thread;
// what cannot be loaded reaches nobody.
#include "editor/core/backgroundloader.h"
#include "editor/core/wavebuffercache.h"
#include "plugin/uikit/asynctasks.h"
#include "tests/editor/editorfixture.h"
#include "tests/sampler/modelfixture.h"
#include "ui/idletask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using QX::Ui::BackgroundLoader;

// Keeps what a listener call received and the thread it ran on, so that a test can check them
// after the turns are over.
struct Delivery {
    BackgroundLoader::Result result;
    KRLib::VFS::ItemRef item;
    std::thread::id thread;
};

// Member order matters. The loader is built from the editor and the context, so both come before
// it, and destruction runs backwards: the registration ends before the list its callback fills and
// before the loader.
struct LoaderRig {
    editorfixture::EditorRig rig;
    qxtest::TempDir dir;
    KRLib::Ref<QX::Ui::WaveContextImpl> context = KRLib::make_ref<QX::Ui::WaveContextImpl>(*rig.q);
    BackgroundLoader loader{rig.editor(), *context};
    std::vector<Delivery> delivered;
    KRLib::notification_registration listening;
    Clock::duration longest{};

    LoaderRig() {
        // The callback holds this, so a rig has to stay where it was built for as long as the
        // registration lasts.
        listening = loader.addListener(
            [this](BackgroundLoader::Result const& r, KRLib::VFS::ItemRef const& item) {
                delivered.push_back({r, item, std::this_thread::get_id()});
            },
            {QX::Bank::Item::Wave});
    }
    // A destructor body runs before any member is destroyed, so the held results are let go while
    // the loader, context and rig still exist.
    ~LoaderRig() { delivered.clear(); }

    KRLib::VFS::ItemRef wave(std::string const& name, std::uint32_t frames = 2205) {
        fs::path const p = modelfixture::writeNote(dir / name, modelfixture::Note{frames, 1, 60});
        return KRLib::make_ref<KRLib::VFS::ItemImpl>(p.string());
    }
    KRLib::VFS::ItemRef file(std::string const& name, std::string const& contents) {
        // The stream is a temporary and closes at the end of the statement, so the contents are on
        // disk before the item is made.
        std::ofstream(dir / name) << contents;
        return KRLib::make_ref<KRLib::VFS::ItemImpl>((dir / name).string());
    }
    // Keeps the longest single call made through here. It is never reset, so it covers the whole
    // test.
    template <class F>
    void timed(F&& f) {
        auto const start = Clock::now();
        f();
        longest = std::max(longest, Clock::now() - start);
    }
    // One turn of the main thread's idle tick, as the host gives it.
    void turn() {
        timed([] { KRUi::IdleUpdater::shared().tick(); });
        // Timed apart from the tick, so the bound applies to each call and not to their sum.
        timed([this] { context->gc(); });
    }
    template <class P>
    bool turnUntil(P condition) {
        // The limit turns a result that never comes into a failed assertion instead of a hang. The
        // condition is tested before the first turn, so one that already holds returns without a
        // tick.
        auto const end = Clock::now() + std::chrono::seconds(120);
        while (!condition()) {
            if (Clock::now() > end) return false;
            turn();
            std::this_thread::yield();
        }
        return true;
    }
    bool idle() {
        // Failed loads deliver nothing, so counting deliveries cannot tell when they are over; the
        // number of pending tasks can.
        return turnUntil([this] { return rig.editor().tasks().pending() == 0; });
    }
};

TEST(BackgroundLoader, AHundredWavesLoadWhileTheMainThreadKeepsTurning) {
    LoaderRig r;
    constexpr int Count = 100;
    std::vector<KRLib::VFS::ItemRef> items;
    // Each file gets its own length, 2205 frames for the first and 2275 for item 7, so a result
    // paired with the wrong item is noticed.
    for (int i = 0; i < Count; ++i) items.push_back(r.wave("wave" + std::to_string(i) + ".wav", 2205 + 10 * i));
    for (auto const& item : items) {
        r.timed([&] { r.loader.process(item); });
        r.turn();
    }
    ASSERT_TRUE(r.turnUntil([&] { return r.delivered.size() == std::size_t(Count); }));
    ASSERT_TRUE(r.idle());
    // Counted again once no task is left, to catch a delivery beyond the hundredth.
    EXPECT_EQ(r.delivered.size(), std::size_t(Count));
    for (Delivery const& d : r.delivered) {
        EXPECT_EQ(d.thread, std::this_thread::get_id());
        ASSERT_EQ(d.result.index(), 4u) << d.item->path();
        auto const& w = std::get<KRLib::Ref<QX::Wave>>(d.result);
        // Results may arrive in another order than the requests, so the item's place in the list,
        // not the delivery's, gives the expected length.
        auto const at = std::find(items.begin(), items.end(), d.item);
        ASSERT_NE(at, items.end());
        EXPECT_EQ(w->info().frames, std::uint32_t(2205 + 10 * (at - items.begin())));
        EXPECT_EQ(w->url, d.item->url());
    }
    // Not a speed goal: a main thread that waited for a load would show
    // here as a call of many times this bound.
    EXPECT_LT(r.longest, std::chrono::milliseconds(250));
}

TEST(BackgroundLoader, ThreeQuickRequestsDeliverThreeResultsEachWithItsItem) {
    LoaderRig r;
    std::vector<KRLib::VFS::ItemRef> items{r.wave("a.wav"), r.wave("b.wav"), r.wave("c.wav")};
    // No turn between the requests: a later one must not replace an earlier one still waiting.
    for (auto const& item : items) r.loader.process(item);
    ASSERT_TRUE(r.turnUntil([&] { return r.delivered.size() == 3; }));
    ASSERT_TRUE(r.idle());
    std::vector<KRLib::VFS::ItemRef> got;
    for (auto const& d : r.delivered) got.push_back(d.item);
    // Three deliveries could also be one item twice and another missing, so each item is counted.
    for (auto const& item : items) EXPECT_EQ(std::count(got.begin(), got.end(), item), 1);
}

TEST(BackgroundLoader, WhatCannotBeLoadedReachesNobody) {
    LoaderRig r;
    // Not a loadable kind: no work starts at all.
    r.loader.process(r.file("notes.txt", "hello"));
    // Checked straight after the call, with no turn in between, so the refusal has to happen
    // within process() itself.
    EXPECT_EQ(r.rig.editor().tasks().pending(), 0u);
    // Loadable by name, but not a wave inside.
    r.loader.process(r.file("broken.wav", "RIFF....WAVEjunk"));
    r.loader.process(KRLib::make_ref<KRLib::VFS::ItemImpl>((r.dir / "missing.wav").string()));
    // Requested last, after two loads that fail, to show that they do not hold up the one behind
    // them.
    auto good = r.wave("good.wav");
    r.loader.process(good);
    ASSERT_TRUE(r.idle());
    ASSERT_EQ(r.delivered.size(), 1u);
    EXPECT_EQ(r.delivered.front().item, good);
}

TEST(BackgroundLoader, ListenersAreCountedByKindWhileRegistered) {
    LoaderRig r;
    EXPECT_EQ(r.loader.listeners(QX::Bank::Item::Wave), 1u);
    {
        // One registration for two kinds counts once under each, and the end of this scope takes
        // both counts back.
        KRLib::notification_registration more = r.loader.addListener(
            [](BackgroundLoader::Result const&, KRLib::VFS::ItemRef const&) {},
            {QX::Bank::Item::Wave, QX::Bank::Item::Program});
        EXPECT_EQ(r.loader.listeners(QX::Bank::Item::Wave), 2u);
        EXPECT_EQ(r.loader.listeners(QX::Bank::Item::Program), 1u);
    }
    EXPECT_EQ(r.loader.listeners(QX::Bank::Item::Wave), 1u);
    EXPECT_EQ(r.loader.listeners(QX::Bank::Item::Program), 0u);
    // Releasing by hand has the same effect on the count as the registration's destruction above.
    r.listening.release();
    EXPECT_EQ(r.loader.listeners(QX::Bank::Item::Wave), 0u);
    // A released listener hears nothing.
    r.loader.process(r.wave("late.wav"));
    // Waits until nothing is pending, so a delivery to the released listener would have had its
    // chance to appear.
    ASSERT_TRUE(r.idle());
    EXPECT_TRUE(r.delivered.empty());
}

} // namespace
