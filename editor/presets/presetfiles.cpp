/*
 * Turns presets into the text keys of an INI table and back, with an overloaded pair of assign
 * functions for each kind except effect units, which have a reader alone. The helpers in
 * preset_text and the name look-ups decide which texts are refused by throwing, while count pulls
 * whole numbers into range instead. Readers here that parse keys themselves build a separate
 * result and store it in the caller's value as their last step, so a throw halfway changes
 * nothing. Sampler settings hand both directions to the value's own store and load.
 */
#include "editor/presets/presetfiles.h"

#include "foundation/ustring.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace ZEZuvu {

using KRLib::IniFile;
using preset_sections::GLOBAL;
using preset_sections::PARAM;

namespace preset_text {

bool flag(std::string const& text) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw KRLib::bad_lexical_cast(text);
}

// Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. Text without leading
// digits, the empty text included, throws.
long long integer(std::string const& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll leaves errno alone when it succeeds, so an old ERANGE would make a good number look
    // out of range.
    errno = 0;
    const long long v = std::strtoll(begin, &end, 0);
    if (end == begin || errno == ERANGE) throw KRLib::bad_lexical_cast(text);
    return v;
}

// Looser than flag, because other texts go through integer: "0x1" and " 1" pass here but not
// there. "2" still throws.
bool toggle(std::string const& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    const long long v = integer(text);
    if (v != 0 && v != 1) throw KRLib::bad_lexical_cast(text);
    return v == 1;
}

// The decimal point decides the scale when there is no percent sign: "1" is 0.01, "1.0" and "1,0"
// are 1, and "0.5%" is 0.005. The result is not held to 0..1; callers clamp it.
float percent(std::string const& text) {
    std::string t = text;
    std::size_t start = t.find_first_not_of(" \t");
    if (start == std::string::npos) throw KRLib::bad_lexical_cast(text);
    // from_chars skips no blanks and takes no plus sign, so both are removed first. It also
    // ignores the locale, which is why a decimal comma is turned into a point by hand.
    t.erase(0, start);
    const std::size_t comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
    if (!t.empty() && t.front() == '+') t.erase(0, 1);
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars reads "inf" and "nan" as numbers, so a successful parse is not enough.
    if (ec != std::errc() || !std::isfinite(v)) throw KRLib::bad_lexical_cast(text);
    // The point is looked for in the parsed part alone: in "50 approx." the dot belongs to the
    // rest, and the result stays 0.5.
    const std::string_view number(t.data(), std::size_t(end - t.data()));
    std::string_view rest(end, std::size_t(t.data() + t.size() - end));
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const bool hasPoint = number.find('.') != std::string_view::npos;
    const bool hasPercent = !rest.empty() && rest.front() == '%';
    return float(hasPercent || !hasPoint ? v / 100 : v);
}

// Rounds to whole percents, so a trip through a file can lose detail: 0.254 is written as "25%"
// and comes back as 0.25.
std::string percent(float value) { return std::to_string(std::lround(double(value) * 100)) + "%"; }

} // namespace preset_text

