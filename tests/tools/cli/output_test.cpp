// What the command-line tools share in reading their input files and
// writing their outputs.
#include "tools/cli/output.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string patterned(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = char((i * 2654435761u) >> 11);
    return s;
}

std::string text(std::vector<std::uint8_t> const& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A file reads whole whatever its size: empty, around the reading block,
// megabytes, and from a pipe that has no size to ask for.
TEST(ReadFile, ReadsEveryByteOfFilesAndPipes) {
    qxtest::TempDir dir;
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65535), std::size_t(65536),
                             std::size_t(65537), std::size_t(3 << 20) + 7}) {
        const auto path = dir / ("f" + std::to_string(size));
        const std::string bytes = patterned(size);
        qxtest::writeFile(path, bytes);
        EXPECT_EQ(text(QXCli::readFile(path.string())), bytes) << size;
    }
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string piped = patterned(200000);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << piped; });
    const std::string got = text(QXCli::readFile(fifo.string()));
    writer.join();
    EXPECT_EQ(got, piped);
    EXPECT_THROW(QXCli::readFile((dir / "missing").string()), std::runtime_error);
}

// An input checked before it is read is only asked about when it is a
// named pipe: opening it would wait until a writer came (a command given a
// pipe whose writer starts later hung there), and closing it again would
// leave that writer writing to no reader. The pipe then reads whole.
TEST(CheckInput, ANamedPipeIsAskedNotOpened) {
    qxtest::TempDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto checked = std::async(std::launch::async, [&] { QXCli::checkInput(fifo.string()); });
    const bool returned = checked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        // A writer lets the waiting check go.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        checked.wait();
        if (fd >= 0) ::close(fd);
        FAIL() << "the check waits for the pipe's writer";
    }
    const std::string piped = patterned(100000);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << piped; });
    const std::string got = text(QXCli::readFile(fifo.string()));
    writer.join();
    EXPECT_EQ(got, piped);
    EXPECT_THROW(QXCli::checkInput((dir / "missing").string()), std::runtime_error);
    const auto file = dir / "file";
    qxtest::writeFile(file, "x");
    EXPECT_NO_THROW(QXCli::checkInput(file.string()));
}

// A file staged in pieces is the pieces in order with their overwrites,
// shows nothing at its path until the commit, and leaves the old file in
// place when dropped; a pipe takes the same bytes at the commit.
TEST(Output, AFileStagedInPiecesIsItsPiecesWithTheirOverwrites) {
    qxtest::TempDir dir;
    const std::string head = "HEAD", body = patterned(200000), tail = patterned(7);
    const std::string expected = "head" + body + tail;
    const auto stageAll = [&](QXCli::Output& out) {
        out.append(std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
        out.append(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        out.append(std::span(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()));
        const std::string lower = "head";
        out.overwrite(0, std::span(reinterpret_cast<const std::uint8_t*>(lower.data()), lower.size()));
    };
    const auto file = dir / "out.bin";
    qxtest::writeFile(file, "old");
    {
        QXCli::Output dropped(file.string());
        stageAll(dropped);
    }
    EXPECT_EQ(qxtest::readFile(file), "old");
    {
        QXCli::Output out(file.string());
        stageAll(out);
        EXPECT_EQ(qxtest::readFile(file), "old");
        out.commit();
    }
    EXPECT_EQ(qxtest::readFile(file), expected);

    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = text(QXCli::readFile(fifo.string())); });
    {
        QXCli::Output out(fifo.string());
        stageAll(out);
        out.commit();
    }
    reader.join();
    EXPECT_EQ(piped, expected);
}

// An output is refused when it is made where no file can be made, so that
// a command finds out before its work, and leaves nothing behind.
TEST(Output, AFolderThatTakesNoFileIsFoundOutWhenTheOutputIsMade) {
    try {
        QXCli::Output out("/proc/qx-test.out");
        FAIL() << "made";
    } catch (std::runtime_error const& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot write /proc/qx-test.out"), std::string::npos) << e.what();
    }
    qxtest::TempDir dir;
    const auto file = dir / "out.bin";
    {
        QXCli::Output out(file.string());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
