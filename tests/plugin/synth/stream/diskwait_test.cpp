// A render thread that meets a stalled disk: it waits at most its share of
// the block, plays what has arrived and silence for the rest, keeps the
// note, counts the underrun, and the note goes on where it stopped once
// the frames come.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/asyncio.h"
#include "foundation/future.h"
#include "plugin/instrument.h"
#include "plugin/synth/streamoscillator.h"
#include "plugin/wave/wav.h"
#include "tests/plugin/wave/wavwrite.h"
#include "tests/support/testenv.h"

using namespace ZEZuvu;
using namespace ZEZuvu::Synth;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t Frames = 400000;
constexpr int Block = 512;
constexpr double Rate = 44100;

// Holds every conversion of the streamer's worker while closed, so the
// worker stalls inside a read as it would on a hung volume.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;

    void wait() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --waiting;
    }
    void set(bool on) {
        {
            std::lock_guard lock(mutex);
            open = on;
        }
        changed.notify_all();
    }
    bool holding() {
        std::lock_guard lock(mutex);
        return waiting > 0;
    }
    // Until the worker is held (true), within a generous bound.
    bool held() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [this] { return waiting > 0; });
    }
};

class GatedConverter final : public ZEZuvu::Sample::Converter {
public:
    GatedConverter(std::unique_ptr<ZEZuvu::Sample::Converter> inner, std::shared_ptr<Gate> gate)
        : inner_(std::move(inner)), gate_(std::move(gate)) {}
    void convert(KRLib::IO::Reader& reader, float* const* channels, unsigned offset, unsigned frames,
                 unsigned count) const override {
        gate_->wait();
        inner_->convert(reader, channels, offset, frames, count);
    }
    void convert(const unsigned char* bytes, std::size_t length, float* const* channels, unsigned offset,
                 unsigned frames, unsigned count, bool reverse) const override {
        gate_->wait();
        inner_->convert(bytes, length, channels, offset, frames, count, reverse);
    }
    unsigned bytesPerSample() const noexcept override { return inner_->bytesPerSample(); }
    std::unique_ptr<Converter> clone() const override {
        return std::make_unique<GatedConverter>(inner_->clone(), gate_);
    }

private:
    std::unique_ptr<ZEZuvu::Sample::Converter> inner_;
    std::shared_ptr<Gate> gate_;
};

// A wave file whose frame k holds k + 1, streamed through the gate.
struct GatedWave {
    std::unique_ptr<Wave::File> file;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    explicit GatedWave(const qxtest::TempDir& dir) {
        Wave::DataInfo info;
        info.frames = info.end = Frames;
        info.rate = std::uint32_t(Rate);
        info.channels = 1;
        info.bits = 32;
        info.format = Wave::AudioFormat::Float;
        info.root = 60;
        Wave::Data d(Frames, 1);
        for (std::uint32_t k = 0; k < Frames; ++k) d.channel(0)[k] = float(k + 1);
        const auto path = dir / "gated.wav";
        wavfixture::writeWave(path, info, d);
        file = std::make_unique<Wave::File>(KRLib::FS::Filename(path.string()));
        auto plain = file->source()->stream();
        auto reader = std::make_shared<KRLib::Async::IO::FileReader>(KRLib::FS::Filename(path.string()));
        source = std::make_unique<Source>(
            *file->source(), std::make_shared<Wave::Stream>(reader, plain->positions(), plain->channels(),
                                                            GatedConverter(plain->converter().clone(), gate)));
    }

    struct Source final : Wave::Source {
        Source(const Wave::Source& real, std::shared_ptr<Wave::Stream> s)
            : Wave::Source(real.info()), real(real), gated(std::move(s)) {}
        bool streamable() const override { return true; }
        std::shared_ptr<Wave::Stream> stream() const override { return gated; }
        Wave::Data load(unsigned offset, unsigned frames) const override { return real.load(offset, frames); }
        void process(const Wave::ProcessCallback& callback, unsigned offset, unsigned frames,
                     unsigned part) const override {
            real.process(callback, offset, frames, part);
        }
        const Wave::Source& real;
        std::shared_ptr<Wave::Stream> gated;
    };
    std::unique_ptr<Source> source;
};

KRLib::ProductInfo const& noProduct() {
    static int dummy;
    return *reinterpret_cast<KRLib::ProductInfo const*>(&dummy);
}

