// Frames style their trees as a user sees them in the window: the built-in
// look until a skin is set, components styled as they join and announced
// to the frame's listeners, a skin folder's sheet reaching panels by class
// and id and their layout by weight, the focus ring and the veil over a
// disabled component, and pop-ups that follow the frame of their owner.
// Every test writes the window's image as a PNG into the test's temporary
// folder.
#include "tests/support/testenv.h"
#include "tests/support/imagefiles.h"
#include "ui/button.h"
#include "ui/frame.h"
#include "ui/graphics.h"
#include "ui/label.h"
#include "ui/tabbedpane.h"
#include "ui/viewport.h"
#include "ui/textedit.h"
#include "ui/valuemodel.h"
#include "ui/panel.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/skin.h"

#include "foundation/filename.h"
#include "foundation/url.h"
#include "platform/appkit/AppKit.h"
#include "platform/appkit/driver.h"
#include "platform/corefoundation/CFClock.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace KRUi;

namespace {

// The window as the platform has drawn it, also written as a PNG.
TestImage styleWindowImage(Frame& f, std::string const& name) {
    appkit::Driver().flush();
    id window = objc::msg<id>(static_cast<id>(f.windowHandle()), "window");
    CGImageRef shot = appkit::copyWindowImage(window);
    TestImage image = pixelsOf(shot);
    CGImageRelease(shot);
    writeFile(testing::TempDir() + name, writePng(image));
    return image;
}

KRLib::Ref<Skin> styleSheet(std::string const& text) {
    auto s = KRLib::make_ref<Skin>();
    std::istringstream in(text);
    s->load(in);
    return s;
}

void styleOpenAt(Frame& f, Point size) {
    f.open(Rect(Point(100, 100), size), nullptr, OpenMode::Titled, CenterRelative::None);
}

// A flat colour; may take the keyboard focus.
class StyleSwatch : public Component {
public:
    explicit StyleSwatch(Color c) : color_(c) { focusable(true); }
    void paintComponent(Graphics& g) override {
        g.fillColor(color_);
        g.drawRect(Rect(Point(), area().size()), Filled);
    }

private:
    Color color_;
};

// Lays its one child over the whole of its area, at least at the child's
// least size, as a layout does.
class StyleFill : public Component {
public:
    Point minimalSize() const override { return hasChildren() ? first_child()->cachedMinimalSize() : Point(); }
    void pack() override {
        if (!hasChildren()) return;
        Point size = first_child()->cachedMinimalSize();
        size.unite(area().size());
        first_child()->area(Rect(Point(), size), true, true);
    }
};

Rgba const styleBuiltinFrame{240, 240, 240, 255};

class FrameStyle : public testing::Test {
protected:
    cf::VirtualClock clock;
    appkit::Driver driver;
};

} // namespace

TEST_F(FrameStyle, OpeningShowsTheBuiltInLook) {
    auto frame = KRLib::make_ref<Frame>();
    auto panel = KRLib::make_ref<Panel>();
    frame->addChild(panel);
    panel->area(Rect(20, 20, 120, 80), true, true);
    EXPECT_FALSE(frame->styled());
    styleOpenAt(*frame, Point(140, 100));
    EXPECT_TRUE(frame->styled());
    EXPECT_EQ(frame->styleStamp(), LookAndFeel::get().skin()->identity());
    EXPECT_EQ(panel->styleStamp(), LookAndFeel::get().skin()->identity());
    ASSERT_TRUE(frame->background());
    ASSERT_TRUE(frame->disabledBackground());
    EXPECT_EQ(frame->focusRingWidth(), 1.0);

    TestImage const shot = styleWindowImage(*frame, "framestyle_builtin.png");
    ASSERT_EQ(shot.width, 140);
    EXPECT_EQ(shot.at(5, 5), styleBuiltinFrame);
    EXPECT_EQ(shot.at(70, 50), styleBuiltinFrame); // a pane of the built-in look draws nothing
    frame->close();
}

