// The tracking loop of pop-up menus and the drawing of their windows.
#include "platform/appkitpanels/menutracking.h"

#include "platform/appkit/x11.h"
#include "platform/appkitpanels/menulayout.h"
#include "platform/appkitpanels/panelwindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace qxpanels {

namespace {

using M = MenuMetrics;

// Runs a pop-up menu as a loop of its own until an item is picked or the menu is dismissed.
// MtTracker keeps a stack of open menus, each an MtLevel joining a menu, its layout and its
// window. run() waits for an event or the nearest deadline, then calls handle() or tick(). The
// pointer and key handlers share the highlighted row of each level: moving it closes the deeper
// levels, and a row with a submenu can push a new one. finish() empties the stack before it ends
// the loop, so no handler may touch a level after it.
constexpr double mtScrollInterval = 0.05; // seconds between two steps of scrolling at a strip
constexpr double mtTypingPause = 1.0;     // typing to select starts over after this
constexpr CGFloat mtClickSlop = 3;        // the opening press stays a click while the pointer is this close
// Without a display nobody else can end the menu: a test that forgot to
// leaves it after this long (of its clock) without an event.
constexpr double mtHeadlessPatience = 60;

// One open menu: the top one or a submenu.
class MtLevel final : public PanelForm {
public:
    // The members are built in the order of their declaration, which matters here: the layout
    // reads the menu, and the window takes its size from the finished layout.
    MtLevel(NSMenu& menu, CGRect screen)
        : menu_(menu), layout_(menu, screen.size.height, screen.size.width),
          window_(PanelWindow::Kind::PopUp, layout_.size(), *this) {}

    NSMenu& menu() const noexcept { return menu_; }
    MenuLayout const& layout() const noexcept { return layout_; }
    PanelWindow& window() noexcept { return window_; }
    int highlighted() const noexcept { return highlighted_; }
    CGFloat offset() const noexcept { return offset_; }
    // A row number of the layout serves as the index into the menu's items, so the items must keep
    // their number and order while the menu is open.
    NSMenuItem& item(int row) const { return *menu_.items[std::size_t(row)]; }

    bool contains(CGPoint screen) const { return qxpanels::contains(window_.frame(), screen); }
    int rowAt(CGPoint screen) const { return layout_.rowAt(window_.fromScreen(screen), offset_); }
    // The test for -1 comes first, since the cast would turn it into a huge index. Callers can
    // pass rowAt() or highlighted() straight in.
    bool selectable(int row) const { return row >= 0 && layout_.selectable(std::size_t(row)); }
    CGRect rowOnScreen(int row) const {
        CGRect r = layout_.rowRect(std::size_t(row), offset_);
        r.origin = window_.toScreen(r.origin);
        return r;
    }

    // -1 takes the highlight away. An unchanged row returns early, so pointer motion within one
    // row does not repaint the window.
    void highlight(int row) {
        if (row == highlighted_) return;
        highlighted_ = row;
        window_.redraw();
    }
    // Clamps first, so callers may pass an offset beyond either end; tick() relies on offset()
    // staying the same once the end is reached.
    void scrollTo(CGFloat offset) {
        offset = layout_.clampOffset(offset);
        if (offset == offset_) return;
        offset_ = offset;
        window_.redraw();
    }
    void show(int row) {
        if (row >= 0) scrollTo(layout_.offsetShowing(std::size_t(row), offset_));
    }
    // The next row that can be chosen from `from` in the direction; -1 none.
    int step(int from, int direction) const {
        // Neither end wraps round, and `from` itself is not tried. With five rows, step(-1, 1)
        // looks from row 0 down and step(5, -1) from row 4 up.
        int const n = int(layout_.count());
        for (int r = from + direction; r >= 0 && r < n; r += direction)
            if (selectable(r)) return r;
        return -1;
    }

