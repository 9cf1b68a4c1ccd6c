// The small classes: the screen, cursors, graphics contexts, fonts, colours
// and the text field of tooltips; and the registration of every class when
// the library loads, so objc_getClass finds them by name.
#include "platform/appkit/appkit_impl.h"
#include "platform/appkit/cursor.h"
#include "platform/appkit/view_impl.h"

#include <map>
#include <optional>

namespace appkit {
namespace {

// NSScreen: one screen.
struct ScreenState {
    // The screen until screenFrame sets another.
    NSRect frame{{0, 0}, {1920, 1080}};
    std::optional<NSRect> visible; // the whole frame when none
    CGFloat scale = 1;
};
ScreenState& screenState() {
    // One state for the process, built on first use, so it can be asked while the library is still
    // loading.
    static ScreenState s;
    return s;
}

Class makeScreen() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSScreen", 0);
    // One shared object for the process; the caller does not own it. The instance methods ignore
    // self and read screenState(), so a changed frame or scale shows at once.
    addClassMethod(cls, "mainScreen", +[](id, SEL) -> id {
        static id screen = class_createInstance(NSScreenClass(), 0);
        return screen;
    });
    // Built once around the same object that mainScreen returns, so comparing the two by pointer
    // works. The array is shared: callers must not release it.
    addClassMethod(cls, "screens", +[](id, SEL) -> CFArrayRef {
        static CFArrayRef all = [] {
            const void* one[] = {objc::msg<id>(NSScreenClass(), "mainScreen")};
            return CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
        }();
        return all;
    });
    addMethod(cls, "frame", +[](id, SEL) -> NSRect { return screenState().frame; });
    addMethod(cls, "visibleFrame", +[](id, SEL) -> NSRect { return screenVisibleFrame(); });
    addMethod(cls, "backingScaleFactor", +[](id, SEL) -> CGFloat { return screenState().scale; });
    objc_registerClassPair(cls);
    return cls;
}

// NSCursor: named shared cursors.
struct CursorState {
    // Doubles as the key in namedCursor and as the name of the class method that returns the
    // cursor.
    std::string name;
};
StateSlot<CursorState> cursorState;
// Null until a cursor is first set. Not retained: the cursors of namedCursor stay for the whole
// process.
id currentCursorObject = nullptr;

// Returns the same object for the same name, so cursors can be compared by pointer. A name seen
// for the first time gets a null slot from the map, which is then filled.
id namedCursor(const char* name) {
    static auto* cursors = new std::map<std::string, id>; // shared for the process
    id& c = (*cursors)[name];
    if (!c) {
        c = class_createInstance(NSCursorClass(), 0);
        cursorState(c).name = name;
    }
    return c;
}

Class makeCursor() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSCursor", 0);
    cursorState.add(cls, "_qxNSCursor");
    // One class method per name, all with the same body. The body tells them apart by the selector
    // it was called with: a call of arrowCursor arrives with op "arrowCursor" and looks up that
    // name. Class methods live on the metaclass, hence object_getClass on the class itself.
    for (const char* name : kCursorNames)
        class_addMethod(object_getClass(reinterpret_cast<id>(cls)), sel_registerName(name),
                        reinterpret_cast<IMP>(+[](id, SEL op) -> id { return namedCursor(sel_getName(op)); }),
                        objc::signature<id, id, SEL>().c_str());
    addClassMethod(cls, "currentCursor", +[](id, SEL) -> id {
        // Before any `set` the arrow is current.
        return currentCursorObject ? currentCursorObject : namedCursor("arrowCursor");
    });
    addMethod(cls, "set", +[](id self, SEL) {
        // Stored before the server is told, so a server that asks for the current cursor gets the
        // new one. Without a server only the record changes.
        currentCursorObject = self;
        if (auto* server = windowServer()) server->cursorChanged(self);
    });
    addMethod(cls, "name", +[](id self, SEL) -> id { return string(cursorState(self).name.c_str()); });
    objc_registerClassPair(cls);
    cursorState.resolve(cls, "_qxNSCursor");
    return cls;
}

// NSGraphicsContext: a CG context and whether it is flipped.
struct GraphicsContextState {
    // An owned reference: graphicsContextFor retains it and the destructor below gives it back.
    CGContextRef context = nullptr;
    bool flipped = false;
    // Runs when dealloc destroys the state, and balances the retain. CGContextRelease belongs
    // here, not in dealloc, or the context would be released twice.
    ~GraphicsContextState() {
        if (context) CGContextRelease(context);
    }
};
StateSlot<GraphicsContextState> graphicsState;
// Each thread has a current context of its own; setting it on one thread is not seen on another.
// It is retained while current.
thread_local Strong currentGraphics;

