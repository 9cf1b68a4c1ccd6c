// The instance's buses and the texts of destinations, effect buses and buses.
#include "sampler/buslayout.h"

#include "foundation/ustring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace QX;
using ZEZuvu::BusMode;

// The three lists hold the inputs, the outputs and the effect buses, in that order.
TEST(BusLayout, OneStereoInputTwelveOutputsSixEffectBuses) {
    auto const& b = bus_layout();
    ASSERT_EQ(b[0].size(), 1u);
    EXPECT_EQ(b[0][0].name, "In 1");
    ASSERT_EQ(b[1].size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(b[1][i].name, "Out " + std::to_string(i + 1));
        EXPECT_EQ(b[1][i].mode, BusMode::Stereo);
        // The first four outputs are stereo only. Index 4, named "Out 5", is the first that may
        // also run mono, which is why the mono names below start there.
        EXPECT_EQ(b[1][i].supported.contains(BusMode::Mono), i >= 4) << i;
    }
    ASSERT_EQ(b[2].size(), 6u);
    EXPECT_EQ(b[2][5].name, "FX 6");
    EXPECT_FALSE(b[2][5].supported.contains(BusMode::Mono));
}

// A send is one number: -1 for no destination, 0 to 11 for the outputs, 12 to 17 for the effect
// buses. A stereo pair counts by its first channel, so "S 7+8" is (7 - 1) / 2 = 3, and a mono name
// starts after the four stereo outputs, so "M 8" is 4 + 7 = 11.
TEST(BusLayout, SendTextsReadAndWrite) {
    struct Case {
        const char* text;
        // Refusal needs a value of its own, because -1 is a proper result for "--" and "(ch)".
        int value; // -2: refused
    } cases[] = {
        {"Out 1", 0},   {"Out 12", 11}, {"Out 13", -2}, {"Out 0", -2},   {"S 1+2", 0},     {"S 3+4", 1},
        {"S 7+8", 3},   {"S 1 + 2", 0}, {"M 1", 4},     {"M 8", 11},     {"M 9", -2},      {"FX1", 12},
        {"FX 1", 12},   {"FX6", 17},    {"FX 7", -2},   {"FX 0", -2},    {"FX 10", -2},    {"--", -1},
        {"(ch)", -1},   {"Out1", -2},   {"out 1", -2},  {"Out 1 ", -2},  {"", -2},         {"Out 99999999999999", -2},
    };
    for (auto const& c : cases) {
        if (c.value == -2) {
            try {
                parse_send(c.text);
                ADD_FAILURE() << c.text;
            } catch (std::invalid_argument const& e) {
                // The exception's message has to be the refused text itself, with nothing added.
                EXPECT_EQ(std::string(e.what()), c.text);
            }
        } else {
            EXPECT_EQ(parse_send(c.text), c.value) << c.text;
        }
    }
    EXPECT_EQ(send_text(-1), "--");
    EXPECT_EQ(send_text(11), "Out 12");
    EXPECT_EQ(send_text(12), "FX 1");
    // The last send is 12 + 5 = 17, so 18 is the first number without a text.
    EXPECT_THROW(send_text(18), std::out_of_range);
}

// Effect buses count from 0 here, so "FX 1" is 0, while the same text is 12 as a send and 13 as a
// bus.
TEST(BusLayout, EffectBusAndBusTexts) {
    EXPECT_EQ(parse_fx_bus("FX 1"), 0);
    EXPECT_EQ(parse_fx_bus("FX6"), 5);
    EXPECT_THROW(parse_fx_bus("Out 1"), std::invalid_argument);
    EXPECT_THROW(parse_fx_bus("--"), std::invalid_argument);
    EXPECT_EQ(fx_bus_text(5), "FX 6");
    EXPECT_THROW(fx_bus_text(6), std::out_of_range);

    // Bus numbers run through all three lists: the input is 0, the outputs are 1 to 12 and the
    // effect buses 13 to 18. An output or effect bus is thus one higher than its send number.
    EXPECT_EQ(parse_bus("In 1"), 0);
    EXPECT_EQ(parse_bus("Out 1"), 1);
    EXPECT_EQ(parse_bus("FX 1"), 13);
    // An unknown bus name throws another exception type than an unknown send does.
    EXPECT_THROW(parse_bus("In 2"), KRLib::bad_lexical_cast);
    EXPECT_THROW(parse_bus("--"), KRLib::bad_lexical_cast);
    EXPECT_EQ(bus_text(0), "In 1");
    EXPECT_EQ(bus_text(18), "FX 6");
    EXPECT_THROW(bus_text(19), std::out_of_range);
    EXPECT_THROW(bus_text(-1), std::out_of_range);
}

// The match is exact: a lower-case name or a trailing space is refused.
TEST(BusLayout, RoundRobinSourcesReadByNameOrShortName) {
    struct Case {
        const char* text;
        int value; // -1: refused
    } cases[] = {{"Default", 0}, {"-", 0}, {"G", 1}, {"Group", 1}, {"Program", 2}, {"P", 2},
                 {"MIDI", 3},    {"M", 3}, {"group", -1}, {"", -1}, {"G ", -1}};
    for (auto const& c : cases) {
        if (c.value < 0)
            EXPECT_THROW(parse_rr_source(c.text), std::invalid_argument) << c.text;
        else
            EXPECT_EQ(int(parse_rr_source(c.text)), c.value) << c.text;
    }
    std::ostringstream out;
    // Writing uses the long name, also for a source that can be read by its short one.
    out << RRSource::Program;
    EXPECT_EQ(out.str(), "Program");
}
