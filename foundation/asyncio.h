#pragma once
// Asynchronous file reads. A FileReader reads byte ranges into a Cursor on
// dispatch threads; `read` hands the completion back to the asking thread
// through that thread's IOPollQueue (its scheduler's poll queue), `sread`
// blocks until the bytes are there.
//
// System errors reach the caller as KRLib::syscall_error carrying the error
// number, in a failed future (`read`) or thrown (`sread`).
#include "foundation/containers.h"
#include "foundation/filename.h"
#include "foundation/future.h"
#include "foundation/scheduler.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct dispatch_semaphore_s;

namespace KRLib::Async {

namespace IO {
class IOPollQueue;
}

// The record of one read. The read handler writes data, count and error and
// then signals; everything else belongs to the thread that polls.
struct PollQueue::Op : std::enable_shared_from_this<PollQueue::Op> {
    using Result = Promise<unsigned char*, std::uint64_t>;

    unsigned char* data = nullptr;
    std::uint64_t count = 0;
    std::atomic<bool> done{false};
    std::int32_t error = 0;
    IO::IOPollQueue* queue = nullptr; // attached to, until the last signal
    Result promise;
    dispatch_semaphore_s* semaphore = nullptr; // for a blocking read
    // Attached and not yet completed by poll: the next read must wait.
    bool pending = false;

    Op() = default;
    Op(const Op&) = delete;
    Op& operator=(const Op&) = delete;
    virtual ~Op();

    // Resets the record for a read into `data`; asynchronous reads attach it
    // to the current scheduler's poll queue, blocking ones get a semaphore.
    // Throws std::runtime_error "Operation already in progress" while an
    // earlier read has not been completed.
    void begin(unsigned char* data, bool asynchronous);
    void clear();
    // Called by the read handler; done ends the read.
    void signal(bool done, int error);
};

namespace IO {

// A reusable destination of reads: every read starts at the beginning of
// its zero-filled buffer.
class Cursor {
public:
    explicit Cursor(std::size_t size);
    ~Cursor();
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;

    // The largest read the cursor takes.
    std::size_t size() const noexcept;

    struct Impl;
    Impl& impl() noexcept { return *impl_; }

private:
    // Shared with the read in flight, so a cursor destroyed mid-read is
    // never written after it is freed.
    std::shared_ptr<Impl> impl_;
};

struct Cursor::Impl : PollQueue::Op {
    explicit Impl(std::size_t size) : buffer(make_zero_pages<unsigned char>(size)), size(size) {}
    zero_pages<unsigned char> buffer;
    std::size_t size;
};

// The poll queue of a thread that reads asynchronously.
class IOPollQueue final : public PollQueue {
public:
    IOPollQueue();
    // Waits for reads still running on attached records; their futures then
    // fail with broken_promise.
    ~IOPollQueue() override;
    IOPollQueue(const IOPollQueue&) = delete;
    IOPollQueue& operator=(const IOPollQueue&) = delete;

    // Completes the records whose reads have ended, in attach order; sleeps
    // until one ends (or the deadline passes) when none has.
    bool poll(Deadline deadline) override;
    void attach(Op& op) override;

    struct Impl;
    Impl& impl() noexcept { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class FileReader {
public:
    // Opens the file for reading; failures of opening propagate.
    explicit FileReader(const FS::Filename& name);
    ~FileReader();
    FileReader(FileReader&&) noexcept;
    FileReader& operator=(FileReader&&) noexcept;

    // Reads up to `length` bytes at `offset` into the cursor: the data pointer
    // and the count, shorter at the end of the file. A length beyond the
    // cursor's size throws std::invalid_argument.
    Future<unsigned char*, std::uint64_t> read(Cursor& cursor, std::int64_t offset, std::uint64_t length);
    std::pair<unsigned char*, std::uint64_t> sread(Cursor& cursor, std::int64_t offset, std::uint64_t length);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace IO
} // namespace KRLib::Async
