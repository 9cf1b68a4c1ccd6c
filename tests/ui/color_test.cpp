/*
 * Checks how colours are read from text, printed, looked up by CSS name and converted to hue,
 * saturation and lightness and back. Reading has three outcomes that the cases keep apart: a
 * colour, an empty optional for text that is no colour, and an exception for a number too long to
 * hold. The constructor from text throws where `parse` returns empty. The tests share no state and
 * can run in any order. Several expected bytes, such as 127 for half of 255, depend on the
 * conversion from HSL dropping fractions.
 */
#include "ui/color.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

using namespace KRUi;

namespace {

// One text and what `parse` must make of it; an empty `expected` means the text must be refused.
struct ParseCase {
    char const* text;
    std::optional<Color> expected;
};

} // namespace

TEST(Color, ParsesTheTextForms) {
    // Case is ignored, but spaces are accepted only inside the parentheses. Hex needs six or eight
    // digits, the last pair being alpha: 80 gives 128. Without alpha a colour is opaque, and
    // `rgba` insists on four numbers.
    ParseCase const cases[] = {
        {"red", Color(255, 0, 0, 255)},
        {"RED", Color(255, 0, 0, 255)},
        {"Red", Color(255, 0, 0, 255)},
        {" red", std::nullopt},
        {"red ", std::nullopt},
        {"#FF8000", Color(255, 128, 0, 255)},
        {"#ff800080", Color(255, 128, 0, 128)},
        {"#f80", std::nullopt},
        {"#ff80001", std::nullopt},
        {"#gg8000", std::nullopt},
        {"rgba(255, 0, 0, 128)", Color(255, 0, 0, 128)},
        {"RGB( 1 ,2, 3 )", Color(1, 2, 3, 255)},
        {"rgb(256,0,0)", Color(0, 0, 0, 255)},
        {"rgb(1.5,0,0)", std::nullopt},
        {"rgb(10%,0,0)", std::nullopt},
        {"rgb(1,2,3", std::nullopt},
        {"rgb(1,2,3))", std::nullopt},
        {"rgb(1,2)", std::nullopt},
        {"rgba(1,2,3)", std::nullopt},
        {"rgb(-1,2,3)", std::nullopt},
        {"cyan", std::nullopt},
        {"magenta", std::nullopt},
        {"aqua", Color(0, 255, 255, 255)},
        {"fuchsia", Color(255, 0, 255, 255)},
        {"grey", Color(128, 128, 128, 255)},
        {"gray", Color(128, 128, 128, 255)},
        {"rebeccapurple", Color(102, 51, 153, 255)},
        {"blanchedalmond", Color(255, 235, 205, 255)},
        {"", std::nullopt},
    };
    // Two empty optionals compare equal, so this one line checks the refusals as well as the
    // colours.
    for (auto const& c : cases) EXPECT_EQ(Color::parse(c.text), c.expected) << c.text;
}

TEST(Color, TableHoldsTheCssNamesWithoutCyanAndMagenta) {
    // CSS names 148 colours; without cyan and magenta 146 remain.
    EXPECT_EQ(Color::css_colors.size(), 146u);
    for (auto const& [name, color] : Color::css_colors) {
        EXPECT_EQ(color.a, 255) << name;
        for (char c : name) EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
    }
}

TEST(Color, TextConstructorThrowsTheTextAndTooLongNumbersAreOutOfRange) {
    try {
        Color c("not-a-colour");
        // `FAIL` leaves the test at once, so the range check below runs only if the constructor
        // threw.
        FAIL();
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "not-a-colour");
    }
    // Eleven digits exceed a 32-bit int, whereas the 256 in the table above fits and does not
    // throw.
    EXPECT_THROW(Color::parse("rgb(99999999999,0,0)"), std::out_of_range);
}

