// Menus and their entries, and a menu's pop-up: answered from the test
// script, tracked on the screen, or dismissed.
#include "platform/appkitpanels/menutracking.h"
#include "platform/appkitpanels/panels_impl.h"
#include "platform/appkitpanels/panelwindow.h"

#include "platform/appkit/AppKit.h"

#include <algorithm>
#include <stdexcept>

namespace pn = qxpanels::detail;

namespace {

// The platform's sending of a picked item's action: an "addObject:" to a
// mutable array appends the item; false for what a person cannot pick.
bool mnSend(NSMenuItem* picked) {
    if (!picked || !picked->enabled || picked->submenu || !picked->action) return false;
    if (picked->target && CFGetTypeID(picked->target) == CFArrayGetTypeID() && picked->action == sel_registerName("addObject:"))
        CFArrayAppendValue(reinterpret_cast<CFMutableArrayRef>(picked->target), picked);
    else if (picked->target)
        objc::msg<void>(picked->target, picked->action, static_cast<id>(picked));
    return true;
}

// The item a script's path of titles names.
NSMenuItem* mnScripted(NSMenu& top, std::vector<std::string> const& path) {
    NSMenu* menu = &top;
    NSMenuItem* picked = nullptr;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!menu) throw std::invalid_argument("No submenu for " + path[i]);
        auto it = std::find_if(menu->items.begin(), menu->items.end(),
                               [&](NSMenuItem* m) { return !m->separator && m->title == path[i]; });
        if (it == menu->items.end()) throw std::invalid_argument("No menu item " + path[i]);
        picked = *it;
        menu = picked->submenu;
    }
    return picked;
}

// A location given in a view, on the screen in the panels' coordinates.
CGPoint mnOnScreen(CGPoint at, id view) {
    if (!view) return qxpanels::fromPlatform(at);
    NSPoint const inWindow = objc::msg<NSPoint>(view, "convertPoint:toView:", NSPoint{at.x, at.y}, static_cast<id>(nullptr));
    id window = objc::msg<id>(view, "window");
    return qxpanels::fromPlatform(window ? objc::msg<NSPoint>(window, "convertBaseToScreen:", inWindow) : inWindow);
}

} // namespace

NSMenuItem::~NSMenuItem() {
    pn::release(submenu);
    pn::release(image);
}

NSMenuItem* NSMenuItem::separatorItem() {
    auto* item = pn::make<pn::NSMenuItemType>();
    item->separator = true;
    item->enabled = false;
    return static_cast<NSMenuItem*>(objc_autorelease(item));
}

void NSMenuItem::setSubmenu(NSMenu* menu) {
    if (menu) CFRetain(menu);
    pn::release(submenu);
    submenu = menu;
}

void NSMenuItem::setImage(NSImage* i) {
    if (i) CFRetain(i);
    pn::release(image);
    image = i;
}

NSMenu::~NSMenu() {
    for (auto* i : items) CFRelease(i);
}

NSMenu* NSMenu::create(std::string t) {
    auto* m = pn::make<pn::NSMenuType>();
    m->title = std::move(t);
    return m;
}

NSMenuItem* NSMenu::addItemWithTitle(std::string t, SEL action, std::string key) {
    auto* item = pn::make<pn::NSMenuItemType>();
    item->title = std::move(t);
    item->action = action;
    item->keyEquivalent = std::move(key);
    items.push_back(item);
    return item;
}

void NSMenu::addItem(NSMenuItem* item) {
    CFRetain(item);
    items.push_back(item);
}

bool NSMenu::popUpMenuPositioningItem(NSMenuItem* item, CGPoint at, id view) {
    location = at;
    QXPanelsModeScope const tracking(NSEventTrackingRunLoopMode);
    if (auto answer = pn::next<qxpanels::MenuAnswer>(this)) {
        if (answer->look) answer->look(*this);
        if (answer->path.empty()) return false;
        return mnSend(mnScripted(*this, answer->path));
    }
    if (!qxpanels::onScreen()) return false;
    // Held while tracking: an action run meanwhile may drop the menu.
    CFRetain(this);
    struct Release {
        NSMenu* menu;
        ~Release() { CFRelease(menu); }
    } const release{this};
    NSMenuItem* const picked = qxpanels::trackMenu(*this, item, mnOnScreen(at, view));
    return mnSend(picked);
}
