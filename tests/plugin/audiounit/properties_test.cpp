// Properties, parameters and listeners as a host reaches them.
#include "tests/plugin/audiounit/probe.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

using namespace probe;

namespace {

// Holds up to 255 bytes of UTF-8. The string is not released here; that stays with the caller.
std::string text(CFStringRef s) {
    char buf[256] = {};
    CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8);
    return buf;
}

// Channels are not interleaved, so each has its own buffer and a frame takes 4 bytes whatever the
// channel count. The rate of 0 leaves the unit's sample rate alone, so tests that care about it
// set their own.
AudioStreamBasicDescription floatFormat(UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = 0;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = f.mBytesPerFrame = 4;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

OSStatus setFormat(AudioUnit u, AudioUnitScope scope, AudioUnitElement e, AudioStreamBasicDescription const& f) {
    return AudioUnitSetProperty(u, kAudioUnitProperty_StreamFormat, scope, e, &f, sizeof f);
}

// Pairs of property and listener number in order of arrival, so a test can check who was told, how
// often and in what sequence.
struct Heard {
    std::vector<std::pair<AudioUnitPropertyID, int>> calls;
};
void listener(void* user, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
    static_cast<Heard*>(user)->calls.push_back({id, 1});
}
void listener2(void* user, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
    static_cast<Heard*>(user)->calls.push_back({id, 2});
}

} // namespace

TEST(AUProperties, ScopesAndSizes) {
    Unit u;
    // Starts at a value no answer has, so the 0 expected below must have been written by the call.
    UInt32 size = 99;
    Boolean w = true;
    // Scopes are 0 global, 1 input, 2 output and 3 group. The parameter list exists in the input
    // scope but is empty, while the info of a single parameter is not a property there at all.
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_ParameterList, 1, 0, &size, &w), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_ParameterInfo, 1, 0, &size, &w),
              kAudioUnitErr_InvalidProperty);
    // For this property the element is the parameter's number; 0 to 2 exist, so 3 is the first one
    // refused.
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_ParameterInfo, 0, 3, &size, &w),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_StreamFormat, 3, 0, &size, &w),
              kAudioUnitErr_InvalidScope);
    // The probe has two outputs, elements 0 and 1.
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_StreamFormat, 2, 2, &size, &w),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, 9999, 0, 0, &size, &w), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_StreamFormat, 2, 1, &size, &w), 0);
    // One 8-byte rate and eight 4-byte fields make 40 bytes.
    EXPECT_EQ(size, 40u);
    EXPECT_TRUE(w);
    UInt32 tags[4];
    size = sizeof tags;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_SupportedChannelLayoutTags, 2, 0, tags, &size), 0);
    // The call gets room for four tags and must lower the size to the two it wrote, one for each
    // mode Main accepts.
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(tags[0], kAudioChannelLayoutTag_Mono);
    EXPECT_EQ(tags[1], kAudioChannelLayoutTag_Stereo);
}

// Each property is asked for with one byte less than it needs. The parameter list, for instance,
// needs 12 bytes for three 4-byte numbers.
TEST(AUProperties, BuffersSmallerThanTheValueAreRefused) {
    Unit u;
    struct Case {
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        UInt32 need;
    } cases[] = {{kAudioUnitProperty_SampleRate, 0, 8},       {kAudioUnitProperty_StreamFormat, 2, 40},
                 {kAudioUnitProperty_ParameterInfo, 0, 104},  {kAudioUnitProperty_ParameterList, 0, 12},
                 {kAudioUnitProperty_ClassInfo, 0, 8},        {kAudioUnitProperty_ElementName, 2, 8},
                 {kAudioUnitProperty_MaximumFramesPerSlice, 0, 4}};
    for (Case const& c : cases) {
        alignas(8) unsigned char buffer[128] = {};
        UInt32 size = c.need - 1;
        EXPECT_EQ(AudioUnitGetProperty(u.unit, c.id, c.scope, 0, buffer, &size), kAudioUnitErr_InvalidPropertyValue)
            << c.id;
        // Looks from the first byte that was not offered to the end of the buffer: a refused read
        // must not write beyond the size it was given.
        for (UInt32 i = c.need - 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0) << c.id;
    }
    // And changes whose data is shorter than the structure.
    Float64 rate = 1;
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &rate, 4),
              kAudioUnitErr_InvalidPropertyValue);
    // Only 20 of the structure's 40 bytes are declared.
    auto f = floatFormat(2);
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_StreamFormat, 2, 0, &f, 20),
              kAudioUnitErr_InvalidPropertyValue);
}