    void draw(Painter& p, CGRect) override;

private:
    NSMenu& menu_;
    MenuLayout layout_;
    PanelWindow window_;
    int highlighted_ = -1;
    CGFloat offset_ = 0;
};

// Paints the ground, then the rows clipped to the viewport, then the scroll strips and the border.
// That order lets the strips and border lie outside the clip and over the rows.
void MtLevel::draw(Painter& p, CGRect) {
    CGSize const size = layout_.size();
    p.fill(CGRectMake(0, 0, size.width, size.height), Palette::menuGround);
    CGRect const view = layout_.viewport();
    CGContextRef c = p.context();
    CGContextSaveGState(c);
    CGContextClipToRect(c, view);
    for (std::size_t i = 0; i < layout_.count(); ++i) {
        CGRect const r = layout_.rowRect(i, offset_);
        // Rows wholly outside the viewport are skipped; one that is partly inside is drawn whole
        // and cut by the clip.
        if (CGRectGetMaxY(r) <= view.origin.y || r.origin.y >= CGRectGetMaxY(view)) continue;
        NSMenuItem const& it = layout_.item(i);
        if (it.separator) {
            p.separator(CGRectMake(r.origin.x + 6, r.origin.y, r.size.width - 12, r.size.height), Palette::menuSeparator);
            continue;
        }
        bool const lit = int(i) == highlighted_;
        // An entry with a submenu is drawn as active even when it is disabled, because it can
        // still be highlighted to open that submenu.
        bool const active = it.enabled || it.submenu;
        if (lit) p.highlight(r);
        Rgb const ink = lit ? Palette::highlightText : active ? Palette::menuText : Palette::menuDisabledText;
        // Centres a 10-point mark: 5 points into the 20-point mark column, and in a row 20 high 5
        // points below its top.
        CGRect const mark = CGRectMake(layout_.markX() + 5, r.origin.y + std::round((r.size.height - 10) / 2), 10, 10);
        if (it.state == NSControlStateValueOn) p.checkMark(mark, ink);
        else if (it.state == NSControlStateValueMixed) p.mixedMark(mark, ink);
        if (it.image) {
            CGSize const s = layout_.imageSize(i);
            // The inner save keeps the dimming of a disabled entry's image from reaching the title
            // and the rows after it.
            CGContextSaveGState(c);
            if (!active) CGContextSetAlpha(c, 0.4);
            p.image(it.image->image,
                    CGRectMake(layout_.imageX(i), r.origin.y + std::round((r.size.height - s.height) / 2), s.width, s.height));
            CGContextRestoreGState(c);
        }
        CGFloat const x = layout_.titleX(i);
        // Title and key equivalent share this box, one from its left and one against its right. In
        // a menu held to a narrow width the title may start past keyRight(), hence the floor of 0.
        CGRect const text = CGRectMake(x, r.origin.y, std::max<CGFloat>(0, layout_.keyRight() - x), r.size.height);
        p.text(shownTitle(it), text, FontRole::Regular, ink);
        if (std::string const key = keyEquivalentText(it); !key.empty()) p.text(key, text, FontRole::Small, ink, Align::Right);
        if (it.submenu) p.submenuArrow(CGRectMake(layout_.arrowX(), r.origin.y, M::arrowWidth, r.size.height), ink);
    }
    CGContextRestoreGState(c);
    if (layout_.scrolls()) {
        p.scrollArrow(layout_.upStrip(), true, offset_ > 0, Palette::menuText, Palette::menuDisabledText);
        p.scrollArrow(layout_.downStrip(), false, offset_ < layout_.maxOffset(), Palette::menuText, Palette::menuDisabledText);
    }
    p.frame(CGRectMake(0, 0, size.width, size.height), Palette::menuBorder);
}

// Characters typed with one of these keys held are shortcuts and must not select by title. Shift
// is left out, since capitals are typed with it.
bool mtShortcutHeld(NSUInteger modifiers) {
    return modifiers & (NSEventModifierFlagCommand | NSEventModifierFlagControl | NSEventModifierFlagOption);
}

std::string mtLower(std::string s) {
    // The characters go through unsigned char because std::tolower is undefined for negative
    // values, which the bytes of non-ASCII UTF-8 are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return s;
}

// Encodes one UTF-16 unit in one to three bytes, so it can be compared with the UTF-8 titles: 0xE9
// gives C3 A9, and 0x20AC gives E2 82 AC.
std::string mtUtf8(char16_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

class MtTracker {
public:
    MtTracker(NSMenu& menu, NSMenuItem* positioned, CGPoint at) : screen_(screenArea()) {
        auto& top = open(menu);
        CGPoint where = at;
        // Raises the window by the row's distance from its top, so the row and not the window's
        // corner lands at `at`. For a row 45 points down and at.y of 300 the window starts at 255,
        // before placeMenu() fits it to the screen.
        if (positioned)
            for (std::size_t i = 0; i < menu.items.size(); ++i)
                if (menu.items[i] == positioned) where.y -= top.layout().rowRect(i, 0).origin.y;
        top.window().moveTo(placeMenu(top.layout().size(), where, screen_));
        top.window().show();
    }

    // Repeats the cleanup of finish() for a tracker that goes away without it; after finish() the
    // stack is already empty and nothing is closed twice.
    ~MtTracker() {
        appkit::x11::ungrabInput();
        closeAfter(-1);
    }

    MtTracker(MtTracker const&) = delete;
    MtTracker& operator=(MtTracker const&) = delete;

    NSMenuItem* run() {
        id const app = objc::msg<id>(NSApplicationClass(), "sharedApplication");
        // A button held now is taken as the press that opened the menu, and release() then treats
        // its release differently from later ones.
        pressMode_ = objc::msg<NSUInteger>(NSEventClass(), "pressedMouseButtons") != 0;
        // Taken from the pointer and not from `at`, because the menu may open elsewhere. The click
        // slop is measured from here.
        openedAt_ = fromPlatform(objc::msg<NSPoint>(NSEventClass(), "mouseLocation"));
        appkit::x11::grabInput(levels_.front()->window().window());
        shownHook(levels_.front()->window().window());
        double idleSince = CFAbsoluteTimeGetCurrent();
        while (!done_) {
            // One pool for each turn, so that the events and dates of a long tracking session do
            // not pile up until the menu closes.
            objc::AutoreleasePool pool;
            double const now = CFAbsoluteTimeGetCurrent();
            // Collects the earliest of the pending deadlines: the next scroll step, the end of the
            // typing pause and, without a display, the patience limit. With none pending the wait
            // has no end.
            std::optional<double> due = scrollDue_;
            if (!typed_.empty()) due = std::min(due.value_or(1e300), typedAt_ + mtTypingPause);
            bool const headless = !appkit::x11::connected();
            if (headless) due = std::min(due.value_or(1e300), idleSince + mtHeadlessPatience);
            // A deadline already past becomes `now`, so the call looks for a waiting event and
            // otherwise returns without one, which leads to tick().
            id const date = due ? objc::msg<id>(NSDateClass(), "dateWithTimeIntervalSinceReferenceDate:", std::max(*due, now))
                                : objc::msg<id>(NSDateClass(), "distantFuture");
            id const e = objc::msg<id>(app, "nextEventMatchingMask:untilDate:inMode:dequeue:", NSEventMaskAny, date,
                                       NSEventTrackingRunLoopMode, BOOL(YES));
            if (e) {
                idleSince = CFAbsoluteTimeGetCurrent();
                appkit::takeInputState(e);
                handle(e);
            } else {
                tick(headless && CFAbsoluteTimeGetCurrent() >= idleSince + mtHeadlessPatience);
            }
        }
        return picked_;
    }

private:
    MtLevel& open(NSMenu& menu) {
        levels_.push_back(std::make_unique<MtLevel>(menu, screen_));
        return *levels_.back();
    }

    // Closes the menus deeper than `level` (-1: all of them).
    void closeAfter(int level) {
        // Closes from the deepest level up, so a parent outlives its submenus. The level itself
        // stays, and references to it remain valid after the call.
        while (int(levels_.size()) > level + 1) {
            levels_.back()->window().close();
            levels_.pop_back();
        }
        // A scroll step still due for a closed level would otherwise fire on whatever level later
        // takes that number.
        if (scrollLevel_ > level) scrollDue_.reset();
    }

    // The submenu of the level's highlighted row, opened beside it; with
    // `enter`, its first entry is highlighted (as the keys open it).
    void openSubmenu(int level, bool enter) {
        MtLevel& parent = *levels_[std::size_t(level)];
        int const row = parent.highlighted();
        if (row < 0 || !parent.item(row).submenu) return;
        // Does nothing if this very submenu is already open, so pointer motion along its row
        // neither closes nor flickers it. Any other submenu in its place is closed first.
        if (int(levels_.size()) <= level + 1 || &levels_[std::size_t(level) + 1]->menu() != parent.item(row).submenu) {
            closeAfter(level);
            NSMenu& menu = *parent.item(row).submenu;
            // Must return before the `enter` part, which takes the last level for the submenu;
            // here that would still be the parent.
            if (menu.items.empty()) return;
            CGRect const rowRect = parent.rowOnScreen(row);
            MtLevel& sub = open(menu);
            sub.window().moveTo(placeSubmenu(sub.layout().size(), rowRect, parent.window().frame(), screen_));
            sub.window().show();
        }
        if (enter) {
            MtLevel& sub = *levels_.back();
            // With no entry to choose this is -1, and both calls below accept it: no highlight, no
            // scrolling.
            int const first = sub.step(-1, 1);
            sub.highlight(first);
            sub.show(first);
        }
    }

    int levelAt(CGPoint s) const {
        // Searched from the deepest level, since a submenu may overlap its parent and the one
        // opened last should get the pointer.
        for (int i = int(levels_.size()) - 1; i >= 0; --i)
            if (levels_[std::size_t(i)]->contains(s)) return i;
        return -1;
    }

    // The level the keys work in: the deepest with a highlighted entry.
    int keyLevel() const {
        // A submenu opened by the pointer has no highlight yet, so the keys stay with its parent
        // until Right, Return or the pointer enters it.
        for (int i = int(levels_.size()) - 1; i > 0; --i)
            if (levels_[std::size_t(i)]->highlighted() >= 0) return i;
        return 0;
    }

    void pick(NSMenuItem& item) {
        // The item belongs to the menu and not to the level, so the pointer stays good once
        // finish() has destroyed the levels.
        picked_ = &item;
        finish();
    }

    void finish() {
        appkit::x11::ungrabInput();
        closeAfter(-1);
        done_ = true;
    }

    // Dismissed by a press: its release is the user's too, and goes nowhere.
    void dismissByPress(CGPoint s) {
        bool const overOurs = appkit::windowAtScreenPoint(toPlatform(s)) != nullptr;
        finish();
        // Over one of the application's own windows the release would reach that window, so the
        // loop is kept going without menus until handle() has taken it. Otherwise it ends at once.
        if (overOurs && objc::msg<NSUInteger>(NSEventClass(), "pressedMouseButtons") != 0) {
            done_ = false;
            swallowing_ = true;
        }
    }

    void handle(id e) {
        auto const type = NSEventType(objc::msg<NSUInteger>(e, "type"));
        if (swallowing_) {
            if (type == NSEventTypeLeftMouseUp || type == NSEventTypeRightMouseUp || type == NSEventTypeOtherMouseUp)
                done_ = true;
            return;
        }
        switch (type) {
        // The pointer leaving a window says nothing of where it went: the
        // next motion does.
        case NSEventTypeMouseMoved:
        case NSEventTypeLeftMouseDragged:
        case NSEventTypeRightMouseDragged:
        case NSEventTypeOtherMouseDragged: pointer(screenPoint(e)); break;
        case NSEventTypeLeftMouseDown:
        case NSEventTypeRightMouseDown:
        case NSEventTypeOtherMouseDown: press(screenPoint(e)); break;
        case NSEventTypeLeftMouseUp:
        case NSEventTypeRightMouseUp:
        case NSEventTypeOtherMouseUp: release(screenPoint(e)); break;
        case NSEventTypeScrollWheel: wheel(screenPoint(e), objc::msg<CGFloat>(e, "deltaY")); break;
        case NSEventTypeKeyDown: key(keyOf(e)); break;
        default: break;
        }
    }

    void pointer(CGPoint s) {
        // Once set this stays set, even if the pointer returns. From (100, 100), a move to (102,
        // 102) is 2.8 away and still a click; (103, 101) is 3.2 away and a drag.
        if (std::hypot(s.x - openedAt_.x, s.y - openedAt_.y) > mtClickSlop) moved_ = true;
        int const level = levelAt(s);
        scrollAt(level, s);
        if (level < 0) {
            // Outside: the innermost menu's highlight goes, unless it
            // leads to the submenu that is open.
            MtLevel& inner = *levels_.back();
            int const row = inner.highlighted();
            if (row >= 0 && !inner.item(row).submenu) inner.highlight(-1);
            return;
        }
        MtLevel& at = *levels_[std::size_t(level)];
        int const row = at.rowAt(s);
        // A separator, a disabled entry, the edge or a scroll strip: the highlight goes, and with
        // it the submenus that hung from it.
        if (!at.selectable(row)) {
            at.highlight(-1);
            closeAfter(level);
            return;
        }
        if (row != at.highlighted()) {
            at.highlight(row);
            closeAfter(level);
        }
        if (at.item(row).submenu) openSubmenu(level, false);
    }

    void press(CGPoint s) {
        pressMode_ = false;
        if (levelAt(s) < 0) {
            dismissByPress(s);
            return;
        }
        // Treats the press as a motion to the same spot, so the row is highlighted and its submenu
        // open before the release arrives.
        pointer(s);
    }

    void release(CGPoint s) {
        // Cleared at the first release wherever it falls, so only that one can count as the end of
        // the opening press.
        bool const opening = std::exchange(pressMode_, false);
        int const level = levelAt(s);
        if (level < 0) {
            // Let go outside after dragging from the press that opened it.
            if (opening && moved_) finish();
            return;
        }
        MtLevel& at = *levels_[std::size_t(level)];
        int const row = at.rowAt(s);
        if (!at.selectable(row)) return;
        if (at.item(row).submenu) return; // open already, from the pointer
        if (opening && !moved_) return;   // the click that opened the menu
        pick(at.item(row));
    }

    void wheel(CGPoint s, CGFloat deltaY) {
        int level = levelAt(s);
        if (level < 0) level = keyLevel();
        MtLevel& at = *levels_[std::size_t(level)];
        // A positive deltaY scrolls towards the top: at offset 50 a delta of 1 gives 30. Outside
        // the menus the wheel goes to the level the keys work in.
        at.scrollTo(at.offset() - deltaY * M::scrollStep);
    }

    // The strips of a scrolling menu scroll it while the pointer rests on them.
    void scrollAt(int level, CGPoint s) {
        scrollDirection_ = 0;
        if (level >= 0 && levels_[std::size_t(level)]->layout().scrolls()) {
            MtLevel& at = *levels_[std::size_t(level)];
            CGPoint const p = at.window().fromScreen(s);
            if (contains(at.layout().upStrip(), p)) scrollDirection_ = -1;
            else if (contains(at.layout().downStrip(), p)) scrollDirection_ = 1;
        }
        if (!scrollDirection_) {
            scrollDue_.reset();
            return;
        }
        scrollLevel_ = level;
        // A step already due keeps its time; restarting it on each motion would hold the scrolling
        // back while the pointer moves within the strip.
        if (!scrollDue_) scrollDue_ = CFAbsoluteTimeGetCurrent() + mtScrollInterval;
    }

    void tick(bool idleTooLong) {
        double const now = CFAbsoluteTimeGetCurrent();
        if (idleTooLong) {
            finish();
            return;
        }
        if (!typed_.empty() && now >= typedAt_ + mtTypingPause) typed_.clear();
        if (scrollDue_ && now >= *scrollDue_) {
            scrollDue_.reset();
            if (scrollLevel_ >= 0 && scrollLevel_ < int(levels_.size()) && scrollDirection_) {
                MtLevel& at = *levels_[std::size_t(scrollLevel_)];
                CGFloat const before = at.offset();
                at.scrollTo(before + scrollDirection_ * M::scrollStep);
                // The next step is set only if this one moved the rows, so at the end of the menu
                // the loop stops waking up.
                if (at.offset() != before) scrollDue_ = now + mtScrollInterval;
            }
        }
    }

    void key(PanelKey const& k) {
        if (!k.down) return;
        int const level = keyLevel();
        MtLevel& at = *levels_[std::size_t(level)];
        int const n = int(at.layout().count());
        // Shared by the keys that move the highlight. A row of -1 changes nothing, so Down on the
        // last entry leaves the highlight and any open submenu alone.
        auto moveTo = [&](int row) {
            if (row < 0) return;
            at.highlight(row);
            at.show(row);
            closeAfter(level);
        };
        switch (k.key) {
        case 0x1B:
            // A submenu's Escape steps back to its parent, as Left does.
            if (level > 0) closeAfter(level - 1);
            else finish();
            return;
        // Without a highlight Down starts before the first row and Up (below) after the last, so
        // they land on the first and last entry that can be chosen.
        case NSDownArrowFunctionKey: moveTo(at.step(at.highlighted() < 0 ? -1 : at.highlighted(), 1)); return;
        case NSUpArrowFunctionKey: moveTo(at.step(at.highlighted() < 0 ? n : at.highlighted(), -1)); return;
        case NSHomeFunctionKey:
        case NSPageUpFunctionKey: moveTo(at.step(-1, 1)); return;
        case NSEndFunctionKey:
        case NSPageDownFunctionKey: moveTo(at.step(n, -1)); return;
        case NSRightArrowFunctionKey: openSubmenu(level, true); return;
        case NSLeftArrowFunctionKey:
            if (level > 0) closeAfter(level - 1);
            return;
        case u'\r':
        case 3:
            activate(level);
            return;
        case u' ':
            // In the middle of typing a space belongs to the title, as in "save a"; otherwise it
            // picks like Return.
            if (typed_.empty()) {
                activate(level);
                return;
            }
            break;
        default: break;
        }
        // Keeps out what is no text: control characters, and the private-use range in which AppKit
        // reports its function keys.
        if (k.characters.empty() || mtShortcutHeld(k.modifiers) || k.characters[0] < 0x20 || k.characters[0] == 0x7F ||
            (k.characters[0] >= 0xF700 && k.characters[0] <= 0xF8FF))
            return;
        typeToSelect(level, k.characters[0]);
    }

    void activate(int level) {
        MtLevel& at = *levels_[std::size_t(level)];
        int const row = at.highlighted();
        if (!at.selectable(row)) return;
        if (at.item(row).submenu) openSubmenu(level, true);
        else pick(at.item(row));
    }

    void typeToSelect(int level, char16_t c) {
        double const now = CFAbsoluteTimeGetCurrent();
        if (now >= typedAt_ + mtTypingPause) typed_.clear();
        typedAt_ = now;
        typed_ += mtLower(mtUtf8(c));
        MtLevel& at = *levels_[std::size_t(level)];
        // Each character searches again from the top with the whole text: "s" then "a" within a
        // second looks for "sa". Without a match the highlight stays, and the text is kept until
        // the pause.
        for (int r = 0; r < int(at.layout().count()); ++r) {
            if (!at.selectable(r)) continue;
            if (mtLower(shownTitle(at.item(r))).rfind(typed_, 0) == 0) {
                at.highlight(r);
                at.show(r);
                closeAfter(level);
                return;
            }
        }
    }

    CGRect const screen_;
    // Held by pointer so that a level keeps its address as the vector grows; openSubmenu() uses
    // its parent while adding a level.
    std::vector<std::unique_ptr<MtLevel>> levels_; // the top menu first
    NSMenuItem* picked_ = nullptr;
    bool done_ = false;
    bool pressMode_ = false;  // the press that opened the menu is still held
    bool moved_ = false;      // the pointer went away from where the menu opened
    bool swallowing_ = false; // a press dismissed the menus: its release ends the loop
    CGPoint openedAt_{};
    std::optional<double> scrollDue_;
    int scrollLevel_ = -1;
    int scrollDirection_ = 0;
    std::string typed_;
    // So far in the past that the first character starts a new text.
    double typedAt_ = -1e300;
};

} // namespace

NSMenuItem* trackMenu(NSMenu& menu, NSMenuItem* positioned, CGPoint at) {
    if (menu.items.empty()) return nullptr;
    // Declared before the tracker and so destroyed after it, which lets it take up whatever
    // closing the windows autoreleases.
    objc::AutoreleasePool pool;
    MtTracker tracker(menu, positioned, at);
    return tracker.run();
}

} // namespace qxpanels