AudioPlugin::Busses stereoOut() {
    AudioPlugin::Busses b;
    b[1].push_back({"Out", BusMode::Stereo, {BusMode::Mono, BusMode::Stereo}});
    return b;
}

// Streamed notes rendered as the sampler renders its voices: every note a
// task on the instrument's scheduler, which polls the streamer.
class StreamingInstrument final : public Async::Instrument {
public:
    struct Note {
        std::unique_ptr<SingleWaveStreamOscillator> osc;
        Oscillator::PlayState state;
        std::vector<float> out = std::vector<float>(Block);
        float* channels[1] = {out.data()}; // read by renders that resume later
        std::vector<float> heard; // every frame rendered so far
        int frames = 0;
    };

    explicit StreamingInstrument(Wave::Streamer& streamer)
        : Async::Instrument(streamer, nullptr, stereoOut(), 1, noProduct(), 0, {}, 1, 0), streamer_(streamer) {
        samplerate(Rate);
        blocksize(Block);
        reserveTasks(64);
    }

    void killVoices(Midi::Channel) override {}

    Note& start(const Wave::Source& source, const Wave::Data& preload) {
        auto& n = notes.emplace_back(std::make_unique<Note>());
        n->osc = std::make_unique<SingleWaveStreamOscillator>(streamer_, source, source.info(),
                                                              Wave::Range(0, Frames), preload, NoLoop);
        n->osc->init(context(), n->state, Oscillator::Trigger{{60, 100}, 0, false, 0}, nullptr);
        return *n;
    }

    KRLib::Async::Future<> parallel_process(int offset, int frames) override {
        return KRLib::Async::parallel_for_each(notes, [this, offset, frames](std::unique_ptr<Note>& n) {
            Note* note = n.get();
            return n->osc
                ->asyncRender(context(), note->channels, offset, frames, 1, n->state, nullptr, Oscillator::Modulation::None, 0)
                .then([note](int written, unsigned char) { note->frames = written; });
        });
    }

    // One host block; the wall time it took.
    Clock::duration render() {
        for (auto& n : notes) n->frames = 0;
        const auto t0 = Clock::now();
        {
            std::lock_guard lock(processLock);
            process(Block);
        }
        const auto took = Clock::now() - t0;
        for (auto& n : notes) n->heard.insert(n->heard.end(), n->out.begin(), n->out.begin() + n->frames);
        return took;
    }

    std::vector<std::unique_ptr<Note>> notes;

private:
    Wave::Streamer& streamer_;
};

// The frames a note played, silence left out: 1, 2, 3, ... when nothing was
// lost or repeated.
bool playsOnWithoutGaps(const std::vector<float>& heard, std::size_t& count) {
    float next = 1;
    count = 0;
    for (float x : heard) {
        if (x == 0) continue;
        if (x != next) return false;
        next += 1;
        ++count;
    }
    return true;
}

// Opens the gate after a generous bound if the test has not finished by
// then, so a render that waits without limit fails instead of hanging.
struct Watchdog {
    std::shared_ptr<Gate> gate;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> fired{false};
    std::thread thread;

    explicit Watchdog(std::shared_ptr<Gate> g) : gate(std::move(g)) {
        thread = std::thread([this] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, std::chrono::seconds(60), [this] { return done; })) {
                fired = true;
                gate->set(true);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }
};

} // namespace

