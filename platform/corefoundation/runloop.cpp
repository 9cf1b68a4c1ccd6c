// Run loops, their timers, sources and descriptors. The tables of a run loop
// are guarded by its lock; callouts run without it, so they may add, remove,
// invalidate and run the loop again (a modal session inside a timer).
#include "platform/corefoundation/CFClock.h"
#include "platform/corefoundation/CFRunLoop.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/cfobject.h"
#include "platform/corefoundation/cfstring_impl.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Implements run loops on top of poll and an eventfd, behind the C interface at the end. Each
// thread gets its own loop, and a loop keeps timers, sources and observers in lists by mode name,
// every list entry holding one reference. A run repeats one turn: fire due timers, perform
// signalled sources, check for an end, then sleep until the next timer, the deadline, a ready
// descriptor or a wake. Callouts work on retained snapshots taken under the lock, so they can
// change the lists freely. Items also point back at their loops without owning them, and adding,
// removing, invalidating and loop destruction must keep both directions in step.
const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

namespace cf {

struct RunLoop;

// A timer is one-shot when its interval is 0, and the constructor turns negative intervals into 0
// as well. The fire date is an absolute time that moves forward with each firing of a repeating
// timer.
struct RunLoopTimer : __CFRunLoopTimer, Object {
    static constexpr const char* kClassName = "__NSCFTimer";
    CFAbsoluteTime fireDate;
    CFTimeInterval interval;
    CFIndex order;
    CFRunLoopTimerCallBack callout;
    CFRunLoopTimerContext context{};
    std::atomic<bool> valid{true};
    bool firing = false; // a loop nested in its callout does not fire it again
    // Not a reference: the loop retains the timer and not the other way round, so ~RunLoop has to
    // clear this pointer before the loop's memory goes.
    RunLoop* loop = nullptr; // the loop it was added to; a timer joins one loop only
    RunLoopTimer(CFAbsoluteTime f, CFTimeInterval i, CFIndex o, CFRunLoopTimerCallBack c, const CFRunLoopTimerContext* ctx)
        : fireDate(f), interval(i > 0 ? i : 0), order(o), callout(c) {
        if (ctx) {
            context = *ctx;
            // The retain callback may hand back a different pointer, so its result replaces info.
            // The destructor later releases that same pointer.
            if (context.retain && context.info) context.info = const_cast<void*>(context.retain(context.info));
        }
    }
    ~RunLoopTimer() {
        if (context.release && context.info) context.release(context.info);
    }
    // Two timers are equal only when they are the same object, and the hash is the address to
    // match. Sources, observers and loops follow the same rule.
    static Boolean equal(const RunLoopTimer& a, const RunLoopTimer& b) { return &a == &b; }
    static CFHashCode hash(const RunLoopTimer& t) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&t)); }
    static std::string describe(const RunLoopTimer& t) { return "<CFRunLoopTimer " + std::to_string(t.fireDate) + ">"; }
};

struct FileDescriptor;

// Unlike a timer, an observer can sit in several loops at once, so it keeps a list of them. The
// activities field is a bit mask that observe() tests against the stage being announced.
struct RunLoopObserver : __CFRunLoopObserver, Object {
    static constexpr const char* kClassName = "__NSCFRunLoopObserver";
    CFOptionFlags activities;
    bool repeats;
    CFIndex order;
    CFRunLoopObserverCallBack callout;
    CFRunLoopObserverContext context{};
    std::atomic<bool> valid{true};
    // Holds each loop once, however many of its modes contain the observer. The pointers are
    // unretained, and a dying loop erases itself from here.
    std::vector<RunLoop*> loops;
    RunLoopObserver(CFOptionFlags a, bool r, CFIndex o, CFRunLoopObserverCallBack c, const CFRunLoopObserverContext* ctx)
        : activities(a), repeats(r), order(o), callout(c) {
        if (ctx) {
            context = *ctx;
            if (context.retain && context.info) context.info = const_cast<void*>(context.retain(context.info));
        }
    }
    ~RunLoopObserver() {
        if (context.release && context.info) context.release(context.info);
    }
    static Boolean equal(const RunLoopObserver& a, const RunLoopObserver& b) { return &a == &b; }
    static CFHashCode hash(const RunLoopObserver& o) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&o)); }
    static std::string describe(const RunLoopObserver&) { return "<CFRunLoopObserver>"; }
};

