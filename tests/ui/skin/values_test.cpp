// Property and paint values of declarations.
#include "tests/ui/skin/canvas.h"
#include "ui/imagemap.h"
#include "ui/skin/attribute.h"
#include "ui/skin/framemap.h"

#include "foundation/filename.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace KRUi;
using Attr = Skin::Attribute;
using Type = Attr::Type;
using Klass = Attr::Klass;

namespace {

// Checks how declaration tokens become typed attributes and paint values. declare() runs the
// tokens through Attr::parse and hands back a Parsed, which owns the attributes and gives them out
// by index, as type numbers or as typed values. Tests that need no files share the single context
// from context(), so whatever one of them registers there stays for those that run later in the
// process. Tests that load images or fonts build their own context over a temporary directory,
// against which relative paths resolve.
struct Parsed {
    std::vector<std::unique_ptr<Attr>> attrs;
    std::vector<int> types() const {
        std::vector<int> t;
        for (auto const& a : attrs) t.push_back(int(a->type()));
        return t;
    }
    template <class V>
    V const& value(std::size_t i) const {
        // Both steps throw on a wrong guess: at() for an index past the list, the reference cast
        // with std::bad_cast for another value type. The reference returned points into an
        // attribute this Parsed owns, so on a temporary from declare() it is good only until the
        // end of that statement.
        return dynamic_cast<Attr::Impl<V> const&>(*attrs.at(i)).value;
    }
    // Coordinates are read through their own class because they carry a relative flag beside the
    // value.
    Attr::CoordAttribute const& coord(std::size_t i) const {
        return dynamic_cast<Attr::CoordAttribute const&>(*attrs.at(i));
    }
};

Parsed declare(Skin::Context& ctx, std::string const& name, std::vector<std::string> const& tokens) {
    Parsed p;
    // A name that is not known leaves the list empty instead of throwing, as the "Font" and
    // "colour" cases below rely on.
    Attr::parse(ctx, name, tokens, p.attrs);
    return p;
}

Skin::Context& context() {
    // Built on the first call and kept until the process ends, so the identity checks on brushes
    // below compare results of one and the same context.
    static Skin::Context ctx{KRLib::URL()};
    return ctx;
}

} // namespace

// The lists show order as well as type. Words that combine, such as "dashed" or "center", are
// gathered into one attribute placed after the others: {"dashed", "2px", "grey"} gives the width
// 9, the brush 6, and only then the line style 10. Tokens with no reading are dropped, so {"2",
// "x", "3"} for weight gives two attributes. Names match by case: "Font" gives nothing.
TEST(PropertyValues, DeclarationsGiveTypedAttributes) {
    struct Case {
        std::string name;
        std::vector<std::string> tokens;
        // Attr::Type values as plain ints, in the order the attributes come out; renumbering the
        // enum breaks this table.
        std::vector<int> types;
    } const cases[] = {
        {"font", {"normal", "12", "black"}, {1, 3, 0}},
        {"font", {"inherit", "bold", "italic"}, {22, 4}},
        {"font", {"url(\"fonts/Sans.TTF\")", "12"}, {1, 0}},
        {"frame", {"dashed", "2px", "grey"}, {9, 6, 10}},
        {"frame", {"none", "inherit", "rounded"}, {5, 22, 10}},
        {"fill", {"transparent"}, {7}},
        {"fill", {"none", "red", "inherit"}, {7, 8, 22}},
        {"background", {"none", "outline"}, {11, 12}},
        {"background", {"#no_such_painter", "layer", "8/0", "inherit"}, {13, 14, 22}},
        {"position", {"4", "4/4", "center", "middle"}, {16, 17, 15}},
        {"position", {"0/1/2/1", "1", "left", "bottom"}, {18, 17, 16, 15}},
        {"border-radius", {"3", "2/4", "x"}, {20, 20}},
        {"style", {"shift", "lowercase", "bogus"}, {21}},
        {"weight", {"2", "x", "3"}, {19, 19}},
        {"Font", {"12"}, {}},
        {"colour", {"red"}, {}},
    };
    for (auto const& c : cases) EXPECT_EQ(declare(context(), c.name, c.tokens).types(), c.types) << c.name;
}

