/*
 * Checks how backgrounds, brushes and image maps pass a paint request on to what they wrap: which
 * one is chosen, in what order, and with which area, frame, pseudo-class and piece of the picture.
 * Most tests wrap Recorder objects and read the calls they log, so they need no pixels. The log
 * belongs to the test and is shared by its recorders, which makes the painting order visible, and
 * it is cleared between paints that are checked separately. The other tests look at the fill state
 * of a Canvas or at rendered images, one of them against a reference drawn with cairo.
 */
#include "tests/ui/drawing.h"
#include "ui/backgrounds.h"
#include "ui/bitmap.h"
#include "ui/imagemap.h"
#include "ui/macos/graphicsimpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace {

// Records what it is asked to paint.
class Recorder : public Background {
public:
    // One logged paint. The shape is the recorder's name plus the overload that was called, and
    // source stays empty unless that overload takes one.
    struct Call {
        std::string shape;
        Rect area;
        int frame;
        PsuedoClass pc;
        Rect source;
    };
    // Only a reference to the log is kept, so the vector has to outlive the recorder; the tests
    // declare it first.
    Recorder(std::vector<Call>& calls, std::string name, Point size = {}, Resize flags = ResizeBoth)
        : calls_(calls), name_(std::move(name)), size_(size), flags_(flags) {}
    using Background::paint;
    // Each overload adds its own word to the name, so a test can tell a plain, a cropped and a
    // rounded paint apart.
    void paint(Graphics&, Rect const& r, int frame, PsuedoClass pc) const override {
        calls_.push_back({name_ + " rect", r, frame, pc, {}});
    }
    void paint(Graphics&, Rect const& r, int frame, PsuedoClass pc, Rect const& source) const override {
        calls_.push_back({name_ + " source", r, frame, pc, source});
    }
    // Only the outer rectangle is logged; the corner radii are dropped.
    void paint(Graphics&, RoundedRect const& r, int frame, PsuedoClass pc) const override {
        calls_.push_back({name_ + " rounded", r.rect, frame, pc, {}});
    }
    Point size() const override { return size_; }
    Resize resizeFlags() const override { return flags_; }
    Color color() const override { return Color::Red; }

private:
    // As a reference it lets the const paint methods append to the log.
    std::vector<Call>& calls_;
    std::string name_;
    Point size_;
    Resize flags_;
};

struct Canvas {
    // Must stay above g, because members are initialised in the order of their declaration and g
    // refers into this object.
    OffscreenGraphics off{Point(64, 64)};
    Graphics& g = off.graphics();
};

} // namespace

TEST(Backgrounds, SharedConstants) {
    // Both names must give one shared object, so pointers are compared; the cast brings them to
    // the same type.
    EXPECT_EQ(Background::none.get(), static_cast<Background*>(SolidColor::Transparent.get()));
    EXPECT_EQ(SolidColor::Grey->color(), Color(127, 127, 127, 255));
    EXPECT_EQ(SolidColor::Magenta->color(), Color(255, 0, 255, 255));
    // A solid colour looks the same in each state, so it answers only to the class of zero.
    EXPECT_TRUE(SolidColor::Red->respondsTo(PsuedoNone));
    EXPECT_FALSE(SolidColor::Red->respondsTo(PsuedoOver));
    EXPECT_THROW(SolidColor("nope"), std::invalid_argument);
}

// The first layer listed is on top and so is painted last, which puts the colour before the image
// in the log. One layer that does not resize keeps the pair from resizing, and the minimal size
// takes the larger value on each axis: 20 of 20 and 5, 30 of 10 and 30.
TEST(Backgrounds, LayersMergeTheirDescriptionsAndPaintTheFirstOnTop) {
    std::vector<Recorder::Call> calls;
    auto image = KRLib::make_ref<Recorder>(calls, "image", Point(20, 10), ResizeNone);
    auto colour = KRLib::make_ref<Recorder>(calls, "colour", Point(5, 30));
    LayeredBackground layers{image, colour};
    EXPECT_EQ(layers.resizeFlags(), ResizeNone);
    EXPECT_EQ(layers.minimalSize(), Point(20, 30));
    EXPECT_EQ(layers.color(), Color::Red);
    Canvas c;
    layers.paint(c.g, Rect(0, 0, 8, 8), 2, PsuedoOver);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].shape, "colour rect");
    EXPECT_EQ(calls[1].shape, "image rect");
    EXPECT_EQ(calls[1].frame, 2);
    EXPECT_EQ(calls[1].pc, PsuedoOver);
    calls.clear();
    // A rounded request has to reach the layers as a rounded one, not as its bounding rectangle.
    layers.paint(c.g, RoundedRect{Rect(0, 0, 8, 8), Point(2, 2)}, 0, PsuedoNone);
    EXPECT_EQ(calls[0].shape, "colour rounded");
}