// A source does its work in one of two ways: through context.perform, or, when descriptor is set,
// through the callout of that descriptor. The descriptor takes precedence in performSources().
struct RunLoopSource : __CFRunLoopSource, Object {
    static constexpr const char* kClassName = "__NSCFRunLoopSource";
    CFIndex order;
    CFRunLoopSourceContext context{};
    FileDescriptor* descriptor = nullptr; // retained: a descriptor's source
    // Set by CFRunLoopSourceSignal or by a ready descriptor and cleared just before the work is
    // done. It is a flag and not a count, so three signals before a turn lead to one call.
    std::atomic<bool> signalled{false};
    std::atomic<bool> valid{true};
    std::vector<RunLoop*> loops;
    RunLoopSource(CFIndex o, const CFRunLoopSourceContext* ctx) : order(o) {
        if (ctx) {
            context = *ctx;
            if (context.retain && context.info) context.info = const_cast<void*>(context.retain(context.info));
        }
    }
    ~RunLoopSource();
    static Boolean equal(const RunLoopSource& a, const RunLoopSource& b) { return &a == &b; }
    static CFHashCode hash(const RunLoopSource& s) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&s)); }
    static std::string describe(const RunLoopSource&) { return "<CFRunLoopSource>"; }
};

// Watches a file descriptor for reading. It takes part in a loop only through a source made by
// CFFileDescriptorCreateRunLoopSource, and only while it is both valid and enabled.
struct FileDescriptor : __CFFileDescriptor, Object {
    static constexpr const char* kClassName = "__NSCFFileDescriptor";
    int fd;
    bool closeOnInvalidate;
    CFFileDescriptorCallBack callout;
    CFFileDescriptorContext context{};
    // One-shot: performSources() clears it before calling out, so the callout has to enable the
    // callbacks again to hear about more data. It starts out false, so a new descriptor is silent
    // until enabled.
    std::atomic<bool> enabled{false};
    std::atomic<bool> valid{true};
    FileDescriptor(int f, bool close, CFFileDescriptorCallBack c, const CFFileDescriptorContext* ctx)
        : fd(f), closeOnInvalidate(close), callout(c) {
        if (ctx) {
            context = *ctx;
            if (context.retain && context.info) context.info = context.retain(context.info);
        }
    }
    ~FileDescriptor() {
        // Closes the descriptor if nobody invalidated it earlier and closing was asked for. It
        // comes before the context is released.
        invalidate();
        if (context.release && context.info) context.release(context.info);
    }
    void invalidate() {
        // The exchange lets just one caller through, so the number is closed at most once. A
        // second close could hit an unrelated file that has since been given the same number.
        if (valid.exchange(false) && closeOnInvalidate && fd >= 0) ::close(fd);
    }
    static Boolean equal(const FileDescriptor& a, const FileDescriptor& b) { return &a == &b; }
    // Equality is identity, so hashing the number is consistent with it: the same object has the
    // same number, and two objects on one number merely collide.
    static CFHashCode hash(const FileDescriptor& f) { return CFHashCode(f.fd); }
    static std::string describe(const FileDescriptor& f) { return "<CFFileDescriptor " + std::to_string(f.fd) + ">"; }
};

// Defined down here because releasing the descriptor needs the complete FileDescriptor type. This
// gives back the reference taken when the descriptor's source was created.
RunLoopSource::~RunLoopSource() {
    if (context.release && context.info) context.release(context.info);
    if (descriptor) CFRelease(static_cast<CFTypeRef>(static_cast<__CFFileDescriptor*>(descriptor)));
}

struct RunLoop : __CFRunLoop, Object {
    static constexpr const char* kClassName = "__NSCFRunLoop";
    struct Mode {
        std::vector<RunLoopTimer*> timers;
        std::vector<RunLoopSource*> sources;
        std::vector<RunLoopObserver*> observers;
        // Observers are left out on purpose of the test: a mode that has only observers counts as
        // empty, and a run in it finishes at once.
        bool empty() const { return timers.empty() && sources.empty(); }
    };
    // Recursive because a removal can drop the last reference while the lock is held, which runs
    // the item's release callback, and that callback may call back into this loop on the same
    // thread.
    std::recursive_mutex lock;
    std::map<std::string, Mode, std::less<>> modes;
    std::set<std::string, std::less<>> commonModes{"kCFRunLoopDefaultMode"};
    // Kept apart from the mode lists so that a mode declared common later can be given the items
    // that were added before it, as CFRunLoopAddCommonMode does.
    Mode common; // the items of the common modes
    std::vector<std::string> running; // the modes of the nested runs, innermost last
    std::atomic<bool> stopped{false};
    std::atomic<bool> waiting{false};
    // An eventfd that other threads write to in order to end a sleep. If it could not be created
    // it stays -1, signal() does nothing, and poll skips the negative entry.
    int wake = -1;

