#pragma once
// Text forms of the model's signed small settings (transpositions and
// tunings). They read and write the signed number itself: a velocity's
// traits would turn every negative value into 0.
#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

#include "plugin/param.h"

namespace QX {

struct signed_traits {
    template <typename T>
    static void write(std::ostream& out, T v) {
        out << int(v);
    }
    // Wide input is limited to the type before it narrows, so it cannot wrap.
    template <typename T>
    static void read(std::istream& in, T& v) {
        long long i = 0;
        if (in >> i)
            v = T(std::clamp<long long>(i, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
};

using Semitones = ZEZuvu::Param<std::int8_t, signed_traits, ZEZuvu::simple_bounds<std::int8_t, -127, 127, 0>>;
using Cents = ZEZuvu::Param<std::int8_t, signed_traits, ZEZuvu::simple_bounds<std::int8_t, -50, 50, 0>>;
using CentsPerKey = ZEZuvu::Param<int, signed_traits, ZEZuvu::simple_bounds<int, -1200, 1200, 0>>;

} // namespace QX
