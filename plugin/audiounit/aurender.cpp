// The audio half of the adapter: elements made from the plug-in's buses, the
// one scratch buffer behind every channel, the render call, input pulls,
// host time information and MIDI in both directions.
#include "plugin/audiounit/audispatcher.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

namespace ZEZuvu {

using Scope = AudioPlugin::BusScope;

void ContiguousBuffer::resize(std::size_t count, std::size_t frames) {
    const std::size_t n = count * frames;
    if (n == length_ && data_) return;
    data_ = std::make_unique<float[]>(n ? n : 1); // zero-filled
    length_ = n;
}

float* ContiguousBuffers::at(std::size_t i) const {
    if (stride == 0 || buffer.length() < stride || i * stride + offset > buffer.length() - stride)
        throw std::out_of_range("buffer");
    return buffer.data() + i * stride + offset;
}

std::vector<float*> ContiguousBuffers::buffers(std::size_t n, std::size_t first) const {
    std::vector<float*> list;
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) list.push_back(at(first + i));
    return list;
}

AudioChannelLayoutTag AUDispatcher::autag(BusMode mode) {
    switch (mode) {
    case BusMode::Mono: return kAudioChannelLayoutTag_Mono;
    case BusMode::Stereo: return kAudioChannelLayoutTag_Stereo;
    case BusMode::Quadro: return kAudioChannelLayoutTag_Quadraphonic;
    case BusMode::Surround50: return kAudioChannelLayoutTag_AudioUnit_5_0;
    case BusMode::Surround51: return kAudioChannelLayoutTag_AudioUnit_5_1;
    case BusMode::Surround70Cinema: return kAudioChannelLayoutTag_AudioUnit_7_0;
    case BusMode::Surround71Cinema: return kAudioChannelLayoutTag_AudioUnit_7_1;
    case BusMode::Surround70Music: return kAudioChannelLayoutTag_AudioUnit_6_1;
    case BusMode::Surround71Music: return kAudioChannelLayoutTag_AudioUnit_7_1_Front;
    }
    return 0;
}

int AUDispatcher::channels(AudioChannelLayout const& l) {
    if (l.mChannelLayoutTag == kAudioChannelLayoutTag_UseChannelBitmap) return std::popcount(l.mChannelBitmap);
    if (l.mChannelLayoutTag != kAudioChannelLayoutTag_UseChannelDescriptions) return int(l.mChannelLayoutTag & 0xFFFF);
    return int(l.mNumberChannelDescriptions);
}

std::vector<AudioChannelLayoutTag> AUDispatcher::BusElement::autags() const {
    std::vector<AudioChannelLayoutTag> tags;
    for (BusMode m : modes) tags.push_back(autag(m));
    return tags;
}

int AUDispatcher::BusElement::max_pins() const {
    int n = 0;
    for (BusMode m : modes) n = AudioPlugin::num_pins(m);
    return n;
}

void AUDispatcher::BusElement::layout(AudioChannelLayout const& l) {
    const int n = channels(l);
    if (n < 0 || n > 255) throw AUError(kAudioUnitErr_InvalidPropertyValue);
    BusMode m;
    try {
        m = AudioPlugin::make_busmode(std::uint8_t(n));
    } catch (std::invalid_argument const&) {
        throw AUError(kAudioUnitErr_InvalidPropertyValue);
    }
    if (!modes.contains(m)) throw AUError(kAudioUnitErr_InvalidPropertyValue);
    mode = m;
}

void AUDispatcher::buildElements() {
    SInt16 counts[2] = {0, 0};
    for (std::size_t s = 0; s < 2; ++s) {
        auto busses = plugin->busses(Scope(s));
        if (busses.empty()) throw AUError(-1);
        BusModes all;
        int sumMax = 0;
        for (auto const& b : busses) {
            for (BusMode m : b.supported) all.insert(m);
            sumMax += b.max_pins();
        }
        BusMode highest = BusMode::Mono;
        for (BusMode m : all) highest = m;
        if (all.size() > 1) {
            for (BusMode m : {BusMode::Mono, BusMode::Stereo, BusMode::Quadro, BusMode::Surround50,
                              BusMode::Surround51, BusMode::Surround70Cinema, BusMode::Surround71Cinema,
                              BusMode::Surround70Music, BusMode::Surround71Music})
                if (std::uint8_t(m) < std::uint8_t(highest)) all.insert(m);
        }
        for (auto const& b : busses) {
            BusElement e;
            e.modes = b.supported;
            e.mode = b.mode;
            e.name = b.name;
            elements[s].push_back(std::move(e));
        }
        scopeModes[s] = all;
        if (all.size() >= 2 && busses.size() >= 2) counts[s] = SInt16(-sumMax);
        else if (all.size() >= 2) counts[s] = SInt16(-AudioPlugin::num_pins(highest));
        else counts[s] = SInt16(AudioPlugin::num_pins(highest));
    }
    channelInfos.push_back({counts[0], counts[1]});
    if (counts[0] > 0) channelInfos.push_back({0, counts[1]});
}

