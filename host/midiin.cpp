/*
 * Reads MIDI from raw byte streams and ALSA sequencer ports, and lists what can be read. Each
 * source has a thread that waits in poll on its descriptors and a stop pipe, reads until nothing
 * is left, and passes the bytes with the time of reading through a parser into the source's queue.
 * Raw paths get a source each, while all sequencer ports share one. A queue is attached to the
 * inbox by listen, and the inbox's reader takes from there. A derived source must end its thread
 * before it closes the handles the thread reads.
 */
#include "host/midiin.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qxhost {

namespace {

constexpr const char* sequencerDevice = "/dev/snd/seq";

std::string noSequencer() {
    return std::string("there is no ALSA sequencer here (") + sequencerDevice +
           " is missing; the kernel's snd-seq module makes it)";
}

// Does nothing on purpose: ALSA's default handler prints to standard error, while here failures
// are reported through return codes and exceptions.
void quietMidiAlsa(const char*, int, const char*, int, const char*, ...) {}

// A sequencer client of the host's own, for reading or for a listing.
snd_seq_t* openSequencer(int mode) {
    // The handler applies to the whole process and stays in place after this call.
    snd_lib_error_set_handler(&quietMidiAlsa);
    if (!std::filesystem::exists(sequencerDevice)) throw std::runtime_error(noSequencer());
    snd_seq_t* seq = nullptr;
    // Without SND_SEQ_NONBLOCK, reading an empty queue would wait instead of returning -EAGAIN,
    // and drain would never get back to poll, where the stop pipe is watched.
    const int e = snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK);
    if (e < 0) throw std::runtime_error(std::string("the ALSA sequencer does not open: ") + snd_strerror(e));
    snd_seq_set_client_name(seq, "qxhost");
    return seq;
}

} // namespace

// One port's thread: it waits on the port's descriptors and a pipe that
// tells it to stop, and queues what the port brings.
struct MidiInputs::Source {
    explicit Source(std::string name) : name(std::move(name)) {
        if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot make a pipe");
    }
    virtual ~Source() {
        for (int fd : stop) ::close(fd);
    }
    // Called by the destructor of the derived class, before its handles close.
    void finish() {
        // Does nothing if no thread was started or it has already been joined.
        if (!thread.joinable()) return;
        const char byte = 0;
        // The thread sleeps in poll without a timeout, so this byte is what wakes it. The result
        // is put in a variable just to quiet the unused-result warning.
        [[maybe_unused]] const ssize_t n = ::write(stop[1], &byte, 1);
        thread.join();
    }
    // All messages of one read share the same time. The parser is a member, so it is the same one
    // from read to read.
    void post(std::uint8_t const* bytes, std::size_t n, std::int64_t now) {
        parser.feed(std::span(bytes, n), [&](ChannelMessage const& m) { queue.post(now, m); });
    }
    // Polls `fds` and the stop pipe; `readable` takes what came and says
    // whether the port is still there.
    template <class Readable>
    void serve(std::vector<pollfd> fds, Readable&& readable) {
        // The stop pipe goes last: the check after poll uses back(), and the loop over the port's
        // descriptors leaves out the last entry.
        fds.push_back({stop[0], POLLIN, 0});
        for (;;) {
            for (pollfd& p : fds) p.revents = 0;
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
                // A signal interrupted the wait, which says nothing about the port.
                if (errno == EINTR) continue;
                return;
            }
            // Stopping comes before reading, so a port that keeps sending cannot hold up finish.
            if (fds.back().revents) return;
            bool any = false, gone = false;
            for (std::size_t i = 0; i + 1 < fds.size(); ++i) {
                any |= (fds[i].revents & POLLIN) != 0;
                // A descriptor that reports an error or hang-up together with POLLIN still has
                // data, so it counts as gone once there is nothing left to read.
                gone |= (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[i].revents & POLLIN);
            }
            if (gone || (any && !readable())) return;
        }
    }

    std::string name;
    MidiQueue queue;
    MidiParser parser;
    int stop[2] = {-1, -1};
    std::thread thread;
};

