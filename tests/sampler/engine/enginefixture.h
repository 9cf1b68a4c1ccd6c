/*
 * Lets a test play notes and look at the samples or voices that result, without a host or sample
 * files of its own. A test fills a Sines with groups and regions, hands its bank to a Rig with
 * install, queues events with send and then calls render, which processes whole blocks and appends
 * the first output's two channels to left and right. The recording keeps growing over the Rig's
 * life, so positions in it count from the first rendered block. The helpers at the end measure
 * such a recording.
 */
#pragma once
// An instance with host buffers on every output, a bank built in code from
// 440 Hz sine notes, MIDI in, rendered audio out, and an outside measure of
// the pitch through sox.
#include "sampler/model.h"
#include "sampler/quillo.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace enginefixture {

using Scope = ZEZuvu::AudioPlugin::BusScope;
using ZEZuvu::MidiEvent;
using ZEZuvu::Midi::Data;
using ZEZuvu::Midi::Msg;

// The frame is an offset into the next block rendered. Channel 0 is the default here and in Sines,
// so a test that names no channel reaches the slot.
inline MidiEvent on(int key, int vel, int frame = 0, int ch = 0) {
    return {Data(Msg::NoteOn, std::uint8_t(ch), key, vel), frame};
}
inline MidiEvent off(int key, int frame = 0, int ch = 0) { return {Data(Msg::NoteOff, std::uint8_t(ch), key, 0), frame}; }
inline MidiEvent cc(int number, int value, int frame = 0, int ch = 0) {
    return {Data(Msg::Controller, std::uint8_t(ch), number, value), frame};
}

// One program of groups over 440 Hz sine notes recorded at root 69.
struct Sines {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    QX::Bank bank;
    QX::ProgramRef program = KRLib::make_ref<QX::Program>();
    QX::ProgramSlotRef slot;

    // The program sounds through a performance with one slot, and that performance must be the
    // bank's current entry. Both are added to the bank before it is made current.
    explicit Sines(int channel = 0) {
        slot = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(channel), program, 0);
        auto performance = KRLib::make_ref<QX::Performance>();
        performance->slots.push_back(slot);
        bank.add(program);
        bank.add(performance);
        bank.current = performance;
    }
    KRLib::Ref<QX::Wave> wave(std::uint32_t frames = 88200, std::int8_t root = 69) {
        // The number of waves already in the bank makes each name distinct: the first is sine0,
        // the next sine1. This relies on the wave being added to the bank below.
        auto w = modelfixture::memoryWave(*context, modelfixture::Note{frames, 1, root},
                                          "mem:///sine" + std::to_string(bank.waves.size()) + ".wav");
        bank.add(w);
        return w;
    }
    // Each group gets sound parameters of its own, and the program must list both. The returned
    // reference is the group in the program, so a test can go on changing it.
    QX::GroupRef group(const std::string& name = "g") {
        auto sound = KRLib::make_ref<QX::SoundParams>(name);
        auto g = KRLib::make_ref<QX::Group>(sound);
        g->name = name;
        program->sounds.push_back(sound);
        program->groups.push_back(g);
        return g;
    }
    KRLib::Ref<QX::Region> region(QX::Group& g, KRLib::Ref<QX::Wave> w, ZEZuvu::Midi::Bounds b = {},
                                  QX::Mapping::Mode mode = QX::Mapping::Mode::RAM) {
        // Index 0 picks the alternative of the mapping that holds a wave.
        auto r = KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<0>, w), mode, std::nullopt, b);
        g.regions.push_back(r);
        return r;
    }
};

struct Rig {
    static inline qxtest::TempDir home;
    KRLib::Ref<QX::Quillo> q;
    int block;
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    std::vector<float> left, right; // Out 1, everything rendered so far

    explicit Rig(int blockSize = 512, double rate = 48000) : block(blockSize) {
        // The data directory must be set before the instance is made. A value already in the
        // environment is kept; one set here stays for the rest of the process, and the static
        // directory is shared by all Rigs.
        if (!std::getenv("XDG_DATA_HOME")) ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
        q = KRLib::make_ref<QX::Quillo>();
        // Blocks come faster than real time: streamed notes wait for every
        // frame, so they play the same samples however busy the machine.
        q->diskWait = -1;
        q->blocksize(blockSize);
        q->samplerate(rate);
        // Every output is connected with all its pins before the pins are counted, so that data
        // gets one buffer for each channel.
        for (auto& bus : q->busses(Scope::Output)) bus.connect(std::uint8_t(bus.pins()));
        data.assign(std::size_t(q->num_pins(Scope::Output)), std::vector<float>(std::size_t(blockSize), 0.0f));
        // The engine is given these raw pointers, so data must not be resized afterwards.
        for (auto& d : data) ptrs.push_back(d.data());
        q->attach(Scope::Output, ptrs.data(), 0, -1);
    }
    // The instance goes first. Members are destroyed in reverse order, which would free the
    // buffers while the engine still has pointers to them.
    ~Rig() { q = {}; }
    void install(Sines& s) { q->bank(s.bank); }
    void send(std::initializer_list<MidiEvent> events) {
        std::vector<MidiEvent> v(events);
        q->processMidiEvents(v.data(), v.size());
    }
    void render(int blocks = 1) {
        for (int b = 0; b < blocks; ++b) {
            std::lock_guard lock(q->processLock);
            q->doProcess(block, false);
            // Pins 0 and 1 are the two channels of Out 1.
            left.insert(left.end(), data[0].begin(), data[0].end());
            right.insert(right.end(), data[1].begin(), data[1].end());
        }
    }
    // Rounds to the nearest whole block: half a second at 48000 with blocks of 512 is 46.875, so
    // 47 blocks. Less than half a block renders nothing.
    void renderSeconds(double s) { render(int(s * q->context().samplerate / block + 0.5)); }
    int sounding() const {
        int n = 0;
        // Voices that are released but still fading count too.
        for (auto const& v : q->voices) n += v.active();
        return n;
    }
};

inline float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = ~std::size_t(0)) {
    float p = 0;
    // The end is clamped to the length, so the default covers everything; an empty range gives 0.
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

// The frequency sox reads from a mono file of the samples.
inline double soxFrequency(const std::vector<float>& x, double rate, const std::filesystem::path& dir) {
    ZEZuvu::Wave::DataInfo info;
    info.frames = std::uint32_t(x.size());
    info.channels = 1;
    info.rate = std::uint32_t(rate);
    info.bits = 16;
    info.format = ZEZuvu::Wave::AudioFormat::Pcm;
    info.end = info.frames;
    ZEZuvu::Wave::Data d(info.frames, 1);
    std::copy(x.begin(), x.end(), d.channel(0));
    const auto file = dir / "measure.wav";
    wavfixture::writeWave(file, info, d);
    // The stat effect reports on the error stream, which popen does not read, hence the
    // redirection.
    const std::string cmd = "sox '" + file.string() + "' -n stat 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[256];
    // Stays -1 when no line matches, for instance because the shell started but found no sox. The
    // 18 below is the length of the label before the number.
    double hz = -1;
    while (std::fgets(line, sizeof line, p))
        if (std::string(line).rfind("Rough   frequency:", 0) == 0) hz = std::atof(line + 18);
    ::pclose(p);
    return hz;
}

} // namespace enginefixture
