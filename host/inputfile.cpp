/*
 * Reads a file, device or pipe in pieces of up to 64 KiB and hands each to a callback, counting
 * bytes against the kind's limit as it goes. A known size is checked before anything is read, and
 * the start is checked before the first piece is passed on. The overload that returns a vector is
 * built on the callback one.
 */
#include "host/inputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qxhost {

namespace {

constexpr std::size_t InputPiece = std::size_t(1) << 16;

// The shifts round down, so a limit of 2^32 + 8 bytes reads "4 GiB".
std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t(1) << 30)) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (std::uint64_t(1) << 20)) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::runtime_error tooLarge(std::string const& path, InputKind const& kind) {
    return std::runtime_error("Cannot read " + path + ": it holds more than " + sizeText(kind.limit) +
                              ", more than any " + kind.name + " (a device or a pipe that never ends?)");
}

// Closes the file on every return and throw. It cannot be copied, as two owners would close the
// same descriptor twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void readInput(std::string const& path, InputKind const& kind, std::function<void(std::uint64_t size)> const& begin,
               std::function<void(std::uint8_t const* bytes, std::size_t count)> const& take) {
    struct stat st{};
    // Tested before opening, because a folder can be opened read-only and would fail only at the
    // first read.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw std::runtime_error("Cannot read " + path + ": it is a folder");
    Descriptor const fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw std::runtime_error("Cannot open " + path);
    std::uint64_t size = 0;
    // Asked of the open descriptor, so the size belongs to the file being read even if the path
    // has changed since.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) size = std::uint64_t(st.st_size);
    if (size > kind.limit) throw tooLarge(path, kind);
    begin(size);
    std::vector<std::uint8_t> piece(InputPiece);
    std::uint64_t total = 0;
    bool started = false;
    for (;;) {
        // The first piece is filled up before it is looked at, however a
        // pipe hands its bytes over.
        std::size_t got = 0;
        bool ended = false;
        while (got < piece.size()) {
            ssize_t const n = ::read(fd.get(), piece.data() + got, piece.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
            if (n == 0) {
                ended = true;
                break;
            }
            got += std::size_t(n);
            // Later pieces go on as soon as one read brings something, so a slow pipe is not held
            // back until 64 KiB are there.
            if (started) break;
        }
        total += got;
        // Needed even after the size check: a pipe reports no size and a file can grow. It comes
        // before take(), which thus never sees bytes past the limit; exactly the limit is allowed.
        if (total > kind.limit) throw tooLarge(path, kind);
        // An empty input gets here too, with an empty span.
        if (!started && kind.checkStart) kind.checkStart(std::span<std::uint8_t const>(piece.data(), got));
        started = true;
        if (got) take(piece.data(), got);
        if (ended) return;
    }
}

std::vector<std::uint8_t> readInput(std::string const& path, InputKind const& kind) {
    std::vector<std::uint8_t> bytes;
    readInput(
        path, kind, [&](std::uint64_t size) { bytes.reserve(std::size_t(size)); },
        [&](std::uint8_t const* b, std::size_t n) { bytes.insert(bytes.end(), b, b + n); });
    return bytes;
}

} // namespace qxhost
