// Menus as native pop-up menus: every entry of the tree gets a tag, menu by
// menu, and the picked native item's tag finds the entry again. The menu
// opens at the frame's point, on the screen.
#include "platform/appkit/AppKit.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "ui/frame.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/macos/platformedit.h"
#include "ui/menu.h"

#include <string>

namespace KRUi {

namespace {

// Zeros pad the index on the left up to the width, but a longer index is not cut: with width 3,
// index 7 gives "007: " before the text and index 1234 gives "1234: ". Width 0 turns numbering
// off.
std::string nmTitle(int width, std::size_t index, std::string const& text) {
    if (width == 0) return text;
    std::string number = std::to_string(index);
    if (int(number.size()) < width) number.insert(0, std::size_t(width) - number.size(), '0');
    return number + ": " + text;
}

void nmBuild(NSMenu* native, Menu const& menu, int& counter, CFMutableArrayRef chosen) {
    native->autoenablesItems = false;
    int const base = counter;
    // The whole block of tags for this menu is taken before any submenu is built. With three
    // entries at the top and two in a submenu, the top uses 0 to 2 and the submenu 3 and 4.
    // Separators and submenu entries use up a number too, so a tag minus base is an index into
    // entries.
    counter += int(menu.entries.size());
    Menu::Item const* selected = menu.selected(false);
    bool const checks = menu.styleFlags & (Menu::CheckSelected | Menu::MultiSelect);
    for (std::size_t i = 0; i < menu.entries.size(); ++i) {
        Menu::Item const& e = *menu.entries[i];
        std::string const title = nmTitle(menu.numberingWidth, i, e.title());
        // With splitCount 20 and 50 entries, entries 20 to 39 go into a submenu of an untitled
        // item and 40 to 49 into one nested inside that. Only the native menu changes; the tags
        // run on as if there were no split.
        if (i != 0 && menu.splitCount > 0 && i % std::size_t(menu.splitCount) == 0) {
            NSMenuItem* more = native->addItemWithTitle("", nullptr, "");
            NSMenu* next = static_cast<NSMenu*>(objc_autorelease(NSMenu::create("")));
            next->autoenablesItems = false;
            native->setSubmenu(next, more);
            native = next;
        }
        if (e.submenu) {
            NSMenuItem* item = native->addItemWithTitle(title, nullptr, "");
            NSMenu* sub = static_cast<NSMenu*>(objc_autorelease(NSMenu::create("")));
            native->setSubmenu(sub, item);
            nmBuild(sub, *e.submenu, counter, chosen);
        } else if (e.is(Menu::Item::Type::Separator)) {
            native->addItem(NSMenuItem::separatorItem());
        } else {
            NSMenuItem* item = native->addItemWithTitle(title, sel_registerName("addObject:"), "");
            // The array stands in for a target object: it is toll-free bridged to NSMutableArray,
            // so a pick sends it addObject: with the item itself as sender. A menu item does not
            // retain its target, so the caller must hold the array while the menu is open.
            item->target = reinterpret_cast<id>(chosen);
            if (e.is(Menu::Item::Type::Indented)) item->indentationLevel = 1;
            item->state = e.is(Menu::Item::Type::Checked) && checks ? NSControlStateValueOn : NSControlStateValueOff;
            // Runs after the line above so that it can override Off: under CheckSelected the
            // selected entry is ticked even if its type is not Checked.
            if ((menu.styleFlags & Menu::CheckSelected) && &e == selected) item->state = NSControlStateValueOn;
            if (e.is(Menu::Item::Type::Disabled)) item->enabled = false;
            if (e.enabled && !e.enabled()) item->enabled = false;
            item->tag = base + NSInteger(i);
            if (e.icon) {
                Point const size = e.icon->size();
                NSImage* image = static_cast<NSImage*>(objc_autorelease(
                    NSImage::create(e.icon->impl()->image(), CGSizeMake(size.x, size.y))));
                item->setImage(image);
            }
        }
    }
}

// Repeats the numbering of nmBuild: own entries first, then submenus depth first, in entry order.
// For tag 4 with three entries at the top and two in a submenu, the top covers 0 to 2, the counter
// moves to 3, and the submenu returns its entry 1. Any change to the order in one function must be
// made in both.
Menu::Item* nmFind(Menu const& menu, NSInteger tag, NSInteger& counter) {
    NSInteger const base = counter, end = base + NSInteger(menu.entries.size());
    if (tag < end) return tag >= base ? menu.entries[std::size_t(tag - base)].get() : nullptr;
    counter = end;
    for (auto const& e : menu.entries)
        if (e->submenu)
            if (Menu::Item* found = nmFind(*e->submenu, tag, counter)) return found;
    return nullptr;
}

// A point of the frame on the screen (the platform's, y up): from the
// frame's view to its window, then to the screen; (0, 0) without a window.
CGPoint nmScreenPoint(Frame* frame, Point const& at) {
    id view = frame ? static_cast<id>(frame->windowHandle()) : nullptr;
    id window = view ? objc::msg<id>(view, "window") : nullptr;
    if (!window) return CGPointMake(0, 0);
    NSPoint const inWindow = objc::msg<NSPoint>(view, "convertPoint:toView:", NSPoint{at.x, at.y}, static_cast<id>(nullptr));
    // The point travels as an empty rectangle, of which only the origin is used.
    return objc::msg<NSRect>(window, "convertRectToScreen:", NSRect{inWindow, {0, 0}}).origin;
}

} // namespace

// The result points into this menu's own tree, or is null when nothing was picked. The entries
// must stay as they are while the menu is open, since the tag is turned back into a position
// afterwards.
Menu::Item* Menu::show(Frame* frame, Point const& at) {
    objc::AutoreleasePool pool;
    NSMenu* top = static_cast<NSMenu*>(objc_autorelease(NSMenu::create("")));
    auto chosen = adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 1, &kCFTypeArrayCallBacks));
    int counter = 0;
    nmBuild(top, *this, counter, chosen.get());
    // Without a view, the location is taken in screen coordinates. The array is read after this
    // call returns, when the menu has closed.
    top->popUpMenuPositioningItem(nullptr, nmScreenPoint(frame, at), nullptr);
    if (CFArrayGetCount(chosen.get()) == 0) return nullptr;
    auto const* item = static_cast<NSMenuItem const*>(CFArrayGetValueAtIndex(chosen.get(), 0));
    NSInteger counterFind = 0;
    return nmFind(*this, item->tag, counterFind);
}

} // namespace KRUi
