// Rendering: events at their offsets, several outputs per time stamp, input
// pulls, buffer checks, host time and MIDI output.
#include "tests/plugin/audiounit/probe.h"

#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

struct Buffers {
    explicit Buffers(UInt32 n, UInt32 frames) : storage(AudioBufferListSize(n)), planes(n, std::vector<float>(frames)) {
        list()->mNumberBuffers = n;
        for (UInt32 i = 0; i < n; ++i) list()->mBuffers[i] = {1, frames * 4, planes[i].data()};
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(storage.data()); }
    std::vector<unsigned char> storage;
    std::vector<std::vector<float>> planes;
};

AudioTimeStamp at(double sample) {
    AudioTimeStamp ts{};
    ts.mSampleTime = sample;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    return ts;
}

OSStatus renderOne(AudioUnit u, double sample, UInt32 bus, UInt32 frames, AudioBufferList* list) {
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts = at(sample);
    return AudioUnitRender(u, &flags, &ts, bus, frames, list);
}

// One block of 16 frames into elements 0 and 1 (the first with `channels`
// host buffers, the second with one), and what they carry at frame `at`:
// each output pin renders its number plus one.
struct TwoElements {
    std::vector<float> first;
    float second = 0;
};
TwoElements renderTwoElements(AudioUnit u, UInt32 channels, std::size_t at) {
    Buffers first(channels, 16), second(1, 16);
    TwoElements out;
    EXPECT_EQ(renderOne(u, 0, 0, 16, first.list()), 0);
    EXPECT_EQ(renderOne(u, 0, 1, 16, second.list()), 0);
    for (UInt32 c = 0; c < channels; ++c) out.first.push_back(first.planes[c][at]);
    out.second = second.planes[0][at];
    return out;
}

struct Notes {
    std::vector<AudioUnitRenderActionFlags> flags;
};
OSStatus notify(void* user, AudioUnitRenderActionFlags* f, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*) {
    static_cast<Notes*>(user)->flags.push_back(*f);
    return 0;
}

void blockOf(AudioUnit u, UInt32 frames) {
    ASSERT_EQ(AudioUnitSetProperty(u, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, &frames, sizeof frames), 0);
}

} // namespace

TEST(AURender, EventsReachTheirSubBlocks) {
    Unit u;
    blockOf(u.unit, 64);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    ASSERT_EQ(MusicDeviceMIDIEvent(u.unit, 0x90, 60, 100, 10), 0);
    ASSERT_EQ(MusicDeviceMIDIEvent(u.unit, 0x80, 60, 0, 40), 0);
    Buffers out(2, 64);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 64, out.list()), 0);
    ASSERT_EQ(u.plugin->handled.size(), 2u);
    EXPECT_EQ(u.plugin->handled[0].time, 10);
    EXPECT_EQ(u.plugin->handled[1].time, 40);
    EXPECT_EQ(out.planes[0][0], 1.0f);
    EXPECT_EQ(out.planes[1][63], 2.0f);
}

TEST(AURender, StartAndStopNote) {
    Unit u;
    MusicDeviceNoteParams p{2, 60.7f, 100.2f, {}};
    NoteInstanceID id = 0;
    ASSERT_EQ(MusicDeviceStartNote(u.unit, 0, 2, &id, 3, &p), 0);
    EXPECT_EQ(id, 60u);
    ASSERT_EQ(MusicDeviceStopNote(u.unit, 2, id, 4), 0);
    ASSERT_EQ(u.plugin->events.size(), 2u);
    EXPECT_EQ(u.plugin->events[0].status, 0x92);
    EXPECT_EQ(u.plugin->events[0].data1, 60);
    EXPECT_EQ(u.plugin->events[0].data2, 100);
    EXPECT_EQ(u.plugin->events[1].status, 0x82);
    EXPECT_EQ(u.plugin->events[1].data2, 0);
    EXPECT_EQ(MusicDeviceStartNote(u.unit, 0, 0, &id, 0, nullptr), kAudio_ParamError);
}

