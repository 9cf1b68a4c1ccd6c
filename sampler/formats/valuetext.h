#pragma once
// The text of every value the bank, program, performance and wave-matrix
// documents carry. Each form is a parameter type whose traits write and
// read the document's text and whose bounds clamp what is read, so a model
// field is written as text<Form>(value) and read back as read<Form>(text).
// Texts never depend on the process locale or the user's display settings.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/ustring.h"
#include "foundation/uuid.h"
#include "plugin/dsp/lfo.h"
#include "plugin/param.h"
#include "plugin/vparam.h"
#include "sampler/buslayout.h"
#include "sampler/color.h"
#include "sampler/programslot.h"

namespace QX {

// The bus list the documents name: outputs first, then the effect buses
// (their texts are the instance's, sampler/buslayout.h).
struct BusNames {
    static constexpr int Outputs = kOutputBuses;
    static constexpr int EffectBuses = kEffectBuses;
};

namespace Forms {

using ZEZuvu::Param;
using ZEZuvu::simple_bounds;

using Level = Param<float, ZEZuvu::db_type, simple_bounds<float, 0.f, 1.f, 1.f>>;
using Gain = Param<float, ZEZuvu::db_type, simple_bounds<float, 0.f, 2.f, 1.f>>;
using Attenuation = Param<float, ZEZuvu::db_type, simple_bounds<float, 0.f, 64.f, 1.f>>;
using RelativeGain = Param<float, ZEZuvu::Modulation::relative_db, simple_bounds<float, -1.f, 1.f, 0.f>>;
using Bipolar = Param<float, ZEZuvu::level_type, simple_bounds<float, -1.f, 1.f, 0.f>>;
using Bipolar2 = Param<float, ZEZuvu::level_type, simple_bounds<float, -2.f, 2.f, 0.f>>;
using Unit = Param<float, ZEZuvu::level_type, simple_bounds<float, 0.f, 1.f, 0.f>>;
using UnitOne = Param<float, ZEZuvu::level_type, simple_bounds<float, 0.f, 1.f, 1.f>>;
using Rate = Param<float, ZEZuvu::freq_type, simple_bounds<float, 0.f, 500.f, 500.f>>;
using RateOffset = Param<float, ZEZuvu::freq_type, simple_bounds<float, -500.f, 500.f, 0.f>>;
using Cutoff = Param<int, ZEZuvu::freq_type, simple_bounds<int, 20, 20000, 20000>>;
using CutoffOffset = Param<int, ZEZuvu::freq_type, simple_bounds<int, -19980, 20000, 0>>;
using PitchCents = Param<int, ZEZuvu::pitch_cent_type, simple_bounds<int, -4800, 4800, 0>>;
using Tempo = Param<float, ZEZuvu::tempo_traits, simple_bounds<float, 0.f, 300.f, 120.f>>;
using Time = ZEZuvu::Time<simple_bounds<float, 0.f, 100000.f, 0.f>>;
using TimeOffset = Param<float, ZEZuvu::time_traits, simple_bounds<float, -100000.f, 100000.f, 0.f>>;
using Plain01 = Param<float, ZEZuvu::plain_type, simple_bounds<float, 0.f, 1.f, 0.f>>;
using Plain500 = Param<float, ZEZuvu::plain_type, simple_bounds<float, 0.f, 500.f, 0.f>>;
using Plain8 = Param<float, ZEZuvu::plain_type, simple_bounds<float, -8.f, 8.f, 0.f>>;
using PlainPan = Param<float, ZEZuvu::plain_type, simple_bounds<float, -1.f, 1.f, 0.f>>;
using Scale = Param<int, ZEZuvu::plain_type, simple_bounds<int, -1200, 1200, 0>>;
using Short = Param<short, ZEZuvu::plain_type, simple_bounds<short, -32768, 32767, 0>>;
using ChokeGroup = Param<std::uint8_t, ZEZuvu::plain_type, simple_bounds<std::uint8_t, 0, 8, 0>>;
using Percent100 = Param<std::uint8_t, ZEZuvu::plain_type, simple_bounds<std::uint8_t, 0, 100, 0>>;
using Frame = Param<unsigned, ZEZuvu::plain_type, ZEZuvu::_NoBounds<unsigned>>;
using Flag = Param<bool, ZEZuvu::bool_traits, ZEZuvu::_NoBounds<bool>>;
using Velocity = Param<std::int8_t, ZEZuvu::midi_vel_traits, simple_bounds<std::int8_t, 0, 127, 0>>;
using Semitones = Param<std::int8_t, ZEZuvu::midi_vel_traits, simple_bounds<std::int8_t, -127, 127, 0>>;
using Fine = Param<std::int8_t, ZEZuvu::midi_vel_traits, simple_bounds<std::int8_t, -50, 50, 0>>;
using Key = Param<std::int8_t, ZEZuvu::MidiKeyTraits, simple_bounds<std::int8_t, 0, 127, 0>>;
using RootKey = Param<std::int8_t, ZEZuvu::RootKeyTraits, simple_bounds<std::int8_t, -1, 127, 0>>;
using Bus = Param<int, send_traits, simple_bounds<int, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), -1>>;
using FxBus = Param<int, fx_bus_traits, simple_bounds<int, 0, 6, 0>>;
using Voices = Param<std::uint32_t, ProgramSlot::poly_traits, simple_bounds<std::uint32_t, 0, 256, 0>>;

} // namespace Forms