namespace {

using namespace preset_text;

std::optional<std::string> find(IniFile const& ini, IniFile::Key const& key) { return ini.get(GLOBAL, key); }

// Exact, case-sensitive match; names and values are parallel arrays, and the first of two equal
// names wins.
int matchName(std::string const& text, EnumTable const& table) {
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (table.names[i] == text) return table.values[i];
    throw std::invalid_argument("Could not match input: " + text);
}

// The whole number held to its range: a value beyond it reads as the
// nearest end, never as what its low bits happen to give.
int count(std::string const& text, int lo, int hi) { return int(std::clamp<long long>(integer(text), lo, hi)); }

Beat parseBeat(std::string const& text) {
    for (std::size_t i = 0; i < Beat::size(); ++i)
        if (Beat::name(i) == text) return Beat(BeatAscending::at(i));
    throw std::invalid_argument("Could not match input: " + text);
}

// ---- curves ----

template <class M>
void writeCurve(IniFile& ini, M const& curve) {
    constexpr std::size_t N = sizeof(curve.table.points) / sizeof(curve.table.points[0]);
    // A step of 0 counts as 1; otherwise the division below would be by zero and the loop would
    // never advance.
    const std::size_t stride = curve.table.step == 0 ? 1 : curve.table.step;
    ini.put(GLOBAL, "Size", std::to_string(N / stride));
    ini.put(GLOBAL, "Smooth", curve.table.smooth ? "true" : "false");
    std::string steps;
    // Points between the strides are not stored. The reader puts the k-th number back at k *
    // stride, so both sides must use the same spacing.
    for (std::size_t p = 0; p < N; p += stride) steps += std::to_string(int(curve.table.points[p])) + " ";
    ini.put(GLOBAL, "Steps", steps);
}

template <class M>
void readCurve(M& curve, IniFile const& ini) {
    constexpr std::size_t N = sizeof(curve.table.points) / sizeof(curve.table.points[0]);
    // Starts from the caller's curve, so points that the file's steps do not reach keep their
    // values until rebuild runs.
    M out = curve;
    long long size = 8;
    if (auto text = find(ini, "Size")) size = integer(*text);
    // The writer walks the points by the stride until it meets N exactly:
    // a size whose stride does not divide N could not be written back.
    if (size <= 0 || std::size_t(size) > N || N % (N / std::size_t(size)) != 0)
        throw std::out_of_range("Invalid curve size: " + std::to_string(size));
    // It is the stride that must fit, not the size: in a table of 128 points, 3 gives stride 42
    // and is refused, while 100 gives stride 1 and leaves room for 128 steps.
    const std::size_t stride = N / std::size_t(size);
    out.table.step = stride;
    if (auto text = find(ini, "Steps")) {
        const char* at = text->c_str();
        std::size_t k = 0;
        // The list ends quietly at the first text that is no number or overflows. Base 10 is fixed
        // here, so "010" is ten, unlike in integer.
        for (;;) {
            char* end = nullptr;
            errno = 0;
            const long long v = std::strtoll(at, &end, 10);
            if (end == at || errno == ERANGE) break;
            at = end;
            // Checked before the write, as k * stride would otherwise run past the end of the
            // points.
            if (k >= N / stride) throw std::out_of_range("Too many steps");
            // Keeps the low byte, so signed and unsigned spellings agree: 255 and -1 both become
            // -1.
            out.table.points[k * stride] = static_cast<signed char>(static_cast<unsigned char>(v & 0xFF));
            ++k;
        }
    }
    // Without the key smoothing is off, whatever the caller's curve had.
    out.table.smooth = false;
    if (auto text = find(ini, "Smooth")) out.table.smooth = flag(*text);
    out.shape = Modulation::Curve::User;
    // Has to follow the points, step, smoothing and shape set above, and precede the copy to the
    // caller.
    out.table.rebuild();
    curve = out;
}

} // namespace

// ---- modulation matrix ----

void assign(IniFile& ini, ModulationPreset const& value) {
    using namespace QX::Modulation;
    for (std::size_t i = 0; i < value.size(); ++i) {
        Entry const& e = value[i];
        ini.put(GLOBAL, IniFile::Key("Source", i), xml_name(e.source));
        ini.put(GLOBAL, IniFile::Key("Via", i), xml_name(e.via));
        ini.put(GLOBAL, IniFile::Key("Dest", i), dest_name(e.destination));
        // The amount's text depends on the destination, so the reader needs Dest before it can
        // make sense of Scale and ScaleTo.
        ini.put(GLOBAL, IniFile::Key("Scale", i), KRLib::lexical_cast<std::string>(ModulationValue(e.destination, e.amount)));
        ini.put(GLOBAL, IniFile::Key("ScaleTo", i),
                KRLib::lexical_cast<std::string>(ModulationValue(e.destination, e.amount_via)));
        ini.put(GLOBAL, IniFile::Key("Frozen", i), e.frozen ? "true" : "false");
        ini.put(GLOBAL, IniFile::Key("Enable", i), e.enabled ? "true" : "false");
    }
}

