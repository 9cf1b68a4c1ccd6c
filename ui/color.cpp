/*
 * Converts colours between bytes, text and hue, saturation and lightness. One constant table of
 * names feeds both css_colors, which parse() searches, and the list that printing searches the
 * other way, so what to_string() gives reads back as the same colour. parse() lowers the case
 * first, and the helpers for hexadecimal and rgb() texts rely on that. Shades are made by going
 * from Color to HSL, changing fields and going back, with alpha carried along; the way back
 * truncates to whole bytes, so it may lose a step.
 */
#include "ui/color.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace KRUi {

namespace {

struct NamedColor {
    char const* name;
    std::uint8_t r, g, b;
};

// CSS Color Module Level 4 keywords, "cyan" and "magenta" left out.
constexpr NamedColor CssColorTable[] = {
    {"aliceblue", 240, 248, 255},      {"antiquewhite", 250, 235, 215},     {"aqua", 0, 255, 255},
    {"aquamarine", 127, 255, 212},     {"azure", 240, 255, 255},            {"beige", 245, 245, 220},
    {"bisque", 255, 228, 196},         {"black", 0, 0, 0},                  {"blanchedalmond", 255, 235, 205},
    {"blue", 0, 0, 255},               {"blueviolet", 138, 43, 226},        {"brown", 165, 42, 42},
    {"burlywood", 222, 184, 135},      {"cadetblue", 95, 158, 160},         {"chartreuse", 127, 255, 0},
    {"chocolate", 210, 105, 30},       {"coral", 255, 127, 80},             {"cornflowerblue", 100, 149, 237},
    {"cornsilk", 255, 248, 220},       {"crimson", 220, 20, 60},            {"darkblue", 0, 0, 139},
    {"darkcyan", 0, 139, 139},         {"darkgoldenrod", 184, 134, 11},     {"darkgray", 169, 169, 169},
    {"darkgreen", 0, 100, 0},          {"darkgrey", 169, 169, 169},         {"darkkhaki", 189, 183, 107},
    {"darkmagenta", 139, 0, 139},      {"darkolivegreen", 85, 107, 47},     {"darkorange", 255, 140, 0},
    {"darkorchid", 153, 50, 204},      {"darkred", 139, 0, 0},              {"darksalmon", 233, 150, 122},
    {"darkseagreen", 143, 188, 143},   {"darkslateblue", 72, 61, 139},      {"darkslategray", 47, 79, 79},
    {"darkslategrey", 47, 79, 79},     {"darkturquoise", 0, 206, 209},      {"darkviolet", 148, 0, 211},
    {"deeppink", 255, 20, 147},        {"deepskyblue", 0, 191, 255},        {"dimgray", 105, 105, 105},
    {"dimgrey", 105, 105, 105},        {"dodgerblue", 30, 144, 255},        {"firebrick", 178, 34, 34},
    {"floralwhite", 255, 250, 240},    {"forestgreen", 34, 139, 34},        {"fuchsia", 255, 0, 255},
    {"gainsboro", 220, 220, 220},      {"ghostwhite", 248, 248, 255},       {"gold", 255, 215, 0},
    {"goldenrod", 218, 165, 32},       {"gray", 128, 128, 128},             {"green", 0, 128, 0},
    {"greenyellow", 173, 255, 47},     {"grey", 128, 128, 128},             {"honeydew", 240, 255, 240},
    {"hotpink", 255, 105, 180},        {"indianred", 205, 92, 92},          {"indigo", 75, 0, 130},
    {"ivory", 255, 255, 240},          {"khaki", 240, 230, 140},            {"lavender", 230, 230, 250},
    {"lavenderblush", 255, 240, 245},  {"lawngreen", 124, 252, 0},          {"lemonchiffon", 255, 250, 205},
    {"lightblue", 173, 216, 230},      {"lightcoral", 240, 128, 128},       {"lightcyan", 224, 255, 255},
    {"lightgoldenrodyellow", 250, 250, 210}, {"lightgray", 211, 211, 211}, {"lightgreen", 144, 238, 144},
    {"lightgrey", 211, 211, 211},      {"lightpink", 255, 182, 193},        {"lightsalmon", 255, 160, 122},
    {"lightseagreen", 32, 178, 170},   {"lightskyblue", 135, 206, 250},     {"lightslategray", 119, 136, 153},
    {"lightslategrey", 119, 136, 153}, {"lightsteelblue", 176, 196, 222},   {"lightyellow", 255, 255, 224},
    {"lime", 0, 255, 0},               {"limegreen", 50, 205, 50},          {"linen", 250, 240, 230},
    {"maroon", 128, 0, 0},             {"mediumaquamarine", 102, 205, 170}, {"mediumblue", 0, 0, 205},
    {"mediumorchid", 186, 85, 211},    {"mediumpurple", 147, 112, 219},     {"mediumseagreen", 60, 179, 113},
    {"mediumslateblue", 123, 104, 238}, {"mediumspringgreen", 0, 250, 154}, {"mediumturquoise", 72, 209, 204},
    {"mediumvioletred", 199, 21, 133}, {"midnightblue", 25, 25, 112},       {"mintcream", 245, 255, 250},
    {"mistyrose", 255, 228, 225},      {"moccasin", 255, 228, 181},         {"navajowhite", 255, 222, 173},
    {"navy", 0, 0, 128},               {"oldlace", 253, 245, 230},          {"olive", 128, 128, 0},
    {"olivedrab", 107, 142, 35},       {"orange", 255, 165, 0},             {"orangered", 255, 69, 0},
    {"orchid", 218, 112, 214},         {"palegoldenrod", 238, 232, 170},    {"palegreen", 152, 251, 152},
    {"paleturquoise", 175, 238, 238},  {"palevioletred", 219, 112, 147},    {"papayawhip", 255, 239, 213},
    {"peachpuff", 255, 218, 185},      {"peru", 205, 133, 63},              {"pink", 255, 192, 203},
    {"plum", 221, 160, 221},           {"powderblue", 176, 224, 230},       {"purple", 128, 0, 128},
    {"rebeccapurple", 102, 51, 153},   {"red", 255, 0, 0},                  {"rosybrown", 188, 143, 143},
    {"royalblue", 65, 105, 225},       {"saddlebrown", 139, 69, 19},        {"salmon", 250, 128, 114},
    {"sandybrown", 244, 164, 96},      {"seagreen", 46, 139, 87},           {"seashell", 255, 245, 238},
    {"sienna", 160, 82, 45},           {"silver", 192, 192, 192},           {"skyblue", 135, 206, 235},
    {"slateblue", 106, 90, 205},       {"slategray", 112, 128, 144},        {"slategrey", 112, 128, 144},
    {"snow", 255, 250, 250},           {"springgreen", 0, 255, 127},        {"steelblue", 70, 130, 180},
    {"tan", 210, 180, 140},            {"teal", 0, 128, 128},               {"thistle", 216, 191, 216},
    {"tomato", 255, 99, 71},           {"turquoise", 64, 224, 208},         {"violet", 238, 130, 238},
    {"wheat", 245, 222, 179},          {"white", 255, 255, 255},            {"whitesmoke", 245, 245, 245},
    {"yellow", 255, 255, 0},           {"yellowgreen", 154, 205, 50},
};

std::unordered_map<std::string, Color> colorMakeTable() {
    std::unordered_map<std::string, Color> map;
    for (auto const& n : CssColorTable) map.emplace(n.name, Color(n.r, n.g, n.b, 255));
    return map;
}

// Reverse lookup for printing; of two names of one colour the table's first.
std::string const* colorNameOf(Color const& c) {
    // Built on the first call and never changed, so the pointers returned stay valid. It keeps the
    // table's order, which the unordered map does not: (128, 128, 128) finds "gray" before "grey".
    static std::vector<std::pair<Color, std::string>> const names = [] {
        std::vector<std::pair<Color, std::string>> v;
        for (auto const& n : CssColorTable) v.emplace_back(Color(n.r, n.g, n.b, 255), n.name);
        return v;
    }();
    // Alpha is compared too, so a half transparent red has no name and prints as numbers.
    for (auto const& [color, name] : names)
        if (color == c) return &name;
    return nullptr;
}

bool colorIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Knows lower-case letters only: 'f' gives 15, 'F' gives -1, so the text has to be lowered first.
int colorHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "#" and exactly `digits` hexadecimal digits (the text is lower case).
std::optional<std::uint32_t> colorHex(std::string_view s, std::size_t digits) {
    if (s.size() != digits + 1 || s[0] != '#') return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        int const d = colorHexDigit(s[i]);
        if (d < 0) return std::nullopt;
        // Each digit pushes the earlier ones up four bits, so "#ff8000" ends as 0xff8000, with red
        // in the highest of the three bytes.
        v = v << 4 | std::uint32_t(d);
    }
    return v;
}

