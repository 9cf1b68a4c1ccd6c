// The Foundation classes the window system needs: dates, the run loop,
// notifications, and the modes and names of AppKit.
#include "platform/appkit/appkit_impl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

extern "C" {
// Supplies the rectangle and string helpers, and builds the date, run loop and notification
// classes at run time. Dates hold one double on the CFAbsoluteTime clock, so the run loop class
// can turn them directly into waiting times for the CF run loop it wraps. The notification center
// keeps a list of observations, and a post matches the list by name and object and messages each
// match in order. Each class is built when its class function is first called.
const CFStringRef NSWindowDidBecomeKeyNotification = CFSTR("NSWindowDidBecomeKeyNotification");
const CFStringRef NSWindowDidResignKeyNotification = CFSTR("NSWindowDidResignKeyNotification");
const CFStringRef NSWindowWillCloseNotification = CFSTR("NSWindowWillCloseNotification");
const CFStringRef NSViewFrameDidChangeNotification = CFSTR("NSViewFrameDidChangeNotification");
// The default and common modes carry Core Foundation's own names, so they denote the same modes
// when handed to a CF run loop.
const CFStringRef NSDefaultRunLoopMode = CFSTR("kCFRunLoopDefaultMode");
const CFStringRef NSRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");
const CFStringRef NSModalPanelRunLoopMode = CFSTR("NSModalPanelRunLoopMode");
const CFStringRef NSEventTrackingRunLoopMode = CFSTR("NSEventTrackingRunLoopMode");
}

// Half-open: the minimum edges are inside, the maximum edges outside. With x from 0 to 10, 0 is in
// and 10 is out, so a point on the border of two adjacent rectangles belongs to one only.
bool NSPointInRect(NSPoint p, NSRect r) {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}
// Written as a negation so that negative and NaN sizes count as empty too.
bool NSIsEmptyRect(NSRect r) { return !(r.size.width > 0 && r.size.height > 0); }
// Spans 0 to 10 and 6 to 16 give x 6, width 4. Rectangles that merely touch, as 0 to 10 and 10 to
// 20, give the zero rectangle, not a sliver at x 10.
NSRect NSIntersectionRect(NSRect a, NSRect b) {
    const CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    if (x1 <= x0 || y1 <= y0) return NSZeroRect;
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}
// An empty rectangle adds nothing, not even its origin. When both are empty, b is returned as it
// is.
NSRect NSUnionRect(NSRect a, NSRect b) {
    if (NSIsEmptyRect(a)) return b;
    if (NSIsEmptyRect(b)) return a;
    const CGFloat x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b)), y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    const CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b)), y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}