AUDispatcher::BusElement& AUDispatcher::connection(AudioUnitScope scope, AudioUnitElement element) {
    if (scope == kAudioUnitScope_Global) {
        if (element != 0 || elements[1].empty()) throw AUError(kAudioUnitErr_InvalidElement);
        return elements[1][0];
    }
    if (scope != kAudioUnitScope_Input && scope != kAudioUnitScope_Output) throw AUError(kAudioUnitErr_InvalidScope);
    auto& list = elements[scope - 1];
    if (element >= list.size()) throw AUError(kAudioUnitErr_InvalidElement);
    return list[element];
}

void AUDispatcher::try_update(AudioPlugin::Bus& bus, BusMode mode, std::optional<std::uint8_t> pins,
                              std::optional<std::string> name) {
    update(bus, mode, pins, std::move(name));
    // The bus's element takes its new mode: the element's channels are the
    // ones the bus's pins render into, and the next buses' come after them.
    if (bus.scope != Scope::Aux) {
        auto const list = plugin->busses(bus.scope);
        const std::size_t s = std::size_t(bus.scope);
        const std::size_t index = std::size_t(&bus - list.data());
        if (index < list.size() && index < elements[s].size() && elements[s][index].modes.contains(bus.mode))
            elements[s][index].mode = bus.mode;
    }
    updateScratch();
}

// The plug-in's bus behind an element takes the mode the host gave the
// element, when it can: the bus then renders the channels the element
// carries, and the buses after it keep theirs.
void AUDispatcher::busFollows(AudioUnitScope scope, AudioUnitElement element) {
    if (scope == kAudioUnitScope_Global) scope = kAudioUnitScope_Output;
    BusElement const& e = connection(scope, element);
    auto list = plugin->busses(Scope(scope - 1));
    if (element >= list.size()) return;
    AudioPlugin::Bus& bus = list[element];
    if (bus.mode == e.mode || !bus.supported.contains(e.mode)) return;
    std::lock_guard lock(plugin->processLock);
    update(bus, e.mode, std::nullopt, std::nullopt);
    if (initialized) updateScratch();
}

