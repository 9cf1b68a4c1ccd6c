// NSApplication: the window list and key window, the event queue woken by
// a run-loop source, the display of windows before the loop waits, and
// modal sessions.
#include "platform/appkit/event.h"
#include "platform/appkit/view_impl.h"
#include "platform/appkit/window_impl.h"
#include "platform/appkit/x11.h"
#include "platform/pasteboard/dragging.h"

#include <algorithm>
#include <deque>

extern "C" {
// Null until sharedApplication first runs, which sets it before installing the loop hooks.
id NSApp = nullptr;
}

// One modal session, made by beginSession and deleted by endSession. The NSModalSession token is
// its address, so a token must not be used after its session ends.
struct QXModalSession {
    appkit::Strong window;
    NSModalResponse response = NSModalResponseContinue;
};

namespace appkit {
namespace {

// The state that the functions of this file share. The window lists and `key` hold bare pointers,
// so windowGone has to run before a window's memory goes away; queued events are retained.
struct AppState {
    std::vector<id> windows; // on screen, frontmost first; not retained
    std::vector<id> all;     // every live window; not retained
    id key = nullptr;
    std::deque<Strong> queue;
    std::vector<QXModalSession*> sessions; // innermost last
    CFRunLoopSourceRef source = nullptr;
    CFRunLoopObserverRef observer = nullptr;
    bool running = false;
    bool stopRequested = false;
    WindowServer* server = nullptr;
    // Holds the array last returned by windowsArray, whose callers only borrow it.
    Strong windowsArray;
};

AppState& app() {
    static AppState* s = new AppState; // lives for the process
    return *s;
}

void noteAlive(id window) {
    auto& a = app().all;
    if (std::find(a.begin(), a.end(), window) == a.end()) a.push_back(window);
}

void displayBeforeWaiting(CFRunLoopObserverRef, CFRunLoopActivity, void*) { displayWindows(); }

void installLoopHooks() {
    auto& a = app();
    if (a.source) return;
    CFRunLoopSourceContext ctx{};
    // Handling this source is enough to make CFRunLoopRunInMode return in nextEvent, which then
    // searches the queue again.
    ctx.perform = [](void*) {}; // the fetch loop looks at the queue
    a.source = CFRunLoopSourceCreate(nullptr, 0, &ctx);
    CFRunLoopRef main = CFRunLoopGetMain();
    // Both modes must be common ones: the source and observer are added to the common modes, and
    // without this a modal or tracking loop would neither wake for posted events nor draw windows.
    CFRunLoopAddCommonMode(main, NSModalPanelRunLoopMode);
    CFRunLoopAddCommonMode(main, NSEventTrackingRunLoopMode);
    CFRunLoopAddSource(main, a.source, kCFRunLoopCommonModes);
    // Repeats for the life of the loop. The exit activity also covers a run that returns without
    // ever waiting.
    a.observer = CFRunLoopObserverCreate(nullptr, kCFRunLoopBeforeWaiting | kCFRunLoopExit, true, 0,
                                         displayBeforeWaiting, nullptr);
    CFRunLoopAddObserver(main, a.observer, kCFRunLoopCommonModes);
}

bool matches(id event, NSUInteger mask) {
    return (mask & NSEventMaskFromType(eventRecord(event).type)) != 0;
}

// Finds the oldest event that matches the mask; those skipped keep their places. The event is
// retained before the erase drops the queue's reference, and the caller gets it autoreleased.
id takeEvent(NSUInteger mask, bool dequeue) {
    auto& q = app().queue;
    for (auto it = q.begin(); it != q.end(); ++it)
        if (matches(it->get(), mask)) {
            id e = it->get();
            objc_retain(e);
            if (dequeue) q.erase(it);
            return objc_autorelease(e);
        }
    return nullptr;
}

// Searches the queue, runs the loop until a source is handled or time runs out, and searches
// again. A null date counts as long past, so the loop gets one pass with a zero timeout.
id nextEvent(id, SEL, NSUInteger mask, id date, CFStringRef mode, BOOL dequeue) {
    installLoopHooks();
    const double until = date ? objc::msg<double>(date, "timeIntervalSinceReferenceDate") : 0;
    for (;;) {
        if (id e = takeEvent(mask, dequeue)) return e;
        const double left = until - CFAbsoluteTimeGetCurrent();
        const auto r = CFRunLoopRunInMode(mode ? mode : kCFRunLoopDefaultMode, std::max(0.0, left), true);
        if (id e = takeEvent(mask, dequeue)) return e;
        // Stopped is how stop: gets through to runApp; finished means the mode has no source or
        // timer left to wait for.
        if (r == kCFRunLoopRunStopped || r == kCFRunLoopRunFinished) return nullptr;
        if (left <= 0 || CFAbsoluteTimeGetCurrent() >= until) return nullptr;
    }
}

bool isInputEvent(NSEventType t) {
    switch (t) {
    case NSEventTypeApplicationDefined:
    case NSEventTypePeriodic:
    case NSEventTypeAppKitDefined:
    case NSEventTypeSystemDefined:
        return false;
    default:
        return true;
    }
}

// The pointer and modifier state is taken over first, so it stays current even when a modal
// session drops the event. With a modal window at level 8, input for a menu at 101 passes, while a
// window at 0 gets it only if its parent is the modal window.
void sendEvent(id, SEL, id event) {
    if (!event) return;
    takeInputState(event);
    auto const& r = eventRecord(event);
    id window = r.window;
    // A modal session lets input reach its window (and the windows above it,
    // such as its menus and tooltips) only.
    auto const& s = app().sessions;
    if (!s.empty() && window && isInputEvent(r.type)) {
        id modal = s.back()->window.get();
        if (window != modal && windowOf(window).level <= windowOf(modal).level && windowOf(window).parent != modal) return;
    }
    // A drag may start while the event is handled: it starts from this one.
    dragging::EventScope handling(dragging::MouseEvent{r.type, r.location});
    if (window) objc::msg<void>(window, "sendEvent:", event);
}

QXModalSession* sessionOf(NSModalSession s) { return static_cast<QXModalSession*>(s); }

// The session is pushed before the window is shown, so code that runs while it becomes key already
// finds it modal.
NSModalSession beginSession(id, SEL, id window) {
    auto* session = new QXModalSession;
    session->window.reset(window);
    app().sessions.push_back(session);
    if (auto* server = windowServer()) server->modalChanged(window, true);
    objc::msg<void>(window, "makeKeyAndOrderFront:", static_cast<id>(nullptr));
    return session;
}

NSInteger runSession(id self, SEL, NSModalSession token) {
    QXModalSession* session = sessionOf(token);
    if (!session) return NSModalResponseAbort;
    objc::AutoreleasePool pool;
    // One round: what is due runs, queued events go out, nothing waits.
    CFRunLoopRunInMode(NSModalPanelRunLoopMode, 0, false);
    // The response is checked before each event, so events queued behind the one that stopped the
    // session stay for the loop outside.
    while (session->response == NSModalResponseContinue) {
        id e = takeEvent(NSEventMaskAny, true);
        if (!e) break;
        sendEvent(self, nullptr, e);
    }
    displayWindows();
    return session->response;
}

// Erases the session wherever it stands in the stack, not just at the top, and tells the server
// while its window is still retained.
void endSession(id, SEL, NSModalSession token) {
    QXModalSession* session = sessionOf(token);
    auto& s = app().sessions;
    s.erase(std::remove(s.begin(), s.end(), session), s.end());
    if (auto* server = windowServer()) server->modalChanged(session->window.get(), false);
    delete session;
}

// Ends only the innermost session, and only by recording the code: the session stays on the stack
// until endSession removes it. Without a session it does nothing.
void stopModalWithCode(id, SEL, NSInteger code) {
    auto& s = app().sessions;
    if (s.empty()) return;
    s.back()->response = code;
    // A stop from a timer must end a wait for events: an empty event wakes it.
    EventRecord r;
    r.type = NSEventTypeApplicationDefined;
    id e = makeEvent(r);
    app().queue.emplace_back(e);
    objc_release(e);
    signalEventSource();
}

// Alternates rounds that don't wait with a wait for the next event. That wait leaves the event in
// the queue, because runSession has to take and send it in the next round.
NSInteger runModalForWindow(id self, SEL, id window) {
    QXModalSession* session = sessionOf(beginSession(self, nullptr, window));
    NSInteger r = NSModalResponseContinue;
    while ((r = runSession(self, nullptr, session)) == NSModalResponseContinue) {
        objc::AutoreleasePool pool;
        // Waits for the next event or timer of the modal mode.
        nextEvent(self, nullptr, NSEventMaskAny, objc::msg<id>(NSDateClass(), "distantFuture"), NSModalPanelRunLoopMode,
                  NO);
        // A window that was hidden without a stop would keep this loop waiting for good, so it
        // ends with NSModalResponseAbort.
        if (!objc::msg<BOOL>(window, "isVisible") && session->response == NSModalResponseContinue) {
            r = NSModalResponseAbort;
            break;
        }
    }
    endSession(self, nullptr, session);
    return r;
}

void runApp(id self, SEL) {
    auto& a = app();
    a.running = true;
    // Cleared on entry, so a stop: sent before the run has no effect on it.
    a.stopRequested = false;
    while (!a.stopRequested) {
        objc::AutoreleasePool pool;
        id e = nextEvent(self, nullptr, NSEventMaskAny, objc::msg<id>(NSDateClass(), "distantFuture"),
                         kCFRunLoopDefaultMode, YES);
        // A null event alone doesn't end the run, since a stopped loop gives one too; the run ends
        // here only if no timer is pending and the queue is empty.
        if (e) sendEvent(self, nullptr, e);
        else if (CFRunLoopGetNextTimerFireDate(CFRunLoopGetCurrent(), kCFRunLoopDefaultMode) == 0 && a.queue.empty())
            break; // nothing left that could ever wake the loop
    }
    a.running = false;
}

CFArrayRef windowsArray(id, SEL) {
    CFMutableArrayRef arr = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (id w : app().all) CFArrayAppendValue(arr, w);
    // This reference keeps the array alive past the release below, until the next call replaces
    // it.
    app().windowsArray.reset(CFBridgingId(arr));
    CFRelease(arr);
    return arr;
}

// Methods are added between allocating and registering the class; sharedApplication goes on its
// metaclass through addClassMethod.
Class makeApplication() {
    Class cls = objc_allocateClassPair(NSResponderClass(), "NSApplication", 0);
    addClassMethod(cls, "sharedApplication", +[](id, SEL) -> id { return sharedApplication(); });
    addMethod(cls, "keyWindow", +[](id, SEL) -> id { return app().key; });
    addMethod(cls, "mainWindow", +[](id, SEL) -> id { return app().key; });
    addMethod(cls, "modalWindow", +[](id, SEL) -> id {
        return app().sessions.empty() ? nullptr : app().sessions.back()->window.get();
    });
    addMethod(cls, "windows", windowsArray);
    addMethod(cls, "nextEventMatchingMask:untilDate:inMode:dequeue:", nextEvent);
    addMethod(cls, "postEvent:atStart:", +[](id, SEL, id event, BOOL atStart) {
        if (!event) return;
        installLoopHooks();
        if (atStart) app().queue.emplace_front(event);
        else app().queue.emplace_back(event);
        signalEventSource();
    });
    addMethod(cls, "sendEvent:", sendEvent);
    addMethod(cls, "run", runApp);
    // The flag alone would not end a wait. Stopping the main loop makes nextEvent return null, and
    // runApp then sees the flag.
    addMethod(cls, "stop:", +[](id, SEL, id) {
        app().stopRequested = true;
        CFRunLoopStop(CFRunLoopGetMain());
    });
    addMethod(cls, "isRunning", +[](id, SEL) -> BOOL { return app().running; });
    addMethod(cls, "runModalForWindow:", runModalForWindow);
    addMethod(cls, "stopModal", +[](id self, SEL) { stopModalWithCode(self, nullptr, NSModalResponseStop); });
    addMethod(cls, "stopModalWithCode:", stopModalWithCode);
    addMethod(cls, "abortModal", +[](id self, SEL) { stopModalWithCode(self, nullptr, NSModalResponseAbort); });
    addMethod(cls, "beginModalSessionForWindow:", beginSession);
    addMethod(cls, "runModalSession:", runSession);
    addMethod(cls, "endModalSession:", endSession);
    addMethod(cls, "updateWindows", +[](id, SEL) { displayWindows(); });
    objc_registerClassPair(cls);
    return cls;
}

} // namespace

void takeInputState(id event) {
    auto const& r = eventRecord(event);
    if (!r.carriesState) return;
    inputState().mouseLocation = r.screenLocation;
    inputState().pressedMouseButtons = r.pressedMouseButtons;
    inputState().modifierFlags = r.modifierFlags;
}

// Signalling only marks the source as ready; a sleeping loop needs the wake-up as well to notice
// it.
void signalEventSource() {
    installLoopHooks();
    CFRunLoopSourceSignal(app().source);
    CFRunLoopWakeUp(CFRunLoopGetMain());
}

id sharedApplication() {
    static id shared = [] {
        id a = class_createInstance(NSApplicationClass(), 0);
        NSApp = a;
        installLoopHooks();
        return a;
    }();
    // Once, and only after the application exists: connecting shows the
    // windows through it.
    x11::connectFromEnvironment();
    return shared;
}

// A copy, so callers can go through it while windows are reordered.
std::vector<id> orderedWindows() { return app().windows; }

void windowOrderedIn(id window) {
    noteAlive(window);
    auto& w = app().windows;
    w.erase(std::remove(w.begin(), w.end(), window), w.end());
    // Higher levels stay in front.
    auto it = std::find_if(w.begin(), w.end(), [&](id o) { return windowOf(o).level <= windowOf(window).level; });
    w.insert(it, window);
}

// The window leaves the list before a successor is sought, so it can't be chosen itself. Key
// status passes to the frontmost window that accepts it, or to none.
void windowOrderedOut(id window) {
    auto& w = app().windows;
    w.erase(std::remove(w.begin(), w.end(), window), w.end());
    if (app().key == window) {
        id next = nullptr;
        for (id o : w)
            if (objc::msg<BOOL>(o, "canBecomeKeyWindow")) {
                next = o;
                break;
            }
        makeKey(next);
    }
}

// Removes each bare pointer to the window held here. Its queued events go too, since sendEvent
// would otherwise message a window that no longer exists.
void windowGone(id window) {
    windowOrderedOut(window);
    auto& a = app().all;
    a.erase(std::remove(a.begin(), a.end(), window), a.end());
    auto& q = app().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [&](Strong const& e) { return eventRecord(e.get()).window == window; }),
            q.end());
    // A notification handler run during the ordering out may have made the window key again; this
    // clears it without further notifications.
    if (app().key == window) app().key = nullptr;
}