// Exact comparison without tolerance; two empty rectangles at different origins are not equal.
bool NSEqualRects(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

namespace appkit {

// The result is autoreleased: retain it to keep it beyond the current pool.
id string(const char* utf8) {
    return objc_autorelease(CFBridgingId(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8)));
}

// Null and a failed conversion both give an empty string, so a caller cannot tell them from empty
// text.
std::string text(id s) {
    if (!s) return {};
    auto cf = static_cast<CFStringRef>(static_cast<const __CFString*>(s));
    // The worst case for UTF-8 plus one byte for the terminator: 3 UTF-16 units take at most 9
    // bytes, so 10 are reserved. The resize below trims to the bytes before the first zero.
    const CFIndex n = CFStringGetMaximumSizeForEncoding(CFStringGetLength(cf), kCFStringEncodingUTF8) + 1;
    std::string out(std::size_t(n), '\0');
    if (!CFStringGetCString(cf, out.data(), n, kCFStringEncodingUTF8)) return {};
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// False for null. For a class object this looks in its metaclass, so it answers for class methods.
bool responds(id obj, const char* sel) {
    return obj && class_respondsToSelector(object_getClass(obj), sel_registerName(sel));
}

namespace {

// NSDate: one double, seconds since the reference date.
std::ptrdiff_t& dateOffset() {
    // Zero until makeDate has registered the class and stored the real offset.
    static std::ptrdiff_t o = 0;
    return o;
}
// Reads the instance variable in place; d must be an NSDate, as nothing here checks it.
double& dateValue(id d) { return *reinterpret_cast<double*>(reinterpret_cast<char*>(d) + dateOffset()); }

id dateAt(double t) {
    // Calling NSDateClass() first also ensures that the offset is set before dateValue uses it.
    id d = class_createInstance(NSDateClass(), 0);
    dateValue(d) = t;
    return objc_autorelease(d);
}

constexpr double kDistantFuture = 63113904000.0; // about the year 4001
constexpr double kDistantPast = -63114076800.0;

Class makeDate() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSDate", 0);
    // Instance variables can be added only before registration. The 3 is the alignment as a power
    // of two: 2^3 = 8 bytes.
    class_addIvar(cls, "_time", sizeof(double), 3, "d");
    addClassMethod(cls, "date", +[](id, SEL) -> id { return dateAt(CFAbsoluteTimeGetCurrent()); });
    addClassMethod(cls, "distantFuture", +[](id, SEL) -> id { return dateAt(kDistantFuture); });
    addClassMethod(cls, "distantPast", +[](id, SEL) -> id { return dateAt(kDistantPast); });
    addClassMethod(cls, "dateWithTimeIntervalSinceNow:",
                   +[](id, SEL, double s) -> id { return dateAt(CFAbsoluteTimeGetCurrent() + s); });
    addClassMethod(cls, "dateWithTimeIntervalSinceReferenceDate:", +[](id, SEL, double s) -> id { return dateAt(s); });
    addMethod(cls, "timeIntervalSinceReferenceDate", +[](id self, SEL) -> double { return dateValue(self); });
    // Negative for a date in the past.
    addMethod(cls, "timeIntervalSinceNow",
              +[](id self, SEL) -> double { return dateValue(self) - CFAbsoluteTimeGetCurrent(); });
    addMethod(cls, "earlierDate:", +[](id self, SEL, id other) -> id {
        // A nil argument or an equal date returns the receiver; laterDate: does the same.
        return !other || dateValue(self) <= dateValue(other) ? self : other;
    });
    addMethod(cls, "laterDate:", +[](id self, SEL, id other) -> id {
        return !other || dateValue(self) >= dateValue(other) ? self : other;
    });
    objc_registerClassPair(cls);
    // Read after registration, when the layout of the instance is final.
    dateOffset() = ivar_getOffset(class_getInstanceVariable(cls, "_time"));
    return cls;
}

// NSRunLoop: a wrapper of the thread's CF run loop.
struct RunLoopState {
    CFRunLoopRef loop = nullptr;
};
StateSlot<RunLoopState> runLoopState;

// One wrapper per CF run loop, so repeated calls return the same object. The lock is needed
// because any thread may ask for its loop. The wrappers are kept and callers do not own them.
id runLoopFor(CFRunLoopRef rl) {
    static std::mutex lock;
    static std::map<CFRunLoopRef, id>* wrappers = new std::map<CFRunLoopRef, id>; // for the process
    std::lock_guard l(lock);
    // A reference to the map's slot: a new loop starts with null there and the lines below fill it
    // in.
    id& w = (*wrappers)[rl];
    if (!w) {
        w = class_createInstance(NSRunLoopClass(), 0);
        runLoopState(w).loop = rl;
    }
    return w;
}

Class makeRunLoop() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSRunLoop", 0);
    runLoopState.add(cls, "_qxNSRunLoop");
    addClassMethod(cls, "currentRunLoop", +[](id, SEL) -> id { return runLoopFor(CFRunLoopGetCurrent()); });
    addClassMethod(cls, "mainRunLoop", +[](id, SEL) -> id { return runLoopFor(CFRunLoopGetMain()); });
    addMethod(cls, "getCFRunLoop", +[](id self, SEL) -> CFRunLoopRef { return runLoopState(self).loop; });
    addMethod(cls, "limitDateForMode:", +[](id self, SEL, CFStringRef mode) -> id {
        // Due timers fire first, as on the platform.
        CFRunLoopRunInMode(mode, 0, true);
        const CFAbsoluteTime next = CFRunLoopGetNextTimerFireDate(runLoopState(self).loop, mode);
        // Zero from CF means that the mode has no timer; the distant future then stands for "no
        // limit".
        return next == 0 ? dateAt(kDistantFuture) : dateAt(next);
    });
    addMethod(cls, "runMode:beforeDate:", +[](id self, SEL, CFStringRef mode, id date) -> BOOL {
        // No date means to wait as long as it takes. A date already past, say 5 seconds ago, is
        // clamped from -5 to 0 and makes one pass without waiting.
        const double until = date ? dateValue(date) : kDistantFuture;
        const auto r = CFRunLoopRunInMode(mode, std::max(0.0, until - CFAbsoluteTimeGetCurrent()), true);
        // NO only when the mode had nothing to wait for; a timeout and a handled source both give
        // YES.
        return r != kCFRunLoopRunFinished;
    });
    objc_registerClassPair(cls);
    runLoopState.resolve(cls, "_qxNSRunLoop");
    return cls;
}

// Notifications.
struct NotificationState {
    // Both are held strongly, so an observer may read them for as long as it has the notification.
    Strong name;
    Strong object;
};
StateSlot<NotificationState> notificationState;

Class makeNotification() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSNotification", 0);
    notificationState.add(cls, "_qxNSNotification");
    addMethod(cls, "name", +[](id self, SEL) -> CFStringRef {
        return static_cast<CFStringRef>(static_cast<const __CFString*>(notificationState(self).name.get()));
    });
    addMethod(cls, "object", +[](id self, SEL) -> id { return notificationState(self).object.get(); });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        notificationState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    notificationState.resolve(cls, "_qxNSNotification");
    return cls;
}