// prefix "(" then `count` decimal numbers separated by commas, blanks
// allowed around each, then ")" ending the text. std::stoi converts each
// group, so a number too large for an int throws std::out_of_range.
std::optional<std::vector<int>> colorFunction(std::string_view s, std::string_view prefix, std::size_t count) {
    if (s.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::size_t i = prefix.size();
    // The bracket has to follow the prefix at once, so "rgba(" is turned down when the prefix is
    // "rgb".
    if (i >= s.size() || s[i] != '(') return std::nullopt;
    ++i;
    std::vector<std::string> groups;
    for (std::size_t n = 0; n < count; ++n) {
        while (i < s.size() && colorIsSpace(s[i])) ++i;
        std::size_t const start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // Each group needs a digit: a sign or an empty group ends the attempt here, a decimal
        // point at the separator test below.
        if (i == start) return std::nullopt;
        groups.emplace_back(s.substr(start, i - start));
        while (i < s.size() && colorIsSpace(s[i])) ++i;
        // The last group has to be followed by the closing bracket. "rgb(1, 2 ,3)" passes with the
        // groups 1, 2 and 3; a fourth number fails, as a comma stands where the bracket is
        // expected.
        char const expected = n + 1 == count ? ')' : ',';
        if (i >= s.size() || s[i] != expected) return std::nullopt;
        ++i;
    }
    if (i != s.size()) return std::nullopt;
    // Converted only once the whole text fits the form, so a malformed text gives nothing instead
    // of throwing, however long its numbers are.
    std::vector<int> values;
    for (auto const& g : groups) values.push_back(std::stoi(g));
    return values;
}

// One channel as a function of the hue t in turns: it climbs from p to q over the first sixth,
// stays at q up to a half, falls back to p by two thirds and stays there. Red and blue are looked
// up a third of a turn to either side of the hue, hence the wrap by one turn at both ends.
double hslChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return (q - p) * 6 * t + p;
    if (2 * t < 1) return q;
    if (3 * t < 2) return (0.6666666666666666 - t) * (q - p) * 6 + p;
    return p;
}