TEST(AURender, SeveralOutputsShareOneTimeStamp) {
    Unit u;
    blockOf(u.unit, 32);
    Notes notes;
    ASSERT_EQ(AudioUnitAddRenderNotify(u.unit, &notify, &notes), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers main(2, 32), second(3, 32);
    ASSERT_EQ(renderOne(u.unit, 100, 0, 32, main.list()), 0);
    ASSERT_EQ(renderOne(u.unit, 100, 1, 32, second.list()), 0);
    EXPECT_EQ(u.plugin->processed, 1);
    EXPECT_EQ(main.planes[1][5], 2.0f);
    // The mono element fills every host buffer with its one channel (pin 3 of the outputs).
    for (auto const& plane : second.planes) EXPECT_EQ(plane[7], 3.0f);
    EXPECT_EQ(notes.flags, (std::vector<AudioUnitRenderActionFlags>{4, 8, 4, 8}));
    ASSERT_EQ(renderOne(u.unit, 132, 0, 32, main.list()), 0);
    EXPECT_EQ(u.plugin->processed, 2);
}

// A bus in a mode of fewer channels than it can have leaves pins unused in
// the pin table: the buses after it still get their channels, so their
// elements carry what they render.
TEST(AURender, BusesAfterANarrowedBusKeepTheirChannels) {
    config().busses[1][0] = {"Main", BusMode::Mono, {BusMode::Mono, BusMode::Stereo}};
    Unit u;
    blockOf(u.unit, 16);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    const TwoElements got = renderTwoElements(u.unit, 1, 9);
    EXPECT_EQ(got.first, std::vector<float>{1.0f});
    // The second bus's pin is the third of the output pins.
    EXPECT_EQ(got.second, 3.0f);
}

// The plug-in narrows a bus while the host renders (the editor's output
// mode): its element takes the same mode, so the element and the buses
// after it keep the channels their pins render into.
TEST(AURender, ABusThePluginNarrowsNarrowsItsElement) {
    Unit u;
    blockOf(u.unit, 16);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    auto main = u.plugin->busses(AudioPlugin::BusScope::Output);
    ASSERT_TRUE(u.plugin->changeBusMode(main[0], BusMode::Mono, std::nullopt));
    AudioStreamBasicDescription f{};
    UInt32 size = sizeof f;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_StreamFormat, 2, 0, &f, &size), 0);
    EXPECT_EQ(f.mChannelsPerFrame, 1u);
    const TwoElements got = renderTwoElements(u.unit, 2, 4);
    // A mono element fills both host buffers with its channel.
    EXPECT_EQ(got.first, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(got.second, 3.0f);
}

// The host sets an output's format to one channel before it initializes.
// A bus with a mono mode takes it; a stereo-only bus (a mono track on a
// stereo output) renders two, and the element carries its first. Either
// way the bus renders what the element carries and the next element
// carries its own bus.
TEST(AURender, AFormatTheHostSetsReachesThePluginsBusOrTakesItsFirstChannels) {
    struct Case {
        bool stereoOnly;
        BusMode mode;
    } const cases[] = {{false, BusMode::Mono}, {true, BusMode::Stereo}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stereoOnly ? "a stereo-only bus" : "a bus with a mono mode");
        if (c.stereoOnly) config().busses[1][0] = {"Main", BusMode::Stereo, {BusMode::Stereo}};
        Unit u;
        blockOf(u.unit, 16);
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_StreamFormat, 2, 0, &f, &size), 0);
        f.mChannelsPerFrame = 1;
        ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_StreamFormat, 2, 0, &f, sizeof f), 0);
        EXPECT_EQ(u.plugin->busses(AudioPlugin::BusScope::Output)[0].mode, c.mode);
        ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
        const TwoElements got = renderTwoElements(u.unit, 1, 4);
        EXPECT_EQ(got.first, std::vector<float>{1.0f});
        EXPECT_EQ(got.second, 3.0f);
    }
}