// Re-laying out frees the memory the render thread reads: it runs under the
// process lock, which render holds while the plug-in processes.
void AUDispatcher::updateScratch() {
    std::lock_guard lock(plugin->processLock);
    if (!initialized) {
        scratch.resize(0, 0);
        plugin->attach(Scope::Output, nullptr, 0, -1);
        plugin->attach(Scope::Input, nullptr, 0, -1);
        for (auto& list : elements)
            for (BusElement& e : list) e.buffers.clear();
        return;
    }
    // Element i and bus i share the channels of one span, as wide as the
    // wider of the two: a host may give an element fewer or more channels
    // than its bus renders, and the next pair still starts on its own.
    std::size_t need[2];
    for (std::size_t s = 0; s < 2; ++s) {
        auto busses = plugin->busses(Scope(s));
        std::size_t sum = 0;
        for (std::size_t i = 0; i < std::max(busses.size(), elements[s].size()); ++i) {
            const int element = i < elements[s].size() ? AudioPlugin::num_pins(elements[s][i].mode) : 0;
            const int bus = i < busses.size() ? busses[i].pins() : 0;
            sum += std::size_t(std::max(element, bus));
        }
        for (BusElement& e : elements[s]) {
            e.channelCount = AudioPlugin::num_pins(e.mode);
            e.buffers.clear();
        }
        need[s] = sum;
    }
    const std::size_t frames = std::size_t(std::max(plugin->context().blocksize, 1));
    plugin->attach(Scope::Output, nullptr, 0, -1);
    plugin->attach(Scope::Input, nullptr, 0, -1);
    scratch.resize(need[0] + need[1], frames);
    ContiguousBuffers view{scratch, frames};
    std::size_t base = 0;
    for (std::size_t s = 0; s < 2; ++s) {
        auto busses = plugin->busses(Scope(s));
        // One channel for each connected pin, in the order of the pin table;
        // the walk covers the whole table, as a bus in a narrower mode than
        // it can take leaves unconnected pins between the buses.
        std::vector<float*> channels;
        std::size_t first = 0;
        for (std::size_t i = 0; i < std::max(busses.size(), elements[s].size()); ++i) {
            int element = 0, bus = 0;
            if (i < elements[s].size()) {
                BusElement& e = elements[s][i];
                element = e.channelCount;
                e.firstChannel = int(first);
                e.buffers = view.buffers(std::size_t(element), base + first);
            }
            if (i < busses.size()) {
                bus = busses[i].pins();
                busses[i].connect(std::uint8_t(bus));
                for (int c = 0; c < bus; ++c) channels.push_back(view.at(base + first + std::size_t(c)));
            }
            first += std::size_t(std::max(element, bus));
        }
        if (!channels.empty()) plugin->attach(Scope(s), channels.data(), 0, -1);
        // Each scope owns the channels allocated for it, so inputs never alias outputs.
        base += need[s];
    }
}

OSStatus AUDispatcher::initialize() {
    logger.trace("{}:{}", __func__, __LINE__);
    if (initialized) return 0;
    initialized = true;
    updateScratch();
    return 0;
}

OSStatus AUDispatcher::uninitialize() {
    logger.trace("{}:{}", __func__, __LINE__);
    if (!initialized) return 0;
    initialized = false;
    updateScratch();
    return 0;
}

OSStatus AUDispatcher::reset(AudioUnitScope, AudioUnitElement) {
    logger.trace("{}:{}", __func__, __LINE__);
    std::lock_guard lock(plugin->processLock);
    plugin->onReset();
    return 0;
}

OSStatus AUDispatcher::addRenderNotify(AURenderCallback proc, void* refCon) {
    if (!proc) return kAudio_ParamError;
    renderListeners.push_back({proc, refCon});
    return 0;
}

OSStatus AUDispatcher::removeRenderNotify(AURenderCallback proc, void* refCon) {
    std::erase_if(renderListeners, [&](AURenderListener const& l) { return l.proc == proc && l.refCon == refCon; });
    return 0;
}

// Runs on the render thread: nothing here allocates.
OSStatus AUDispatcher::pullInputs(const AudioTimeStamp& ts, UInt32 frames) {
    for (std::size_t i = 0; i < elements[0].size(); ++i) {
        BusElement& e = elements[0][i];
        if (e.channelCount <= 0 || e.buffers.size() < std::size_t(e.channelCount)) continue;
        alignas(AudioBufferList) unsigned char storage[AudioBufferListSize(8)];
        auto* list = reinterpret_cast<AudioBufferList*>(storage);
        const UInt32 n = UInt32(std::min(e.channelCount, 8));
        list->mNumberBuffers = n;
        for (UInt32 c = 0; c < n; ++c) list->mBuffers[c] = {1, frames * 4, e.buffers[c]};
        AudioUnitRenderActionFlags flags = 0;
        OSStatus s = 0;
        if (e.fastRenderProc) s = e.fastRenderProc(e.fastRenderContext, &flags, &ts, e.sourceOutput, frames, list);
        else if (e.sourceUnit) s = AudioUnitRender(e.sourceUnit, &flags, &ts, e.sourceOutput, frames, list);
        else if (e.inputProc) s = e.inputProc(e.inputProcRefCon, &flags, &ts, UInt32(i), frames, list);
        if (s != 0) return s;
        // A source that handed out its own buffers instead of filling ours.
        for (UInt32 c = 0; c < n; ++c)
            if (list->mBuffers[c].mData && list->mBuffers[c].mData != e.buffers[c])
                std::memcpy(e.buffers[c], list->mBuffers[c].mData,
                            std::min<std::size_t>(list->mBuffers[c].mDataByteSize, frames * 4));
    }
    return 0;
}

