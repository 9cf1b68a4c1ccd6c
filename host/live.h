#pragma once
// The host playing while the editor's window is up, as a workstation's
// engine runs: the instance renders on the audio thread of the sound card
// (or of the host's clock where there is none), the keyboards' MIDI and the
// options' go into each block, and what was played is recorded; the main
// thread meanwhile turns the window's run loop, and the Audio Unit calls
// keep a real host's threads (the render on the audio thread, the view and
// the unit's setting up on the main thread).
#include "host/audioout.h"
#include "host/midiin.h"
#include "host/recorder.h"
#include "host/session.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxhost {

// The audio thread's work: blocks of the playback for the output, the
// keyboards' messages in them, the frames into the recording.
class LiveRender final : public BlockSource {
public:
    LiveRender(Session::Playback& playback, MidiInbox& inbox, Recorder* recorder);
    bool fill(float* const* planes, unsigned channels, std::uint32_t frames, std::int64_t now) noexcept override;
    // What the render threw on the audio thread, thrown again on the caller's.
    void rethrow();

private:
    Session::Playback& playback_;
    MidiInbox& inbox_;
    Recorder* recorder_;
    std::vector<BlockMessage> part_; // the messages of a part of a block
    std::exception_ptr failure_;
};

class LiveHost {
public:
    // Opens the MIDI ports and the sound card, and sets the instance up at
    // the card's rate and block size (the options' where they are given,
    // or where the host plays on its clock). Main thread.
    LiveHost(Session& session, Options const& options, Session::Playback::Use use);
    ~LiveHost();
    LiveHost(LiveHost const&) = delete;
    LiveHost& operator=(LiveHost const&) = delete;

    void start();
    // The render is over, or the card stopped.
    bool done() const { return out_->done(); }
    // Stops the audio thread and ends the playback; throws what the render
    // threw. The card failing on the way is told by `cardFailure`.
    void stop();

    Session::Playback& playback() { return *playback_; }
    AudioOut const& out() const { return *out_; }
    std::string cardFailure() const { return out_->failure(); }
    // After `stop`: the recording as a WAV file (none without -o OUT.wav).
    std::vector<std::uint8_t> recording();
    // After `stop`: what was played and what went wrong on the way, for
    // standard error.
    std::string report() const;

private:
    std::unique_ptr<MidiInputs> ports_;
    std::unique_ptr<AudioOut> out_;
    std::optional<Session::Playback> playback_;
    std::unique_ptr<Recorder> recorder_;
    MidiInbox inbox_;
    std::unique_ptr<LiveRender> render_;
    bool started_ = false, stopped_ = false;
};

} // namespace qxhost
