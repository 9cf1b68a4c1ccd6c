// The platform half of a modal session: the application's modal-session
// calls over the frame's window, with a per-thread count of the sessions
// open, so that a stop inside nested sessions only records its status.
#include "ui/modalsession.h"

#include "ui/frame.h"
#include "ui/macos/platformframe.h"

#include "platform/appkit/AppKit.h"

#include <exception>
#include <stdexcept>

namespace KRUi {

void modalNotActive();

namespace {

thread_local std::uint64_t modalDepth = 0;

id modalApp() { return objc::msg<id>(NSApplicationClass(), "sharedApplication"); }

} // namespace

class ModalSession::Impl {
public:
    explicit Impl(std::shared_ptr<PlatformFrame> platform) {
        id window = platform ? platform->window() : nullptr;
        if (!window) throw std::invalid_argument("No window of its own");
        token_ = objc::msg<NSModalSession>(modalApp(), "beginModalSessionForWindow:", window);
        window_ = window;
        parent_ = platform->parentView();
        platform_ = std::move(platform);
        status_ = Running;
        ++modalDepth;
    }

    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    ~Impl() {
        // Ending a session must not fail: a window left modal blocks the host.
        try {
            --modalDepth;
            objc::msg<void>(modalApp(), "endModalSession:", token_);
            // The keys go back to the window the session ran over.
            if (id parentWindow = parent_ ? objc::msg<id>(parent_.get(), "window") : nullptr)
                objc::msg<void>(parentWindow, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
        } catch (...) {
            std::terminate();
        }
    }

    Status processMessages(ProcessMode mode) {
        if (status_ != Running) return status_;
        if (mode == WaitForEvent) {
            id loop = objc::msg<id>(NSRunLoopClass(), "currentRunLoop");
            id limit = objc::msg<id>(loop, "limitDateForMode:", NSModalPanelRunLoopMode);
            id second = objc::msg<id>(NSDateClass(), "dateWithTimeIntervalSinceNow:", 1.0);
            id deadline = limit ? objc::msg<id>(limit, "earlierDate:", second) : second;
            objc::msg<id>(modalApp(), "nextEventMatchingMask:untilDate:inMode:dequeue:", NSUInteger(NSEventMaskAny),
                          deadline, NSModalPanelRunLoopMode, BOOL(NO));
        }
        NSInteger const response = objc::msg<NSInteger>(modalApp(), "runModalSession:", token_);
        // The application aborting the session (a host ending on a signal)
        // cancels it, as its cancel button would.
        if (status_ == Running && response == NSModalResponseAbort) status_ = Cancelled;
        if (status_ == Running && !platform_->window()) status_ = Ended;
        return status_;
    }

    void stop(Status s) {
        status_ = s;
        if (modalDepth > 1) return;
        objc::msg<void>(modalApp(), "stopModalWithCode:",
                        NSInteger(s == Cancelled ? NSModalResponseAbort : NSModalResponseStop));
    }

private:
    NSModalSession token_ = nullptr;
    std::shared_ptr<PlatformFrame> platform_;
    KRLib::Ref<objc_object, KRLib::_NSRelease> window_;
    KRLib::Ref<objc_object, KRLib::_NSRelease> parent_;
    Status status_ = Running;
};

ModalSession::ModalSession() noexcept = default;
ModalSession::ModalSession(ModalSession&& other) noexcept = default;

ModalSession& ModalSession::operator=(ModalSession&& other) noexcept {
    if (this != &other) {
        impl_.reset();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

ModalSession::ModalSession(Frame& frame) : impl_(std::make_unique<Impl>(frame.platformShared())) {}

ModalSession::~ModalSession() = default;

ModalSession::Status ModalSession::processMessages(ProcessMode mode) {
    if (!impl_) modalNotActive();
    return impl_->processMessages(mode);
}

void ModalSession::stop(Status status) {
    if (!impl_) modalNotActive();
    impl_->stop(status);
}

std::uint64_t ModalSession::depth() noexcept { return modalDepth; }

} // namespace KRUi
