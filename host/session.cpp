/*
 * Runs one Audio Unit instance for the info, render and view commands: options are read from a
 * table, the instance's properties printed, its state restored and saved, and its sound rendered
 * block by block. A Playback sets the unit up in its constructor and initializes it last; each
 * `next` then sets the parameters due, sends the MIDI, renders and moves the position on. The
 * session's transport is shared with the host callbacks, which read the time `next` puts there.
 * `render` joins these into a bounce and replaces the output files only at the end.
 */
#include "host/session.h"

#include "host/audioout.h"
#include "host/bounce.h"
#include "host/input.h"
#include "host/inputfile.h"
#include "host/leftout.h"
#include "host/mainloop.h"
#include "host/midiout.h"
#include "host/status.h"
#include "host/wavfile.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>

namespace qxhost {

namespace {

// Makes room for the longest UTF-8 form plus the terminator, then cuts the string at the
// terminator. A null string, or one that cannot be converted, gives an empty text.
std::string text(CFStringRef s) {
    if (!s) return {};
    CFIndex n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Null for an id without a name in this table; `info` prints the number instead.
const char* propertyName(UInt32 id) {
    switch (id) {
    case 0: return "ClassInfo"; case 1: return "MakeConnection"; case 2: return "SampleRate";
    case 3: return "ParameterList"; case 4: return "ParameterInfo"; case 5: return "FastDispatch";
    case 8: return "StreamFormat"; case 11: return "ElementCount"; case 12: return "Latency";
    case 13: return "SupportedNumChannels"; case 14: return "MaximumFramesPerSlice"; case 19: return "AudioChannelLayout";
    case 20: return "TailTime"; case 21: return "BypassEffect"; case 22: return "LastRenderError";
    case 23: return "SetRenderCallback"; case 24: return "FactoryPresets"; case 27: return "HostCallbacks";
    case 28: return "CurrentPreset"; case 30: return "ElementName"; case 31: return "CocoaUI";
    case 32: return "SupportedChannelLayoutTags"; case 33: return "ParameterStringFromValue";
    case 34: return "ParameterIDName"; case 35: return "ParameterClumpName"; case 36: return "PresentPreset";
    case 38: return "ParameterValueFromString"; case 47: return "MIDIOutputCallbackInfo";
    case 1000: return "InstrumentCount";
    default: return nullptr;
    }
}

// The unit calls this back with the session's transport as `user`. It may ask for either value
// alone, so each pointer is checked. Sample 48000 at 48000 Hz is second 1, which at a steady 120
// beats a minute is beat 2.
OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo) {
    auto* t = static_cast<Session::Transport*>(user);
    const double seconds = t->sample / t->rate;
    if (beat) *beat = t->tempo->beat(seconds);
    if (tempo) *tempo = t->tempo->tempo(seconds);
    return 0;
}

OSStatus musicalTime(void* user, UInt32* toNextBeat, Float32* numerator, UInt32* denominator, Float64* downBeat) {
    auto* t = static_cast<Session::Transport*>(user);
    const double seconds = t->sample / t->rate;
    const double beat = t->tempo->beat(seconds);
    // At 48000 Hz and tempo 120 a beat is 24000 samples.
    const double samplesPerBeat = t->rate * 60 / t->tempo->tempo(seconds);
    // From beat 2.25 the next one is 0.75 beats away, 18000 samples at 24000 a beat. Exactly on a
    // beat the distance is 0, not a whole beat.
    if (toNextBeat) *toNextBeat = UInt32((std::ceil(beat) - beat) * samplesPerBeat);
    if (numerator) *numerator = 4;
    if (denominator) *denominator = 4;
    // Bars are always four beats here, whatever the song: beat 9.5 lies in the bar that starts at
    // beat 8.
    if (downBeat) *downBeat = std::floor(beat / 4) * 4;
    return 0;
}

OSStatus transportState(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                        Float64* cycleStart, Float64* cycleEnd) {
    auto* t = static_cast<Session::Transport*>(user);
    if (playing) *playing = 1;
    if (changed) *changed = t->first;
    if (sample) *sample = t->sample;
    if (cycling) *cycling = 0;
    if (cycleStart) *cycleStart = 0;
    if (cycleEnd) *cycleEnd = 0;
    // Any call uses the mark up, even one that did not ask for `changed`; it comes back when a new
    // Playback resets the transport.
    t->first = false;
    return 0;
}

} // namespace

namespace {

// One bit for each command, so that an option can name all those that take it in one mask.
enum Command : unsigned { Info = 1, Render = 2, View = 4 };

// The list of known names grows as the loop passes them, so by the time a value is refused the
// message holds every choice.
std::string audioChoice(std::string const& value) {
    std::string known = "auto, none";
    for (std::string const& api : audioApis()) {
        if (api == value) return value;
        known += ", " + api;
    }
    if (value == "auto" || value == "none") return value;
    throw QXCli::UsageError("Bad value for --audio: '" + value + "' (" + known + ")");
}

// The ending counts in any case, so "Take.WAV" is one too. `tolower` is defined only for unsigned
// char values, hence the lambda's parameter type.
bool isWav(std::string const& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return end == ".wav";
}

// One row of the option table. An option whose mask lacks the current command is treated as
// unknown there, even if another command takes it.
struct OptionSpec {
    const char* name;
    unsigned commands;
    std::function<void(Options&, QXCli::Args&)> read;
    // Given more than once it adds to what it gave before; any other option
    // given twice is refused, as the one that holds would be a guess.
    bool many = false;
};

// Built on the first call and kept, so the iterators the parser takes from separate calls belong
// to the same vector.
std::vector<OptionSpec> const& optionSpecs() {
    using QXCli::Args;
    static const std::vector<OptionSpec> specs{
        // The window's image, or (a WAV file) the live render's recording.
        {"-o", Render | View, [](Options& o, Args& a) { o.output = a.value(); }},
        {"--midi", Render | View, [](Options& o, Args& a) { o.midi = a.value(); }},
        {"--notes", Render | View, [](Options& o, Args& a) { o.notes = a.value(); }},
        {"--seconds", Render | View, [](Options& o, Args& a) { o.seconds = QXCli::number("--seconds", a.value(), 0, 3600); }},
        {"--rate", Render | View, [](Options& o, Args& a) {
             o.rate = double(QXCli::whole("--rate", a.value(), 8000, 384000));
             // Kept beside the value, since the number alone does not say whether the user gave
             // it.
             o.rateGiven = true;
         }},
        {"--block", Render | View, [](Options& o, Args& a) { o.block = UInt32(QXCli::whole("--block", a.value(), 1, 8192)); }},
        {"--tempo", Render | View, [](Options& o, Args& a) { o.tempo = QXCli::number("--tempo", a.value(), 1, 999); }},
        {"--state-in", Info | Render | View, [](Options& o, Args& a) { o.stateIn = a.value(); }},
        {"--state-out", Render | View, [](Options& o, Args& a) { o.stateOut = a.value(); }},
        {"--input", Render | View, [](Options& o, Args& a) { o.input = a.value(); }},
        {"--midi-out", Render | View, [](Options& o, Args& a) { o.midiOut = a.value(); }},
        {"--dispatch", Info | Render, [](Options& o, Args&) { o.dispatch = true; }},
        {"--param", Render, [](Options& o, Args& a) { o.params.push_back(parseParam(a.value())); }, true},
        {"--x11", View, [](Options& o, Args&) { o.x11 = true; }},
        {"--width", View, [](Options& o, Args& a) { o.width = double(QXCli::whole("--width", a.value(), 1, 8192)); }},
        {"--height", View, [](Options& o, Args& a) { o.height = double(QXCli::whole("--height", a.value(), 1, 8192)); }},
        {"--audio", View, [](Options& o, Args& a) { o.audio = audioChoice(a.value()); }},
        {"--audio-device", View, [](Options& o, Args& a) { o.audioDevice = a.value(); }},
        {"--midi-in", View, [](Options& o, Args& a) { o.midiIn.push_back(a.value()); }, true},
    };
    return specs;
}

} // namespace

Options parseOptions(std::string const& command, std::vector<std::string> const& args) {
    // The command's bit, or 0 for any other word, which is refused at once.
    const unsigned which = command == "info" ? unsigned(Info) : command == "render" ? unsigned(Render) : command == "view" ? unsigned(View) : 0u;
    if (!which) throw QXCli::UsageError("Unknown command " + command);
    Options o;
    QXCli::Args a(args);
    std::vector<std::string> given;
    while (a.next()) {
        auto spec = std::find_if(optionSpecs().begin(), optionSpecs().end(),
                                 [&](OptionSpec const& s) { return (s.commands & which) && a.is(s.name); });
        if (spec == optionSpecs().end()) a.unknown();
        // The table stores each -o in `o.output`, so the earlier value is kept to be put back when
        // the new one turns out to be a recording.
        const std::string picture = o.output;
        const bool output = a.is("-o");
        const std::string option = a.current();
        spec->read(o, a);
        // The view's outputs go by their kind: its image and its recording.
        std::string once = option;
        // For the view, "-o a.png -o b.wav" leaves a.png as the image and b.wav as the recording.
        // The second is noted under a name of its own, so the two do not count as one option given
        // twice, but a second WAV file does.
        if (which == View && output && isWav(o.output)) {
            o.record = o.output;
            o.output = picture;
            once = "-o recording";
        }
        if (!spec->many && std::find(given.begin(), given.end(), once) != given.end())
            throw QXCli::UsageError("Option " + option + " is given twice");
        given.push_back(once);
    }
    // A port read twice would have each reader take some of its bytes. A
    // device or a pipe is one file by its device and inode number.
    const auto samePort = [](std::string const& a, std::string const& b) {
        // Where either path cannot be looked up, only equal names count as the same port.
        struct stat sa {}, sb {};
        return a == b || (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
                          sa.st_ino == sb.st_ino);
    };
    // Compares each pair once, the later port with those before it.
    for (std::size_t i = 0; i < o.midiIn.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (samePort(o.midiIn[i], o.midiIn[j]))
                throw QXCli::UsageError("Option --midi-in names the port " + o.midiIn[i] + " twice");
    if (which == Render && o.output.empty()) throw QXCli::UsageError("render needs -o OUT.wav");
    // A recording alone is enough for the view, as is a window on the screen; with none of the
    // three there would be nothing to show for the run.
    if (which == View && o.output.empty() && o.record.empty() && !o.x11)
        throw QXCli::UsageError("view needs -o VIEW.png (or --x11)");
    for (std::string const* input : {&o.midi, &o.stateIn, &o.input})
        if (!input->empty()) QXCli::checkInput(*input);
    // A state may be read and written back in place; no other output may
    // replace what the command reads.
    std::vector<QXCli::NamedFile> outputs{{"-o", o.output}, {"-o", o.record}, {"--midi-out", o.midiOut}};
    // This check runs before --state-out joins the list, which is what lets that option name the
    // --state-in file. The second check has all the outputs and holds them against the other
    // inputs.
    QXCli::checkDistinct(outputs, {{"--state-in", o.stateIn}});
    outputs.push_back({"--state-out", o.stateOut});
    QXCli::checkDistinct(outputs, {{"--midi", o.midi}, {"--input", o.input}});
    return o;
}

// Keeps a pointer to the bundle for `info`, so the bundle must outlive the session.
Session::Session(HostBundle const& bundle) : Session(bundle.component()) { bundle_ = &bundle; }

Session::Session(AudioComponent component) {
    check(AudioComponentInstanceNew(component, &unit_), "AudioComponentInstanceNew");
}

Session::~Session() {
    if (unit_) {
        OSStatus s = AudioComponentInstanceDispose(unit_);
        // A destructor must not throw, so a failure is only reported.
        if (s != 0) std::fprintf(stderr, "qxhost: AudioComponentInstanceDispose failed with status %d\n", int(s));
    }
}

namespace {

// " (allowed 1, 2)": the channel counts of the element's supported layouts.
std::string allowedChannels(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
    // Layout tags are optional for a unit: when they are missing or empty the result is an empty
    // text, and the element's line is printed without the remark.
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedChannelLayoutTags, scope, element, &size, nullptr) != 0 ||
        size == 0)
        return {};
    std::vector<AudioChannelLayoutTag> tags(size / sizeof(AudioChannelLayoutTag));
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedChannelLayoutTags, scope, element, tags.data(), &size) != 0)
        return {};
    std::vector<unsigned> counts;
    // The low 16 bits of a layout tag are its channel count: the stereo tag 0x650002 gives 2.
    for (AudioChannelLayoutTag t : tags) counts.push_back(unsigned(t & 0xFFFF));
    std::sort(counts.begin(), counts.end());
    // `unique` removes only neighbours, so the counts are sorted first: 2, 1, 2 becomes 1, 2.
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    std::string out = " (allowed";
    for (std::size_t i = 0; i < counts.size(); ++i) out += (i ? ", " : " ") + std::to_string(counts[i]);
    return out + ")";
}

} // namespace