TEST_F(FrameStyle, ComponentsJoiningAnOpenFrameAreStyledAndAnnounced) {
    auto frame = KRLib::make_ref<Frame>();
    frame->skin(styleSheet("frame { background: rgba(20,30,60,255); }\n"
                      "pane#late { background: rgba(192,64,32,255); }\n"));
    std::vector<std::string> heard;
    KRLib::notification_registration reg = frame->events().add([&](std::string const& code) {
        std::ostringstream text;
        text << code;
        if (frame->changedChild()) text << ' ' << *frame->changedChild();
        heard.push_back(text.str());
    });
    styleOpenAt(*frame, Point(120, 80));
    auto late = KRLib::make_ref<Panel>();
    late->styleid("late");
    frame->addChild(late);
    late->area(Rect(10, 10, 60, 60), true, true);
    EXPECT_TRUE(late->background());

    // Components added while styling is held are styled once, at the end.
    auto held = KRLib::make_ref<Panel>();
    held->styleid("late");
    {
        HoldStyling hold(*frame);
        frame->addChild(held);
        held->area(Rect(70, 10, 110, 60), true, true);
        EXPECT_FALSE(held->background());
    }
    EXPECT_TRUE(held->background());

    TestImage const shot = styleWindowImage(*frame, "framestyle_joined.png");
    EXPECT_EQ(shot.at(5, 5), (Rgba{20, 30, 60, 255}));
    EXPECT_EQ(shot.at(30, 30), (Rgba{192, 64, 32, 255}));
    EXPECT_EQ(shot.at(90, 30), (Rgba{192, 64, 32, 255}));

    frame->removeChild(late.get());
    std::vector<std::string> const expected{"FRAMOPEN", "CHLDADDE {pane#late.ui-pane}", "CHLDADDE {pane#late.ui-pane}",
                                            "CHLDREMO {pane#late.ui-pane}"};
    EXPECT_EQ(heard, expected);
    frame->close();
}

// A part laid out while its panel held the styling (a tab added to a live
// panel) measures again when the look arrives: it stands as one that joined
// styled, not at the size it had without the look.
TEST_F(FrameStyle, APartMeasuredWhileStylingIsHeldMeasuresAgainUnderTheLook) {
    auto frame = KRLib::make_ref<Frame>();
    frame->skin(styleSheet("text { font: Helvetica 30; }\n"));
    styleOpenAt(*frame, Point(300, 120));
    auto field = [] { return KRLib::make_ref<TextField>(std::make_shared<SimpleModel<std::string>>(std::string("Name")), 8u, 0u); };
    auto joined = field();
    frame->addChild(joined);
    auto row = KRLib::make_ref<Panel>();
    frame->addChild(row);
    auto held = field();
    {
        HoldStyling hold(*row);
        auto holder = KRLib::make_ref<Panel>();
        holder->addChild(held);
        row->addChild(holder);
        EXPECT_NE(held->cachedMinimalSize(), joined->cachedMinimalSize()) << "measured before the look";
    }
    EXPECT_EQ(held->cachedMinimalSize(), joined->cachedMinimalSize());
    frame->close();
}

