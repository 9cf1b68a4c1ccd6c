/*
 * Builds the plug-in's bus table once and converts between bus numbers and their texts. A
 * destination counts the outputs first and the effect buses after them; the effect-bus functions
 * shift that number down to start at the first effect bus, and the general bus functions shift it
 * up behind the inputs. Both rest on send_text and parse_send, so a change of numbering there
 * reaches them too. Parsing takes a whole line and raises an exception for text it does not know.
 */
#include "sampler/buslayout.h"

#include "foundation/ustring.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace QX {

using ZEZuvu::AudioPlugin;
using ZEZuvu::BusMode;

// Index 0 holds the inputs, 1 the outputs and 2 the effect buses; the text functions below rely on
// this order.
AudioPlugin::Busses const& bus_layout() {
    static const AudioPlugin::Busses busses = [] {
        AudioPlugin::Busses b;
        b[0].emplace_back("In 1", BusMode::Stereo, AudioPlugin::BusModes{BusMode::Stereo});
        for (int i = 1; i <= kOutputBuses; ++i) {
            AudioPlugin::BusModes modes{BusMode::Stereo};
            // Outputs from 5 up may also be mono, in line with "M 1" being read as Out 5 below.
            if (i > 4) modes.insert(BusMode::Mono);
            b[1].emplace_back("Out " + std::to_string(i), BusMode::Stereo, modes);
        }
        for (int i = 1; i <= kEffectBuses; ++i)
            b[2].emplace_back("FX " + std::to_string(i), BusMode::Stereo, AudioPlugin::BusModes{BusMode::Stereo});
        return b;
    }();
    return busses;
}