namespace valuetext_detail {

// The bits of a number, as a key that tells every value (and every NaN
// and signed zero) apart.
template <class T>
    requires(std::is_arithmetic_v<T> && sizeof(T) <= sizeof(std::uint64_t))
std::uint64_t bitsOf(T value) noexcept {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1 : 0;
    } else {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        return bits;
    }
}

// The texts a form gave its latest values. A document writes the same few
// values thousands of times (a SoundFont's sounds, every new sound's
// defaults), and the formatting streams cost far more than a look-up.
template <class Form>
struct TextMemo {
    static constexpr std::size_t Size = 64;
    struct Entry {
        std::uint64_t bits = 0;
        bool used = false;
        std::string text;
    };
    std::array<Entry, Size> entries;

    Entry& slot(std::uint64_t bits) noexcept {
        return entries[std::size_t((bits * 0x9E3779B97F4A7C15ull) >> 58) % Size];
    }
};

} // namespace valuetext_detail

// The document text of a value in the given form (clamped to its bounds).
// A form's text depends on the value alone, so texts already made are
// given again.
template <class Form>
std::string text(typename Form::value_type value) {
    using Value = typename Form::value_type;
    if constexpr (std::is_arithmetic_v<Value> && sizeof(Value) <= sizeof(std::uint64_t)) {
        thread_local valuetext_detail::TextMemo<Form> memo;
        const std::uint64_t bits = valuetext_detail::bitsOf(value);
        auto& entry = memo.slot(bits);
        if (!entry.used || entry.bits != bits) {
            entry.text = KRLib::lexical_cast<std::string>(Form(value));
            entry.bits = bits;
            entry.used = true;
        }
        return entry.text;
    } else {
        return KRLib::lexical_cast<std::string>(Form(value));
    }
}

// The value a document text gives in the given form, clamped to its
// bounds; KRLib::bad_lexical_cast carrying the text when it is none, or
// the form's own error.
template <class Form>
typename Form::value_type read(std::string_view text) {
    // The form's reader of whole texts, where it has one, answers the
    // texts the writer writes at once.
    if constexpr (requires(typename Form::value_type& v) { Form::traits::fromText(text, v); }) {
        typename Form::value_type v{};
        if (Form::traits::fromText(text, v)) return Form(v).value();
    }
    Form value;
    KRLib::TextReader reader(text);
    std::istream& in = reader.stream();
    in >> value;
    if (in.fail() || in.bad()) throw KRLib::bad_lexical_cast(std::string(text));
    return value.value();
}

// A level whose percent text would move it, written as the fraction
// itself: the shortest that reads back as the same number (a level's text
// with a decimal point and no "%" is read as the fraction). A level the
// percent gives back keeps its percent text. For the levels a fine drag
// sets and the ear follows closely: a start phase, a gate or a shuffle,
// an LFO's amount, an envelope's levels, a resonance, a pan.
template <class Form>
    requires std::is_same_v<typename Form::value_type, float>
std::string exactText(float value) {
    std::string const percent = text<Form>(value);
    float const kept = Form(value).value();
    // A negative zero is the zero its percent gives; a value that is no
    // number keeps the text it has always had.
    if (std::isnan(kept) || read<Form>(percent) == kept) return percent;
    char digits[64];
    auto const end = std::to_chars(digits, digits + sizeof digits, kept, std::chars_format::fixed).ptr;
    return std::string(digits, end);
}

// Plain numbers: decimal when written; read with the base their prefix
// shows ("0x10" is 16, "010" is 8), trailing text ignored, no clamping.
template <class T>
T read_number(std::string_view text) {
    return read<ZEZuvu::Param<T, ZEZuvu::plain_type, ZEZuvu::_NoBounds<T>>>(text);
}

// Exactly "true", "1", "false" or "0".
bool read_bool(std::string_view text);

// Sequencer steps and curve points: every value followed by ",".
std::string text_bytes(const std::vector<std::int8_t>& values);
// Integers separated by runs of blanks and commas, each cut to a signed
// byte; an empty text is an empty list.
std::vector<std::int8_t> read_bytes(std::string_view text);

std::string text_uuid(const KRLib::UUID& uuid);
// Either letter case; "Could not parse UUID string: " and the text otherwise.
KRLib::UUID read_uuid(std::string_view text);

std::string text_color(const Color& color);
// Colour names, "#rrggbb", "#rrggbbaa", "rgb(...)" and "rgba(...)";
// std::invalid_argument carrying the text otherwise.
Color read_color(std::string_view text);

// "Midi CC " and the number.
std::string text_cc(std::uint8_t controller);
std::uint8_t read_cc(std::string_view text);

// An automation parameter number, "5" or "Param 5".
int read_autoparam(std::string_view text);

// An effect or insert parameter in the text form of its own value type.
std::string text_param(const ZEZuvu::VParam& param);
// Reads the text with the parameter's own reader, which limits the value;
// KRLib::bad_lexical_cast carrying the text when it reads no value.
void read_param(ZEZuvu::VParam& param, std::string_view text);
// Parameter names as effect units compare them: same length, and equal
// character by character once both are lower-cased.
bool same_param_name(std::string_view a, std::string_view b);

// A tempo that is a number; a NaN tempo has no text that reads back, so
// such a value is written as nothing at all.
bool writable_tempo(float tempo);

} // namespace QX