    // Non-blocking mode is what lets drainWake() read until the counter is empty without hanging
    // there.
    RunLoop() : wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~RunLoop() {
        // A thread's loop goes with the thread, while its timers, sources
        // and observers may live on with their owners: none may keep
        // pointing here.
        auto forget = [this](Mode const& m) {
            for (auto* t : m.timers)
                if (t->loop == this) t->loop = nullptr;
            for (auto* s : m.sources) std::erase(s->loops, this);
            for (auto* o : m.observers) std::erase(o->loops, this);
        };
        // All back pointers are cleared before the first release. An item can appear in several
        // lists, and a release may destroy it, after which another pass over those lists would
        // touch freed memory.
        for (auto const& [name, mode] : modes) forget(mode);
        forget(common);
        for (auto& [name, mode] : modes) releaseAll(mode);
        releaseAll(common);
        if (wake >= 0) ::close(wake);
    }
    static void releaseAll(Mode& m) {
        for (auto* t : m.timers) CFRelease(static_cast<CFTypeRef>(static_cast<__CFRunLoopTimer*>(t)));
        for (auto* s : m.sources) CFRelease(static_cast<CFTypeRef>(static_cast<__CFRunLoopSource*>(s)));
        for (auto* o : m.observers) CFRelease(static_cast<CFTypeRef>(static_cast<__CFRunLoopObserver*>(o)));
        m.timers.clear();
        m.sources.clear();
        m.observers.clear();
    }
    static Boolean equal(const RunLoop& a, const RunLoop& b) { return &a == &b; }
    static CFHashCode hash(const RunLoop& r) { return CFHashCode(reinterpret_cast<std::uintptr_t>(&r)); }
    static std::string describe(const RunLoop&) { return "<CFRunLoop>"; }

    // Adds one to the eventfd counter. A write made while the loop is not yet sleeping is kept, so
    // the next poll returns immediately and the wake is not lost.
    void signal() {
        if (wake < 0) return;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }
    // A read takes the whole counter and resets it, so many wakes collapse into one. The loop ends
    // when a read fails because the counter is zero.
    void drainWake() {
        std::uint64_t v;
        while (wake >= 0 && ::read(wake, &v, sizeof v) > 0) {
        }
    }