TEST(AURender, RejectsBadCalls) {
    Unit u;
    blockOf(u.unit, 32);
    Notes notes;
    ASSERT_EQ(AudioUnitAddRenderNotify(u.unit, &notify, &notes), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers out(2, 64);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts = at(0);
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, nullptr, 0, 32, out.list()), kAudio_ParamError);
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, &ts, 0, 32, nullptr), kAudio_ParamError);
    EXPECT_EQ(renderOne(u.unit, 0, 0, 33, out.list()), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(renderOne(u.unit, 0, 2, 32, out.list()), kAudioUnitErr_InvalidPropertyValue);
    ts.mFlags = 0;
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, &ts, 0, 32, out.list()), kAudioUnitErr_InvalidPropertyValue);
    // A host buffer too small for the block is not overrun.
    out.list()->mBuffers[1].mDataByteSize = 16;
    EXPECT_EQ(renderOne(u.unit, 0, 0, 32, out.list()), kAudio_ParamError);
    EXPECT_TRUE(notes.flags.empty());
    EXPECT_EQ(u.plugin->processed, 0);
    // Null data pointers get the adapter's own channels, with their sizes.
    out.list()->mBuffers[0] = {0, 0, nullptr};
    out.list()->mBuffers[1] = {0, 0, nullptr};
    ASSERT_EQ(renderOne(u.unit, 0, 0, 32, out.list()), 0);
    ASSERT_NE(out.list()->mBuffers[0].mData, nullptr);
    EXPECT_EQ(out.list()->mBuffers[0].mDataByteSize, 128u);
    EXPECT_EQ(static_cast<float*>(out.list()->mBuffers[1].mData)[0], 2.0f);
}

// A host keeps its buffer list from block to block: a short block leaves
// the sizes of the host's own buffers as the host set them, so a full
// block after it still fits.
TEST(AURender, TheHostsOwnBuffersKeepTheirSizes) {
    Unit u;
    blockOf(u.unit, 16);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers out(2, 16);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 8, out.list()), 0);
    EXPECT_EQ(out.list()->mBuffers[0].mDataByteSize, 64u);
    EXPECT_EQ(out.list()->mBuffers[1].mDataByteSize, 64u);
    ASSERT_EQ(renderOne(u.unit, 8, 0, 16, out.list()), 0);
    EXPECT_EQ(u.plugin->processed, 2);
    EXPECT_EQ(out.planes[1][15], 2.0f);
}

// A host that got the adapter's own channels may hand the same list back:
// those pointers are still the adapter's, and a block of any size up to the
// largest renders into them.
TEST(AURender, TheAdaptersOwnBuffersHandedBackStayItsOwn) {
    Unit u;
    blockOf(u.unit, 32);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers out(2, 32);
    out.list()->mBuffers[0] = {0, 0, nullptr};
    out.list()->mBuffers[1] = {0, 0, nullptr};
    ASSERT_EQ(renderOne(u.unit, 0, 0, 8, out.list()), 0);
    void* const first = out.list()->mBuffers[0].mData;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(renderOne(u.unit, 8, 0, 32, out.list()), 0);
    EXPECT_EQ(u.plugin->processed, 2);
    EXPECT_EQ(out.list()->mBuffers[0].mData, first);
    EXPECT_EQ(out.list()->mBuffers[0].mDataByteSize, 128u);
    EXPECT_EQ(static_cast<float*>(out.list()->mBuffers[1].mData)[31], 2.0f);
}