namespace {

// A raw MIDI byte stream: a device node or a named pipe. A pipe is opened
// for writing too, so that it never reads as ended while no one writes.
class RawSource final : public MidiInputs::Source {
public:
    explicit RawSource(std::string const& path) : Source(path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw std::runtime_error("The MIDI port " + path + " does not exist");
        // A regular file or a directory is refused here.
        if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode))
            throw std::runtime_error("The MIDI port " + path + " is no MIDI device or named pipe");
        fd_ = ::open(path.c_str(), (S_ISFIFO(st.st_mode) ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("The MIDI port " + path + " does not open: " + std::strerror(errno));
        // The thread starts last, when fd_ is valid and nothing after it can throw; destroying a
        // std::thread that is still joinable would end the process.
        thread = std::thread([this] {
            serve({{fd_, POLLIN, 0}}, [this] {
                std::uint8_t bytes[512];
                for (;;) {
                    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
                    if (n > 0) {
                        post(bytes, std::size_t(n), midiNow());
                        continue;
                    }
                    // EAGAIN means the stream is empty for now. After EINTR, poll reports whatever
                    // is still waiting. A result of 0 is the end of the stream and any other error
                    // a lost device; both end the thread.
                    return n < 0 && (errno == EAGAIN || errno == EINTR);
                }
            });
        });
    }
    ~RawSource() override {
        finish();
        ::close(fd_);
    }

private:
    int fd_ = -1;
};

// The sequencer ports, connected to one input port of the host's client;
// the sequencer's events are turned back into MIDI bytes by ALSA's own
// coder.
class SequencerSource final : public MidiInputs::Source {
public:
    // One client and one input port serve all the names. If the sequencer itself does not open,
    // the error names the first port, as none has been tried yet.
    explicit SequencerSource(std::vector<std::string> const& ports) : Source("the ALSA sequencer") {
        try {
            seq_ = openSequencer(SND_SEQ_OPEN_INPUT);
        } catch (std::exception const& e) {
            throw std::runtime_error("The MIDI port " + ports.front() + " cannot be opened: " + e.what());
        }
        try {
            port_ = snd_seq_create_simple_port(seq_, "Quillo in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                               SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
            if (port_ < 0) throw std::runtime_error(std::string("No sequencer port: ") + snd_strerror(port_));
            for (std::string const& p : ports) {
                snd_seq_addr_t from{};
                if (snd_seq_parse_address(seq_, &from, p.c_str()) < 0)
                    throw std::runtime_error("There is no MIDI port " + p + " (qxhost midi-ports lists them)");
                const int e = snd_seq_connect_from(seq_, port_, from.client, from.port);
                if (e < 0) throw std::runtime_error("The MIDI port " + p + " does not connect: " + snd_strerror(e));
            }
            if (snd_midi_event_new(256, &coder_) < 0) throw std::runtime_error("No MIDI event coder");
            // Turns running status off, so each decoded message carries its own status byte.
            snd_midi_event_no_status(coder_, 1);
            const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
            fds_.resize(std::size_t(count > 0 ? count : 0));
            snd_seq_poll_descriptors(seq_, fds_.data(), unsigned(fds_.size()), POLLIN);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the handles
            // must be closed here. The base class still closes its pipe.
            close();
            throw;
        }
        thread = std::thread([this] { serve(fds_, [this] { return drain(); }); });
    }
    ~SequencerSource() override {
        finish();
        close();
    }

private:
    // Takes events until the queue is empty. True keeps the thread serving, false ends it.
    bool drain() {
        for (;;) {
            snd_seq_event_t* ev = nullptr;
            const int e = snd_seq_event_input(seq_, &ev);
            if (e == -EAGAIN) return true;
            if (e == -ENOSPC) continue; // the client's queue ran over: go on with what comes
            if (e < 0 || !ev) return e == -EINTR;
            std::uint8_t bytes[256];
            const long n = snd_midi_event_decode(coder_, bytes, long(sizeof bytes), ev);
            // An event with no MIDI form decodes to a negative result and is passed over.
            if (n > 0) post(bytes, std::size_t(n), midiNow());
        }
    }
    // Copes with handles that were never opened.
    void close() {
        if (coder_) snd_midi_event_free(coder_);
        if (seq_) snd_seq_close(seq_);
        coder_ = nullptr;
        seq_ = nullptr;
    }

    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* coder_ = nullptr;
    int port_ = -1;
    std::vector<pollfd> fds_;
};

// A slash decides: "/dev/snd/midiC1D0" is a raw device, "20:0" a sequencer port.
bool isPath(std::string const& port) { return port.find('/') != std::string::npos; }

} // namespace

// Raw ports open in the loop, sequencer ports together after it, so a bad path is reported before
// a bad sequencer name that precedes it. If one fails, the sources already made are destroyed and
// their threads joined.
MidiInputs::MidiInputs(std::vector<std::string> const& ports) {
    std::vector<std::string> sequencer;
    for (std::string const& p : ports) {
        if (isPath(p)) sources_.push_back(std::make_unique<RawSource>(p));
        else sequencer.push_back(p);
    }
    if (!sequencer.empty()) sources_.push_back(std::make_unique<SequencerSource>(sequencer));
}

MidiInputs::~MidiInputs() = default;

void MidiInputs::listen(MidiInbox& inbox) {
    for (auto& s : sources_) inbox.listen(s->queue);
}

std::uint64_t MidiInputs::dropped() const {
    std::uint64_t n = 0;
    for (auto const& s : sources_) n += s->queue.dropped();
    return n;
}

std::vector<std::string> midiPorts(std::string* problem) {
    std::vector<std::string> out;
    try {
        snd_seq_t* seq = openSequencer(SND_SEQ_OPEN_INPUT);
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_malloc(&client);
        snd_seq_port_info_malloc(&port);
        const int self = snd_seq_client_id(seq);
        // Both bits are needed: READ allows reading from the port, SUBS_READ allows subscribing to
        // it, as the connection in SequencerSource does.
        constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        // The query moves on to the next higher number, so -1 makes it start with client 0. The
        // port query below starts the same way.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                if ((caps & readable) != readable || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
                out.push_back(std::to_string(id) + ":" + std::to_string(snd_seq_port_info_get_port(port)) + "  " +
                              snd_seq_client_info_get_name(client) + ": " + snd_seq_port_info_get_name(port));
            }
        }
        snd_seq_port_info_free(port);
        snd_seq_client_info_free(client);
        snd_seq_close(seq);
    } catch (std::exception const& e) {
        if (problem) *problem = e.what();
    }
    std::error_code ec;
    std::vector<std::string> raw;
    // With the error code, a missing directory gives an empty loop instead of an exception.
    for (auto const& entry : std::filesystem::directory_iterator("/dev/snd", ec))
        if (entry.path().filename().string().rfind("midiC", 0) == 0) raw.push_back(entry.path().string());
    // Directory order is unspecified. The sort goes by characters, so midiC10D0 comes before
    // midiC1D0.
    std::sort(raw.begin(), raw.end());
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

} // namespace qxhost
