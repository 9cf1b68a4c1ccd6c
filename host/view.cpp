#include "host/view.h"

#include "host/live.h"
#include "host/status.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/scrollview.h"
#include "platform/appkit/x11.h"
#include "platform/imageio/ImageIO.h"
#include "tools/cli/output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace qxhost {

namespace {

// What the view factory protocol ("AUCocoaUIBase") promises.
constexpr const char* viewSelector = "uiViewForAudioUnit:withSize:";
constexpr const char* viewEncoding = "@@:^{ComponentInstanceRecord=[1q]}{CGSize=dd}";
// Long enough for any window to appear on a display that works.
constexpr double showPatience = 20;

std::string viewText(CFStringRef s) {
    if (!s) return {};
    CFIndex n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(s, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string viewPath(CFURLRef url) {
    char buffer[4096] = {};
    if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer)) return {};
    return buffer;
}

// The view information: the bundle and the first view class it names.
struct ViewClass {
    std::string bundle, name;
};

ViewClass viewClassOf(AudioUnit unit) {
    UInt32 size = 0;
    check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &size, nullptr),
          "AudioUnitGetPropertyInfo(CocoaUI)");
    if (size < sizeof(AudioUnitCocoaViewInfo)) throw std::runtime_error("The Cocoa view information names no class");
    std::vector<unsigned char> storage(size);
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, storage.data(), &size),
          "AudioUnitGetProperty(CocoaUI)");
    auto* info = reinterpret_cast<AudioUnitCocoaViewInfo*>(storage.data());
    const std::size_t classes = (size - sizeof(CFURLRef)) / sizeof(CFStringRef);
    ViewClass out{viewPath(info->mCocoaAUViewBundleLocation), viewText(info->mCocoaAUViewClass[0])};
    if (info->mCocoaAUViewBundleLocation) CFRelease(info->mCocoaAUViewBundleLocation);
    for (std::size_t i = 0; i < classes; ++i)
        if (info->mCocoaAUViewClass[i]) CFRelease(info->mCocoaAUViewClass[i]);
    return out;
}

// Asks an object of the factory class for the instance's view (retained
// for the caller; nil when the plug-in has none).
id makeView(ViewClass const& vc, AudioUnit unit, Options const& o) {
    if (vc.bundle.empty() || !std::filesystem::is_directory(vc.bundle))
        throw std::runtime_error("The view bundle is missing: '" + vc.bundle + "'");
    // The bundle's module is loaded already: its classes are known by name.
    Class cls = objc_getClass(vc.name.c_str());
    if (!cls) throw std::runtime_error("The bundle has no view class " + vc.name);
    SEL sel = sel_registerName(viewSelector);
    if (!class_respondsToSelector(cls, sel)) throw std::runtime_error("The class " + vc.name + " makes no views");
    id factory = objc::msg<id>(cls, "new");
    const char* types = nullptr;
    IMP imp = objc_msgLookup(factory, sel, &types);
    if (!imp || !objc::sameEncoding(types, viewEncoding)) {
        objc_release(factory);
        throw std::runtime_error("The class " + vc.name + " has a view method of another kind");
    }
    id view = reinterpret_cast<id (*)(id, SEL, AudioUnit, CGSize)>(imp)(factory, sel, unit, CGSize{o.width, o.height});
    if (view) objc_retain(view);
    objc_release(factory);
    return view;
}

std::vector<std::uint8_t> pngBytes(CGImageRef image) {
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
    CGImageDestinationRef dest = data ? CGImageDestinationCreateWithData(data, kUTTypePNG, 1, nullptr) : nullptr;
    if (!dest) {
        if (data) CFRelease(data);
        throw std::runtime_error("Cannot make a PNG image");
    }
    CGImageDestinationAddImage(dest, image, nullptr);
    const bool ok = CGImageDestinationFinalize(dest);
    CFRelease(dest);
    std::vector<std::uint8_t> out;
    if (ok) out.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    CFRelease(data);
    if (!ok || out.empty()) throw std::runtime_error("Cannot make a PNG image");
    return out;
}

