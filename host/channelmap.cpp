/*
 * Fills the card's channels one after another, choosing for each between a mix of the bus, a copy
 * of one plane and silence. `at` shifts only the card's side; the bus is read from its frame 0.
 */
#include "host/channelmap.h"

#include <algorithm>

namespace qxhost {

void mapChannels(float const* const* bus, unsigned busChannels, float* const* card, unsigned cardChannels,
                 std::uint32_t at, std::uint32_t frames) noexcept {
    for (unsigned c = 0; c < cardChannels; ++c) {
        float* to = card[c] + at;
        if (cardChannels == 1 && busChannels > 1) {
            // The mix is an average: 0.5 and 1.0 give 0.75, so full-scale channels do not add up
            // past full scale.
            const float share = 1.0f / float(busChannels);
            for (std::uint32_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (unsigned b = 0; b < busChannels; ++b) sum += bus[b][i];
                to[i] = sum * share;
            }
        } else if (c < busChannels || busChannels == 1) {
            float const* from = bus[busChannels == 1 ? 0 : c];
            std::copy(from, from + frames, to);
        } else {
            std::fill(to, to + frames, 0.0f);
        }
    }
}

} // namespace qxhost