TEST(PropertyValues, ValuesOfTheReadings) {
    auto& ctx = context();
    // The name comes first in the tokens but last in the result, so the three sizes take indices 0
    // to 2 and "normal" index 3. A leading sign makes a size relative: "+2" is 2 and relative,
    // while "12px" is an absolute 12 with its unit dropped.
    auto font = declare(ctx, "font", {"normal", "+2", "12px", "-1.5"});
    EXPECT_EQ(font.coord(0).value, 2);
    EXPECT_TRUE(font.coord(0).relative);
    EXPECT_EQ(font.coord(1).value, 12);
    EXPECT_FALSE(font.coord(1).relative);
    EXPECT_TRUE(font.coord(2).relative);
    EXPECT_EQ(font.value<std::string>(3), "normal");
    EXPECT_EQ(declare(ctx, "font", {"url(a.otf)"}).value<std::string>(0), "url(a.otf)") << "a font file names the font";
    // Both words end up in one mask: 0xa0 is 0x80 and 0x20 together.
    EXPECT_EQ(declare(ctx, "font", {"small-caps", "lowercase"}).value<unsigned>(0), 0xa0u);

    auto frame = declare(ctx, "frame", {"dashed", "2px", "grey"});
    // The order is width, brush, line style, so the word "dashed" is read at index 2 although it
    // was the first token.
    EXPECT_EQ(frame.value<LineStyle>(2).dashes, (std::vector<double>{1, 1}));
    EXPECT_EQ(frame.value<KRLib::Ref<Brush>>(1)->color(), Color(128, 128, 128, 255));
    // A later line word replaces an earlier one: after "solid" nothing of the dashes is left.
    EXPECT_EQ(declare(ctx, "frame", {"dashed", "solid"}).value<LineStyle>(0), LineStyle());
    EXPECT_EQ(declare(ctx, "frame", {"dashed-long", "square"}).value<LineStyle>(0).cap, LineStyle::SquareCap);
    // "none" is a value of its own, white with zero alpha, and not a missing attribute.
    EXPECT_EQ(declare(ctx, "fill", {"none"}).value<Color>(0), Color(255, 255, 255, 0));

    // Four numbers in one token split into two points, (0,1) and (2,1), which take indices 0 and
    // 1. The single "1" follows at 2 and the merged alignment words at 3.
    auto pos = declare(ctx, "position", {"0/1/2/1", "1", "left", "bottom"});
    EXPECT_EQ(pos.value<Point>(0), Point(0, 1));
    EXPECT_EQ(pos.value<Point>(1), Point(2, 1));
    EXPECT_EQ(pos.value<Align>(3), 0x21u);
    // Words are applied from left to right and their order can matter: "bottom" after "top" ends
    // in 0x28, keeping the bit of "top", while "top" after "bottom" ends in 0x08 alone.
    struct AlignCase {
        std::vector<std::string> words;
        Align bits;
    } const aligns[] = {
        {{"center", "middle"}, 0x12}, {{"top", "bottom"}, 0x28}, {{"bottom", "top"}, 0x08},
        {{"column", "justified"}, 0x200}, {{"left", "right", "pack", "row"}, 0x444}, {{"fixed", "minimal"}, 0x180},
    };
    for (auto const& a : aligns) EXPECT_EQ(declare(ctx, "position", a.words).value<Align>(0), a.bits);
    // Three words, three bits: 0x40000, 0x8000 and 0x4000.
    EXPECT_EQ(declare(ctx, "style", {"shift", "uppercase", "doubleclick"}).value<StyleFlags>(0), 0x4c000u);
    auto bg = declare(ctx, "background", {"transparent"});
    EXPECT_EQ(bg.value<KRLib::Ref<Background>>(0), Background::none);
}

