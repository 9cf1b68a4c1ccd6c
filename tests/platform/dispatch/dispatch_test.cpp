/*
 * Exercises the queues, semaphores, data objects and file channels of the dispatch interface with
 * real threads and a temporary file. Work runs asynchronously, so a test lends its locals to a
 * block and then waits on a semaphore that the block signals, which keeps those locals alive and
 * makes the results ready to read. For file reads ReadResult plays that part: its handler gathers
 * the pieces and its wait returns after the last one. The fixture supplies the file and the
 * descriptor behind the channels.
 */
#include "platform/dispatch/dispatch.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Released {
    void operator()(dispatch_object_t object) const { dispatch_release(object); }
};

TEST(DispatchQueue, ConcurrentQueueRunsEveryItemAndKeepsItsLabel) {
    dispatch_queue_t queue = dispatch_queue_create("Work", DISPATCH_QUEUE_CONCURRENT);
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(dispatch_queue_get_label(queue), "Work");
    dispatch_semaphore_t finished = dispatch_semaphore_create(0);
    std::atomic<int> sum{0};
    constexpr int kItems = 200;
    for (int i = 1; i <= kItems; ++i) {
        // The number is captured by value because the loop goes on while the item waits; the sum
        // and the semaphore are shared by reference. Items may run at the same time, hence the
        // atomic sum.
        dispatch_async(queue, [&, i] {
            sum += i;
            dispatch_semaphore_signal(finished);
        });
    }
    // Releasing the queue while items wait must not drop them.
    dispatch_release(queue);
    // One wait for each item, so the sum is complete when the loop ends: 200 * 201 / 2 = 20100. A
    // dropped item would leave the test waiting here.
    for (int i = 0; i < kItems; ++i) dispatch_semaphore_wait(finished, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(sum.load(), kItems * (kItems + 1) / 2);
    dispatch_release(finished);
}

TEST(DispatchQueue, GlobalQueuesAreSharedAndFunctionsRunWithTheirContext) {
    // Asking twice must give the same queue. The test does not release it, since it did not create
    // it.
    EXPECT_EQ(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
              dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
    // An unknown priority gives null, and so does a queue created without the concurrent
    // attribute.
    EXPECT_EQ(dispatch_get_global_queue(7, 0), nullptr);
    EXPECT_EQ(dispatch_queue_create("Serial", nullptr), nullptr);

    struct Context {
        dispatch_semaphore_t done = dispatch_semaphore_create(0);
        int value = 0;
    } context;
    // The context is on this function's stack, so the wait below has to come before the function
    // returns. The value is written before the signal and is therefore visible after the wait.
    dispatch_async_f(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), &context, [](void* p) {
        auto* c = static_cast<Context*>(p);
        c->value = 42;
        dispatch_semaphore_signal(c->done);
    });
    dispatch_semaphore_wait(context.done, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(context.value, 42);
    dispatch_release(context.done);
}

TEST(DispatchSemaphore, CountsUnitsAndTimesOut) {
    EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
    // Starts with two units. Two waits take them without blocking, and the next two find none: one
    // gives up at once, the other after a millisecond. Both report it with a nonzero result.
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(2);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_NE(dispatch_semaphore_wait(semaphore, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_MSEC)), 0);
    // The result tells whether a thread was woken, here none. The unit is kept all the same, so
    // the wait without a limit below returns immediately.
    EXPECT_EQ(dispatch_semaphore_signal(semaphore), 0); // nobody waits
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER), 0);
    dispatch_release(semaphore);
}

// A wait until a time beyond the clock's range (a delta of the largest
// size, or a time saturated just short of forever) waits for its unit as
// a wait forever does, instead of timing out at once.
TEST(DispatchSemaphore, AWaitUntilAFarTimeWaitsForItsUnit) {
    // A delta of the largest size, the last value before forever, and 2 to the power of 63, the
    // first value that no longer fits a signed 64-bit number.
    for (dispatch_time_t until : {dispatch_time(DISPATCH_TIME_NOW, INT64_MAX), DISPATCH_TIME_FOREVER - 1,
                                  dispatch_time_t(INT64_MAX) + 1}) {
        dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
        std::atomic<bool> waited{false};
        // Neither success nor a result of the wait yet. It is a plain variable, so it is read
        // after the join.
        long result = -1;
        std::thread waiter([&] {
            result = dispatch_semaphore_wait(semaphore, until);
            waited = true;
        });
        // The unit comes once the waiter waits (or has given up already).
        for (;;) {
            {
                // Looks into the semaphore's own state, under its own lock, to learn that the
                // thread is really waiting. A signal sent earlier would leave a unit ready and
                // hide a wait that times out at once.
                std::lock_guard lock(semaphore->mutex);
                if (semaphore->waiters > 0) break;
            }
            // A wait that gave up no longer counts as a waiter, so without this check the loop
            // would spin forever instead of letting the test fail on the result.
            if (waited) break;
            std::this_thread::yield();
        }
        dispatch_semaphore_signal(semaphore);
        waiter.join();
        EXPECT_EQ(result, 0) << until;
        dispatch_release(semaphore);
    }
}

