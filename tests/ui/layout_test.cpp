/*
 * Checks the layouts by arithmetic on boxes of known size: rows, columns, fills, grids and
 * wrapping rows are measured and packed, and the resulting areas are compared with rectangles
 * worked out by hand. Tables of cases feed the two large tests; each case makes a fresh layout,
 * adds its children to a LayoutComponent, and either asks for its sizes or sets its area and then
 * packs it. The order matters, as packing spreads the children over the area already set. Smaller
 * tests cover styles, constraints, panels and spacers, and the last two let a real window settle
 * while a wrapping row changes its height.
 */
#include "tests/support/widgetwindow.h"
#include "ui/layout.h"
#include "ui/panel.h"
#include "ui/scrollpane.h"
#include "ui/skin/style.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

using namespace KRUi;
namespace LA = KRUi::AlignBits;

namespace {

// A child of fixed minimal and preferred size.
class LayoutBox : public Component {
public:
    // A preferred size of {} means "the same as the minimal one", so a preferred size of zero
    // cannot be asked for. The weight goes to the component itself, where the layouts read it.
    LayoutBox(Point min, Resize rf = ResizeNone, int w = 0, Point pref = {}) : min_(min), pref_(pref), rf_(rf) {
        weight(w);
    }
    Point minimalSize() const override { return min_; }
    Point preferredSize() const override { return pref_ == Point{} ? min_ : pref_; }
    Resize resizeFlags() const override { return rf_; }

private:
    Point min_, pref_;
    Resize rf_;
};

// A style sheet that sets nothing: every getter answers its default.
class LayoutPlainStyle : public Style {
public:
    Color color(Color def, PsuedoClass) const override { return def; }
    BrushRef colorBrush(BrushRef def, PsuedoClass) const override { return def; }
    Color fillColor(Color def, PsuedoClass) const override { return def; }
    BrushRef fillBrush(BrushRef def, PsuedoClass) const override { return def; }
    double lineWidth(double def, PsuedoClass) const override { return def; }
    LineStyle lineStyle(LineStyle def, PsuedoClass) const override { return def; }
    BackgroundRef background(BackgroundRef def, PsuedoClass) const override { return def; }
    Color fontColor(Color def, PsuedoClass) const override { return def; }
    BrushRef fontBrush(BrushRef def, PsuedoClass) const override { return def; }
    FontRef font(FontRef def, PsuedoClass) const override { return def; }
    Point inset(Point def, PsuedoClass) const override { return def; }
    Point offset(Point def, PsuedoClass) const override { return def; }
    Align alignment(Align def, PsuedoClass) const override { return def; }
    double spacing(double def, PsuedoClass) const override { return def; }
    StyleFlags styleFlags(StyleFlags def, PsuedoClass) const override { return def; }
    int weight(int def, PsuedoClass) const override { return def; }
    // The child appliers do nothing, so styling a panel with this sheet can change the panel and
    // its layout but no child.
    void applyChild(Apply const&, std::string_view, std::string_view, std::vector<std::string> const&,
                    PsuedoClass) const override {}
    void applyChild(Apply const&, Component&) const override {}
    void applyChild(Component&) const override {}
};

// A background that asks for a minimal size.
class LayoutSizedBackground : public Background {
public:
    // Overrides minimalSize only to report the size given; it draws nothing. The tests use it to
    // see how a background's demand combines with that of the children.
    explicit LayoutSizedBackground(Point s) : size_(s) {}
    void paint(Graphics&, Rect const&, int, PsuedoClass) const override {}
    Point minimalSize() const override { return size_; }
    Resize resizeFlags() const override { return ResizeBoth; }

private:
    Point size_;
};

// The tables fill this by position, so the order of the fields is part of their meaning: {{30,
// 10}, ResizeNone, 0, false} is a hidden box of 30 by 10. An empty constraint means that none is
// given.
struct ChildSpec {
    Point min;
    Resize rf = ResizeNone;
    int weight = 0;
    bool visible = true;
    std::any constraint = {};
};

struct PlaceCase {
    char const* name;
    // A maker rather than a layout, so that each run gets a layout of its own and no constraint or
    // setting passes from one case to the next.
    std::function<KRLib::Ref<Layout>()> make;
    Point owner;
    std::vector<ChildSpec> children;
    std::vector<Rect> expected; // one per child; hidden ones keep their empty area
};

// Builds a layout component of the owner size over the children and packs it.
KRLib::Ref<LayoutComponent> packed(PlaceCase const& c) {
    // Visibility is set before the child is added, so the layout never sees a hidden child as
    // shown. The area must be set before pack, which divides the space the owner has at that
    // moment.
    auto owner = KRLib::make_ref<LayoutComponent>(c.make(), ResizeBoth);
    for (ChildSpec const& s : c.children) {
        auto child = KRLib::make_ref<LayoutBox>(s.min, s.rf, s.weight);
        child->visible(s.visible);
        owner->addChild(child, s.constraint, nullptr, true);
    }
    owner->area(Rect({0, 0}, c.owner), true, true);
    owner->pack();
    return owner;
}

// Makes a maker: the settings are captured by value, so it can outlive this call, and each call of
// it builds a new L. The expected numbers in the tables rest on the default spacing of 5 and inset
// of 5.
template <class L>
std::function<KRLib::Ref<Layout>()> with(Align a, double spacing = 5, Point inset = {5, 5}) {
    return [=] { return KRLib::Ref<Layout>(KRLib::make_ref<L>(a, spacing, inset)); };
}

// Names the cell outright, column first, with the span in columns and rows. at(0, 1, 2, 1) is the
// second row across two columns.
GridBagContraints at(int x, int y, int sx = 1, int sy = 1) {
    GridBagContraints k;
    k.cell = {x, y};
    k.span = {sx, sy};
    return k;
}

// Leaves the cell at its default, so the child takes the next free place in the row. A weight of
// -1 gives a factor of (weight + 1) = 0 and with it no share of the free space.
GridBagContraints weighted(double wx, double wy) {
    GridBagContraints k;
    k.weight = Point{wx, wy};
    return k;
}

// Sets the alignment for one child alone, over the one the grid has for all; the cell stays
// relative.
GridBagContraints aligned(Align a) {
    GridBagContraints k;
    k.align = a;
    return k;
}

// Rectangles are compared as text so that a failed case prints all four sides.
std::string str(Rect const& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

} // namespace

// The space left over is shared out, then positions are rounded up. In the first case 190 - 20 -
// 30 - 5 leaves 135, or 67.5 for each child: the first slot ends at 92.5, the second starts at
// 97.5 and its child lands at 98. A hidden child takes a share but no place, so three shares of 45
// put the second child at 75. Among resizable children a weight of 1 counts five times: of six
// shares of 22.5 the first box gets one, 20 + 22.5 = 42.5, and the second gets five, 30 + 112.5 =
// 142.5.
TEST(Layouts, PlaceChildrenAsEachKindAndFlagSays) {
    Align const LT = LA::Left | LA::Top;
    // Grid cells add a margin of 2.5 on each side, so the first child lies at 5 + 2.5 = 7.5,
    // rounded to 8. With an owner 130 wide the columns of 25 and 35 leave 60 free, 30 each; the
    // second column then starts at 60 and its child at 62.5, or 63. In the wrap cases 80 + 5 + 80
    // = 165 fits into 190, but a third 80 would need 250 and starts a new row; that row lies below
    // the tallest child, at 5 + 12 + 5 = 22.
    std::vector<PlaceCase> const cases = {
        // Rows. Inner area 190 x 40; two children 20 and 30 wide leave 135.
        {"flow spreads evenly, left in its slot", with<FlowLayout>(LT), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{5, 5, 25, 15}, {98, 5, 128, 15}}},
        {"flow centres in its slot and middle", with<FlowLayout>(LA::Center | LA::Middle), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{39, 20, 59, 30}, {132, 20, 162, 30}}},
        {"flow right in its slot, bottom", with<FlowLayout>(LA::Right | LA::Bottom), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{73, 35, 93, 45}, {165, 35, 195, 45}}},
        {"flow hidden child counts in the divisor", with<FlowLayout>(LT), {200, 50},
         {{{20, 10}}, {{30, 10}}, {{40, 10}, ResizeNone, 0, false}},
         {{5, 5, 25, 15}, {75, 5, 105, 15}, {}}},
        {"flow pack right ends at the inner right edge", with<FlowLayout>(LA::Pack | LA::Right | LA::Top), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{140, 5, 160, 15}, {165, 5, 195, 15}}},
        {"flow pack centre starts at the inner left edge", with<FlowLayout>(LA::Pack | LA::Center | LA::Top), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{5, 5, 25, 15}, {30, 5, 60, 15}}},
        {"flow weight 1 takes five shares", with<FlowLayout>(LT), {200, 50},
         {{{20, 10}, ResizeHorizontal}, {{30, 10}, ResizeHorizontal, 1}},
         {{5, 5, 48, 15}, {53, 5, 195, 15}}},
        {"flow resizable child alone takes what a fixed neighbour leaves", with<FlowLayout>(LT), {200, 50},
         {{{20, 10}}, {{30, 10}, ResizeHorizontal}},
         {{5, 5, 25, 15}, {30, 5, 195, 15}}},
        {"flow fixed gives equal slots", with<FlowLayout>(LA::Fixed | LT), {110, 20},
         {{{10, 10}}, {{20, 10}}, {{30, 10}}},
         {{5, 5, 15, 15}, {40, 5, 60, 15}, {75, 5, 105, 15}}},
        {"flow row stretches heights", with<FlowLayout>(LA::Row | LT), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{5, 5, 25, 45}, {98, 5, 128, 45}}},
        {"flow vertically resizable child and one too tall get the full height", with<FlowLayout>(LT), {200, 50},
         {{{20, 10}, ResizeVertical}, {{30, 60}}},
         {{5, 5, 25, 45}, {98, 5, 128, 45}}},
        {"flow column stretches widths over the extra", with<FlowLayout>(LA::Column | LT), {200, 50},
         {{{20, 10}}, {{30, 10}}},
         {{5, 5, 93, 15}, {98, 5, 195, 15}}},
        {"flow rounds the corners up, keeps the width", with<FlowLayout>(LA::Pack | LT, 5, {10.4, 5}), {200, 50},
         {{{20, 10}}},
         {{11, 5, 31, 15}}},
        {"flow that does not fit narrows stretched children", with<FlowLayout>(LT), {40, 20},
         {{{20, 10}, ResizeHorizontal}, {{20, 10}, ResizeHorizontal}},
         {{5, 5, 18, 15}, {23, 5, 35, 15}}},
        // Columns. Inner area 40 x 190.
        {"stack spreads evenly, top in its slot", with<StackLayout>(LT), {50, 200},
         {{{20, 10}}, {{30, 20}}},
         {{5, 5, 25, 15}, {5, 98, 35, 118}}},
        {"stack centre and middle", with<StackLayout>(LA::Center | LA::Middle), {50, 200},
         {{{20, 10}}, {{30, 20}}},
         {{15, 44, 35, 54}, {10, 137, 40, 157}}},
        {"stack column stretches widths", with<StackLayout>(LA::Column | LT), {50, 200},
         {{{20, 10}}, {{30, 20}}},
         {{5, 5, 45, 15}, {5, 98, 45, 118}}},
        {"stack spacer takes the free height by its weight", with<StackLayout>(LT), {50, 100},
         {{{20, 10}}, {{0, 0}, ResizeVertical, 1}, {{20, 10}}},
         {{5, 5, 25, 15}, {5, 20, 5, 80}, {5, 85, 25, 95}}},
        {"stack pack bottom ends at the inner bottom", with<StackLayout>(LA::Pack | LA::Bottom | LA::Left), {50, 100},
         {{{20, 10}}, {{20, 10}}},
         {{5, 70, 25, 80}, {5, 85, 25, 95}}},
        // Fill. Inner area (5, 5, 95, 55).
        {"fill stretches, centres what does not stretch", with<FillLayout>(LT), {100, 60},
         {{{10, 10}, ResizeBoth}, {{20, 10}}, {{20, 10}, ResizeHorizontal}, {{10, 10}, ResizeBoth, 0, false}},
         {{5, 5, 95, 55}, {40, 25, 60, 35}, {5, 25, 95, 35}, {5, 5, 95, 55}}},
        // Grids: margin 2.5 by default; columns 25 and 35 wide, rows 15 high.
        {"grid follows the row, top left in its cell", with<GridBagLayout2>(LT), {70, 25},
         {{{20, 10}}, {{30, 10}}},
         {{8, 8, 28, 18}, {33, 8, 63, 18}}},
        {"grid spreads free width by (weight + 1)", with<GridBagLayout2>(LT), {130, 25},
         {{{20, 10}}, {{30, 10}, ResizeHorizontal}},
         {{8, 8, 28, 18}, {63, 8, 123, 18}}},
        {"grid child centred by its constraint", with<GridBagLayout2>(LT), {130, 25},
         {{{20, 10}}, {{30, 10}, ResizeNone, 0, true, aligned(LA::Center | LA::Top)}},
         {{8, 8, 28, 18}, {78, 8, 108, 18}}},
        {"grid column of weight -1 gets no extra", with<GridBagLayout2>(LT), {130, 25},
         {{{20, 10}, ResizeHorizontal, 0, true, weighted(-1, 0)}, {{30, 10}, ResizeHorizontal}},
         {{8, 8, 28, 18}, {33, 8, 123, 18}}},
        {"grid fixed keeps a resizable width, row stretches height", with<GridBagLayout2>(LA::Fixed | LA::Row | LT),
         {130, 45},
         {{{20, 10}, ResizeHorizontal}, {{30, 10}}},
         {{8, 8, 28, 38}, {63, 8, 93, 38}}},
        {"grid bottom right in the cell", with<GridBagLayout2>(LA::Right | LA::Bottom), {130, 45},
         {{{20, 10}}, {{30, 10}}},
         {{38, 28, 58, 38}, {93, 28, 123, 38}}},
        {"grid span widens both columns", with<GridBagLayout2>(LT), {95, 40},
         {{{20, 10}, ResizeNone, 0, true, at(0, 0)},
          {{20, 10}, ResizeNone, 0, true, at(1, 0)},
          {{80, 10}, ResizeHorizontal, 0, true, at(0, 1, 2, 1)}},
         {{8, 8, 28, 18}, {50, 8, 70, 18}, {8, 23, 88, 33}}},
        {"grid pack right moves the whole grid", with<GridBagLayout2>(LA::Pack | LA::Right | LA::Top), {130, 25},
         {{{20, 10}}, {{30, 10}}},
         {{68, 8, 88, 18}, {93, 8, 123, 18}}},
        {"grid relative cell continues after an explicit one", with<GridBagLayout2>(LT), {95, 40},
         {{{20, 10}, ResizeNone, 0, true, at(0, 1)}, {{20, 10}}},
         {{8, 15, 28, 25}, {50, 15, 70, 25}}},
        // Rows that wrap. Inner width 190: two children of 80 fit a row.
        {"wrap breaks before a child that would pass the inner width", with<WrapLayout>(LT), {200, 100},
         {{{80, 10}}, {{80, 12}}, {{80, 10}}},
         {{5, 5, 85, 15}, {90, 5, 170, 17}, {5, 22, 85, 32}}},
        {"wrap stretches within the row that holds a weighted spacer", with<WrapLayout>(LT), {200, 100},
         {{{80, 10}}, {{0, 0}, ResizeHorizontal, 1}, {{80, 10}}, {{80, 10}}},
         {{5, 5, 85, 15}, {90, 5, 110, 5}, {115, 5, 195, 15}, {5, 20, 85, 30}}},
        {"wrap puts a child wider than the owner in a row of its own", with<WrapLayout>(LT), {100, 100},
         {{{40, 10}}, {{120, 10}}, {{40, 10}}},
         {{5, 5, 45, 15}, {5, 20, 125, 30}, {5, 35, 45, 45}}},
    };
    for (PlaceCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = packed(c);
        // Stops this test on a wrong count, because the loop below indexes the children by the
        // expected list.
        ASSERT_EQ(owner->children().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(str(owner->children()[i]->area()), str(c.expected[i])) << "child " << i;
    }
}