void Session::info(Options const& options) {
    if (!bundle_) throw std::logic_error("A session without its bundle has no information to show");
    // A restored state shows the parameters its performance binds.
    if (!options.stateIn.empty()) restoreState(options.stateIn);
    HostBundle const& bundle = *bundle_;
    auto const& d = bundle.description();
    std::printf("Component   %s %s %s  \"%s\"\n", fourccText(d.componentType).c_str(),
                fourccText(d.componentSubType).c_str(), fourccText(d.componentManufacturer).c_str(),
                bundle.name().c_str());
    std::printf("Version     %s (component version 0x%08X)\n", bundle.version().c_str(),
                unsigned(bundle.componentVersion()));

    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        UInt32 count = 0, size = sizeof count;
        check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ElementCount, scope, 0, &count, &size),
              "AudioUnitGetProperty(ElementCount)");
        for (UInt32 e = 0; e < count; ++e) {
            AudioStreamBasicDescription f{};
            // `size` goes in as the room offered and comes back as the bytes written, so it is set
            // again before each property call with a new type.
            size = sizeof f;
            check(AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, e, &f, &size),
                  "AudioUnitGetProperty(StreamFormat)");
            CFStringRef name = nullptr;
            size = sizeof name;
            check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ElementName, scope, e, &name, &size),
                  "AudioUnitGetProperty(ElementName)");
            std::printf("%-11s %u \"%s\": %u channels%s, %.0f Hz\n", scope == kAudioUnitScope_Input ? "Input" : "Output",
                        unsigned(e), text(name).c_str(), unsigned(f.mChannelsPerFrame),
                        allowedChannels(unit_, scope, e).c_str(), f.mSampleRate);
            // The name was handed over with the call and is released once printed.
            if (name) CFRelease(name);
        }
    }

    UInt32 size = 0;
    check(AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr),
          "AudioUnitGetPropertyInfo(ParameterList)");
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    // With no parameters the vector may have no storage to pass, so the second call is left out.
    if (!ids.empty())
        check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size),
              "AudioUnitGetProperty(ParameterList)");
    std::printf("Parameters  %zu\n", ids.size());
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo p{};
        size = sizeof p;
        check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &p, &size),
              "AudioUnitGetProperty(ParameterInfo)");
        AudioUnitParameterValue value = 0;
        check(AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value), "AudioUnitGetParameter");
        std::printf("  %4u  %-32s %g..%g default %g value %g\n", unsigned(id), p.name, p.minValue, p.maxValue,
                    p.defaultValue, value);
        // The name string is the caller's to release only when the unit set this flag; otherwise
        // it still belongs to the unit.
        if (p.cfNameString && (p.flags & kAudioUnitParameterFlag_CFNameRelease)) CFRelease(p.cfNameString);
    }

    CFArrayRef presets = nullptr;
    size = sizeof presets;
    check(AudioUnitGetProperty(unit_, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets, &size),
          "AudioUnitGetProperty(FactoryPresets)");
    std::printf("Presets     %ld\n", presets ? long(CFArrayGetCount(presets)) : 0L);
    for (CFIndex i = 0; presets && i < CFArrayGetCount(presets); ++i) {
        // The presets are plain structures held by the array, so they are used only before the
        // array is released below.
        auto* p = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
        std::printf("  %4d  %s\n", int(p->presetNumber), text(p->presetName).c_str());
    }
    if (presets) CFRelease(presets);

    std::printf("Properties ");
    // Tries the ids 0 to 60 and then 1000: from 60 the step jumps to 1000, and the next one, 1001,
    // ends the loop.
    for (UInt32 id = 0; id <= 1000; id = id == 60 ? 1000 : id + 1) {
        UInt32 s = 0;
        Boolean writable = false;
        // Only the global scope is asked. An id the unit refuses there is passed over, not treated
        // as an error.
        if (AudioUnitGetPropertyInfo(unit_, id, kAudioUnitScope_Global, 0, &s, &writable) != 0) continue;
        const char* name = propertyName(id);
        std::printf(" %s%s", name ? name : std::to_string(id).c_str(), writable ? "(w)" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
    // What the instance left to the main thread runs before it closes.
    turnRunLoop();
}

void Session::restoreState(std::string const& path) {
    // The file is read straight into the one buffer the reader takes, and
    // that goes before the instance reads the state: a large state's copies
    // would sit beside every sample it loads, and a copy freed on the way
    // would have the allocator keep the load's next megabytes on its heap.
    CFDataRef data = [&] {
        // An XML document's markup starts at once: a start without any is
        // no property list, however long the input goes on.
        const InputKind kind{"state file", StateFileLimit, [&](std::span<std::uint8_t const> start) {
                                 if (std::find(start.begin(), start.end(), '<') == start.end())
                                     throw std::runtime_error("Not a property list: " + path);
                             }};
        // Stays null until the reader reports a size, so a failure before that has nothing to
        // release.
        CFMutableDataRef bytes = nullptr;
        try {
            readInput(
                path, kind, [&](std::uint64_t size) { bytes = CFDataCreateMutable(nullptr, CFIndex(size)); },
                [&](std::uint8_t const* b, std::size_t n) { CFDataAppendBytes(bytes, b, CFIndex(n)); });
        } catch (...) {
            if (bytes) CFRelease(bytes);
            throw;
        }
        // Ownership passes to the caller, which releases the data once the property list has been
        // parsed.
        return static_cast<CFDataRef>(bytes);
    }();
    CFErrorRef error = nullptr;
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
    CFRelease(data);
    // The error object is released in either case; whether the parse worked is told by `plist`
    // alone.
    if (error) CFRelease(error);
    if (!plist) throw std::runtime_error("Not a property list: " + path);
    LeftOutLog log;
    // The status is kept and checked only at the end, so the property list is released and the
    // items left out are printed even when the unit refuses the state.
    OSStatus s = AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist,
                                      sizeof plist);
    CFRelease(plist);
    // The instance plays what it could load; the user hears of the rest.
    for (std::string const& item : log.end()) std::fprintf(stderr, "qxhost: left out %s\n", item.c_str());
    check(s, "AudioUnitSetProperty(ClassInfo)");
}