TEST(Backgrounds, MapperPaintsTheExactPseudoClassOrThatOfZero) {
    std::vector<Recorder::Call> calls;
    BackgroundMapper mapper{{PsuedoNone, KRLib::make_ref<Recorder>(calls, "plain")},
                            {PsuedoOver, KRLib::make_ref<Recorder>(calls, "over")}};
    Canvas c;
    struct Case {
        PsuedoClass asked;
        char const* painted;
        PsuedoClass passed;
    };
    // Over with Active is not an exact match for Over, so the entry of PsuedoNone paints. It is
    // also handed PsuedoNone rather than the class that was asked for.
    Case const cases[] = {{PsuedoOver, "over rect", PsuedoOver},
                          {PsuedoOver | PsuedoActive, "plain rect", PsuedoNone},
                          {PsuedoActive, "plain rect", PsuedoNone},
                          {PsuedoNone, "plain rect", PsuedoNone}};
    for (auto const& k : cases) {
        calls.clear();
        mapper.paint(c.g, Rect(0, 0, 4, 4), 0, k.asked);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].shape, k.painted);
        EXPECT_EQ(calls[0].pc, k.passed);
    }
    EXPECT_TRUE(mapper.respondsTo(PsuedoOver));
    // respondsTo reports exact entries only, so it is false even though paint would fall back to
    // the plain one.
    EXPECT_FALSE(mapper.respondsTo(PsuedoOver | PsuedoActive));
    // With no entry for PsuedoNone there is nothing to fall back to, and nothing is painted.
    BackgroundMapper overOnly{{PsuedoOver, KRLib::make_ref<Recorder>(calls, "over")}};
    calls.clear();
    overOnly.paint(c.g, Rect(0, 0, 4, 4), 0, PsuedoOver | PsuedoActive);
    EXPECT_TRUE(calls.empty());
}

TEST(Backgrounds, EmptyWrapperPaintsNothing) {
    // Wraps a null reference: each question must get a neutral answer and painting must do
    // nothing.
    BackgroundWrapper empty({});
    EXPECT_EQ(empty.size(), Point());
    EXPECT_EQ(empty.resizeFlags(), ResizeBoth);
    EXPECT_EQ(empty.color(), Color::Transparent);
    EXPECT_FALSE(empty.respondsTo(PsuedoNone));
    TestImage const got = drawn(8, 8, [&](Graphics& g) { empty.paint(g, Rect(0, 0, 8, 8), 0); }, "emptywrapper");
    // An alpha of 0 in the middle shows that not even a transparent-looking colour was laid down.
    EXPECT_EQ(got.at(4, 4).a, 0);
}

TEST(Backgrounds, BrushMapperChoosesByTheActivePseudoClass) {
    BrushMapper mapper({{PsuedoNone, SolidColor::Red}, {PsuedoOver, SolidColor::Blue}});
    // Addresses are compared because brush returns a reference to the entry itself. The choice
    // follows the same rule as BackgroundMapper, except that with no match it gives the shared
    // transparent colour instead of nothing.
    EXPECT_EQ(&mapper.brush(PsuedoOver), SolidColor::Blue.get());
    EXPECT_EQ(&mapper.brush(PsuedoOver | PsuedoActive), SolidColor::Red.get());
    BrushMapper none({{PsuedoOver, SolidColor::Blue}});
    EXPECT_EQ(&none.brush(PsuedoActive), SolidColor::Transparent.get());
    Canvas c;
    // Copied into a counted object, as the one above lives on the stack and cannot be handed over
    // as a reference-counted brush.
    auto brush = KRLib::make_ref<BrushMapper>(mapper);
    {
        // Over is the active class only until the closing brace.
        PushActivePsuedoClass over(c.g, PsuedoOver);
        c.g.fillColor(brush);
    }
    // Read after the scope has ended and still blue: the mapper is asked when the fill is set, and
    // the resulting colour is stored without the brush.
    EXPECT_EQ(c.g.impl().fillSource().color, Color::Blue);
    EXPECT_FALSE(c.g.impl().fillSource().brush);
}