// Sizes include twice the inset. The flow needs 20 + 5 + 30 + 10 = 65 by 15 + 10 = 25, and with
// doubled children 40 + 5 + 60 + 10 = 115 by 40. A fixed flow counts its widest child three times:
// 90 + 10 + 10 = 110. The fill counts hidden children as well, the flow does not. The spanning
// grid child needs 80 + 5 = 85, more than its two columns of 25, so the grid grows to 95. A wrap
// that has no width yet answers the same for both sizes.
TEST(Layouts, MeasureChildrenAsEachKindSays) {
    struct SizeCase {
        char const* name;
        std::function<KRLib::Ref<Layout>()> make;
        std::vector<ChildSpec> children;
        Point minimal;
        Point preferred;
        // Left at {} the owner gets no background.
        Point background = {};
    };
    // Preferred sizes are twice the minimal ones.
    std::vector<SizeCase> const cases = {
        {"flow sums widths, largest height", with<FlowLayout>(9), {{{20, 10}}, {{30, 15}}}, {65, 25}, {115, 40}},
        {"flow skips hidden children", with<FlowLayout>(9), {{{20, 10}}, {{30, 15}, ResizeNone, 0, false}},
         {30, 20}, {50, 30}},
        {"flow fixed counts the widest for all", with<FlowLayout>(LA::Fixed | 9),
         {{{10, 10}}, {{20, 10}}, {{30, 10}}}, {110, 20}, {200, 30}},
        {"stack sums heights, largest width", with<StackLayout>(9), {{{20, 10}}, {{30, 15}}}, {40, 40}, {70, 65}},
        {"fill takes the largest, hidden too", with<FillLayout>(9), {{{20, 10}}, {{5, 30}, ResizeNone, 0, false}},
         {30, 40}, {50, 70}},
        {"grid sums columns and rows with margins", with<GridBagLayout2>(9), {{{20, 10}}, {{30, 10}}}, {70, 25},
         {120, 35}},
        {"grid span needs more than its columns", with<GridBagLayout2>(9),
         {{{20, 10}, ResizeNone, 0, true, at(0, 0)},
          {{20, 10}, ResizeNone, 0, true, at(1, 0)},
          {{80, 10}, ResizeNone, 0, true, at(0, 1, 2, 1)}},
         {95, 40}, {175, 60}},
        {"wrap not yet laid out is one row as wide as its widest child", with<WrapLayout>(9),
         {{{20, 10}}, {{30, 15}}}, {40, 25}, {40, 25}},
        {"empty range is twice the inset", with<FlowLayout>(9), {}, {10, 10}, {10, 10}},
        {"the background's minimal size wins when larger", with<StackLayout>(9), {{{20, 10}}}, {30, 50}, {50, 50},
         {5, 50}},
    };
    for (SizeCase const& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = KRLib::make_ref<LayoutComponent>(c.make(), ResizeBoth);
        for (ChildSpec const& s : c.children) {
            auto child = KRLib::make_ref<LayoutBox>(s.min, s.rf, s.weight, Point{s.min.x * 2, s.min.y * 2});
            child->visible(s.visible);
            owner->addChild(child, s.constraint, nullptr, true);
        }
        if (c.background != Point{}) owner->background(KRLib::make_ref<LayoutSizedBackground>(c.background));
        // Asked without setting an area or packing, as a parent does before it knows how much room
        // there is. The background counts for each axis alone: {5, 50} raises the height to 50 but
        // leaves the width of 30.
        EXPECT_EQ(owner->minimalSize(), c.minimal);
        EXPECT_EQ(owner->preferredSize(), c.preferred);
    }
}

