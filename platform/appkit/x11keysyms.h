#pragma once
// Keysyms of X's character sets before Unicode, as the characters they
// stand for. Internal to the X11 adaptor.

namespace appkit::x11 {

// The character of a keysym of those sets (0x100 to 0x20FF); 0 for any
// other keysym.
char16_t legacyKeysymCharacter(unsigned long keysym);

} // namespace appkit::x11
