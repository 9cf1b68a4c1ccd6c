/*
 * Exercises file reads through a cursor, both asynchronous and blocking, from start to delivery.
 * read() attaches an operation to the current thread's queue and returns a future. The end of the
 * read only marks the cursor done; a later poll completes the future and queues its continuation,
 * which the scheduler then runs. The fixture's drain() drives these steps, so tests call it before
 * taking a result. sread() returns its bytes directly and works without a scheduler.
 */
#include "foundation/asyncio.h"
#include "foundation/env.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace KRLib::Async;
using IO::Cursor;
using IO::FileReader;
using IO::IOPollQueue;

using ReadFuture = Future<unsigned char*, std::uint64_t>;

// The length is passed explicitly because the random content can contain zero bytes.
std::string bytes(const std::pair<unsigned char*, std::uint64_t>& r) {
    return std::string(reinterpret_cast<const char*>(r.first), r.second);
}
std::string bytes(const std::tuple<unsigned char*, std::uint64_t>& r) {
    return bytes(std::make_pair(std::get<0>(r), std::get<1>(r)));
}

// Waits (outside poll) until the handler has ended the cursor's read.
void waitUntilDone(Cursor& cursor) {
    while (!cursor.impl().done.load(std::memory_order_acquire)) std::this_thread::yield();
}

class AsyncRead : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed seed gives the same content on every run. The size, 3145805 bytes, is not a
        // multiple of the 204800-byte pieces used below, so the last piece comes up short.
        std::mt19937 random(1234);
        content.resize(3 * 1024 * 1024 + 77);
        for (char& c : content) c = char(random());
        path = (dir / "waves.bin").string();
        qxtest::writeFile(path, content);
    }

    // The default Deadline lets the scheduler wait for reads still running, so results can be
    // taken right after this returns.
    void drain() { scheduler.run(Deadline{}); }

    qxtest::TempDir dir;
    std::string content;
    std::string path;
    // The order of these members matters: the scheduler refers to the queue and enable refers to
    // the scheduler, so they are destroyed in reverse. All three are gone before the temporary
    // folder declared above them.
    IOPollQueue queue;
    Scheduler scheduler{queue};
    Scheduler::Enable enable{scheduler};
};

TEST_F(AsyncRead, PollWithNothingAttachedReturnsAtOnce) {
    EXPECT_FALSE(queue.poll(Deadline{}));
}

TEST_F(AsyncRead, PollWakesOnACompletionFromAnotherThreadAndHonoursItsDeadline) {
    auto op = std::make_shared<PollQueue::Op>();
    op->begin(nullptr, true); // attached to this thread's queue
    auto f = op->promise.get_future();
    // Nothing has signalled yet, so poll gives up after a millisecond and the future stays
    // pending.
    EXPECT_FALSE(queue.poll(std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
    EXPECT_FALSE(f.available());
    std::thread handler([&] { op->signal(true, 0); });
    // The signal may arrive before or during this poll; either way it must be seen and return
    // true.
    EXPECT_TRUE(queue.poll(Deadline{}));
    handler.join();
    EXPECT_EQ(std::get<1>(f.get_tuple()), 0u);
    // The finished operation is no longer attached, so there is nothing to wait for.
    EXPECT_FALSE(queue.poll(Deadline{}));
}

TEST_F(AsyncRead, ManyPiecesOfALargeFileGiveExactlyItsBytes) {
    FileReader reader(path);
    constexpr std::size_t kPiece = 200 * 1024;
    // Two cursors in flight at once, each reused for the next piece.
    std::vector<Cursor> cursors;
    cursors.emplace_back(kPiece);
    cursors.emplace_back(kPiece);
    std::string assembled(content.size(), '\0');
    std::size_t next = 0, finished = 0;
    // Each continuation calls start again through a reference, so this function must stay alive
    // until drain() returns. A cursor's chain ends once next has passed the end of the content.
    std::function<void(Cursor&)> start = [&](Cursor& cursor) {
        if (next >= content.size()) return;
        std::size_t at = next;
        next += kPiece;
        // The offset is copied because next moves on before the data arrives. The cursor is held
        // by reference to its vector element, so the vector must not grow while reads run.
        reader.read(cursor, std::int64_t(at), kPiece).then([&, at](unsigned char* data, std::uint64_t count) {
            std::memcpy(assembled.data() + at, data, count);
            finished += count;
            // This works only because the cursor is already free for another read when its
            // continuation runs.
            start(cursor);
        });
    };
    // With 204800-byte pieces this makes 16 reads; the last starts at 3072000 and delivers 73805
    // bytes.
    for (auto& cursor : cursors) start(cursor);
    drain();
    EXPECT_EQ(finished, content.size());
    EXPECT_TRUE(assembled == content);
}

TEST_F(AsyncRead, ReadsAtTheEndGiveShortCounts) {
    FileReader reader(path);
    Cursor cursor(4096);
    struct Case { std::int64_t offset; std::uint64_t length; std::uint64_t expected; };
    const std::int64_t size = std::int64_t(content.size());
    // Ten bytes before the end, a request for 4096 yields 10. At the end or beyond it the count is
    // 0, not an error, and a zero length is accepted too.
    for (Case c : {Case{0, 4096, 4096}, Case{size - 10, 4096, 10}, Case{size, 100, 0}, Case{size + 5000, 1, 0},
                   Case{17, 0, 0}}) {
        SCOPED_TRACE(c.offset);
        // The check keeps substr from throwing for the offset that lies past the end.
        const std::string expected =
            std::size_t(c.offset) < content.size() ? content.substr(std::size_t(c.offset), c.expected) : "";
        auto f = reader.read(cursor, c.offset, c.length);
        drain();
        auto [data, count] = f.get();
        EXPECT_EQ(count, c.expected);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), expected);
        EXPECT_EQ(bytes(reader.sread(cursor, c.offset, c.length)), expected);
    }
}