// The name is kept as UTF-8 text, so names match by content and not by pointer. An observer must
// be removed before it is freed, as a post sends to the bare pointer.
struct Observation {
    id observer; // not retained, as on the platform
    SEL selector;
    std::string name; // empty: any
    id object;        // nil: any
};
struct CenterState {
    std::vector<Observation> observations;
};
StateSlot<CenterState> centerState;

Class makeCenter() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSNotificationCenter", 0);
    centerState.add(cls, "_qxNSNotificationCenter");
    addClassMethod(cls, "defaultCenter", +[](id, SEL) -> id {
        static id center = class_createInstance(NSNotificationCenterClass(), 0);
        return center;
    });
    addMethod(cls, "addObserver:selector:name:object:", +[](id self, SEL, id observer, SEL sel, CFStringRef name, id object) {
        // Duplicates are kept: an observer added twice with the same arguments is told twice per
        // post.
        centerState(self).observations.push_back({observer, sel, name ? text(CFBridgingId(name)) : "", object});
    });
    addMethod(cls, "removeObserver:", +[](id self, SEL, id observer) {
        auto& o = centerState(self).observations;
        o.erase(std::remove_if(o.begin(), o.end(), [&](auto const& x) { return x.observer == observer; }), o.end());
    });
    addMethod(cls, "removeObserver:name:object:", +[](id self, SEL, id observer, CFStringRef name, id object) {
        const std::string n = name ? text(CFBridgingId(name)) : "";
        auto& o = centerState(self).observations;
        o.erase(std::remove_if(o.begin(), o.end(),
                               [&](auto const& x) {
                                   // A null name or object matches any here. Given a name, only
                                   // observations registered for that name go; one registered for
                                   // any name stays.
                                   return x.observer == observer && (n.empty() || x.name == n) &&
                                          (!object || x.object == object);
                               }),
                o.end());
    });
    addMethod(cls, "postNotificationName:object:", +[](id self, SEL, CFStringRef name, id object) {
        const std::string n = text(CFBridgingId(name));
        const auto heard = [&](Observation const& x) {
            // An observation bound to an object does not hear a post made with nil.
            return (x.name.empty() || x.name == n) && (!x.object || x.object == object);
        };
        // Every change of a view's frame posts: one nobody hears costs no object.
        auto const& all = centerState(self).observations;
        if (std::none_of(all.begin(), all.end(), heard)) return;
        objc::AutoreleasePool pool;
        id note = objc_autorelease(class_createInstance(NSNotificationClass(), 0));
        notificationState(note).name.reset(CFBridgingId(name));
        notificationState(note).object.reset(object);
        // Observers may come and go while they are told.
        const auto observations = all;
        for (auto const& x : observations) {
            if (!heard(x)) continue;
            auto const& now = centerState(self).observations;
            // The loop walks a copy, so each entry is checked against the live list before
            // sending. If A and B observe and A removes B while being told, B is skipped. An
            // observer added meanwhile is not in the copy and waits for the next post.
            const bool still = std::any_of(now.begin(), now.end(), [&](auto const& y) {
                return y.observer == x.observer && y.selector == x.selector && y.name == x.name && y.object == x.object;
            });
            if (still) objc::msg<void>(x.observer, x.selector, note);
        }
    });
    objc_registerClassPair(cls);
    centerState.resolve(cls, "_qxNSNotificationCenter");
    return cls;
}

} // namespace
} // namespace appkit

// The static guards the build. The methods of the class call this function again, but only when
// invoked, after the build has finished.
Class NSDateClass() {
    static Class cls = appkit::makeDate();
    return cls;
}
Class NSRunLoopClass() {
    static Class cls = appkit::makeRunLoop();
    return cls;
}
Class NSNotificationClass() {
    static Class cls = appkit::makeNotification();
    return cls;
}
Class NSNotificationCenterClass() {
    static Class cls = appkit::makeCenter();
    return cls;
}
