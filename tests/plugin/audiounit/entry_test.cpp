// The entry points: selector tables, the older component entry and the
// statuses of failed constructions.
#include "tests/plugin/audiounit/probe.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace probe;

namespace {

// Calls the older entry with arguments in its slot order (reverse).
ComponentResult callEntry(void* storage, SInt16 what, std::vector<long> args) {
    // The extra longs lie behind the header so that argument slots after its first have room in
    // the same block.
    struct {
        ComponentParameters header;
        long more[8];
    } block{};
    block.header.what = what;
    // Counted in bytes, not slots: two arguments give 16 where a long has 8 bytes.
    block.header.paramSize = UInt8(args.size() * sizeof(long));
    long* slots = block.header.params;
    // The last argument lands in slot 0, so {1, 2} is stored as 2, 1.
    for (std::size_t i = 0; i < args.size(); ++i) slots[i] = args[args.size() - 1 - i];
    return AUDispatcher::AUDispatch(&block.header, storage);
}

} // namespace

TEST(AUEntry, LookupKnowsOnlyTheTableSelectors) {
    // Besides values outside the two selector ranges, this takes the gaps 8, 12 and 13, which a
    // plain bounds check would let through.
    for (SInt16 s : {0, 8, 12, 13, 19, 0x100, 0x107}) EXPECT_EQ(AUDispatcher::AULookup(s), nullptr) << s;
    for (SInt16 s : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106})
        EXPECT_NE(AUDispatcher::AULookup(s), nullptr) << s;
}

TEST(AUEntry, ComponentEntryAnswersCanDoVersionAndBadSelectors) {
    Unit u(true);
    void* storage = GetComponentInstanceStorage(u.unit);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(callEntry(storage, 8, {}), badComponentSelector);
    EXPECT_EQ(callEntry(storage, 0x200, {}), badComponentSelector);
    struct Case {
        SInt16 selector;
        ComponentResult can;
    } cases[] = {{1, 1}, {7, 1}, {8, 0}, {9, 1}, {12, 0}, {18, 1}, {19, 0}, {-4, 1}, {-5, 0}, {0x101, 0}, {0x105, 0}};
    // The answer is not simply whether AULookup finds a method: 0x101 and 0x105 are in the table
    // above, yet 0 is expected for them here.
    for (Case const& c : cases) EXPECT_EQ(callEntry(storage, kComponentCanDoSelect, {c.selector}), c.can) << c.selector;
    // One byte for each part of version 1.2.3, the same number the component is registered with.
    EXPECT_EQ(callEntry(storage, kComponentVersionSelect, {}), 0x00010203);
    // A call with the wrong number of argument slots is refused, not read past.
    EXPECT_EQ(callEntry(storage, kAudioUnitGetPropertySelect, {1, 2}), kAudio_ParamError);
}

TEST(AUEntry, BothPathsReachTheSameMembers) {
    for (bool dispatch : {false, true}) {
        Unit u(dispatch);
        Float64 rate = 48000;
        ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &rate, sizeof rate), 0);
        EXPECT_EQ(u.plugin->context().samplerate, 48000);
        ASSERT_EQ(AudioUnitSetParameter(u.unit, 0, 0, 0, 0.75f, 0), 0);
        Float32 v = 0;
        ASSERT_EQ(AudioUnitGetParameter(u.unit, 0, 0, 0, &v), 0);
        EXPECT_FLOAT_EQ(v, 0.75f);
        // The first data byte is 0x80 | 60 = 188, more than a MIDI data byte can hold; the adapter
        // must clear the top bit before the plug-in sees it.
        ASSERT_EQ(MusicDeviceMIDIEvent(u.unit, 0x91, 0x80 | 60, 100, 5), 0);
        // No render call lies in between, so the event has to reach the plug-in at once.
        ASSERT_EQ(u.plugin->events.size(), 1u);
        EXPECT_EQ(u.plugin->events[0].status, 0x91);
        EXPECT_EQ(u.plugin->events[0].data1, 60); // masked to 7 bits
        EXPECT_EQ(u.plugin->events[0].time, 5);
        // FastDispatch only for instances opened through the older entry.
        AudioComponentMethod m = nullptr;
        UInt32 size = sizeof m;
        OSStatus s = AudioUnitGetProperty(u.unit, kAudioUnitProperty_FastDispatch, 0, kAudioUnitRenderSelect, &m, &size);
        EXPECT_EQ(s, dispatch ? 0 : kAudioUnitErr_InvalidProperty);
        if (dispatch) {
            EXPECT_EQ(m, AUDispatcher::AULookup(kAudioUnitRenderSelect));
        }
    }
}

TEST(AUEntry, FailedConstructionGivesItsStatusAndReleasesTheBlock) {
    struct Case {
        std::function<void()> fail;
        OSStatus status;
    } cases[] = {
        {[] { throw AUError(-1234); }, -1234},
        {[] { throw std::bad_alloc(); }, -108},
        {[] { throw std::runtime_error("x"); }, -1},
        {[] { throw 7; }, 7},
    };
    // Both ways of opening must turn the same exception into the same status, including an
    // exception that is a plain int.
    for (bool dispatch : {false, true})
        for (Case const& c : cases) {
            config().construct = c.fail;
            EXPECT_EQ(openStatus(dispatch), c.status);
            // openStatus creates no Unit, whose destructor would reset the configuration, so the
            // throwing hook has to be removed by hand before the next case.
            config() = Config();
        }
}

// A status that is already non-zero wins over the exception, so 5 stays 5. With status 0 the
// exception decides, and a thrown short gives its own value.
TEST(AUEntry, ExceptionsMapToStatuses) {
    EXPECT_EQ(au_error(5, std::make_exception_ptr(std::runtime_error("x"))), 5);
    EXPECT_EQ(au_error(0, nullptr), 0);
    EXPECT_EQ(au_error(0, std::make_exception_ptr(short(-3))), -3);
}