// SIGINT and SIGTERM while the window is up close it as the user would:
// what the host writes at the close is written (a take played live is kept
// when the terminal's Ctrl+C ends the host). A modal loop of the plug-in's
// (an open panel, an alert, a dialog of its own) is ended first, as its
// cancel button would end it, so that the host's loop comes round to the
// close. Should it still not (a plug-in that loops on its own), the process
// ends a little later as the signal would have ended it; a second signal
// ends it at once.
std::atomic<bool> interrupted{false};
std::atomic<int> interruptedBy{0}; // the signal's number
constexpr unsigned closePatience = 10; // seconds
// How often the host's own loop looks at the window's close, the render's
// end and a signal, and at the window's room on the screen. Every wake of
// an idle window costs more than what it looks at.
constexpr double lookEvery = 1.0; // seconds
// The pipe's end the signal handler writes to, to wake the main thread.
int signalWake = -1;

void interrupt(int signal) {
    if (!interrupted.load()) interruptedBy.store(signal);
    if (interrupted.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    ::alarm(closePatience);
    const int saved = errno;
    const char one = 1;
    [[maybe_unused]] const ssize_t n = signalWake >= 0 ? ::write(signalWake, &one, 1) : 0;
    errno = saved;
}

// The close on a signal, in every mode a modal loop runs in, with no timer:
// an idle window does not wake for it. The signal writes to a pipe the run
// loop watches, so that the loop comes round; before it waits again the
// innermost modal session ends, a round later the one it ran in.
class CloseOnSignals {
public:
    CloseOnSignals() {
        interrupted.store(false);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Cannot make a pipe for the signals");
        signalWake = ends[1];
        CFFileDescriptorContext fdContext{};
        pipe_ = CFFileDescriptorCreate(nullptr, ends[0], true, &drain, &fdContext);
        CFFileDescriptorEnableCallBacks(pipe_, kCFFileDescriptorReadCallBack);
        pipeSource_ = CFFileDescriptorCreateRunLoopSource(nullptr, pipe_, 0);
        CFRunLoopAddSource(CFRunLoopGetMain(), pipeSource_, kCFRunLoopCommonModes);
        observer_ = CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, true, 0,
                                            &endModalAfterSignal, nullptr);
        CFRunLoopAddObserver(CFRunLoopGetMain(), observer_, kCFRunLoopCommonModes);
        struct sigaction action {};
        action.sa_handler = &interrupt;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(signals_); ++i) sigaction(signals_[i], &action, &old_[i]);
    }
    ~CloseOnSignals() {
        for (std::size_t i = 0; i < std::size(signals_); ++i) sigaction(signals_[i], &old_[i], nullptr);
        // The loop saw the signal: the close goes on however long it takes.
        if (interrupted.load()) ::alarm(0);
        CFRunLoopObserverInvalidate(observer_);
        CFRelease(observer_);
        CFRunLoopSourceInvalidate(pipeSource_);
        CFRelease(pipeSource_);
        CFFileDescriptorInvalidate(pipe_);
        CFRelease(pipe_);
        ::close(std::exchange(signalWake, -1));
    }
    CloseOnSignals(CloseOnSignals const&) = delete;
    CloseOnSignals& operator=(CloseOnSignals const&) = delete;

private:
    static void drain(CFFileDescriptorRef pipe, CFOptionFlags, void*) {
        char bytes[16];
        while (::read(CFFileDescriptorGetNativeDescriptor(pipe), bytes, sizeof bytes) > 0) {
        }
        CFFileDescriptorEnableCallBacks(pipe, kCFFileDescriptorReadCallBack);
        // An empty event ends the loop's wait for events, so that the host
        // looks at the signal now, not at its next round.
        id wake = appkit::makeEvent(appkit::EventRecord{});
        objc::msg<void>(objc::msg<id>(NSApplicationClass(), "sharedApplication"), "postEvent:atStart:", wake, BOOL(NO));
        objc_release(wake);
    }
    static void endModalAfterSignal(CFRunLoopObserverRef, CFRunLoopActivity, void*) {
        if (!interrupted.load()) return;
        id app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
        if (objc::msg<id>(app, "modalWindow")) objc::msg<void>(app, "abortModal");
    }

    static constexpr int signals_[] = {SIGINT, SIGTERM};
    struct sigaction old_[2] {};
    CFFileDescriptorRef pipe_ = nullptr;
    CFRunLoopSourceRef pipeSource_ = nullptr;
    CFRunLoopObserverRef observer_ = nullptr;
};