    // Adds an item at most once per list and takes a reference for the entry. The result tells
    // whether the list changed, which add() uses to stop early.
    template <class T>
    static bool addTo(std::vector<T*>& items, T* item) {
        if (std::find(items.begin(), items.end(), item) != items.end()) return false;
        CFRetain(static_cast<CFTypeRef>(item));
        items.push_back(item);
        return true;
    }
    template <class T>
    static bool removeFrom(std::vector<T*>& items, T* item) {
        auto it = std::find(items.begin(), items.end(), item);
        if (it == items.end()) return false;
        // The entry goes before the reference does, because the release may destroy the item and
        // run its callbacks, which should find a list without it.
        items.erase(it);
        CFRelease(static_cast<CFTypeRef>(item));
        return true;
    }
    // The common name is not a mode of its own: the item goes into the common list and then into
    // every mode now marked common. The member pointer selects timers, sources or observers, so
    // one body serves all three. A mode seen for the first time is created here.
    template <class T, class M>
    void add(T* item, CFRunLoopMode mode, M member) {
        std::lock_guard l(lock);
        const std::string name = text(mode);
        if (name == "kCFRunLoopCommonModes") {
            if (!addTo(common.*member, item)) return;
            for (auto const& m : commonModes) addTo(modes[m].*member, item);
        } else {
            addTo(modes[name].*member, item);
        }
    }
    // Mirrors add(). Taking an item out of the common modes does nothing unless it was added under
    // the common name, so an item added to the default mode directly stays there.
    template <class T, class M>
    void remove(T* item, CFRunLoopMode mode, M member) {
        std::lock_guard l(lock);
        const std::string name = text(mode);
        if (name == "kCFRunLoopCommonModes") {
            if (!removeFrom(common.*member, item)) return;
            for (auto const& m : commonModes) removeFrom(modes[m].*member, item);
        } else {
            removeFrom(modes[name].*member, item);
        }
    }
    // Drops one reference per list that held the item: a timer added to the common modes with just
    // the default mode common loses two. Callers therefore hold a reference of their own across
    // the call.
    template <class T, class M>
    void removeEverywhere(T* item, M member) {
        std::lock_guard l(lock);
        for (auto& [name, m] : modes) removeFrom(m.*member, item);
        removeFrom(common.*member, item);
    }
    // Whether the item is in any mode of the loop.
    template <class T, class M>
    bool holds(T* item, M member) {
        std::lock_guard l(lock);
        auto in = [&](Mode& m) { return std::find((m.*member).begin(), (m.*member).end(), item) != (m.*member).end(); };
        if (in(common)) return true;
        for (auto& [name, m] : modes)
            if (in(m)) return true;
        return false;
    }
    template <class T, class M>
    bool contains(T* item, CFRunLoopMode mode, M member) {
        std::lock_guard l(lock);
        const std::string name = text(mode);
        auto& items = name == "kCFRunLoopCommonModes" ? common.*member : modes[name].*member;
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    CFRunLoopRunResult run(const std::string& mode, CFTimeInterval seconds, bool returnAfterSource);
    CFRunLoopRunResult loop(const std::string& mode, CFAbsoluteTime deadline, bool returnAfterSource);
    bool fireTimers(const std::string& mode);
    bool performSources(const std::string& mode, bool onlyOne);
    bool modeEmpty(const std::string& mode);
    void observe(const std::string& mode, CFRunLoopActivity activity);
    CFAbsoluteTime nextFire(const std::string& mode);
    void waitUntil(const std::string& mode, CFAbsoluteTime deadline);
};

namespace {

// Infinity compares greater than every real date, so std::min over fire dates and deadlines works
// without a special case for no date at all.
constexpr CFAbsoluteTime kRunLoopForever = std::numeric_limits<double>::infinity();

std::mutex& mainLoopLock() {
    static std::mutex m;
    return m;
}
// The slot is read and filled under mainLoopLock() when a loop is looked up, since any thread may
// ask for the main loop before the main thread has one.
RunLoop*& mainLoopSlot() {
    static RunLoop* loop = nullptr; // lives for the process
    return loop;
}

// On Linux the thread id of a process's initial thread equals the process id, so this holds for
// that thread alone.
bool onFirstThread() { return ::syscall(SYS_gettid) == ::getpid(); }

// Its thread_local instance in currentLoop() ties a loop to its thread: when the thread ends, the
// destructor gives up the reference that came from creating the loop.
struct CurrentRunLoop {
    RunLoop* loop = nullptr;
    ~CurrentRunLoop() {
        // The main loop stays: other threads may still reach it.
        if (loop && loop != mainLoopSlot()) CFRelease(static_cast<CFTypeRef>(static_cast<__CFRunLoop*>(loop)));
    }
};

// Creates the loop on a thread's first request and caches it for later ones. The first thread
// shares the slot with CFRunLoopGetMain, so both give the same loop whichever is called first.
RunLoop* currentLoop() {
    thread_local CurrentRunLoop current;
    if (!current.loop) {
        if (onFirstThread()) {
            std::lock_guard l(mainLoopLock());
            if (!mainLoopSlot()) mainLoopSlot() = create<RunLoop>();
            current.loop = mainLoopSlot();
        } else {
            current.loop = create<RunLoop>();
        }
    }
    return current.loop;
}

RunLoop* loopOf(CFRunLoopRef rl) { return static_cast<RunLoop*>(rl); }
RunLoopTimer* timerOf(CFRunLoopTimerRef t) { return static_cast<RunLoopTimer*>(t); }
RunLoopSource* sourceOf(CFRunLoopSourceRef s) { return static_cast<RunLoopSource*>(s); }

// Keeps a snapshot alive while callouts run without the lock. Each call must be matched by
// releaseEach() on the same unchanged list.
template <class T>
void retainAll(std::vector<T*> const& items) {
    for (auto* i : items) CFRetain(static_cast<CFTypeRef>(i));
}
template <class T>
void releaseEach(std::vector<T*> const& items) {
    for (auto* i : items) CFRelease(static_cast<CFTypeRef>(i));
}

} // namespace

// A mode that was never created counts as empty. The lookup uses find and not the index operator,
// so asking does not create the mode.
bool RunLoop::modeEmpty(const std::string& mode) {
    std::lock_guard l(lock);
    auto it = modes.find(mode);
    return it == modes.end() || it->second.empty();
}

// The earliest date among timers that can fire now, or infinity if there are none. Timers inside
// their callout are left out: a one-shot timer still has its past date then, and a nested loop
// that cannot fire it would otherwise wake again and again without sleeping.
CFAbsoluteTime RunLoop::nextFire(const std::string& mode) {
    std::lock_guard l(lock);
    CFAbsoluteTime next = kRunLoopForever;
    auto it = modes.find(mode);
    if (it == modes.end()) return next;
    for (auto* t : it->second.timers)
        if (t->valid && !t->firing) next = std::min(next, t->fireDate);
    return next;
}

// Calls the observers interested in this stage, lowest order first, with ties kept in the order of
// adding. The list is collected and retained under the lock and called after it is released.
void RunLoop::observe(const std::string& mode, CFRunLoopActivity activity) {
    std::vector<RunLoopObserver*> observers;
    {
        std::lock_guard l(lock);
        auto it = modes.find(mode);
        if (it == modes.end()) return;
        const auto hears = [activity](RunLoopObserver const* o) { return o->valid && (o->activities & activity); };
        // Most stages of a turn have no observer: they cost no list.
        auto const& all = it->second.observers;
        if (std::none_of(all.begin(), all.end(), hears)) return;
        for (auto* o : all)
            if (hears(o)) observers.push_back(o);
        std::stable_sort(observers.begin(), observers.end(), [](auto* a, auto* b) { return a->order < b->order; });
        retainAll(observers);
    }
    for (auto* o : observers) {
        // Checked again because an earlier observer in this round may have invalidated this one.
        // The retained reference keeps the object readable even then.
        if (!o->valid) continue;
        if (o->callout) o->callout(o, activity, o->context.info);
        // An observer that does not repeat is spent after one callout, even if its mask names
        // several stages.
        if (!o->repeats) CFRunLoopObserverInvalidate(o);
    }
    releaseEach(observers);
}

// Fires every timer of the mode that is due, by date and then by order. The result tells whether
// any was due, not whether a callout ran.
bool RunLoop::fireTimers(const std::string& mode) {
    std::vector<RunLoopTimer*> due;
    // Read once for the whole pass, so timers that come due while callouts run wait for the next
    // turn and cannot keep this pass going.
    const CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    {
        std::lock_guard l(lock);
        auto it = modes.find(mode);
        if (it == modes.end()) return false;
        for (auto* t : it->second.timers)
            if (t->valid && !t->firing && t->fireDate <= now) due.push_back(t);
        std::stable_sort(due.begin(), due.end(), [](auto* a, auto* b) {
            return a->fireDate != b->fireDate ? a->fireDate < b->fireDate : a->order < b->order;
        });
        retainAll(due);
    }
    for (auto* t : due) {
        // An earlier callout may have invalidated it or moved its date.
        if (!t->valid || t->firing || t->fireDate > now) continue;
        if (t->interval > 0) {
            // The next firing keeps the timer's phase; firings missed while
            // the loop was busy are skipped, not caught up.
            const double periods = std::floor((now - t->fireDate) / t->interval) + 1;
            t->fireDate += periods * t->interval;
        }
        t->firing = true;
        // Clears the flag when the scope ends, including when the callout throws; a flag left set
        // would keep the timer from firing again. It runs after the invalidation below, and the
        // snapshot's reference keeps the timer alive until then.
        struct Fired {
            RunLoopTimer* t;
            ~Fired() { t->firing = false; }
        } fired{t};
        if (t->callout) t->callout(t, t->context.info);
        if (t->interval <= 0) CFRunLoopTimerInvalidate(t);
    }
    releaseEach(due);
    return !due.empty();
}

// Runs the signalled sources of the mode, lowest order first, and reports whether any was
// signalled. With onlyOne it stops after the first; the others keep their signal for a later turn.
bool RunLoop::performSources(const std::string& mode, bool onlyOne) {
    std::vector<RunLoopSource*> sources;
    {
        std::lock_guard l(lock);
        auto it = modes.find(mode);
        if (it == modes.end()) return false;
        sources = it->second.sources;
        std::stable_sort(sources.begin(), sources.end(), [](auto* a, auto* b) { return a->order < b->order; });
        retainAll(sources);
    }
    // Ready descriptors become signalled sources.
    std::vector<pollfd> fds;
    std::vector<RunLoopSource*> owners;
    for (auto* s : sources)
        if (s->descriptor && s->descriptor->valid && s->descriptor->enabled) {
            fds.push_back({s->descriptor->fd, POLLIN, 0});
            owners.push_back(s);
        }
    // A timeout of 0 makes this a check and not a wait. Any reported event counts, and poll
    // reports hang-ups and errors unasked, so the callout also hears of a closed peer.
    if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0)
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents) owners[i]->signalled = true;
    bool handled = false;
    for (auto* s : sources) {
        // The signal is cleared before the work, not after it, so a signal that arrives during the
        // callout survives and leads to another call on the next turn.
        if (!s->valid || !s->signalled.exchange(false)) continue;
        handled = true;
        if (s->descriptor) {
            FileDescriptor* f = s->descriptor;
            // Disabling comes first so that the callout can enable the descriptor again. Done the
            // other way round, its request would be wiped out.
            if (f->enabled.exchange(false) && f->callout) f->callout(f, kCFFileDescriptorReadCallBack, f->context.info);
        } else if (s->context.perform) {
            s->context.perform(s->context.info);
        }
        if (onlyOne) break;
    }
    releaseEach(sources);
    return handled;
}

