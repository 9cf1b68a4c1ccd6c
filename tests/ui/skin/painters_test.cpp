// Every built-in painter draws into a picture (written under
// skin-pictures/ in the test folder); the checks read the pixels that carry
// the meaning.
#include "tests/ui/skin/canvas.h"
#include "ui/skin/painters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KRUi;
using skintest::Canvas;
using skintest::Rgba;
using P = LookAndFeel::Impl;

namespace {

// An unregistered name throws from at(), which fails the test at once.
KRLib::Ref<Background> painter(std::string const& name) {
    return LookAndFeel::get().skin()->context()->backgrounds.at(name);
}

// Paints one background on a fresh white canvas and returns it ready for at(). An empty area
// stands for the whole canvas. Each call also saves a picture, and calls with the same name
// overwrite each other's file. What frame means is up to the painter: checked or not, a dial's
// value, a sort direction or an index.
Canvas paint(Background const& bg, int w, int h, int frame, PsuedoClass pc, std::string const& name,
             Rect area = Rect()) {
    Canvas c(w, h);
    if (area == Rect()) area = Rect(0, 0, w, h);
    bg.paint(c.g(), area, frame, pc);
    c.finish();
    c.save(name);
    return c;
}

// The plain average of the three channels, from 0 to 255, with alpha left out.
int luma(Rgba p) { return (p.r + p.g + p.b) / 3; }

} // namespace

TEST(Painters, ArrowsPointTheirWay) {
    // The points follow from an icon centred in the box. At 24 x 12 it starts at (40 - 24) / 2 = 8
    // and (40 - 12) / 2 = 14, so the upward chevron has its tip at 20, 14 and leaves the corner 8,
    // 14 empty. The sideways arrows swap the two axes.
    struct Case {
        StyleFlags direction;
        char const* name;
        Point tip; // where the chevron's point lies in a 40 x 40 box
        Point open; // a corner the chevron leaves empty
        Point base; // the middle of the side a closed triangle would draw
    } const cases[] = {
        {0x20, "up", {20, 14}, {8, 14}, {20, 25}},
        {0x40, "down", {20, 26}, {8, 26}, {20, 13}},
        {0x8, "left", {14, 20}, {14, 8}, {25, 20}},
        {0x10, "right", {26, 20}, {26, 8}, {13, 20}},
    };
    for (auto const& c : cases) {
        // Up and down are the two larger values, 0x20 and 0x40; they take the wide size and the
        // sideways ones the tall size.
        bool const vertical = c.direction >= 0x20;
        P::ArrowIcon const icon(LineAttributes(SolidColor::Black, LineStyle::Solid, 2), c.direction,
                                vertical ? Point(24, 12) : Point(12, 24), Point(1, 0));
        Canvas const pic = paint(icon, 40, 40, 0, PsuedoNone, std::string("arrow-") + c.name);
        EXPECT_TRUE(pic.at(int(c.tip.x), int(c.tip.y)).ink()) << c.name;
        EXPECT_FALSE(pic.at(int(c.open.x), int(c.open.y)).ink()) << c.name;
        EXPECT_FALSE(pic.at(int(c.base.x), int(c.base.y)).ink()) << c.name << ": a chevron, not a triangle";
    }
    // The direction 0x1 is none of the four above, and the icon then draws nothing.
    P::ArrowIcon const none(Color::Black, 0x1, Point(24, 12), Point(1, 0));
    Canvas const blank = paint(none, 40, 40, 0, PsuedoNone, "arrow-none");
    EXPECT_EQ(blank.count(0, 0, 40, 40, [](Rgba p) { return p.ink(); }), 0);
    EXPECT_EQ(painter("#up_icon")->size(), Point(8, 2));
}

