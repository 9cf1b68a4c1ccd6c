#pragma once
// The C++ state of a window, for the application and event code.
#include "platform/appkit/appkit_impl.h"
#include "platform/coregraphics/CoreGraphics.h"

#include <vector>

namespace appkit {

struct WindowState {
    NSRect frame{{0, 0}, {0, 0}}; // on the screen
    NSUInteger styleMask = 0;
    Strong contentView;
    id firstResponder = nullptr; // not retained
    id delegate = nullptr;       // not retained
    Strong title;
    Strong backgroundColor;
    id parent = nullptr; // not retained
    std::vector<Strong> children;
    NSInteger number = 0;
    NSInteger level = 0;
    CGFloat alpha = 1;
    bool visible = false;
    bool releasedWhenClosed = true;
    bool closing = false;
    bool acceptsMouseMoved = false;
    bool cursorRectsEnabled = true;
    bool opaque = true;
    bool hasShadow = true;
    bool restorable = true;
    CGContextRef context = nullptr; // the offscreen surface, content size
    std::vector<NSRect> dirty;      // window base coordinates
    std::vector<NSRect> moved;      // scrolled pixels the screen has yet to show
    std::vector<Strong> inside;     // tracking areas the pointer is in
    ~WindowState() {
        if (context) CGContextRelease(context);
    }
};

WindowState& windowOf(id window);
bool isWindow(id obj);
NSRect contentRectOf(id window); // on the screen

// The application's bookkeeping of windows.
void windowOrderedIn(id window);
void windowOrderedOut(id window);
void windowGone(id window);
id keyWindow();
void makeKey(id window);

} // namespace appkit
