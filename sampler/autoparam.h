#pragma once
// The number of one host automation parameter: "5", or "Param 5" as older
// texts wrote it.
#include <cstdint>
#include <iosfwd>

namespace QX {

struct AutoParam {
    // The plug-in offers this many assignable host parameters.
    static constexpr int Count = 128;

    AutoParam() = default;
    // std::out_of_range outside 0..127.
    explicit AutoParam(int number);

    int value() const noexcept { return number_; }
    bool operator==(const AutoParam&) const = default;

private:
    int number_ = 0;
};

std::ostream& operator<<(std::ostream& out, AutoParam p);
// A number outside 0..127 is refused rather than cut to its low bits: the
// stream fails and the value is left unchanged.
std::istream& operator>>(std::istream& in, AutoParam& p);

} // namespace QX