// Asks the unit for its state and writes it as an XML property list. The unit hands the list over,
// so it is released here as soon as it has been converted.
std::vector<std::uint8_t> Session::stateBytes() {
    CFPropertyListRef plist = nullptr;
    UInt32 size = sizeof plist;
    check(AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &plist, &size),
          "AudioUnitGetProperty(ClassInfo)");
    CFErrorRef error = nullptr;
    CFDataRef data = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, &error);
    CFRelease(plist);
    if (error) CFRelease(error);
    if (!data) throw std::runtime_error("Cannot write the state as a property list");
    const UInt8* bytes = CFDataGetBytePtr(data);
    // Copied out before the release, as the bytes belong to the data object.
    std::vector<std::uint8_t> out(bytes, bytes + CFDataGetLength(data));
    CFRelease(data);
    return out;
}

// The order matters: rate, block size, format, callbacks, input, MIDI output and state are all in
// place before the unit is initialized. `tempo_` starts as the steady tempo of the options and
// gives way to a MIDI file's map, while `hostTempo_` keeps the option for the MIDI file written
// out.
Session::Playback::Playback(Session& session, Options const& o, Use use)
    : session_(session), unit_(session.unit()), block_(o.block), tempo_(o.tempo), hostTempo_(o.tempo),
      params_(o.params, o.rate) {
    const bool bounce = use == Use::Bounce;
    AudioUnit const unit = unit_;
    if (!o.midi.empty()) {
        Song song = readMidiFile(o.midi, o.rate);
        events_ = std::move(song.events);
        tempo_ = std::move(song.tempo);
    }
    if (!o.notes.empty()) {
        auto more = parseNotes(o.notes, o.rate);
        // The list's notes are added behind the song's events. With the stable sort, a song event
        // comes before a listed note at the same frame.
        events_.insert(events_.end(), more.begin(), more.end());
        std::stable_sort(events_.begin(), events_.end(),
                         [](TimedEvent const& a, TimedEvent const& b) { return a.frame < b.frame; });
    }
    // Starts from a new transport, so nothing of an earlier playback in this session carries over.
    session.transport = Transport();
    session.transport.rate = o.rate;
    // This points into the Playback itself, so the callbacks may ask for the tempo only while it
    // lives and stays where it is.
    session.transport.tempo = &tempo_;
    rate_ = o.rate;

    Float64 rate = o.rate;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Global, 0, &rate, sizeof rate),
          "AudioUnitSetProperty(SampleRate)");
    // The largest slice the unit has to expect. `next` never asks for more than this.
    UInt32 block = o.block;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &block,
                               sizeof block),
          "AudioUnitSetProperty(MaximumFramesPerSlice)");
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size),
          "AudioUnitGetProperty(StreamFormat)");
    // Only the rate is changed; the channel count and sample layout go back as the unit gave them.
    format.mSampleRate = rate;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                               sizeof format),
          "AudioUnitSetProperty(StreamFormat)");
    channels_ = format.mChannelsPerFrame;
    if (channels_ == 0 || channels_ > 8) throw std::runtime_error("The output has no usable channel count");
    // The unit keeps the transport's address and passes it to each callback as `user`.
    HostCallbackInfo callbacks{&session.transport, &beatAndTempo, &musicalTime, &transportState, nullptr};
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                               sizeof callbacks),
          "AudioUnitSetProperty(HostCallbacks)");
    // A render to a file is a bounce: the instance may wait for the disk as
    // long as it needs, so streamed notes never drop out on a busy machine.
    UInt32 offline = bounce ? 1 : 0;
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_OfflineRender, kAudioUnitScope_Global, 0, &offline,
                               sizeof offline),
          "AudioUnitSetProperty(OfflineRender)");
    if (!o.input.empty()) {
        // The input's frames go to the instance one for one: a file of
        // another rate would play slower or faster, at another pitch.
        InputFile& in = input_.emplace(o.input);
        if (double(in.rate()) != o.rate)
            throw std::runtime_error("The input file " + o.input + " is at " + std::to_string(in.rate()) +
                                     " Hz, the render at " + std::to_string(std::llround(o.rate)) +
                                     " Hz (--rate " + std::to_string(in.rate()) + " renders at its rate)");
        in.attach(unit);
    }
    // A bounce keeps every packet of the MIDI output; a live render may
    // lose some rather than wait.
    if (!o.midiOut.empty())
        midiOut_.emplace(bounce ? MidiOut::WhenFull::Wait : MidiOut::WhenFull::Drop).attach(unit);
    if (!o.stateIn.empty()) session.restoreState(o.stateIn);
    check(AudioUnitInitialize(unit), "AudioUnitInitialize");
    // Tells `finish` and the destructor that there is something to undo.
    initialized_ = true;

    // Without a length the events play out with their tail; a bounce
    // without events lasts two seconds, a live render the input file.
    const auto framesOf = [&](double seconds) { return std::uint64_t(std::llround(seconds * o.rate)); };
    // A given length always wins, even 0: --seconds 0 sets the limit to 0 and the first `next`
    // returns false.
    toTail_ = !o.seconds && !events_.empty();
    lastEvent_ = events_.empty() ? 0 : events_.back().frame;
    quiet_ = framesOf(tail_.quietSeconds);
    // Zero wherever the input must not set the length: in a bounce, or when --seconds was given.
    inputEnd_ = input_ && !bounce && !o.seconds ? input_->frames() : 0;
    // The first case that holds decides. With --seconds 1.5 at 48000 Hz the limit is 72000 frames;
    // a bounce with neither a length nor events gets 96000. When the tail decides, this is only
    // the latest end, and `next` may find an earlier one.
    limit_ = use == Use::Endless ? std::numeric_limits<std::uint64_t>::max()
             : toTail_           ? std::max(lastEvent_ + framesOf(tail_.longestSeconds), inputEnd_)
             : o.seconds         ? framesOf(*o.seconds)
             : bounce            ? framesOf(2)
                                 : inputEnd_;
    // Without this, silence after the last event would end a playback meant to go on.
    if (use == Use::Endless) toTail_ = false;
    // Later changes only bring the end forward, never past the limit.
    end_ = limit_;
    if (bounce) {
        // A WAV file holds less than 4 GB: a longer render is refused before it starts.
        if (double(limit_) * channels_ * sizeof(float) > double(MaxWavBytes))
            throw std::runtime_error("A render of " + std::to_string(std::llround(double(limit_) / o.rate)) +
                                     " s is too long for a WAV file");
    }
    // All buffers get their full size here, so `next` fills them without having to grow them.
    planes_.assign(channels_, std::vector<float>(block));
    for (auto& plane : planes_) planePointers_.push_back(plane.data());
    // An AudioBufferList ends in an array whose length depends on the channel count, so it is laid
    // out in raw bytes of the right size.
    listStorage_.resize(AudioBufferListSize(channels_));
}

