// Number models over typed and variant parameters: positions by parameter
// kind, values with the parameters' own text, setting from values, plain
// numbers and text, enumeration menus and the level meter's scale.
#include "plugin/uikit/paramvaluemodels.h"
#include "plugin/parameter.h"

#include <gtest/gtest.h>

#include <ratio>

using namespace ZEZuvu;
using namespace ZEZuvu::Uix;
using KRUi::Value;

namespace {

// Bounds are whole numbers here, and the default falls back to the lower bound, so Wide and Plain3
// start at 0 while Gain names 1 explicitly.
template <int Lo, int Hi, int Def = Lo>
using Ratios = RatioBounds<float, std::ratio<Lo>, std::ratio<Hi>, std::ratio<Def>>;

using Gain = Param<float, db_type, Ratios<0, 2, 1>>;
using Wide = Param<float, db_type, Ratios<0, 64>>;
using Level = Param<float, level_type, Ratios<-1, 1, 0>>;
using Plain3 = Param<float, plain_type, Ratios<0, 3>>;
using Cutoff = Param<float, freq_type, Ratios<20, 20000, 1000>>;
using Length = Time<Ratios<0, 100000, 10>>;
using Steps = Param<std::uint16_t, plain_type, simple_bounds<std::uint16_t, 0, 256, 16>>;
using Transpose = Param<std::int8_t, plain_type, simple_bounds<std::int8_t, -48, 48, 0>>;
using Switch = Param<bool, bool_traits, simple_bounds<bool, false, true, true>>;
using Velocity = Param<std::int8_t, midi_vel_traits, simple_bounds<std::int8_t, 0, 127, 0>>;
using Semitones = Param<std::int8_t, midi_vel_traits, simple_bounds<std::int8_t, -127, 127, 0>>;
using Key = Param<std::int8_t, MidiKeyTraits, simple_bounds<std::int8_t, 0, 127, 0>>;
using Knob = EnumParam<tables::knob_mode>;
using Scale = EnumParam<tables::keyscale>;

// The model is built on P&, so stores through it land in the caller's parameter. That parameter
// must outlive the returned model, which is why the tests declare parameters before their tables
// of models.
template <class P>
std::shared_ptr<KRUi::NumberModel> modelOf(P& p) {
    return std::make_shared<ParamModel<P&>>(p);
}

} // namespace

TEST(ParamModel, PositionsByParameterKind) {
    Gain gain(0.5f);
    Wide wide(32.f);
    Level level(0.5f);
    Plain3 plain(1.5f);
    Cutoff cutoff(440.f);
    Length length(1234.5f);
    Steps steps(std::uint16_t(100));
    Transpose transpose(std::int8_t(-12));
    Switch on(true);
    Knob knob(2);
    Scale scale(100);
    struct Case {
        char const* name;
        std::shared_ptr<KRUi::NumberModel> model;
        long long min, max, def, position;
    } const cases[] = {
        {"decibel 0..2: 50000 per unit", modelOf(gain), 0, 100000, 50000, 25000},
        {"decibel 0..64: 1562.5 per unit", modelOf(wide), 0, 100000, 0, 50000},
        {"level -1..1", modelOf(level), -5000, 5000, 0, 2500},
        {"plain 0..3", modelOf(plain), 0, 10000, 0, 5000},
        {"frequency: 100 per Hz", modelOf(cutoff), 2000, 2000000, 100000, 44000},
        {"time: 100 per ms", modelOf(length), 0, 10000000, 1000, 123450},
        {"unsigned integer", modelOf(steps), 0, 256, 16, 100},
        {"signed integer", modelOf(transpose), -48, 48, 0, -12},
        {"boolean", modelOf(on), 0, 1, 1, 1},
        {"enumeration: index in the list", modelOf(knob), 0, 2, 0, 2},
        {"enumeration with a negative list", modelOf(scale), 0, 10, 5, 8},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.model->minValue(), c.min);
        EXPECT_EQ(c.model->maxValue(), c.max);
        // The default comes from the parameter type's bounds and not from the current value: the
        // steps parameter holds 100 but reports 16.
        EXPECT_EQ(c.model->defaultTypeValue(), c.def);
        EXPECT_EQ(c.model->typeValue(), c.position);
    }
}