// Joins the regions of a data object into one string. Each region's offset must equal the number
// of bytes gathered so far, which shows that regions come in order with no gap or overlap.
// Returning true asks for the next region.
std::string bytesOf(dispatch_data_t data) {
    std::string out;
    dispatch_data_apply(data, [&](dispatch_data_t, std::size_t offset, const void* buffer, std::size_t size) {
        EXPECT_EQ(offset, out.size());
        out.append(static_cast<const char*>(buffer), size);
        return true;
    });
    return out;
}

TEST(DispatchData, ConcatenationKeepsRegionsInOrder) {
    char text[] = "abc";
    dispatch_data_t first = dispatch_data_create(text, 3, nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
    text[0] = 'X'; // the default destructor copied the bytes
    dispatch_data_t second = dispatch_data_create("defg", 4, nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
    dispatch_data_t both = dispatch_data_create_concat(first, second);
    // The joined object keeps what it needs of its parts, so they can be released before it is
    // read.
    dispatch_release(first);
    dispatch_release(second);
    EXPECT_EQ(dispatch_data_get_size(both), 7u);
    EXPECT_EQ(bytesOf(both), "abcdefg");
    int regions = 0;
    EXPECT_FALSE(dispatch_data_apply(both, [&](dispatch_data_t region, std::size_t, const void*, std::size_t size) {
        EXPECT_EQ(dispatch_data_get_size(region), size);
        // Stops after the first region: the counter becomes 1, and 1 < 1 is false. The apply call
        // passes that on by returning false, and the counter shows that no second region was
        // visited.
        return ++regions < 1;
    }));
    EXPECT_EQ(regions, 1);
    dispatch_release(both);
    EXPECT_EQ(dispatch_data_get_size(dispatch_data_empty), 0u);
}

// Collects the pieces of one read; the last handler call signals.
struct ReadResult {
    // Guards the fields below, because the handler runs on a queue's thread. Tests read them
    // without the lock, but after the wait.
    std::mutex mutex;
    std::string bytes;
    std::vector<std::size_t> pieces;
    // Stays -1 until the last call, so a read that ended well, with 0, differs from one that never
    // ended.
    int error = -1;
    int calls = 0;
    dispatch_semaphore_t done = dispatch_semaphore_create(0);
    ~ReadResult() { dispatch_release(done); }

    // The handler holds a pointer to this object, so the object must stay in place until wait()
    // has returned. Use a fresh one for each read, since bytes and pieces add up.
    dispatch_io_handler_t handler() {
        return [this](bool finished, dispatch_data_t data, int err) {
            {
                std::lock_guard lock(mutex);
                ++calls;
                if (data && dispatch_data_get_size(data) > 0) {
                    pieces.push_back(dispatch_data_get_size(data));
                    bytes += bytesOf(data);
                }
                if (finished) error = err;
            }
            // Signals after the lock is let go: the woken test may destroy this object, and a
            // mutex must not be destroyed while it is locked.
            if (finished) dispatch_semaphore_signal(done);
        };
    }
    void wait() { dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER); }
};

class DispatchIO : public ::testing::Test {
protected:
    void SetUp() override {
        // Letters in steps of seven: a, h, o, v, c and so on. Since 7 and 26 share no factor, the
        // pattern repeats after 26 bytes, and a piece that is missing or out of place shows up in
        // the comparison.
        for (int i = 0; i < 100000; ++i) content.push_back(char('a' + i * 7 % 26));
        qxtest::writeFile(dir / "file", content);
        fd = ::open((dir / "file").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // Still -1 when SetUp ended before opening the file.
        if (fd >= 0) ::close(fd);
    }
    qxtest::TempDir dir;
    std::string content;
    int fd = -1;
};

TEST_F(DispatchIO, ReadDeliversTheRangeInPiecesOfTheHighWaterSize) {
    dispatch_io_t channel = dispatch_io_create(DISPATCH_IO_RANDOM, fd, nullptr, nullptr);
    // Set before the read begins, as it decides how the read is cut up.
    dispatch_io_set_high_water(channel, 4096);
    ReadResult result;
    dispatch_io_read(channel, 1000, 50000, dispatch_get_global_queue(0, 0), result.handler());
    result.wait();
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.bytes, content.substr(1000, 50000));
    // 50000 bytes hold twelve full pieces of 4096, which make 49152, and a last piece of 848.
    ASSERT_EQ(result.pieces.size(), 13u);
    EXPECT_EQ(result.pieces.front(), 4096u);
    EXPECT_EQ(result.pieces.back(), 50000u - 12 * 4096);
    dispatch_release(channel);
}

TEST_F(DispatchIO, ReadsEndEarlyAtTheEndOfTheFile) {
    dispatch_io_t channel = dispatch_io_create(DISPATCH_IO_RANDOM, fd, nullptr, nullptr);
    struct Case { std::int64_t offset; std::size_t length; std::size_t expected; };
    // The file has 100000 bytes. From 99990 ten are left; at the end or past it there are none,
    // and that is no error. The largest possible length simply reads the whole file.
    for (Case c : {Case{99990, 100, 10}, Case{100000, 10, 0}, Case{200000, 10, 0}, Case{5, 0, 0},
                   Case{0, SIZE_MAX, 100000}}) {
        ReadResult result;
        dispatch_io_read(channel, c.offset, c.length, dispatch_get_global_queue(0, 0), result.handler());
        result.wait();
        EXPECT_EQ(result.error, 0) << c.offset;
        EXPECT_EQ(result.bytes.size(), c.expected) << c.offset;
    }
    dispatch_release(channel);
}

TEST_F(DispatchIO, ErrorsOfTheSystemReachTheHandler) {
    // A directory can be opened for reading, but reading bytes from it fails with EISDIR. That
    // gives a real system error on a valid descriptor.
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    dispatch_io_t channel = dispatch_io_create(DISPATCH_IO_RANDOM, folder, nullptr, nullptr);
    ReadResult result;
    dispatch_io_read(channel, 0, 10, dispatch_get_global_queue(0, 0), result.handler());
    result.wait();
    EXPECT_EQ(result.error, EISDIR);
    ReadResult negative;
    // A negative offset is reported through the handler like any other failure, so wait() returns
    // here too.
    dispatch_io_read(channel, -1, 10, dispatch_get_global_queue(0, 0), negative.handler());
    negative.wait();
    EXPECT_EQ(negative.error, EINVAL);
    dispatch_release(channel);
    ::close(folder);
    // Creation itself fails for a stream channel and for an invalid descriptor, so there is
    // nothing to release.
    EXPECT_EQ(dispatch_io_create(DISPATCH_IO_STREAM, fd, nullptr, nullptr), nullptr);
    EXPECT_EQ(dispatch_io_create(DISPATCH_IO_RANDOM, -1, nullptr, nullptr), nullptr);
}

// A channel gives its descriptor to whoever reads it without a queue,
// until it is closed.
TEST_F(DispatchIO, TheDescriptorIsGivenUntilTheChannelCloses) {
    dispatch_io_t channel = dispatch_io_create(DISPATCH_IO_RANDOM, fd, nullptr, nullptr);
    EXPECT_EQ(dispatch_io_get_descriptor(channel), fd);
    dispatch_io_close(channel, 0);
    // The channel no longer hands it out, but the fixture still holds the same descriptor and
    // closes it in TearDown.
    EXPECT_EQ(dispatch_io_get_descriptor(channel), -1);
    dispatch_release(channel);
}

TEST_F(DispatchIO, CleanupRunsAfterTheLastReadOfAReleasedChannel) {
    std::atomic<bool> cleaned{false};
    dispatch_semaphore_t cleanedUp = dispatch_semaphore_create(0);
    // Uses this function's locals by reference, so the test must wait for the cleanup as well as
    // for the read before it returns.
    dispatch_io_t channel = dispatch_io_create(DISPATCH_IO_RANDOM, fd, nullptr, [&](int error) {
        EXPECT_EQ(error, 0);
        cleaned = true;
        dispatch_semaphore_signal(cleanedUp);
    });
    // Small pieces turn the read into about a hundred handler calls, and each one is a chance to
    // notice a cleanup that came too early.
    dispatch_io_set_high_water(channel, 1000);
    ReadResult result;
    std::atomic<bool> cleanedDuringRead{false};
    auto collect = result.handler();
    dispatch_io_read(channel, 0, content.size(), dispatch_get_global_queue(0, 0),
                     [&, collect](bool done, dispatch_data_t data, int error) {
                         // Looked at before the piece is collected, so the last call is checked
                         // too, before it wakes the test.
                         if (cleaned) cleanedDuringRead = true;
                         collect(done, data, error);
                     });
    // Closed without the stop flag and released while the read may still be running: the read must
    // deliver the whole file regardless, and the cleanup must come after it.
    dispatch_io_close(channel, 0);
    dispatch_release(channel);
    result.wait();
    dispatch_semaphore_wait(cleanedUp, DISPATCH_TIME_FOREVER);
    EXPECT_FALSE(cleanedDuringRead.load());
    EXPECT_EQ(result.bytes, content);
    dispatch_release(cleanedUp);
}

TEST_F(DispatchIO, ClosedChannelRefusesNewReads) {
    dispatch_io_t channel = dispatch_io_create(DISPATCH_IO_RANDOM, fd, nullptr, nullptr);
    dispatch_io_close(channel, DISPATCH_IO_STOP);
    ReadResult result;
    // The refusal also arrives through the handler, as a finished call with ECANCELED and no data.
    // Were the handler not called, the wait would never return.
    dispatch_io_read(channel, 0, 10, dispatch_get_global_queue(0, 0), result.handler());
    result.wait();
    EXPECT_EQ(result.error, ECANCELED);
    EXPECT_TRUE(result.bytes.empty());
    dispatch_release(channel);
}

} // namespace
