#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sampler/formats/uniquenames.h"

namespace {

// Each case: the names the list holds, then the names asked for in turn
// with the names they get.
struct Case {
    std::vector<std::string> held;
    std::vector<std::pair<std::string, std::string>> asked;
};

TEST(UniqueNames, TakenNamesAreNumberedOnAndFreeOnesKept) {
    const Case cases[] = {
        {{}, {{"Piano", "Piano"}, {"Piano", "Piano (1)"}, {"Piano", "Piano (2)"}, {"Piano (1)", "Piano (3)"}}},
        {{"Pad", "Pad (2)"}, {{"Pad", "Pad (1)"}, {"Pad", "Pad (3)"}, {"Pad (9)", "Pad (9)"}, {"Pad (9)", "Pad (10)"}}},
        {{"Bass (1)"}, {{"Bass", "Bass"}, {"Bass", "Bass (2)"}, {"Bass (1)", "Bass (3)"}}},
        // Only a number in parentheses after a space counts as a number.
        {{"Kit(1)", "Kit (x)", "()"}, {{"Kit(1)", "Kit(1) (1)"}, {"Kit (x)", "Kit (x) (1)"}, {"()", "() (1)"}}},
        {{""}, {{"", " (1)"}, {"", " (2)"}}},
    };
    for (const Case& c : cases) {
        QX::UniqueNames names;
        for (const std::string& h : c.held) names.add(h);
        for (const auto& [asked, given] : c.asked) {
            EXPECT_EQ(names.take(asked), given) << asked;
            EXPECT_TRUE(names.contains(given));
        }
    }
}

TEST(UniqueNames, HundredsOfOneNameCountOn) {
    QX::UniqueNames names;
    EXPECT_EQ(names.take("Strings"), "Strings");
    for (int i = 1; i <= 500; ++i) ASSERT_EQ(names.take("Strings"), "Strings (" + std::to_string(i) + ")");
    names.add("Strings (502)");
    EXPECT_EQ(names.take("Strings"), "Strings (501)");
    EXPECT_EQ(names.take("Strings"), "Strings (503)");
}

} // namespace
