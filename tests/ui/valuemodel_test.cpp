/*
 * Checks the value container, the models that read and store such values, and the bytes a model's
 * value is saved as. Values compare by type and content; a setter given another type converts
 * through the text form. Many models here refer to a local variable, so a test sets the model and
 * reads the variable. Recorder keeps the new and previous text of each change event, so tests can
 * count notifications as well as check them.
 */
#include "ui/modelstate.h"
#include "ui/value.h"
#include "ui/valuemodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KRUi;

namespace valuemodel_test {

// The listener holds this, so a Recorder must stay where it was built. seen is declared before
// reg, so it exists before the listener is added and outlives reg.
struct Recorder {
    std::vector<std::pair<std::string, std::string>> seen; // new, previous
    KRLib::notification_registration reg;
    explicit Recorder(ValueModel& m)
        : reg(m.addChangeListener([this](ValueModelEvent const& e) { seen.emplace_back(e.value->text(), e.previous.text()); })) {}
};

// Two strings are too large to sit inside a Value; the equality and printing let it be compared
// and turned into text.
struct Big {
    std::string a, b;
    bool operator==(Big const&) const = default;
};
std::ostream& operator<<(std::ostream& o, Big const& b) { return o << b.a << '/' << b.b; }

} // namespace valuemodel_test

using namespace valuemodel_test;

TEST(Value, SmallValuesLiveInPlaceAndLargeOnesOnTheHeap) {
    EXPECT_TRUE(Value(5ll).inPlace());
    EXPECT_TRUE(Value(true).inPlace());
    EXPECT_FALSE(Value(std::string("text")).inPlace());
    EXPECT_FALSE(Value(Big{"x", "y"}).inPlace());
    EXPECT_TRUE(Value().empty());
}

TEST(Value, CopiesAndMovesKeepTheContent) {
    Value const big(Big{"left", "right"});
    Value copy = big;
    EXPECT_EQ(copy, big);
    // A move leaves the source empty. The long long below repeats it for a value held in place,
    // then changes to heap storage when big is assigned.
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.text(), "left/right");
    Value n(7ll);
    Value m = std::move(n);
    EXPECT_EQ(*m.get<long long>(), 7);
    m = big;
    EXPECT_EQ(m, big);
}

TEST(Value, EqualityNeedsTheSameTypeAndValue) {
    long long n = 42;
    long long& ref = n;
    EXPECT_EQ(Value(ref), Value(42ll));
    EXPECT_NE(Value(42ll), Value(42));
    EXPECT_NE(Value(5ll), Value("5"));
    EXPECT_EQ(Value(), Value());
    EXPECT_NE(Value(), Value(0ll));
    EXPECT_EQ(Value(true).text(), "1");
}

TEST(Value, UnpackConvertsThroughTheTextForm) {
    EXPECT_EQ(detail::unpack<long long>(Value("0x10")), 16);
    EXPECT_EQ(detail::unpack<long long>(Value(12ll)), 12);
    EXPECT_EQ(detail::unpack<std::string>(Value(12ll)), "12");
    EXPECT_EQ(detail::unpack<bool>(Value("true")), true);
    EXPECT_THROW(detail::unpack<long long>(Value("abc")), KRLib::bad_lexical_cast);
}

TEST(ValueModel, NotifiesOnlyRealChanges) {
    SimpleModel<Value> m(Value("5"));
    Recorder r(m);
    m.value(Value("5"));
    EXPECT_TRUE(r.seen.empty());
    m.value(Value(5ll)); // same text, another type
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0], (std::pair<std::string, std::string>("5", "5")));
    // Sends an event without any change; its previous value is empty, so the text is empty too.
    m.sendValue();
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[1].second, "");
}

TEST(NumberModel, ClampingSetterStoresTheLimitOnce) {
    long long stored = 0;
    NumberModelImpl<long long&> m(stored, 0, 127, 64);
    Recorder r(m);
    m.typeValue(1000);
    EXPECT_EQ(stored, 127);
    // 200 is clamped to 127, which is already stored, so no second event follows the one from
    // 1000.
    m.typeValue(200);
    EXPECT_EQ(r.seen.size(), 1u);
    m.value(Value("0x10"));
    EXPECT_EQ(stored, 16);
    // A leading zero means octal: 010 is 8, not 10.
    m.value(Value("010"));
    EXPECT_EQ(stored, 8);
    m.value(Value(500ll)); // the plain setter does not clamp
    EXPECT_EQ(stored, 500);
    EXPECT_THROW(m.value(Value("many")), KRLib::bad_lexical_cast);
    // The default as a Value is a plain zero; the 64 from the constructor comes back through
    // defaultTypeValue.
    EXPECT_EQ(m.defaultValue(), Value(0ll));
    EXPECT_EQ(m.defaultTypeValue(), 64);
}