void AUDispatcher::prepareTimeinfo(const AudioTimeStamp& ts) {
    DSPContext& c = plugin->context();
    HostCallbackInfo const& h = hostCallbacks;
    // Logging formats and writes: from the render thread only when a failure starts.
    auto failed = [this](std::size_t which, OSStatus s) {
        const bool fresh = s != 0 && s != hostCallbackStatus[which];
        hostCallbackStatus[which] = s;
        return fresh;
    };
    // The block's place on the time line; without it a playing transport would repeat every block.
    c.hostFramePosition = ts.mSampleTime;
    if (h.beatAndTempoProc) {
        OSStatus s = h.beatAndTempoProc(h.hostUserData, &c.hostBeatPosition, &c.tempo);
        if (failed(0, s)) logger.warn("beatAndTempoProc failed {}", s);
    }
    if (h.musicalTimeLocationProc) {
        UInt32 toNextBeat = 0, denominator = 0;
        Float32 numerator = 0;
        Float64 barStart = 0;
        OSStatus s = h.musicalTimeLocationProc(h.hostUserData, &toNextBeat, &numerator, &denominator, &barStart);
        if (failed(1, s)) logger.warn("musicalTimeLocationProc failed {}", s);
        if (s == 0) {
            c.numerator = std::isfinite(numerator) && std::abs(numerator) < 1e9f ? int(numerator) : c.numerator;
            c.denominator = int(denominator);
            c.barStart = barStart;
        }
    }
    if (h.transportStateProc) {
        Boolean playing = 0, changed = 0, cycling = 0;
        Float64 sample = 0, cycleStart = 0, cycleEnd = 0;
        OSStatus s = h.transportStateProc(h.hostUserData, &playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd);
        if (failed(2, s)) logger.warn("transportStateProc failed {}", s);
        if (s == 0) {
            c.playing = playing != 0;
            c.cycling = cycling != 0;
            c.cycleStart = cycleStart;
            c.cycleEnd = cycleEnd;
            c.recording = false;
        }
    }
}

OSStatus AUDispatcher::render(AudioUnitRenderActionFlags*, const AudioTimeStamp* ts, UInt32 outputBus, UInt32 frames,
                              AudioBufferList* ioData) {
    if (!ts || !ioData) return kAudio_ParamError;
    if (!(ts->mFlags & kAudioTimeStampSampleTimeValid) || outputBus >= elements[1].size() ||
        frames > UInt32(std::max(plugin->context().blocksize, 0)))
        return kAudioUnitErr_InvalidPropertyValue;
    if (!initialized) return kAudioUnitErr_Uninitialized;
    // A pointer into the scratch is one of the adapter's own channels that a
    // host hands back in its reused list: it gets the channel again, as a
    // null pointer does, and is neither copied into nor measured.
    const float* const ownFirst = scratch.data();
    const float* const ownEnd = ownFirst + scratch.length();
    auto own = [&](void const* p) {
        return p && std::less_equal<>()(ownFirst, static_cast<const float*>(p)) &&
               std::less<>()(static_cast<const float*>(p), ownEnd);
    };
    // Every host buffer that is to be filled must hold the block.
    for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i)
        if (ioData->mBuffers[i].mData && !own(ioData->mBuffers[i].mData) &&
            ioData->mBuffers[i].mDataByteSize < frames * 4)
            return kAudio_ParamError;
    for (AURenderListener const& l : renderListeners) {
        AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_PreRender;
        l.proc(l.refCon, &flags, ts, outputBus, frames, ioData);
    }
    // A call of no frames renders nothing: the block at its time stamp is still to come.
    if (frames > 0 && !(ts->mSampleTime == lastSampleTime)) {
        if (OSStatus s = pullInputs(*ts, frames)) return s;
        std::lock_guard lock(plugin->processLock);
        struct Restore {
            const AudioTimeStamp*& slot;
            const AudioTimeStamp* saved;
            ~Restore() { slot = saved; }
        } restore{renderTimeStamp, renderTimeStamp};
        renderTimeStamp = ts;
        prepareTimeinfo(*ts);
        plugin->doProcess(int(frames), false);
        lastSampleTime = ts->mSampleTime;
    }
    BusElement& o = elements[1][outputBus];
    if (o.channelCount > 0 && !o.buffers.empty()) {
        for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i) {
            AudioBuffer& b = ioData->mBuffers[i];
            float* channel = o.buffers[std::size_t(i % UInt32(o.channelCount))];
            if (b.mData && !own(b.mData)) {
                // The host's own buffer keeps the size the host gave it: it
                // reuses the list, and a short block must not shrink it.
                std::memcpy(b.mData, channel, frames * sizeof(float));
            } else {
                b.mData = channel;
                b.mNumberChannels = 1;
                b.mDataByteSize = frames * 4;
            }
        }
    }
    for (AURenderListener const& l : renderListeners) {
        AudioUnitRenderActionFlags flags = kAudioUnitRenderAction_PostRender;
        l.proc(l.refCon, &flags, ts, outputBus, frames, ioData);
    }
    return 0;
}

