// Effect units: creation by type, lookup by index and name, clone and
// compare, and presets that keep their values through saving and loading.
#include "fx_support.h"
#include "plugin/dsp/bitcrusher.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZEZuvu;
using namespace ZEZuvu::FX;

namespace unit_test {

// Returns the message of the exception that f throws. A call that does not throw yields "no
// error", so a missing exception shows up as an ordinary text mismatch. Exceptions not derived
// from std::exception pass through.
std::string errorOf(auto&& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

TEST(Unit, TypesListNoneFirstThenByValue) {
    auto const& t = Unit::types();
    // The 22 effect types, 0 to 21, and the entry for none. That entry has the value 22 but is
    // listed first, so a position in this list is not the type's value.
    ASSERT_EQ(t.values.size(), 23u);
    EXPECT_EQ(t.values[0], 22);
    EXPECT_EQ(t.names[0], "<none>");
    EXPECT_EQ(Unit::type_name(Unit::Phaser), "Phaser");
    EXPECT_EQ(Unit::type_name(Unit::Reverb3), "Reverb3");
    EXPECT_EQ(Unit::parse_type("SVF"), Unit::SVF);
    // A type can also be given by its number, here 15 for the phaser.
    EXPECT_EQ(Unit::parse_type("15"), Unit::Phaser);
    EXPECT_THROW(Unit::parse_type("Wah"), std::invalid_argument);
}

TEST(Unit, CreateRefusesNoneAndUnknownTypes) {
    EXPECT_EQ(errorOf([] { Unit::create(Unit::None); }), "No such effect type");
    // The first value after none; together with -1 below it tests both ends of the range check.
    EXPECT_EQ(errorOf([] { Unit::create(Unit::Type(23)); }), "No such effect type");
    EXPECT_EQ(errorOf([] { Unit::create(Unit::Type(-1)); }), "No such effect type");
}

TEST(Unit, ParametersAreFoundByIndexAndByNameWithoutCase) {
    auto delay = Unit::create(Unit::Delay);
    // Addresses are compared, so each way of looking up must return the very same parameter object
    // and not an equal copy.
    EXPECT_EQ(&delay->param("WET"), &delay->param(0));
    EXPECT_EQ(&delay->param("wet"), &delay->wet());
    EXPECT_EQ(&delay->param("dry"), &delay->dry());
    EXPECT_EQ(&delay->param("low CUT"), &delay->param(11));
    // Case is ignored but spaces are not: the trailing blank makes this another name.
    EXPECT_EQ(errorOf([&] { delay->param("Wet "); }), "No such param: Wet ");
    // The delay has 13 parameters, so 12 is the last valid index. param() and tooltip() report a
    // bad index with different messages.
    EXPECT_EQ(errorOf([&] { delay->param(13); }), "No such param: #13");
    EXPECT_EQ(errorOf([&] { delay->tooltip(13); }), "Bad param index");
}

TEST(Unit, ParametersWriteTheEffectThatProcessorsRead) {
    auto bits = Unit::create(Unit::Bitcrusher);
    bits->param("Bits").value(ValueVariant(4));
    // Reads the field of the effect itself, to show that the parameter writes through to it.
    EXPECT_EQ(int(static_cast<FX::Bitcrusher&>(bits->effect()).bits), 4);
    bits->wet().value(ValueVariant(0.25f));
    EXPECT_EQ(float(bits->effect().wet), 0.25f);
}

TEST(Unit, CopiesOfParametersAreDetached) {
    auto delay = Unit::create(Unit::Delay);
    for (std::uint64_t i = 0; i < delay->size(); ++i) {
        auto copy = delay->param(i).copy();
        EXPECT_EQ(copy->name(), delay->param(i).name());
        EXPECT_TRUE(*copy == delay->param(i));
        // Jumps to the end of the range farther from the present value, so even a parameter with
        // two values is sure to change.
        copy->normalized(copy->normalized() > 0.5 ? 0.0 : 1.0);
        EXPECT_FALSE(*copy == delay->param(i)) << copy->name();
    }
}

TEST(Unit, ClonesCompareEqualUntilChanged) {
    for (auto type : {Unit::Delay, Unit::Equalizer, Unit::Compressor, Unit::Gloubi}) {
        auto unit = Unit::create(type);
        for (std::uint64_t i = 0; i < unit->size(); ++i) unit->param(i).normalized(0.37);
        // Writes the low cut's hertz directly. The clone has to carry this exact number, which
        // stored() compares below.
        if (type == Unit::Equalizer) unit->store(3, ValueVariant(1001));
        auto copy = unit->clone();
        EXPECT_TRUE(*copy == *unit);
        for (std::uint64_t i = 0; i < unit->size(); ++i) EXPECT_EQ(copy->stored(i), unit->stored(i));
        EXPECT_NE(&copy->effect(), &unit->effect());
        // The original's wet value is 0.37 here, so 0 makes the two differ only if the clone owns
        // its parameters.
        copy->wet().value(ValueVariant(0.0f));
        EXPECT_FALSE(*copy == *unit);
    }
}

TEST(Unit, UnitsOfDifferentTypesAreNeverEqual) {
    // Both have four parameters, the first three with the same names and starting values, so the
    // type itself must count in the comparison.
    auto a = Unit::create(Unit::Saturation), b = Unit::create(Unit::Distortion);
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*Unit::create(Unit::Delay) == *Unit::create(Unit::Delay));
}

TEST(UnitPreset, TextsBuildPresetsOfTheNamedParametersOnly) {
    Unit::Preset p(Unit::Delay, {{"Feedback", "0.25"}, {"Nonsense", "1"}});
    // Unknown names are dropped, and parameters that were not named are not filled in.
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(p.values.at("Feedback"), ValueVariant(0.25f));

    Unit::Preset q(Unit::Delay, {{"Feedback", "abc"}, {"Delay (L)", ""}, {"Mode", "2"}});
    // Text that is not a number reads as 0, not as the initial 0.5.
    EXPECT_EQ(q.values.at("Feedback"), ValueVariant(0.0f));
    EXPECT_EQ(q.values.at("Delay (L)"), ValueVariant(1000.0f));
    EXPECT_EQ(q.values.at("Mode"), ValueVariant(std::uint8_t(2)));

    EXPECT_TRUE(Unit::Preset() == Unit::Preset());
    Unit::Preset a(Unit::Saturation, {}), b(Unit::SoftSaturation, {});
    EXPECT_FALSE(a == b);
    EXPECT_EQ(errorOf([] { Unit::Preset(Unit::None, {}); }), "No such effect type");
}

TEST(UnitPreset, FrequenciesAreStoredInHertzAndTheOlderRemappedFormStillReads) {
    Unit::Preset hz(Unit::Equalizer, {{"Low cut", "1000Hz"}});
    EXPECT_EQ(hz.values.at("Low cut"), ValueVariant(1000));
    Unit::Preset older(Unit::Equalizer, {{"Low cut", std::to_string(fxtest::remappedHz(1000))}});
    auto unit = Unit::create(Unit::Equalizer);
    older.apply(*unit);
    // The older form has no unit and passes through the remapped scale, whose rounding may move
    // the result by a few hertz.
    EXPECT_NEAR(std::get<std::int32_t>(unit->stored(3)), 1000, 3);
    EXPECT_EQ(hz.texts().at("Low cut"), "1000Hz");
}

TEST(UnitPreset, TenSaveAndLoadCyclesKeepEveryValue) {
    for (auto type : {Unit::Delay, Unit::Equalizer, Unit::Compressor, Unit::Bitcrusher, Unit::Distortion}) {
        auto unit = Unit::create(type);
        // Gives each parameter its own position, from 0.4 at index 2 to 0.9 at index 12, the
        // delay's last. Wet and dry keep their starting values.
        for (std::uint64_t i = 2; i < unit->size(); ++i) unit->param(i).normalized(0.3 + 0.05 * double(i));
        if (type == Unit::Equalizer) unit->store(3, ValueVariant(1000));
        auto const original = Unit::Preset::of(*unit);
        Unit::Preset p = original;
        // Each cycle goes through text, a new unit and back to a preset. A rounding error too
        // small to notice once would add up over ten cycles and break the exact comparison below.
        for (int cycle = 0; cycle < 10; ++cycle) {
            KRLib::IniFile file;
            p.write(file);
            std::ostringstream text;
            file.write(text);
            std::istringstream back(text.str());
            KRLib::IniFile reread(back);
            p = Unit::Preset::read(reread);
            auto loaded = Unit::create(type);
            p.apply(*loaded);
            p = Unit::Preset::of(*loaded);
        }
        EXPECT_TRUE(p == original) << Unit::type_name(type);
    }
}

} // namespace unit_test
