// Pop-up menus on a private X display, answered by the person at it through
// the X server alone (xdotool), never by the panels' script: a press on a
// menu field maps the menu's window; a click on an entry, the arrows and
// Return, press-drag-release pick and run the entry; Escape and a click
// outside dismiss it; hovering an entry with a submenu maps the submenu's
// window. Each case leaves the menu's picture. Skipped without Xvfb or
// xdotool.
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/appkit/x11.h"
#include "platform/appkitpanels/AppKitPanels.h"
#include "platform/appkitpanels/menulayout.h"
#include "tests/support/testenv.h"
#include "tests/support/widgetwindow.h"
#include "tests/support/xvfb.h"
#include "tests/ui/x11/displaysuite.h"
#include "ui/frame.h"
#include "ui/menu.h"
#include "ui/skin/lookandfeel.h"
#include "ui/tooltipsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Xlib last: its macros would rename the toolkit's words.
#include "tests/support/xuser.h"
#undef None

#if __has_include(<X11/Xlib.h>)

using namespace KRUi;

namespace KRUi {
id tooltipWindow(Tooltips const& t);
}

namespace {

constexpr double patience = qxtest::Patience;

using M = qxpanels::MenuMetrics;

// The middle of a row of a menu window on the screen: rows 0 and 1 are
// entries, 2 a separator, then entries again.
std::pair<int, int> mxRow(qxtest::XUser::Geometry const& g, int row) {
    double y = M::border + M::padding;
    for (int i = 0; i < row; ++i) y += i == 2 ? M::separatorHeight : M::rowHeight;
    return {g.x + g.width / 2, g.y + int(y + (row == 2 ? M::separatorHeight : M::rowHeight) / 2)};
}

class MenusOnX11 : public x11suite::OnPrivateDisplay {
protected:
    void SetUp() override {
        if (!qxtest::onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        if (!server->running()) GTEST_SKIP() << server->problem();
        ASSERT_TRUE(appkit::x11::connect(server->name()));
        auto more = KRLib::make_ref<Menu>();
        more->add("Alpha", [this] { ran += "alpha "; });
        more->add("Beta", [this] { ran += "beta "; });
        auto menu = KRLib::make_ref<Menu>();
        menu->add("Copy", [this] { ran += "copy "; });
        menu->add("Cut", [this] { ran += "cut "; });
        menu->separator();
        menu->add("Paste", [this] { ran += "paste "; }).enabled = [] { return false; };
        menu->add(Menu::Item(Value(std::string("More")), 0, more, KRUi::KeyCode{}, {}, {}));
        field = menu.get();
        frame->addChild(menu);
        menu->area(Rect(10, 10, 130, 34), true, true);
        LookAndFeel::apply(*frame);
        frame->open(Rect(Point(300, 200), Point(260, 160)), nullptr, OpenMode::Titled, CenterRelative::None);
        window = objc::msg<id>(static_cast<id>(frame->windowHandle()), "window");
        ASSERT_TRUE(loop.runUntil([&] { return appkit::x11::shown(window); }, patience));
        windowX = appkit::x11::windowId(window);
    }
    void TearDown() override {
        user.join();
        if (frame->isOpen()) frame->close();
        EXPECT_EQ(qxpanels::pending(), 0u);
    }

    // The person's steps, while the test's loop turns (and sits in the
    // menu's tracking).
    void act(std::function<void(qxtest::XUser&)> steps) {
        EXPECT_TRUE(user.act(std::move(steps), [this] { loop.run(0.01); })) << "the person's steps did not end";
        loop.flush();
    }
    // Opens the menu with a click on its field; the menu's window, once
    // painted (0 when it did not come).
    unsigned long open(qxtest::XUser& u, std::string const& picture = {}) {
        std::vector<unsigned long> const before = u.windows();
        // Each click a little beside the last, so that the field sees the
        // pointer move.
        ++moves;
        u.move(40 + moves % 40, 22, {"click", "1"}, windowX);
        unsigned long const menu = u.newMenu(before);
        if (!u.showsPainted(menu)) return 0;
        if (!picture.empty()) writeFile(WidgetWindow::pictureFolder() + "/" + picture + ".png", writePng(u.image(menu)));
        return menu;
    }
    static int click(qxtest::XUser& u, std::pair<int, int> at) {
        return u.move(at.first, at.second, {"click", "1"});
    }

    appkit::Driver loop;
    KRLib::Ref<Frame> frame = KRLib::make_ref<Frame>();
    Menu* field = nullptr;
    id window = nullptr;
    unsigned long windowX = 0;
    qxtest::XUser user{server ? server->name() : std::string()};
    std::string ran;
    int moves = 0;
};

} // namespace

TEST_F(MenusOnX11, APressMapsTheMenuAndAClickOnAnEntryRunsIt) {
    unsigned long menu = 0;
    bool closed = false;
    act([&](qxtest::XUser& u) {
        menu = open(u, "menu-x11-open");
        if (!menu) return;
        EXPECT_TRUE(u.overrideRedirect(menu));
        // Dark, as the window it opens over: most of it is the ground.
        auto const shot = u.image(menu);
        auto const dark = std::count_if(shot.pixels.begin(), shot.pixels.end(),
                                        [](Rgba p) { return p.r + p.g + p.b < 3 * 80; });
        EXPECT_GT(double(dark), 0.6 * double(shot.pixels.size())) << "the menu is not dark";
        // Below the field's bottom-left corner.
        auto const g = u.geometry(menu), w = u.geometry(windowX);
        EXPECT_EQ(g.x, w.x + 10);
        EXPECT_EQ(g.y, w.y + 34);
        click(u, mxRow(g, 1));
        closed = u.gone(menu);
    });
    ASSERT_NE(menu, 0u) << "no menu window was mapped";
    EXPECT_TRUE(closed);
    EXPECT_EQ(ran, "cut ");
    EXPECT_EQ(field->selected()->title(), "Cut");
}

TEST_F(MenusOnX11, KeysAndGesturesPickOrDismiss) {
    struct Case {
        char const* what;
        std::function<void(qxtest::XUser&, unsigned long menu)> steps;
        std::string ran;
    } const cases[] = {
        {"the arrows and Return", [](qxtest::XUser& u, unsigned long) { u.xdotool({"key", "Down", "Down", "Return"}); },
         "cut "},
        {"typing the start of a title", [](qxtest::XUser& u, unsigned long) { u.xdotool({"key", "c", "u", "Return"}); },
         "cut "},
        {"Escape", [](qxtest::XUser& u, unsigned long) { u.xdotool({"key", "Escape"}); }, ""},
        {"a click outside every window", [](qxtest::XUser& u, unsigned long) { click(u, {1200, 900}); }, ""},
        {"a click on the disabled entry, then Escape",
         [](qxtest::XUser& u, unsigned long m) {
             click(u, mxRow(u.geometry(m), 3));
             u.xdotool({"key", "Escape"});
         },
         ""},
        {"a submenu, opened by hovering, and its entry clicked",
         [](qxtest::XUser& u, unsigned long m) {
             std::vector<unsigned long> const before = u.windows();
             auto const row = mxRow(u.geometry(m), 4);
             u.move(row.first, row.second);
             unsigned long const sub = u.newMenu(before);
             if (!u.showsPainted(sub)) return;
             writeFile(WidgetWindow::pictureFolder() + "/menu-x11-submenu.png", writePng(u.image(sub)));
             auto const g = u.geometry(sub);
             EXPECT_GE(g.x, u.geometry(m).x + u.geometry(m).width - 1) << "the submenu does not stand right of its menu";
             click(u, mxRow(g, 1));
         },
         "beta "},
        {"the right arrow opens the submenu", [](qxtest::XUser& u, unsigned long) {
             u.xdotool({"key", "Up", "Right", "Return"});
         }, "alpha "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        unsigned long menu = 0;
        bool closed = false;
        act([&](qxtest::XUser& u) {
            menu = open(u);
            if (!menu) return;
            c.steps(u, menu);
            closed = u.gone(menu);
        });
        ASSERT_NE(menu, 0u) << "no menu window was mapped";
        EXPECT_TRUE(closed) << "the menu stayed";
        EXPECT_EQ(ran, c.ran);
    }
}

// The press that opens the menu, held, dragged onto an entry and let go
// there, picks it; the window answers as before afterwards.
TEST_F(MenusOnX11, PressDragAndReleasePicks) {
    unsigned long menu = 0;
    bool closed = false;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        u.move(60, 22, {"mousedown", "1"}, windowX);
        menu = u.newMenu(before);
        if (!u.showsPainted(menu)) {
            u.xdotool({"mouseup", "1"});
            return;
        }
        auto const row = mxRow(u.geometry(menu), 0);
        u.move(row.first, row.second, {"mouseup", "1"});
        closed = u.gone(menu);
    });
    ASSERT_NE(menu, 0u);
    EXPECT_TRUE(closed);
    EXPECT_EQ(ran, "copy ");
    EXPECT_EQ(objc::msg<NSUInteger>(NSEventClass(), "pressedMouseButtons"), 0u);