TEST(Backgrounds, SolidColourOverAPathLeavesItsFillPaint) {
    Canvas c;
    PathGeometry path;
    path.addRoundRect(Rect(0, 0, 10, 10), 2);
    // Filling a path sets the fill paint and does not restore it, so whoever draws next on the
    // same graphics starts with yellow.
    SolidColor::Yellow->paint(c.g, path, 0, PsuedoNone);
    EXPECT_EQ(c.g.impl().fillSource().color, Color::Yellow);
}

TEST(Backgrounds, FrameAndRoundedBackgroundsMatchCairo) {
    LineAttributes line(SolidColor::Black, LineStyle::Solid, 2);
    FrameBackground frame(SolidColor::Yellow, line);
    // Rect takes left, top, right and bottom while cairo_rectangle takes a width and height, so 5,
    // 5, 35, 25 here is 5, 5, 30, 20 there. The line of width 2 is centred on the outline and
    // covers 4 to 6 at the left edge.
    TestImage const got = drawn(40, 30, [&](Graphics& g) { frame.paint(g, Rect(5, 5, 35, 25), 0); }, "framebackground");
    TestImage const ref = cairoReference(40, 30, [](cairo_t* cr) {
        cairo_rectangle(cr, 5, 5, 30, 20);
        cairo_set_source_rgb(cr, 1, 1, 0);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    });
    EXPECT_EQ(differingPixels(got, ref, 3), 0);

    // A rounded background clips an image background to the rounded outline.
    std::vector<Recorder::Call> calls;
    auto image = KRLib::make_ref<Recorder>(calls, "image", Point(4, 4));
    RoundedBackground rounded(image, Point(3, 3));
    Canvas c;
    rounded.paint(c.g, Rect(0, 0, 20, 20), 0, PsuedoNone);
    ASSERT_EQ(calls.size(), 1u);
    // The request was a plain rectangle; the wrapper turned it into a rounded one before passing
    // it on.
    EXPECT_EQ(calls[0].shape, "image rounded");
}

TEST(ImageMaps, FrameStripPicksFramesByIndexClamped) {
    std::vector<Recorder::Call> calls;
    auto image = KRLib::make_ref<Recorder>(calls, "image", Point(20, 60), ResizeNone);
    // Three frames stacked in a 20 by 60 picture are 20 by 20 each.
    MultiFrameMap strip(image, 3);
    EXPECT_EQ(strip.size(), Point(20, 20));
    EXPECT_EQ(strip.length(), 3);
    EXPECT_EQ(strip.resizeFlags(), ResizeNone);
    Canvas c;
    struct Case {
        int frame;
        double top;
    };
    // The top of the source is the frame index times 20. Index 5 is held to the last frame, 2,
    // with its top at 40, and -1 to the first.
    for (Case k : {Case{0, 0}, Case{1, 20}, Case{5, 40}, Case{-1, 0}}) {
        calls.clear();
        strip.paint(c.g, Rect(3, 4, 23, 24), k.frame, PsuedoOver);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].shape, "image source");
        EXPECT_EQ(calls[0].source, Rect(0, k.top, 20, k.top + 20)) << k.frame;
        // The frame has already been used to choose the source, so the picture is asked for its
        // own frame 0.
        EXPECT_EQ(calls[0].frame, 0);
        EXPECT_EQ(calls[0].pc, PsuedoOver);
    }
}