TEST(NumberModel, BooleanAccessorStoresNonZeroAsTrue) {
    bool flag = false;
    NumberModelImpl<bool&> m(flag, 0, 1, 0);
    m.typeValue(1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(m.value(), Value(true));
    EXPECT_EQ(m.defaultValue(), Value(false));
}

TEST(NumberModel, InvertedRangeClampsToMinimumThenMaximum) {
    long long n = 0;
    // The first limit that applies wins. 5 is below the minimum 10 and becomes 10, although the
    // maximum is 0; 20 passes the minimum, exceeds 0 and becomes 0.
    NumberModelImpl<long long&> m(n, 10, 0, 0);
    m.typeValue(5);
    EXPECT_EQ(n, 10);
    m.typeValue(20);
    EXPECT_EQ(n, 0);
}

TEST(SimpleModel, AccessorsAndReadOnlyBindings) {
    int calls = 0;
    std::string name = "a";
    auto m = wrap_get_set([&] { return name; }, [&](std::string s) { ++calls, name = std::move(s); });
    m->value(Value("b"));
    EXPECT_EQ(name, "b");
    EXPECT_EQ(calls, 1);

    long long cell = 3;
    auto n = wrap_ref([&]() -> long long& { return cell; }, 0, 10, 0);
    n->typeValue(7);
    EXPECT_EQ(cell, 7);

    std::string const fixed = "x";
    SimpleModel<std::string const&> ro(fixed);
    EXPECT_THROW(ro.value(Value("y")), std::runtime_error);
    ref_call_wrapper<std::function<long long&()>, readonly_op> w{[&]() -> long long& { return cell; }};
    SimpleModel<decltype(w)> ro2(w);
    try {
        ro2.value(Value(1ll));
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "read-only value");
    }
}

TEST(ProxyNumberModel, ReportsChangesOnceFromEitherSide) {
    long long n = 0;
    auto inner = std::make_shared<NumberModelImpl<long long&>>(n, 0, 100, 0);
    ProxyNumberModel proxy(inner);
    Recorder r(proxy);
    // Through the inner model the event carries the new value as the previous one too; a change
    // made on the proxy reports the real previous value, 40.
    inner->typeValue(40);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0], (std::pair<std::string, std::string>("40", "40")));
    proxy.typeValue(60);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[1], (std::pair<std::string, std::string>("60", "40")));
    EXPECT_EQ(n, 60);
    // Events follow the move: r, registered on the old proxy, stays at two while r2 hears the
    // inner change.
    ProxyNumberModel moved(std::move(proxy));
    Recorder r2(moved);
    inner->typeValue(10);
    EXPECT_EQ(r2.seen.size(), 1u);
    EXPECT_EQ(r.seen.size(), 2u);
}

TEST(RemappedNumberModel, ShowsTheWrappedValueThroughACube) {
    long long n = 0;
    auto inner = std::make_shared<NumberModelImpl<long long&>>(n, 0, 1000, 0);
    RemappedNumberModel<RemapWrapper<PowerCurve>> curve(inner, {{3.0}});
    curve.typeValue(500);
    EXPECT_EQ(n, 125);               // 1000 * 0.5^3
    // Reading inverts the curve: the cube root of 125/1000 is 0.5, so 500, give or take rounding.
    EXPECT_NEAR(curve.typeValue(), 500, 1);
    n = 1000;
    EXPECT_EQ(curve.typeValue(), 1000);
}

TEST(ModelState, BlobsRoundTripAndBadOnesAreIgnored) {
    long long n = -2;
    NumberModelImpl<long long&> num(n, -10, 10, 0);
    auto blob = save_model_state(static_cast<NumberModel const&>(num));
    ASSERT_TRUE(blob);
    EXPECT_EQ(*blob, (ModelState{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    n = 5;
    // A number takes eight bytes, low byte first; a blob of four leaves it as it was.
    restore_model_state(ModelState{1, 2, 3, 4}, static_cast<NumberModel&>(num));
    EXPECT_EQ(n, 5);
    restore_model_state(*blob, static_cast<NumberModel&>(num));
    EXPECT_EQ(n, -2);

    SimpleModel<Value> text(Value("hello"));
    auto tb = save_model_state(static_cast<ValueModel const&>(text));
    EXPECT_EQ(std::string(tb->begin(), tb->end()), "hello");
    bool flag = false;
    SimpleModel<bool&> b(flag);
    restore_model_state(ModelState{'m', 'a', 'y', 'b', 'e'}, static_cast<ValueModel&>(b));
    EXPECT_FALSE(flag);
    restore_model_state(ModelState{'1'}, static_cast<ValueModel&>(b));
    EXPECT_TRUE(flag);
}