id keyWindow() { return app().key; }

void makeKey(id window) {
    auto& a = app();
    if (a.key == window) return;
    id center = objc::msg<id>(NSNotificationCenterClass(), "defaultCenter");
    id old = a.key;
    // Set before the notifications, so handlers asking for the key window get the new one.
    a.key = window;
    if (window) noteAlive(window);
    if (old) objc::msg<void>(center, "postNotificationName:object:", NSWindowDidResignKeyNotification, old);
    if (window) objc::msg<void>(center, "postNotificationName:object:", NSWindowDidBecomeKeyNotification, window);
    if (a.server && a.key == window) a.server->keyWindowChanged(window); // unless a handler moved it on
}

// The list runs front to back, so the first hit is the window on top.
id windowAtScreenPoint(NSPoint p) {
    for (id w : app().windows)
        if (NSPointInRect(p, objc::msg<NSRect>(w, "frame"))) return w;
    return nullptr;
}

id windowWithNumber(NSInteger number) {
    for (id w : app().all)
        if (windowOf(w).number == number) return w;
    return nullptr;
}

void displayWindows() {
    // Before every wait of the loop: the selector is looked up once.
    static SEL const display = sel_registerName("displayIfNeeded");
    // Drawing can run code that closes or reorders windows. The loop therefore walks a copy and
    // looks each window up in the live list before messaging it.
    const auto windows = app().windows;
    for (id w : windows) {
        auto const& ws = app().windows;
        if (std::find(ws.begin(), ws.end(), w) != ws.end()) objc::msg<void>(w, display);
    }
}

CGImageRef copyWindowImage(id window) {
    objc::msg<void>(window, "displayIfNeeded");
    return CGBitmapContextCreateImage(windowContext(window));
}

// The server is borrowed, not owned; null means no display, which callers here check for.
void windowServer(WindowServer* server) { app().server = server; }
WindowServer* windowServer() { return app().server; }

} // namespace appkit

Class NSApplicationClass() {
    static Class cls = appkit::makeApplication();
    return cls;
}
