// qxhost view renders while its window is up, as a host plays with the
// editor open: the MIDI of the options, a keyboard's port and the input
// file go in at the pace of real time, what was played comes out as a take
// and the instance's MIDI output as a file, and the options are read and
// checked as "render" reads them.
#include "tests/host/takes.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string liveHost = std::string(QX_BIN_DIR) + "/qxhost";
const std::string liveBundle = QX_BUNDLE_DIR;

std::string liveSine(qxtest::TempDir const& dir, char const* name, double seconds) {
    const std::string file = (dir / name).string();
    EXPECT_EQ(qxtest::runCommand({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", file, "synth",
                                  std::to_string(seconds), "sine", "440"}),
              0);
    return file;
}

} // namespace

TEST(QxHostView, RendersWhileTheWindowIsUpAtThePaceOfTheMedia) {
    qxtest::TempDir dir;
    const std::string input = liveSine(dir, "in.wav", 0.4);
    struct Case {
        char const* name;
        std::vector<std::string> options;
        double seconds; // the least the window stays up
    };
    std::vector<Case> const cases{
        {"notes and their tail", {"--notes", "60:100:0:0.3"}, 0.3},
        {"an input file to its end", {"--input", input, "--rate", "48000"}, 0.4},
        {"a fixed length", {"--input", input, "--notes", "60:100:0:2", "--seconds", "0.5", "--rate", "48000"}, 0.5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = (dir / "view.png").string(), midi = (dir / "out.mid").string();
        std::filesystem::remove(png);
        std::filesystem::remove(midi);
        std::vector<std::string> argv{liveHost, "view", liveBundle, "-o", png, "--midi-out", midi};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto start = std::chrono::steady_clock::now();
        std::string out;
        ASSERT_EQ(qxtest::runCommand(argv, &out), 0) << out;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took.count(), c.seconds) << "a live render keeps the pace of its blocks";
        EXPECT_EQ(qxtest::readFile(png).substr(1, 3), "PNG");
        // The instance's MIDI output, as a standard MIDI file of one track.
        const std::string written = qxtest::readFile(midi);
        EXPECT_EQ(written.substr(0, 4), "MThd");
        EXPECT_NE(written.find("MTrk"), std::string::npos);
    }
}

TEST(QxHostView, RefusesWhatRenderRefusesBeforeItOpens) {
    qxtest::TempDir dir;
    const std::string png = (dir / "view.png").string();
    const std::string notWav = (dir / "in.wav").string();
    qxtest::writeFile(notWav, "not a wave");
    struct Case {
        std::vector<std::string> options;
        std::string message;
        int status;
    };
    std::vector<Case> const cases{
        {{"--input", notWav}, "Not a usable WAV file: " + notWav, 1},
        {{"--input", (dir / "missing.wav").string()}, "does not exist", 1},
        {{"--notes", "60:100"}, "--notes", 2},
        {{"--rate", "10"}, "--rate", 2},
        {{"--param", "1=0.5"}, "--param", 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> argv{liveHost, "view", liveBundle, "-o", png};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), c.status) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(png));
    }
}

namespace {

using hosttakes::noteIn;
using hosttakes::readTake;

// A named pipe's writing end, opened once the host reads it (or the host
// has ended); -1 then.
int openPipeOnceRead(std::string const& fifo, qxtest::BackgroundProcess& host) {
    int fd = -1;
    qxtest::waitFor([&] {
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 || host.exited();
    });
    return fd;
}

} // namespace

TEST(QxHostView, ATakeOfTheNotesPlayedLiveIsTheirBounceSampleForSample) {
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir);
    const std::string take = (dir / "take.wav").string(), bounce = (dir / "bounce.wav").string();
    std::string out;
    ASSERT_EQ(qxtest::runCommand({liveHost, "view", liveBundle, "-o", take, "--audio", "none", "--state-in", state,
                                  "--notes", "60:100:0:0.3,67:90:0.2:0.2", "--block", "128"},
                                 &out),
              0)
        << out;
    // The take alone was asked for: no image, and the host says what played.
    EXPECT_NE(out.find("Wrote " + take), std::string::npos) << out;
    EXPECT_EQ(out.find(": 1280 x 1024"), std::string::npos) << out;
    EXPECT_NE(out.find("qxhost: played "), std::string::npos) << out;
    EXPECT_NE(out.find(" on the clock at 44100 Hz in blocks of 128 frames: "), std::string::npos) << out;
    ASSERT_EQ(qxtest::runCommand({liveHost, "render", liveBundle, "-o", bounce, "--state-in", state, "--notes",
                                  "60:100:0:0.3,67:90:0.2:0.2", "--block", "128"},
                                 &out),
              0)
        << out;
    EXPECT_EQ(qxtest::readFile(take), qxtest::readFile(bounce));
}