// With includeHidden the invisible box is measured and placed like a shown one: 5 + 20 + 5 + 30 +
// 5 = 65 wide, and b starts at 5 + 20 + 5 = 30.
TEST(Layouts, IncludeHiddenPlacesHiddenChildrenToo) {
    auto flow = KRLib::make_ref<FlowLayout>(LA::Pack | LA::Left | LA::Top);
    flow->includeHidden = true;
    LayoutComponent owner(flow, ResizeBoth);
    auto a = KRLib::make_ref<LayoutBox>(Point{20, 10});
    auto b = KRLib::make_ref<LayoutBox>(Point{30, 10});
    b->visible(false);
    owner.addChild(a);
    owner.addChild(b);
    EXPECT_EQ(owner.minimalSize(), (Point{65, 20}));
    owner.area(Rect(0, 0, 200, 50), true, true);
    owner.pack();
    EXPECT_EQ(b->area(), Rect(30, 5, 60, 15));
}

// The plain sheet hands back the default it is asked with, so what stands afterwards are the
// layout's own standard values. The spacing of 12, the inset and the offset set here do not
// survive, which means that settings made by hand belong after the styling.
TEST(Layouts, StyleWithoutPositionResetsTheSettings) {
    auto flow = KRLib::make_ref<FlowLayout>(LA::Center, 12, Point{1, 2});
    flow->offset = {3, 3};
    flow->applyStyle(LayoutPlainStyle{});
    EXPECT_EQ(flow->align, LA::Left | LA::Top);
    EXPECT_EQ(flow->spacing, 5);
    EXPECT_EQ(flow->inset, (Point{5, 5}));
    EXPECT_EQ(flow->offset, (Point{0, 0}));
}

