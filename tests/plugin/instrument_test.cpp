/*
 * Checks the audio side of a plug-in without a host. Events given to process() wait in a queue;
 * doProcess() plays those that fall into its block, cuts the block at their times and keeps the
 * later ones for the next block. TestInstrument notes which sub-blocks and keys arrive, but only
 * within capacity reserved beforehand, so a test that wants to see them must call reserve() first.
 * Other tests cover pins and buffers, resets, listeners and the locking around their removal.
 */
#include "plugin/instrument.h"

#include "foundation/log.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <xmmintrin.h>

using namespace ZEZuvu;
using Scope = AudioPlugin::BusScope;

namespace {

// The product information is only carried along by the base.
KRLib::ProductInfo const& noProduct() {
    static int dummy;
    return *reinterpret_cast<KRLib::ProductInfo const*>(&dummy);
}

// The index is the bus scope: slot 1 is read back as Output, slot 2 as Aux. Each has two pins, and
// buffers are numbered across both, so buffer(2) is the first aux pin.
AudioPlugin::Busses stereoOut() {
    AudioPlugin::Busses b;
    // The bus starts in stereo; the list holds the modes it may change to, so a change to
    // Surround51 is refused with an exception.
    b[1].push_back({"Out", BusMode::Stereo, {BusMode::Mono, BusMode::Stereo}});
    b[2].push_back({"Aux", 2});
    return b;
}

struct Log {
    std::vector<std::string> calls;
    void add(std::string s) {
        if (calls.size() < calls.capacity()) calls.push_back(std::move(s));
    }
};

class TestInstrument : public Async::Instrument {
public:
    TestInstrument()
        : Async::Instrument(noPoll, nullptr, stereoOut(), 1, noProduct(), 0, {Flag::PerChannelMidi}, 1, 0) {}
    KRLib::Async::NoPoll noPoll;
    int resets = 0;
    int tasks = 0;
    unsigned csr = 0;
    bool sawCurrent = false;
    std::vector<std::pair<int, int>> subBlocks = std::vector<std::pair<int, int>>(0);
    std::vector<int> notes;

    void onReset() override { ++resets; }
    void killVoices(Midi::Channel) override {}
    void noteon(MidiEvent const& e) override {
        // Recording stops at the reserved capacity, so push_back() never allocates inside an audio
        // block. Without a reserve() nothing is recorded.
        if (notes.size() < notes.capacity()) notes.push_back(e.data1);
        Instrument::noteon(e);
    }
    KRLib::Async::Future<> parallel_process(int offset, int frames) override {
        // Read here because the flags matter while the block is being processed, not before or
        // after it.
        csr = _mm_getcsr();
        if (subBlocks.size() < subBlocks.capacity()) subBlocks.emplace_back(offset, frames);
        ++tasks;
        float* out = buffer(2);
        // Marks just its own range, so a test can tell processed frames from cleared ones.
        for (int i = offset; i < offset + frames; ++i) out[i] = 1;
        return KRLib::Async::Future<>(std::in_place);
    }
};

// Channel 0, velocity 100. The time counts frames from the start of the next block to be
// processed.
MidiEvent note(int key, int time) { return MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, key, 100), time); }

} // namespace

TEST(AudioPlugin, BusLayoutPinsAndAttach) {
    auto p = KRLib::make_ref<TestInstrument>();
    EXPECT_EQ(p->num_pins(Scope::Output), 2);
    EXPECT_EQ(p->num_pins(Scope::Aux), 2);
    auto& out = p->busses(Scope::Output)[0];
    out.connect(1);
    auto pins = p->pins(Scope::Output);
    EXPECT_TRUE(pins[0].active && pins[0].connected);
    EXPECT_TRUE(pins[1].active && !pins[1].connected);
    p->blocksize(64);
    float host[64];
    float* hostBuffers[] = {host};
    // The bus has two pins but the array only one buffer. Pin 1 isn't connected, so it must keep
    // the plug-in's own memory and the array must not be read past its first entry.
    p->attach(Scope::Output, hostBuffers, 0, -1);
    EXPECT_EQ(p->buffer(0), host);
    EXPECT_NE(p->buffer(1), host);
    EXPECT_EQ(p->buffer(2), p->context().floatWork[1]);
    EXPECT_THROW(p->attach(Scope::Output, nullptr, 3, -1), std::out_of_range);
    // A null list takes the host's buffer away again. Output pins without a host buffer share one
    // scratch buffer, while the aux pin has another.
    p->attach(Scope::Output, nullptr, 0, -1);
    EXPECT_EQ(p->buffer(0), p->buffer(1));
}