// Here typeValue0 is called directly, without the toolkit's clamping, so the limits seen are those
// of the parameter model itself. Numeric kinds clamp, whereas an enumeration index past the list
// throws.
TEST(ParamModel, PositionsStoreBackClampedToTheBounds) {
    Level level(0.f);
    ParamModel<Level&> lm(level);
    lm.typeValue0(-5000);
    EXPECT_FLOAT_EQ(level.value(), -1.f);
    lm.typeValue0(2500);
    EXPECT_FLOAT_EQ(level.value(), 0.5f);
    lm.typeValue0(99999);
    EXPECT_FLOAT_EQ(level.value(), 1.f);

    Steps steps;
    ParamModel<Steps&> sm(steps);
    // The limit has to be applied before narrowing to 16 bits: -3 wrapped first would be 65533 and
    // end up at 256 instead of 0.
    sm.typeValue0(-3);
    EXPECT_EQ(steps.value(), 0) << "an unsigned parameter compares as unsigned";
    sm.typeValue0(1000);
    EXPECT_EQ(steps.value(), 256);

    Scale scale(0);
    ParamModel<Scale&> em(scale);
    em.typeValue0(0);
    EXPECT_EQ(scale.value(), -400);
    try {
        // The list has 11 entries at positions 0 to 10, so 11 is the first index that must throw.
        em.typeValue0(11);
        FAIL() << "an index past the list was stored";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "array::at");
    }
    // The toolkit's setter clamps first and reports the change.
    int changes = 0;
    auto r = em.addChangeListener([&](KRUi::ValueModelEvent const&) { ++changes; });
    // 42 is clamped to the last position, 10, whose entry has the raw value 400. The change is
    // reported once although the requested number was not the one stored.
    em.typeValue(42);
    EXPECT_EQ(scale.value(), 400);
    EXPECT_EQ(changes, 1);
}

