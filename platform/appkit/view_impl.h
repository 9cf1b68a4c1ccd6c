#pragma once
// The C++ state of a view, for the window and event code of the stand-in.
#include "platform/appkit/appkit_impl.h"

#include <utility>
#include <vector>

namespace appkit {

struct ViewState {
    NSRect frame{{0, 0}, {0, 0}};
    id superview = nullptr; // not retained: the superview retains this view
    id window = nullptr;    // not retained
    std::vector<Strong> subviews;
    std::vector<Strong> trackingAreas;
    std::vector<std::pair<NSRect, Strong>> cursorRects;
    std::vector<NSRect> rectsBeingDrawn;
    Strong draggedTypes;
    Strong subviewsArray, trackingArray; // the arrays last handed out
    NSInteger focusRingType = 0;
    NSUInteger autoresizingMask = 0;
    bool needsDisplay = false;
    bool hidden = false;
    bool postsFrameChanged = true;
};

ViewState& viewOf(id view);
bool isView(id obj);

// The graphics context objects that drawing hands to views.
id graphicsContextFor(CGContextRef ctx, bool flipped); // retained
id graphicsContextCurrent();
void graphicsContextSetCurrent(id context);

} // namespace appkit
