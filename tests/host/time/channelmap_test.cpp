// The output bus on a sound card of any channel count.
#include "host/channelmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ChannelMap, TheBusGoesOntoEveryKindOfCard) {
    // Two frames of each bus channel: channel c is (c + 1, 10 * (c + 1)).
    struct Case {
        char const* name;
        unsigned bus, card;
        std::vector<std::vector<float>> expected; // per card channel, after the two frames left as they were
    };
    std::vector<Case> const cases{
        {"stereo on stereo", 2, 2, {{1, 10}, {2, 20}}},
        {"stereo on mono: mixed down", 2, 1, {{1.5f, 15}}},
        {"mono on stereo: on both", 1, 2, {{1, 10}, {1, 10}}},
        {"stereo on a card of four: the rest silent", 2, 4, {{1, 10}, {2, 20}, {0, 0}, {0, 0}}},
        {"six on stereo: the first two", 6, 2, {{1, 10}, {2, 20}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> bus;
        std::vector<float const*> busPlanes;
        for (unsigned b = 0; b < c.bus; ++b) bus.push_back({float(b + 1), float(10 * (b + 1))});
        for (auto const& p : bus) busPlanes.push_back(p.data());
        // Frames go to the card from its third frame on; the first two stay.
        std::vector<std::vector<float>> card(c.card, std::vector<float>(4, -7));
        std::vector<float*> cardPlanes;
        for (auto& p : card) cardPlanes.push_back(p.data());
        qxhost::mapChannels(busPlanes.data(), c.bus, cardPlanes.data(), c.card, 2, 2);
        for (unsigned k = 0; k < c.card; ++k) {
            EXPECT_EQ(card[k][0], -7);
            EXPECT_EQ(card[k][1], -7);
            EXPECT_EQ(std::vector<float>(card[k].begin() + 2, card[k].end()), c.expected[k]) << "channel " << k;
        }
    }
}

} // namespace