// A floating-point parameter stored from a position reads back at that
// position: a knob stepped one position on from where it stands moves
// there, rather than staying a position short.
TEST(ParamModel, EveryPositionStoredReadsBackTheSame) {
    // Seven scales are checked because each has its own steps per unit, and rounding that holds
    // for one can lose a position in another. Time has ten million positions, so its case samples
    // with a stride of 97.
    Gain gain;
    Wide wide;
    Level level;
    Plain3 plain;
    Cutoff cutoff;
    Length length;
    Gain variantGain;
    _VParamImpl<Gain, Gain&> variant(variantGain, "Gain");
    struct Case {
        char const* name;
        std::shared_ptr<KRUi::NumberModel> model;
        long long step; // every step-th position of the range, both ends included
    } const cases[] = {
        {"decibel 0..2", modelOf(gain), 1},      {"decibel 0..64", modelOf(wide), 1},
        {"level -1..1", modelOf(level), 1},      {"plain 0..3", modelOf(plain), 1},
        {"frequency", modelOf(cutoff), 1},       {"time", modelOf(length), 97},
        {"variant: 100 steps per unit", vparam_model(variant), 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        KRUi::NumberModel& m = *c.model;
        int wrong = 0;
        long long first = 0;
        // The stride is cut short at the maximum so that the upper end is tested too: for time,
        // 9999924 is followed by 10000000 and not by 10000021. Once at the maximum, p must step
        // past it, because the min would otherwise hold it there and the loop would not end.
        for (long long p = m.minValue(); p <= m.maxValue(); p = p == m.maxValue() ? p + 1 : std::min(p + c.step, m.maxValue())) {
            m.typeValue0(p);
            // Mismatches are counted and the first one is remembered, so a broken scale gives one
            // failure with its starting position instead of up to millions of messages.
            if (m.typeValue() != p && wrong++ == 0) first = p;
        }
        EXPECT_EQ(wrong, 0) << "first at position " << first;
    }
    // The loop left the level at its top position, so it is set back to 0 before stepping. One
    // step up and two down then cross zero, where rounding towards zero and rounding down differ.
    level = Level(0.f);
    ParamModel<Level&> stepped(level);
    stepped.typeValue(stepped.typeValue() + 1);
    EXPECT_EQ(stepped.typeValue(), 1);
    stepped.typeValue(stepped.typeValue() - 2);
    EXPECT_EQ(stepped.typeValue(), -1);
}

TEST(ParamModel, ValuesHoldTheParameterTypeWithItsText) {
    Gain gain(1.f);
    Switch on(false);
    Knob knob(1);
    ParamModel<Gain&> gm(gain);
    ParamModel<Switch&> bm(on);
    ParamModel<Knob&> km(knob);
    // The value carries the parameter type and not a bare float, which is how a gain of 1 can
    // print itself as "0 dB".
    EXPECT_TRUE(gm.value().holds<Gain>());
    EXPECT_EQ(gm.value().text(), "0 dB");
    EXPECT_EQ(gm.defaultValue(), Value(Gain(1.f)));
    EXPECT_NE(gm.value(), Value(1.f)) << "only a value of the same parameter type is equal";
    EXPECT_EQ(bm.value().text(), "false");
    EXPECT_EQ(bm.defaultValue().text(), "true");
    EXPECT_EQ(km.value().text(), "Circular");
    EXPECT_EQ(km.defaultValue().text(), "Host");
    // The current value is 400, so "Fixed" can only come from the default. It is the entry at
    // position 5, not the first in the list.
    Scale scale(400);
    EXPECT_EQ(ParamModel<Scale&>(scale).defaultValue().text(), "Fixed") << "the value 0 when listed";
}

// Rows in a table run in order on the same parameter, and rejected input is expected to leave what
// the row before it stored. Reordering or inserting rows therefore changes the expected texts.
TEST(ParamModel, SettingFromValuesPlainNumbersAndText) {
    struct Case {
        char const* name;
        Value input;
        char const* expected; // the parameter's text afterwards
    };
    {
        // Starting from false makes the first row a visible change, and the second row puts false
        // back so that reading the text "true" is visible as well.
        Switch on(false);
        ParamModel<Switch&> m(on);
        Case const cases[] = {
            {"the parameter type", Value(Switch(true)), "true"},
            {"the plain type", Value(false), "false"},
            {"text it reads", Value(std::string("true")), "true"},
            {"text it rejects keeps the value", Value(std::string("maybe")), "true"},
            {"an empty value keeps it too", Value(), "true"},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_NO_THROW(m.value0(c.input));
            EXPECT_EQ(m.value().text(), c.expected);
        }
    }
    {
        Steps steps;
        ParamModel<Steps&> m(steps);
        // 300 is an int while the parameter stores std::uint16_t, so it takes the route through
        // text: "300" is read and limited to the upper bound, 256.
        Case const cases[] = {
            {"a plain number of another type is read as text and clamped", Value(300), "256"},
            {"the plain type is clamped", Value(std::uint16_t(999)), "256"},
            {"text", Value(std::string("12")), "12"},
            {"garbage", Value(std::string("many")), "12"},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            m.value0(c.input);
            EXPECT_EQ(m.value().text(), c.expected);
        }
    }
    {
        // Typed numbers past a byte take the nearer end, not the byte they
        // wrap to ("8" typed after "127" is 1278).
        Velocity vel;
        // The three byte-sized kinds differ in range or text. Narrowing first would turn 200 into
        // -56 and velocity would show 0 instead of 127; 300 would become 44, which is in range and
        // would go unnoticed.
        ParamModel<Velocity&> v(vel);
        Semitones semis;
        ParamModel<Semitones&> t(semis);
        Key key;
        ParamModel<Key&> k(key);
        struct Typed {
            // A reference to the common base lets models of three parameter types share one table;
            // the models above must stay alive while it is used.
            KRUi::NumberModel& model;
            char const* text;
            char const* expected;
        } const cases[] = {
            {v, "99", "99"},    {v, "1278", "127"}, {v, "200", "127"},  {v, "300", "127"},
            {v, "-300", "0"},   {v, "-5", "0"},     {v, "soft", "0"},   {t, "300", "127"},
            {t, "-200", "-127"}, {t, "-12", "-12"}, {k, "200", "G9"},   {k, "C4", "C4"},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.text);
            c.model.value0(Value(std::string(c.text)));
            // "G9" is the text of key 127, the nearer end for 200. "soft" is not a number and
            // leaves the 0 stored by "-5".
            EXPECT_EQ(c.model.value().text(), c.expected);
        }
    }
    {
        // An enumeration has no nearer end to take: unlike the numbers above, 7 is ignored and not
        // clamped, and it does not throw as an out-of-range position does.
        Knob knob;
        ParamModel<Knob&> m(knob);
        Case const cases[] = {
            {"a name", Value(std::string("Linear")), "Linear"},
            {"a listed number", Value(1), "Circular"},
            {"an unlisted number is ignored", Value(7), "Circular"},
            {"an unknown name is ignored", Value(std::string("Spiral")), "Circular"},
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            m.value0(c.input);
            EXPECT_EQ(m.value().text(), c.expected);
        }
    }
}