TEST(AUProperties, ParameterInfoNamesAndValues) {
    Unit u;
    AudioUnitParameterInfo p{};
    UInt32 size = sizeof p;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, 0, 0, &p, &size), 0);
    EXPECT_STREQ(p.name, "Volume");
    EXPECT_EQ(p.minValue, 0.0f);
    EXPECT_EQ(p.maxValue, 1.0f);
    // The default of 64 on the range 0 to 127 is scaled to the 0 to 1 range the host is shown.
    EXPECT_FLOAT_EQ(p.defaultValue, float(64.0 / 127.0));
    EXPECT_EQ(p.flags, 0xC8000010u);
    EXPECT_EQ(text(p.cfNameString), "Volume");
    // The name string belongs to the caller after each successful read.
    CFRelease(p.cfNameString);
    // A group adds its clump.
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, 0, 2, &p, &size), 0);
    // Parameter 2 is the one in the group, whose number 7 becomes the clump.
    EXPECT_EQ(p.flags, 0xC8000010u | kAudioUnitParameterFlag_HasClump);
    EXPECT_EQ(p.clumpID, 7u);
    // Released before p is used again. The next read is expected to fail, so no release follows
    // it.
    CFRelease(p.cfNameString);
    // Mixed value kinds in the range fail.
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, 0, 1, &p, &size), -1);

    // The full name is used when it fits or when the length is -1. Otherwise the short name steps
    // in and is cut if need be: "Volume" does not fit in 4, so "Vol" is given, and a length of 2
    // leaves "Vo".
    struct Case {
        SInt32 length;
        const char* name;
    } cases[] = {{4, "Vol"}, {2, "Vo"}, {6, "Volume"}, {-1, "Volume"}};
    for (Case const& c : cases) {
        AudioUnitParameterIDName n{0, c.length, nullptr};
        size = sizeof n;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterIDName, 0, 0, &n, &size), 0);
        EXPECT_EQ(text(n.outName), c.name) << c.length;
        CFRelease(n.outName);
    }
    // The group also has the short name "Flt", but the clump name is cut from the full "Filter",
    // which gives "Fil".
    AudioUnitParameterNameInfo clump{7, 3, nullptr};
    size = sizeof clump;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterClumpName, 0, 0, &clump, &size), 0);
    EXPECT_EQ(text(clump.outName), "Fil");
    CFRelease(clump.outName);
    // No group has the number 8.
    clump.inID = 8;
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterClumpName, 0, 0, &clump, &size),
              kAudioUnitErr_PropertyNotInUse);

    // The text shows the parameter's current value 0.25, not the 99 handed in.
    Float32 ignored = 99;
    AudioUnitParameterStringFromValue sv{0, &ignored, nullptr};
    size = sizeof sv;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterStringFromValue, 0, 0, &sv, &size), 0);
    EXPECT_EQ(text(sv.outString), "v0.25");
    CFRelease(sv.outString);
}

// A host that turns a typed text into a value sets the parameter to the
// value it gets back: that is the value the text set, not what the host
// had in the field before.
TEST(AUProperties, ValueFromStringAnswersTheValueTheTextSet) {
    Unit u;
    // The field's old content varies, including values outside 0 to 1, because it must not
    // influence the answer. The unit is kept, so only the first pass really moves the parameter,
    // from 0.25.
    for (float before : {0.0f, -1.0f, 99.0f}) {
        AudioUnitParameterValueFromString vs{0, CFSTR("0.75"), before};
        UInt32 size = sizeof vs;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterValueFromString, 0, 0, &vs, &size), 0);
        EXPECT_EQ(vs.outValue, 0.75f) << before;
        Float32 now = 0;
        // The read alone has already set the parameter; the set call further down only repeats it.
        ASSERT_EQ(AudioUnitGetParameter(u.unit, 0, 0, 0, &now), 0);
        EXPECT_EQ(now, 0.75f);
        // What the host then sets changes nothing.
        ASSERT_EQ(AudioUnitSetParameter(u.unit, 0, 0, 0, vs.outValue, 0), 0);
        // Without a value pointer the current value is formatted.
        AudioUnitParameterStringFromValue sv{0, nullptr, nullptr};
        size = sizeof sv;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterStringFromValue, 0, 0, &sv, &size), 0);
        EXPECT_EQ(text(sv.outString), "v0.75");
        CFRelease(sv.outString);
    }
}

