#include "tests/support/xvfb.h"

#include "tests/support/testenv.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qxtest {
namespace {

// Seconds Xvfb may take to accept connections on a loaded machine.
constexpr double xvfbStartPatience = 30;

// The display number Xvfb writes on the descriptor, up to its newline;
// empty when it exits or stays silent.
std::string readDisplayNumber(int fd, BackgroundProcess& server) {
    std::string text;
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(xvfbStartPatience);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        int const n = ::poll(&p, 1, 100);
        if (n < 0) return {};
        if (n == 0) {
            if (server.exited()) return {};
            continue;
        }
        char c = 0;
        ssize_t const got = ::read(fd, &c, 1);
        if (got <= 0) return {}; // the server closed its end: it is gone
        if (c == '\n') return text;
        if (c < '0' || c > '9' || text.size() > 6) return {};
        text += c;
    }
    return {};
}

} // namespace

BackgroundProcess::BackgroundProcess(std::vector<std::string> const& argv, int handOver, std::string const& log) {
    if (argv.empty()) return;
    std::vector<char*> args;
    for (auto const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    char const* const out = log.empty() ? "/dev/null" : log.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (handOver >= 0) posix_spawn_file_actions_adddup2(&actions, handOver, 3);
    if (::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) == 0) done_ = false;
    else pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess() { stop(); }

bool BackgroundProcess::exited() {
    if (pid_ <= 0 || done_) return true;
    done_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
    return done_;
}

// A server busy with a client that stopped reading can leave SIGTERM
// pending for good: after the grace it is killed, so a test's teardown
// never waits on it.
void BackgroundProcess::stop(double grace) {
    if (!exited()) {
        ::kill(pid_, SIGTERM);
        if (!waitFor([this] { return exited(); }, grace)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    done_ = true;
}

std::string BackgroundProcess::state() {
    if (!exited()) return "still runs";
    if (pid_ <= 0) return "did not start";
    if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
    return "exited with " + std::to_string(WEXITSTATUS(status_));
}

PrivateXServer::PrivateXServer(std::string const& screen) {
    if (!onPath("Xvfb")) {
        problem_ = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "no pipe for Xvfb";
        return;
    }
    // Above the descriptors the child's 3 is made from, so that the hand
    // over is always a real dup2 (which clears close-on-exec).
    int const writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    ::close(fds[1]);
    // Without -noreset the server starts over when its last client leaves
    // (the readiness check below is one) and resets the connections that
    // come in meanwhile.
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", screen},
        writeEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    std::string const number = writeEnd >= 0 ? readDisplayNumber(fds[0], *process_) : std::string();
    ::close(fds[0]);
    if (number.empty()) {
        problem_ = process_->exited() ? "Xvfb exited before it took a display" : "Xvfb did not become ready";
        process_->stop();
        return;
    }
    name_ = ":" + number;
    // The display number comes once the server listens; a client that
    // connects at once has still been turned away on a loaded machine, so
    // the server counts as started only when a client got in.
    if (!onPath("xdotool")) return;
    const bool took = waitFor([&] { return run({"xdotool", "getdisplaygeometry"}) == 0 || process_->exited(); },
                              xvfbStartPatience);
    if (!took || process_->exited()) {
        problem_ = process_->exited() ? "Xvfb exited before it took a client" : "Xvfb took no client";
        process_->stop();
        name_.clear();
    }
}

PrivateXServer::~PrivateXServer() {
    if (process_) process_->stop();
}

bool PrivateXServer::running() { return !name_.empty() && process_ && !process_->exited(); }

int PrivateXServer::run(std::vector<std::string> const& argv, std::string* output) const {
    DisplayVariable display(name_);
    return runCommand(argv, output);
}

std::unique_ptr<BackgroundProcess> PrivateXServer::start(std::vector<std::string> const& argv,
                                                         std::string const& log) const {
    DisplayVariable display(name_);
    return std::make_unique<BackgroundProcess>(argv, -1, log);
}

std::string PrivateXServer::waitForWindow(std::string const& name, BackgroundProcess& owner) const {
    std::string id;
    waitFor([&] {
        std::string found;
        if (run({"xdotool", "search", "--name", name}, &found) == 0) id = found.substr(0, found.find('\n'));
        return !id.empty() || owner.exited();
    });
    return id;
}

std::pair<int, int> PrivateXServer::pointer() const {
    std::string out;
    if (run({"xdotool", "getmouselocation", "--shell"}, &out) != 0) return {-1, -1};
    auto value = [&](std::string const& key) {
        std::size_t const at = out.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    return {value("X"), value("Y")};
}

std::vector<std::string> pointerMove(std::pair<int, int> from, std::pair<int, int> to, std::vector<std::string> place,
                                     std::vector<std::string> const& then) {
    std::vector<std::string> args{"mousemove"};
    if (from != to) args.push_back("--sync");
    args.insert(args.end(), std::make_move_iterator(place.begin()), std::make_move_iterator(place.end()));
    args.insert(args.end(), then.begin(), then.end());
    return args;
}

EnvironmentVariable::EnvironmentVariable(std::string name, std::string const& value) : name_(std::move(name)) {
    if (char const* v = std::getenv(name_.c_str())) {
        had_ = true;
        old_ = v;
    }
    ::setenv(name_.c_str(), value.c_str(), 1);
}
EnvironmentVariable::~EnvironmentVariable() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

bool waitFor(std::function<bool()> const& condition, double seconds) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace qxtest