namespace {

// Fixed character tests, which unlike isspace depend neither on the locale nor on the sign of
// char.
bool busSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool busDigit(char c) { return c >= '0' && c <= '9'; }

// A hand scanner over one line; every read either advances or fails.
struct BusScanner {
    std::string_view s;
    std::size_t i = 0;
    bool done() const { return i == s.size(); }
    // A mismatch leaves the position where it was, so alternatives can be tried in turn.
    bool word(std::string_view w) {
        if (s.substr(i, w.size()) != w) return false;
        i += w.size();
        return true;
    }
    bool space() {
        if (i < s.size() && busSpace(s[i])) return ++i, true;
        return false;
    }
    // One or more digits; the value saturates, so long numbers stay out of range.
    bool number(long& v) {
        const std::size_t start = i;
        v = 0;
        while (i < s.size() && busDigit(s[i])) {
            // The value stops growing once it reaches 1000000 while the digits are still consumed:
            // 12345678901 ends as 1234567, so no length overflows.
            if (v < 1000000) v = v * 10 + (s[i] - '0');
            ++i;
        }
        return i > start;
    }
};

[[noreturn]] void refuseSend(std::string const& line) { throw std::invalid_argument(line); }

// "(M|S|Out)\s(\d+)(\s?\+\s?\d+)?" as a whole line.
bool outputText(std::string const& line, int& value) {
    // False means the text has another form; a known form with a number out of range raises at
    // once.
    BusScanner sc{line};
    int kind = 0;
    if (sc.word("Out")) kind = 0;
    else if (sc.word("M")) kind = 1;
    else if (sc.word("S")) kind = 2;
    else return false;
    long n = 0;
    if (!sc.space() || !sc.number(n)) return false;
    if (!sc.done()) {
        sc.space();
        long ignored = 0;
        if (!sc.word("+")) return false;
        sc.space();
        if (!sc.number(ignored) || !sc.done()) return false;
    }
    // "Out 3" gives 2, "M 1" gives 4, and "S 3+4" gives 3 / 2 = 1, the second pair. The number
    // after the plus must be there but does not affect the result.
    const long v = kind == 0 ? n - 1 : kind == 1 ? n + 3 : n / 2;
    if (v < 0 || v >= kOutputBuses) refuseSend(line);
    value = int(v);
    return true;
}

// "FX\s?(\d)" as a whole line.
bool effectText(std::string const& line, int& value) {
    BusScanner sc{line};
    if (!sc.word("FX")) return false;
    sc.space();
    // Takes exactly one digit: "FX 2" gives kOutputBuses + 1, while in "FX 12" the second digit is
    // left over and the form is rejected.
    if (sc.done() || !busDigit(line[sc.i])) return false;
    const int n = line[sc.i++] - '0';
    if (!sc.done()) return false;
    if (n < 1 || n > kEffectBuses) refuseSend(line);
    value = kOutputBuses + n - 1;
    return true;
}

// Bus names contain spaces, so a formatted read would cut "Out 1" after "Out". Leading blanks are
// kept and count in the comparison.
std::string restOfLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

// A negative number stands for no destination. The effect buses follow the outputs, so
// kOutputBuses itself gives "FX 1".
std::string send_text(int destination) {
    if (destination < 0) return "--";
    if (destination < kOutputBuses) return bus_layout()[1][std::size_t(destination)].name;
    if (destination < kDestinations) return bus_layout()[2][std::size_t(destination - kOutputBuses)].name;
    throw std::out_of_range("Invalid destination " + std::to_string(destination));
}

int parse_send(std::string const& line) {
    if (line == "(ch)" || line == "--") return kNoDestination;
    int v = 0;
    if (outputText(line, v) || effectText(line, v)) return v;
    refuseSend(line);
}

std::string fx_bus_text(int bus) {
    if (bus < 0 || bus >= kEffectBuses) throw std::out_of_range("Invalid effect bus " + std::to_string(bus));
    return send_text(kOutputBuses + bus);
}

int parse_fx_bus(std::string const& line) {
    // An output parses to less than kOutputBuses and turns negative here, so the range check
    // refuses it.
    const int v = parse_send(line) - kOutputBuses;
    if (v < 0 || v >= kEffectBuses) refuseSend(line);
    return v;
}

std::string bus_text(int bus) {
    if (bus >= 0 && bus < kInputBuses) return bus_layout()[0][std::size_t(bus)].name;
    if (bus >= kInputBuses && bus < kInputBuses + kDestinations) return send_text(bus - kInputBuses);
    throw std::out_of_range("Invalid bus " + std::to_string(bus));
}

int parse_bus(std::string const& line) {
    auto const& inputs = bus_layout()[0];
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].name == line) return int(i);
    // "--" is no bus at all, not the first input.
    try {
        // The refusal is swallowed so that unknown text leaves this function as bad_lexical_cast.
        const int send = parse_send(line);
        if (send >= 0) return kInputBuses + send;
    } catch (std::invalid_argument const&) {
    }
    throw KRLib::bad_lexical_cast(line);
}

// Stands in the order of rr_source_table, because parse_rr_source compares both lists at the same
// index.
const std::array<std::string_view, 4> short_rr_names{"-", "G", "P", "M"};

RRSource parse_rr_source(std::string const& line) {
    auto const& table = rr_source_table();
    // Ends with the shorter list. The result is the table's value at i, not i itself.
    for (std::size_t i = 0; i < table.values.size() && i < short_rr_names.size(); ++i)
        if (line == table.names[i] || line == short_rr_names[i]) return RRSource(table.values[i]);
    throw std::invalid_argument(line);
}

std::ostream& operator<<(std::ostream& out, RRSource source) {
    auto const& table = rr_source_table();
    return out << table.name(table.position(int(source)));
}

std::istream& operator>>(std::istream& in, RRSource& source) {
    // Unknown text raises instead of setting failbit, and `source` then keeps its value.
    source = parse_rr_source(restOfLine(in));
    return in;
}

void send_traits::write(std::ostream& out, int v) { out << send_text(v); }
// Reads to the end of the line, so nothing else may follow the text there.
void send_traits::read(std::istream& in, int& v) { v = parse_send(restOfLine(in)); }
void fx_bus_traits::write(std::ostream& out, int v) { out << fx_bus_text(v); }
void fx_bus_traits::read(std::istream& in, int& v) { v = parse_fx_bus(restOfLine(in)); }
void bus_traits::write(std::ostream& out, int v) { out << bus_text(v); }
void bus_traits::read(std::istream& in, int& v) { v = parse_bus(restOfLine(in)); }

} // namespace QX