// Truncates and does not round: 0.5 gives 127.
std::uint8_t hslByte(double v) {
    if (v < 0) v = 0;
    return static_cast<std::uint8_t>(v * 255);
}

double hslClamp(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

} // namespace

Color const Color::Transparent(255, 255, 255, 0);
Color const Color::Black(0, 0, 0, 255);
Color const Color::White(255, 255, 255, 255);
// One step darker than the CSS "grey" of 128, so it prints as rgba(127,127,127,255).
Color const Color::Grey(127, 127, 127, 255);
Color const Color::Red(255, 0, 0, 255);
// Full green, which CSS calls "lime"; parse("green") gives (0, 128, 0).
Color const Color::Green(0, 255, 0, 255);
Color const Color::Blue(0, 0, 255, 255);
Color const Color::Yellow(255, 255, 0, 255);

std::unordered_map<std::string, Color> const Color::css_colors = colorMakeTable();

std::optional<Color> Color::parse(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (auto it = css_colors.find(s); it != css_colors.end()) return it->second;
    if (auto v = colorHex(s, 6)) return Color(std::uint8_t(*v >> 16), std::uint8_t(*v >> 8), std::uint8_t(*v), 255);
    // Alpha comes last: "#ff800080" splits into 255, 128, 0 and 128.
    if (auto v = colorHex(s, 8))
        return Color(std::uint8_t(*v >> 24), std::uint8_t(*v >> 16), std::uint8_t(*v >> 8), std::uint8_t(*v));
    if (auto v = colorFunction(s, "rgba", 4))
        return Color(std::uint8_t((*v)[0]), std::uint8_t((*v)[1]), std::uint8_t((*v)[2]), std::uint8_t((*v)[3]));
    if (auto v = colorFunction(s, "rgb", 3))
        return Color(std::uint8_t((*v)[0]), std::uint8_t((*v)[1]), std::uint8_t((*v)[2]), 255);
    return std::nullopt;
}