Class makeGraphicsContext() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSGraphicsContext", 0);
    graphicsState.add(cls, "_qxNSGraphicsContext");
    addClassMethod(cls, "currentContext", +[](id, SEL) -> id { return currentGraphics.get(); });
    addClassMethod(cls, "setCurrentContext:", +[](id, SEL, id c) { currentGraphics.reset(c); });
    addClassMethod(cls, "graphicsContextWithCGContext:flipped:", +[](id, SEL, CGContextRef ctx, BOOL flipped) -> id {
        // graphicsContextFor hands over an owned object; the autorelease turns it into one the
        // caller does not own.
        return objc_autorelease(graphicsContextFor(ctx, flipped));
    });
    // The older name for the same pointer as CGContext; neither adds a reference.
    addMethod(cls, "graphicsPort", +[](id self, SEL) -> void* { return graphicsState(self).context; });
    addMethod(cls, "CGContext", +[](id self, SEL) -> CGContextRef { return graphicsState(self).context; });
    addMethod(cls, "isFlipped", +[](id self, SEL) -> BOOL { return graphicsState(self).flipped; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        // Destroying the state releases the CG context, so it must come before the superclass
        // frees the object.
        graphicsState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    graphicsState.resolve(cls, "_qxNSGraphicsContext");
    return cls;
}

// NSFont: a name and a size; the text engines of the toolkit measure.
struct FontState {
    std::string name;
    CGFloat size = 12;
};
StateSlot<FontState> fontState;

// The font is autoreleased. Name and size are stored as given, with no check that such a font
// exists.
id fontOf(const char* name, CGFloat size) {
    id f = class_createInstance(NSFontClass(), 0);
    fontState(f) = {name, size};
    return objc_autorelease(f);
}

Class makeFont() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSFont", 0);
    fontState.add(cls, "_qxNSFont");
    // System and tooltip fonts share one family and differ only in the size asked for.
    addClassMethod(cls, "systemFontOfSize:", +[](id, SEL, CGFloat s) -> id { return fontOf("Lucida Grande", s); });
    addClassMethod(cls, "toolTipsFontOfSize:", +[](id, SEL, CGFloat s) -> id { return fontOf("Lucida Grande", s); });
    addClassMethod(cls, "smallSystemFontSize", +[](id, SEL) -> CGFloat { return 11; });
    addClassMethod(cls, "systemFontSize", +[](id, SEL) -> CGFloat { return 13; });
    addMethod(cls, "pointSize", +[](id self, SEL) -> CGFloat { return fontState(self).size; });
    addMethod(cls, "fontName", +[](id self, SEL) -> id { return string(fontState(self).name.c_str()); });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        fontState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    fontState.resolve(cls, "_qxNSFont");
    return cls;
}

// NSColor: calibrated RGBA components.
struct ColorState {
    // Opaque black until the components are set.
    CGFloat rgba[4] = {0, 0, 0, 1};
};
StateSlot<ColorState> colorState;

Class makeColor() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSColor", 0);
    colorState.add(cls, "_qxNSColor");
    // One body for three selectors: the components are stored unchanged, without clamping or
    // conversion. The same numbers therefore give the same colour whether asked for as calibrated,
    // device or sRGB.
    auto make = +[](id, SEL, CGFloat r, CGFloat g, CGFloat b, CGFloat a) -> id {
        id c = class_createInstance(NSColorClass(), 0);
        colorState(c) = {{r, g, b, a}};
        return objc_autorelease(c);
    };
    addClassMethod(cls, "colorWithCalibratedRed:green:blue:alpha:", make);
    addClassMethod(cls, "colorWithDeviceRed:green:blue:alpha:", make);
    addClassMethod(cls, "colorWithSRGBRed:green:blue:alpha:", make);
    addMethod(cls, "getRed:green:blue:alpha:", +[](id self, SEL, CGFloat* r, CGFloat* g, CGFloat* b, CGFloat* a) {
        auto const& c = colorState(self).rgba;
        // A null pointer skips that component, so a caller can ask for only some of them.
        if (r) *r = c[0];
        if (g) *g = c[1];
        if (b) *b = c[2];
        if (a) *a = c[3];
    });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        colorState.destroy(self);
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    colorState.resolve(cls, "_qxNSColor");
    return cls;
}

// NSTextField: a view with a string, drawn by nobody here; its settings
// are kept for whoever asks.
struct TextFieldState {
    // Null until first set; stringValue then answers with an empty string.
    Strong string;
    Strong font;
    NSInteger alignment = 0;
    // All on by default, so a plain label such as a tooltip has to switch off what it does not
    // want.
    bool editable = true, selectable = true, bezeled = true, bordered = true, drawsBackground = true;
};
StateSlot<TextFieldState> fieldState;

