#pragma once
// Mute and solo of a group or a program slot.
#include <cstdint>

namespace QX {

struct Soloable {
    // "false", "true", or muted because another item is soloed ("by-solo").
    enum class Muted : std::uint8_t { False = 0, True = 1, BySolo = 2 };
    Muted muted = Muted::False;
    bool solo = false;
    bool operator==(const Soloable&) const = default;

    // Muted by the user or by another item's solo.
    bool mute() const noexcept { return muted != Muted::False; }
    // A user's mute; switching it off also ends a mute by solo.
    void mute(bool on) noexcept { muted = on ? Muted::True : Muted::False; }
};

// Soloes or un-soloes one item among its siblings (`items` holds
// references to them, the item among them): while any item is soloed, the
// others that are not muted are muted by solo; when the last solo ends,
// the mutes by solo end too. A user's mute is never touched.
template <class Items>
void solo_in_group(Soloable& item, Items const& items, bool on) {
    if (item.solo == on) return;
    item.solo = on;
    if (on) item.muted = Soloable::Muted::False;
    bool any = false;
    for (auto const& other : items) any = any || other->solo;
    for (auto const& other : items) {
        Soloable& s = *other;
        if (any) {
            if (!s.solo && s.muted == Soloable::Muted::False) s.muted = Soloable::Muted::BySolo;
        } else if (s.muted == Soloable::Muted::BySolo) {
            s.muted = Soloable::Muted::False;
        }
    }
}

} // namespace QX