// The offset adds to the inset: 10 + 5 and 20 + 5 put the first child at (15, 25).
TEST(Layouts, OffsetShiftsTheInnerArea) {
    auto flow = KRLib::make_ref<FlowLayout>(LA::Pack | LA::Left | LA::Top);
    flow->offset = {10, 20};
    LayoutComponent owner(flow, ResizeBoth);
    auto a = KRLib::make_ref<LayoutBox>(Point{20, 10});
    owner.addChild(a);
    owner.area(Rect(0, 0, 100, 100), true, true);
    owner.pack();
    EXPECT_EQ(a->area(), Rect(15, 25, 35, 35));
}

// A constraint of the wrong type throws out of addChild itself, so the mistake shows where the
// child is added and not later while packing.
TEST(GridLayout, ConstraintOfAnotherTypeIsABadCast) {
    LayoutComponent owner(KRLib::make_ref<GridBagLayout2>(), ResizeBoth);
    EXPECT_THROW(owner.addChild(KRLib::make_ref<LayoutBox>(Point{1, 1}), std::any(42), nullptr, true),
                 std::bad_any_cast);
}

// The span of 0 by -3 counts as 1 by 1. Box a then fills only the first cell, and b, which has no
// constraint, goes beside it.
TEST(GridLayout, SpanIsStoredAtLeastOne) {
    LayoutComponent owner(KRLib::make_ref<GridBagLayout2>(), ResizeBoth);
    auto a = KRLib::make_ref<LayoutBox>(Point{20, 10});
    auto b = KRLib::make_ref<LayoutBox>(Point{20, 10});
    owner.addChild(a, at(0, 0, 0, -3), nullptr, true);
    owner.addChild(b);
    // Two columns of 25, one row of 15.
    EXPECT_EQ(owner.minimalSize(), (Point{60, 25}));
}