OSStatus AUDispatcher::midiEvent(UInt32 status, UInt32 data1, UInt32 data2, UInt32 offsetFrames) {
    logger.trace("{}:{}", __func__, __LINE__);
    MidiEvent e;
    e.status = std::uint8_t(status);
    e.data1 = std::int8_t(data1 & 0x7F);
    e.data2 = std::int8_t(data2 & 0x7F);
    e.time = std::int32_t(offsetFrames);
    plugin->process(&e, 1);
    return 0;
}

OSStatus AUDispatcher::sysEx(const UInt8*, UInt32) {
    logger.trace("{}:{}", __func__, __LINE__);
    return 0;
}

OSStatus AUDispatcher::startNote(MusicDeviceInstrumentID, MusicDeviceGroupID group, NoteInstanceID* outNote,
                                 UInt32 offsetFrames, const MusicDeviceNoteParams* params) {
    logger.trace("{}:{}", __func__, __LINE__);
    if (!params) return kAudio_ParamError;
    // Pitches outside the keyboard would not survive the integer conversion.
    const int key = std::isfinite(params->mPitch) ? int(std::clamp(params->mPitch, -1.0f, 1000.0f)) : 0;
    const int velocity = std::isfinite(params->mVelocity) ? int(std::clamp(params->mVelocity, -1.0f, 1000.0f)) : 0;
    MidiEvent e(Midi::Data(Midi::Msg::NoteOn, Midi::Channel(group & 0x0F), key, velocity), std::int32_t(offsetFrames));
    if (outNote) *outNote = NoteInstanceID(key);
    plugin->processMidiEvents(&e, 1);
    return 0;
}

OSStatus AUDispatcher::stopNote(MusicDeviceGroupID group, NoteInstanceID note, UInt32 offsetFrames) {
    logger.trace("{}:{}", __func__, __LINE__);
    MidiEvent e(Midi::Data(Midi::Msg::NoteOff, Midi::Channel(group & 0x0F), int(note & 0x7F), 0),
                std::int32_t(offsetFrames));
    plugin->processMidiEvents(&e, 1);
    return 0;
}

void AUDispatcher::sendMidiEvents(MidiEvent const* events, std::size_t count) {
    if (!midiOutput.set || !renderTimeStamp || !midiOutput.callback.midiOutputCallback) return;
    constexpr std::size_t perList = 4;
    alignas(8) unsigned char storage[sizeof(MIDIPacketList) + perList * sizeof(MIDIPacket)];
    auto* list = reinterpret_cast<MIDIPacketList*>(storage);
    MIDIPacket* packet = MIDIPacketListInit(list);
    for (std::size_t i = 0; i < count; ++i) {
        const Byte bytes[3] = {events[i].status, Byte(events[i].data1), Byte(events[i].data2)};
        // A packet's time stamp is its frame offset in the block being rendered.
        const MIDITimeStamp at = MIDITimeStamp(std::max<std::int32_t>(events[i].time, 0));
        packet = MIDIPacketListAdd(list, sizeof storage, packet, at, 3, bytes);
        if (list->numPackets == perList || i + 1 == count) {
            midiOutput.callback.midiOutputCallback(midiOutput.callback.userData, renderTimeStamp, 0, list);
            packet = MIDIPacketListInit(list);
        }
    }
}

} // namespace ZEZuvu
