/*
 * Checks, writes and reads the number of an assignable host parameter, so that an AutoParam holds
 * 0 to 127 however it was made.
 */
#include "sampler/autoparam.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace QX {

AutoParam::AutoParam(int number) : number_(number) {
    if (number < 0 || number >= Count)
        throw std::out_of_range("Automation parameter outside 0..127: " + std::to_string(number));
}

std::ostream& operator<<(std::ostream& out, AutoParam p) { return out << p.value(); }

std::istream& operator>>(std::istream& in, AutoParam& p) {
    std::string word;
    if (!(in >> word)) return in;
    if (word == "Param" && !(in >> word)) return in;
    const char* first = word.data();
    const char* last = first + word.size();
    // from_chars accepts a minus sign but no plus, so a plus is skipped by hand.
    if (first != last && *first == '+') ++first;
    long long v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    // Overflow sets ec, so a very long number is refused just as 128 is.
    if (ec != std::errc() || end == first || v < 0 || v >= AutoParam::Count) {
        in.setstate(std::ios::failbit);
        return in;
    }
    p = AutoParam(int(v));
    return in;
}

} // namespace QX
