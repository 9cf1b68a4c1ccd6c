#include "tools/cli/output.h"

#include "tools/cli/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <stdexcept>

namespace QXCli {

namespace {

namespace fs = std::filesystem;

// Enough for any sane chain, and an end to a loop of links.
constexpr int MaxLinks = 40;

std::runtime_error failure(std::string const& path, int error) {
    return std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
}

// Where the links at `path` lead; the path itself when it is no link.
fs::path followLinks(fs::path path, std::string const& shown) {
    for (int i = 0; i < MaxLinks; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        fs::path to = fs::read_symlink(path, ec);
        if (ec) throw failure(shown, ec.value());
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    throw failure(shown, ELOOP);
}

// What the path leads to as open() follows it (the links of /proc/self/fd
// too, which name a pipe no path reaches) is a device or a pipe.
bool writtenThrough(fs::path const& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// Makes a temporary file beside the target that no other file had the
// name of: a file the user keeps as "<target>.part" is not ours to truncate
// or remove. Gives its descriptor, or -1 with errno set.
int openTemporary(std::string const& target, std::string& temp) {
    static std::atomic<unsigned> made{0};
    for (int tries = 0; tries < 100; ++tries) {
        temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(made++) + ".part";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The temporary files staged now, for a signal that ends the process to
// remove: the handler reads them without a lock or an allocation.
struct StagedFile {
    std::atomic<bool> used{false};
    char path[4096] = {};
};
constexpr int MaxStaged = 16;
StagedFile staged[MaxStaged];

int remember(std::string const& temp) {
    if (temp.size() >= sizeof staged[0].path) return -1;
    for (int i = 0; i < MaxStaged; ++i) {
        bool expected = false;
        if (!staged[i].used.load(std::memory_order_acquire) &&
            staged[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            // Marked used with the path still being written: the handler
            // takes an empty path as none.
            staged[i].path[0] = '\0';
            std::atomic_signal_fence(std::memory_order_seq_cst);
            std::memcpy(staged[i].path + 1, temp.c_str() + 1, temp.size());
            std::atomic_signal_fence(std::memory_order_seq_cst);
            staged[i].path[0] = temp[0];
            return i;
        }
    }
    return -1;
}

void forget(int& slot) {
    if (slot < 0) return;
    staged[slot].path[0] = '\0';
    staged[slot].used.store(false, std::memory_order_release);
    slot = -1;
}

void removeStaged(int signal) {
    for (StagedFile& f : staged)
        if (f.used.load(std::memory_order_acquire) && f.path[0]) ::unlink(f.path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

void removeStagedOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the process was told to ignore (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = &removeStaged;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void checkInput(std::string const& path) {
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec)) throw std::runtime_error("The file " + path + " does not exist");
    if (fs::is_directory(fs::path(path), ec)) return;
    // A named pipe or a device is asked, not opened: an open would wait for
    // a pipe's writer, and the close after it would leave a writer that came
    // in between writing to no reader until the real read opens it again.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (::access(path.c_str(), R_OK) != 0)
            throw std::runtime_error("The file " + path + " cannot be read: " + std::strerror(errno));
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("The file " + path + " cannot be read: " + std::strerror(errno));
    ::close(fd);
}

void checkFile(std::string const& path) {
    std::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) throw std::runtime_error("Cannot read " + path + ": it is a folder");
}

std::vector<std::uint8_t> readFile(std::string const& path) {
    checkFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open " + path);
    // The size the file has at the start sizes the buffer once (a state is
    // megabytes); one that grows on the way, or a pipe, still reads whole.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    in.clear();
    if (size > 0) in.seekg(0);
    const std::size_t expected = size > 0 ? std::size_t(size) : 0;
    constexpr std::size_t Chunk = 1 << 16;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(expected + Chunk);
    for (std::size_t got = 0; in;) {
        bytes.resize(got + std::max(expected > got ? expected - got : 0, Chunk));
        in.read(reinterpret_cast<char*>(bytes.data() + got), std::streamsize(bytes.size() - got));
        got += std::size_t(in.gcount());
        bytes.resize(got);
    }
    if (in.bad()) throw std::runtime_error("Cannot read " + path);
    return bytes;
}

std::string outputPath(std::string const& path) {
    if (path.empty()) throw UsageError("An output path is empty");
    const fs::path absolute = fs::absolute(fs::path(path)).lexically_normal();
    std::error_code ec;
    if (fs::is_directory(absolute, ec)) throw UsageError("The output " + path + " is a folder");
    fs::path folder = absolute.parent_path();
    if (!fs::is_directory(folder, ec)) throw UsageError("The folder " + folder.string() + " does not exist");
    return absolute.string();
}

namespace {

// Where an output named on the command line would be written: its target
// with the links followed. Null where it is written through, not replaced.
std::optional<fs::path> replacedFile(std::string const& path) {
    if (writtenThrough(outputPath(path))) return std::nullopt;
    const fs::path target = followLinks(fs::path(outputPath(path)), path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return std::nullopt;
    return target.lexically_normal();
}

bool sameFile(fs::path const& a, fs::path const& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return a == b;
}

} // namespace

void checkDistinct(std::vector<NamedFile> const& outputs, std::vector<NamedFile> const& inputs) {
    std::vector<std::pair<NamedFile const*, fs::path>> written;
    for (NamedFile const& out : outputs) {
        if (out.path.empty()) continue;
        const std::optional<fs::path> target = replacedFile(out.path);
        if (!target) continue;
        for (auto const& [before, at] : written)
            if (sameFile(at, *target))
                throw UsageError(before->option + " and " + out.option + " name one file (" + out.path + ")");
        for (NamedFile const& in : inputs)
            if (!in.path.empty() && in.path.find("://") == std::string::npos && sameFile(fs::absolute(in.path).lexically_normal(), *target))
                throw UsageError(out.option + " would replace the input of " + in.option + " (" + out.path + ")");
        written.emplace_back(&out, *target);
    }
}

bool isStandardOutput(std::string const& path) {
    struct stat out {}, named {};
    return !path.empty() && ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 &&
           out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

Output::Output(std::string const& path) : path_(path) {
    if (writtenThrough(outputPath(path))) {
        // Opened by its own path when committed, as the user named it.
        target_ = outputPath(path);
        through_ = true;
        return;
    }
    const fs::path target = followLinks(fs::path(outputPath(path)), path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) throw UsageError("The output " + path + " is a folder");
    if (!fs::is_directory(target.parent_path(), ec))
        throw UsageError("The folder " + target.parent_path().string() + " does not exist");
    target_ = target.string();
    through_ = fs::exists(status) && !fs::is_regular_file(status);
    if (through_) return;
    // A folder that takes no file (read-only, full of entries, not a real
    // folder) is found out now, before the command's work: the temporary
    // file is made once and removed again.
    std::string temp;
    const int fd = openTemporary(target_, temp);
    if (fd < 0) throw failure(path_, errno);
    ::close(fd);
    ::unlink(temp.c_str());
}

Output::~Output() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    forget(staged_);
}

// Drops what is staged and throws.
void Output::fail(int reason) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    forget(staged_);
    throw failure(path_, reason ? reason : EIO);
}

void Output::stage(std::span<const std::uint8_t> bytes) {
    if (through_) {
        // A device takes its bytes when the outputs are committed.
        held_.assign(bytes.begin(), bytes.end());
        return;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    append(bytes);
    close();
}

void Output::append(std::span<const std::uint8_t> bytes) {
    if (through_) {
        held_.insert(held_.end(), bytes.begin(), bytes.end());
        return;
    }
    if (fd_ < 0) {
        std::string temp;
        fd_ = openTemporary(target_, temp);
        if (fd_ < 0) fail(errno);
        temp_ = temp;
        staged_ = remember(temp_);
    }
    errno = 0;
    if (!writeAll(fd_, bytes)) fail(errno);
}

void Output::overwrite(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    if (through_) {
        if (at > held_.size() || bytes.size() > held_.size() - at)
            throw std::logic_error("Bytes overwritten past what is staged: " + path_);
        std::copy(bytes.begin(), bytes.end(), held_.begin() + std::ptrdiff_t(at));
        return;
    }
    if (fd_ < 0) throw std::logic_error("Bytes overwritten before any was staged: " + path_);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO);
        done += std::size_t(n);
    }
}

// Ends the pieces: the temporary file is complete and closed.
void Output::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    // A file replaced keeps the permissions it had.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) ::chmod(temp_.c_str(), old.st_mode & 07777);
}

void Output::commit() {
    if (through_) {
        const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw failure(path_, errno);
        errno = 0;
        const int reason = writeAll(fd, held_) ? 0 : (errno ? errno : EIO);
        ::close(fd);
        if (reason != 0) throw failure(path_, reason);
        return;
    }
    close();
    if (temp_.empty()) throw std::logic_error("An output committed before it was staged: " + path_);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_.c_str());
        temp_.clear();
        forget(staged_);
        throw failure(path_, error);
    }
    temp_.clear();
    forget(staged_);
}

void writeFile(std::string const& path, std::span<const std::uint8_t> bytes) {
    Output out(path);
    out.stage(bytes);
    out.commit();
}

} // namespace QXCli