// A null layout is allowed and becomes a flow, so layout() can be used on any component made this
// way. At 65 wide nothing is left to share, and the boxes lie exactly 5 apart. The resize flags
// remain those given to the constructor.
TEST(Panels, EmptyLayoutBecomesARowWithFivePoints) {
    LayoutComponent owner({}, ResizeNone);
    ASSERT_NE(dynamic_cast<FlowLayout*>(&owner.layout()), nullptr);
    auto a = KRLib::make_ref<LayoutBox>(Point{20, 10});
    auto b = KRLib::make_ref<LayoutBox>(Point{30, 10});
    owner.addChild(a);
    owner.addChild(b);
    EXPECT_EQ(owner.minimalSize(), (Point{65, 20}));
    owner.area(Rect(0, 0, 65, 20), true, true);
    owner.pack();
    EXPECT_EQ(a->area(), Rect(5, 5, 25, 15));
    EXPECT_EQ(b->area(), Rect(30, 5, 60, 15));
    EXPECT_EQ(owner.resizeFlags(), ResizeNone);
}

// Without children the size is the inset on both sides, 10 by 10. A background of 40 by 8 then
// wins in width only, which gives 40 by 10.
TEST(Panels, EmptyPanelIsTwiceTheInsetOrItsBackground) {
    Panel panel;
    EXPECT_EQ(panel.resizeFlags(), ResizeBoth);
    EXPECT_EQ(panel.minimalSize(), (Point{10, 10}));
    panel.background(KRLib::make_ref<LayoutSizedBackground>(Point{40, 8}));
    EXPECT_EQ(panel.minimalSize(), (Point{40, 10}));
}