// Sleeps until the deadline, a wake or a readable descriptor, whichever is first. It does no work
// itself; the next turn finds out what is ready.
void RunLoop::waitUntil(const std::string& mode, CFAbsoluteTime deadline) {
    std::vector<pollfd> fds{{wake, POLLIN, 0}};
    {
        std::lock_guard l(lock);
        auto it = modes.find(mode);
        if (it != modes.end())
            for (auto* s : it->second.sources) {
                // A source signalled since performSources() ran must not wait for the deadline.
                // Returning here sends the loop straight into another turn.
                if (s->signalled) return;
                if (s->descriptor && s->descriptor->valid && s->descriptor->enabled)
                    fds.push_back({s->descriptor->fd, POLLIN, 0});
            }
    }
    waiting = true;
    if (virtualClockInstalled()) {
        // Only what is ready now counts; then time jumps to the deadline.
        const int ready = ::poll(fds.data(), fds.size(), 0);
        // With a virtual clock nothing really waits: a timer 60 seconds away is reached at once if
        // no descriptor is ready. With no date to jump to, only a real event can end the wait,
        // hence the blocking poll.
        if (ready <= 0 && deadline < kRunLoopForever) virtualClockAdvanceTo(deadline);
        else if (ready <= 0) ::poll(fds.data(), fds.size(), -1);
    } else {
        const CFTimeInterval left = deadline - CFAbsoluteTimeGetCurrent();
        int timeout = -1;
        // Rounded up so the poll does not end before the date: 0.0004 seconds left becomes 1 ms,
        // where 0 would make the loop spin. The cap of 2.0e9 ms, about 23 days, keeps the value
        // within int; a longer wait just takes another turn.
        if (deadline < kRunLoopForever) timeout = left <= 0 ? 0 : int(std::min(std::ceil(left * 1000), 2.0e9));
        ::poll(fds.data(), fds.size(), timeout);
    }
    waiting = false;
    drainWake();
}

