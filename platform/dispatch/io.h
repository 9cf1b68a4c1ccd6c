#pragma once
// I/O channels over a file descriptor. A read runs on the handler queue and
// delivers its bytes in pieces, in file order, one handler call per piece;
// the last call has done set (with an error number, or 0). The channel does
// not own the descriptor: its cleanup handler, called once the channel is
// released and every read on it has ended, tells the owner it may close it.
#include "platform/dispatch/data.h"
#include "platform/dispatch/object.h"
#include "platform/dispatch/queue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

using dispatch_fd_t = int;
using dispatch_io_type_t = unsigned long;
inline constexpr dispatch_io_type_t DISPATCH_IO_STREAM = 0;
inline constexpr dispatch_io_type_t DISPATCH_IO_RANDOM = 1;
using dispatch_io_close_flags_t = unsigned long;
inline constexpr dispatch_io_close_flags_t DISPATCH_IO_STOP = 1;

using dispatch_io_handler_t = std::function<void(bool done, dispatch_data_t data, int error)>;
using dispatch_io_cleanup_t = std::function<void(int error)>;

struct dispatch_io_s : dispatch_object_s {
    ~dispatch_io_s() override;

    dispatch_fd_t fd = -1;
    dispatch_io_type_t type = DISPATCH_IO_RANDOM;
    dispatch_queue_t cleanupQueue = nullptr;
    dispatch_io_cleanup_t cleanup;
    std::atomic<std::size_t> highWater{128 * 1024};
    std::atomic<bool> closed{false};
    std::atomic<bool> stopped{false};
};
using dispatch_io_t = dispatch_io_s*;

// Only random-access channels are offered (offsets are file positions);
// DISPATCH_IO_STREAM or a negative descriptor gives null.
dispatch_io_t dispatch_io_create(dispatch_io_type_t type, dispatch_fd_t fd, dispatch_queue_t queue,
                                 dispatch_io_cleanup_t cleanup);

// Reads `length` bytes at `offset` (SIZE_MAX: to the end of the file). A
// read reaching the end of the file ends early with error 0; a read on a
// closed channel ends at once with ECANCELED.
void dispatch_io_read(dispatch_io_t channel, std::int64_t offset, std::size_t length,
                      dispatch_queue_t queue, dispatch_io_handler_t handler);

// The descriptor the channel reads; -1 once the channel is closed.
dispatch_fd_t dispatch_io_get_descriptor(dispatch_io_t channel);

// The largest piece a read delivers at once (at least 1).
void dispatch_io_set_high_water(dispatch_io_t channel, std::size_t size);

// No new reads are taken; with DISPATCH_IO_STOP running reads end early
// with ECANCELED.
void dispatch_io_close(dispatch_io_t channel, dispatch_io_close_flags_t flags);