TEST(Color, PrintsNamesForNamedColoursAndRgbaOtherwise) {
    EXPECT_EQ(to_string(Color(255, 0, 0, 255)), "red");
    // The named colours are all opaque, so red at alpha 128 matches none and is printed as
    // numbers.
    EXPECT_EQ(to_string(Color(255, 0, 0, 128)), "rgba(255,0,0,128)");
    EXPECT_EQ(to_string(Color(1, 2, 3, 4)), "rgba(1,2,3,4)");
    // Every name prints as a name that parses back to the same colour.
    for (auto const& [name, color] : Color::css_colors) EXPECT_EQ(Color::parse(to_string(color)), color) << name;
}

TEST(Color, ConstantsHaveTheirValues) {
    EXPECT_EQ(Color::Transparent, Color(255, 255, 255, 0));
    // Not the CSS grey, which parses to 128.
    EXPECT_EQ(Color::Grey, Color(127, 127, 127, 255));
    EXPECT_EQ(Color(), Color::White);
    EXPECT_EQ(Color::Green, Color(0, 255, 0, 255));
    EXPECT_EQ(Color::Green, Color::parse("lime")) << "the CSS name of full green";
}

TEST(Color, ConvertsToAndFromHueSaturationLightness) {
    HSL const red(Color::Red);
    EXPECT_DOUBLE_EQ(red.hue, 0);
    EXPECT_DOUBLE_EQ(red.saturation, 1);
    EXPECT_DOUBLE_EQ(red.lightness, 0.5);
    EXPECT_EQ(Color(red), Color(255, 0, 0, 255));

    struct Case {
        Color color;
        double hue, saturation, lightness;
    };
    // White and black have no hue of their own and must report 0. The blue with alpha 7 shows that
    // alpha passes through unchanged.
    Case const cases[] = {
        {Color(0, 255, 0), 120, 1, 0.5},
        {Color(0, 0, 255, 7), 240, 1, 0.5},
        {Color(255, 255, 255), 0, 0, 1},
        {Color(0, 0, 0), 0, 0, 0},
        {Color(255, 0, 255), 300, 1, 0.5},
    };
    for (auto const& c : cases) {
        HSL const h(c.color);
        EXPECT_NEAR(h.hue, c.hue, 1e-9) << to_string(c.color);
        EXPECT_NEAR(h.saturation, c.saturation, 1e-9);
        EXPECT_NEAR(h.lightness, c.lightness, 1e-9);
        EXPECT_EQ(h.alpha, c.color.a);
    }
}

TEST(Color, ModifyTurnsHueAndTruncatesTheBytes) {
    // The last argument counts whole turns, so 0.5 adds 180 degrees.
    HSL const turned = HSL(Color::Red).modify(0, 0, 0, 0.5);
    EXPECT_DOUBLE_EQ(turned.hue, 180);
    // 254 and not 255: the computed channel falls just short of 255 and its fraction is dropped.
    EXPECT_EQ(Color(turned), Color(0, 254, 254, 255));
    // Saturation and lightness are clamped.
    HSL const bright = HSL(Color::Red).modify(1, 0, 5, 0);
    EXPECT_DOUBLE_EQ(bright.lightness, 1);
    EXPECT_DOUBLE_EQ(bright.saturation, 1);
    EXPECT_EQ(Color(bright), Color(255, 255, 255, 255));
    // A negative turn stays negative and wraps on the way back.
    HSL const back = HSL(Color::Red).modify(0, 0, 0, -0.25);
    EXPECT_DOUBLE_EQ(back.hue, -90);
    // -90 degrees is the same hue as 270; its red channel is 127.5, cut to 127.
    EXPECT_EQ(Color(back), Color(127, 0, 255, 255));
}

TEST(Color, UnsaturatedGivesAGreyOfScaledLightness) {
    // Red has lightness 0.5, so a factor of 1 gives 127.5, cut to 127, and a factor of 0 gives
    // black.
    EXPECT_EQ(Color::Red.unsaturated(1), Color(127, 127, 127, 255));
    EXPECT_EQ(Color::Red.unsaturated(0), Color(0, 0, 0, 255));
}
