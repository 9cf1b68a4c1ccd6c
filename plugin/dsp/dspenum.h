#pragma once
// Enumeration tables of the filters and modulators: contiguous values 0..N-1
// with their display and file names.
#include "plugin/enumnames.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace ZEZuvu::detail {

template <std::size_t N>
constexpr std::array<int, N> dsp_enum_values() {
    std::array<int, N> v{};
    for (std::size_t i = 0; i < N; ++i) v[i] = int(i);
    return v;
}

} // namespace ZEZuvu::detail

// Defines `EnumTable const& fn()` over the listed names.
#define QX_DSP_ENUM_TABLE(fn, ...)                                                                                    \
    ::ZEZuvu::EnumTable const& fn() {                                                                                 \
        static constexpr std::string_view names[] = {__VA_ARGS__};                                                   \
        static constexpr auto values = ::ZEZuvu::detail::dsp_enum_values<std::size(names)>();                         \
        static const ::ZEZuvu::EnumTable table{values, names, "Could not match input: "};                            \
        return table;                                                                                                 \
    }