// One run of the loop, possibly nested in another. An empty mode returns before anything is
// announced, so its observers hear neither entry nor exit.
CFRunLoopRunResult RunLoop::run(const std::string& mode, CFTimeInterval seconds, bool returnAfterSource) {
    if (modeEmpty(mode)) return kCFRunLoopRunFinished;
    const CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
    // From 1e10 seconds up, and for a NaN, there is no deadline. Negative times become 0, which
    // gives a single turn without sleeping.
    const CFAbsoluteTime deadline = seconds >= 1e10 || std::isnan(seconds) ? kRunLoopForever : start + std::max(seconds, 0.0);
    {
        std::lock_guard l(lock);
        // Pushed before the entry observers are called, so that they already see this mode as the
        // current one.
        running.push_back(mode);
    }
    // Pops the mode on every way out, an exception from a callout included. Nested runs end in
    // reverse order, so the last entry is the one this run pushed.
    struct Leave {
        RunLoop* loop;
        ~Leave() {
            std::lock_guard l(loop->lock);
            loop->running.pop_back();
        }
    } leave{this};
    observe(mode, kCFRunLoopEntry);
    const CFRunLoopRunResult result = loop(mode, deadline, returnAfterSource);
    observe(mode, kCFRunLoopExit);
    return result;
}

// The turn itself. Timers and sources get their chance before the end conditions are looked at, so
// even a run of 0 seconds does pending work once and then reports a timeout.
CFRunLoopRunResult RunLoop::loop(const std::string& mode, CFAbsoluteTime deadline, bool returnAfterSource) {
    for (;;) {
        observe(mode, kCFRunLoopBeforeTimers);
        fireTimers(mode);
        observe(mode, kCFRunLoopBeforeSources);
        if (performSources(mode, returnAfterSource) && returnAfterSource) return kCFRunLoopRunHandledSource;
        // Taking the flag resets it, so one stop ends one run: with a modal session inside a
        // timer, the inner run returns and the outer one goes on. A stop set before the run
        // started counts too.
        if (stopped.exchange(false)) return kCFRunLoopRunStopped;
        if (CFAbsoluteTimeGetCurrent() >= deadline) return kCFRunLoopRunTimedOut;
        // Checked each turn because a callout may have removed the last timer or source, as
        // happens after a one-shot timer. Without it the loop could sleep with nothing left in the
        // mode to wait for.
        if (modeEmpty(mode)) return kCFRunLoopRunFinished;
        observe(mode, kCFRunLoopBeforeWaiting);
        waitUntil(mode, std::min(nextFire(mode), deadline));
        observe(mode, kCFRunLoopAfterWaiting);
        if (stopped.exchange(false)) return kCFRunLoopRunStopped;
    }
}

} // namespace cf

using cf::RunLoop;
using cf::RunLoopSource;
using cf::RunLoopTimer;

extern "C" {

CFTypeID CFRunLoopGetTypeID(void) { return cf::Type<RunLoop>::typeID(); }
CFTypeID CFRunLoopTimerGetTypeID(void) { return cf::Type<RunLoopTimer>::typeID(); }
CFTypeID CFRunLoopSourceGetTypeID(void) { return cf::Type<RunLoopSource>::typeID(); }

CFRunLoopRef CFRunLoopGetCurrent(void) { return cf::currentLoop(); }

// Can be called from any thread. If the main thread has no loop yet, the one created here is what
// currentLoop() later picks up there.
CFRunLoopRef CFRunLoopGetMain(void) {
    std::lock_guard l(cf::mainLoopLock());
    if (!cf::mainLoopSlot()) cf::mainLoopSlot() = cf::create<RunLoop>();
    return cf::mainLoopSlot();
}

CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
    return cf::currentLoop()->run(cf::text(mode), seconds, returnAfterSourceHandled);
}