TEST_F(AsyncRead, ReadsEndedWhilePollingWaitsCompleteInAttachOrder) {
    FileReader reader(path);
    Cursor first(1000), second(1000);
    std::vector<std::string> order;
    auto a = reader.read(first, 0, 1000).then([&](unsigned char*, std::uint64_t) { order.push_back("first"); });
    auto b = reader.read(second, 5000, 1000).then([&](unsigned char*, std::uint64_t) { order.push_back("second"); });
    // Both reads have ended before the poll, in whichever order, so the expected sequence can come
    // only from the order in which they were attached.
    waitUntilDone(second);
    waitUntilDone(first);
    EXPECT_TRUE(queue.poll(Deadline{}));
    EXPECT_TRUE(order.empty()); // completions only queue the continuations
    drain();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AsyncRead, ReadLongerThanTheCursorIsRefused) {
    FileReader reader(path);
    Cursor cursor(100);
    EXPECT_THROW(reader.read(cursor, 0, 101), std::invalid_argument);
    EXPECT_THROW(reader.sread(cursor, 0, 101), std::invalid_argument);
    EXPECT_FALSE(queue.poll(Deadline{})); // nothing was attached
    // A length equal to the cursor's size is allowed, and the refusals have left the cursor
    // usable.
    EXPECT_EQ(bytes(reader.sread(cursor, 0, 100)), content.substr(0, 100));
}

TEST_F(AsyncRead, SecondReadBeforeTheFirstIsDeliveredIsRefused) {
    FileReader reader(path);
    Cursor cursor(64);
    auto f = reader.read(cursor, 100, 64);
    waitUntilDone(cursor); // ended, but not yet polled
    // The first round tries read() and the second sread(); a cursor stays busy until its result is
    // delivered, not merely until the bytes are in.
    for (int blocking = 0; blocking < 2; ++blocking) {
        try {
            if (blocking) reader.sread(cursor, 0, 64);
            else reader.read(cursor, 0, 64);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Operation already in progress");
        }
    }
    drain();
    // The refused attempts must not have disturbed the first read's result.
    EXPECT_EQ(bytes(f.get()), content.substr(100, 64));
    auto again = reader.read(cursor, 0, 64);
    drain();
    EXPECT_EQ(bytes(again.get()), content.substr(0, 64));
}

TEST_F(AsyncRead, CursorAndReaderMayGoWhileTheirReadRuns) {
    std::optional<FileReader> reader(std::in_place, path);
    std::optional<Cursor> cursor(std::in_place, content.size());
    auto f = reader->read(*cursor, 0, content.size());
    // Both handles go before anything is delivered, so the pending operation itself has to keep
    // what it needs alive.
    cursor.reset();
    reader.reset();
    drain();
    auto [data, count] = f.get();
    EXPECT_EQ(count, content.size());
}

TEST_F(AsyncRead, SystemErrorsCarryTheirNumber) {
    // Opening a folder succeeds and only reading it fails. The asynchronous error therefore
    // surfaces at get(), the blocking one at the call itself, while a missing file already fails
    // in the constructor.
    FileReader folder(dir.path().string());
    static_assert(std::is_base_of_v<std::system_error, KRLib::syscall_error>);
    Cursor cursor(10);
    auto f = folder.read(cursor, 0, 10);
    drain();
    try {
        f.get();
        FAIL();
    } catch (const KRLib::syscall_error& e) {
        EXPECT_EQ(e.code().value(), EISDIR);
    }
    try {
        folder.sread(cursor, 0, 10);
        FAIL();
    } catch (const KRLib::syscall_error& e) {
        EXPECT_EQ(e.code().value(), EISDIR);
    }
    try {
        FileReader missing((dir / "missing").string());
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

TEST(AsyncReadWithoutScheduler, ReadNeedsAScheduler) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "f", "abc");
    FileReader reader((dir / "f").string());
    Cursor cursor(3);
    try {
        reader.read(cursor, 0, 3);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No scheduler active");
    }
    // The refused read leaves the cursor free, so a blocking read can use it straight away.
    EXPECT_EQ(bytes(reader.sread(cursor, 0, 3)), "abc");
}

TEST(AsyncReadTeardown, QueueGoneBeforeDeliveryBreaksTheFuture) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "f", std::string(100000, 'x'));
    FileReader reader((dir / "f").string());
    Cursor cursor(100000);
    // Declared outside the block so that it outlives the queue and can show what teardown did to
    // it.
    ReadFuture f;
    {
        IOPollQueue queue;
        Scheduler scheduler(queue);
        Scheduler::Enable enable(scheduler);
        f = reader.read(cursor, 0, 100000);
    } // waits for the read, then lets go of its promise
    ASSERT_TRUE(f.failed());
    EXPECT_THROW(f.get(), broken_promise);
}

} // namespace