TEST(Painters, CheckMarkShowsWhenCheckedOrPressed) {
    auto const box = painter("#checkbox_background");
    // The tick's corner: the middle of the bottom edge of the box inset by 2.
    auto tickAt = [](Canvas const& c) { return c.count(13, 24, 19, 29, [](Rgba p) { return p.ink(); }) > 0; };
    // The tick shows when frame is 1, or when the state is exactly PsuedoActive. The combined
    // state 3 with frame 0 shows none, unlike the button painter, which treats 3 as active.
    struct Case {
        int frame;
        PsuedoClass pc;
        bool tick;
        char const* name;
    } const cases[] = {
        {0, PsuedoNone, false, "checkbox-plain"},  {1, PsuedoNone, true, "checkbox-checked"},
        {0, PsuedoActive, true, "checkbox-pressed"}, {0, PsuedoClass(3), false, "checkbox-over-pressed"},
        {1, PsuedoOver, true, "checkbox-checked-over"},
    };
    for (auto const& c : cases) {
        Canvas const pic = paint(*box, 32, 32, c.frame, c.pc, c.name);
        EXPECT_EQ(tickAt(pic), c.tick) << c.name;
    }
    Canvas const over = paint(*box, 32, 32, 0, PsuedoOver, "checkbox-over");
    // The pixel 6, 6 lies inside the box but clear of the tick, so it gives the fill colour of the
    // state.
    EXPECT_EQ(over.at(6, 6), (Rgba{219, 239, 249, 255}));
    Canvas const plain = paint(*box, 32, 32, 0, PsuedoNone, "checkbox-plain");
    EXPECT_EQ(plain.at(6, 6), (Rgba{255, 255, 255, 255}));
}

TEST(Painters, DialPointerStandsAtItsValue) {
    P::DialBackground const dial(64);
    // The pointer runs from the top of the face down a sixth of its height,
    // turned by value - 135 degrees about the centre: a thin grey line
    // darker than the face on either side of it.
    auto pointerAt = [](Canvas const& pic, int value) {
        // Value 135 gives angle 0, straight up. Value 0 gives -135 degrees, at the lower left, and
        // 269 gives 134 degrees, at the lower right.
        double const a = (value - 135) * M_PI / 180;
        // Converts a distance along the pointer and one across it into a pixel. For value 0, 26
        // along and 0 across lands on 14, 50 after rounding.
        auto sample = [&](double along, double across) {
            double const x = 32 + along * std::sin(a) + across * std::cos(a);
            double const y = 32 - along * std::cos(a) + across * std::sin(a);
            return luma(pic.at(int(std::lround(x)), int(std::lround(y))));
        };
        int const centre = sample(26, 0);
        // The middle must be darker by more than 20 than the darker of its two sides, so a plain
        // step in the face's shading doesn't pass for a pointer.
        return centre + 20 < std::min(sample(26, -4), sample(26, 4));
    };
    for (int value : {0, 135, 269}) {
        Canvas const pic = paint(dial, 64, 64, value, PsuedoNone, "dial-" + std::to_string(value));
        // Each picture is tested at all three positions: the pointer has to be at its own value
        // and absent from the other two.
        for (int other : {0, 135, 269}) EXPECT_EQ(pointerAt(pic, other), other == value) << value << " at " << other;
    }
    Canvas const over = paint(dial, 64, 64, 135, PsuedoOver, "dial-135-over");
    Canvas const plain = paint(dial, 64, 64, 135, PsuedoNone, "dial-135");
    // With value 135 the pointer is at the top, so the pixel near the bottom shows the face alone.
    EXPECT_NE(over.at(32, 58), plain.at(32, 58)) << "hovered, the face takes the over colours";
}

TEST(Painters, ButtonStatesDiffer) {
    auto const button = painter("#button_background");
    Rgba const plain = paint(*button, 24, 24, 0, PsuedoNone, "button-plain").at(12, 12);
    Rgba const over = paint(*button, 24, 24, 0, PsuedoOver, "button-over").at(12, 12);
    Rgba const active = paint(*button, 24, 24, 0, PsuedoActive, "button-active").at(12, 12);
    EXPECT_EQ(plain, (Rgba{225, 225, 225, 255}));
    EXPECT_EQ(over, (Rgba{229, 241, 251, 255}));
    EXPECT_EQ(active, (Rgba{204, 228, 247, 255}));
    // A button whose frame is 1 looks pressed even without a state, and over together with active
    // looks like active alone.
    EXPECT_EQ(paint(*button, 24, 24, 1, PsuedoNone, "button-on").at(12, 12), active);
    EXPECT_EQ(paint(*button, 24, 24, 0, PsuedoClass(3), "button-over-active").at(12, 12), active);
    // The leftmost column carries the grey border, not the fill.
    EXPECT_EQ(paint(*button, 24, 24, 0, PsuedoNone, "button-plain").at(0, 12), (Rgba{173, 173, 173, 255}));
}