    // The field opens its menu again at the next click.
    ran.clear();
    act([&](qxtest::XUser& u) {
        menu = open(u);
        if (menu) u.xdotool({"key", "Escape"});
        closed = menu && u.gone(menu);
    });
    EXPECT_NE(menu, 0u);
    EXPECT_TRUE(closed);
}

// The pointer comes to rest on the menu field, whose tooltip is then
// pending (or, on a slow run, shows), and the press opens the menu: the
// press drops the tooltip, and none comes up over the menu while it tracks.
TEST_F(MenusOnX11, ThePressThatOpensTheMenuDropsItsFieldsTooltip) {
    field->tooltip("Edit commands");
    frame->enableTooltips(true);
    TooltipSupport* const support = frame->tooltipSupport();
    ASSERT_NE(support, nullptr);
    // What the loop sees on each turn while the menu tracks.
    struct Seen {
        Menu* field;
        TooltipSupport* support;
        std::atomic<bool> tip{false}, settled{false};
    } seen{field, support};
    CFRunLoopTimerContext context{0, &seen, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef const watch = CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent(), 0.02, 0, 0,
        [](CFRunLoopTimerRef, void* info) {
            auto& s = *static_cast<Seen*>(info);
            if (!s.field->open()) return;
            if (tooltipWindow(s.support->tooltips())) s.tip = true;
            if (s.support->state() == TooltipSupport::Idle && !s.support->timer().running()) s.settled = true;
        },
        &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), watch, kCFRunLoopCommonModes);
    unsigned long menu = 0;
    bool settled = false, closed = false;
    std::vector<unsigned long> others;
    act([&](qxtest::XUser& u) {
        std::vector<unsigned long> const before = u.windows();
        u.move(50, 22, {"click", "1"}, windowX);
        menu = u.newMenu(before);
        if (!menu) return;
        // No tooltip is waited for any more: none can come.
        settled = qxtest::waitFor([&] { return seen.settled || seen.tip; }, patience) && !seen.tip;
        for (unsigned long w : u.windows())
            if (w != menu && std::find(before.begin(), before.end(), w) == before.end()) others.push_back(w);
        u.xdotool({"key", "Escape"});
        closed = u.gone(menu);
    });
    CFRunLoopTimerInvalidate(watch);
    CFRelease(watch);
    ASSERT_NE(menu, 0u) << "no menu window was mapped";
    EXPECT_TRUE(settled) << "a tooltip is still due while the menu tracks";
    EXPECT_FALSE(seen.tip) << "a tooltip showed while the menu tracked";
    EXPECT_TRUE(others.empty()) << "another window came up over the menu";
    EXPECT_TRUE(closed);
}

#endif