// A host may render no frames at a time stamp before rendering the block
// there: the empty call renders nothing, and the block at that time is
// still rendered, its events played.
TEST(AURender, AnEmptyCallDoesNotTakeTheBlockOfItsTimeStamp) {
    Unit u;
    blockOf(u.unit, 16);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    ASSERT_EQ(MusicDeviceMIDIEvent(u.unit, 0x90, 60, 100, 3), 0);
    Buffers out(2, 16);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 0, out.list()), 0);
    EXPECT_TRUE(u.plugin->handled.empty());
    ASSERT_EQ(renderOne(u.unit, 0, 0, 16, out.list()), 0);
    EXPECT_EQ(u.plugin->processed, 1);
    ASSERT_EQ(u.plugin->handled.size(), 1u);
    EXPECT_EQ(u.plugin->handled[0].time, 3);
    EXPECT_EQ(out.planes[0][15], 1.0f);
    EXPECT_EQ(u.plugin->context().framePosition, 16);
}

namespace {
struct Source {
    OSStatus status = 0;
    int calls = 0;
};
OSStatus pull(void* user, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32 bus, UInt32 frames,
              AudioBufferList* list) {
    auto* s = static_cast<Source*>(user);
    ++s->calls;
    if (s->status) return s->status;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b) {
        auto* d = static_cast<float*>(list->mBuffers[b].mData);
        for (UInt32 i = 0; i < frames; ++i) d[i] = 0.5f;
    }
    return bus == 0 ? 0 : -1;
}
} // namespace

TEST(AURender, InputsArePulledThroughTheRenderCallback) {
    Unit u;
    blockOf(u.unit, 16);
    Source source;
    AURenderCallbackStruct cb{&pull, &source};
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SetRenderCallback, 2, 0, &cb, sizeof cb),
              kAudioUnitErr_InvalidProperty);
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SetRenderCallback, 1, 0, &cb, sizeof cb), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers out(2, 16);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 16, out.list()), 0);
    EXPECT_FLOAT_EQ(u.plugin->inputSum, 16.0f); // 2 channels x 16 frames x 0.5
    // Outputs never alias inputs: the outputs still carry their own values.
    EXPECT_EQ(out.planes[0][0], 1.0f);
    source.status = -77;
    EXPECT_EQ(renderOne(u.unit, 16, 0, 16, out.list()), -77);
    EXPECT_EQ(u.plugin->processed, 1);
    source.status = 0;
    EXPECT_EQ(renderOne(u.unit, 16, 0, 16, out.list()), 0);
    EXPECT_EQ(u.plugin->processed, 2);
}

TEST(AURender, SurplusPinsDoNotOverlapTheNextScope) {
    Unit u;
    blockOf(u.unit, 8);
    UInt32 none = 0;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ElementCount, 1, 0, &none, sizeof none), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    auto in = u.plugin->pins(AudioPlugin::BusScope::Input);
    auto out = u.plugin->pins(AudioPlugin::BusScope::Output);
    for (auto const& i : in)
        for (auto const& o : out) EXPECT_NE(u.plugin->buffer(i.index), u.plugin->buffer(o.index));
    Buffers host(2, 8);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 8, host.list()), 0);
    EXPECT_EQ(host.planes[0][0], 1.0f);
}

namespace {
OSStatus transport(void*, Boolean* playing, Boolean*, Float64*, Boolean*, Float64*, Float64*) {
    *playing = 1;
    return 0;
}
OSStatus tempo(void*, Float64* beat, Float64* t) {
    *beat = 0;
    *t = 90;
    return 0;
}
} // namespace

TEST(AURender, HostTimeFollowsTheTimeStamp) {
    Unit u;
    blockOf(u.unit, 16);
    HostCallbackInfo info{nullptr, &tempo, nullptr, &transport, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_HostCallbacks, 0, 0, &info, sizeof info), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers out(2, 16);
    for (double t : {0.0, 16.0, 32.0}) ASSERT_EQ(renderOne(u.unit, t, 0, 16, out.list()), 0);
    EXPECT_EQ(u.plugin->framePositions, (std::vector<double>{0, 16, 32}));
    EXPECT_EQ(u.plugin->context().tempo, 90);
    EXPECT_TRUE(u.plugin->context().playing);
}