TEST(QxHostView, AKeyboardOnARawMidiPortPlaysIntoTheTakeAtItsPitch) {
    // The port is a named pipe, as a raw MIDI device reads: the host plays
    // on the sound card where there is one, else on its clock.
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir);
    const std::string fifo = (dir / "keys").string(), take = (dir / "take.wav").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string log = (dir / "qxhost.log").string();
    qxtest::BackgroundProcess host({liveHost, "view", liveBundle, "-o", take, "--state-in", state, "--midi-in", fifo,
                                    "--seconds", "2"},
                                   -1, log);
    const int keys = openPipeOnceRead(fifo, host);
    ASSERT_GE(keys, 0) << qxtest::readFile(log);
    // Middle C, with a clock byte inside it and the note's end in running
    // status: the tone plays an octave and a sixth below its A4.
    const unsigned char noteOn[] = {0x90, 60, 0xF8, 100};
    ASSERT_EQ(::write(keys, noteOn, sizeof noteOn), ssize_t(sizeof noteOn));
    ASSERT_TRUE(qxtest::waitFor([&] { return host.exited(); })) << qxtest::readFile(log);
    ::close(keys);
    EXPECT_EQ(host.state(), "exited with 0") << qxtest::readFile(log);
    // The key sounds from the block that took it to the take's end, as the
    // keyboard holds it. Which block took it is for the machine's
    // scheduling of the port's thread to say, however busy it is: only
    // that it came in time to be heard a while is asked.
    const hosttakes::Take played = readTake(take);
    const hosttakes::Note note = noteIn(played);
    EXPECT_GT(note.seconds, 0.1) << qxtest::readFile(log);
    EXPECT_NEAR(note.from + note.seconds, double(played.left.size()) / played.rate, 0.01) << qxtest::readFile(log);
    EXPECT_NEAR(note.hertz, hosttakes::keyHertz(60), 1.0) << qxtest::readFile(log);
}