// A name cut to the host's length ends at a whole character: half of a
// UTF-8 sequence is no text, and the host got an out-of-memory status.
TEST(AUProperties, NamesAreCutAtWholeCharacters) {
    // Has to precede the Unit, since the names are copied when the plug-in is built. The letter
    // after each escape must not be a hex digit, or it would become part of the escape.
    config().names = {"H\xc3\xbcllkurve", "Cutoff", "Res"};
    config().firstShortName = "H\xc3\xbcll";
    Unit u;
    // Lengths count bytes. The second character takes two, so a cut at 2 would split it and falls
    // back to 1, while 3 keeps it whole. The short name has 5 bytes and the full one 10, so both
    // fit exactly.
    struct Case {
        SInt32 length;
        const char* name;
    } cases[] = {{1, "H"}, {2, "H"}, {3, "H\xc3\xbc"}, {5, "H\xc3\xbcll"}, {10, "H\xc3\xbcllkurve"}};
    for (Case const& c : cases) {
        AudioUnitParameterIDName n{0, c.length, nullptr};
        UInt32 size = sizeof n;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterIDName, 0, 0, &n, &size), 0) << c.length;
        EXPECT_EQ(text(n.outName), c.name) << c.length;
        CFRelease(n.outName);
    }
}

TEST(AUProperties, TheInfoNameEndsAtAWholeCharacter) {
    // 52 bytes in all. The structure's name field holds 52 including the terminator, so only the
    // first half of the last character would fit and the whole character is dropped. The separate
    // string keeps the full name.
    const std::string name = std::string(50, 'a') + "\xc3\xbc";
    config().names = {name, "Cutoff", "Res"};
    Unit u;
    AudioUnitParameterInfo p{};
    UInt32 size = sizeof p;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, 0, 0, &p, &size), 0);
    EXPECT_EQ(std::string(p.name), std::string(50, 'a'));
    EXPECT_EQ(text(p.cfNameString), name);
    CFRelease(p.cfNameString);
}

TEST(AUProperties, UnknownParametersAreRefused) {
    Unit u;
    Float32 v = 0;
    EXPECT_EQ(AudioUnitGetParameter(u.unit, 3, 0, 0, &v), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(u.unit, 1000, 0, 0, 0.5f, 0), kAudioUnitErr_InvalidParameter);
    // The batch is not undone as a whole: the first event has taken effect by the time the second
    // is refused for its unknown parameter.
    AudioUnitParameterEvent events[2]{};
    events[0].parameter = 1;
    events[0].eventType = kParameterEvent_Immediate;
    events[0].eventValues.immediate.value = 0.5f;
    events[1].parameter = 77;
    events[1].eventType = kParameterEvent_Immediate;
    EXPECT_EQ(AudioUnitScheduleParameters(u.unit, events, 2), kAudioUnitErr_InvalidParameter);
    EXPECT_DOUBLE_EQ(u.plugin->parameter(1), 0.5);
    AudioUnitParameterIDName n{55, -1, nullptr};
    UInt32 size = sizeof n;
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterIDName, 0, 0, &n, &size),
              kAudioUnitErr_InvalidParameter);
}

TEST(AUProperties, StreamFormatRules) {
    Unit u;
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    // An initialized unit still accepts the format it already has; what it refuses is a new
    // channel count.
    EXPECT_EQ(setFormat(u.unit, 2, 0, floatFormat(2)), 0);
    EXPECT_EQ(setFormat(u.unit, 2, 0, floatFormat(6)), kAudioUnitErr_Initialized);
    auto f = floatFormat(2);
    f.mFormatID = FourCC("aac ");
    // Reported although the unit is initialized, so the format itself is examined before the
    // initialized state matters.
    EXPECT_EQ(setFormat(u.unit, 2, 0, f), kAudioUnitErr_InvalidPropertyValue);
    // Each case departs from the accepted format in one way: integer samples, interleaved
    // channels, or 64 bits.
    struct Case {
        AudioFormatFlags flags;
        UInt32 bits;
    } bad[] = {{kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsNonInterleaved, 32},
               {kAudioFormatFlagIsFloat, 32},
               {kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved, 64}};
    for (Case const& c : bad) {
        f = floatFormat(2);
        f.mFormatFlags = c.flags;
        f.mBitsPerChannel = c.bits;
        EXPECT_EQ(setFormat(u.unit, 2, 0, f), kAudioUnitErr_FormatNotSupported) << c.flags;
    }
    ASSERT_EQ(AudioUnitUninitialize(u.unit), 0);
    // Once uninitialized, Main can switch between its two modes, one and two channels. Counts of 3
    // and 0 match neither.
    EXPECT_EQ(setFormat(u.unit, 2, 0, floatFormat(1)), 0);
    EXPECT_EQ(setFormat(u.unit, 2, 0, floatFormat(3)), kAudioUnitErr_FormatNotSupported);
    EXPECT_EQ(setFormat(u.unit, 2, 0, floatFormat(0)), kAudioUnitErr_FormatNotSupported);
    f = floatFormat(2);
    // A rate that is set in the format becomes the rate of the whole instance, not just of this
    // output.
    f.mSampleRate = 96000;
    EXPECT_EQ(setFormat(u.unit, 2, 0, f), 0);
    EXPECT_EQ(u.plugin->context().samplerate, 96000);
}

