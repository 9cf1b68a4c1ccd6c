#include "foundation/asyncio.h"

#include "foundation/env.h"
#include "foundation/file.h"
#include "platform/dispatch/dispatch.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace KRLib::Async {

namespace {

syscall_error readError(int error) { return syscall_error(error); }

} // namespace

struct IO::IOPollQueue::Impl {
    bool completed = false; // guarded by the mutex
    std::mutex mutex;
    std::condition_variable wake;
    dispatch_queue_t queue = nullptr; // where the read handlers run
    std::vector<std::shared_ptr<Op>> attached;
};

// --- Op ---

PollQueue::Op::~Op() {
    if (semaphore) dispatch_release(semaphore);
}

void PollQueue::Op::clear() {
    if (semaphore) {
        dispatch_release(semaphore);
        semaphore = nullptr;
    }
    promise = Result();
}

void PollQueue::Op::begin(unsigned char* destination, bool asynchronous) {
    // The promise of a finished read may not have been delivered yet.
    if (pending) throw std::runtime_error("Operation already in progress");
    clear();
    data = destination;
    count = 0;
    done.store(false, std::memory_order_relaxed);
    error = 0;
    if (asynchronous) {
        Async::attach(*this);
    } else {
        semaphore = dispatch_semaphore_create(0);
        if (!semaphore) {
            errno = ENOMEM;
            throw syscall_error("Could not create semaphore");
        }
    }
}

void PollQueue::Op::signal(bool finished, int err) {
    if (err != 0) error = err;
    if (!finished) return;
    if (IO::IOPollQueue* attachedTo = queue) {
        queue = nullptr;
        // Done is set under the queue's mutex: once the poller has seen it,
        // nothing here touches the queue again, so it may be destroyed.
        auto& impl = attachedTo->impl();
        std::lock_guard lock(impl.mutex);
        done.store(true, std::memory_order_release);
        impl.completed = true;
        impl.wake.notify_all();
    } else if (dispatch_semaphore_t s = semaphore) {
        done.store(true, std::memory_order_release);
        dispatch_semaphore_signal(s);
    } else {
        done.store(true, std::memory_order_release);
    }
}

namespace IO {

// --- Cursor ---

Cursor::Cursor(std::size_t size) : impl_(std::make_shared<Impl>(size)) {}
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
std::size_t Cursor::size() const noexcept { return impl_ ? impl_->size : 0; }

// --- IOPollQueue ---

IOPollQueue::IOPollQueue() : impl_(std::make_unique<Impl>()) {
    impl_->queue = dispatch_queue_create("IOPollQueue", DISPATCH_QUEUE_CONCURRENT);
    if (!impl_->queue) {
        errno = ENOMEM;
        throw syscall_error("Could not create dispatch queue");
    }
    impl_->attached.reserve(20);
}

IOPollQueue::~IOPollQueue() {
    {
        std::unique_lock lock(impl_->mutex);
        impl_->wake.wait(lock, [this] {
            return std::all_of(impl_->attached.begin(), impl_->attached.end(),
                               [](const auto& op) { return op->done.load(std::memory_order_acquire); });
        });
    }
    for (auto& op : impl_->attached) {
        op->pending = false;
        Op::Result broken = std::move(op->promise);
    }
    impl_->attached.clear();
    dispatch_release(impl_->queue);
}

void IOPollQueue::attach(Op& op) {
    if (op.pending) throw std::runtime_error("Operation already in progress");
    impl_->attached.push_back(op.shared_from_this());
    op.queue = this;
    op.pending = true;
}

bool IOPollQueue::poll(Deadline deadline) {
    auto& attached = impl_->attached;
    for (;;) {
        if (attached.empty()) return false;
        bool completedAny = false;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < attached.size(); ++i) {
            std::shared_ptr<Op>& op = attached[i];
            if (!op->done.load(std::memory_order_acquire)) {
                if (kept != i) attached[kept] = std::move(op);
                ++kept;
                continue;
            }
            // The promise leaves the record, so whatever thread lets go of
            // the record last never touches the future.
            op->pending = false;
            Op::Result promise = std::move(op->promise);
            if (op->error != 0) promise.exception(readError(op->error));
            else promise.set_value(op->data, op->count);
            completedAny = true;
        }
        attached.resize(kept);
        if (completedAny) return true;

        std::unique_lock lock(impl_->mutex);
        auto flagged = [this] { return impl_->completed; };
        if (deadline == Deadline{}) {
            impl_->wake.wait(lock, flagged);
        } else if (!impl_->wake.wait_until(lock, deadline, flagged)) {
            return false;
        }
        impl_->completed = false;
    }
}