TEST(Panels, RemovedGridChildForgetsItsConstraint) {
    Panel panel(KRLib::make_ref<GridBagLayout2>());
    auto a = KRLib::make_ref<LayoutBox>(Point{20, 10});
    auto b = KRLib::make_ref<LayoutBox>(Point{20, 10});
    panel.addChild(a);
    panel.addChild(b, at(3, 2), nullptr, true);
    // Four columns, three rows: the middle ones are empty.
    EXPECT_EQ(panel.minimalSize(), (Point{60, 40}));
    // The grid must drop b's cell (3, 2) here. If it were kept, adding b again would still give
    // three rows and a height of 40; instead b follows a in the first row, at 5 + 25 + 2.5 = 32.5,
    // rounded to 33. The test's own reference keeps b alive in between.
    panel.removeChild(b.get());
    panel.addChild(b);
    EXPECT_EQ(panel.minimalSize(), (Point{60, 25}));
    panel.area(Rect(0, 0, 60, 25), true, true);
    panel.pack();
    EXPECT_EQ(b->area(), Rect(33, 8, 53, 18));
}

// Starts from values that differ from the standard ones, so that the check fails if the panel does
// not pass the style on to its layout.
TEST(Panels, StyleReachesTheLayout) {
    Panel panel(KRLib::make_ref<StackLayout>(LA::Right, 1, Point{0, 0}));
    panel.applyStyle(LayoutPlainStyle{});
    auto const& stack = dynamic_cast<StackLayout&>(panel.layout());
    EXPECT_EQ(stack.align, LA::Left | LA::Top);
    EXPECT_EQ(stack.inset, (Point{5, 5}));
}