TEST(DiskWait, AStalledReaderCostsEachBlockItsShareAndTheNoteResumesWhereItStopped) {
    qxtest::TempDir dir;
    GatedWave w(dir);
    Wave::Streamer streamer(4, 16384);
    StreamingInstrument inst(streamer);
    const Wave::Data preload = w.source->load(0, 4100);
    auto& first = inst.start(*w.source, preload);
    Watchdog watchdog(w.gate);
    const auto budget = std::chrono::duration<double>(inst.diskWait * Block / Rate);
    // Far beyond the budget, far below a wait that never ends.
    const auto bound = std::chrono::duration_cast<Clock::duration>(budget) + std::chrono::seconds(5);

    // Playing, with the disk keeping up.
    for (int b = 0; b < 20; ++b) inst.render();
    const std::uint64_t before = streamer.underruns();
    std::size_t played = 0;
    ASSERT_TRUE(playsOnWithoutGaps(first.heard, played));

    // The disk stalls: the worker is held inside its next conversion. The
    // ring runs dry within 16384 frames; every block still returns.
    w.gate->set(false);
    for (int b = 0; b < 1000 && !w.gate->holding(); ++b) inst.render(); // until the worker reads again
    ASSERT_TRUE(w.gate->held());
    auto& second = inst.start(*w.source, preload); // no reader takes it up while the worker is held
    Clock::duration slowest{};
    int silentBlocks = 0;
    for (int b = 0; b < 80; ++b) {
        slowest = std::max(slowest, inst.render());
        ASSERT_FALSE(watchdog.fired) << "a block waited for the disk without limit";
        EXPECT_EQ(first.frames, Block) << "a late disk still gives the whole block";
        EXPECT_EQ(second.frames, Block);
        if (first.out[Block - 1] == 0) ++silentBlocks;
    }
    EXPECT_LT(slowest, bound);
    EXPECT_GT(silentBlocks, 40);
    EXPECT_TRUE(first.state.active()) << "the note is kept";
    EXPECT_TRUE(second.state.active());
    EXPECT_GE(streamer.underruns(), before + std::uint64_t(silentBlocks));
    // The second note played its preload, then silence.
    ASSERT_TRUE(playsOnWithoutGaps(second.heard, played));
    EXPECT_EQ(played, 4100u);

    // The disk comes back: both notes go on where they stopped, frame for frame.
    w.gate->set(true);
    const auto until = Clock::now() + std::chrono::seconds(30);
    std::size_t a = 0, b = 0;
    while (Clock::now() < until) {
        inst.render();
        ASSERT_TRUE(playsOnWithoutGaps(first.heard, a));
        ASSERT_TRUE(playsOnWithoutGaps(second.heard, b));
        if (a > 60000 && b > 20000) break;
    }
    EXPECT_GT(a, 60000u);
    EXPECT_GT(b, 20000u);
}

TEST(DiskWait, AnOfflineRenderWaitsForEveryFrame) {
    qxtest::TempDir dir;
    GatedWave w(dir);
    Wave::Streamer streamer(4, 16384);
    StreamingInstrument inst(streamer);
    inst.offline = true;
    const Wave::Data preload = w.source->load(0, 4100);
    auto& note = inst.start(*w.source, preload);
    // The disk is held, and released from another thread once the worker
    // sits at the gate: the render waits for it as long as it takes.
    w.gate->set(false);
    std::thread release([&] {
        w.gate->held();
        w.gate->set(true);
    });
    for (int b = 0; b < 60; ++b) inst.render();
    release.join();
    std::size_t played = 0;
    ASSERT_TRUE(playsOnWithoutGaps(note.heard, played));
    EXPECT_EQ(played, std::size_t(60 * Block));
    EXPECT_EQ(streamer.underruns(), 0u);
}

// The streamer's face of it: a fill still waiting when the deadline passes
// is settled as starved, with the ring as it stands (or none before a
// reader took the buffer up); the next fill waits for frames again.
TEST(DiskWait, AFillStillWaitingAtTheDeadlineIsSettledAsStarved) {
    qxtest::TempDir dir;
    GatedWave w(dir);
    Wave::Streamer streamer(2, 4096);
    KRLib::Async::Scheduler scheduler(streamer);
    KRLib::Async::Scheduler::Enable current(scheduler);
    Watchdog watchdog(w.gate);
    w.gate->set(false);
    auto buffer = streamer.trigger(Wave::Range(0, Frames), Wave::LoopBase(), w.source->stream(), 0, 4, 1);
    ASSERT_TRUE(w.gate->held()); // the reader is up and stuck in its first read
    auto late = buffer.fill(1000);
    ASSERT_FALSE(late.available());
    scheduler.run(Clock::now() + std::chrono::milliseconds(1));
    ASSERT_FALSE(watchdog.fired);
    ASSERT_TRUE(late.available());
    auto [ring, ended] = late.get();
    EXPECT_TRUE(buffer.starved());
    EXPECT_FALSE(ended);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->end.load(), 0u);

    w.gate->set(true);
    auto next = buffer.fill(1000);
    EXPECT_FALSE(buffer.starved());
    scheduler.run(KRLib::Async::Deadline{});
    ASSERT_TRUE(next.available());
    auto [again, done] = next.get();
    EXPECT_FALSE(buffer.starved());
    EXPECT_GE(again->end.load() - again->start.load(), 1000u);
    EXPECT_FLOAT_EQ(again->channel(0)[0], 1.0f);
}
