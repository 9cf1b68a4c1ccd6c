#pragma once
// The sampling editor in a window over an instance with the real editor:
// the host feeds the input bus block by block from a WAV file as qxhost
// does, hears the instance's MIDI output, renders, and turns the idle tick
// through the driver's virtual clock.
#include "editor/sampling/samplereditor.h"
#include "host/input.h"
#include "tests/editor/editorfixture.h"
#include "tests/editor/idleturns.h"
#include "tests/sampler/recorder/recorderfixture.h"
#include "tests/support/widgetwindow.h"
#include "plugin/wave/wav.h"
#include "ui/button.h"
#include "ui/textedit.h"
#include "ui/textslider.h"
#include "tests/plugin/testhost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace samplingfixture {

using Control = QX::Ui::SamplerEditor::Control;
using Scope = ZEZuvu::AudioPlugin::BusScope;

inline KRUi::Point middle(KRUi::Component const& c) {
    KRUi::Rect const r = c.localToFrame(c.area());
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The host's MIDI output: what the instance sent, at the frame of the block
// it was sent in plus its offset.
class HostMidi final : public qxtest::QuietHost {
public:
    explicit HostMidi(ZEZuvu::AudioPlugin& p) : QuietHost(&p) {}
    bool canSendMidi() const override { return true; }
    void sendMidiEvents(ZEZuvu::MidiEvent const* events, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) sent.push_back({events[i], blockStart + std::uint64_t(events[i].time)});
    }
    struct Sent {
        ZEZuvu::MidiEvent event;
        std::uint64_t frame;
    };
    std::vector<Sent> notesOn() const {
        std::vector<Sent> on;
        for (auto const& s : sent)
            if (s.event.msg() == std::uint8_t(ZEZuvu::Midi::Msg::NoteOn) && s.event.data2 > 0) on.push_back(s);
        return on;
    }
    std::vector<Sent> sent;
    std::uint64_t blockStart = 0;
};

// A mono 16-bit WAV file of sines at the keys' pitches, each starting at its
// frame and lasting `frames`, silence elsewhere.
struct Tone {
    int key;
    std::uint64_t start, frames;
};
inline void writeTones(std::filesystem::path const& file, std::vector<Tone> const& tones, std::uint64_t total,
                       double rate) {
    ZEZuvu::Wave::DataInfo info;
    info.frames = std::uint32_t(total);
    info.channels = 1;
    info.rate = std::uint32_t(rate);
    info.bits = 16;
    info.format = ZEZuvu::Wave::AudioFormat::Pcm;
    info.end = info.frames;
    ZEZuvu::Wave::Data d(info.frames, 1);
    float* x = d.channel(0);
    for (std::uint64_t i = 0; i < total; ++i) x[i] = 0;
    for (Tone const& t : tones)
        for (std::uint64_t i = 0; i < t.frames && t.start + i < total; ++i)
            x[t.start + i] = 0.5f * float(std::sin(2 * M_PI * recorderfixture::keyHz(t.key) * double(i) / rate));
    wavfixture::writeWave(file, info, d);
}

struct SamplingRig : editorfixture::EditorRig {
    recorderfixture::TempFolder temp;
    QX::Ui::Ui& ui = editor();
    HostMidi host{*q};
    std::vector<std::vector<float>> in;
    std::vector<float*> inPtrs;
    std::unique_ptr<qxhost::InputFile> input;
    std::uint64_t fed = 0;
    std::unique_ptr<QX::Ui::SlotEditor> slot;
    WidgetWindow win{{1180, 240}};
    QX::Ui::SamplerEditor* panel = nullptr;

    // The panel over the first slot of the current performance, or over a
    // second slot on channel 2 that plays the empty program "Second".
    explicit SamplingRig(bool secondSlot = false) {
        if (secondSlot) {
            std::lock_guard lock(q->processLock);
            bank().current->slots.push_back(KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Channel(1), second, 0));
        }
        for (auto& bus : q->busses(Scope::Input)) bus.connect(std::uint8_t(bus.pins()));
        in.assign(std::size_t(q->num_pins(Scope::Input)), std::vector<float>(std::size_t(block), 0.0f));
        for (auto& d : in) inPtrs.push_back(d.data());
        q->attach(Scope::Input, inPtrs.data(), 0, -1);
        ui.settings().midiKeysAsNumbers = true;
        slot = std::make_unique<QX::Ui::SlotEditor>(ui, bank().current->slots.at(secondSlot ? 1 : 0));
        open();
    }
    ~SamplingRig() {
        closePanel();
        slot.reset();
    }

    void open() {
        auto p = KRLib::make_ref<QX::Ui::SamplerEditor>(*slot);
        panel = p.get();
        win.put(p, KRUi::Rect(0, 0, win.size.x, win.size.y));
        if (!win.window) win.open();
        win.run();
    }
    // As a view that closes: the panel leaves its window and goes.
    void closePanel() {
        if (!panel) return;
        win.frame->removeChild(panel);
        panel = nullptr;
    }

    QX::Sampler& sampler() const { return panel->sampler(); }
    KRUi::Component& control(Control c) const { return panel->control(c); }
    KRUi::NumberModel& number(Control c) const { return dynamic_cast<KRUi::NumberModel&>(*panel->model(c)); }
    long long shown(Control c) const { return number(c).typeValue(); }
    bool on(Control c) const { return dynamic_cast<KRUi::Button&>(control(c)).state(); }

    void click(Control c) {
        win.click(middle(control(c)));
        win.run();
    }
    // Double-click to edit, the text, Return.
    void type(KRUi::Component& c, std::string const& text) {
        win.click(middle(c), 0, appkit::Driver::Left, 2);
        win.run();
        win.key(u'a', 0, NSEventModifierFlagCommand);
        win.driver.type(win.window, text);
        win.key(13, 36);
        win.run();
    }
    void type(Control c, std::string const& text) { type(control(c), text); }

    // The idle tick, which polls the views and collects takes.
    void idle() {
        KRUi::IdleUpdater::shared().tick();
        win.run();
    }

    void feed(std::filesystem::path const& wav) { input = std::make_unique<qxhost::InputFile>(wav.string()); }

    // Host blocks: the input at the block's sample time (as qxhost's input
    // callback hands it), the render, then the main thread's idle tick.
    void play(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            if (input) {
                std::vector<unsigned char> storage(offsetof(AudioBufferList, mBuffers) + in.size() * sizeof(AudioBuffer));
                auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
                list->mNumberBuffers = UInt32(in.size());
                for (std::size_t c = 0; c < in.size(); ++c)
                    list->mBuffers[c] = {1, UInt32(block * 4), in[c].data()};
                AudioTimeStamp ts{};
                ts.mSampleTime = double(fed);
                ts.mFlags = kAudioTimeStampSampleTimeValid;
                qxhost::InputFile::render(input.get(), nullptr, &ts, 1, UInt32(block), list);
            }
            host.blockStart = fed;
            render(1);
            fed += std::uint64_t(block);
            idle();
        }
    }
    // Renders while the recorder is armed, then turns the idle tick until
    // the bank holds `waves` waves.
    bool finish(std::size_t waves, int limitBlocks = 4000) {
        for (int b = 0; b < limitBlocks && sampler().registered(); ++b) play(1);
        return editorfixture::turnIdleUntil([&] {
            win.run();
            return bank().waves.size() >= waves;
        });
    }
};

} // namespace samplingfixture