TEST(PropertyValues, NumbersPointsRectanglesAndIntegers) {
    auto& ctx = context();
    // Each text is tried with all four readings. At most one of number, point and rectangle
    // accepts it, and an integer is also a number. "1/2/3" fits none, since only two or four parts
    // are read, and neither a bare trailing dot nor an exponent makes a number.
    struct Case {
        std::string text;
        bool number, point, rect, integer;
    } const cases[] = {
        {"12", true, false, false, true},     {"+.5px", true, false, false, false}, {"1.", false, false, false, false},
        {"1e3", false, false, false, false},  {"4/4", false, true, false, false},  {"4px/-2", false, true, false, false},
        {"1/2/3/4", false, false, true, false}, {"1/2/3", false, false, false, false}, {"-7", true, false, false, true},
    };
    for (auto const& c : cases) {
        // Left without a value on purpose of the check: only the returned flag is looked at, and
        // these must not be read after a failed parse.
        double d;
        bool rel;
        Point p;
        Rect r;
        int i;
        EXPECT_EQ(ctx.parse(c.text, d, rel), c.number) << c.text;
        EXPECT_EQ(ctx.parse(c.text, p), c.point) << c.text;
        EXPECT_EQ(ctx.parse(c.text, r), c.rect) << c.text;
        EXPECT_EQ(ctx.parse(c.text, i), c.integer) << c.text;
    }
    Rect r;
    ASSERT_TRUE(ctx.parse("1/2/3/4", r));
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    int i = 0;
    // The text has the form of an integer but exceeds 2147483647, so it throws, where a text of
    // the wrong form would return false.
    EXPECT_THROW(ctx.parse("99999999999", i), std::out_of_range);
    EXPECT_EQ(Attr::klass(Type::BorderRadius), Klass::Fill);
    EXPECT_EQ(Attr::klass(Type::StyleFlags), Klass::Behaviour);
    // Inherit belongs to no class of its own, so asking for one is an error.
    EXPECT_THROW(Attr::klass(Type::Inherit), std::invalid_argument);
}

TEST(PaintValues, GradientsPlaceTheirStops) {
    auto& ctx = context();
    KRLib::Ref<Brush> b;
    // A stop with no percentage lands halfway between the stop before it and the end: limegreen
    // follows 0.5, so it stands at 0.5 + (1 - 0.5) / 2 = 0.75.
    ASSERT_TRUE(ctx.parse("linear-gradient(top, bottom, red, yellow 10%, lime 50%, limegreen)", b));
    auto const* lin = dynamic_cast<LinearGradient const*>(b.get());
    ASSERT_TRUE(lin);
    // Sides turn into points of a unit square, so "top" is the middle of the upper edge.
    EXPECT_EQ(lin->start(), Point(0.5, 0));
    EXPECT_EQ(lin->end(), Point(0.5, 1));
    std::vector<double> offsets;
    for (auto const& s : lin->stops()) offsets.push_back(s.position);
    ASSERT_EQ(offsets.size(), 4u);
    EXPECT_DOUBLE_EQ(offsets[1], 0.1);
    EXPECT_DOUBLE_EQ(offsets[2], 0.5);
    EXPECT_DOUBLE_EQ(offsets[3], 0.75);
    EXPECT_EQ(lin->stops()[0].color, Color(255, 0, 0, 255));

    // With no direction given the gradient runs from corner to corner.
    ASSERT_TRUE(ctx.parse("linear-gradient(white, black)", b));
    // The earlier pointer belonged to the brush b held before; parsing into b replaces that brush,
    // so the pointer has to be taken again.
    lin = dynamic_cast<LinearGradient const*>(b.get());
    EXPECT_EQ(lin->start(), Point(0, 0));
    EXPECT_EQ(lin->end(), Point(1, 1));
    EXPECT_DOUBLE_EQ(lin->stops()[1].position, 0.5);

    ASSERT_TRUE(ctx.parse("radial-gradient(circle, white, black 80%)", b));
    auto const* rad = dynamic_cast<RadialGradient const*>(b.get());
    ASSERT_TRUE(rad);
    EXPECT_EQ(rad->shape(), RadialGradient::Circle);

    // Text that has the outer form of a gradient but bad contents throws, while text that does not
    // have that form returns false, as the nested parentheses after the loop do.
    for (std::string bad : {"linear-gradient(top red, blue)", "linear-gradient(red 2px)", "linear-gradient(top)",
                            "radial-gradient(45deg red)"}) {
        try {
            ctx.parse(bad, b);
            ADD_FAILURE() << bad;
        } catch (std::runtime_error const& e) {
            // The text is appended with no space between. The right side is a std::string, so this
            // compares characters and not pointers.
            EXPECT_EQ(e.what(), "Malformed gradient" + bad);
        }
    }
    EXPECT_FALSE(ctx.parse("linear-gradient(rgb(1,2,3), red)", b)) << "a ) inside is no gradient";
}

