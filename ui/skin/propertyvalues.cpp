/*
 * Turns the tokens of one property value into typed attributes appended to the caller's vector.
 * Attr::parse picks a reader by property name, and the reader tries each token against the
 * Context::parse overloads and its own keywords until one fits. Words that fit nothing are
 * dropped, except in font, where they become the font name. A number too large for its type throws
 * instead, and attributes already appended stay in the vector.
 */
#include "ui/skin/attribute.h"
#include "ui/skin/sheetscanner.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace KRUi {

using Attr = Skin::Attribute;
using Type = Attr::Type;
using Klass = Attr::Klass;

Klass Attr::klass(Type type) {
    // Indexed by the number of the Type, so the entries must stand in the enumerators' order;
    // adding or moving a Type means changing this table with it. A Type past the last entry
    // throws.
    static constexpr Klass groups[] = {
        Klass::Font, Klass::Font, Klass::Font, Klass::Font, Klass::Font,
        Klass::Frame, Klass::Frame, Klass::Fill, Klass::Fill, Klass::Frame, Klass::Frame,
        Klass::Background, Klass::Background, Klass::Background, Klass::Background,
        Klass::Position, Klass::Position, Klass::Position, Klass::Position, Klass::Behaviour, Klass::Fill,
        Klass::Behaviour,
    };
    auto const i = std::size_t(type);
    if (i >= std::size(groups)) throw std::invalid_argument("type");
    return groups[i];
}

namespace {

// Decimal text of [+-]?\d*\.?\d+ to a double, without the locale.
double decimal(std::string_view digits) {
    // from_chars reads a leading minus but rejects a plus, so the plus is removed first; "+2.5" is
    // read as 2.5.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("number out of range: " + std::string(digits));
    if (ec != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("not a number: " + std::string(digits));
    return value;
}

// n numbers joined by "/", the whole text.
bool numbers(std::string_view t, double* out, int n) {
    // scanNumber steps over an optional px, so "3/4px" with n = 2 fills 3 and 4 and ends at the
    // end of the text. With n = 1 the same text stops at the slash and fails, which keeps the one,
    // two and four number forms apart in whatever order callers try them. Entries of out may be
    // written even when the result is false.
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            if (pos >= t.size() || t[pos] != '/') return false;
            ++pos;
        }
        std::string_view digits;
        std::size_t const end = SheetScanner::scanNumber(t, pos, digits);
        if (end == std::string_view::npos) return false;
        out[i] = decimal(digits);
        pos = end;
    }
    return pos == t.size();
}

template <class V>
void add(std::vector<std::unique_ptr<Attr>>& out, Type type, V value) {
    // V is deduced from the argument, so the argument's type alone decides what is stored: true
    // makes an Impl of bool. Changing the type at a call changes the stored class.
    out.push_back(std::make_unique<Attr::Impl<V>>(type, std::move(value)));
}

void addCoord(std::vector<std::unique_ptr<Attr>>& out, Type type, double value, bool relative) {
    out.push_back(std::make_unique<Attr::CoordAttribute>(type, value, relative));
}

template <class V, std::size_t N>
bool lookupWord(std::string_view word, std::pair<std::string_view, V> const (&table)[N], V& value) {
    for (auto const& [name, v] : table)
        if (name == word) {
            value = v;
            return true;
        }
    return false;
}

constexpr std::pair<std::string_view, unsigned> FaceWords[] = {
    {"bold", Font::Bold}, {"italic", Font::Italic}, {"strikethrough", Font::Strikethrough},
    {"small-caps", Font::SmallCaps}, {"all-caps", Font::AllCaps}, {"uppercase", Font::AllCaps},
    {"no-caps", Font::NoCaps}, {"lowercase", Font::NoCaps},
};

constexpr std::pair<std::string_view, StyleFlags> StyleWords[] = {
    {"lowercase", StyleFlag::Lowercase}, {"uppercase", StyleFlag::Uppercase},
    {"doubleclick", StyleFlag::DoubleClick}, {"shift", StyleFlag::Shift},
};

// solid resets the whole style, so order counts: "rounded solid" ends with the default cap, "solid
// rounded" with the round one. solid also returns true, so parseFrame then adds a LineStyle
// attribute even if it holds only defaults.
bool lineStyleWord(std::string_view w, LineStyle& style) {
    if (w == "rounded") style.cap = LineStyle::RoundCap;
    else if (w == "square") style.cap = LineStyle::SquareCap;
    else if (w == "dashed") style.dashes = {1, 1};
    else if (w == "dashed-long") style.dashes = {3, 3};
    else if (w == "solid") style = LineStyle();
    else return false;
    return true;
}

