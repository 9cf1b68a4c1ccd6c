#pragma once
// Native controls of the window-system stand-in, as the toolkit's native
// control layout and the file chooser's accessory use them. Headless, so a
// control's cell reports the size its content would take in the system
// font: 7 points per character of the title plus the bezel.
//
//   NSCell          cellSize -> NSSize
//   NSControl       (an NSView) cell -> id; setCell:(id); setTarget:(id);
//                   target -> id; setAction:(SEL); action -> SEL;
//                   performClick:(id) sends the action to the target
//   NSButton        (an NSControl) setTitle:(id); title -> id;
//                   setButtonType:(NSInteger); setBezelStyle:(NSInteger);
//                   setBordered:(BOOL); isBordered -> BOOL; bezelStyle -> NSInteger;
//                   setState:(NSInteger); state -> NSInteger
//   NSProgressIndicator (an NSView) setMinValue:, setMaxValue:,
//                   setDoubleValue:(double); minValue, maxValue, doubleValue
//                   -> double; setIndeterminate:(BOOL); isIndeterminate -> BOOL;
//                   startAnimation:(id); stopAnimation:(id)
//   NSSearchField   (an NSTextField) performClick:(id) starts the search
// Extras of the stand-in: NSButton qxButtonType -> NSInteger (what the panels
// draw a button as); for tests: NSCell setCellSize:(NSSize);
// NSProgressIndicator qxAnimating -> BOOL; NSSearchField qxSearches -> NSInteger.
#include "platform/appkit/appkittypes.h"

Class NSCellClass();
Class NSControlClass();
Class NSButtonClass();
Class NSProgressIndicatorClass();
Class NSSearchFieldClass();

// Button types and bezel styles the toolkit uses.
enum : NSInteger { NSButtonTypeSwitch = 3, NSBezelStyleRounded = 1 };