void assign(ModulationPreset& value, IniFile const& ini) {
    using namespace QX::Modulation;
    // Does not start from the caller's matrix: a slot the file leaves out gets "--" for its
    // source, via and destination, zero amounts and both flags off.
    ModulationPreset out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        Entry& e = out[i];
        auto text = [&](const char* name, std::string fallback) {
            auto t = find(ini, IniFile::Key(name, i));
            return t ? *t : fallback;
        };
        e.source = parse_source(text("Source", "--"));
        e.via = parse_source(text("Via", "--"));
        e.destination = parse_dest(text("Dest", "--"));
        // Amounts are read in the unit of the destination, so after it.
        e.amount = ModulationValue(e.destination, text("Scale", "0")).value;
        std::string to = text("ScaleTo", "0");
        // Older files hold "amount+via amount": only the text after the last
        // "+" is the via amount (a leading plus sign says nothing).
        if (auto plus = to.rfind('+'); plus != std::string::npos) to = to.substr(plus + 1);
        // "10+25" and "+25" both arrive here as "25", and "10+-25" as "-25".
        e.amount_via = ModulationValue(e.destination, to).value;
        e.frozen = flag(text("Frozen", "false"));
        e.enabled = flag(text("Enable", "false"));
    }
    value = out;
}

// ---- auto-mapper options ----

void assign(IniFile& ini, QX::AutoMapperOptions const& value) {
    auto const& table = QX::AutoMapperOptions::action_table();
    for (std::size_t i = 0; i < value.actions.size(); ++i)
        ini.put(GLOBAL, IniFile::Key("Token", i), table.name(table.position(int(value.actions[i]))));
    ini.put(GLOBAL, "Tokens", std::to_string(value.actions.size()));
    ini.put(GLOBAL, "UseWaveRoot", value.useRoot ? "true" : "false");
}

// Tokens are appended after the actions value already holds, so the outcome depends on what it
// starts with. Useful input is a freshly constructed value.
void assign(QX::AutoMapperOptions& value, IniFile const& ini) {
    using Action = QX::AutoMapperOptions::TokenAction;
    auto const& table = QX::AutoMapperOptions::action_table();
    QX::AutoMapperOptions out = value;
    out.useRoot = false;
    if (auto t = find(ini, "UseWaveRoot")) out.useRoot = toggle(*t);
    long long n = 0;
    if (auto t = find(ini, "Tokens")) n = integer(*t);
    // A count beyond what the actions could ever use is a damaged file, not a
    // request for millions of entries.
    if (n > 4096) throw std::out_of_range("Too many tokens: " + std::to_string(n));
    // A count of zero or below adds nothing. A missing token becomes Ignore rather than being
    // skipped, so that later tokens keep their positions.
    for (long long i = 0; i < n; ++i) {
        auto t = find(ini, IniFile::Key("Token", i));
        if (!t) {
            out.actions.push_back(Action::Ignore);
        } else if (!t->empty() && t->front() >= '0' && t->front() <= '9') {
            // A leading digit marks an action given by number, 0 to 7; "8" throws. "-1" starts
            // with no digit, so it is looked up as a name.
            const long long a = integer(*t);
            if (a < 0 || a > 7) throw std::invalid_argument(*t);
            out.actions.push_back(Action(a));
        } else {
            bool found = false;
            for (std::size_t k = 0; k < table.names.size() && !found; ++k)
                if (table.names[k] == *t) {
                    out.actions.push_back(Action(table.values[k]));
                    found = true;
                }
            if (!found) throw std::invalid_argument(*t);
        }
    }
    value = std::move(out);
}

// ---- curves ----

void assign(IniFile& ini, ModCurvePreset const& value) { writeCurve(ini, value); }
void assign(ModCurvePreset& value, IniFile const& ini) { readCurve(value, ini); }
void assign(IniFile& ini, VelCurvePreset const& value) { writeCurve(ini, value); }
void assign(VelCurvePreset& value, IniFile const& ini) { readCurve(value, ini); }

// ---- arpeggiator ----