TEST(Painters, RadioButtonDotAndHoverLine) {
    auto const radio = painter("#radiobutton_background");
    Canvas const off = paint(*radio, 24, 24, 0, PsuedoNone, "radio-off");
    Canvas const on = paint(*radio, 24, 24, 1, PsuedoNone, "radio-on");
    Canvas const over = paint(*radio, 24, 24, 0, PsuedoOver, "radio-over");
    EXPECT_FALSE(off.at(12, 12).ink());
    EXPECT_TRUE(on.at(12, 12).ink());
    // The top row at mid-width falls on the circle's outline.
    Rgba const edge = over.at(12, 0);
    EXPECT_GT(edge.b, edge.r) << "hovered, the outline is the blue line";
}

TEST(Painters, TableSortMarks) {
    auto const sort = painter("#table_sort_background");
    // Frame 0 means unsorted: no pixel of the cell may be visibly darker than white.
    EXPECT_EQ(paint(*sort, 12, 32, 0, PsuedoNone, "sort-none").count(0, 0, 12, 32, [](Rgba p) { return p.r < 250; }),
              0);
    // In a 12 x 32 cell e = 32/6: the barb leaves the stroke's foot (down) or head (up).
    double const e = 32.0 / 6;
    Canvas const down = paint(*sort, 12, 32, 1, PsuedoNone, "sort-down");
    Canvas const up = paint(*sort, 12, 32, 2, PsuedoNone, "sort-up");
    // With e about 5.33, x is int(7.5) = 7 and the foot is at 32 - 5.33 - 2.67 = 24. The head
    // takes the same distance from the top as x from the left, 7. Each arrow is dark at its own
    // end and light at the other, which tells the two directions apart.
    int const x = int(e + e / 2 - 0.5);
    int const foot = int(32 - e - e / 2), head = x;
    EXPECT_LT(luma(down.at(x, foot)), 200);
    EXPECT_GT(luma(down.at(x, head)), 200);
    EXPECT_LT(luma(up.at(x, head)), 200);
    EXPECT_GT(luma(up.at(x, foot)), 200);
}

TEST(Painters, TextFieldsPopupsScrollersAndPlaceholders) {
    Canvas const text = paint(*painter("#text_background"), 32, 20, 0, PsuedoOver, "text-field-over");
    EXPECT_EQ(text.at(16, 10), (Rgba{255, 255, 255, 255})) << "the text field ignores the state";
    EXPECT_EQ(text.at(16, 0).b, 173) << "the top edge";
    Canvas const popup = paint(*painter("#popup_background"), 32, 20, 0, PsuedoNone, "popup");
    EXPECT_EQ(popup.at(16, 10), (Rgba{240, 240, 240, 255}));
    // Drawn without the paint() helper because this painter uses the fill colour already set on
    // the graphics, and the helper offers no place to set one. The canvas itself starts with
    // white, which would be invisible.
    Canvas scroller(8, 16);
    scroller.g().fillColor(Color::Blue);
    painter("#scroller_button")->paint(scroller.g(), Rect(0, 0, 8, 16), 0, PsuedoNone);
    scroller.finish();
    scroller.save("scroller-button");
    // The left side at half height lies within the triangle, the upper right corner outside it.
    EXPECT_EQ(scroller.at(1, 8), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(scroller.at(7, 1), (Rgba{255, 255, 255, 255})) << "a right-pointing triangle";
    Canvas const seven = paint(*painter("#index-placeholder"), 32, 32, 7, PsuedoNone, "placeholder-7");
    // Counts ink in the middle of the cell instead of naming pixels, so the check doesn't depend
    // on the exact shape of the digit.
    EXPECT_GT(seven.count(10, 8, 22, 24, [](Rgba p) { return p.ink(); }), 3);
    EXPECT_FALSE(seven.at(2, 16).ink());
    Canvas const framed = paint(*painter("#index-placeholder"), 32, 32, 7, PsuedoOver, "placeholder-7-over");
    // The limit is 200 because the frame is grey: ink() asks for an average below 160 and could
    // miss it.
    EXPECT_LT(luma(framed.at(2, 16)), 200) << "the grey frame 2 points inside";
}
