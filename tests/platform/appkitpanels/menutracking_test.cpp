// Pop-up menus on the screen, run headless and answered through the driver
// as a person would: keys, clicks, press-drag-release, submenus, a click
// outside, scrolling a menu taller than the screen. The pick reaches the
// item's target as the platform sends it (an "addObject:" to an array).
#include "platform/appkitpanels/menulayout.h"
#include "tests/platform/appkitpanels/panelsfixture.h"

#include <memory>
#include <vector>

using panelsfixture::OnScreen;

namespace {

// One entry as a test describes it, turned into a menu item by MtMenu::build. The fields are not
// independent: a separator ignores the rest, and an entry with a non-empty sub is built as a plain
// submenu item, so its kind and key have no effect.
struct MtEntry {
    enum Kind { Item, Separator, Disabled, Checked, Mixed, Indented, Pictured };
    MtEntry(std::string t, Kind k = Item, std::vector<MtEntry> s = {}, std::string k2 = {})
        : title(std::move(t)), kind(k), sub(std::move(s)), key(std::move(k2)) {}
    std::string title;
    Kind kind;
    std::vector<MtEntry> sub;
    std::string key;
};

// A menu as the toolkit builds its pop-ups: every entry picks into an array.
class MtMenu {
public:
    explicit MtMenu(std::vector<MtEntry> const& entries)
        : chosen_(CFArrayCreateMutable(kCFAllocatorDefault, 1, &kCFTypeArrayCallBacks)), top_(build(entries)) {}
    // The menu is released first because its items name chosen_ as their target.
    ~MtMenu() {
        CFRelease(top_);
        CFRelease(chosen_);
    }
    // A copy would release the same menu and array a second time.
    MtMenu(MtMenu const&) = delete;
    MtMenu& operator=(MtMenu const&) = delete;
    NSMenu& menu() const { return *top_; }
    // The title of the item picked, or "" when none was.
    std::string picked() const {
        if (CFArrayGetCount(chosen_) == 0) return "";
        // The action is "addObject:" and a menu action passes its sender, so what lands in the
        // array is the picked NSMenuItem itself, retained by the array's callbacks.
        return static_cast<NSMenuItem const*>(CFArrayGetValueAtIndex(chosen_, 0))->title;
    }
    // Pops the menu up with its top-left corner at a point of the screen
    // (top-left origin); the title picked.
    std::string popUp(CGPoint at) {
        // Emptied first, or a menu dismissed without a pick would report the pick of an earlier
        // popUp.
        CFArrayRemoveAllValues(chosen_);
        // This call returns only when the menu has closed. The steps that answer it must therefore
        // be queued with then() beforehand, and the pick can be read straight afterwards.
        top_->popUpMenuPositioningItem(nullptr, qxpanels::toPlatform(at), nullptr);
        return picked();
    }

private:
    // Returns a menu the caller owns. Submenus are built by recursion with the same target, so a
    // pick at any depth ends up in chosen_.
    NSMenu* build(std::vector<MtEntry> const& entries) {
        NSMenu* m = NSMenu::create("");
        // With automatic enabling on, AppKit would work out each item's state from its target and
        // override the enabled flag set below.
        m->autoenablesItems = false;
        for (MtEntry const& e : entries) {
            if (e.kind == MtEntry::Separator) {
                m->addItem(NSMenuItem::separatorItem());
                continue;
            }
            if (!e.sub.empty()) {
                // No action is given, so choosing the parent of a submenu adds nothing to the
                // array.
                NSMenuItem* item = m->addItemWithTitle(e.title, nullptr, "");
                NSMenu* sub = build(e.sub);
                item->setSubmenu(sub);
                // Gives up the reference build() returned; from here the parent item keeps the
                // submenu alive.
                CFRelease(sub);
                continue;
            }
            NSMenuItem* item = m->addItemWithTitle(e.title, sel_registerName("addObject:"), e.key);
            // A CFMutableArray is bridged to NSMutableArray, so it can be messaged as an object
            // and answers "addObject:" without a target class written for the test.
            item->target = reinterpret_cast<id>(chosen_);
            item->enabled = e.kind != MtEntry::Disabled;
            if (e.kind == MtEntry::Checked) item->state = NSControlStateValueOn;
            if (e.kind == MtEntry::Mixed) item->state = NSControlStateValueMixed;
            if (e.kind == MtEntry::Indented) item->indentationLevel = 1;
            if (e.kind == MtEntry::Pictured) {
                NSImage* image = NSImage::create(swatch(), CGSizeMake(16, 16));
                item->setImage(image);
                CFRelease(image);
            }
        }
        return m;
    }
    // A small orange square with a dark edge.
    static CGImageRef swatch() {
        static CGImageRef const image = [] {
            CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
            // 64 bytes to a row: 16 pixels of 4 bytes each.
            CGContextRef c = CGBitmapContextCreate(nullptr, 16, 16, 8, 64, space,
                                                   kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
            CGColorSpaceRelease(space);
            CGContextSetRGBFillColor(c, 0.2, 0.2, 0.2, 1);
            CGContextFillRect(c, CGRectMake(0, 0, 16, 16));
            CGContextSetRGBFillColor(c, 1, 0.55, 0.1, 1);
            // Inset by 2 on each side, which leaves the dark fill showing as a 2-pixel edge and
            // the centre at (8, 8) orange, where the image test samples it.
            CGContextFillRect(c, CGRectMake(2, 2, 12, 12));
            CGImageRef i = CGBitmapContextCreateImage(c);
            CGContextRelease(c);
            return i;
        }(); // for the process
        return image;
    }
    // Must stay declared before top_: members are initialised in this order, and build() stores
    // this array in the items it makes.
    CFMutableArrayRef chosen_;
    NSMenu* top_;
};

// The tests address these entries by row, separator included: 0 Undo, 1 the separator, 2 Copy, 3
// Cut, 4 Paste, 5 More. Inserting or moving an entry shifts the rows they click and the number of
// arrow keys they need.
std::vector<MtEntry> const mtEdit = {
    MtEntry("Undo", MtEntry::Disabled, {}, "z"),
    MtEntry("", MtEntry::Separator),
    MtEntry("Copy", MtEntry::Checked, {}, "c"),
    MtEntry("Cut", MtEntry::Mixed),
    MtEntry("Paste"),
    MtEntry("More", MtEntry::Item, {MtEntry("Alpha"), MtEntry("Beta"), MtEntry("Gamma", MtEntry::Disabled)}),
};

constexpr CGPoint mtAt{150, 420}; // over the owner window

// The middle of a row of the menu in its window (top-left origin).
NSPoint mtRow(NSMenu const& menu, std::size_t row) {
    // The layout is worked out again from the menu and the screen's height, and the row is taken
    // at offset 0, so the point is right only while the menu is not scrolled.
    qxpanels::MenuLayout const layout(menu, qxpanels::screenArea().size.height);
    CGRect const r = layout.rowRect(row, 0);
    return NSMakePoint(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

// A row of the submenu of the top menu's row, in the top menu's window.
NSPoint mtSubRow(NSMenu const& menu, std::size_t parentRow, std::size_t row) {
    CGRect const screen = qxpanels::screenArea();
    qxpanels::MenuLayout const top(menu, screen.size.height);
    qxpanels::MenuLayout const sub(*menu.items[parentRow]->submenu, screen.size.height);
    // Assumes the top menu was popped up at mtAt; for a menu opened elsewhere the submenu's place
    // would come out wrong.
    CGPoint const origin = qxpanels::placeMenu(top.size(), mtAt, screen);
    CGRect parentRect = top.rowRect(parentRow, 0);
    // rowRect gives window coordinates while placeSubmenu works on the screen, so the row is moved
    // by the window's origin here and the result is moved back by it at the end.
    parentRect.origin.x += origin.x;
    parentRect.origin.y += origin.y;
    CGPoint const subAt = qxpanels::placeSubmenu(sub.size(), parentRect,
                                                 CGRectMake(origin.x, origin.y, top.size().width, top.size().height), screen);
    CGRect const r = sub.rowRect(row, 0);
    // The point may lie outside the top menu's bounds, since the submenu is a window beside it.
    // The driver is still given it relative to the top menu's window.
    return NSMakePoint(subAt.x - origin.x + r.origin.x + r.size.width / 2, subAt.y - origin.y + r.origin.y + r.size.height / 2);
}

// The first entry that shows once a menu of that many rows scrolled to its end.
int mtFirstAtEnd(int rows) {
    std::vector<MtEntry> const many(std::size_t(rows), MtEntry("Entry"));
    MtMenu m(many);
    qxpanels::MenuLayout const layout(m.menu(), qxpanels::screenArea().size.height);
    // At the end of the scroll, a point 1 below the upper strip lies at maxOffset + 1 in the list,
    // and dividing by the row height gives its row. With rows 20 high and a maxOffset of 1010,
    // say, 1011 / 20 gives row 50. The click in the scrolling test uses the same 1, and the two
    // must agree.
    return int((layout.maxOffset() + 1) / qxpanels::MenuMetrics::rowHeight);
}

class MenuTracking : public OnScreen {};

} // namespace

// Each case opens a fresh menu with nothing highlighted, types its keys and compares the title
// picked. A case whose keys leave the menu open would hang in popUp, which is why "return on
// nothing" ends with an Escape.
TEST_F(MenuTracking, KeysMoveOverTheEntriesThatCanBeChosenAndPick) {
    struct Case {
        char const* what;
        // Typed one after the other. The arrows and the like are AppKit's function-key characters:
        // F700 up, F701 down, F702 left, F703 right, F729 home, F72B end.
        std::u16string keys;
        std::string picked;
    } const cases[] = {
        {"down skips the disabled entry and the separator", u"\uF701\r", "Copy"},
        {"down twice", u"\uF701\uF701\r", "Cut"},
        {"down stops at the last entry, whose submenu Return enters", u"\uF701\uF701\uF701\uF701\uF701\uF701\uF701\uF701\uF701\r\r", "Alpha"},
        {"up from nothing takes the last entry, whose submenu Return enters", u"\uF700\r\r", "Alpha"},
        {"right opens the submenu", u"\uF700\uF703\uF701\r", "Beta"},
        {"left closes it again", u"\uF700\uF703\uF702\uF700\r", "Paste"},
        {"escape in the submenu closes only it", u"\uF700\uF703\x1b\uF700\r", "Paste"},
        {"the submenu's disabled entry is passed over", u"\uF700\uF703\uF701\uF701\r", "Beta"},
        {"home and end", u"\uF72B\uF729\r", "Copy"},
        {"typing selects", u"p\r", "Paste"},
        {"typing more selects closer", u"cu\r", "Cut"},
        {"space picks too", u"\uF701 ", "Copy"},
        {"escape dismisses", u"\uF701\x1b", ""},
        {"return on nothing picks nothing", u"\r\x1b", ""},
    };
    // Traced for "left closes it again": Up highlights More, Right opens its submenu, Left goes
    // back to More, Up moves to Paste and Return picks it.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MtMenu m(mtEdit);
        then("", [&](id w) {
            // All keys go to the top menu's window, also those meant for an open submenu, so the
            // tracking itself has to pass them on to the innermost menu.
            for (char16_t k : c.keys) key(w, k);
        });
        EXPECT_EQ(m.popUp(mtAt), c.picked);
        // The window can still be asked after the menu has closed because the fixture retained it
        // when it was shown.
        EXPECT_FALSE(objc::msg<BOOL>(shown, "isVisible")) << "the menu's window stays";
    }
}

TEST_F(MenuTracking, TheMouseHighlightsClicksPressDragsAndDismisses) {
    struct Case {
        char const* what;
        bool pressed; // the press that opens the menu is held
        // Receives the top menu's window first and the owner window second; the points from mtRow
        // and mtSubRow are meant for the first.
        std::function<void(appkit::Driver&, id menu, id owner, NSMenu const&)> steps;
        std::string picked;
    } const cases[] = {
        {"a click on an entry", false,
         [](appkit::Driver& d, id w, id, NSMenu const& m) { d.click(w, mtRow(m, 3)); }, "Cut"},
        {"a click on a disabled entry leaves the menu open", false,
         [this](appkit::Driver& d, id w, id, NSMenu const& m) {
             // Had this click closed the menu, popUp would return "". The keys after it prove that
             // tracking goes on: Down moves to Copy and Return picks it.
             d.click(w, mtRow(m, 0));
             key(w, NSDownArrowFunctionKey);
             key(w, u'\r');
         },
         "Copy"},
        {"a click outside dismisses", false,
         [](appkit::Driver& d, id, id owner, NSMenu const&) { d.click(owner, NSMakePoint(480, 380)); }, ""},
        {"press, drag and release on an entry", true,
         [](appkit::Driver& d, id w, id, NSMenu const& m) {
             // The press was made in the owner window before the menu opened, so the drag and the
             // release complete that press; there is no second one.
             d.dragTo(w, mtRow(m, 4));
             d.release(w, mtRow(m, 4));
         },
         "Paste"},
        {"the release of the opening press leaves the menu open", true,
         [this](appkit::Driver& d, id, id owner, NSMenu const&) {
             // Let go at the very point of the press, outside the menu. This must not count as a
             // click outside, and the keys that follow show the menu still answers, even when they
             // are sent to the owner window.
             d.release(owner, NSMakePoint(50, 120));
             key(owner, NSDownArrowFunctionKey);
             key(owner, u'\r');
         },
         "Copy"},
        {"dragged through the menu and let go outside", true,
         [](appkit::Driver& d, id w, id owner, NSMenu const& m) {
             // Passing over Cut highlights it, but the place of the release decides, so nothing is
             // picked.
             d.dragTo(w, mtRow(m, 3));
             d.dragTo(owner, NSMakePoint(480, 380));
             d.release(owner, NSMakePoint(480, 380));
         },
         ""},
        {"hovering opens the submenu, a click there picks", false,
         [](appkit::Driver& d, id w, id, NSMenu const& m) {
             // The pointer has to rest on More first: that opens the submenu, and only then is
             // there something at the next point to move to and click.
             d.moveTo(w, mtRow(m, 5));
             d.moveTo(w, mtSubRow(m, 5, 1));
             d.click(w, mtSubRow(m, 5, 1));
         },
         "Beta"},
        {"a click on the entry with the submenu picks nothing", false,
         [this](appkit::Driver& d, id w, id, NSMenu const& m) {
             // More has no action, so the click leaves the array empty; Escape then ends the menu
             // so that popUp can return.
             d.click(w, mtRow(m, 5));
             key(w, u'\x1b');
         },
         ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MtMenu m(mtEdit);
        if (c.pressed) {
            // Delivered before popUp, so the button is already down when tracking starts. The
            // steps of such a case must release it, as the last check of the loop demands.
            driver.press(owner, NSMakePoint(50, 120));
            driver.flush();
        }
        then("", [&](id w) { c.steps(driver, w, owner, m.menu()); });
        EXPECT_EQ(m.popUp(mtAt), c.picked);
        // Handles what is still queued after the menu closed, so that the check below sees the
        // final state of the buttons. A release swallowed by the tracking would otherwise leave
        // one held for the next case.
        driver.flush();
        EXPECT_EQ(objc::msg<NSUInteger>(NSEventClass(), "pressedMouseButtons"), 0u);
    }
}

// The menu opens where it is asked, moved left and up to stay on the
// screen; each entry shows its title, state and key equivalent.
TEST_F(MenuTracking, TheMenuOpensWhereAskedAndStaysOnTheScreen) {
    CGRect const screen = qxpanels::screenArea();
    struct Case {
        char const* what;
        CGPoint at;
    } const cases[] = {
        {"where asked", mtAt},
        {"near the right edge", CGPointMake(screen.size.width - 30, 200)},
        {"near the bottom", CGPointMake(300, screen.size.height - 20)},
        {"past the corner", CGPointMake(screen.size.width + 100, screen.size.height + 100)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MtMenu m(mtEdit);
        // The x of mtAt tells the first case from the others; it alone saves a picture.
        then(c.at.x == mtAt.x ? "menu-edit" : "", [&](id w) { key(w, u'\x1b'); });
        EXPECT_EQ(m.popUp(c.at), "");
        // The platform's y runs upwards, so the top edge is the origin plus the height;
        // fromPlatform turns the corner into the top-left coordinates that placeMenu uses.
        CGPoint const topLeft = qxpanels::fromPlatform(NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height));
        // The expected place comes from placeMenu itself, so this pair of checks only shows that
        // the window follows the layout. The bounds after it are tested independently of that
        // function.
        CGPoint const expected = qxpanels::placeMenu(CGSizeMake(frame.size.width, frame.size.height), c.at, screen);
        EXPECT_EQ(topLeft.x, expected.x);
        EXPECT_EQ(topLeft.y, expected.y);
        EXPECT_GE(topLeft.x, 0);
        EXPECT_GE(topLeft.y, 0);
        EXPECT_LE(topLeft.x + frame.size.width, screen.size.width);
        EXPECT_LE(topLeft.y + frame.size.height, screen.size.height);
        if (c.at.x == mtAt.x) {
            EXPECT_EQ(topLeft.x, mtAt.x);
            EXPECT_EQ(topLeft.y, mtAt.y);
            // Ink where the titles stand, none where the window is empty.
            int const ink = countPixels(picture, KRUi::Rect(20, 0, 80, picture.height), isInk);
            EXPECT_GT(ink, 100);
        }
    }
}

// A menu taller than the screen takes the screen's height and scrolls:
// the keys bring the highlighted entry into sight, the wheel and the
// strips at its ends scroll it.
TEST_F(MenuTracking, AMenuTallerThanTheScreenScrolls) {
    std::vector<MtEntry> many;
    // Numbered titles, so that the pick tells which row was hit.
    for (int i = 0; i < 80; ++i) many.push_back(MtEntry("Entry " + std::to_string(i)));
    CGRect const screen = qxpanels::screenArea();
    struct Case {
        char const* what;
        std::function<void(id)> steps;
        std::string picked;
    } const cases[] = {
        {"end shows the last entry", [this](id w) {
             key(w, NSEndFunctionKey);
             key(w, u'\r');
         }, "Entry 79"},
        {"the wheel scrolls, the pointer picks what shows", [this](id w) {
             // The click lands 10 points below the upper strip, near the top of what shows.
             // Picking Entry 10 there means a wheel delta of -10 moved the list ten rows.
             driver.wheel(w, NSMakePoint(60, 100), 0, -10);
             driver.click(w, NSMakePoint(60, qxpanels::MenuMetrics::border + qxpanels::MenuMetrics::scroller + 10));
         }, "Entry 10"},
        {"resting on the lower strip scrolls to the end", [this](id w) {
             // 5 points above the lower edge lies in the strip, so the pointer scrolls by resting
             // there. The wait that follows runs on the fixture's virtual clock, and w is captured
             // by value because these steps have returned by the time the timer fires.
             driver.moveTo(w, NSMakePoint(60, frame.size.height - 5));
             // Long enough for the strip to scroll all the way.
             later(30, [this, w] {
                 // 1 point below the upper strip, the spot mtFirstAtEnd computes its row for.
                 driver.click(w, NSMakePoint(60, qxpanels::MenuMetrics::border + qxpanels::MenuMetrics::scroller + 1));
             });
         }, "Entry " + std::to_string(mtFirstAtEnd(80))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        MtMenu m(many);
        then(c.picked == "Entry 79" ? "menu-scrolling" : "", [&](id w) {
            EXPECT_LE(frame.size.height, screen.size.height);
            // Up to one point short of the full screen height is accepted.
            EXPECT_GE(frame.size.height, screen.size.height - 1);
            c.steps(w);
        });
        // Asked for at y 300, a menu as tall as the screen has to be moved up to the top edge to
        // fit.
        EXPECT_EQ(m.popUp(CGPointMake(200, 300)), c.picked);
    }
}

// Pure geometry: the layout is given a height directly, so no window, driver or clock is needed.
TEST(MenuLayout, RowsColumnsAndScrolling) {
    MtMenu m(mtEdit);
    qxpanels::MenuLayout const layout(m.menu(), 1000);
    using qxpanels::MenuMetrics;
    ASSERT_EQ(layout.count(), 6u);
    EXPECT_FALSE(layout.scrolls());
    EXPECT_EQ(layout.rowRect(0, 0).origin.y, MenuMetrics::border + MenuMetrics::padding);
    EXPECT_EQ(layout.rowRect(1, 0).size.height, MenuMetrics::separatorHeight);
    EXPECT_EQ(layout.rowRect(2, 0).origin.y, layout.rowRect(1, 0).origin.y + MenuMetrics::separatorHeight);
    // Six entries, of which one is the separator, hence five full rows.
    EXPECT_EQ(layout.size().height, 5 * MenuMetrics::rowHeight + MenuMetrics::separatorHeight +
                                        2 * (MenuMetrics::border + MenuMetrics::padding));
    std::vector<bool> selectable;
    for (std::size_t i = 0; i < layout.count(); ++i) selectable.push_back(layout.selectable(i));
    // In row order: the disabled Undo and the separator cannot be chosen, while More can, although
    // it has no action of its own.
    EXPECT_EQ(selectable, (std::vector<bool>{false, false, true, true, true, true}));
    EXPECT_EQ(qxpanels::keyEquivalentText(layout.item(2)), "Ctrl+C");
    // Row numbers count the separator, so Cut is 3. The point is 1 inside the row's top edge.
    EXPECT_EQ(layout.rowAt(CGPointMake(30, layout.rowRect(3, 0).origin.y + 1), 0), 3);
    EXPECT_EQ(layout.rowAt(CGPointMake(30, 0), 0), -1); // the edge

    std::vector<MtEntry> many(100, MtEntry("Entry"));
    MtMenu tall(many);
    qxpanels::MenuLayout const scrolling(tall.menu(), 500);
    EXPECT_TRUE(scrolling.scrolls());
    EXPECT_EQ(scrolling.size().height, 500);
    CGRect const v = scrolling.viewport();
    EXPECT_EQ(v.origin.y, MenuMetrics::border + MenuMetrics::scroller);
    // The furthest scroll puts the bottom of the last row at the bottom of the viewport, the part
    // left between the two strips.
    EXPECT_EQ(scrolling.maxOffset(), 100 * MenuMetrics::rowHeight - v.size.height);
    // Over a strip no entry is hit; scrolled, the first row shown is hit.
    EXPECT_EQ(scrolling.rowAt(CGPointMake(30, 5), 0), -1);
    // Scrolled by three rows, the point 1 below the strip is at 3 * rowHeight + 1 in the list,
    // which is row 3.
    EXPECT_EQ(scrolling.rowAt(CGPointMake(30, v.origin.y + 1), 3 * MenuMetrics::rowHeight), 3);
    // The second argument is the current offset. From the top, showing the last row needs the full
    // scroll; from the end, showing row 0 needs none.
    EXPECT_EQ(scrolling.offsetShowing(99, 0), scrolling.maxOffset());
    EXPECT_EQ(scrolling.offsetShowing(0, scrolling.maxOffset()), 0);
    EXPECT_EQ(scrolling.clampOffset(-5), 0);
}

TEST(MenuLayout, MenusAndSubmenusStayOnTheScreen) {
    CGRect const screen = CGRectMake(0, 0, 1000, 800);
    struct Case {
        char const* what;
        CGPoint at;
        CGPoint expected;
    } const cases[] = {
        {"room everywhere", {100, 100}, {100, 100}},
        {"at the right edge", {950, 100}, {800, 100}},
        {"at the bottom", {100, 750}, {100, 500}},
        {"off the screen", {-50, -50}, {0, 0}},
    };
    // A 200 by 300 menu on a 1000 by 800 screen can start at x 800 and y 500 at most, so 950
    // becomes 800 and 750 becomes 500; negative positions become 0.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CGPoint const p = qxpanels::placeMenu(CGSizeMake(200, 300), c.at, screen);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
    using qxpanels::MenuMetrics;
    CGRect const row = CGRectMake(101, 200, 198, 20);
    CGPoint const right = qxpanels::placeSubmenu(CGSizeMake(150, 100), row, CGRectMake(100, 100, 200, 300), screen);
    // The menu ends at 100 + 200 = 300, and the submenu starts one point before that, overlapping
    // its edge.
    EXPECT_EQ(right.x, 299);
    // Raised by border and padding, so that the submenu's first row lines up with the parent row.
    EXPECT_EQ(right.y, 200 - MenuMetrics::border - MenuMetrics::padding);
    CGPoint const left = qxpanels::placeSubmenu(CGSizeMake(150, 100), row, CGRectMake(800, 100, 200, 300), screen);
    // This menu reaches the screen's right edge, so the submenu goes to its left, again
    // overlapping by one: 800 - 150 + 1 = 651. The row passed in still lies at x 101, which shows
    // that the side is chosen from the menu's rectangle.
    EXPECT_EQ(left.x, 800 - 150 + 1);
    CGPoint const up = qxpanels::placeSubmenu(CGSizeMake(150, 300), CGRectMake(101, 700, 198, 20),
                                              CGRectMake(100, 100, 200, 640), screen);
    // Level with the row at 700, a height of 300 would run past 800, so the submenu moves up to
    // 800 - 300.
    EXPECT_EQ(up.y, 500);
}

// Entries with images and indentation line their titles up past the
// images; the menu's timers go on while it tracks (a timer answers it).
TEST_F(MenuTracking, ImagesIndentationAndTimersWhileTracking) {
    MtMenu m({MtEntry("Sine", MtEntry::Pictured), MtEntry("Saw", MtEntry::Indented), MtEntry("Square", MtEntry::Checked),
              MtEntry("Noise", MtEntry::Pictured)});
    bool fired = false;
    then("menu-images", [&](id w) {
        // The steps return at once and leave the menu waiting with no input. Only a timer served
        // by the tracking loop can answer it; if timers stood still, popUp would not return.
        later(0.5, [&, w] {
            fired = true;
            key(w, NSDownArrowFunctionKey);
            key(w, u'\r');
        });
    });
    EXPECT_EQ(m.popUp(mtAt), "Sine");
    EXPECT_TRUE(fired);
    qxpanels::MenuLayout const layout(m.menu(), 1000);
    // Every title starts past the image column; the indented one further.
    EXPECT_EQ(layout.titleX(0), layout.titleX(2));
    EXPECT_EQ(layout.titleX(1), layout.titleX(0) + qxpanels::MenuMetrics::indent);
    // The swatch is 16 wide, so the title must start at or after its right edge.
    EXPECT_GE(layout.titleX(0), layout.imageX(0) + 16);
    // The image shows: orange in the first row's image place.
    CGRect const r = layout.rowRect(0, 0);
    // 8 is the middle of the 16-point image. The colour is the fill 1, 0.55, 0.1 times 255. The
    // picture was taken before the keys were sent, so no highlight lies over the row.
    EXPECT_TRUE(nearColor(picture.at(int(layout.imageX(0) + 8), int(r.origin.y + r.size.height / 2)), Rgba{255, 140, 26, 255}));
}

// A menu opened with one of its entries at the place given puts that
// entry's row there.
TEST_F(MenuTracking, APositionedEntryOpensWhereAsked) {
    MtMenu m(mtEdit);
    then("", [&](id w) { key(w, u'\x1b'); });
    // Called directly because MtMenu::popUp passes no item to position.
    m.menu().popUpMenuPositioningItem(m.menu().items[3], qxpanels::toPlatform(mtAt), nullptr);
    qxpanels::MenuLayout const layout(m.menu(), qxpanels::screenArea().size.height);
    CGPoint const topLeft = qxpanels::fromPlatform(NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height));
    EXPECT_EQ(topLeft.x, mtAt.x);
    // The window's top lies above mtAt by the height of what precedes row 3, so the row's own top
    // edge, not the window's, meets the point asked for.
    EXPECT_EQ(topLeft.y + layout.rowRect(3, 0).origin.y, mtAt.y);
}
