/*
 * Puts a pipe in place of standard error and has a thread copy what arrives to the real one,
 * picking out the lines that name something left out. The constructor starts the watch and end()
 * undoes it, either called directly or from the destructor. `saved_` doubles as the state: it is
 * negative when no watch is running.
 */
#include "host/leftout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace qxhost {

namespace {

// One write may take only part of the bytes, so it goes on from where the last one stopped.
bool writeAll(int fd, char const* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= std::size_t(done);
    }
    return true;
}

} // namespace

// The phrases may stand anywhere in the line, so text before them does no harm. "WARN Left out the
// wave 3" gives "wave 3"; "WARN The state refers to a.wav, which could not be loaded" gives
// "a.wav: could not be loaded".
std::optional<std::string> LeftOutLog::leftOut(std::string_view line) {
    // The loader's word for an item it dropped, and the state's for a file
    // it could not read.
    constexpr std::string_view dropped = "WARN Left out the ";
    constexpr std::string_view refers = "WARN The state refers to ";
    constexpr std::string_view unread = ", which could not be loaded";
    if (const auto at = line.find(dropped); at != std::string_view::npos) {
        std::string_view item = line.substr(at + dropped.size());
        if (!item.empty()) return std::string(item);
    }
    if (const auto at = line.find(refers); at != std::string_view::npos) {
        const std::string_view rest = line.substr(at + refers.size());
        if (const auto end = rest.find(unread); end != std::string_view::npos && end > 0)
            return std::string(rest.substr(0, end)) + ": could not be loaded";
    }
    return std::nullopt;
}

LeftOutLog::LeftOutLog() {
    int pipe[2] = {-1, -1};
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    // Text still buffered belongs to the time before the watch and must not go into the pipe.
    std::fflush(stderr);
    // Asks for a descriptor of 3 or above, so the copy never takes the number of a standard stream
    // that happens to be closed.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ < 0 || ::dup2(pipe[1], STDERR_FILENO) < 0) {
        if (saved_ >= 0) ::close(saved_);
        saved_ = -1;
        ::close(pipe[0]);
        ::close(pipe[1]);
        return;
    }
    ::close(pipe[1]);
    // Standard error is now the write end this code keeps. With the other one left open, the
    // reader would never see the pipe end, and end() would wait forever.
    read_ = pipe[0];
    // `items_` needs no lock: this thread alone uses it until end() has joined.
    reader_ = std::thread([this] {
        std::string line;
        char bytes[4096];
        for (;;) {
            const ssize_t n = ::read(read_, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            writeAll(saved_, bytes, std::size_t(n));
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] != '\n') {
                    // `line` outlives a single read, so a line split between two reads is still
                    // matched whole.
                    line += bytes[i];
                    continue;
                }
                if (auto item = leftOut(line); item && std::find(items_.begin(), items_.end(), *item) == items_.end())
                    items_.push_back(std::move(*item));
                line.clear();
            }
        }
    });
}

LeftOutLog::~LeftOutLog() { end(); }

std::vector<std::string> LeftOutLog::end() {
    // Makes a second call harmless, such as the destructor's after an explicit end().
    if (saved_ < 0) return {};
    // Standard error is itself again: the pipe's last writer is gone, and
    // the reader has passed on everything when it sees the pipe end.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    // The thread uses both descriptors and `items_`, so it has to finish before they are closed
    // and moved away.
    reader_.join();
    ::close(read_);
    ::close(saved_);
    saved_ = read_ = -1;
    return std::move(items_);
}

} // namespace qxhost