bool alignWord(std::string_view w, Align& a) {
    using namespace AlignBits;
    // A horizontal word clears the Horizontal bits before setting its own, so the last one wins:
    // "left right" ends as Right. pack, fixed, minimal, column and row only add bits.
    if (w == "left") a = (a & ~Horizontal) | Left;
    else if (w == "center") a = (a & ~Horizontal) | Center;
    else if (w == "right") a = (a & ~Horizontal) | Right;
    else if (w == "top") a = (a & ~Vertical) | Top;
    else if (w == "middle") a = (a & ~Vertical) | Middle;
    else if (w == "bottom") a = (a & ~(Middle | Bottom)) | Bottom;
    else if (w == "pack") a |= Pack;
    else if (w == "fixed") a |= Fixed;
    else if (w == "minimal") a |= Minimal;
    else if (w == "column" || w == "justified") a |= Column;
    else if (w == "row") a |= Row;
    else return false;
    return true;
}

// url(...) of a TrueType or OpenType file: the font's name, not an image.
bool namesFontFile(std::string_view t) {
    if (t.substr(0, 4) != "url(" || t.back() != ')') return false;
    // Drops the four characters of "url(" and the closing parenthesis: "url(a.ttf)" has 10
    // characters and leaves the 5 of "a.ttf". An opening quote may stay, as only the last four
    // characters are compared.
    std::string_view path = t.substr(4, t.size() - 5);
    while (!path.empty() && (path.back() == '"' || SheetScanner::isSpace(path.back()))) path.remove_suffix(1);
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

void parseFont(Skin::Context& ctx, std::vector<std::string> const& tokens, std::vector<std::unique_ptr<Attr>>& out) {
    std::string name;
    unsigned face = 0;
    for (auto const& t : tokens) {
        KRLib::Ref<Brush> brush;
        double size = 0;
        bool relative = false;
        unsigned bits = 0;
        // The font file test comes before the brush, so such a token never reaches the brush
        // parser; the whole token, "url(" included, becomes the name. The bare else must stay
        // last, since it takes any word left over. Of several names the last wins, while face
        // words add up: "bold italic" yields one FontFace with both bits.
        if (namesFontFile(t)) name = t;
        else if (ctx.parse(t, brush)) add(out, Type::FontBrush, brush);
        else if (ctx.parse(t, size, relative)) addCoord(out, Type::FontSize, size, relative);
        else if (t == "inherit") add(out, Type::Inherit, Klass::Font);
        else if (lookupWord(t, FaceWords, bits)) face |= bits;
        else name = t;
    }
    if (!name.empty()) add(out, Type::FontName, name);
    if (face != 0) add(out, Type::FontFace, face);
}

void parseFrame(Skin::Context& ctx, std::vector<std::string> const& tokens, std::vector<std::unique_ptr<Attr>>& out) {
    LineStyle style;
    bool styled = false;
    for (auto const& t : tokens) {
        KRLib::Ref<Brush> brush;
        double width = 0;
        bool relative = false;
        if (ctx.parse(t, brush)) add(out, Type::ColorBrush, brush);
        else if (ctx.parse(t, width, relative)) addCoord(out, Type::LineWidth, width, relative);
        else if (t == "transparent" || t == "none") add(out, Type::Color, Color::Transparent);
        else if (t == "inherit") add(out, Type::Inherit, Klass::Frame);
        else if (lineStyleWord(t, style)) styled = true;
    }
    if (styled) add(out, Type::LineStyle, style);
}

void parseFill(Skin::Context& ctx, std::vector<std::string> const& tokens, std::vector<std::unique_ptr<Attr>>& out) {
    for (auto const& t : tokens) {
        KRLib::Ref<Brush> brush;
        if (ctx.parse(t, brush)) add(out, Type::FillBrush, brush);
        else if (t == "transparent" || t == "none") add(out, Type::FillColor, Color::Transparent);
        else if (t == "inherit") add(out, Type::Inherit, Klass::Fill);
    }
}

void parseBackground(Skin::Context& ctx, std::vector<std::string> const& tokens,
                     std::vector<std::unique_ptr<Attr>>& out) {
    for (auto const& t : tokens) {
        KRLib::Ref<Background> background;
        Point size;
        if (t == "none" || t == "transparent") add(out, Type::Background, Background::none);
        else if (ctx.parse(t, background)) add(out, Type::Background, background);
        else if (t == "inherit") add(out, Type::Inherit, Klass::Background);
        else if (t == "outline") add(out, Type::Outline, true);
        else if (t == "layer") add(out, Type::Layer, true);
        else if (ctx.parse(t, size)) add(out, Type::BackgroundSize, size);
    }
}

void parsePosition(Skin::Context& ctx, std::vector<std::string> const& tokens,
                   std::vector<std::unique_ptr<Attr>>& out) {
    Align align = 0;
    for (auto const& t : tokens) {
        double spacing = 0;
        bool relative = false;
        Rect rect;
        Point inset;
        if (ctx.parse(t, spacing, relative)) {
            addCoord(out, Type::Spacing, spacing, relative);
        } else if (ctx.parse(t, rect)) {
            // Four numbers give two attributes, Offset and Inset; the two-number form below gives
            // Inset alone.
            add(out, Type::Offset, rect.topLeft());
            add(out, Type::Inset, rect.bottomRight());
        } else if (ctx.parse(t, inset)) {
            add(out, Type::Inset, inset);
        } else if (t == "inherit") {
            add(out, Type::Inherit, Klass::Position);
        } else {
            alignWord(t, align);
        }
    }
    if (align != 0) add(out, Type::Alignment, align);
}

} // namespace

