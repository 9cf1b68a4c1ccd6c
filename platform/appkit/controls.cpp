// Buttons, cells, progress bars and search fields of the stand-in: they
// keep what they are told, size their cells from their titles and send
// their actions when clicked.
#include "platform/appkit/controls.h"

#include "platform/appkit/AppKit.h"
#include "platform/appkit/appkit_impl.h"

#include <string>

namespace appkit {

namespace {

// Width counted for one element of a title's text, so a cell's width grows linearly with the title
// and no font is measured.
constexpr CGFloat CharWidth = 7;

// The size is stored rather than worked out on reading. cellSize returns what resizeButtonCell or
// setCellSize: wrote last, and 0 by 0 before either has run.
struct CellState {
    NSSize size{0, 0};
};
// The slots in this file share one life cycle, spread over the make functions: add before
// objc_registerClassPair, resolve after it, and destroy in the class's dealloc. The methods reach
// an instance's state by calling the slot with self.
StateSlot<CellState> cellState;

// The cell stays empty until cellOf is first asked for it. The target is a bare pointer that
// performClick: sends to, so it has to outlive the control or be replaced through setTarget:
// first.
struct ControlState {
    Strong cell;
    id target = nullptr; // not retained, as on the platform
    SEL action = nullptr;
};
StateSlot<ControlState> controlState;

struct ButtonState {
    Strong title;
    NSInteger type = 0;
    NSInteger bezel = 0;
    NSInteger state = 0;
    bool bordered = true;
};
StateSlot<ButtonState> buttonState;

struct ProgressState {
    double min = 0, max = 100, value = 0;
    bool indeterminate = true, animating = false;
};
StateSlot<ProgressState> progressState;

struct SearchState {
    NSInteger searches = 0;
};
StateSlot<SearchState> searchState;

// Makes the cell on first use, so a control that is never asked for one has none. After setCell:
// with nil the next call makes a fresh cell, whose size starts at 0 by 0.
id cellOf(id control) {
    ControlState& s = controlState(control);
    if (!s.cell) {
        id cell = class_createInstance(NSCellClass(), 0);
        s.cell.reset(cell);
        // The state took its own reference in reset, so the one from class_createInstance is
        // dropped here; without this the cell would outlive its control.
        objc_release(cell);
    }
    return s.cell.get();
}

// A push button's bezel or a check box's box beside the title.
void resizeButtonCell(id button) {
    // Runs from setTitle: and setButtonType:, since both the text and the type enter the size; a
    // new setter that affects the size has to call it too. The title "Save" gives 4 * 7 + 20 = 48
    // by 22 as a push button and 4 * 7 + 22 = 50 by 18 as a check box.
    ButtonState const& b = buttonState(button);
    CGFloat const chars = CGFloat(text(b.title.get()).size());
    NSSize const size = b.type == NSButtonTypeSwitch ? NSMakeSize(chars * CharWidth + 22, 18)
                                                     : NSMakeSize(chars * CharWidth + 20, 22);
    // Going through cellOf means the cell exists from the first title or type on. The cell's state
    // is written directly, which presumes an object of the NSCell class made here, also when it
    // came in through setCell:.
    cellState(cellOf(button)).size = size;
}

Class makeCell() {
    Class cls = objc_allocateClassPair(NSObjectClass(), "NSCell", 0);
    cellState.add(cls, "_qxNSCell");
    addMethod(cls, "cellSize", +[](id self, SEL) -> NSSize { return cellState(self).size; });
    addMethod(cls, "setCellSize:", +[](id self, SEL, NSSize s) { cellState(self).size = s; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        cellState.destroy(self);
        // The superclass is named outright and must match the one given to objc_allocateClassPair.
        // The state is destroyed first because the object's memory is gone once NSObject's dealloc
        // has run.
        objc::msgSuper<void>(self, NSObjectClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    cellState.resolve(cls, "_qxNSCell");
    return cls;
}

Class makeControl() {
    Class cls = objc_allocateClassPair(NSViewClass(), "NSControl", 0);
    controlState.add(cls, "_qxNSControl");
    addMethod(cls, "cell", +[](id self, SEL) -> id { return cellOf(self); });
    addMethod(cls, "setCell:", +[](id self, SEL, id c) { controlState(self).cell.reset(c); });
    addMethod(cls, "setTarget:", +[](id self, SEL, id t) { controlState(self).target = t; });
    addMethod(cls, "target", +[](id self, SEL) -> id { return controlState(self).target; });
    addMethod(cls, "setAction:", +[](id self, SEL, SEL a) { controlState(self).action = a; });
    addMethod(cls, "action", +[](id self, SEL) -> SEL { return controlState(self).action; });
    addMethod(cls, "performClick:", +[](id self, SEL, id) {
        ControlState const& s = controlState(self);
        // The control passes itself as the sender, whatever sender performClick: was given. With
        // the target or the action unset the click does nothing.
        if (s.target && s.action) objc::msg<void>(s.target, s.action, self);
    });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        controlState.destroy(self);
        // Naming NSView here, rather than asking self for its superclass, matters for subclasses:
        // for a button, self's superclass is NSControl, and this method would call itself again.
        objc::msgSuper<void>(self, NSViewClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    controlState.resolve(cls, "_qxNSControl");
    return cls;
}

Class makeButton() {
    Class cls = objc_allocateClassPair(NSControlClass(), "NSButton", 0);
    buttonState.add(cls, "_qxNSButton");
    addMethod(cls, "setTitle:", +[](id self, SEL, id t) {
        buttonState(self).title.reset(t);
        resizeButtonCell(self);
    });
    addMethod(cls, "title", +[](id self, SEL) -> id {
        id t = buttonState(self).title.get();
        // A button without a title answers an empty string, so callers need not handle nil.
        return t ? t : string("");
    });
    addMethod(cls, "setButtonType:", +[](id self, SEL, NSInteger t) {
        buttonState(self).type = t;
        resizeButtonCell(self);
    });
    addMethod(cls, "setBezelStyle:", +[](id self, SEL, NSInteger b) { buttonState(self).bezel = b; });
    addMethod(cls, "setBordered:", +[](id self, SEL, BOOL on) { buttonState(self).bordered = on; });
    addMethod(cls, "bezelStyle", +[](id self, SEL) -> NSInteger { return buttonState(self).bezel; });
    addMethod(cls, "isBordered", +[](id self, SEL) -> BOOL { return buttonState(self).bordered; });
    addMethod(cls, "qxButtonType", +[](id self, SEL) -> NSInteger { return buttonState(self).type; });
    addMethod(cls, "setState:", +[](id self, SEL, NSInteger s) { buttonState(self).state = s; });
    addMethod(cls, "state", +[](id self, SEL) -> NSInteger { return buttonState(self).state; });
    // A check box changes its state before it tells its target.
    addMethod(cls, "performClick:", +[](id self, SEL, id sender) {
        ButtonState& b = buttonState(self);
        // Any state other than 0 turns to 0, and 0 turns to 1, so a state of -1 becomes 0 on a
        // click. Other button types keep their state.
        if (b.type == NSButtonTypeSwitch) b.state = b.state ? 0 : 1;
        // NSControl's version does the sending, so the action finds the new state when it reads
        // the button.
        objc::msgSuper<void>(self, NSControlClass(), sel_registerName("performClick:"), sender);
    });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        buttonState.destroy(self);
        objc::msgSuper<void>(self, NSControlClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    buttonState.resolve(cls, "_qxNSButton");
    return cls;
}

Class makeProgressIndicator() {
    Class cls = objc_allocateClassPair(NSViewClass(), "NSProgressIndicator", 0);
    progressState.add(cls, "_qxNSProgressIndicator");
    addMethod(cls, "setMinValue:", +[](id self, SEL, double v) { progressState(self).min = v; });
    addMethod(cls, "setMaxValue:", +[](id self, SEL, double v) { progressState(self).max = v; });
    // The value is kept as given and not limited to the range: with 0 and 100 as bounds, setting
    // 150 reads back as 150. That also lets the bounds and the value be set in any order.
    addMethod(cls, "setDoubleValue:", +[](id self, SEL, double v) { progressState(self).value = v; });
    addMethod(cls, "minValue", +[](id self, SEL) -> double { return progressState(self).min; });
    addMethod(cls, "maxValue", +[](id self, SEL) -> double { return progressState(self).max; });
    addMethod(cls, "doubleValue", +[](id self, SEL) -> double { return progressState(self).value; });
    addMethod(cls, "setIndeterminate:", +[](id self, SEL, BOOL on) { progressState(self).indeterminate = on; });
    addMethod(cls, "isIndeterminate", +[](id self, SEL) -> BOOL { return progressState(self).indeterminate; });
    addMethod(cls, "startAnimation:", +[](id self, SEL, id) { progressState(self).animating = true; });
    addMethod(cls, "stopAnimation:", +[](id self, SEL, id) { progressState(self).animating = false; });
    addMethod(cls, "qxAnimating", +[](id self, SEL) -> BOOL { return progressState(self).animating; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        progressState.destroy(self);
        objc::msgSuper<void>(self, NSViewClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    progressState.resolve(cls, "_qxNSProgressIndicator");
    return cls;
}

Class makeSearchField() {
    Class cls = objc_allocateClassPair(NSTextFieldClass(), "NSSearchField", 0);
    searchState.add(cls, "_qxNSSearchField");
    // Replaces the inherited behaviour without calling the superclass: a click is just counted,
    // for qxSearches to report.
    addMethod(cls, "performClick:", +[](id self, SEL, id) { ++searchState(self).searches; });
    addMethod(cls, "qxSearches", +[](id self, SEL) -> NSInteger { return searchState(self).searches; });
    addMethod(cls, "dealloc", +[](id self, SEL) {
        searchState.destroy(self);
        objc::msgSuper<void>(self, NSTextFieldClass(), sel_registerName("dealloc"));
    });
    objc_registerClassPair(cls);
    searchState.resolve(cls, "_qxNSSearchField");
    return cls;
}

// Builds the classes while the program loads, so that a lookup by name in the runtime finds them
// before any code has called the functions below. The object is defined after the slots because
// objects within one source file are initialized in order of definition, and the builders use
// those slots.
struct RegisterControls {
    RegisterControls() {
        NSCellClass();
        NSControlClass();
        NSButtonClass();
        NSProgressIndicatorClass();
        NSSearchFieldClass();
    }
} registerControls;

} // namespace

} // namespace appkit

Class NSCellClass() {
    // The static runs the builder once, on the first call. A second run would ask for a name
    // already taken, for which objc_allocateClassPair returns Nil. Superclasses are fetched
    // through functions like this one, so a class can be asked for in any order.
    static Class cls = appkit::makeCell();
    return cls;
}
Class NSControlClass() {
    static Class cls = appkit::makeControl();
    return cls;
}
Class NSButtonClass() {
    static Class cls = appkit::makeButton();
    return cls;
}
Class NSProgressIndicatorClass() {
    static Class cls = appkit::makeProgressIndicator();
    return cls;
}
Class NSSearchFieldClass() {
    static Class cls = appkit::makeSearchField();
    return cls;
}