// A spacer stretches along one axis only and takes its weight from the constructor, 1 if none is
// given.
TEST(Panels, SpacersStretchOneWayWithTheirWeight) {
    HSpacer h;
    VSpacer v(3);
    EXPECT_EQ(h.resizeFlags(), ResizeHorizontal);
    EXPECT_EQ(h.weight(), 1);
    EXPECT_EQ(v.resizeFlags(), ResizeVertical);
    EXPECT_EQ(v.weight(), 3);
    EXPECT_TRUE(h.flags() & Component::NoBackground);
}

// A row of three that wraps in a column above another child: narrowing the
// column makes two rows of it and moves the child below down; widening it
// again gives back one row. The window settles by itself, as a user sees
// it while dragging the window's edge.
TEST(Layouts, ARowThatWrapsMakesItsParentsMeasureItAgain) {
    WidgetWindow win(Point(400, 200));
    auto column = KRLib::make_ref<Panel>(KRLib::make_ref<StackLayout>(LA::Column | LA::Left | LA::Top));
    auto wrap = KRLib::make_ref<WrapLayout>(LA::Left | LA::Top);
    // The row may stretch only sideways: its width comes from the column, and its height has to
    // follow from the number of rows it wraps into.
    auto row = KRLib::make_ref<Panel>(wrap, ResizeHorizontal);
    for (int i = 0; i < 3; ++i) row->addChild(KRLib::make_ref<LayoutBox>(Point(80, 20)));
    // Takes what the row leaves, so that it starts right under the row.
    auto below = KRLib::make_ref<LayoutBox>(Point(50, 10), ResizeVertical);
    column->addChild(row);
    column->addChild(below);
    win.put(column, Rect(0, 0, 300, 200));
    win.open();
    win.run();
    struct Step {
        double width;
        std::size_t rows;
    };
    // Three of 80 need 250 and more: 300 holds them, 200 two, 120 one.
    for (Step s : {Step{300, 1}, Step{200, 2}, Step{120, 3}, Step{300, 1}}) {
        SCOPED_TRACE(s.width);
        // Only the column's area is set. The new width has to find its way to the row, and the
        // row's new height back to the column, while the window runs.
        column->area(Rect(0, 0, s.width, 200), true, true);
        win.run();
        win.shot("wrap-layout");
        // Read from the layout's own spacing and inset. If both are 5, one row gives 30, two give
        // 20 * 2 + 5 + 10 = 55 and three give 80.
        double const height = double(s.rows) * 20 + double(s.rows - 1) * wrap->spacing + 2 * wrap->inset.y;
        EXPECT_EQ(row->area().height(), height);
        // The cached size must agree with the area; a stale one would let the column go on placing
        // the lower child by the old number of rows.
        EXPECT_EQ(row->cachedMinimalSize().y, height);
        auto const* stack = dynamic_cast<StackLayout const*>(&column->layout());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(below->area().top, row->area().bottom + stack->spacing);
    }
}

