/*
 * Plays one instance in real time. LiveHost opens the MIDI ports and the output, sets the playback
 * up at the rate and block size the output settled on, and gives the output a LiveRender to pull
 * from. Each request takes the waiting messages, renders the playback in one or more parts, maps
 * its channels to the output's and hands the unmapped frames to the recorder. An exception on that
 * path is kept until stop has stopped the output and can throw it to the caller. The recording and
 * the report are read after that.
 */
#include "host/live.h"

#include "host/channelmap.h"
#include "host/status.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace qxhost {

// part_ gets its full size here, so fill builds its message lists without allocating. fill writes
// into it unchecked and so relies on the inbox giving no more than BlockMessages at a time.
LiveRender::LiveRender(Session::Playback& playback, MidiInbox& inbox, Recorder* recorder)
    : playback_(playback), inbox_(inbox), recorder_(recorder), part_(MidiInbox::BlockMessages) {}

bool LiveRender::fill(float* const* planes, unsigned channels, std::uint32_t frames, std::int64_t now) noexcept {
    std::uint32_t done = 0;
    bool more = true;
    try {
        const std::span<const BlockMessage> messages =
            inbox_.empty() ? std::span<const BlockMessage>() : inbox_.take(now, frames, playback_.rate());
        std::size_t m = 0;
        // The output may ask for more than a block of the instance's: it
        // gets it in parts, each with the messages that fall in it.
        while (more && done < frames) {
            std::size_t n = 0;
            // Offsets count from the start of the request, the playback wants them from the start
            // of the part: if a first part renders 512 frames, a message at 700 is passed as 700,
            // then as 188.
            for (std::size_t i = m; i < messages.size(); ++i) part_[n++] = {messages[i].offset - done, messages[i].message};
            more = playback_.next(frames - done, std::span<const BlockMessage>(part_.data(), n));
            const std::uint32_t rendered = playback_.rendered();
            // Without progress the loop would never end; what is missing becomes silence below.
            if (rendered == 0) break;
            while (m < messages.size() && messages[m].offset < done + rendered) ++m;
            if (planes) mapChannels(playback_.planes(), playback_.channels(), planes, channels, done, rendered);
            // A render of its own length ends inside its last block.
            const std::uint64_t from = playback_.position() - rendered;
            // With a length of 1000 frames and a position of 1024 after a block of 512, from is
            // 512 and 488 frames are kept. The inner min keeps the unsigned subtraction from
            // wrapping once the block starts past the end.
            const std::uint64_t kept = std::min<std::uint64_t>(rendered, playback_.frames() - std::min(from, playback_.frames()));
            if (recorder_) recorder_->record(playback_.planes(), std::uint32_t(kept));
            done += rendered;
        }
    } catch (...) {
        // fill is noexcept, so an exception that left it would end the process.
        failure_ = std::current_exception();
        more = false;
    }
    // done counts the parts finished before a break or an exception, so those stay audible and the
    // rest is zeroed.
    for (unsigned c = 0; planes && c < channels; ++c) std::fill(planes[c] + done, planes[c] + frames, 0.0f);
    return more && done == frames;
}

// failure_ has no lock: call this once the audio thread has stopped. The exchange clears it, so a
// second call throws nothing.
void LiveRender::rethrow() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

namespace {

unsigned outputChannels(AudioUnit unit) {
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size),
          "AudioUnitGetProperty(StreamFormat)");
    return unsigned(format.mChannelsPerFrame);
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

} // namespace

LiveHost::LiveHost(Session& session, Options const& o, Session::Playback::Use use) {
    // What the user named must all be there before anything plays.
    if (!o.midiIn.empty()) ports_ = std::make_unique<MidiInputs>(o.midiIn);
    AudioRequest request;
    request.api = o.audio;
    request.device = o.audioDevice;
    if (o.rateGiven) request.rate = o.rate;
    request.block = o.block;
    out_ = openAudioOut(request, outputChannels(session.unit()));
    // The output may not run at what was asked for, so the playback and the recorder follow what
    // it reports.
    Options at = o;
    at.rate = out_->rate();
    at.block = out_->block();
    playback_.emplace(session, at, use);
    if (!o.record.empty())
        recorder_ = std::make_unique<Recorder>(playback_->channels(), std::uint32_t(at.rate), at.block);
    if (ports_) ports_->listen(inbox_);
    render_ = std::make_unique<LiveRender>(*playback_, inbox_, recorder_.get());
}

// Members go in reverse order of declaration: render_, inbox_, recorder_ and playback_ would be
// destroyed before out_, while its thread could still be calling fill.
LiveHost::~LiveHost() {
    // The audio thread leaves before what it uses goes.
    if (out_) out_->stop();
}

void LiveHost::start() {
    started_ = true;
    out_->start(*render_);
}

// The flag is set first, so a later call does nothing, even if this one throws. rethrow comes
// last, so the playback is finished in either case.
void LiveHost::stop() {
    if (std::exchange(stopped_, true)) return;
    out_->stop();
    playback_->finish();
    render_->rethrow();
}

std::vector<std::uint8_t> LiveHost::recording() { return recorder_ ? recorder_->finish() : std::vector<std::uint8_t>(); }

std::string LiveHost::report() const {
    AudioOut const& out = *out_;
    std::string line = "qxhost: played " + seconds(double(playback_->position()) / out.rate()) +
                       (out.clock() ? " on " : " through ") + out.name() + " at " +
                       std::to_string(unsigned(out.rate())) + " Hz in blocks of " + std::to_string(out.block()) +
                       " frames: " + std::to_string(out.underruns()) +
                       (out.clock() ? (out.underruns() == 1 ? " block came late" : " blocks came late")
                                    : (out.underruns() == 1 ? " underrun" : " underruns")) +
                       "\n";
    if (!out.failure().empty()) line += "qxhost: the sound card stopped: " + out.failure() + "\n";
    if (ports_ && ports_->dropped())
        line += "qxhost: " + std::to_string(ports_->dropped()) +
                " MIDI messages were lost: the audio thread took none for a long time\n";
    if (const std::uint64_t lost = playback_->midiLost())
        line += "qxhost: the MIDI output lost " + std::to_string(lost) +
                (lost == 1 ? " message" : " messages") + ": its collector was held up\n";
    if (recorder_ && recorder_->lost())
        line += "qxhost: the recording lost " + std::to_string(recorder_->lost()) +
                " frames: its writer was held up\n";
    if (recorder_ && recorder_->full()) line += "qxhost: the recording stopped where a WAV file is full\n";
    return line;
}

} // namespace qxhost
