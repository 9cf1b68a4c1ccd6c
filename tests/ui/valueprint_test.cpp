// Printing values: a value prints what it holds; a held type with no
// printing of its own prints nothing instead of turning into a value again;
// transfer actions print by name, alone or held.
#include "ui/transfer.h"
#include "ui/value.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace KRUi;

namespace valueprint_test {
struct Unprintable {
    int n = 0;
    bool operator==(Unprintable const&) const = default;
};

template <class T>
std::string streamed(T const& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}
} // namespace valueprint_test

using namespace valueprint_test;

static_assert(!detail::printable<Unprintable>, "a value must not be its own content's printing");
static_assert(detail::printable<Value>);

TEST(ValuePrint, TransferActionsPrintByName) {
    struct Case {
        Transfer action;
        char const* text;
    };
    Case const cases[] = {{Transfer::None, "none"}, {Transfer::Copy, "copy"}, {Transfer::Move, "move"},
                          {Transfer::Link, "link"}, {Transfer(9), "Transfer 9"}};
    for (auto const& c : cases) {
        EXPECT_EQ(streamed(c.action), c.text);
        EXPECT_EQ(streamed(Value(c.action)), c.text);
        EXPECT_EQ(Value(c.action).text(), c.text);
        // What a failed assertion shows.
        EXPECT_EQ(testing::PrintToString(c.action), c.text);
    }
}

TEST(ValuePrint, HeldValuesWithoutPrintingPrintNothing) {
    struct Case {
        Value value;
        char const* text;
    };
    Case const cases[] = {{Value(Unprintable{4}), ""}, {Value(), ""}, {Value(42), "42"}, {Value("kick"), "kick"}};
    for (auto const& c : cases) {
        EXPECT_EQ(streamed(c.value), c.text);
        EXPECT_EQ(c.value.text(), c.text);
    }
}