// A rate that is no rate would make every period, ratio and beat position of
// the instance infinite or NaN, and the beat position would stay so.
TEST(AUProperties, SampleRatesThatAreNoRatesAreRefused) {
    Unit u;
    Float64 rate = 48000;
    // A valid rate first, before the listener is added, so that the record starts empty and there
    // is a known value to keep.
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &rate, sizeof rate), 0);
    Heard heard;
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_SampleRate, &listener, &heard), 0);
    // NaN needs its own case because every ordered comparison with it is false, so a test for "not
    // above zero" and one for "zero or below" treat it differently.
    for (Float64 bad : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &bad, sizeof bad),
                  kAudioUnitErr_InvalidPropertyValue)
            << bad;
        EXPECT_EQ(u.plugin->context().samplerate, 48000) << bad;
        auto f = floatFormat(2);
        f.mSampleRate = bad;
        // The format is taken and only its rate is passed over, unlike the direct change above,
        // which fails.
        EXPECT_EQ(setFormat(u.unit, 2, 0, f), 0) << bad; // the format's rate is optional
        EXPECT_EQ(u.plugin->context().samplerate, 48000) << bad;
    }
    // Listeners must hear nothing of a refused or skipped rate.
    EXPECT_TRUE(heard.calls.empty());
    EXPECT_EQ(u.plugin->context().period, 1 / 48000.0);
}

// A layout named by its tag or bitmap carries no channel descriptions, and
// hosts pass only the header's 12 bytes for it.
TEST(AUProperties, ChannelLayoutsWithoutDescriptionsAreTaken) {
    Unit u;
    // Tag, bitmap and description count, 4 bytes each. The declared structure is larger because it
    // includes a first description, so sizeof would not show the short form hosts send.
    const UInt32 header = offsetof(AudioChannelLayout, mChannelDescriptions);
    ASSERT_EQ(header, 12u);
    // Reads the output's format back, so the layout is judged by its effect on the channel count.
    auto channelsOf = [&](AudioUnitElement e) {
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_StreamFormat, 2, e, &f, &size), 0);
        return f.mChannelsPerFrame;
    };
    // Main starts as stereo. Going to mono first means that the change back to stereo by bitmap is
    // visible too.
    AudioChannelLayout mono{};
    mono.mChannelLayoutTag = kAudioChannelLayoutTag_Mono;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_AudioChannelLayout, 2, 0, &mono, header), 0);
    EXPECT_EQ(channelsOf(0), 1u);
    AudioChannelLayout stereo{};
    stereo.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelBitmap;
    // Bits 0 and 1 stand for left and right, so two channels are expected.
    stereo.mChannelBitmap = 3;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_AudioChannelLayout, 2, 0, &stereo, header), 0);
    EXPECT_EQ(channelsOf(0), 2u);
    // Less than the header is no layout.
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_AudioChannelLayout, 2, 0, &mono, header - 1),
              kAudioUnitErr_InvalidPropertyValue);
}