namespace {
struct MidiSink {
    std::vector<UInt32> packets;
    std::vector<Byte> first;
    std::vector<MIDITimeStamp> times;
};
OSStatus midiOut(void* user, const AudioTimeStamp* ts, UInt32, const MIDIPacketList* list) {
    auto* s = static_cast<MidiSink*>(user);
    EXPECT_NE(ts, nullptr);
    s->packets.push_back(list->numPackets);
    if (s->first.empty()) s->first.assign(list->packet[0].data, list->packet[0].data + list->packet[0].length);
    const MIDIPacket* p = &list->packet[0];
    for (UInt32 i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) s->times.push_back(MIDITimeStamp(p->timeStamp));
    return 0;
}
} // namespace

TEST(AURender, MidiOutputGoesOutInListsOfFour) {
    Unit u;
    blockOf(u.unit, 16);
    MidiSink sink;
    AUMIDIOutputCallbackStruct cb{&midiOut, &sink};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_MIDIOutputCallback, 0, 0, &cb, sizeof cb), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    for (int i = 0; i < 9; ++i) u.plugin->toSend.push_back(MidiEvent(Midi::Data(Midi::Msg::NoteOn, 1, 60 + i, 90), i));
    u.adapter()->sendMidiEvents(u.plugin->toSend.data(), 9); // outside a render: dropped
    EXPECT_TRUE(sink.packets.empty());
    Buffers out(2, 16);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 16, out.list()), 0);
    EXPECT_EQ(sink.packets, (std::vector<UInt32>{4, 4, 1}));
    EXPECT_EQ(sink.first, (std::vector<Byte>{0x91, 60, 90}));
    // Each packet carries its event's frame offset in the block.
    EXPECT_EQ(sink.times, (std::vector<MIDITimeStamp>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(AURender, RenderAllocatesNothing) {
    Unit u;
    blockOf(u.unit, 64);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    Buffers out(2, 64);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 64, out.list()), 0);
    qxtest::AllocationScope scope;
    for (int i = 1; i < 8; ++i) ASSERT_EQ(renderOne(u.unit, 64.0 * i, 0, 64, out.list()), 0);
    EXPECT_EQ(scope.count(), 0u);
}

namespace {
OSStatus failingTransport(void*, Boolean*, Boolean*, Float64*, Boolean*, Float64*, Float64*) { return -66; }
OSStatus failingLocation(void*, UInt32*, Float32*, UInt32*, Float64*) { return -67; }
OSStatus failingTempo(void*, Float64*, Float64*) { return -68; }
} // namespace

// Some hosts fail a time callback in every block (while stopped, or when
// bouncing): the failure is logged when it starts, not formatted and
// written out from the render thread in every block.
TEST(AURender, AHostCallbackFailingEveryBlockIsLoggedWhenItStarts) {
    Unit u;
    blockOf(u.unit, 64);
    HostCallbackInfo info{nullptr, &failingTempo, &failingLocation, &failingTransport, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_HostCallbacks, 0, 0, &info, sizeof info), 0);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    std::vector<std::string> records;
    records.reserve(16);
    KRLib::notification_registration registration = AUDispatcher::logger.addListener(
        [&](KRLib::Logger::Record const& r) { records.push_back(r.message); });
    Buffers out(2, 64);
    ASSERT_EQ(renderOne(u.unit, 0, 0, 64, out.list()), 0);
    EXPECT_EQ(records, (std::vector<std::string>{"beatAndTempoProc failed -68", "musicalTimeLocationProc failed -67",
                                                 "transportStateProc failed -66"}));
    qxtest::AllocationScope scope;
    for (int i = 1; i < 8; ++i) ASSERT_EQ(renderOne(u.unit, 64.0 * i, 0, 64, out.list()), 0);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(records.size(), 3u);
}

TEST(AURender, ResetReachesThePlugin) {
    Unit u;
    const int before = u.plugin->resets;
    ASSERT_EQ(AudioUnitReset(u.unit, 0, 0), 0);
    EXPECT_EQ(u.plugin->resets, before + 1);
}