// The model works through whatever accessor it is given: a call returning a reference, a getter
// and setter pair, a reference wrapper or an owned parameter. The same 5000 positions per unit
// apply to each, so 0.25 reads as 1250.
TEST(ParamModel, AccessThroughWrappersAndGetterSetterPairs) {
    Level a(0.25f), b(-0.5f);
    Level* target = &a;
    ParamModel<KRUi::ref_call_wrapper<std::function<Level&()>>> calls(
        KRUi::ref_call_wrapper<std::function<Level&()>>{[&]() -> Level& { return *target; }});
    EXPECT_EQ(calls.typeValue(), 1250);
    target = &b;
    EXPECT_EQ(calls.typeValue(), -2500) << "the call finds the parameter anew";
    // The store follows the redirected pointer too, so it changes b and leaves a at 0.25.
    calls.typeValue0(0);
    EXPECT_FLOAT_EQ(b.value(), 0.f);

    float field = 0.75f;
    int sets = 0;
    // The getter returns a temporary Level, so changing its result would be lost. A store has to
    // go through the setter, and the counter shows that it does so once per value set.
    auto pair = KRUi::make_get_set([&] { return Level(field); }, [&](Level l) { field = l.value(), ++sets; });
    ParamModel<decltype(pair)> gs(pair);
    EXPECT_EQ(gs.typeValue(), 3750);
    gs.value0(Value(Level(-1.f)));
    EXPECT_FLOAT_EQ(field, -1.f);
    EXPECT_EQ(sets, 1);

    ParamModel<std::reference_wrapper<Level>> wrapped(std::ref(a));
    wrapped.typeValue0(5000);
    EXPECT_FLOAT_EQ(a.value(), 1.f);

    // Without a reference in the type, the model keeps its own Level, so a temporary can be passed
    // in.
    ParamModel<Level> owned(Level(0.1f));
    EXPECT_EQ(owned.typeValue(), 500);
}

// An unlisted value has no position, so the model reports the list's length, 45, one past
// maxValue(). Code that uses typeValue() as an index into the list must check for this.
TEST(ParamModel, EnumerationsOutsideTheirListReportTheLength) {
    Beat beat(BeatTraits::Unsynced); // "--" is not in the ascending list
    ParamModel<Beat&> m(beat);
    EXPECT_EQ(m.typeValue(), 45);
    EXPECT_EQ(m.maxValue(), 44);
}

