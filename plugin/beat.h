#pragma once
// Tempo-synced note lengths: a musical length turned into a rate or a
// duration at a tempo.
#include <array>
#include <cstdint>
#include <string_view>

#include "plugin/settingsepoch.h"

namespace ZEZuvu {

struct BeatTraits {
    enum Type : std::uint8_t { Dotted = 0, Straight = 1, Triplet = 2 };
    struct Info {
        float factor; // cycles per second per beat-per-minute
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint8_t length; // own index in the table
        Type type;
        std::string_view name;
    };
    static constexpr std::size_t Count = 46;
    static constexpr std::uint8_t Unsynced = 45; // "--"
    static std::array<Info, Count> const& table();
};

// Index orders over the table: ascending 0..44 without "--" (LFOs,
// arpeggiator, modulation effects) and descending 45..0 with "--" first
// (the delay, where "--" means not synchronised).
struct BeatAscending {
    static constexpr std::size_t size = 45;
    static constexpr std::uint8_t at(std::size_t i) { return std::uint8_t(i); }
};
struct BeatDescending {
    static constexpr std::size_t size = 46;
    static constexpr std::uint8_t at(std::size_t i) { return std::uint8_t(45 - i); }
};

namespace detail {
std::uint8_t find_beat(unsigned numerator, unsigned denominator, BeatTraits::Type type, std::uint8_t const* order,
                       std::size_t count);
}

template <typename Index>
class _Beat {
public:
    using Length = std::uint8_t;
    _Beat() : length_(Index::at(0)) {}
    explicit _Beat(Length length) : length_(length) {}
    _Beat(unsigned numerator, unsigned denominator, BeatTraits::Type type)
        : length_(detail::find_beat(numerator, denominator, type, order().data(), Index::size)) {}
    _Beat(_Beat const&) = default;
    _Beat& operator=(_Beat const& o) noexcept {
        SettingsEpoch::store(length_, o.length_);
        return *this;
    }

    BeatTraits::Info const& beat() const { return BeatTraits::table()[length_]; }
    Length length() const { return length_; }
    double hz(double tempo) const { return double(beat().factor) * tempo; }
    double cpq() const { return double(beat().factor) * 60; }
    double s(double tempo) const {
        double p = double(beat().factor) * tempo;
        return p == 0 ? 0 : 1 / p;
    }

    // Display names in this index order.
    static std::string_view name(std::size_t position) { return BeatTraits::table()[Index::at(position)].name; }
    static constexpr std::size_t size() { return Index::size; }

    bool operator==(_Beat const&) const = default;

private:
    static std::array<std::uint8_t, Index::size> const& order() {
        static const auto o = [] {
            std::array<std::uint8_t, Index::size> a{};
            for (std::size_t i = 0; i < Index::size; ++i) a[i] = Index::at(i);
            return a;
        }();
        return o;
    }
    Length length_;
};

using Beat = _Beat<BeatAscending>;
using SyncBeat = _Beat<BeatDescending>;

} // namespace ZEZuvu
