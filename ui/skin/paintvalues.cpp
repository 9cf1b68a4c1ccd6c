#include "ui/imagemap.h"
#include "ui/skin/framemap.h"
#include "ui/skin/sheetscanner.h"
#include "ui/skin/skin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace KRUi {

namespace paint_values {

// The image value: path (with an optional resolution marker), "?" frame
// count and state letters, and nine-part insets after a comma. Run by
// PCRE2, whose matcher keeps its backtracking on the heap.
constexpr char const* BitmapPattern =
    R"~(url\("?\s*([^,)"?]+(?:@(?:\d+|\?)x\.[^,)"?]+)?)(?:\?(\d+)?([TtAaOo]+)?)?"?(?:\s*,\s*([^)]+))?\s*\))~";

class WholeMatch {
public:
    explicit WholeMatch(char const* pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_ANCHORED | PCRE2_ENDANCHORED, &error, &offset, nullptr);
        if (!code_) throw std::logic_error("style value expression does not compile");
    }
    ~WholeMatch() { pcre2_code_free(code_); }

    // The groups of a match of the whole text (empty when unset), or nothing.
    std::optional<std::vector<std::string_view>> match(std::string_view text) const {
        std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> md(
            pcre2_match_data_create_from_pattern(code_, nullptr), pcre2_match_data_free);
        if (!md) return std::nullopt;
        int const rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md.get(), nullptr);
        if (rc < 0) return std::nullopt;
        PCRE2_SIZE const* ov = pcre2_get_ovector_pointer(md.get());
        std::uint32_t const groups = pcre2_get_ovector_count(md.get());
        std::vector<std::string_view> out(groups);
        for (std::uint32_t g = 0; g < groups && int(g) < rc; ++g)
            if (ov[2 * g] != PCRE2_UNSET) out[g] = text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        return out;
    }

private:
    pcre2_code* code_ = nullptr;
};

WholeMatch const& bitmapPattern() {
    static WholeMatch const m(BitmapPattern);
    return m;
}

// "name(" ... ")" with no ")" inside: the argument text.
std::optional<std::string_view> callArguments(std::string_view t, std::string_view name) {
    if (t.size() < name.size() + 3 || t.substr(0, name.size()) != name || t[name.size()] != '(' || t.back() != ')')
        return std::nullopt;
    std::string_view const inside = t.substr(name.size() + 1, t.size() - name.size() - 2);
    if (inside.find(')') != std::string_view::npos) return std::nullopt;
    return inside;
}

// A leading decimal number (as a formatted read of a double would take it)
// and the character after it.
std::optional<std::pair<double, char>> numberAndUnit(std::string_view w) {
    std::string_view body = w;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    if (!body.empty() && body.front() == '+') return std::nullopt;
    double value = 0;
    auto const [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec == std::errc::invalid_argument) return std::nullopt;
    if (end == body.data() + body.size()) return std::nullopt;
    return std::pair{value, *end};
}

// Words of a gradient argument: the pieces around runs of white space.
std::vector<std::string> gradientWords(std::string_view arg) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (true) {
        std::size_t k = pos;
        while (k < arg.size() && !SheetScanner::isSpace(arg[k])) ++k;
        std::string w(arg.substr(pos, k - pos));
        std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (k == arg.size()) {
            if (!w.empty() || words.empty()) words.push_back(std::move(w));
            break;
        }
        words.push_back(std::move(w));
        while (k < arg.size() && SheetScanner::isSpace(arg[k])) ++k;
        pos = k;
    }
    return words;
}

struct StopSpec {
    Color color;
    std::optional<double> offset;
};

// Evenly spaced offsets between anchors; after the last anchor up to 1.
std::vector<ColorStop> placeStops(std::vector<StopSpec> const& specs) {
    std::vector<double> off(specs.size(), 0.0);
    std::vector<std::size_t> anchors;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        double const o = specs[i].offset.value_or(0.0);
        if (i == 0 || o != 0.0) {
            anchors.push_back(i);
            off[i] = o;
        }
    }
    for (std::size_t a = 0; a + 1 < anchors.size(); ++a) {
        std::size_t const from = anchors[a], to = anchors[a + 1];
        double const step = (off[to] - off[from]) / double(to - from);
        for (std::size_t k = 1; from + k < to; ++k) off[from + k] = off[from] + double(k) * step;
    }
    std::size_t const last = anchors.back();
    double const n = double(specs.size() - last);
    for (std::size_t k = 1; last + k < specs.size(); ++k) off[last + k] = off[last] + double(k) * (1 - off[last]) / n;
    std::vector<ColorStop> stops;
    for (std::size_t i = 0; i < specs.size(); ++i) stops.push_back({off[i], specs[i].color});
    return stops;
}