TEST(ImageMaps, NinePartsTileEdgesAndCrossWhenTooSmall) {
    // The parts are numbered row by row from the top left, so 4 is the centre and 8 the bottom
    // right corner.
    auto parts = NinePartTiledMap::calcPartRects(Rect(0, 0, 12, 12), 4, 4, 4, 4);
    EXPECT_EQ(parts[0], Rect(0, 0, 4, 4));
    EXPECT_EQ(parts[4], Rect(4, 4, 8, 8));
    EXPECT_EQ(parts[8], Rect(8, 8, 12, 12));
    // Insets of 4 and 4 do not fit in 6: the left one ends at 4 and the right one starts at 6 - 4
    // = 2. The two edges change places, which gives columns 0 to 2, 2 to 4 and 4 to 6, and no part
    // gets a negative size.
    auto crossed = NinePartTiledMap::calcPartRects(Rect(0, 0, 6, 6), 4, 4, 4, 4);
    EXPECT_EQ(crossed[0], Rect(0, 0, 2, 2));
    EXPECT_EQ(crossed[4], Rect(2, 2, 4, 4));
    EXPECT_EQ(crossed[8], Rect(4, 4, 6, 6));

    std::vector<Recorder::Call> calls;
    auto image = KRLib::make_ref<Recorder>(calls, "image", Point(12, 12), ResizeNone);
    NinePartTiledMap nine(image, 4, 4, 4, 4);
    // The smallest size that holds both insets, 4 + 4 on each axis. The map resizes both ways even
    // though its picture does not.
    EXPECT_EQ(nine.minimalSize(), Point(8, 8));
    EXPECT_EQ(nine.resizeFlags(), ResizeBoth);
    Canvas c;
    nine.paint(c.g, Rect(0, 0, 30, 12), 0, PsuedoNone);
    // Collects the pieces cut from the middle of the picture's top row. They fill 4 to 26, which
    // is 22 points: five tiles of 4 and a last one cut to 2, from 24 to 26.
    std::vector<Rect> topEdge;
    for (auto const& call : calls)
        if (call.source.top == 0 && call.source.left == 4) topEdge.push_back(call.area);
    ASSERT_EQ(topEdge.size(), 6u); // five and a half tiles
    EXPECT_EQ(topEdge.back(), Rect(24, 0, 26, 4));
    calls.clear();
    nine.paint(c.g, Rect(0, 0, 6, 6), 0, PsuedoNone);
    ASSERT_EQ(calls.size(), 9u);
    // Each part is cropped to the 2 by 2 it covers, not squeezed from 4 by 4.
    for (auto const& call : calls) EXPECT_EQ(call.source.size(), Point(2, 2));
}

TEST(ImageMaps, NinePartsThinnerThanAPointTileAPointAtATime) {
    // A skin's insets that leave the centre column a hair wide, and a top
    // row a hair high: tiled at their own size they take a draw for every
    // thousandth of a point of the panel.
    std::vector<Recorder::Call> calls;
    auto image = KRLib::make_ref<Recorder>(calls, "image", Point(10, 10), ResizeNone);
    // The insets are left, top, right and bottom. The centre column of the picture runs from 4.999
    // to 5, a thousandth of a point, so tiling 50 points at that width would take some 50000 draws
    // per row.
    NinePartTiledMap nine(image, 4.999, 0.001, 5, 4);
    Canvas c;
    nine.paint(c.g, Rect(0, 0, 60, 40), 0, PsuedoNone);
    // At most one draw for each point of the panel.
    ASSERT_LE(calls.size(), 60u * 40u);
    // Keeps the draws that lie inside the middle of the panel, from 4.999 to 60 - 5 = 55 across
    // and from 0.001 to 40 - 4 = 36 down.
    std::vector<Recorder::Call> centre;
    for (auto const& call : calls)
        if (call.area.left >= 4.999 && call.area.right <= 55 && call.area.top >= 0.001 && call.area.bottom <= 36)
            centre.push_back(call);
    ASSERT_FALSE(centre.empty());
    // Every point of the middle is still painted, by tiles a point across
    // that show the centre's own sliver of the picture.
    double covered = 0;
    for (auto const& call : centre) {
        covered += call.area.width() * call.area.height();
        EXPECT_LE(call.area.width(), 1.0);
        // The small allowance is for rounding in the tile arithmetic.
        EXPECT_GE(call.source.left, 4.999 - 1e-9);
        EXPECT_LE(call.source.right, 5 + 1e-9);
    }
    // The tile areas must add up to the whole middle, (55 - 4.999) times (36 - 0.001).
    EXPECT_NEAR(covered, 50.001 * 35.999, 1e-6);
}

