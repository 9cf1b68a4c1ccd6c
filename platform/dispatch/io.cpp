/*
 * Runs positioned reads on a file descriptor and hands the bytes to a handler. dispatch_io_read
 * takes a reference on the channel and queues runRead, which allocates, reads and delivers one
 * piece per round. Closing only sets atomic flags: closed is checked when a read is requested,
 * stopped before each piece. When the last reference goes, the destructor queues the cleanup
 * handler.
 */
#include "platform/dispatch/io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <unistd.h>

// The queue is released last because dispatch_async takes its own reference on it, which keeps it
// alive until the cleanup has run.
dispatch_io_s::~dispatch_io_s() {
    if (cleanup) {
        dispatch_async(cleanupQueue, [cleanup = std::move(cleanup)] { cleanup(0); });
    }
    dispatch_release(cleanupQueue);
}

// When null is returned the cleanup handler is dropped without being called, so the descriptor
// remains the caller's concern.
dispatch_io_t dispatch_io_create(dispatch_io_type_t type, dispatch_fd_t fd, dispatch_queue_t queue,
                                 dispatch_io_cleanup_t cleanup) {
    if (type != DISPATCH_IO_RANDOM || fd < 0) return nullptr;
    auto* channel = new dispatch_io_s;
    channel->fd = fd;
    channel->type = type;
    if (!queue) queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    dispatch_retain(queue);
    channel->cleanupQueue = queue;
    channel->cleanup = std::move(cleanup);
    return channel;
}

namespace {

// Reads into one malloc'd piece; returns bytes read, 0 at end of file, or
// -errno.
long readPiece(dispatch_io_t channel, std::int64_t offset, unsigned char* buffer, std::size_t size) {
    for (;;) {
        // A signal may interrupt pread before it has read anything, which is no failure, so the
        // read is tried again.
        ssize_t n = ::pread(channel->fd, buffer, size, off_t(offset));
        if (n >= 0) return long(n);
        if (errno != EINTR) return -long(errno);
    }
}

void runRead(dispatch_io_t channel, std::int64_t offset, std::size_t length,
             const dispatch_io_handler_t& handler) {
    if (offset < 0) {
        handler(true, nullptr, EINVAL);
        return;
    }
    std::size_t left = length;
    while (left > 0) {
        if (channel->stopped.load()) {
            handler(true, nullptr, ECANCELED);
            return;
        }
        // With a length of 300000 and the starting high water of 131072, the pieces are 131072,
        // 131072 and 37856 bytes, and the third has done set.
        std::size_t want = std::min(left, std::max<std::size_t>(1, channel->highWater.load()));
        auto* buffer = static_cast<unsigned char*>(std::malloc(want));
        if (!buffer) {
            handler(true, nullptr, ENOMEM);
            return;
        }
        long n = readPiece(channel, offset, buffer, want);
        if (n <= 0) {
            std::free(buffer);
            if (n < 0) handler(true, nullptr, int(-n));
            else handler(true, dispatch_data_empty, 0);
            return;
        }
        // The data object now owns the malloc'd buffer, also when fewer bytes than wanted were
        // read.
        dispatch_data_t piece = dispatch_data_create(buffer, std::size_t(n), nullptr,
                                                     DISPATCH_DATA_DESTRUCTOR_FREE);
        offset += n;
        // A length of SIZE_MAX is never counted down, so such a read ends only at the end of the
        // file, on an error or when stopped.
        if (length != SIZE_MAX) left -= std::size_t(n);
        handler(left == 0, piece, 0);
        // The handler only borrows the piece and must retain it to use it after returning.
        dispatch_release(piece);
    }
    // The loop did not run for a zero length, yet the handler is still owed its one done call.
    if (length == 0) handler(true, dispatch_data_empty, 0);
}

} // namespace

void dispatch_io_read(dispatch_io_t channel, std::int64_t offset, std::size_t length,
                      dispatch_queue_t queue, dispatch_io_handler_t handler) {
    if (channel->closed.load()) {
        dispatch_async(queue, [handler = std::move(handler)] { handler(true, nullptr, ECANCELED); });
        return;
    }
    // The read holds the channel, so its descriptor stays open until the
    // last read has ended, even when the owner lets go of the channel.
    dispatch_retain(channel);
    dispatch_async(queue, [channel, offset, length, handler = std::move(handler)] {
        // Releasing in a destructor gives the reference back even if the handler throws.
        struct Release {
            dispatch_io_t channel;
            ~Release() { dispatch_release(channel); }
        } release{channel};
        runRead(channel, offset, length, handler);
    });
}

dispatch_fd_t dispatch_io_get_descriptor(dispatch_io_t channel) {
    return channel->closed.load() ? -1 : channel->fd;
}

void dispatch_io_set_high_water(dispatch_io_t channel, std::size_t size) {
    // Running reads pick up the new size at their next piece.
    channel->highWater.store(std::max<std::size_t>(1, size));
}

void dispatch_io_close(dispatch_io_t channel, dispatch_io_close_flags_t flags) {
    if (flags & DISPATCH_IO_STOP) channel->stopped.store(true);
    channel->closed.store(true);
}