TEST(PaintValues, BrushesAndBackgroundsAreSharedByText) {
    auto& ctx = context();
    KRLib::Ref<Brush> a, b;
    ASSERT_TRUE(ctx.parse("seagreen", a));
    ASSERT_TRUE(ctx.parse("seagreen", b));
    // Compares addresses: the same text must give the very same brush, not just an equal one.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(ctx.parse("nonsense", a));
    KRLib::Ref<Background> painter = KRLib::make_ref<SolidColor>(Color::Red);
    // The key includes the "#". The context is shared, so this painter stays registered for later
    // tests; "#unknown" and "#no_such_painter" must never be added to it.
    ctx.backgrounds["#mine"] = painter;
    KRLib::Ref<Background> bg;
    ASSERT_TRUE(ctx.parse("#mine", bg));
    EXPECT_EQ(bg.get(), painter.get());
    EXPECT_FALSE(ctx.parse("#unknown", bg));
}

TEST(PaintValues, ImagesWithFramesStatesAndNineParts) {
    qxtest::TempDir dir;
    skintest::Canvas strip(4, 36);
    // Nine squares of 4 by 4 stacked downwards, each a different red from 0 to 160.
    for (int f = 0; f < 9; ++f) {
        strip.g().fillColor(Color(std::uint8_t(f * 20), 0, 0, 255));
        strip.g().drawRect(Rect(0, 4 * f, 4, 4 * f + 4), Filled);
    }
    std::string const saved = strip.save("values-strip");
    std::filesystem::copy_file(saved, dir / "strip.png");
    Skin::Context ctx(KRLib::URL(KRLib::FS::Filename(dir.path().string())));
    KRLib::Ref<Bitmap> bitmap, again;
    KRLib::Ref<Background> bg;

    // A bare count sets the length without being checked against the picture, and makes no
    // FrameMap because no states are named.
    ASSERT_TRUE(ctx.parse("url(strip.png?64)", bitmap, &bg));
    EXPECT_EQ(bg->length(), 64);
    EXPECT_FALSE(dynamic_cast<FrameMap const*>(bg.get()));
    ASSERT_TRUE(ctx.parse("url(\"strip.png\")", again, nullptr));
    EXPECT_EQ(bitmap.get(), again.get()) << "one image per path";

    // Each letter adds a state after the plain one, so O is frame 1 and A frame 2. A state value
    // with no frames of its own, here 3, falls back to the plain frame 0.
    ASSERT_TRUE(ctx.parse("url(strip.png?OA)", bitmap, &bg));
    auto const* states = dynamic_cast<FrameMap const*>(bg.get());
    ASSERT_TRUE(states);
    EXPECT_EQ(states->frameFor(0, PsuedoNone), 0);
    EXPECT_EQ(states->frameFor(0, PsuedoOver), 1);
    EXPECT_EQ(states->frameFor(0, PsuedoActive), 2);
    EXPECT_EQ(states->frameFor(0, PsuedoClass(3)), 0);

    // Three frames for each of three states, stored state after state: a frame's place is state *
    // 3 + frame, so the active state's frame 1 is 2 * 3 + 1 = 7.
    ASSERT_TRUE(ctx.parse("url(strip.png?3t)", bitmap, &bg));
    states = dynamic_cast<FrameMap const*>(bg.get());
    ASSERT_TRUE(states);
    EXPECT_EQ(states->length(), 3);
    EXPECT_EQ(states->frameFor(0, PsuedoOver), 3);
    EXPECT_EQ(states->frameFor(1, PsuedoActive), 7);

    ASSERT_TRUE(ctx.parse("url(strip.png, 4,4,4,4)", bitmap, &bg));
    EXPECT_TRUE(dynamic_cast<NinePartTiledMap const*>(bg.get()));
    // Nine parts need four numbers; with two the parse throws and quotes them as written.
    try {
        ctx.parse("url(strip.png, 4,4)", bitmap, &bg);
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "malformed 9-tile: 4,4");
    }
    EXPECT_FALSE(ctx.parse("strip.png", bitmap, &bg));
}