TEST(AudioPlugin, BusModesAndChanges) {
    EXPECT_EQ(AudioPlugin::make_busmode(6), BusMode::Surround51);
    for (int bad : {0, 3, 4, 9}) {
        try {
            AudioPlugin::make_busmode(std::uint8_t(bad));
            ADD_FAILURE() << bad;
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(std::string(e.what()), "Illegal channel count: " + std::to_string(bad));
        }
    }
    auto p = KRLib::make_ref<TestInstrument>();
    auto& out = p->busses(Scope::Output)[0];
    // Asking for the mode the bus already has succeeds without any help from the host.
    EXPECT_TRUE(p->changeBusMode(out, BusMode::Stereo, std::nullopt));
    EXPECT_FALSE(p->changeBusMode(out, BusMode::Mono, std::nullopt)); // the null dispatcher changes nothing
    EXPECT_THROW(out.change(BusMode::Surround51, std::nullopt, std::nullopt), std::invalid_argument);
    // Applies the change directly, without asking the host. In mono the second pin stays in the
    // list but turns inactive.
    out.do_update(BusMode::Mono, std::nullopt, std::string("Main"));
    EXPECT_EQ(out.name, "Main");
    EXPECT_FALSE(p->pins(Scope::Output)[1].active);
}

TEST(AudioPlugin, FormatChangesReset) {
    auto p = KRLib::make_ref<TestInstrument>();
    p->blocksize(128);
    float* scratch = p->buffer(0);
    EXPECT_EQ(p->resets, 1);
    p->blocksize(128);
    EXPECT_EQ(p->resets, 1);
    EXPECT_EQ(p->buffer(0), scratch);
    p->samplerate(48000);
    p->samplerate(48000);
    // The two calls with the same rate added two resets, whereas repeating a block size or a
    // bypass adds none.
    EXPECT_EQ(p->resets, 3);
    EXPECT_DOUBLE_EQ(p->context().ratioToRate, 44100.0 / 48000);
    p->bypass(true);
    p->bypass(true);
    EXPECT_EQ(p->resets, 4);
}

TEST(AudioPlugin, BlockOrderPositionsAndDenormals) {
    auto p = KRLib::make_ref<TestInstrument>();
    p->blocksize(256);
    p->samplerate(48000);
    int listened = 0;
    KRLib::notification_registration reg = p->addSampleListener([&](AudioPlugin&, int n) { listened += n; });
    // 0x8040 is flush-to-zero (0x8000) plus denormals-are-zero (0x0040) in the SSE control
    // register. Both are cleared first, so finding them set in the block shows that doProcess()
    // set them.
    _mm_setcsr(_mm_getcsr() & ~0x8040u);
    p->doProcess(256, false);
    EXPECT_EQ(p->csr & 0x8040u, 0x8040u);
    EXPECT_EQ(listened, 256);
    EXPECT_DOUBLE_EQ(p->context().framePosition, 256);
    // The default tempo of 120 is 2 beats per second, so 256 frames at 48000 are about 0.0107
    // beats.
    EXPECT_DOUBLE_EQ(p->context().beatPosition, 256.0 / 48000 * 2);
    // Output buffers are cleared before each block unless kept.
    EXPECT_EQ(p->buffer(2)[10], 1.0f);
    p->subBlocks.reserve(8);
    // A block of no frames clears nothing, so the 1 from the block before is still there.
    p->doProcess(0, false);
    EXPECT_EQ(p->buffer(2)[10], 1.0f);
}

TEST(AudioPlugin, SendMidiOnlyInsideOwnBlock) {
    auto p = KRLib::make_ref<TestInstrument>();
    MidiEvent e = note(60, 0);
    try {
        p->sendMidiEvents(&e, 1);
        FAIL();
    } catch (std::runtime_error const& x) {
        EXPECT_STREQ(x.what(), "Cannot send MIDI");
    }
}