// What hears the frame notification of the plug-in's view for its window,
// and the close of the window itself.
Class viewWatchClass() {
    static Class const cls = [] {
        Class c = objc_allocateClassPair(NSObjectClass(), "QXHostViewWatch", 0);
        class_addIvar(c, "_moved", sizeof(bool*), alignof(bool*), "^B");
        class_addIvar(c, "_closing", sizeof(bool*), alignof(bool*), "^B");
        const auto moved = +[](id self, SEL, id) {
            static std::ptrdiff_t const at = ivar_getOffset(class_getInstanceVariable(viewWatchClass(), "_moved"));
            if (bool* flag = *reinterpret_cast<bool**>(reinterpret_cast<char*>(self) + at)) *flag = true;
        };
        const auto closing = +[](id self, SEL, id) {
            static std::ptrdiff_t const at = ivar_getOffset(class_getInstanceVariable(viewWatchClass(), "_closing"));
            if (bool* flag = *reinterpret_cast<bool**>(reinterpret_cast<char*>(self) + at)) *flag = true;
        };
        class_addMethod(c, sel_registerName("viewFrameDidChange:"), reinterpret_cast<IMP>(moved),
                        objc::signature<void, id, SEL, id>().c_str());
        class_addMethod(c, sel_registerName("windowWillClose:"), reinterpret_cast<IMP>(closing),
                        objc::signature<void, id, SEL, id>().c_str());
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

void setWatched(id watch, char const* name, bool* flag) {
    *reinterpret_cast<bool**>(reinterpret_cast<char*>(watch) +
                              ivar_getOffset(class_getInstanceVariable(viewWatchClass(), name))) = flag;
}

} // namespace

ViewWindow::ViewWindow(AudioUnit unit, std::string const& title, CGSize offered) {
    objc::AutoreleasePool pool;
    appkit::sharedApplication();
    Options o;
    o.width = offered.width;
    o.height = offered.height;
    view_ = makeView(viewClassOf(unit), unit, o);
    if (!view_) throw std::runtime_error("The plug-in gave no view");
    const NSRect frame = objc::msg<NSRect>(view_, "frame");
    if (frame.size.width < 1 || frame.size.height < 1) {
        objc_release(view_);
        throw std::runtime_error("The plug-in's view has no size");
    }
    window_ = objc::msg<id>(class_createInstance(NSWindowClass(), 0), "initWithContentRect:styleMask:backing:defer:",
                            NSMakeRect(0, 0, frame.size.width, frame.size.height),
                            NSUInteger(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable),
                            NSUInteger(NSBackingStoreBuffered), BOOL(NO));
    objc::msg<void>(window_, "setReleasedWhenClosed:", BOOL(NO));
    CFStringRef cfTitle = CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8);
    objc::msg<void>(window_, "setTitle:", CFBridgingId(cfTitle));
    if (cfTitle) CFRelease(cfTitle);
    scroll_ = objc::msg<id>(class_createInstance(NSScrollViewClass(), 0), "initWithFrame:",
                            NSMakeRect(0, 0, frame.size.width, frame.size.height));
    objc::msg<void>(window_, "setContentView:", scroll_);
    objc::msg<void>(scroll_, "setDocumentView:", view_);
    objc::msg<void>(window_, "center");
    followView();
    watch_ = objc::msg<id>(viewWatchClass(), "new");
    setWatched(watch_, "_moved", &moved_);
    setWatched(watch_, "_closing", &windowClosed_);
    id const center = objc::msg<id>(NSNotificationCenterClass(), "defaultCenter");
    objc::msg<void>(center, "addObserver:selector:name:object:", watch_, sel_registerName("viewFrameDidChange:"),
                    NSViewFrameDidChangeNotification, view_);
    // The window's session ends with its close alone (the user's, through
    // the window manager): a window that is only hidden for a while (a
    // dialog's end, a window manager's minimising) is still the user's.
    objc::msg<void>(center, "addObserver:selector:name:object:", watch_, sel_registerName("windowWillClose:"),
                    NSWindowWillCloseNotification, window_);
    // Before the display pass (order 0): the window paints at its new size.
    CFRunLoopObserverContext context{0, this, nullptr, nullptr, nullptr};
    follower_ = CFRunLoopObserverCreate(
        nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, true, -1,
        +[](CFRunLoopObserverRef, CFRunLoopActivity, void* info) {
            auto* self = static_cast<ViewWindow*>(info);
            if (std::exchange(self->moved_, false)) self->followView();
        },
        &context);
    CFRunLoopAddObserver(CFRunLoopGetMain(), follower_, kCFRunLoopCommonModes);
    objc::msg<void>(window_, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
}

ViewWindow::~ViewWindow() {
    close();
    objc_release(window_);
    objc_release(scroll_);
    objc_release(view_);
}

bool ViewWindow::open() const { return !closed_ && !windowClosed_; }

void ViewWindow::keepShown() {
    if (!open() || objc::msg<BOOL>(window_, "isVisible")) return;
    // Not while a dialog holds the user: it stands over the window, which
    // comes back with the session's end.
    if (objc::msg<id>(objc::msg<id>(NSApplicationClass(), "sharedApplication"), "modalWindow")) return;
    objc::msg<void>(window_, "orderFront:", static_cast<id>(nullptr));
}

ViewWindow::Picture ViewWindow::picture() const {
    CGImageRef image = appkit::copyWindowImage(window_);
    if (!image) throw std::runtime_error("The window has no image");
    try {
        Picture out{pngBytes(image), CGImageGetWidth(image), CGImageGetHeight(image)};
        CGImageRelease(image);
        return out;
    } catch (...) {
        CGImageRelease(image);
        throw;
    }
}

void ViewWindow::followView() {
    if (closed_) return;
    const NSRect view = objc::msg<NSRect>(view_, "frame");
    if (view.size.width < 1 || view.size.height < 1) return;
    id const screen = objc::msg<id>(window_, "screen");
    const Followed now{view, objc::msg<NSRect>(window_, "frame"),
                       screen ? objc::msg<NSRect>(screen, "visibleFrame") : NSRect{}};
    if (followed_ && NSEqualRects(now.view, followed_->view) && NSEqualRects(now.window, followed_->window) &&
        NSEqualRects(now.screen, followed_->screen))
        return;
    const NSRect content = objc::msg<NSRect>(window_, "contentRectForFrameRect:", now.window);
    // The view's size with the window's top edge where it is, as much of it
    // as the screen has room for; an axis that is cut short takes a scroll
    // bar, which the other axis makes room for where it can.
    const auto fit = [&](NSSize size) {
        NSRect rect = content;
        rect.size = size;
        rect.origin.y = content.origin.y + content.size.height - size.height;
        return objc::msg<NSRect>(
            window_, "contentRectForFrameRect:",
            objc::msg<NSRect>(window_, "constrainFrameRect:toScreen:",
                              objc::msg<NSRect>(window_, "frameRectForContentRect:", rect), screen));
    };
    NSSize wanted = view.size;
    NSRect fitted = fit(wanted);
    if (fitted.size.height < wanted.height) wanted.width += kQXScrollerWidth;
    if (fitted.size.width < view.size.width) wanted.height += kQXScrollerWidth;
    fitted = fit(wanted);
    if (fitted.size.width != content.size.width || fitted.size.height != content.size.height)
        objc::msg<void>(window_, "setFrame:display:", objc::msg<NSRect>(window_, "frameRectForContentRect:", fitted),
                        BOOL(YES));
    objc::msg<void>(scroll_, "tile");
    followed_ = Followed{objc::msg<NSRect>(view_, "frame"), objc::msg<NSRect>(window_, "frame"), now.screen};
}

void ViewWindow::close() {
    if (std::exchange(closed_, true)) return;
    objc::AutoreleasePool pool;
    objc::msg<void>(objc::msg<id>(NSNotificationCenterClass(), "defaultCenter"), "removeObserver:", watch_);
    objc_release(std::exchange(watch_, nullptr));
    CFRunLoopObserverInvalidate(follower_);
    CFRelease(std::exchange(follower_, nullptr));
    objc::msg<void>(scroll_, "setDocumentView:", static_cast<id>(nullptr));
    // A window the user closed is closed already; closing again does nothing.
    objc::msg<void>(window_, "close");
}

void showView(Session& session, HostBundle const& bundle, Options const& o) {
    std::optional<QXCli::Output> png, take, midiFile, stateFile;
    if (!o.output.empty()) png.emplace(o.output);
    if (!o.record.empty()) take.emplace(o.record);
    if (!o.midiOut.empty()) midiFile.emplace(o.midiOut);
    if (!o.stateOut.empty()) stateFile.emplace(o.stateOut);
    // A window on the display without a length stays up until the user
    // closes it, and the instance plays all the while, as in a workstation;
    // one asked for its image alone (-o VIEW.png) closes once it has shown
    // it, as it always did. A window off the display plays for --seconds,
    // or for what the options give to play; without either it is only
    // looked at.
    const bool used = o.output.empty() || !o.record.empty() || !o.stateOut.empty() || !o.midiIn.empty();
    const bool untilClosed = o.x11 && !o.seconds && used;
    const bool media = !o.midi.empty() || !o.notes.empty() || !o.input.empty() || !o.midiOut.empty() ||
                       !o.midiIn.empty() || !o.record.empty();
    const bool live = untilClosed || (o.seconds && *o.seconds > 0) || media;
    // The instance is set up and its state restored before its view opens.
    std::optional<LiveHost> host;
    if (live) host.emplace(session, o, untilClosed ? Session::Playback::Use::Endless : Session::Playback::Use::Live);
    else if (!o.stateIn.empty()) session.restoreState(o.stateIn);
    objc::AutoreleasePool pool;
    if (o.x11 && !appkit::x11::connect()) throw std::runtime_error("Cannot open the X display");
    if (o.x11) bundle.reportInWindows();
    std::optional<CloseOnSignals> signals;
    if (host) signals.emplace();
    ViewWindow shown(session.unit(), bundle.name(), CGSize{o.width, o.height});

    // What was asked for, staged and put in place; the image when it was
    // taken.
    const auto write = [&](std::optional<ViewWindow::Picture> const& image) {
        if (png && image) png->stage(image->png);
        if (take) take->stage(host->recording());
        if (midiFile) midiFile->stage(host->playback().midi());
        if (stateFile) stateFile->stage(session.stateBytes());
        for (auto* out : {&png, &take, &midiFile, &stateFile})
            if (*out && (out != &png || image)) (*out)->commit();
        // Said where it does not run into an output sent to standard output.
        std::FILE* said = stdout;
        for (std::string const* path : {&o.output, &o.record, &o.midiOut, &o.stateOut})
            if (QXCli::isStandardOutput(*path)) said = stderr;
        if (png && image) std::fprintf(said, "Wrote %s: %zu x %zu\n", o.output.c_str(), image->width, image->height);
        if (take) std::fprintf(said, "Wrote %s\n", o.record.c_str());
        if (stateFile) std::fprintf(said, "Wrote %s\n", o.stateOut.c_str());
        std::fflush(said);
    };
    // A display that goes away ends the process; the take and the state are
    // written first, from the instance as it is (its window, on the lost
    // display, is left alone).
    std::optional<appkit::x11::LastWords> lastWords;
    if (o.x11)
        lastWords.emplace([&] {
            try {
                if (host) host->stop();
                write(std::nullopt);
            } catch (std::exception const& e) {
                std::fprintf(stderr, "qxhost: %s\n", e.what());
            }
        });

    // The host's event loop: what is queued goes out, the window paints.
    // The window takes the user's clicks before it has painted whole (an
    // editor that keeps drawing may seldom be), so a dialog may come up
    // while the host still waits for it to show: the signals close it from
    // the time it can first be seen.
    appkit::Driver loop;
    loop.flush();
    if (o.x11 &&
        !loop.runUntil([&] { return appkit::x11::shown(shown.window()) || interrupted.load(); }, showPatience))
        throw std::runtime_error("The window did not show on the X display");
    if (host) {
        const auto over = [&] {
            shown.keepShown();
            shown.followView();
            return !shown.open() || host->done() || interrupted.load();
        };
        host->start();
        if (untilClosed) {
            while (!over()) loop.runUntil(over, 3600, nullptr, lookEvery);
        } else {
            // The window's seconds, or the render's own length.
            Session::Playback& playback = host->playback();
            loop.runUntil(over, double(playback.frames()) / playback.rate() + showPatience, nullptr, lookEvery);
        }

        host->stop();
        loop.flush();
        std::fputs(host->report().c_str(), stderr);
        // What ended a window that stays until it is closed: the person, or
        // a signal (Ctrl+C, or a program that ends the host's process group).
        if (untilClosed && interrupted.load())
            std::fprintf(stderr, "qxhost: ended by %s\n", interruptedBy.load() == SIGINT ? "SIGINT" : "SIGTERM");
        else if (untilClosed && !shown.open())
            std::fputs("qxhost: the window was closed\n", stderr);
        signals.reset();
    }

    // The image is the window's last drawing; the state is the instance's
    // once its editor closed with the window, as a host saves it.
    std::optional<ViewWindow::Picture> image;
    if (png) image = shown.picture();
    shown.close();
    loop.flush();
    lastWords.reset();
    write(image);
    if (host && !host->cardFailure().empty())
        throw std::runtime_error("The sound card stopped while playing: " + host->cardFailure());
}

} // namespace qxhost