// A tab added to a pane in an open window while the pane holds the
// styling (a new sound's tab): its header's parts are styled one by one,
// and a parent measuring between two of them saw the close button before
// its label had its look. Every part of the newest header stands at its
// styled size, inside the header and the strip, as the parts of a tab
// styled as it joined.
TEST_F(FrameStyle, TheNewestTabAddedWhileStylingIsHeldShowsEveryPartAtItsStyledSize) {
    auto frame = KRLib::make_ref<Frame>();
    frame->skin(styleSheet("pane { background: rgba(40,40,48,255); }\n"
                           ".tab-close<label { font: Helvetica 24; }\n"));
    styleOpenAt(*frame, Point(600, 160));
    auto fill = KRLib::make_ref<StyleFill>();
    frame->addChild(fill);
    fill->area(Rect(0, 0, 600, 160), true, true);
    auto pane = KRLib::make_ref<TabbedPane>(TabbedPane::Top | TabbedPane::Scrolling);
    fill->addChild(pane);
    auto header = [](std::string const& name) {
        auto h = KRLib::make_ref<Panel>();
        h->addChild(KRLib::make_ref<Label>(name, KRLib::Ref<Background>(), 0, 0));
        auto close = KRLib::make_ref<Button>("x", 0, 0);
        close->styleclass("tab-close");
        h->addChild(close);
        return h;
    };
    std::vector<KRLib::Ref<Panel>> headers;
    auto add = [&](std::string const& name) {
        headers.push_back(header(name));
        pane->addTab(KRLib::make_ref<Panel>(), headers.back());
    };
    add("One");
    styleWindowImage(*frame, "framestyle_tab_joined.png");
    Point const styled = headers[0]->last_child()->area().size();
    ASSERT_GT(styled.y, 24.0) << "the look gives the close button's label its font";
    for (std::string const name : {"Two", "Three"}) {
        {
            HoldStyling hold(*pane);
            add(name);
        }
        styleWindowImage(*frame, "framestyle_tab_held_" + name + ".png");
        Rect const strip = pane->viewPort()->localToFrame(pane->viewPort()->area());
        for (std::size_t i = 0; i < headers.size(); ++i) {
            SCOPED_TRACE(i);
            Component& close = *headers[i]->last_child();
            EXPECT_EQ(close.area().size(), styled);
            Rect const at = close.localToFrame(close.area());
            EXPECT_LE(at.right, headers[i]->localToFrame(headers[i]->area()).right) << "inside its header";
            EXPECT_LE(at.right, strip.right) << "inside the strip";
        }
    }
    frame->close();
}

TEST_F(FrameStyle, ASkinFolderSetsPanelsByClassAndIdAndTheLayoutFollowsTheWeight) {
    qxtest::TempDir dir;
    std::string const file = (dir / "look.skin").string();
    qxtest::writeFile(file, "@import \"@default\";\n"
                            "pane.strip { background: rgba(32,64,160,255); }\n"
                            "pane#wide { background: rgba(192,48,32,255); weight: 3; }\n");

    auto frame = KRLib::make_ref<Frame>();
    auto row = KRLib::make_ref<Panel>();
    auto wide = KRLib::make_ref<Panel>();
    auto strip = KRLib::make_ref<Panel>();
    wide->styleid("wide");
    strip->styleclass("strip");
    frame->addChild(row);
    row->addChild(wide);
    row->addChild(strip);
    row->area(Rect(0, 0, 300, 100), true, true);

    // The built-in look first: the panes draw nothing, each takes half the row.
    styleOpenAt(*frame, Point(300, 100));
    TestImage const before = styleWindowImage(*frame, "framestyle_skin_before.png");
    EXPECT_EQ(before.at(75, 50), styleBuiltinFrame);
    EXPECT_EQ(before.at(225, 50), styleBuiltinFrame);
    double const half = wide->area().width();
    EXPECT_NEAR(half, strip->area().width(), 1.0);

    frame->skin(KRLib::make_ref<Skin>(KRLib::URL(KRLib::FS::Filename(file))));
    EXPECT_EQ(wide->weight(), 3);
    EXPECT_EQ(wide->styleWeight(), 3);
    TestImage const after = styleWindowImage(*frame, "framestyle_skin_after.png");
    EXPECT_GT(wide->area().width(), 3 * strip->area().width());
    Rgba const red{192, 48, 32, 255}, blue{32, 64, 160, 255};
    EXPECT_EQ(after.at(int(wide->area().left) + 10, 50), red);
    EXPECT_EQ(after.at(200, 50), red); // past the middle: the wide pane took the room
    EXPECT_EQ(after.at(int(strip->area().left) + 5, 50), blue);
    EXPECT_EQ(after.at(2, 2), styleBuiltinFrame); // the imported look still styles the frame
    frame->close();
}

