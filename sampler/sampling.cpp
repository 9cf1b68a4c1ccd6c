/*
 * Compares sampling settings and converts them to and from the text keys of one preset section.
 * Small helpers format and parse the values, and name tables translate the enums, so store() and
 * load() must agree on each key and its text form. load() fills a working copy through the helpers
 * and replaces the settings only at the end; a helper that meets unreadable text throws and so
 * abandons the copy.
 */
#include "sampler/sampling.h"

#include <locale>
#include <sstream>
#include <stdexcept>

namespace QX {

namespace sampling_tables {

// Values must match the Mode enum, because load() casts the parsed number straight to it. The
// names are also what store() writes, so changing one changes the text in preset files.
ZEZuvu::EnumTable const& mode() {
    static const std::array<int, 3> values{0, 1, 2};
    static const std::array<std::string_view, 3> names{"Record", "MIDI Gen.", "Resample"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

// The same holds here for the axis types: numbers follow the enum, names are the stored text.
ZEZuvu::EnumTable const& axis_type() {
    static const std::array<int, 4> values{0, 1, 2, 3};
    static const std::array<std::string_view, 4> names{"Key", "Vel", "CC", "None"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

} // namespace sampling_tables

bool SamplerPreset::operator==(SamplerPreset const& o) const {
    // Threshold is compared as a float, so a NaN makes a preset unequal even to itself.
    return NumChannels == o.NumChannels && Threshold.value() == o.Threshold.value() && Bus == o.Bus &&
           Channel == o.Channel && MidiCC.number == o.MidiCC.number && MidiKey == o.MidiKey &&
           sequence == o.sequence && mode == o.mode && NameTemplate == o.NameTemplate && Layout == o.Layout &&
           PitchDetect == o.PitchDetect && LoopDetect == o.LoopDetect;
}

namespace {

template <class T>
std::string presetText(T const& v) {
    std::ostringstream out;
    // The classic locale keeps the decimal point a "." whatever the global locale is, so files can
    // be exchanged between systems.
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

template <class T>
void presetRead(KRLib::IniFile const& table, std::string const& section, KRLib::IniFile::Key const& key, T& into) {
    auto text = table.get(section, key);
    // A missing key is no error; the setting keeps its value.
    if (!text) return;
    std::istringstream in(*text);
    in.imbue(std::locale::classic());
    // Reading goes into a copy, so text that fails to parse leaves the caller's value untouched.
    T v = into;
    in >> v;
    if (in.fail()) throw std::invalid_argument("Invalid preset value for " + key.text() + ": " + *text);
    into = v;
}

int presetEnum(KRLib::IniFile const& table, std::string const& section, KRLib::IniFile::Key const& key,
               ZEZuvu::EnumTable const& t, int current) {
    auto text = table.get(section, key);
    if (!text) return current;
    try {
        return ZEZuvu::parse_enum(*text, t);
    } catch (std::exception const&) {
        // Turns any standard exception of the parser into the one type load() reports, with the
        // key and the text in its message.
        throw std::invalid_argument("Invalid preset value for " + key.text() + ": " + *text);
    }
}

void presetFlag(KRLib::IniFile const& table, std::string const& section, const char* key, bool& into) {
    // Wrapping the bool gives it the same text form that store() writes through the same traits.
    ZEZuvu::Param<bool, ZEZuvu::bool_traits> v(into);
    presetRead(table, section, key, v);
    into = v;
}

// The channel by its name, "1" to "16" or "Omni".
std::string channelText(ZEZuvu::Midi::Channel channel) {
    auto const& t = ZEZuvu::tables::midi_channel();
    return std::string(t.name(t.position(int(channel))));
}

// Files of earlier versions held the channel's index, whose "0" (channel 1)
// is the one text that names no channel; every name reads as itself.
ZEZuvu::Midi::Channel readChannel(KRLib::IniFile const& table, std::string const& section,
                                  ZEZuvu::Midi::Channel current) {
    auto text = table.get(section, "Channel");
    if (!text) return current;
    auto const& t = ZEZuvu::tables::midi_channel();
    // The whole text must equal a name exactly; the number is taken from the table, not parsed
    // from the text.
    for (std::size_t i = 0; i < t.names.size(); ++i)
        if (t.names[i] == *text) return ZEZuvu::Midi::Channel(t.values[i]);
    if (*text == "0") return 0;
    throw std::invalid_argument("Invalid preset value for Channel: " + *text);
}

} // namespace

void SamplerPreset::store(KRLib::IniFile& t, std::string const& section) const {
    t.put(section, "NumChannels", presetText(NumChannels));
    t.put(section, "Threshold", presetText(Threshold));
    t.put(section, "Bus", presetText(Bus));
    t.put(section, "Channel", channelText(Channel));
    t.put(section, "MidiCC", presetText(MidiCC));
    t.put(section, "MidiKey", presetText(MidiKey));
    // Axes of type None are written too, so the section holds a full set of indexed keys for each
    // axis.
    for (std::size_t i = 0; i < Sequence::Axes; ++i) {
        auto const& a = sequence.axes[i];
        t.put(section, KRLib::IniFile::Key("Type", i), enum_name(a.type));
        t.put(section, KRLib::IniFile::Key("Ctrl", i), presetText(a.ctrl));
        // The cast to int matters for these 8-bit fields: std::int8_t is a character type to
        // streams, and the file should hold digits.
        t.put(section, KRLib::IniFile::Key("Lo", i), std::to_string(int(a.Lo)));
        t.put(section, KRLib::IniFile::Key("Hi", i), std::to_string(int(a.Hi)));
        t.put(section, KRLib::IniFile::Key("Step", i), std::to_string(int(a.Step)));
    }
    t.put(section, "Hold", presetText(sequence.Hold));
    t.put(section, "Release", presetText(sequence.Release));
    t.put(section, "Gap", presetText(sequence.Gap));
    t.put(section, "Latency", std::to_string(sequence.Latency));
    t.put(section, "Mode", enum_name(mode));
    t.put(section, "NameTemplate", NameTemplate);
    t.put(section, "Layout", presetText(ZEZuvu::Param<bool, ZEZuvu::bool_traits>(Layout)));
    t.put(section, "PitchDetect", presetText(ZEZuvu::Param<bool, ZEZuvu::bool_traits>(PitchDetect)));
    t.put(section, "LoopDetect", presetText(ZEZuvu::Param<bool, ZEZuvu::bool_traits>(LoopDetect)));
}

void SamplerPreset::load(KRLib::IniFile const& t, std::string const& section) {
    // The copy also carries the layout bounds, which no key sets, so the final assignment leaves
    // them as they were.
    SamplerPreset p = *this; // nothing changes unless every key reads
    presetRead(t, section, "NumChannels", p.NumChannels);
    presetRead(t, section, "Threshold", p.Threshold);
    presetRead(t, section, "Bus", p.Bus);
    p.Channel = readChannel(t, section, p.Channel);
    presetRead(t, section, "MidiCC", p.MidiCC);
    presetRead(t, section, "MidiKey", p.MidiKey);
    // Reads through an int, since a stream would take a single character for a std::int8_t. The
    // range is checked before narrowing: 200 is refused here, where the cast would turn it into
    // -56. The check also runs on the kept value when the key is missing.
    auto small = [&](KRLib::IniFile::Key const& key, std::int8_t& into) {
        int v = into;
        presetRead(t, section, key, v);
        if (v < 0 || v > 127) throw std::invalid_argument("Invalid preset value for " + key.text() + ": " + std::to_string(v));
        into = std::int8_t(v);
    };
    for (std::size_t i = 0; i < Sequence::Axes; ++i) {
        auto& a = p.sequence.axes[i];
        // The present type goes in as the fallback, so an axis without a Type key keeps its type
        // while its other keys may still change.
        a.type = MidiAxis::Type(
            presetEnum(t, section, KRLib::IniFile::Key("Type", i), sampling_tables::axis_type(), int(a.type)));
        presetRead(t, section, KRLib::IniFile::Key("Ctrl", i), a.ctrl);
        small(KRLib::IniFile::Key("Lo", i), a.Lo);
        small(KRLib::IniFile::Key("Hi", i), a.Hi);
        small(KRLib::IniFile::Key("Step", i), a.Step);
    }
    presetRead(t, section, "Hold", p.sequence.Hold);
    presetRead(t, section, "Release", p.sequence.Release);
    presetRead(t, section, "Gap", p.sequence.Gap);
    presetRead(t, section, "Latency", p.sequence.Latency);
    p.mode = Mode(presetEnum(t, section, "Mode", sampling_tables::mode(), int(p.mode)));
    // Taken whole instead of through presetRead, because stream extraction stops at a space: "New
    // Sample {R}" would come back as "New".
    if (auto text = t.get(section, "NameTemplate")) p.NameTemplate = *text;
    presetFlag(t, section, "Layout", p.Layout);
    presetFlag(t, section, "PitchDetect", p.PitchDetect);
    presetFlag(t, section, "LoopDetect", p.LoopDetect);
    *this = p;
}

std::string_view enum_name(SamplerPreset::Mode m) {
    auto const& t = sampling_tables::mode();
    // position() turns the enum's number into a table index, which name() needs, so the lookup
    // goes through both.
    return t.name(t.position(int(m)));
}

std::string_view enum_name(SamplerPreset::MidiAxis::Type type) {
    auto const& t = sampling_tables::axis_type();
    return t.name(t.position(int(type)));
}

} // namespace QX
