#pragma once
// A frame's window of its own run as an application-modal window: the
// caller drives the session with processMessages until a status is set.
// Sessions nest; a stop inside nested sessions only records its status.
// UI thread only.
#include <cstdint>
#include <memory>

namespace KRUi {

class Frame;

class ModalSession {
public:
    enum Status : int { Running = 0, Ended = 1, Cancelled = 2 };
    enum ProcessMode : int { NoWait = 0, WaitForEvent = 1 };
    class Impl;

    // Inactive.
    ModalSession() noexcept;
    // Begins a session over the frame's window; the frame must have one.
    explicit ModalSession(Frame& frame);
    ModalSession(ModalSession&& other) noexcept;
    // The old session ends first.
    ModalSession& operator=(ModalSession&& other) noexcept;
    ~ModalSession();

    // "Not active" (runtime_error) without a session.
    Status processMessages(ProcessMode mode);
    void stop(Status status);
    // Until a status is set; true for Ended.
    bool run();
    bool active() const noexcept { return bool(impl_); }

    // Sessions open on this thread.
    static std::uint64_t depth() noexcept;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRUi
