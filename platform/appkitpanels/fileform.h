#pragma once
// The open and save panels on the screen: a modal dialog over the key
// window with the folder's listing (sortable by name, size and date, a
// click on a column's head), a path field that takes typed paths ("~" is
// the home folder), the places beside the listing (home, the root, mounted
// volumes, the application's places), a search field, the name field and a
// new-folder button when saving, the allowed types as a filter (with "All
// files" beside it), hidden files on request, the accessory controls the
// caller put under the panel, and Cancel beside the confirming button.
//
// Mouse: a click selects (Shift a range, Ctrl one more, where several
// files may be chosen), a double click enters a folder or confirms a file;
// a middle click in a field pastes the text selected last (panelfield.h).
// Keys: the arrows move the selection (Shift extends), typing selects by
// the first letters, Backspace goes up a folder, Return enters the folder
// or confirms, Escape cancels; Tab moves between the fields and the list;
// Ctrl+L edits the path, Ctrl+F searches, Ctrl+H shows hidden files, and
// Ctrl+A takes every file where several may be chosen.
// Saving over a file asks first (Replace or Cancel, Cancel taking Return).
//
// The selection the person makes is the panel's `chosen` while the panel
// runs (the delegate hears of each change), as on the platform; a cancel
// leaves it empty.
#include "platform/appkitpanels/AppKitPanels.h"

#include <vector>

namespace qxpanels {

struct FilePanelMetrics {
    static constexpr CGFloat width = 780, height = 520; // less on a smaller screen
    static constexpr CGFloat margin = 12;
    static constexpr CGFloat gap = 8;
    static constexpr CGFloat placesWidth = 160;
    static constexpr CGFloat headerHeight = 22;
    static constexpr CGFloat rowHeight = 20;
    static constexpr CGFloat scrollBar = 14;
    static constexpr CGFloat sizeColumn = 90, dateColumn = 140;
    static constexpr CGFloat searchWidth = 180;
    static constexpr CGFloat nameLabel = 70;
};

// Where the form's parts stand in its window (the view's coordinates: top
// left origin, y down), for a panel of the size.
struct FileFormGeometry {
    CGSize size{};
    CGRect message{}, nameLabel{}, name{};
    CGRect up{}, path{}, newFolder{}, search{};
    CGRect places{}, list{}, header{}, rows{};
    CGRect placeRows{}; // the places below the column's head, its scroll bar included
    CGRect accessory{}; // the accessory's own size, centred over the buttons
    CGRect hidden{}, filter{}, cancel{}, confirm{};
    // The middle of row `i` of the listing, and of the place `i`, when
    // neither column is scrolled.
    CGPoint row(std::size_t i) const;
    CGPoint place(std::size_t i) const;
};
FileFormGeometry fileFormGeometry(NSSavePanel& panel);

// The accessory's controls where the form shows them (buttons, check boxes,
// progress bars), in the accessory's order.
struct FileFormControl {
    id view = nullptr;
    CGRect rect{};
};
std::vector<FileFormControl> fileFormControls(NSSavePanel& panel);
// The panel whose form runs now (the innermost), for a test that drives it;
// null when none does. These three look at the running form's panel and
// views, which are the main thread's: another thread's call throws
// std::logic_error (such a thread asks the main loop to look for it).
NSSavePanel* shownFilePanel();

// Runs the panel's dialog in a modal session: NSModalResponseOK with the
// panel's `chosen` set, or NSModalResponseCancel with it empty.
NSModalResponse runFilePanel(NSSavePanel& panel);

} // namespace qxpanels
