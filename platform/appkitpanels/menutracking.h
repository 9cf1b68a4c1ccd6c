#pragma once
// A pop-up menu on the screen, tracked as a desktop does: the menu's window
// (and one per open submenu) shows over the others, and the loop takes the
// mouse and the keys until the person picks an entry or dismisses it.
//   - Pointer: the entry under it is highlighted; an entry with a submenu
//     opens it beside its row. Releasing on an entry picks it, whether the
//     button went down on the menu (click, click) or opened it (press,
//     drag, release); the release of the press that opened the menu, where
//     the pointer still is, leaves it open. A press outside the menus
//     dismisses them (and goes nowhere else); so does letting go outside
//     after dragging. The wheel and the strips at the ends of a menu
//     taller than the screen scroll it.
//   - Keys: Up and Down move the highlight over the entries that can be
//     chosen, Home and End (Page Up, Page Down) to the first and last;
//     Right opens the highlighted entry's submenu, Left closes the
//     innermost submenu; Return, Enter and Space pick (or open a submenu);
//     Escape dismisses; typing the start of a title highlights the first
//     entry it begins (the typing starts over after a second's pause).
// The loop runs the run loop in NSEventTrackingRunLoopMode, so timers go
// on. On an X display the pointer and keyboard are grabbed meanwhile.
#include "platform/appkitpanels/AppKitPanels.h"

namespace qxpanels {

// Shows the menu with its top-left corner at `at` (the panels' screen
// coordinates, top-left origin), or with the row of `positioned` there,
// kept on the screen; returns the picked item, or null when dismissed.
NSMenuItem* trackMenu(NSMenu& menu, NSMenuItem* positioned, CGPoint at);

} // namespace qxpanels