// --- FileReader ---

struct FileReader::Impl {
    // Closed by the channel's cleanup, so the channel takes the descriptor
    // out of the handle once it exists.
    FS::FileHandle file;
    dispatch_io_t channel = nullptr;

    ~Impl() {
        // The channel's cleanup closes the descriptor once the reads still
        // running on it have ended.
        if (!channel) return;
        dispatch_io_close(channel, 0);
        dispatch_release(channel);
    }

    // Up to `length` bytes at `offset` into `into`, fewer at the end of the
    // file, counted in `count`; the error number, or 0.
    int readInto(unsigned char* into, std::int64_t offset, std::uint64_t length, std::uint64_t& count) const {
        const int fd = dispatch_io_get_descriptor(channel);
        if (fd < 0) return ECANCELED;
        if (offset < 0) return EINVAL;
        while (count < length) {
            const ssize_t n = ::pread(fd, into + count, std::size_t(length - count), off_t(offset + std::int64_t(count)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) break;
            count += std::uint64_t(n);
        }
        return 0;
    }

    void dispatch(const std::shared_ptr<Cursor::Impl>& cursor, std::int64_t offset, std::uint64_t length) {
        dispatch_queue_t handlerQueue =
            cursor->queue ? cursor->queue->impl().queue : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
        try {
            dispatch_io_read(channel, offset, std::size_t(length), handlerQueue,
                             [cursor](bool finished, dispatch_data_t data, int err) {
                                 dispatch_data_apply(data, [&](dispatch_data_t, std::size_t, const void* bytes,
                                                               std::size_t size) {
                                     std::memcpy(cursor->data + cursor->count, bytes, size);
                                     cursor->count += size;
                                     return true;
                                 });
                                 cursor->signal(finished, err);
                             });
        } catch (...) {
            cursor->signal(true, ENOMEM);
        }
    }
};

FileReader::FileReader(const FS::Filename& name) : impl_(std::make_unique<Impl>()) {
    FS::OpenFile open(name, FS::OpenFile::Read);
    impl_->file = std::move(open.handle());
    int fd = impl_->file.get();
    impl_->channel = dispatch_io_create(DISPATCH_IO_RANDOM, fd, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                                        [fd](int error) {
                                            // On a dispatch thread: report, never throw.
                                            if (error != 0)
                                                std::fprintf(stderr, "[IO] ERROR channel cleanup: %s\n",
                                                             std::strerror(error));
                                            if (::close(fd) != 0)
                                                std::fprintf(stderr, "[IO] ERROR close: %s\n", std::strerror(errno));
                                        });
    if (!impl_->channel) {
        errno = EINVAL;
        throw syscall_error("Could not create I/O channel");
    }
    impl_->file.release();
}

FileReader::~FileReader() = default;
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;

namespace {

std::shared_ptr<Cursor::Impl> checkedCursor(Cursor& cursor, std::uint64_t length) {
    if (length > cursor.size()) throw std::invalid_argument("Read longer than the cursor");
    auto& impl = cursor.impl();
    return std::static_pointer_cast<Cursor::Impl>(impl.shared_from_this());
}

} // namespace

Future<unsigned char*, std::uint64_t> FileReader::read(Cursor& cursor, std::int64_t offset, std::uint64_t length) {
    auto record = checkedCursor(cursor, length);
    record->begin(record->buffer.get(), true);
    auto result = record->promise.get_future();
    impl_->dispatch(record, offset, length);
    return result;
}

// The blocking read runs on the asking thread, straight into the cursor,
// as the record of a read it is: a SoundFont's samples are hundreds of
// megabytes, which a dispatch thread would read into a buffer of its own
// and copy once more, while the asking thread waits anyway.
std::pair<unsigned char*, std::uint64_t> FileReader::sread(Cursor& cursor, std::int64_t offset, std::uint64_t length) {
    auto record = checkedCursor(cursor, length);
    record->begin(record->buffer.get(), false);
    record->signal(true, impl_->readInto(record->data, offset, length, record->count));
    dispatch_semaphore_wait(record->semaphore, DISPATCH_TIME_FOREVER);
    if (record->error != 0) throw readError(record->error);
    return {record->data, record->count};
}

} // namespace IO
} // namespace KRLib::Async
