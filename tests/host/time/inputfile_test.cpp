// The host's input files read whole, within the most a file of their kind
// holds: an endless input (a device, a pipe whose writer never closes) is
// refused with its name instead of filling the memory.
#include "host/inputfile.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A named pipe whose writer goes on writing `piece` until the object goes;
// the writer holds it open for reading too, so it never ends for a reader
// and never fails for the writer.
class EndlessPipe {
public:
    EndlessPipe(std::string path, std::string piece) : path_(std::move(path)) {
        ok_ = ::mkfifo(path_.c_str(), 0600) == 0;
        fd_ = ok_ ? ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        if (fd_ < 0) return;
        writer_ = std::thread([this, piece = std::move(piece)] {
            while (!stop_) {
                if (::write(fd_, piece.data(), piece.size()) > 0) continue;
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 20);
            }
        });
    }
    ~EndlessPipe() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    EndlessPipe(EndlessPipe const&) = delete;
    EndlessPipe& operator=(EndlessPipe const&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    std::string path_;
    bool ok_ = false;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// The message of what reading threw, or nullopt when it read.
std::optional<std::string> failure(std::string const& path, qxhost::InputKind const& kind, std::vector<std::uint8_t>* bytes = nullptr) {
    try {
        auto got = qxhost::readInput(path, kind);
        if (bytes) *bytes = std::move(got);
        return std::nullopt;
    } catch (std::runtime_error const& e) {
        return std::string(e.what());
    }
}

} // namespace

TEST(InputFile, AnInputPastTheLimitOfItsKindIsRefusedWithItsName) {
    qxtest::TempDir dir;
    std::string const fifo = (dir / "endless.mid").string();
    EndlessPipe pipe(fifo, std::string(4096, 'x'));
    ASSERT_TRUE(pipe.ok());
    std::string const small = (dir / "small.mid").string(), large = (dir / "large.mid").string();
    qxtest::writeFile(small, std::string(1000, 's'));
    qxtest::writeFile(large, std::string(300000, 'l'));
    qxhost::InputKind const kind{"MIDI file", 200000, {}};
    struct Case {
        char const* what;
        std::string path;
        char const* message; // empty: read whole
    };
    Case const cases[] = {
        {"an endless device", "/dev/zero", "Cannot read /dev/zero: it holds more than 200000 bytes"},
        {"a pipe that never ends", fifo, "it holds more than"},
        {"a file larger than any of its kind", large, "it holds more than"},
        {"a file within the limit", small, ""},
        {"a folder", dir.path().string(), "it is a folder"},
        {"a missing file", (dir / "none.mid").string(), "Cannot open"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes;
        auto const problem = failure(c.path, kind, &bytes);
        if (!*c.message) {
            EXPECT_EQ(problem, std::nullopt);
            EXPECT_EQ(bytes.size(), 1000u);
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.message), std::string::npos) << *problem;
        EXPECT_NE(problem->find(c.path), std::string::npos) << *problem;
        if (std::string(c.message) == "it holds more than") EXPECT_NE(problem->find("more than any MIDI file"), std::string::npos);
    }
}

TEST(InputFile, TheStartOfAnInputIsLookedAtBeforeTheRestIsRead) {
    qxtest::TempDir dir;
    std::string const fifo = (dir / "endless.wav").string();
    // A pipe that hands its bytes over in small pieces: the start looked at
    // is its first 64 KiB all the same.
    EndlessPipe pipe(fifo, "zz");
    ASSERT_TRUE(pipe.ok());
    std::size_t seen = 0;
    qxhost::InputKind const kind{"WAV file", qxhost::WavFileLimit, [&](std::span<std::uint8_t const> start) {
                                     seen = start.size();
                                     if (start.size() >= 4 && std::memcmp(start.data(), "RIFF", 4) != 0)
                                         throw std::runtime_error("no RIFF header");
                                 }};
    EXPECT_EQ(failure(fifo, kind), std::optional<std::string>("no RIFF header"));
    EXPECT_EQ(seen, std::size_t(1) << 16);
    EXPECT_EQ(failure("/dev/zero", kind), std::optional<std::string>("no RIFF header"));
    // A short file is looked at whole, and read.
    std::string const shortFile = (dir / "short.wav").string();
    qxtest::writeFile(shortFile, "RIFF");
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(failure(shortFile, kind, &bytes), std::nullopt);
    EXPECT_EQ(seen, 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "RIFF");
}
