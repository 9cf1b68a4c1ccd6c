#pragma once
// The toolkit's colour: red, green, blue and alpha bytes (alpha 255 opaque),
// with the colour texts of style sheets and settings ("red", "#ff8000",
// "#ff800080", "rgb(1,2,3)", "rgba(1,2,3,128)") and hue, saturation and
// lightness for painters that derive shades.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace KRUi {

struct HSL;

struct Color {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;

    constexpr Color() = default;
    constexpr Color(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
    // Throws std::invalid_argument carrying the text when it is no colour.
    explicit Color(std::string_view text);
    explicit Color(HSL const& hsl);

    // Nothing when the text is none of the accepted forms. A number too long
    // for 32 bits in an rgb() or rgba() text throws std::out_of_range.
    static std::optional<Color> parse(std::string_view text);

    // Saturation 0, lightness times the factor.
    Color unsaturated(double factor) const;

    constexpr bool operator==(Color const&) const = default;

    static Color const Transparent;
    static Color const Black;
    static Color const White;
    static Color const Grey;
    static Color const Red;
    static Color const Green;
    static Color const Blue;
    static Color const Yellow;

    // The CSS named colours by lower-case name ("cyan" and "magenta" aside:
    // they are "aqua" and "fuchsia"). Built before main, never changed.
    static std::unordered_map<std::string, Color> const css_colors;
};

// Hue in degrees (0 up to 360), saturation and lightness 0 to 1.
struct HSL {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
    std::uint8_t alpha = 255;

    HSL() = default;
    HSL(double h, double s, double l, std::uint8_t a = 255) : hue(h), saturation(s), lightness(l), alpha(a) {}
    explicit HSL(Color const& c);

    // Hue turned by a fraction of a full turn; saturation scaled by
    // (1 + saturation); lightness stretched about 0.5 by (1 + contrast) and
    // raised by brightness; both clamped to 0…1.
    HSL modify(double brightness, double contrast, double saturation, double hue) const;
};

// The colour's CSS name when it has one, else "rgba(r,g,b,a)".
std::ostream& operator<<(std::ostream& out, Color const& c);
std::string to_string(Color const& c);

} // namespace KRUi