KRLib::Ref<Brush> gradient(std::string_view text, std::string_view args, bool linear) {
    auto malformed = [&]() { return std::runtime_error("Malformed gradient" + std::string(text)); };
    std::vector<StopSpec> stops;
    std::optional<Point> start, end;
    double angle = 0, distance = 0;
    int shape = RadialGradient::Ellipse;
    for (auto arg : SheetScanner::splitList(args)) {
        std::optional<double> x, y, percent;
        std::optional<Color> color;
        int items = 0;
        for (auto const& w : gradientWords(arg)) {
            if (linear && (w == "left" || w == "right" || w == "top" || w == "bottom")) {
                (w == "left" || w == "right" ? x : y) = (w == "left" || w == "top") ? 0.0 : 1.0;
            } else if (!linear && (w == "ellipse" || w == "circle")) {
                shape = w == "circle" ? RadialGradient::Circle : RadialGradient::Ellipse;
            } else if (auto c = Color::parse(w)) {
                color = c;
            } else if (auto nu = numberAndUnit(w)) {
                if (nu->second == '%') {
                    percent = nu->first / 100;
                } else if (nu->second == 'd') {
                    angle = nu->first;
                    ++items;
                } else {
                    throw malformed();
                }
            }
        }
        if (linear && (x || y)) {
            Point const p(x.value_or(0.5), y.value_or(0.5));
            (start ? end : start) = p;
            ++items;
        }
        if (color) {
            stops.push_back({*color, percent});
            ++items;
        } else if (!linear && percent) {
            distance = *percent;
            ++items;
        }
        if (items >= 2) {
            stops.clear();
            break;
        }
    }
    if (stops.empty()) throw malformed();
    std::vector<ColorStop> placed = placeStops(stops);
    if (linear)
        return KRLib::make_ref<LinearGradient>(start.value_or(Point(0, 0)), end.value_or(Point(1, 1)), angle,
                                               std::move(placed));
    return KRLib::make_ref<RadialGradient>(RadialGradient::Shape(shape), angle, distance, std::move(placed));
}

int frameCount(std::string_view digits) {
    if (digits.empty()) return 1;
    int n = 0;
    auto const [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("frame count out of range: " + std::string(digits));
    return n;
}

// Four numbers separated by commas, blanks before each allowed.
bool nineTileInsets(std::string_view t, double (&v)[4]) {
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= t.size() || t[pos] != ',') return false;
            ++pos;
        }
        while (pos < t.size() && SheetScanner::isSpace(t[pos])) ++pos;
        std::string_view rest = t.substr(pos);
        bool const plus = !rest.empty() && rest.front() == '+';
        if (plus) rest.remove_prefix(1);
        auto const [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v[i]);
        if (ec != std::errc()) return false;
        pos = std::size_t(end - t.data());
    }
    return true;
}

} // namespace paint_values

using namespace paint_values;

bool Skin::Context::parse(std::string_view text, KRLib::Ref<Bitmap>& bitmap, KRLib::Ref<Background>* background) {
    auto const groups = bitmapPattern().match(text);
    if (!groups) return false;
    std::string const path((*groups)[1]);
    if (auto it = bitmaps.find(path); it != bitmaps.end()) {
        bitmap = it->second;
    } else {
        bitmap = KRLib::make_ref<DpiAwareBitmap>(resolve(path));
        bitmaps.emplace(path, bitmap);
    }
    if (!background) return true;
    bool over = false, active = false;
    for (char c : (*groups)[3]) {
        char const l = char(std::tolower(static_cast<unsigned char>(c)));
        over = over || l == 'o' || l == 't';
        active = active || l == 'a' || l == 't';
    }
    int const states = 1 + int(over) + int(active);
    int const frames = frameCount((*groups)[2]);
    // The strip holds every state's frames: a count that fits alone may not
    // fit times the states.
    if (frames > std::numeric_limits<int>::max() / states)
        throw std::out_of_range("frame count out of range: " + std::string((*groups)[2]));
    KRLib::Ref<Background> bg = bitmap;
    if (frames > 1 || states > 1) bg = KRLib::make_ref<MultiFrameMap>(bg, frames * states);
    if (std::string_view const insets = groups->size() > 4 ? (*groups)[4] : std::string_view(); !insets.empty()) {
        double v[4];
        if (!nineTileInsets(insets, v)) throw std::invalid_argument("malformed 9-tile: " + std::string(insets));
        bg = KRLib::make_ref<NinePartTiledMap>(bg, v[0], v[1], v[2], v[3]);
    }
    if (states > 1) {
        if (over && active) bg = KRLib::make_ref<FrameMap>(bg, std::initializer_list{PsuedoNone, PsuedoOver, PsuedoActive});
        else if (over) bg = KRLib::make_ref<FrameMap>(bg, std::initializer_list{PsuedoNone, PsuedoOver});
        else bg = KRLib::make_ref<FrameMap>(bg, std::initializer_list{PsuedoNone, PsuedoActive});
    }
    *background = std::move(bg);
    return true;
}

bool Skin::Context::parse(std::string_view text, KRLib::Ref<Brush>& brush) {
    std::string const key(text);
    if (auto it = brushes.find(key); it != brushes.end()) {
        brush = it->second;
        return true;
    }
    KRLib::Ref<Bitmap> bitmap;
    if (auto args = callArguments(text, "linear-gradient")) {
        brush = gradient(text, *args, true);
    } else if (auto radial = callArguments(text, "radial-gradient")) {
        brush = gradient(text, *radial, false);
    } else if (parse(text, bitmap, nullptr)) {
        brush = bitmap;
    } else if (auto c = Color::parse(text)) {
        brush = KRLib::make_ref<SolidColor>(*c);
    } else {
        return false;
    }
    brushes.emplace(key, brush);
    return true;
}

bool Skin::Context::parse(std::string_view text, KRLib::Ref<Background>& background) {
    std::string const key(text);
    if (auto it = backgrounds.find(key); it != backgrounds.end()) {
        background = it->second;
        return true;
    }
    KRLib::Ref<Bitmap> bitmap;
    KRLib::Ref<Brush> brush;
    if (parse(text, bitmap, &background)) {
    } else if (parse(text, brush)) {
        background = brush;
    } else {
        return false;
    }
    backgrounds.emplace(key, background);
    return true;
}

} // namespace KRUi