TEST(AUProperties, ElementCountAddsAndRemovesNamedElements) {
    Unit u;
    // Two outputs exist already, so this adds elements 2 and 3.
    UInt32 n = 4;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ElementCount, 2, 0, &n, sizeof n), 0);
    for (UInt32 e : {2u, 3u}) {
        CFStringRef name = nullptr;
        UInt32 size = sizeof name;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ElementName, 2, e, &name, &size), 0);
        // Names count from 1: element 2 is "Out 3".
        EXPECT_EQ(text(name), "Out " + std::to_string(e + 1));
        CFRelease(name);
    }
    // Going below the original two is allowed and drops the configured Second output as well.
    n = 1;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ElementCount, 2, 0, &n, sizeof n), 0);
    UInt32 count = 0, size = sizeof count;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ElementCount, 2, 0, &count, &size), 0);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(AudioUnitInitialize(u.unit), 0);
    // Refused even though the count stays at 1.
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ElementCount, 2, 0, &n, sizeof n),
              kAudioUnitErr_Initialized);
    // The global scope has no element count to set, and that is reported ahead of the initialized
    // state.
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ElementCount, 0, 0, &n, sizeof n),
              kAudioUnitErr_InvalidScope);
}

TEST(AUProperties, ListenersAndTheLogicRule) {
    Unit u;
    Heard heard;
    // Two listeners for each property, so that a notice to one can be told from a notice to both.
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_ParameterInfo, &listener, &heard), 0);
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_ParameterInfo, &listener2, &heard), 0);
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_SampleRate, &listener, &heard), 0);
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_SampleRate, &listener2, &heard), 0);
    AUHostVersionIdentifier host{CFSTR("LoGiC Pro"), 10};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_AUHostIdentifier, 0, 0, &host, sizeof host), 0);
    EXPECT_EQ(u.adapter()->hostname(), "LoGiC Pro");
    // Depends on the host name set just before: with it, the parameter info notice is to reach
    // only the first of its two listeners.
    u.adapter()->onRegisterAutomation(1);
    Float64 rate = 44100;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &rate, sizeof rate), 0);
    using P = std::pair<AudioUnitPropertyID, int>;
    // Property 4 is the parameter info, heard once; property 2 is the sample rate, heard by both
    // listeners in the order they were added.
    EXPECT_EQ(heard.calls, (std::vector<P>{{4, 1}, {2, 1}, {2, 2}}));
    // A rejected change is not notified.
    heard.calls.clear();
    ASSERT_NE(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &rate, 2), 0);
    EXPECT_TRUE(heard.calls.empty());
    // Removal by procedure drops every registration of that identifier.
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAudioUnitProperty_SampleRate, &listener, nullptr), 0);
    ASSERT_EQ(AUDispatcher::AULookup(kAudioUnitRemovePropertyListenerSelect) != nullptr, true);
    // By now this procedure is registered twice, with the record and with null as user data. Both
    // must go: the listener dereferences its user data, so a remaining null entry would crash on
    // the next change.
    u.adapter()->removePropertyListener(kAudioUnitProperty_SampleRate, &listener);
    // The rate is the same as before, yet setting it still notifies, which leaves the second
    // listener as the only one heard.
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_SampleRate, 0, 0, &rate, sizeof rate), 0);
    EXPECT_EQ(heard.calls, (std::vector<P>{{2, 2}}));
}

TEST(AUProperties, PresetsAndMidiOutputInfo) {
    Unit u;
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_FactoryPresets, 0, 0, &presets, &size), 0);
    ASSERT_EQ(CFArrayGetCount(presets), 2);
    // The pointer leads to an entry held by the array, so it is read before the array is released.
    auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, 1));
    EXPECT_EQ(p->presetNumber, 1);
    EXPECT_EQ(text(p->presetName), "Preset 1");
    CFRelease(presets);
    // The number alone selects the preset; the name may be null.
    AUPreset current{1, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_PresentPreset, 0, 0, &current, sizeof current), 0);
    EXPECT_EQ(u.plugin->preset, 1);
    CFArrayRef outs = nullptr;
    size = sizeof outs;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_MIDIOutputCallbackInfo, 0, 0, &outs, &size), 0);
    EXPECT_EQ(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(outs, 0))), "Midi Out");
    CFRelease(outs);
}

TEST(AUProperties, PluginWithoutMidiOutputAnswersSizeZero) {
    // Set before opening, because the flags are handed to the base class on construction.
    config().flags = {};
    Unit u;
    UInt32 size = 5;
    // The property remains known and answers success with size 0 rather than an error. The pointer
    // for the writable flag may be null.
    EXPECT_EQ(AudioUnitGetPropertyInfo(u.unit, kAudioUnitProperty_MIDIOutputCallbackInfo, 0, 0, &size, nullptr), 0);
    EXPECT_EQ(size, 0u);
}