void CFRunLoopRun(void) {
    for (;;) {
        // run() treats 1e10 seconds as no deadline, so this normally returns only when the loop is
        // stopped or the default mode runs empty.
        const auto r = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
        if (r == kCFRunLoopRunStopped || r == kCFRunLoopRunFinished) return;
    }
}

void CFRunLoopStop(CFRunLoopRef rl) {
    if (!rl) return;
    // The flag must be set before the wake. The other way round, the loop could wake, see no flag
    // and go back to sleep with the stop unnoticed.
    cf::loopOf(rl)->stopped = true;
    cf::loopOf(rl)->signal();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
    if (rl) cf::loopOf(rl)->signal();
}

Boolean CFRunLoopIsWaiting(CFRunLoopRef rl) { return rl && cf::loopOf(rl)->waiting; }

CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl) {
    if (!rl) return nullptr;
    auto* loop = cf::loopOf(rl);
    std::lock_guard l(loop->lock);
    if (loop->running.empty()) return nullptr;
    // The innermost run decides the answer. The caller owns the new string and has to release it.
    return CFStringCreateWithCString(nullptr, loop->running.back().c_str(), kCFStringEncodingUTF8);
}

void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode) {
    if (!rl || !mode) return;
    auto* loop = cf::loopOf(rl);
    std::lock_guard l(loop->lock);
    const std::string name = cf::text(mode);
    // A mode that is already common has its items, so there is nothing to copy. The default mode
    // is common from the start.
    if (!loop->commonModes.insert(name).second) return;
    auto& m = loop->modes[name];
    for (auto* t : loop->common.timers) RunLoop::addTo(m.timers, t);
    for (auto* s : loop->common.sources) RunLoop::addTo(m.sources, s);
    for (auto* o : loop->common.observers) RunLoop::addTo(m.observers, o);
}

CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode mode) {
    if (!rl) return 0;
    const CFAbsoluteTime next = cf::loopOf(rl)->nextFire(cf::text(mode));
    // No timer to fire is reported as 0, since callers do not know the internal infinity.
    return next == cf::kRunLoopForever ? 0 : next;
}

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex order, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context) {
    return cf::create<RunLoopTimer>(fireDate, interval, order, callout, context);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
    auto* t = cf::timerOf(timer);
    // The exchange lets only the first call go on, so invalidating again, or from within the
    // timer's own callout, is harmless.
    if (!t || !t->valid.exchange(false)) return;
    // The lists may hold the last references. Without this one the timer could be destroyed
    // halfway through removeEverywhere().
    CFRetain(timer);
    if (t->loop) t->loop->removeEverywhere(t, &RunLoop::Mode::timers);
    CFRelease(timer);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) { return timer && cf::timerOf(timer)->valid; }
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) { return timer ? cf::timerOf(timer)->fireDate : 0; }

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
    if (!timer) return;
    cf::timerOf(timer)->fireDate = fireDate;
    // A sleeping loop computed its timeout from the old date. The wake makes it take another turn
    // and compute it afresh, which matters when the new date is earlier.
    if (auto* loop = cf::timerOf(timer)->loop) loop->signal();
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) { return timer ? cf::timerOf(timer)->interval : 0; }

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
    auto* t = cf::timerOf(timer);
    if (!rl || !t || !t->valid || !mode) return;
    if (t->loop && t->loop != cf::loopOf(rl)) return; // a timer belongs to one loop
    t->loop = cf::loopOf(rl);
    t->loop->add(t, mode, &RunLoop::Mode::timers);
    t->loop->signal();
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
    if (!rl || !timer || !mode) return;
    auto* t = cf::timerOf(timer);
    auto* loop = cf::loopOf(rl);
    loop->remove(t, mode, &RunLoop::Mode::timers);
    // The timer is free to join another loop only once no mode of this one holds it. Removed from
    // one of two modes, it keeps its loop.
    if (t->loop == loop && !loop->holds(t, &RunLoop::Mode::timers)) t->loop = nullptr;
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
    return rl && timer && mode && cf::loopOf(rl)->contains(cf::timerOf(timer), mode, &RunLoop::Mode::timers);
}

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order, CFRunLoopSourceContext* context) {
    return cf::create<RunLoopSource>(order, context);
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source) {
    if (!source) return;
    auto* s = cf::sourceOf(source);
    // Set before the wakes, so a loop that wakes at once already finds the signal.
    s->signalled = true;
    // The owner of the source wakes the loops (CFRunLoopWakeUp), as on the
    // platform; waking here as well costs nothing and loses no signal.
    for (auto* loop : s->loops) loop->signal();
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
    auto* s = cf::sourceOf(source);
    if (!s || !s->valid.exchange(false)) return;
    CFRetain(source);
    // Works on a copy, so the walk does not depend on the source's own list staying unchanged
    // while references are dropped.
    const auto loops = s->loops;
    for (auto* loop : loops) loop->removeEverywhere(s, &RunLoop::Mode::sources);
    s->loops.clear();
    CFRelease(source);
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) { return source && cf::sourceOf(source)->valid; }

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    auto* s = cf::sourceOf(source);
    if (!rl || !s || !s->valid || !mode) return;
    auto* loop = cf::loopOf(rl);
    // One entry per loop is enough however many modes are used, because removal erases the loop
    // only when its last mode has let go of the source.
    if (std::find(s->loops.begin(), s->loops.end(), loop) == s->loops.end()) s->loops.push_back(loop);
    loop->add(s, mode, &RunLoop::Mode::sources);
    if (s->context.schedule) s->context.schedule(s->context.info, rl, mode);
    loop->signal();
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (!rl || !source || !mode) return;
    auto* s = cf::sourceOf(source);
    auto* loop = cf::loopOf(rl);
    loop->remove(s, mode, &RunLoop::Mode::sources);
    if (!loop->holds(s, &RunLoop::Mode::sources)) std::erase(s->loops, loop);
    if (s->context.cancel) s->context.cancel(s->context.info, rl, mode);
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    return rl && source && mode && cf::loopOf(rl)->contains(cf::sourceOf(source), mode, &RunLoop::Mode::sources);
}

CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef, CFFileDescriptorNativeDescriptor fd, Boolean closeOnInvalidate,
                                           CFFileDescriptorCallBack callout, const CFFileDescriptorContext* context) {
    if (fd < 0) return nullptr;
    return cf::create<cf::FileDescriptor>(fd, closeOnInvalidate, callout, context);
}

void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes) {
    // Read is the only kind of callback supported; other bits are ignored.
    if (f && (callBackTypes & kCFFileDescriptorReadCallBack)) static_cast<cf::FileDescriptor*>(f)->enabled = true;
}

void CFFileDescriptorInvalidate(CFFileDescriptorRef f) {
    // An invalid descriptor is no longer polled or called, but its source stays in the loop's
    // lists and still keeps the mode from being empty.
    if (f) static_cast<cf::FileDescriptor*>(f)->invalidate();
}

CFFileDescriptorNativeDescriptor CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef f) {
    return f ? static_cast<cf::FileDescriptor*>(f)->fd : -1;
}

CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef, CFFileDescriptorRef f, CFIndex order) {
    if (!f) return nullptr;
    // Created without a context, so it has no perform callback; the descriptor's own callout and
    // context are used. The source retains the descriptor, so the caller may release its reference
    // while the source lives.
    auto* s = cf::create<RunLoopSource>(order, nullptr);
    CFRetain(f);
    s->descriptor = static_cast<cf::FileDescriptor*>(f);
    return s;
}

CFRunLoopObserverRef CFRunLoopObserverCreate(CFAllocatorRef, CFOptionFlags activities, Boolean repeats, CFIndex order,
                                             CFRunLoopObserverCallBack callout, CFRunLoopObserverContext* context) {
    return cf::create<cf::RunLoopObserver>(activities, repeats, order, callout, context);
}

void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer) {
    auto* o = static_cast<cf::RunLoopObserver*>(observer);
    if (!o || !o->valid.exchange(false)) return;
    // Guards against the lists holding the last references, as for timers and sources.
    CFRetain(observer);
    const auto loops = o->loops;
    for (auto* loop : loops) loop->removeEverywhere(o, &RunLoop::Mode::observers);
    o->loops.clear();
    CFRelease(observer);
}

Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer) {
    return observer && static_cast<cf::RunLoopObserver*>(observer)->valid;
}

void CFRunLoopAddObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
    auto* o = static_cast<cf::RunLoopObserver*>(observer);
    if (!rl || !o || !o->valid || !mode) return;
    auto* loop = cf::loopOf(rl);
    if (std::find(o->loops.begin(), o->loops.end(), loop) == o->loops.end()) o->loops.push_back(loop);
    // No wake follows, unlike for timers and sources: an observer neither shortens a sleep nor has
    // work pending, and it is heard from the next matching stage on.
    loop->add(o, mode, &RunLoop::Mode::observers);
}

void CFRunLoopRemoveObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
    if (!rl || !observer || !mode) return;
    auto* o = static_cast<cf::RunLoopObserver*>(observer);
    auto* loop = cf::loopOf(rl);
    loop->remove(o, mode, &RunLoop::Mode::observers);
    if (!loop->holds(o, &RunLoop::Mode::observers)) std::erase(o->loops, loop);
}

}