TEST(Instrument, RenderedBlockAllocatesNothing) {
    auto p = KRLib::make_ref<TestInstrument>();
    p->blocksize(64);
    // Reserved before the counting starts, so that the test's own recording doesn't show up in the
    // count.
    p->subBlocks.reserve(64);
    p->notes.reserve(64);
    MidiEvent events[] = {note(60, 0), note(62, 0), note(64, 10), note(65, 63), note(67, 100)};
    std::size_t allocations;
    {
        qxtest::AllocationScope scope;
        p->process(events, 5);
        p->doProcess(64, false);
        // Taken inside the scope; the expectations come after it because they may allocate
        // themselves.
        allocations = scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    // Zero-length sub-blocks do no work in the asynchronous base.
    EXPECT_EQ(p->subBlocks, (std::vector<std::pair<int, int>>{{0, 10}, {10, 53}, {63, 1}}));
    EXPECT_EQ(p->notes, (std::vector<int>{60, 62, 64, 65}));
    ASSERT_EQ(p->queue().size(), 1u);
    // 100 lies past the 64 frames, so the event stays queued with its time moved to 100 - 64 = 36.
    EXPECT_EQ(p->queue()[0].time, 36);
    EXPECT_TRUE(p->channel(0).active());
    // Omni gathers the notes of the channels. The last one is 65, as 67 hasn't been played yet.
    EXPECT_EQ(p->channel(Midi::Omni).lastActiveNote(), 65);
}

TEST(Instrument, BlockDropsQueueAndSilencesOnce) {
    struct Blockable : TestInstrument {
        int allOff = 0, kills = 0;
        // The comparison adds 1 for Omni and 0 for a single channel, so only calls for all
        // channels count.
        void allNotesOff(Midi::Channel c) override { allOff += c == Midi::Omni; }
        void killVoices(Midi::Channel c) override { kills += c == Midi::Omni; }
    };
    auto p = KRLib::make_ref<Blockable>();
    p->blocksize(32);
    p->notes.reserve(8);
    p->block(true);
    // Blocking again while blocked must not silence a second time.
    p->block(true);
    EXPECT_EQ(p->allOff, 1);
    EXPECT_EQ(p->kills, 1);
    MidiEvent e = note(60, 0);
    p->process(&e, 1);
    p->doProcess(32, false);
    EXPECT_TRUE(p->notes.empty());
    // The event was dropped, not put off: it wouldn't sound after unblocking either.
    EXPECT_EQ(p->queue().size(), 0u);
}

TEST(Instrument, FailedSubBlockRethrowsAndRestoresCurrentPlugin) {
    struct Failing : TestInstrument {
        KRLib::Async::Future<> parallel_process(int, int) override {
            // The failure sits in the future and isn't thrown here, so doProcess() has to take it
            // out and rethrow it.
            return KRLib::Async::make_exception_future<>(std::make_exception_ptr(std::runtime_error("voice failed")));
        }
    };
    auto p = KRLib::make_ref<Failing>();
    p->blocksize(32);
    EXPECT_THROW(p->doProcess(32, false), std::runtime_error);
    MidiEvent e = note(60, 0);
    // Sending works only inside the plug-in's own block. That it throws here shows that the failed
    // block didn't leave the plug-in marked as the running one.
    EXPECT_THROW(p->sendMidiEvents(&e, 1), std::runtime_error);
}

TEST(AudioPlugin, MidiListenersHearEveryBatchAfterItIsQueued) {
    auto p = KRLib::make_ref<TestInstrument>();
    std::vector<std::pair<std::size_t, std::size_t>> heard; // (batch size, queue size then)
    std::vector<int> keys;
    KRLib::notification_registration reg =
        p->addMidiListener([&](AudioPlugin& plugin, MidiEvent const* events, std::size_t count) {
            heard.emplace_back(count, static_cast<TestInstrument&>(plugin).queue().size());
            for (std::size_t i = 0; i < count; ++i) keys.push_back(events[i].data1);
        });
    MidiEvent first[] = {note(60, 0), note(64, 3)};
    MidiEvent second[] = {note(67, 5)};
    p->process(first, 2);
    p->process(second, 1);
    // The queue size is read inside the listener: 2 means the first batch was already in. No block
    // runs in between, so the second batch makes it 3.
    EXPECT_EQ(heard, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 2}, {1, 3}}));
    EXPECT_EQ(keys, (std::vector<int>{60, 64, 67}));
    reg.release();
    p->process(second, 1);
    EXPECT_EQ(heard.size(), 2u);
}