TEST(QxHostView, LiveOptionsAreCheckedAndAPortThatDoesNotOpenIsNamed) {
    qxtest::TempDir dir;
    const std::string plain = (dir / "plain.txt").string();
    qxtest::writeFile(plain, "not a port");
    const bool sequencer = std::filesystem::exists("/dev/snd/seq");
    // One port named twice would be read twice, each reader taking some of
    // its bytes: the messages would come apart.
    const std::string pipe = (dir / "keys").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string samePipe = (dir / "." / "keys").string();
    struct Case {
        std::vector<std::string> options;
        std::string message;
        int status;
    };
    std::vector<Case> const cases{
        {{"--audio", "bogus"}, "Bad value for --audio: 'bogus' (auto, none", 2},
        {{"--midi-in"}, "Option --midi-in needs a value", 2},
        {{"--midi-in", (dir / "missing").string()}, "The MIDI port " + (dir / "missing").string() + " does not exist", 1},
        {{"--midi-in", plain}, "The MIDI port " + plain + " is no MIDI device or named pipe", 1},
        {{"--midi-in", pipe, "--midi-in", samePipe}, "Option --midi-in names the port " + samePipe + " twice", 2},
        {{"--midi-in", "20:0", "--midi-in", "20:0"}, "Option --midi-in names the port 20:0 twice", 2},
        {{"--midi-in", "no such keyboard"},
         sequencer ? std::string("There is no MIDI port no such keyboard")
                   : std::string("The MIDI port no such keyboard cannot be opened: there is no ALSA sequencer here"),
         1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string take = (dir / "take.wav").string();
        std::vector<std::string> argv{liveHost, "view", liveBundle, "-o", take, "--audio", "none"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        std::string out;
        EXPECT_EQ(qxtest::runCommand(argv, &out), c.status) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(take));
    }
    // A bounce takes no keyboard.
    std::string out;
    EXPECT_EQ(qxtest::runCommand({liveHost, "render", liveBundle, "-o", (dir / "x.wav").string(), "--midi-in", plain}, &out), 2);
    EXPECT_NE(out.find("Unknown option --midi-in"), std::string::npos) << out;
}

TEST(QxHostView, ThePortsAndCardsAreListedWithoutABundle) {
    for (char const* command : {"midi-ports", "audio-devices"}) {
        SCOPED_TRACE(command);
        std::string out;
        EXPECT_EQ(qxtest::runCommand({liveHost, command}, &out), 0) << out;
        if (std::string(command) == "midi-ports" && !std::filesystem::exists("/dev/snd/seq"))
            EXPECT_NE(out.find("qxhost: there is no ALSA sequencer here"), std::string::npos) << out;
        EXPECT_EQ(qxtest::runCommand({liveHost, command, "extra"}, &out), 2) << out;
    }
}

namespace {

// A sound card of the test's own where PulseAudio is installed: the null
// sink of a private server, which plays in real time into nothing. The
// host reaches it through PULSE_SERVER while the object lives.
class PrivatePulse {
public:
    PrivatePulse() {
        if (!qxtest::onPath("pulseaudio")) {
            problem_ = "PulseAudio is not installed";
            return;
        }
        const std::string config = (dir_ / "default.pa").string(), socket = (dir_ / "native").string();
        qxtest::writeFile(config, "load-module module-null-sink sink_name=card rate=48000\n"
                                  "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket + "\n"
                                  "set-default-sink card\n");
        // Its runtime folders are the test's too.
        const qxtest::EnvironmentVariable home("HOME", dir_.path().string()),
            runtime("XDG_RUNTIME_DIR", dir_.path().string());
        server_ = std::make_unique<qxtest::BackgroundProcess>(
            std::vector<std::string>{"pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--disable-shm=yes"},
            -1, (dir_ / "pulse.log").string());
        if (!qxtest::waitFor([&] { return std::filesystem::exists(socket) || server_->exited(); }) || server_->exited()) {
            problem_ = "PulseAudio did not start: " + qxtest::readFile(dir_ / "pulse.log");
            return;
        }
        server_variable_.emplace("PULSE_SERVER", "unix:" + socket);
    }
    bool running() const { return problem_.empty(); }
    std::string const& problem() const { return problem_; }

private:
    qxtest::TempDir dir_;
    std::string problem_;
    std::unique_ptr<qxtest::BackgroundProcess> server_;
    std::optional<qxtest::EnvironmentVariable> server_variable_;
};

} // namespace

TEST(QxHostView, ThroughASoundCardTheTakeIsTheBounceAndTheCardsRateHolds) {
    PrivatePulse card;
    if (!card.running()) GTEST_SKIP() << card.problem();
    qxtest::TempDir dir;
    const std::string state = hosttakes::toneState(dir);
    const std::string take = (dir / "take.wav").string(), bounce = (dir / "bounce.wav").string();
    const std::string notes = "60:100:0:0.3,64:90:0.2:0.2";
    struct Case {
        std::vector<std::string> options;
        std::string played;
    };
    std::vector<Case> const cases{
        // The card's own rate, and the block asked for.
        {{"--block", "256"}, " through Pulse \"Null Output\" at 48000 Hz in blocks of 256 frames: "},
        // The rate asked for.
        {{"--block", "128", "--rate", "44100"}, " through Pulse \"Null Output\" at 44100 Hz in blocks of 128 frames: "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.played);
        std::vector<std::string> view{liveHost, "view", liveBundle, "-o", take, "--audio", "pulse", "--state-in", state,
                                      "--notes", notes};
        view.insert(view.end(), c.options.begin(), c.options.end());
        std::string out;
        ASSERT_EQ(qxtest::runCommand(view, &out), 0) << out;
        EXPECT_NE(out.find(c.played), std::string::npos) << out;
        const std::string rate = c.played.find("48000") != std::string::npos ? "48000" : "44100";
        const std::string block = c.played.find("256") != std::string::npos ? "256" : "128";
        ASSERT_EQ(qxtest::runCommand({liveHost, "render", liveBundle, "-o", bounce, "--state-in", state, "--notes",
                                      notes, "--rate", rate, "--block", block},
                                     &out),
                  0)
            << out;
        // Whatever the card did on the way (it may have run dry on a busy
        // machine), the take holds every block as it was rendered.
        EXPECT_EQ(qxtest::readFile(take), qxtest::readFile(bounce));
    }
}

namespace {

// How much of the host's stream the private server holds now, in
// microseconds (its one stream's "Buffer Latency"); none before it has one.
std::optional<long> heldByTheCard() {
    std::string out;
    if (qxtest::runCommand({"pactl", "list", "sink-inputs"}, &out) != 0) return std::nullopt;
    const std::string key = "Buffer Latency: ";
    const std::size_t at = out.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtol(out.c_str() + at + key.size(), nullptr, 10);
}

} // namespace

TEST(QxHostView, ThroughASoundCardTheCardHoldsAFewBlocksAheadOfWhatItPlays) {
    // A key is heard a few blocks after it is played, as small blocks
    // promise, and the render keeps the card's pace rather than running
    // ahead of it: the card holds four blocks, however long it plays.
    PrivatePulse card;
    if (!card.running()) GTEST_SKIP() << card.problem();
    if (!qxtest::onPath("pactl")) GTEST_SKIP() << "pactl is not installed";
    qxtest::TempDir dir;
    const std::string log = (dir / "qxhost.log").string();
    qxtest::BackgroundProcess host({liveHost, "view", liveBundle, "-o", (dir / "take.wav").string(), "--audio", "pulse",
                                    "--block", "256", "--seconds", "600"},
                                   -1, log);
    // The stream is there from the start; what it holds, once it plays.
    std::vector<long> held;
    qxtest::waitFor([&] {
        if (const std::optional<long> now = heldByTheCard(); now && *now > 0) held.push_back(*now);
        return held.size() >= 20 || host.exited();
    });
    // Ended as the terminal's Ctrl+C ends it.
    host.stop();
    EXPECT_EQ(host.state(), "exited with 0") << qxtest::readFile(log);
    ASSERT_GE(held.size(), 20u) << qxtest::readFile(log);
    // Four blocks of 256 frames at 48000 Hz are 21.3 ms; PulseAudio left
    // to itself holds more than a tenth of a second.
    EXPECT_LE(*std::max_element(held.begin(), held.end()), 2 * 21'334) << qxtest::readFile(log);
}