Color::Color(std::string_view text) {
    auto c = parse(text);
    if (!c) throw std::invalid_argument(std::string(text));
    *this = *c;
}

Color::Color(HSL const& hsl) {
    double const l = hsl.lightness, s = hsl.saturation;
    // q and p are the highest and lowest channel values. Pure red, with hue 0, saturation 1 and
    // lightness 0.5, gives q = 1 and p = 0: red is looked up at 1/3 and gets q, green at 0 gets p,
    // and blue, wrapped to about 2/3, comes to 0 as a byte.
    double const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double const p = 2 * l - q;
    double const h = hsl.hue / 360;
    r = hslByte(hslChannel(p, q, h + 1.0 / 3));
    g = hslByte(hslChannel(p, q, h));
    b = hslByte(hslChannel(p, q, h - 0.3333333432674408));
    a = hsl.alpha;
}

Color Color::unsaturated(double factor) const {
    HSL h(*this);
    // Without saturation p equals q, so the three channels come out alike: pure red with factor 1
    // becomes (127, 127, 127), its alpha kept.
    h.saturation = 0;
    h.lightness *= factor;
    return Color(h);
}

HSL::HSL(Color const& c) : alpha(c.a) {
    double const rr = c.r / 255.0, gg = c.g / 255.0, bb = c.b / 255.0;
    double const mx = std::max({rr, gg, bb}), mn = std::min({rr, gg, bb});
    lightness = (mx + mn) * 0.5;
    // A grey has no hue: hue and saturation stay 0, and the divisions by d, and for white by 2 -
    // mx - mn, are avoided.
    if (mx == mn) return;
    double const d = mx - mn;
    double h;
    // The hue in turns, from the strongest channel and the difference of the other two. In the red
    // case that can be negative, so a turn is added and fmod takes off any excess: (255, 0, 255)
    // gives -1/6, then 5/6, which is 300 degrees.
    if (mx == rr)
        h = std::fmod((gg - bb) / d / 6 + 1, 1.0);
    else if (mx == gg)
        h = (bb - rr) / d / 6 + 1.0 / 3;
    else
        h = (rr - gg) / d / 6 + 2.0 / 3;
    hue = h * 360;
    // Measured against the widest spread this lightness allows, so the pale (255, 128, 128) still
    // has a saturation of 1.
    saturation = lightness <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
}

HSL HSL::modify(double brightness, double contrast, double sat, double turn) const {
    HSL out = *this;
    out.hue = std::fmod(hue + turn * 360, 360.0);
    out.saturation = hslClamp((1 + sat) * saturation);
    // Contrast acts before brightness: lightness 0.7 with contrast 0.5 and brightness 0.1 goes to
    // 0.8, then to 0.9.
    out.lightness = hslClamp((1 + contrast) * (lightness - 0.5) + 0.5 + brightness);
    return out;
}

std::ostream& operator<<(std::ostream& out, Color const& c) {
    if (std::string const* name = colorNameOf(c)) return out << *name;
    // Cast to int, as a std::uint8_t would be written as a character.
    return out << "rgba(" << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
}

std::string to_string(Color const& c) {
    std::ostringstream s;
    s << c;
    return s.str();
}

} // namespace KRUi