TEST(AudioPlugin, ListenersAreRemovedUnderTheProcessLock) {
    // The listener's body goes when it is removed; at that moment another
    // thread must find the process lock taken.
    struct Witness {
        AudioPlugin* plugin;
        int* lockedOnRemoval;
        ~Witness() {
            // Needs a thread of its own: try_lock() from the thread that holds the lock proves
            // nothing, since a recursive lock would let it in.
            std::thread other([this] {
                const bool free = plugin->processLock.try_lock();
                if (free) plugin->processLock.unlock();
                *lockedOnRemoval += free ? 0 : 1;
            });
            other.join();
        }
    };
    auto p = KRLib::make_ref<TestInstrument>();
    int lockedOnRemoval = 0;
    {
        // The temporary Witness is destroyed on this line too, but nobody holds the lock then, so
        // it adds 0.
        auto witness = std::make_shared<Witness>(Witness{p.get(), &lockedOnRemoval});
        KRLib::notification_registration block = p->addSampleListener([w = witness](AudioPlugin&, int) {});
        auto midiWitness = std::make_shared<Witness>(Witness{p.get(), &lockedOnRemoval});
        KRLib::notification_registration midi =
            p->addMidiListener([w = midiWitness](AudioPlugin&, MidiEvent const*, std::size_t) {});
        // From here on the listeners hold the last references, so each Witness dies when its
        // registration ends with this scope.
        witness.reset();
        midiWitness.reset();
    }
    EXPECT_EQ(lockedOnRemoval, 2);
}

TEST(Instrument, DefaultNoteHandlersLogKeyAndTime) {
    auto p = KRLib::make_ref<TestInstrument>();
    p->blocksize(64);
    p->notes.reserve(8);
    KRLib::Logger& log = MidiHandlers::log();
    EXPECT_EQ(log.name(), "Instrument");
    // The logger is shared by the process, so its level is put back before the expectations run.
    const KRLib::Logger::Level before = log.level();
    log.level(KRLib::Logger::DEBUG);
    std::vector<std::string> lines;
    KRLib::notification_registration reg =
        log.addListener([&](KRLib::Logger::Record const& r) { lines.push_back(r.message); });
    // The third event is a note-on with velocity 0, which MIDI treats as a note-off; the last
    // expected line says so.
    MidiEvent events[] = {note(60, 5), MidiEvent(Midi::Data(Midi::Msg::NoteOff, 0, 60, 0), 20),
                          MidiEvent(Midi::Data(Midi::Msg::NoteOn, 0, 62, 0), 30)};
    p->process(events, 3);
    // Only keeps the debug lines off the test output. The lines to compare come from the listener.
    testing::internal::CaptureStderr();
    p->doProcess(64, false);
    testing::internal::GetCapturedStderr();
    log.level(before);
    EXPECT_EQ(lines, (std::vector<std::string>{"NoteOn: 60 @5", "NoteOff: 60 @20", "NoteOff: 62 @30"}));
}

// All notes off and all sound off let go of the held keys as their
// note-offs would: nothing stays held, but the keys played before stay in
// the channel's order with their counts, which a key switch on the last
// key pressed and the "MIDI" round robin read. A host that sends them at
// every stop keeps the articulation the song chose.
TEST(Instrument, AllNotesOffReleasesTheKeysAndKeepsTheirOrder) {
    // 120 is all sound off, 123 all notes off.
    for (int controller : {120, 123}) {
        SCOPED_TRACE(controller);
        auto p = KRLib::make_ref<TestInstrument>();
        p->blocksize(64);
        p->notes.reserve(8);
        // Key 24 is already released when the controller arrives at 16, while 60 is still held. So
        // the controller has just 60 to let go, and both must stay in the order.
        MidiEvent events[] = {MidiEvent(Midi::Data(Midi::Msg::NoteOn, 2, 24, 100), 0),
                              MidiEvent(Midi::Data(Midi::Msg::NoteOff, 2, 24, 0), 4),
                              MidiEvent(Midi::Data(Midi::Msg::NoteOn, 2, 60, 90), 8),
                              MidiEvent(Midi::Data(Midi::Msg::Controller, 2, controller, 0), 16)};
        p->process(events, 4);
        p->doProcess(64, false);
        Channel const& ch = p->channel(2);
        EXPECT_FALSE(ch.active());
        EXPECT_FALSE(p->channel(Midi::Omni).active());
        EXPECT_EQ(ch.notes[60].velocity, 0);
        // Searching only 24 to 26 finds 24 although 60 was pressed later; over the full range the
        // answer is 60.
        EXPECT_EQ(ch.lastNoteOn(24, 26), 24) << "the key switch keeps its last key";
        EXPECT_EQ(ch.lastNoteOn(0, 127), 60);
        EXPECT_EQ(ch.notes[24].count, 1);
        EXPECT_EQ(ch.notes[60].count, 1);
    }
}