// For a playback left without `finish`, as when an exception passes through. The status is dropped
// because a destructor must not throw.
Session::Playback::~Playback() {
    if (initialized_) AudioUnitUninitialize(unit_);
}

void Session::Playback::finish() {
    if (!initialized_) return;
    // Cleared before the calls that may fail, so the destructor does not uninitialize the unit a
    // second time. The audio thread must have stopped by now, as the MIDI collector ends here.
    initialized_ = false;
    if (midiOut_) midiOut_->finish();
    check(AudioUnitUninitialize(unit_), "AudioUnitUninitialize");
}

// Renders one block and returns whether more is to come. Once the end is reached it renders
// nothing and leaves `rendered_` at 0.
bool Session::Playback::next(std::uint32_t most, std::span<const BlockMessage> live) {
    rendered_ = 0;
    if (position_ >= end_) return false;
    const std::uint64_t pos = position_;
    // A `most` of 0 means no wish of the caller's. Any other value is held to the block size,
    // which is all the planes have room for.
    const UInt32 wanted = most ? std::min(most, block_) : block_;
    // The block ends at the limit or just before the next parameter change, whichever comes first,
    // so changes take effect on their frame.
    const UInt32 frames = params_.apply(unit_, pos, UInt32(std::min<std::uint64_t>(wanted, limit_ - pos)));
    // The song's events and the keyboards' go in the order of their frames.
    std::size_t l = 0;
    // `l` lives outside the lambda, so each call goes on where the last one stopped and no message
    // is sent twice. The bound includes `upTo`: a keyboard message goes ahead of a song event at
    // the same offset.
    const auto sendLive = [&](UInt32 upTo) {
        for (; l < live.size() && live[l].offset <= upTo && live[l].offset < frames; ++l) {
            ChannelMessage const& m = live[l].message;
            check(MusicDeviceMIDIEvent(unit_, m.status, m.data1, m.data2, live[l].offset), "MusicDeviceMIDIEvent");
        }
    };
    for (; next_ < events_.size() && events_[next_].frame < pos + frames; ++next_) {
        TimedEvent const& e = events_[next_];
        // In a block that starts at frame 1024, an event at 1200 gets offset 176. One that should
        // already have gone is sent at the block's first frame.
        const UInt32 offset = e.frame > pos ? UInt32(e.frame - pos) : 0;
        sendLive(offset);
        check(MusicDeviceMIDIEvent(unit_, e.status, e.data1, e.data2, offset), "MusicDeviceMIDIEvent");
    }
    // The keyboard messages that come after the block's last song event.
    sendLive(frames);
    auto* list = reinterpret_cast<AudioBufferList*>(listStorage_.data());
    list->mNumberBuffers = channels_;
    // Filled in anew for each block: the byte count follows this block's frames, and the unit may
    // have put its own pointers here the last time.
    for (UInt32 c = 0; c < channels_; ++c) list->mBuffers[c] = {1, frames * 4, planes_[c].data()};
    AudioTimeStamp ts{};
    ts.mSampleTime = Float64(pos);
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    // Set before the render, because the unit asks the host callbacks for the time from inside it.
    session_.transport.sample = Float64(pos);
    AudioUnitRenderActionFlags flags = 0;
    check(AudioUnitRender(unit_, &flags, &ts, 0, frames, list), "AudioUnitRender");
    const float threshold = tail_.threshold;
    for (UInt32 c = 0; c < channels_; ++c) {
        // The unit may have rendered into buffers of its own.
        auto const* src = static_cast<const float*>(list->mBuffers[c].mData);
        // What the caller reads after this block, wherever the samples lie; the pointers are good
        // until the next one.
        planePointers_[c] = src;
        // An idle window plays silence block after block: one pass without
        // a branch says whether the block sounded, and only then is its
        // last loud frame looked for, from the end.
        unsigned loud = 0; // a bool here keeps the compiler from vectorising
        for (UInt32 i = 0; i < frames; ++i) loud |= unsigned(std::fabs(src[i]) >= threshold);
        // Counts down from `frames`, so the body first sees the last frame. A silent block skips
        // the loop at once.
        for (UInt32 i = frames; loud && i-- > 0;)
            if (std::fabs(src[i]) >= threshold) {
                // One past the last loud frame, the latest over all channels: frame 100 of a block
                // at 1024 gives 1125.
                loudEnd_ = std::max(loudEnd_, pos + i + 1);
                break;
            }
    }
    position_ = pos + frames;
    rendered_ = frames;
    // The tail can be judged only when no event is left that could sound again.
    if (toTail_ && next_ == events_.size()) {
        // The quiet time runs from whatever ended last. With sound up to 90000, the last event at
        // 96000, no input and a quiet time of 24000 frames, the end is 120001.
        const std::uint64_t end = std::max({loudEnd_, lastEvent_ + 1, inputEnd_}) + quiet_;
        // The end may lie inside the block just rendered, so the position can have run past it.
        if (position_ >= end) end_ = std::min(end, limit_);
    }
    return position_ < end_;
}

