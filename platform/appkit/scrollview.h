#pragma once
// A view that shows a part of a larger one, with scroll bars for the rest:
// what a host puts around a plug-in's view that is larger than the room
// its window has on the screen. The document view keeps its own size; the
// scroll bars show (at the right edge and along the bottom) only along the
// axes where it is larger than the room left for it, and it stands at its
// top-left corner until scrolled. The wheel over the scroll view (and over
// a document view that passes it on) and the scroll bars' knobs and tracks
// scroll it.
//
//   NSScrollView  (an NSView) setDocumentView:(id); documentView -> id;
//                 documentVisibleRect -> NSRect (in the document view);
//                 scrollToPoint:(NSPoint, the document view's top-left
//                 point to show, y down from its top); tile (lays out
//                 again after the document view changed its size);
//                 hasVerticalScroller, hasHorizontalScroller -> BOOL (shown now)
#include "platform/appkit/appkittypes.h"

Class NSScrollViewClass();

// The thickness of a scroll bar, in points.
inline constexpr CGFloat kQXScrollerWidth = 14;