TEST_F(FrameStyle, TheFocusRingAndTheDisabledVeilArePainted) {
    auto frame = KRLib::make_ref<Frame>();
    frame->skin(styleSheet("@import \"@default\";\nframe { frame: 3; }\nframe:active { frame: rgba(0,0,255,255); }\n"));
    auto focused = KRLib::make_ref<StyleSwatch>(Color(250, 250, 250));
    auto disabled = KRLib::make_ref<StyleSwatch>(Color(20, 20, 20));
    frame->addChild(focused);
    frame->addChild(disabled);
    focused->area(Rect(20, 20, 60, 60), true, true);
    disabled->area(Rect(90, 20, 130, 60), true, true);
    disabled->enabled(false);
    styleOpenAt(*frame, Point(150, 80));
    EXPECT_EQ(frame->focusRingWidth(), 3.0);

    TestImage const unfocused = styleWindowImage(*frame, "framestyle_unfocused.png");
    EXPECT_EQ(unfocused.at(19, 40), styleBuiltinFrame);
    // The built-in veil, rgba(160,160,160,63), over the dark swatch.
    Rgba const veiled = unfocused.at(110, 40);
    EXPECT_GT(veiled.r, 45);
    EXPECT_LT(veiled.r, 65);
    EXPECT_EQ(unfocused.at(40, 40), (Rgba{250, 250, 250, 255}));

    EXPECT_TRUE(focused->takeFocus());
    TestImage const ring = styleWindowImage(*frame, "framestyle_focus_ring.png");
    // The ring is stroked on the edge of the focus rectangle, half outside.
    EXPECT_EQ(ring.at(19, 40), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(ring.at(40, 19), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(ring.at(16, 40), styleBuiltinFrame);
    EXPECT_EQ(ring.at(40, 40), (Rgba{250, 250, 250, 255}));
    frame->close();
}

TEST_F(FrameStyle, APopUpFollowsTheFrameOfItsOwner) {
    auto main = KRLib::make_ref<Frame>();
    main->skin(styleSheet("#opener pane { background: rgba(10,160,60,255); }\n"));
    auto opener = KRLib::make_ref<StyleSwatch>(Color(200, 200, 200));
    auto next = KRLib::make_ref<StyleSwatch>(Color(100, 100, 100));
    opener->styleid("opener");
    main->addChild(opener);
    main->addChild(next);
    opener->area(Rect(10, 10, 50, 50), true, true);
    next->area(Rect(60, 10, 100, 50), true, true);
    styleOpenAt(*main, Point(120, 70));
    ASSERT_TRUE(opener->takeFocus());

    auto popup = KRLib::make_ref<Frame>(opener.get());
    popup->open(Rect(Point(300, 100), Point(60, 40)), nullptr, OpenMode::Undecorated, CenterRelative::None);
    EXPECT_EQ(popup->ownerFrame(), main.get());
    EXPECT_TRUE(popup->skinBorrowed());
    // A pane that joins the open pop-up lies below the opener in the path
    // of selectors.
    auto content = KRLib::make_ref<Panel>();
    popup->addChild(content);
    content->area(Rect(0, 0, 60, 40), true, true);
    EXPECT_TRUE(content->background());
    TestImage const shot = styleWindowImage(*popup, "framestyle_popup.png");
    EXPECT_EQ(shot.at(30, 20), (Rgba{10, 160, 60, 255}));

    // Nothing in the pop-up takes the focus: the tab key goes on to the owner.
    KeyEvent tab{popup.get(), Event::KeyDown, false, KeyCode{VKTab, 0, 0}};
    popup->dispatchKeyEvent(tab);
    EXPECT_TRUE(tab.consumed);
    // The owner's window is inactive behind the pop-up: the focus waits there.
    main->activate(true);
    EXPECT_EQ(main->focused(), next.get());

    popup->close();
    EXPECT_EQ(popup->ownerFrame(), nullptr);
    EXPECT_FALSE(popup->skinBorrowed());
    main->close();
}