// A variant float has a flat 100 steps per unit whatever its range, so the same gain that spans 0
// to 100000 as a typed parameter spans 0 to 200 here. Storing 150 gives 1.5, which reads "3.5 dB".
TEST(VParamModel, PositionsFollowTheValuesAlternative) {
    Gain gain(0.5f);
    Transpose transpose(std::int8_t(-12));
    Switch on(true);
    _VParamImpl<Gain, Gain&> vg(gain, "Gain");
    _VParamImpl<Transpose, Transpose&> vt(transpose, "Transpose");
    _VParamImpl<Switch, Switch&> vb(on, "On");
    struct Case {
        char const* name;
        VParam& param;
        long long min, max, def, position, store;
        char const* after;
    } const cases[] = {
        {"float: times the steps per unit", vg, 0, 200, 100, 50, 150, "3.5 dB"},
        {"signed integer", vt, -48, 48, 0, -12, 7, "7"},
        {"boolean as unsigned byte", vb, 0, 1, 1, 1, 0, "false"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // One model type over VParam& serves the three kinds, so the scale is chosen at run time
        // from the alternative the parameter's value holds.
        VParamModelImpl<VParam&> m(c.param);
        EXPECT_EQ(m.minValue(), c.min);
        EXPECT_EQ(m.maxValue(), c.max);
        EXPECT_EQ(m.defaultTypeValue(), c.def);
        EXPECT_EQ(m.typeValue(), c.position);
        m.typeValue0(c.store);
        EXPECT_EQ(m.typeValue(), c.store);
        EXPECT_EQ(m.value().text(), c.after);
    }
}

TEST(VParamModel, ValuesNameTheParameterAndSetFromEveryForm) {
    Level a(0.f), b(0.5f);
    _VParamImpl<Level, Level&> va(a, "A"), vb(b, "B");
    VParamModelImpl<VParam&> ma(va), mb(vb);
    EXPECT_EQ(ma.value(), ma.value());
    EXPECT_NE(ma.value(), mb.value()) << "another parameter";
    // The default is a bare variant that names no parameter, unlike value(), and so compares equal
    // to a variant built by hand.
    EXPECT_TRUE(ma.defaultValue().holds<ValueVariant>());
    EXPECT_EQ(ma.defaultValue(), Value(ValueVariant(0.f)));

    ma.value0(mb.value());
    EXPECT_FLOAT_EQ(a.value(), 0.5f) << "takes the other parameter's value";
    // The type of the input decides its meaning: the 64-bit -100 is divided by 100 steps per unit
    // to give -1, while the variant 0.25 below is taken as the parameter's value itself.
    ma.value0(Value(std::int64_t(-100)));
    EXPECT_FLOAT_EQ(a.value(), -1.f) << "a 64-bit number is a position";
    ma.value0(Value(ValueVariant(0.25f)));
    EXPECT_FLOAT_EQ(a.value(), 0.25f);
    ma.value0(Value(std::string("-0.5")));
    EXPECT_FLOAT_EQ(a.value(), -0.5f) << "text through the parameter's reader";

    VParamModelImpl<_VParamImpl<Level>> owned(_VParamImpl<Level>(Level(1.f), "Own"));
    EXPECT_EQ(owned.typeValue(), 100);
}

TEST(EnumMenu, EntriesInListOrderWithRawTags) {
    auto model = std::make_shared<ParamModel<Scale>>(Scale(100));
    EnumMenu menu(model, Scale(), 8u, 0u);
    // The size is asserted, not just expected, because the lines below index up to entry 8.
    ASSERT_EQ(menu.entries.size(), 11u);
    EXPECT_EQ(menu.entries[0]->title(), "Inv * 4");
    // The tag is the raw enumeration value, not the position: the entry at position 0 carries
    // -400.
    EXPECT_EQ(menu.entries[0]->tag, -400);
    EXPECT_EQ(menu.entries[8]->title(), "Normal");
    EXPECT_EQ(menu.entry(model->value()), menu.entries[8].get());
}

// Menus fill column by column, but lengths should read across, so the list is dealt out over three
// columns. With 45 items a column has 15 rows, and slot 17 (column 1, row 2) shows entry 1 + 3 * 2
// = 7.
TEST(EnumMenu, LengthsComeInThreeColumns) {
    struct Case {
        char const* name;
        bool synced; // the list with "--" first
        std::size_t items;
    } const cases[] = {{"ascending lengths", false, 45}, {"lengths with --", true, 48}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> titles;
        // Beat and SyncBeat are different types, so the menu is built in two branches. Titles are
        // copied out because the menu ends with its branch.
        if (c.synced) {
            EnumMenu menu(std::make_shared<ParamModel<SyncBeat>>(SyncBeat()), SyncBeat(), 4u, 0u);
            for (auto const& e : menu.entries) titles.push_back(e->title());
        } else {
            EnumMenu menu(std::make_shared<ParamModel<Beat>>(Beat()), Beat(), 4u, 0u);
            for (auto const& e : menu.entries) titles.push_back(e->title());
        }
        ASSERT_EQ(titles.size(), c.items);
        std::size_t const column = c.items / 3;
        for (std::size_t col = 0; col < 3; ++col) {
            // With "--" in the list, each column repeats it in its top row, so 46 entries fill 48
            // slots. Row and entry both shift by one: column 1, row 2 shows entry 1 + 3 * 1 + 1 =
            // 5.
            std::size_t const first = c.synced ? 1 : 0;
            if (c.synced) {
                EXPECT_EQ(titles[col * column], "--");
            }
            for (std::size_t row = first; row < column; ++row) {
                std::size_t const entry = col + 3 * (row - first) + first;
                std::string const expected(c.synced ? SyncBeat::name(entry) : Beat::name(entry));
                EXPECT_EQ(titles[col * column + row], expected) << col << "/" << row;
            }
        }
    }
}

TEST(VURemap, GainsMapToTheMetersDecibelScale) {
    using R = VURemap<2>;
    // A gain of 2 is about 6.02 dB, held as the whole number 6. The meter thus spans 66 dB from
    // -60 to 6, and unity gain lands at 60 / 66 of 100000, or 90909.
    EXPECT_EQ(R::max_db, 6);
    struct Case {
        long long gain, meter;
    } const cases[] = {{50000, 90909}, {0, 0}, {50, 0}, {25000, 81786}};
    // Half gain is about -6.02 dB, giving 53.98 / 66 and, with the fraction dropped, 81786.
    // Position 50 is a gain of 0.001, exactly -60 dB, so it and silence both read 0.
    for (auto const& c : cases) EXPECT_EQ(R::from(c.gain), c.meter) << c.gain;
    // The way back is approximate because the meter position lost its fraction. The bottom maps to
    // the -60 dB gain, about 50, so silence does not survive a round trip.
    EXPECT_NEAR(double(R::to(90909)), 50000, 2);
    EXPECT_NEAR(double(R::to(0)), 50, 1) << "-60 dB";
    // Through the toolkit's remapped model: the meter reads the wrapped gain.
    Gain gain(0.5f);
    // Two conversions are chained: the parameter model turns 0.5 into position 25000, and the
    // remap turns that into 81786.
    KRUi::RemappedNumberModel<R> meter(std::make_shared<ParamModel<Gain&>>(gain), R{});
    EXPECT_EQ(meter.typeValue(), 81786);
}