TEST(PaintValues, FrameCountsThatOverflowWithTheirStatesFail) {
    qxtest::TempDir dir;
    skintest::Canvas strip(4, 12);
    std::filesystem::copy_file(strip.save("values-overflow-strip"), dir / "strip.png");
    Skin::Context ctx(KRLib::URL(KRLib::FS::Filename(dir.path().string())));
    KRLib::Ref<Bitmap> bitmap;
    KRLib::Ref<Background> bg;
    // The strip holds count times states frames.
    ASSERT_TRUE(ctx.parse("url(strip.png?2147483647)", bitmap, &bg));
    EXPECT_EQ(bg->length(), 2147483647);
    ASSERT_TRUE(ctx.parse("url(strip.png?715827882t)", bitmap, &bg));
    EXPECT_EQ(bg->length(), 715827882);
    // Count times states must fit an int. 715827882 * 3 is 2147483646 and passes above, while
    // 715827883 * 3 is 2147483649. One letter means two states, so 1073741824 * 2 is already one
    // too many.
    for (char const* value : {"url(strip.png?1073741824o)", "url(strip.png?715827883t)", "url(strip.png?1000000000oa)"})
        EXPECT_THROW(ctx.parse(value, bitmap, &bg), std::out_of_range) << value;
}

TEST(PaintValues, FontsAreSharedPerNameSizeAndFace) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "fonts");
    // Needs this font installed at this path; copy_file throws and the test fails without it.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf", dir / "fonts" / "sans.ttf");
    Skin::Context ctx(KRLib::URL(KRLib::FS::Filename(dir.path().string())));

    KRLib::Ref<Font> const file = ctx.font("url(\"fonts/sans.ttf\")", 13, Font::Bold);
    EXPECT_EQ(file->size(), 13);
    EXPECT_EQ(file->face(), unsigned(Font::Bold));
    // Other spelling, same font: quotes and the space are stripped before the lookup.
    EXPECT_EQ(ctx.font("url( fonts/sans.ttf)", 13, Font::Bold).get(), file.get()) << "cached under the path";

    KRLib::Ref<Font> const plain = ctx.font("", 0, 0);
    EXPECT_EQ(plain->name(), Font::system()->name());
    // A size of 0 takes the system font's size.
    EXPECT_EQ(plain->size(), Font::system()->size());
    EXPECT_EQ(ctx.font("", 0, 0).get(), plain.get());
    // Size and face are both part of the key, so changing either gives another font.
    EXPECT_NE(ctx.font("", 14, 0).get(), plain.get());
    EXPECT_NE(ctx.font("", 0, Font::Bold).get(), plain.get());

    // A font file that is missing does not end the styling: the system
    // family stands in, once per path.
    KRLib::Ref<Font> const missing = ctx.font("url(fonts/none.ttf)", 11, 0);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->name(), Font::system()->name());
    EXPECT_EQ(missing->size(), 11);
    EXPECT_EQ(ctx.font("url(fonts/none.ttf)", 11, 0).get(), missing.get());
}