// Attributes go behind those that out already holds. An unknown property name appends nothing and
// raises no error.
void Attr::parse(Skin::Context& ctx, std::string const& name, std::vector<std::string> const& tokens,
                 std::vector<std::unique_ptr<Attribute>>& out) {
    if (name == "font") {
        parseFont(ctx, tokens, out);
    } else if (name == "frame") {
        parseFrame(ctx, tokens, out);
    } else if (name == "border-radius") {
        for (auto const& t : tokens) {
            Point p;
            double n = 0;
            bool relative = false;
            // "4/6" gives the radii 4 and 6, a single "4" gives 4 for both. The relative flag has
            // no effect here, so "+4" equals "4".
            if (ctx.parse(t, p)) add(out, Type::BorderRadius, p);
            else if (ctx.parse(t, n, relative)) add(out, Type::BorderRadius, Point(n, n));
        }
    } else if (name == "fill") {
        parseFill(ctx, tokens, out);
    } else if (name == "background") {
        parseBackground(ctx, tokens, out);
    } else if (name == "position") {
        parsePosition(ctx, tokens, out);
    } else if (name == "style") {
        StyleFlags flags = 0;
        for (auto const& t : tokens) {
            StyleFlags bit = 0;
            if (lookupWord(t, StyleWords, bit)) flags |= bit;
        }
        if (flags != 0) add(out, Type::StyleFlags, flags);
    } else if (name == "weight") {
        for (auto const& t : tokens) {
            int w = 0;
            if (ctx.parse(t, w)) add(out, Type::Weight, w);
        }
    }
}

bool Skin::Context::parse(std::string_view text, double& value, bool& relative) const {
    if (!numbers(text, &value, 1)) return false;
    // A written sign makes the number relative, even in "+0"; the value keeps it, so "-2" gives -2
    // with relative set. front() is valid because numbers() has already rejected empty text.
    relative = text.front() == '+' || text.front() == '-';
    return true;
}

bool Skin::Context::parse(std::string_view text, Point& value) const {
    double v[2];
    if (!numbers(text, v, 2)) return false;
    value = Point(v[0], v[1]);
    return true;
}

bool Skin::Context::parse(std::string_view text, Rect& value) const {
    double v[4];
    if (!numbers(text, v, 4)) return false;
    value = Rect(v[0], v[1], v[2], v[3]);
    return true;
}

bool Skin::Context::parse(std::string_view text, int& value) const {
    std::size_t p = 0, e = text.size();
    while (p < e && SheetScanner::isSpace(text[p])) ++p;
    while (e > p && SheetScanner::isSpace(text[e - 1])) --e;
    std::string_view digits = text.substr(p, e - p);
    std::string_view body = digits;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    // Only digits may follow the one optional sign, so "5px", "1.5" and "+-5" return false here
    // instead of being read in part.
    if (body.empty() || !std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (digits.front() == '+') digits.remove_prefix(1);
    auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Well-formed digits that overflow int throw, while text of another shape returns false; value
    // is unchanged in both cases.
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("integer out of range: " + std::string(digits));
    return ec == std::errc() && end == digits.data() + digits.size();
}

} // namespace KRUi
