/*
 * Passes selected text straight to and from the X11 pasteboard functions and keeps no copy here.
 */
#include "ui/macos/selectionclipboard.h"

#include "platform/pasteboard/pasteboardx11.h"

namespace KRUi {

void SelectionClipboard::offer(std::string const& text) { pasteboard::x11::publishSelection(text); }

std::optional<std::string> SelectionClipboard::text() { return pasteboard::x11::selectionText(); }

} // namespace KRUi
