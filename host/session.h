#pragma once
// One open instance of the bundle's component and what a host does with it.
#include "host/hostbundle.h"
#include "host/input.h"
#include "host/midiout.h"
#include "host/midistream.h"
#include "host/notes.h"
#include "host/params.h"
#include "host/tempomap.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxhost {

// The options of the three commands, read by one parser: an option another
// command takes is unknown to this one.
struct Options {
    std::string output;
    std::string midi;
    std::string notes;
    // Without it a render with MIDI lasts to the last event and its tail.
    std::optional<double> seconds;
    double rate = 44100;
    UInt32 block = 512;
    double tempo = 120;
    std::string stateIn, stateOut;
    std::string input;   // WAV file fed to the input bus
    std::string midiOut; // the instance's MIDI output as a standard MIDI file
    bool dispatch = false;
    std::vector<ParamChange> params;
    // view
    bool x11 = false;
    double width = 800, height = 600; // the size the host offers the view factory
    bool rateGiven = false;           // --rate was given: the sound card runs at it
    std::string record;               // -o OUT.wav: what the live render played
    std::string audio = "auto";       // "none", "auto" or an audio system's name
    std::string audioDevice;          // a part of the sound card's name
    std::vector<std::string> midiIn;  // MIDI ports a keyboard plays into
};

// `command` is "info", "render" or "view"; throws QXCli::UsageError.
Options parseOptions(std::string const& command, std::vector<std::string> const& args);

// How long a render without --seconds goes on after the last event: until
// the output has stayed below the threshold for the quiet time, at most
// the longest tail.
struct TailRule {
    double threshold = 3.1622776601683795e-5; // -90 dBFS
    double quietSeconds = 0.1;
    double longestSeconds = 30;
};

class Session {
public:
    explicit Session(HostBundle const& bundle);
    // An instance of a component registered in this process; `info` needs
    // the bundle and is refused.
    explicit Session(AudioComponent component);
    ~Session();
    Session(Session const&) = delete;
    Session& operator=(Session const&) = delete;

    AudioUnit unit() const { return unit_; }
    void info(Options const& options = {});
    void render(Options const& options);

    // Host callbacks read this while rendering, on the audio thread.
    struct Transport {
        double rate = 44100, sample = 0;
        TempoMap const* tempo = nullptr;
        bool first = true;
    } transport;

    // The instance rendering block by block as a host's audio thread runs
    // it: the options' MIDI at its frames, the input file at each block's
    // sample time, the MIDI output recorded. A bounce renders offline, its
    // blocks for a WAV file; a live render runs as the host plays
    // while the editor is open, for its own length (the MIDI and its tail,
    // the input file, --seconds), or, endless, until it is stopped. The
    // unit is initialized from construction to `finish`.
    class Playback {
    public:
        enum class Use { Bounce, Live, Endless };
        Playback(Session& session, Options const& options, Use use);
        ~Playback();
        Playback(Playback const&) = delete;
        Playback& operator=(Playback const&) = delete;

        // Renders the next block, of at most `most` frames (0: the block
        // size): the MIDI of the options due in it, and `live` messages
        // (in the order of their offsets from the block's start) whose
        // offsets fall inside it. False once the render is over. The audio
        // thread's: allocates nothing once the render runs.
        bool next(std::uint32_t most = 0, std::span<const BlockMessage> live = {});
        void finish();
        // The last block rendered: its frames, and each channel's samples.
        std::uint32_t rendered() const { return rendered_; }
        float const* const* planes() const { return planePointers_.data(); }

        UInt32 channels() const { return channels_; }
        double rate() const { return rate_; }
        UInt32 block() const { return block_; }
        std::uint64_t position() const { return position_; }
        std::uint64_t frames() const { return end_; }
        // The frame after the last one at or over the tail threshold: where
        // the output last sounded.
        std::uint64_t loudEnd() const { return loudEnd_; }
        std::size_t events() const { return events_.size(); }
        // After `finish`: the MIDI output as a standard MIDI file, and the
        // packets of the output that were lost.
        std::vector<std::uint8_t> midi() const;
        std::uint64_t midiLost() const { return midiOut_ ? midiOut_->lost() : 0; }

    private:
        Session& session_;
        AudioUnit unit_;
        UInt32 block_;
        std::vector<TimedEvent> events_;
        TempoMap tempo_;
        double hostTempo_;
        double rate_ = 44100;
        ParamSchedule params_;
        std::optional<InputFile> input_;
        std::optional<MidiOut> midiOut_;
        UInt32 channels_ = 0;
        TailRule tail_;
        bool toTail_ = false;
        bool initialized_ = false;
        std::uint64_t lastEvent_ = 0, quiet_ = 0, inputEnd_ = 0, limit_ = 0, end_ = 0;
        std::uint64_t position_ = 0, loudEnd_ = 0;
        std::size_t next_ = 0;
        std::uint32_t rendered_ = 0;
        std::vector<std::vector<float>> planes_;
        std::vector<float const*> planePointers_;
        std::vector<unsigned char> listStorage_;
    };

    void restoreState(std::string const& path);
    // The instance's class-info state as an XML property list.
    std::vector<std::uint8_t> stateBytes();

private:
    friend class Playback;
    HostBundle const* bundle_ = nullptr;
    AudioUnit unit_ = nullptr;
};

} // namespace qxhost