Class makeTextField() {
    // Derives from the view class, so calling NSViewClass() here also ensures that the parent is
    // registered first.
    Class cls = objc_allocateClassPair(NSViewClass(), "NSTextField", 0);
    fieldState.add(cls, "_qxNSTextField");
    // Retains the string and does not copy it: a mutable string changed later by its owner changes
    // the field too.
    addMethod(cls, "setStringValue:", +[](id self, SEL, id s) { fieldState(self).string.reset(s); });
    addMethod(cls, "stringValue", +[](id self, SEL) -> id {
        id s = fieldState(self).string.get();
        // Never nil, so callers can use the result without a check.
        return s ? s : string("");
    });
    addMethod(cls, "setFont:", +[](id self, SEL, id f) { fieldState(self).font.reset(f); });
    addMethod(cls, "font", +[](id self, SEL) -> id { return fieldState(self).font.get(); });
    addMethod(cls, "setAlignment:", +[](id self, SEL, NSInteger a) { fieldState(self).alignment = a; });
    addMethod(cls, "alignment", +[](id self, SEL) -> NSInteger { return fieldState(self).alignment; });
    addMethod(cls, "setEditable:", +[](id self, SEL, BOOL on) { fieldState(self).editable = on; });
    addMethod(cls, "setSelectable:", +[](id self, SEL, BOOL on) { fieldState(self).selectable = on; });
    addMethod(cls, "setBezeled:", +[](id self, SEL, BOOL on) { fieldState(self).bezeled = on; });
    addMethod(cls, "setBordered:", +[](id self, SEL, BOOL on) { fieldState(self).bordered = on; });
    addMethod(cls, "setDrawsBackground:", +[](id self, SEL, BOOL on) { fieldState(self).drawsBackground = on; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        fieldState.destroy(self);
        // Goes to the view's dealloc, not straight to NSObject's, so that the view's own state is
        // released too.
        objc::msgSuper<void>(self, NSViewClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    fieldState.resolve(cls, "_qxNSTextField");
    return cls;
}

// Every class exists by name from load on.
struct RegisterAppKit {
    // Runs as a static constructor when the library loads. The object is defined below the state
    // slots of this file, so they are initialised before the calls here use them; keep it below
    // any slot added later. The order of the calls is free as far as parents go, since a class
    // function builds its parent when it needs it. A new class needs a line here to be found by
    // name before its first use.
    RegisterAppKit() {
        NSResponderClass();
        NSViewClass();
        NSWindowClass();
        NSApplicationClass();
        NSEventClass();
        NSTrackingAreaClass();
        NSCursorClass();
        NSScreenClass();
        NSGraphicsContextClass();
        NSDateClass();
        NSRunLoopClass();
        NSNotificationClass();
        NSNotificationCenterClass();
        NSTextFieldClass();
        NSFontClass();
        NSColorClass();
    }
} registerAppKit;

} // namespace

NSRect screenFrame() { return screenState().frame; }
// Drops a visible frame set earlier, so after a change of frame the whole screen is visible again.
// To have both, set the frame first and the visible frame second.
void screenFrame(NSRect frame) {
    screenState().frame = frame;
    screenState().visible.reset();
}
NSRect screenVisibleFrame() { return screenState().visible.value_or(screenState().frame); }
// Stored as given, without clipping it to the frame.
void screenVisibleFrame(NSRect frame) { screenState().visible = frame; }
CGFloat screenScale() { return screenState().scale; }
// Zero, negative and NaN scales fall back to 1, so callers may divide by the scale.
void screenScale(CGFloat scale) { screenState().scale = scale > 0 ? scale : 1; }

// The caller owns the result and must release it. A null context is allowed and is stored as null;
// the check is needed because CFRetain must not be given null.
id graphicsContextFor(CGContextRef ctx, bool flipped) {
    id g = class_createInstance(NSGraphicsContextClass(), 0);
    if (ctx) CFRetain(ctx);
    graphicsState(g).context = ctx;
    graphicsState(g).flipped = flipped;
    return g;
}
id graphicsContextCurrent() { return currentGraphics.get(); }
// Passing null clears this thread's context. To nest drawing, retain the current one, set the new
// one, then put the old one back: setting releases the context that was current.
void graphicsContextSetCurrent(id context) { currentGraphics.reset(context); }

// An empty string for null; otherwise the object must be an NSCursor, as its state is read without
// a check.
std::string cursorName(id cursor) { return cursor ? cursorState(cursor).name : std::string(); }

} // namespace appkit

// Built on first call, whether by registerAppKit or by an earlier user; later calls return the
// same class.
Class NSScreenClass() {
    static Class cls = appkit::makeScreen();
    return cls;
}
Class NSCursorClass() {
    static Class cls = appkit::makeCursor();
    return cls;
}
Class NSGraphicsContextClass() {
    static Class cls = appkit::makeGraphicsContext();
    return cls;
}
Class NSFontClass() {
    static Class cls = appkit::makeFont();
    return cls;
}
Class NSColorClass() {
    static Class cls = appkit::makeColor();
    return cls;
}
Class NSTextFieldClass() {
    static Class cls = appkit::makeTextField();
    return cls;
}
