#pragma once
// An alert on the screen: a modal dialog over the window the person works
// in (the key window), with the icon of its style, its message in bold
// and its informative text under it, the suppression check box when it
// shows one, and its buttons in their order along the bottom, right
// aligned. The keyboard focus starts on the default button; Return presses
// the button the focus is on (the default one while it is on the check
// box), drawn with a blue edge; Escape the cancelling one (also the
// window's close box); a button's key equivalent (its mnemonic, underlined
// in its title) presses it, alone or with Alt; Tab and Shift-Tab move the
// keyboard focus over the buttons and the check box, the arrows between the
// buttons, Space presses the focused one. A click presses a button when the
// mouse goes up over it.
#include "platform/appkitpanels/AppKitPanels.h"

namespace qxpanels {

// Runs the alert's dialog in a modal session; the pressed button's
// response. The suppression button's state is what the person left.
NSModalResponse runAlert(NSAlert& alert);

} // namespace qxpanels