// Rows in a pane that scrolls them sideways, in a column that scrolls up
// and down, as the sound editor lies in the slot column. Shown for the
// first time while scrolled out of sight, the rows fall as the paint lays
// out what it does not show; the column makes room for them all the same,
// so nothing of the lower rows lies below the pane or under what follows
// it.
TEST(Layouts, RowsThatWrapWhilePaintedMakeTheScrolledColumnRoomForThem) {
    WidgetWindow win(Point(400, 300));
    auto column = KRLib::make_ref<Panel>(KRLib::make_ref<StackLayout>(LA::Column | LA::Left | LA::Top), ResizeHorizontal);
    auto wrap = KRLib::make_ref<WrapLayout>(LA::Left | LA::Top);
    auto row = KRLib::make_ref<Panel>(wrap, ResizeHorizontal);
    for (int i = 0; i < 3; ++i) row->addChild(KRLib::make_ref<LayoutBox>(Point(80, 20)));
    auto pane = KRLib::make_ref<ScrollPane>(row, ScrollPane::HorizontalFlag | ScrollPane::AsNeededFlag);
    // Hidden while the window opens, so that the row gets its first real width only when the pane
    // is shown below.
    pane->visible(false);
    auto below = KRLib::make_ref<LayoutBox>(Point(50, 10));
    // This box is taller than the window's 300, so the pane under it starts out of sight.
    column->addChild(KRLib::make_ref<LayoutBox>(Point(50, 400)));
    column->addChild(pane);
    column->addChild(below);
    auto outer = KRLib::make_ref<ScrollPane>(column, ScrollPane::VerticalFlag | ScrollPane::AsNeededFlag);
    win.put(outer, Rect(0, 0, 200, 300));
    win.open();
    win.run();
    pane->visible(true);
    win.run();
    // Three of 80 in 190: two rows.
    double const height = 2 * 20 + wrap->spacing + 2 * wrap->inset.y;
    EXPECT_EQ(row->cachedMinimalSize().y, height);
    // At least the height, since the viewport may be larger than its rows; a smaller one would cut
    // off the second row.
    EXPECT_GE(pane->viewport().area().height(), height);
    EXPECT_GE(below->area().top, pane->area().bottom);
    // Scrolls to the very end, so that the picture shows the rows and the box below them.
    outer->viewport().vertical()->typeValue(outer->viewport().vertical()->maxValue());
    win.shot("wrap-in-scrolled-column");
}