TEST(ImageMaps, ScalerShrinksToTheTarget) {
    std::vector<Recorder::Call> calls;
    auto image = KRLib::make_ref<Recorder>(calls, "image", Point(64, 32));
    // The factor is the picture's size over the target's: 64 / 32 = 2 across and 32 / 32 = 1 down.
    // Keeping the proportions applies the larger one to both axes, so the result is 32 by 16;
    // without that each axis keeps its own and the target is filled.
    auto kept = BackgroundScaler::downscale(image, Point(32, 32), true);
    auto* keptScaler = dynamic_cast<BackgroundScaler*>(kept.get());
    ASSERT_NE(keptScaler, nullptr);
    EXPECT_EQ(keptScaler->factors(), Point(2, 2));
    EXPECT_EQ(kept->size(), Point(32, 16));
    auto stretched = BackgroundScaler::downscale(image, Point(32, 32), false);
    EXPECT_EQ(dynamic_cast<BackgroundScaler*>(stretched.get())->factors(), Point(2, 1));
    EXPECT_EQ(stretched->size(), Point(32, 32));
    // A picture that already fits comes back as the same object with no scaler around it, and a
    // null one stays null.
    EXPECT_EQ(BackgroundScaler::downscale(image, Point(100, 100), true), image);
    EXPECT_EQ(BackgroundScaler::scale(image, Point(64, 32), true), image);
    EXPECT_FALSE(BackgroundScaler::downscale({}, Point(1, 1), true));
    Canvas c;
    kept->paint(c.g, Rect(10, 10, 42, 26), 1, PsuedoNone);
    ASSERT_EQ(calls.size(), 1u);
    // The picture is painted at its own full size from the origin, so the move to 10, 10 and the
    // halving have to come from the transform on the graphics, not from the rectangle.
    EXPECT_EQ(calls[0].area, Rect(0, 0, 64, 32));
}

TEST(ImageMaps, ResolutionVariantsFollowTheScreenScale) {
    struct Case {
        char const* url;
        double screen;
        std::vector<std::string> present;
        char const* chosen;
        unsigned scale;
    };
    // An address without a marker is taken as it stands, even when a @2x file exists. With @?x or
    // a number, the variant for the screen is tried and then lower ones: @3x on a screen of 3
    // settles for @2x, and knob@2x on a screen of 1 for the plain file. If none is present the
    // address comes back unchanged with scale 1. Escapes such as %20 are decoded before the
    // lookup, and the chosen address stays decoded.
    Case const cases[] = {
        {"file:///s/knob.png", 2, {"file:///s/knob@2x.png"}, "file:///s/knob.png", 1},
        {"file:///s/knob@?x.png", 2, {"file:///s/knob.png"}, "file:///s/knob.png", 1},
        {"file:///s/knob@?x.png", 2, {"file:///s/knob@2x.png", "file:///s/knob.png"}, "file:///s/knob@2x.png", 2},
        {"file:///s/knob@2x.png", 1, {"file:///s/knob.png"}, "file:///s/knob.png", 1},
        {"file:///s/knob@2x.png", 1, {}, "file:///s/knob@2x.png", 1},
        {"file:///s/knob@3x", 3, {"file:///s/knob@2x"}, "file:///s/knob@2x", 2},
        {"file:///s/a%20b@?x.png", 1, {"file:///s/a b.png"}, "file:///s/a b.png", 1},
    };
    for (auto const& k : cases) {
        // The lookup is passed in as a function, so the cases list which files exist and need none
        // on disk.
        auto v = DpiAwareBitmap::choose(k.url, k.screen, [&](std::string const& u) {
            return std::find(k.present.begin(), k.present.end(), u) != k.present.end();
        });
        EXPECT_EQ(v.url, k.chosen) << k.url;
        EXPECT_EQ(v.scale, k.scale) << k.url;
    }
}