void assign(IniFile& ini, FX::Arpeggiator::Params const& value) {
    auto const& modes = FX::Arpeggiator::mode_table();
    ini.put(GLOBAL, "Size", std::to_string(int(value.size.value())));
    ini.put(GLOBAL, "Loop", std::to_string(int(value.loop.value())));
    ini.put(GLOBAL, "Rate", std::string(value.rate.beat().name));
    ini.put(GLOBAL, "Shuffle", percent(value.shuffle.value()));
    ini.put(GLOBAL, "Mode", modes.name(modes.position(value.mode.value())));
    // Length and Octave occur twice: the plain key belongs to the whole arpeggio, the numbered one
    // to a step. The plain Length is a percentage, a step's Length a whole number.
    ini.put(GLOBAL, "Length", percent(value.length.value()));
    ini.put(GLOBAL, "Octave", std::to_string(value.octave.value()));
    ini.put(GLOBAL, "Strum", percent(value.strum.value()));
    for (std::size_t i = 0; i < value.steps.size(); ++i) {
        auto const& s = value.steps[i];
        ini.put(GLOBAL, IniFile::Key("On", i), s.on ? "true" : "false");
        ini.put(GLOBAL, IniFile::Key("Octave", i), std::to_string(int(s.octave)));
        ini.put(GLOBAL, IniFile::Key("Semi", i), std::to_string(int(s.semi)));
        ini.put(GLOBAL, IniFile::Key("Length", i), std::to_string(int(s.length)));
        ini.put(GLOBAL, IniFile::Key("Velocity", i), std::to_string(int(s.velocity)));
    }
}

// Numbers out of range are pulled to the nearest end, while unreadable text throws: a Size of "40"
// becomes 32, but "many" rejects the whole file.
void assign(FX::Arpeggiator::Params& value, IniFile const& ini) {
    FX::Arpeggiator::Params out = value;
    // The fallback stands in for an absent key alone; a key whose text is bad still throws.
    auto text = [&](IniFile::Key const& key, const char* fallback) {
        auto t = find(ini, key);
        return t ? *t : std::string(fallback);
    };
    out.size = static_cast<unsigned char>(count(text("Size", "16"), 1, 32));
    out.loop = static_cast<unsigned char>(count(text("Loop", "0"), 0, 32));
    out.rate = parseBeat(text("Rate", "1/16"));
    out.shuffle = std::clamp(percent(text("Shuffle", "0")), 0.f, 1.f);
    out.mode.value(matchName(text("Mode", "Up"), FX::Arpeggiator::mode_table()));
    out.length = std::clamp(percent(text("Length", "100%")), 0.f, 1.f);
    out.octave = int(std::clamp<long long>(integer(text("Octave", "0")), 0, 4));
    out.strum = std::clamp(percent(text("Strum", "0")), 0.f, 1.f);
    for (std::size_t i = 0; i < out.steps.size(); ++i) {
        auto& s = out.steps[i];
        s.on = toggle(text(IniFile::Key("On", i), "true"));
        s.octave = std::int8_t(count(text(IniFile::Key("Octave", i), "0"), -2, 2));
        s.semi = std::int8_t(count(text(IniFile::Key("Semi", i), "0"), -11, 11));
        // The upper end of 128 needs the unsigned byte; a signed one would stop at 127.
        s.length = std::uint8_t(count(text(IniFile::Key("Length", i), "4"), 1, 128));
        s.velocity = std::int8_t(count(text(IniFile::Key("Velocity", i), "100"), 0, 127));
    }
    value = out;
}

// ---- sampler settings ----

void assign(IniFile& ini, QX::SamplerPreset const& value) { value.store(ini, GLOBAL); }
// Loads into value directly, without a copy here, so what a failed read leaves behind is up to
// load.
void assign(QX::SamplerPreset& value, IniFile const& ini) { value.load(ini, GLOBAL); }

// ---- effect units ----

void assign(FX::Unit::Preset& value, IniFile const& ini) {
    const std::string type = find(ini, "Type").value_or("<none>");
    auto const& types = FX::Unit::types();
    const auto t = FX::Unit::Type(matchName(type, types));
    FX::Unit::Preset::Texts texts;
    // Parameters stay text here, and a repeated key keeps its last text. The constructor gets them
    // together with the type, and value changes once that has succeeded.
    for (auto& [key, text] : ini.entries(PARAM)) texts[key] = text;
    value = t == FX::Unit::None ? FX::Unit::Preset{} : FX::Unit::Preset(t, texts);
}

} // namespace ZEZuvu