// To be asked after `finish`, when the collector has handed over its events. Empty when no MIDI
// output was wanted.
std::vector<std::uint8_t> Session::Playback::midi() const {
    return midiOut_ ? midiOut_->bytes(rate_, hostTempo_) : std::vector<std::uint8_t>();
}

// Bounces the instance to a WAV file, with its MIDI output and state beside it when asked for. An
// exception on the way leaves before any commit.
void Session::render(Options const& o) {
    // Every output is checked before the work and replaced only after it.
    QXCli::Output wav(o.output);
    std::optional<QXCli::Output> midiFile, stateFile;
    if (!o.midiOut.empty()) midiFile.emplace(o.midiOut);
    if (!o.stateOut.empty()) stateFile.emplace(o.stateOut);

    Playback playback(*this, o, Playback::Use::Bounce);
    BounceFile bounce(wav, playback.channels(), std::uint32_t(o.rate));
    // The render runs on its own thread as a host's audio thread does, and
    // writes each block as a bounce does; the last block may run past the
    // end of the tail.
    TurnPacer pacer(o.rate);
    renderAside([&](Turn const& turn) {
        for (bool more = true; more;) {
            more = playback.next();
            const std::uint64_t end = std::min(playback.position(), playback.frames());
            // Writes only what lies before the end. With blocks of 512 and an end at 120001, the
            // last block spans 119808 to 120320 and 193 of its frames go to the file.
            bounce.write(playback.planes(), std::uint32_t(end - bounce.frames()));
            if (pacer.due(playback.position())) turn();
        }
    });
    // The render thread is done here, so the MIDI events can be completed before `midi` reads them
    // below.
    playback.finish();
    turnRunLoop();
    bounce.finish();

    // The outputs are complete before any replaces what was there.
    if (stateFile) stateFile->stage(stateBytes());
    if (midiFile) midiFile->stage(playback.midi());
    if (stateFile) stateFile->commit();
    if (midiFile) midiFile->commit();
    wav.commit();
    // Said where it does not run into an output sent to standard output.
    const bool quiet = QXCli::isStandardOutput(o.output) || QXCli::isStandardOutput(o.midiOut) ||
                       QXCli::isStandardOutput(o.stateOut);
    std::fprintf(quiet ? stderr : stdout, "Wrote %s: %u channels, %.0f Hz, %llu frames, %zu MIDI events\n",
                 o.output.c_str(), unsigned(playback.channels()), o.rate,
                 static_cast<unsigned long long>(playback.frames()), playback.events());
}

} // namespace qxhost
