#pragma once
// Inside the AppKit stand-in: building its classes, and the C++ state that
// each instance keeps in one instance variable.
#include "platform/appkit/AppKit.h"
#include "platform/objc/objc.h"

#include <string>
#include <vector>

namespace appkit {

template <class R, class... A>
void addMethod(Class cls, const char* name, R (*f)(id, SEL, A...)) {
    const std::string types = objc::signature<R, id, SEL, A...>();
    class_addMethod(cls, sel_registerName(name), reinterpret_cast<IMP>(f), types.c_str());
}
template <class R, class... A>
void addClassMethod(Class cls, const char* name, R (*f)(id, SEL, A...)) {
    addMethod(object_getClass(reinterpret_cast<id>(cls)), name, f);
}

// The C++ state of instances of a class: a pointer in the instance variable
// "_qx<Class>", made on first access and deleted by the class's "dealloc".
template <class T>
struct StateSlot {
    std::ptrdiff_t offset = 0;
    void add(Class cls, const char* ivar) {
        class_addIvar(cls, ivar, sizeof(T*), 3, "^v");
    }
    void resolve(Class cls, const char* ivar) { offset = ivar_getOffset(class_getInstanceVariable(cls, ivar)); }
    T*& slot(id self) const { return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + offset); }
    T& operator()(id self) const {
        T*& p = slot(self);
        if (!p) p = new T;
        return *p;
    }
    void destroy(id self) const {
        T*& p = slot(self);
        delete p;
        p = nullptr;
    }
};

// A CF string from UTF-8 (autoreleased), and back.
id string(const char* utf8);
std::string text(id string);

// Retained object holder for the C++ states.
class Strong {
public:
    Strong() = default;
    explicit Strong(id o) : o_(o ? objc_retain(o) : nullptr) {}
    Strong(Strong const& s) : Strong(s.o_) {}
    Strong& operator=(Strong const& s) {
        reset(s.o_);
        return *this;
    }
    ~Strong() {
        if (o_) objc_release(o_);
    }
    void reset(id o = nullptr) {
        if (o) objc_retain(o);
        if (o_) objc_release(o_);
        o_ = o;
    }
    id get() const { return o_; }
    explicit operator bool() const { return o_ != nullptr; }

private:
    id o_ = nullptr;
};

// Sends a message the object's class may not implement; nothing then.
bool responds(id obj, const char* sel);

// Window internals the view code needs.
void windowViewNeedsDisplay(id window, NSRect windowRect);
// Moves the surface's pixels inside the window rectangle by the offset;
// what was to be redrawn there moves along, and the next display shows the
// moved pixels. What the move uncovers is left for the caller to redraw.
void windowScrollRect(id window, NSRect windowRect, NSSize offset);
void windowViewRemoved(id window, id view);
NSRect viewRectInWindow(id view, NSRect local);
NSPoint viewPointInWindow(id view, NSPoint local);
NSPoint windowPointInView(id view, NSPoint window);
// Draws the view and its subviews for a list of window rectangles.
void drawViewTree(id view, CGContextRef ctx, std::vector<NSRect> const& windowRects);
void viewsMovedToWindow(id view, id window);
// Tracking areas of the window's views under a window point, for entered,
// exited and moved events.
void windowTrackPointer(id window, NSPoint windowPoint, id event);
void windowResetTracking(id window);
void assumeInside(id window, id area);
void windowSendEvent(id window, SEL, id event);

// The application's queue wakes the run loop through this source.
void signalEventSource();

} // namespace appkit
