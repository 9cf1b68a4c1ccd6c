// Automation targets and their host parameters: every target's name, key
// and range; the normalized curves at 0, 0.25, 0.5, 0.75 and 1; the texts of
// copies and of the parameters themselves; pattern parameters that follow
// the selected pattern; effect parameters that follow a replaced unit; and
// bindings pruned when their owner leaves the performance.
#include "sampler/automationparams.h"
#include "sampler/automationtargets.h"
#include "sampler/performance.h"
#include "plugin/dsp/chorus.h"
#include "plugin/dsp/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <variant>

using namespace QX;
using ZEZuvu::ValueVariant;

namespace {

// Values come in several numeric types; converting them to double lets one table check them all.
double num(const ValueVariant& v) { return ZEZuvu::detail::from_variant<double>(v); }

// The smallest performance in which both kinds of owner can be found: one slot that plays one
// program with one sound. The slot's fields start at their defaults, which several tests rely on.
struct TargetRig {
    KRLib::Ref<Performance> perf = KRLib::make_ref<Performance>();
    ProgramRef program = KRLib::make_ref<Program>();
    SoundParamsRef sound = KRLib::make_ref<SoundParams>("S");
    ProgramSlotRef slot = KRLib::make_ref<ProgramSlot>();
    TargetRig() {
        program->sounds = {sound};
        slot->program = program;
        perf->slots = {slot};
    }
    KRLib::Ref<ZEZuvu::Parameter> make(std::uint32_t target) {
        // Picks the sound or the slot as owner, as the target number demands.
        // find_automation_target refuses the wrong kind, so handing it a fixed owner would throw
        // for part of the list.
        const KRLib::UUID owner = sound_target(target) ? sound->uuid : slot->uuid;
        return key_to_parameter(*perf, find_automation_target(*perf, target, owner));
    }
};

// Gives the display text that print writes, such as "1kHz", as opposed to str, which gives the raw
// number.
std::string printed(const ZEZuvu::VParam& p) {
    std::ostringstream s;
    p.print(s);
    return s.str();
}

} // namespace

TEST(AutomationTargets, NamesKeysAndKindsOfEveryTarget) {
    struct Case {
        std::uint32_t target;
        const char* name;
        const char* shortName;
        double min, max, def;
        // The codes seen below are 0 for continuous values, 1 for whole numbers, 2 for lists and 3
        // for switches.
        int steps, code;
    };
    // The step count depends on the kind. Whole numbers count the distance, so 20 to 20000 has
    // 19980 and 1 to 32 has 31. Lists and switches count their entries, so 0 to 8 has 9. Times
    // have ten steps per millisecond.
    const Case cases[] = {
        {0, "Volume", "Volume", 0, 2, 1, 100, 0},
        {1, "Pan", "Pan", -1, 1, 0, 100, 0},
        {2, "Glide", "Glide", 0, 100000, 0, 1000000, 0},
        {3, "Velocity", "Velocity", -1, 1, 0, 100, 0},
        {4, "VelocityOffset", "VelocityOffset", 0, 127, 0, 127, 1},
        {5, "Start", "Start", 0, 100000, 0, 1000000, 0},
        {6, "Delay", "Delay", 0, 100000, 0, 1000000, 0},
        {7, "Filter 1 Cutoff", "Filter1Cutoff", 20, 20000, 20000, 19980, 1},
        {8, "Filter 1 Resonance", "Filter1Resonance", 0, 1, 0, 100, 0},
        {9, "Filter 1 Drive", "Filter1Drive", -1, 1, 0, 100, 0},
        {10, "Filter 1 Type", "Filter1Type", 0, 8, 0, 9, 2},
        {11, "Filter 1 Slope", "Filter1Slope", 0, 2, 0, 3, 2},
        {12, "Filter 2 Cutoff", "Filter2Cutoff", 20, 20000, 20000, 19980, 1},
        {15, "Filter 2 Type", "Filter2Type", 0, 9, 0, 10, 2},
        {16, "Filter 2 Slope", "Filter2Slope", 0, 2, 0, 3, 2},
        {17, "AEG Amp", "AEGAmp", 0, 1, 1, 100, 0},
        {18, "AEG Attack", "AEGAttack", 0, 100000, 0, 1000000, 0},
        {19, "AEG Attack Curve", "AEGAttackCurve", -1, 1, 0, 100, 0},
        {22, "AEG Level 1", "AEGLevel1", 0, 1, 1, 100, 0},
        {25, "AEG Sustain", "AEGSustain", 0, 1, 1, 100, 0},
        {27, "AEG Release Curve", "AEGReleaseCurve", -1, 1, 0, 100, 0},
        {28, "Env 1 Amp", "Env1Amp", 0, 1, 1, 100, 0},
        {29, "Env 1 Level 0", "Env1Level0", -1, 1, 0, 100, 0},
        {31, "Env 1 Time 1", "Env1Time1", 0, 100000, 0, 1000000, 0},
        {49, "Env 2 Curve 3", "Env2Curve3", -1, 1, 0, 100, 0},
        {50, "Lfo 1 Mode", "Lfo1Mode", 0, 1, 0, 2, 2},
        {51, "Lfo 1 Rate", "Lfo1Rate", 0, 500, 500, 5000, 0},
        {52, "Lfo 1 Beat", "Lfo1Beat", 0, 44, 0, 45, 2},
        {53, "Lfo 1 Fade In", "Lfo1FadeIn", 0, 100000, 0, 1000000, 0},
        {54, "Lfo 1 Pos", "Lfo1Pos", 0, 1, 1, 100, 0},
        {55, "Lfo 1 Sync", "Lfo1Sync", 0, 3, 0, 4, 2},
        {56, "Lfo 1 Type", "Lfo1Type", 0, 4, 0, 5, 2},
        {57, "Lfo 1 Amp", "Lfo1Amp", -1, 1, 0, 100, 0},
        {65, "Lfo 2 Amp", "Lfo2Amp", -1, 1, 0, 100, 0},
        {66, "Seq 1 Mode", "Seq1Mode", 0, 1, 0, 2, 2},
        {72, "Seq 1 Sync Mode", "Seq1SyncMode", 0, 1, 0, 2, 2},
        {73, "Seq 1 Step Interpolation", "Seq1StepInterpolation", 0, 1, 0, 2, 2},
        {92, "Seq 3 Amp", "Seq3Amp", -1, 1, 0, 100, 0},
        {93, "Send Pre Fader 1", "SendPreFader1", 0, 1, 0, 2, 3},
        {98, "Send Level 3", "SendLevel3", 0, 2, 1, 100, 0},
        {101, "Transpose", "Transpose", -127, 127, 0, 254, 1},
        {102, "Detune", "Detune", -50, 50, 0, 100, 1},
        {103, "Volume", "Volume", 0, 2, 1, 100, 0},
        {104, "Pan", "Pan", -1, 1, 0, 100, 0},
        {105, "Send Pre Fader 1", "SendPreFader1", 0, 1, 0, 2, 3},
        {110, "Send Level 3", "SendLevel3", 0, 2, 1, 100, 0},
        {111, "ArpOn", "ArpOn", 0, 1, 0, 2, 3},
        {112, "ArpHold", "ArpHold", 0, 1, 0, 2, 3},
        {113, "ArpPattern", "ArpPattern", 0, 7, 0, 7, 1},
        {114, "ArpRate", "ArpRate", 0, 44, 0, 45, 2},
        {115, "ArpSize", "ArpSize", 1, 32, 1, 31, 1},
        {116, "ArpMode", "ArpMode", 0, 5, 0, 6, 2},
        {117, "ArpOctave", "ArpOctave", 0, 4, 0, 4, 1},
        {118, "ArpLength", "ArpLength", 0, 1, 1, 100, 0},
        {119, "ArpShuffle", "ArpShuffle", 0, 1, 1, 100, 0},
        {120, "ArpStrum", "ArpStrum", 0, 1, 1, 100, 0},
    };
    // One rig serves all rows because nothing here writes a value.
    TargetRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapped_name(c.target), c.name);
        auto p = rig.make(c.target);
        EXPECT_EQ(p->name(), c.name);
        EXPECT_EQ(p->fullName(), c.name);
        EXPECT_EQ(p->shortName(), c.shortName);
        const ZEZuvu::VParam::Info i = p->info();
        EXPECT_EQ(num(i.min), c.min);
        EXPECT_EQ(num(i.max), c.max);
        EXPECT_EQ(num(i.def), c.def);
        EXPECT_EQ(i.steps, c.steps);
        EXPECT_EQ(i.kind, c.code);
    }
    // Names repeat between sound and slot; reading takes the first.
    const std::pair<const char*, std::uint32_t> reads[] = {
        {"Volume", 0}, {"Pan", 1}, {"Send Pre Fader 1", 93}, {"Send Level 1", 94}, {"Send Pre Fader 3", 97},
        {"Send Level 3", 98}, {"Seq 3 Step Interpolation", 91}, {"ArpStrum", 120}};
    // "Volume" belongs to targets 0 and 103 and reads as 0, so a slot target whose name is shared
    // cannot be reached by its name alone.
    for (auto [text, value] : reads) EXPECT_EQ(parse_mapped(text), value) << text;
    // Matching is exact: case counts, a trailing space is not trimmed, and empty text is refused.
    for (const char* bad : {"volume", "Volume ", ""}) {
        try {
            parse_mapped(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Could not match input: ") + bad);
        }
    }
    // Targets run from 0 to 120 and repeated names are kept, so a name's position stays equal to
    // its target number.
    EXPECT_EQ(mapped_names().names.size(), 121u);
}

TEST(AutomationTargets, KeysNameTheirOwnerAndRefuseTheWrongOne) {
    TargetRig rig;
    const mapping_key a = find_automation_target(*rig.perf, 7, rig.sound->uuid);
    EXPECT_EQ(a, (mapping_key{rig.sound->uuid, 7}));
    // Equal keys must hash alike, or a hashed table would fail to find a key that was built a
    // second time.
    EXPECT_EQ(mapping_key_hash()(a), mapping_key_hash()(mapping_key{rig.sound->uuid, 7}));
    EXPECT_NE(a, (mapping_key{rig.slot->uuid, 7}));
    try {
        // 121 is the first number past the list. An unknown target gives an empty message, while a
        // known target with the wrong owner, as with 101 below, names the owner's id.
        find_automation_target(*rig.perf, 121, rig.sound->uuid);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "");
    }
    try {
        find_automation_target(*rig.perf, 101, rig.sound->uuid);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), rig.sound->uuid.str());
    }
    EXPECT_THROW(find_automation_target(*rig.perf, 0, rig.slot->uuid), std::invalid_argument);
    // The factories tell two errors apart: a valid number of the other owner's kind is a bad
    // variant access, a number past the list an invalid argument.
    EXPECT_THROW(make_slot_parameter(*rig.slot, 0), std::bad_variant_access);
    EXPECT_THROW(make_sound_parameter(*rig.sound, 101), std::bad_variant_access);
    EXPECT_THROW(make_sound_parameter(*rig.sound, 121), std::invalid_argument);
}

TEST(AutomationTargets, NormalizedCurvesOfEveryKind) {
    struct Case {
        std::uint32_t target;
        double at[5]; // field value set by 0, 0.25, 0.5, 0.75, 1
    };
    // Whole numbers are cut before the minimum is added. For -127 to 127 at 0.25 the distance 63.5
    // becomes 63, which gives -64 and not -63. For 1 to 32 at 0.5 it is 15.5, cut to 15, which
    // gives 16. The cutoff at 0.5 is 20 + 2497 = 2517.
    const Case cases[] = {
        {0, {0, 0.5, 1, 1.5, 2}},                                  // Gain 0-2
        {17, {0, 0.25, 0.5, 0.75, 1}},                             // Gain 0-1
        {1, {-1, -0.5, 0, 0.5, 1}},                                // Bipolar
        {8, {0, 0.25, 0.5, 0.75, 1}},                              // Unit 0
        {2, {0, 100000 * std::pow(0.25, 5), 3125, 100000 * std::pow(0.75, 5), 100000}}, // Time, exponent 5
        {7, {20, 20 + std::trunc(19980 * std::pow(0.25, 3)), 2517, 20 + std::trunc(19980 * std::pow(0.75, 3)), 20000}},
        {51, {0, 500 * std::pow(0.25, 3), 62.5, 500 * std::pow(0.75, 3), 500}}, // Rate, exponent 3
        {4, {0, 31, 63, 95, 127}},                                 // Int 0..127
        {101, {-127, -64, 0, 63, 127}},                            // Int -127..127
        {102, {-50, -25, 0, 25, 50}},                              // Int -50..50
        {113, {0, 1, 3, 5, 7}},                                    // Byte 0..7
        {115, {1, 8, 16, 24, 32}},                                 // Byte 1..32
        {117, {0, 1, 2, 3, 4}},                                    // Int 0..4
        {111, {0, 1, 1, 1, 1}},                                    // Switch
        {10, {0, 2, 4, 6, 8}},                                     // Biquad type
        {52, {0, 11, 22, 33, 44}},                                 // Beat length
    };
    const double ns[5] = {0, 0.25, 0.5, 0.75, 1};
    for (const Case& c : cases) {
        // Each row starts from default values, so no row depends on what an earlier one set.
        TargetRig rig;
        auto p = rig.make(c.target);
        for (int i = 0; i < 5; ++i) {
            p->normalized(ns[i]);
            // The tolerance grows with the expected value; the small constant keeps it above zero
            // where 0 is expected.
            EXPECT_NEAR(num(p->value()), c.at[i], std::abs(c.at[i]) * 1e-6 + 1e-9)
                << mapped_name(c.target) << " at " << ns[i];
            // A switch reads back only 0 or 1, so a setting of 0.25 cannot return.
            if (c.target == 111) continue;
            // The curve reads back where it was set, within the steps.
            const double back = p->normalized();
            // Cutting to whole numbers loses position. Target 113 at 0.25 stores 1 of 7 and reads
            // back 0.143, an error of 0.107, which sets the width of 0.13. The cutoff loses less
            // than one hertz in 19980.
            const bool stepped = c.target == 4 || c.target == 101 || c.target == 113 || c.target == 115;
            EXPECT_NEAR(back, ns[i], stepped ? 0.13 : c.target == 7 ? 1e-3 : 1e-6) << mapped_name(c.target);
        }
    }
    TargetRig rig;
    auto time = rig.make(18);
    time->value(ValueVariant(1000.f));
    // The fifth root undoes the time curve: (1000 / 100000) to the power 0.2 is about 0.398.
    EXPECT_NEAR(time->normalized(), 0.398, 1e-3);
    auto gain = rig.make(0);
    gain->value(ValueVariant(1.f));
    EXPECT_DOUBLE_EQ(gain->normalized(), 0.5);
    auto sw = rig.make(93);
    // Anything above 0 turns a switch on; there is no threshold in the middle.
    sw->normalized(0.0001);
    EXPECT_TRUE(rig.sound->sends[0].preFader);
    sw->normalized(0);
    EXPECT_FALSE(rig.sound->sends[0].preFader);
    auto beat = rig.make(52);
    beat->normalized(0.5);
    // Position 0.5 of the 45 beat lengths is entry 22, and 1 is entry 44, the last.
    EXPECT_EQ(printed(*beat->copy()), "1/2");
    beat->normalized(1);
    EXPECT_EQ(printed(*beat->copy()), "1/128T");
    // Gain 0-2 clamps what it reads.
    rig.sound->volume = 3.f;
    // The parameter reads the live field, here set past its range behind its back. 3 / 2 would be
    // 1.5, which a host must not be given.
    EXPECT_DOUBLE_EQ(gain->normalized(), 1.0);
    // Defaults go through the same curves: a volume of 1 in 0 to 2 is 0.5, a cutoff at its maximum
    // is 1, and a time of 0 is 0.
    EXPECT_DOUBLE_EQ(rig.make(0)->normalized_default(), 0.5);
    EXPECT_DOUBLE_EQ(rig.make(7)->normalized_default(), 1.0);
    EXPECT_DOUBLE_EQ(rig.make(18)->normalized_default(), 0.0);
}

TEST(AutomationTargets, SettersConvertAndEnumerationsRefusePositionsPastTheirList) {
    TargetRig rig;
    auto detune = rig.make(102);
    detune->value(ValueVariant(std::int32_t(300)));
    // 300 - 256 = 44, which lies within -50 to 50. Clamping first would have given 50, so this
    // pins the order of the two steps.
    EXPECT_EQ(rig.slot->detune, 44) << "cut to 8 bits, then clamped";
    detune->value(ValueVariant(-3.9));
    // Fractions are cut towards zero, so -3.9 becomes -3 and not -4.
    EXPECT_EQ(rig.slot->detune, -3);
    auto type = rig.make(10);
    // Numbers are clamped but list positions are not: 9 is past the last type, 8, so the setter
    // throws and the field keeps its 0.
    EXPECT_THROW(type->value(ValueVariant(std::int32_t(9))), std::out_of_range);
    EXPECT_EQ(rig.sound->filter1.type.value(), 0);
    type->value(ValueVariant(8.7f));
    EXPECT_EQ(rig.sound->filter1.type.value(), 8);
    // The type held in the variant is part of the contract, because std::get on another type
    // throws. For target 114 the value and its default even differ in type.
    EXPECT_TRUE(std::holds_alternative<std::uint8_t>(type->value()));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(rig.make(114)->value())) << "ArpRate reports an int";
    EXPECT_TRUE(std::holds_alternative<std::uint8_t>(rig.make(114)->default_value()));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(rig.make(7)->value()));
    EXPECT_TRUE(std::holds_alternative<std::int8_t>(rig.make(4)->value()));
    auto volume = rig.make(103);
    volume->value(ValueVariant(5.0));
    EXPECT_FLOAT_EQ(rig.slot->volume, 2.f);
}

TEST(AutomationTargets, TextsOfCopiesAndParameters) {
    struct Case {
        std::uint32_t target;
        double value;
        const char* text;
    };
    // Units follow the size of the value: 1500 ms prints as seconds, 90000 ms as minutes, 1000 Hz
    // as kHz. A gain of 0 has no finite level and prints as "-inf dB".
    const Case cases[] = {
        {0, 1, "0 dB"},        {0, 0, "-inf dB"},   {1, -0.25, "-25%"},   {2, 250, "250ms"},
        {2, 1500, "1.5s"},     {2, 90000, "1.5m"},  {7, 1000, "1kHz"},    {7, 440, "440Hz"},
        {101, -12, "-12"},     {111, 1, "true"},    {111, 0, "false"},    {10, 1, "LowPass"},
        {116, 3, "UpDown2"},   {55, 2, "Group"},    {52, 22, "1/2"},
    };
    for (const Case& c : cases) {
        TargetRig rig;
        auto p = rig.make(c.target);
        p->value(ValueVariant(c.value));
        // The copy takes the current value with it and from then on works on its own storage.
        auto copy = p->copy();
        EXPECT_EQ(printed(*copy), c.text) << mapped_name(c.target);
        // A copy reads its own text back and never touches the model.
        std::istringstream in(c.text);
        copy->read(in);
        // The text may be rounded, so one percent is allowed. For a value of 0 the allowance is 0
        // as well, so "-inf dB" must read back as exactly 0.
        EXPECT_NEAR(num(copy->value()), c.value, std::abs(c.value) * 0.01) << c.text;
        copy->normalized(0.5);
        // The copy was just moved to its middle; the parameter it came from still has to show the
        // value set above.
        EXPECT_NEAR(num(p->value()), c.value, 1e-9);
    }
    // The parameter's own text is its raw number and reads back unchanged,
    // however often it goes round.
    TargetRig rig;
    for (std::uint32_t target : {0u, 1u, 2u, 7u, 51u, 101u, 113u, 118u}) {
        auto p = rig.make(target);
        // 0.37 lands on awkward numbers, such as about 693.44 ms for target 2. The text has to
        // carry enough digits for the float to return unchanged, since the comparison below is
        // exact.
        p->normalized(0.37);
        const ValueVariant before = p->value();
        for (int round = 0; round < 3; ++round) p->str(p->str());
        EXPECT_EQ(p->value(), before) << mapped_name(target) << " " << p->str();
    }
    auto cutoff = rig.make(7);
    rig.sound->filter1.cutoff = decltype(rig.sound->filter1.cutoff)(1000);
    auto copy = cutoff->copy();
    rig.sound->filter1.cutoff = decltype(rig.sound->filter1.cutoff)(5000);
    // The field moved on to 5000 after the copy was made, yet the copy still prints the 1000 it
    // was taken with.
    EXPECT_EQ(printed(*copy), "1kHz");
}

TEST(AutomationTargets, PatternParametersFollowTheSelectedPattern) {
    TargetRig rig;
    // All three parameters are made once, before any pattern is chosen. Rate and size must look up
    // the selected pattern on each access rather than keep the one that was current when they were
    // made.
    auto pattern = rig.make(113);
    auto rate = rig.make(114);
    auto size = rig.make(115);
    pattern->value(ValueVariant(std::int32_t(3)));
    size->normalized(1);
    EXPECT_EQ(rig.slot->arps.patterns[3].size.value(), 32);
    // Only pattern 3 was selected when the size was set, so pattern 0 keeps its default of 16.
    EXPECT_EQ(rig.slot->arps.patterns[0].size.value(), 16);
    rate->normalized(0);
    EXPECT_EQ(rig.slot->arps.patterns[3].rate.length(), 0);
    pattern->value(ValueVariant(std::int32_t(0)));
    // Selecting pattern 0 again brings its own values back; what was written to pattern 3 does not
    // carry over.
    EXPECT_EQ(num(size->value()), 16);
    EXPECT_NE(num(rate->value()), 0);
}

TEST(AutomationTargets, InsertAndEffectParametersFollowTheirCurrentUnit) {
    TargetRig rig;
    // The parameter is made while the insert is still empty, then has to show the chorus once one
    // is put in, without being made again.
    auto insert = rig.make(99);
    EXPECT_EQ(insert->name(), FXWrapper::dummy_param().name()) << "an empty insert shows the placeholder";
    rig.sound->insert = Insert(Insert::Type::Chorus);
    EXPECT_EQ(insert->name(), rig.sound->insert.param1().name());
    insert->normalized(1);
    EXPECT_DOUBLE_EQ(rig.sound->insert.param1().normalized(), 1.0);

    Effect& fx = rig.perf->effects[2];
    fx = Effect::Type::Delay;
    const mapping_key key = effect_key(fx, 0);
    // Made while the delay is in place and used after the chorus has replaced it, so a pointer to
    // the delay's own parameter would be left dangling.
    auto p = key_to_parameter(*rig.perf, key);
    EXPECT_EQ(p->name(), fx.param(0).name());
    fx = Effect::Type::Chorus; // a fresh unit
    p->normalized(0.0);
    EXPECT_EQ(p->name(), fx.param(0).name());
    EXPECT_DOUBLE_EQ(fx.param(0).normalized(), 0.0);
    // A position past the unit's last parameter resolves to the placeholder instead of throwing,
    // because a later unit may have more or fewer parameters. An owner id that nobody has, as
    // below, does throw.
    auto far = key_to_parameter(*rig.perf, effect_key(fx, 999));
    EXPECT_EQ(far->name(), FXWrapper::dummy_param().name());
    EXPECT_THROW(key_to_parameter(*rig.perf, mapping_key{KRLib::UUID(), 0}), std::invalid_argument);
}

namespace {

// An allocator with room for one unit that hands a freed block straight
// back, as the system allocator often does for a block of the same size.
struct OneBlock {
    alignas(std::max_align_t) static inline unsigned char bytes[1 << 16];
};
// allocate_shared rebinds the allocator to a type of its own, which is why the converting
// constructor is needed. All instances share one block and therefore compare equal.
template <class T>
struct OneBlockAllocator {
    using value_type = T;
    OneBlockAllocator() = default;
    template <class U>
    OneBlockAllocator(const OneBlockAllocator<U>&) noexcept {}
    // Returns the same address each time without tracking use, so at most one allocation may be
    // alive; a second would be built on top of the first.
    T* allocate(std::size_t n) {
        if (n * sizeof(T) > sizeof OneBlock::bytes) throw std::bad_alloc();
        return reinterpret_cast<T*>(OneBlock::bytes);
    }
    // The storage is static and there is nothing to give back; the next allocate simply hands it
    // out again.
    void deallocate(T*, std::size_t) noexcept {}
    template <class U>
    bool operator==(const OneBlockAllocator<U>&) const noexcept { return true; }
};

template <class E>
FXWrapper::UnitPtr unitInTheBlock(ZEZuvu::FX::Unit::Type type) {
    // The shared control block and the unit are placed in one allocation, which is what a block
    // with room for one requires.
    return std::allocate_shared<ZEZuvu::FX::detail::UnitImpl<E>>(OneBlockAllocator<char>(), type, "U");
}

} // namespace

// A type change frees the old unit; the new one may well be given the same
// address. The parameter must reach the new unit's parameter, not the freed
// one's (AddressSanitizer reports a use after free otherwise).
TEST(AutomationTargets, EffectParametersFollowANewUnitAtTheAddressOfTheOldOne) {
    namespace FX = ZEZuvu::FX;
    TargetRig rig;
    Effect& fx = rig.perf->effects[1];
    // Assigning through the FXWrapper reference puts in a unit that was built beforehand, which
    // lets the test decide where it lives.
    FXWrapper& holder = fx;
    auto p = make_effect_parameter(fx, 2);
    holder = FXWrapper(unitInTheBlock<FX::Delay>(FX::Unit::Delay));
    // Kept only to compare addresses later; it is not followed once the delay is gone.
    const FX::Unit* first = fx.shared_unit().get();
    EXPECT_EQ(p->name(), fx.param(2).name());
    // The delay must be destroyed before the chorus is built, since both use the one block. A
    // check that only compares unit addresses would miss this change.
    holder = FXWrapper(); // the delay unit is gone
    holder = FXWrapper(unitInTheBlock<FX::Chorus>(FX::Unit::Chorus));
    // Without the same address the checks that follow would prove nothing, so the test stops here
    // if it differs.
    ASSERT_EQ(fx.shared_unit().get(), first);
    EXPECT_EQ(p->name(), fx.param(2).name());
    // The value is set at both ends and read through the new unit, so a default that happens to
    // match one end cannot pass for a successful write.
    p->normalized(0.0);
    EXPECT_DOUBLE_EQ(fx.param(2).normalized(), 0.0);
    p->normalized(1.0);
    EXPECT_DOUBLE_EQ(fx.param(2).normalized(), 1.0);
    holder = FXWrapper();
}

TEST(AutomationTargets, CopiesAndMovesOfAPerformanceDriveTheirOwnEffects) {
    TargetRig rig;
    rig.perf->effects[0] = Effect::Type::Delay;
    // The binding stores a parameter that refers to one particular effect object, so copying the
    // table alone would leave the copy driving the original's effect.
    rig.perf->automation.map(effect_key(rig.perf->effects[0], 0), 4, key_to_parameter(*rig.perf, effect_key(rig.perf->effects[0], 0)));
    Performance copy(*rig.perf);
    // Entries found by source hold the parameter as their second element. The lookup result is
    // used unchecked, so source 4 must be bound in the performance passed in.
    auto bound = [](Performance& p) { return std::get<1>(p.automation.byControl.find(4)->second); };
    EXPECT_EQ(effect_of(*bound(copy)), &copy.effects[0]);
    EXPECT_EQ(effect_of(*bound(*rig.perf)), &rig.perf->effects[0]);
    EXPECT_TRUE(copy == *rig.perf) << "bindings compare by key, source and filter";
    Performance moved(std::move(copy));
    // Moving changes the address of the effects too, as they live inside the performance, so the
    // bindings have to be pointed anew.
    EXPECT_EQ(effect_of(*bound(moved)), &moved.effects[0]);
    Performance clone = rig.perf->clone();
    auto slotVolume = key_to_parameter(*rig.perf, mapping_key{rig.slot->uuid, 103});
    // The clone's slot has the same id but is another object. The binding put in here still drives
    // the original's slot until rebind resolves its key against the clone.
    clone.automation.map(mapping_key{rig.slot->uuid, 103}, 5, slotVolume);
    rebind(clone);
    std::get<1>(clone.automation.byControl.find(5)->second)->normalized(0);
    EXPECT_FLOAT_EQ(clone.slots[0]->volume, 0.f) << "a clone's bindings drive the clone's slots";
    EXPECT_FLOAT_EQ(rig.slot->volume, 1.f);
}

TEST(AutomationTargets, PruneDropsBindingsWhoseOwnerLeft) {
    TargetRig rig;
    auto other = KRLib::make_ref<ProgramSlot>();
    other->program = rig.program;
    // Two slots now play the same program, so the sound stays within reach when either of them
    // leaves, while each slot's own targets depend on that slot alone.
    rig.perf->slots.push_back(other);
    const ControllerFilter omni = ZEZuvu::Midi::Channel(ZEZuvu::Midi::Omni);
    auto bindSound = [&](std::uint32_t t, int source) {
        const mapping_key k{rig.sound->uuid, t};
        rig.perf->automation.map(k, source, key_to_parameter(*rig.perf, k));
    };
    bindSound(0, 1);
    const mapping_key slotKey{rig.slot->uuid, 103};
    rig.perf->controllers.map(slotKey, std::uint8_t(7), key_to_parameter(*rig.perf, slotKey), omni);
    // The result says whether anything was dropped, so a performance with all owners present, or
    // with no bindings at all, gives false.
    EXPECT_FALSE(prune(*rig.perf)) << "every owner present";
    EXPECT_FALSE(prune(*KRLib::make_ref<Performance>()));

    rig.perf->slots.erase(rig.perf->slots.begin()); // the first slot leaves; the other plays the program still
    // The slot's controller binding goes, but the sound is still played by the other slot and
    // keeps its host binding.
    EXPECT_TRUE(prune(*rig.perf));
    EXPECT_EQ(rig.perf->controllers.byKey.count(slotKey), 0u);
    EXPECT_EQ(rig.perf->automation.byKey.size(), 1u);
    rig.perf->slots.clear();
    // The rig still holds the program and the sound. Being alive is not enough: an owner counts
    // only if the performance reaches it through a slot.
    EXPECT_TRUE(prune(*rig.perf));
    EXPECT_TRUE(rig.perf->automation.empty());
    // The table is kept twice, by key and by source, and both sides must lose the entry, or the
    // host would still drive a target that has left.
    EXPECT_TRUE(rig.perf->automation.byControl.empty());
}

TEST(AutomationTargets, TablesMoveKeysAndKeepSharedSources) {
    HostAutomation table;
    TargetRig rig;
    const mapping_key a{rig.sound->uuid, 0}, b{rig.sound->uuid, 1};
    EXPECT_EQ(table.map(a, 5, rig.make(0)), std::nullopt);
    // map returns the source the key had before, if there was one, so the caller can tell that
    // index 5 was released.
    EXPECT_EQ(table.map(a, 7, rig.make(0)), 5);
    EXPECT_EQ(table.byControl.count(5), 0u);
    table.map(b, 7, rig.make(1));
    // A source may drive several keys, so the lookup by source holds one entry for each key.
    EXPECT_EQ(table.byControl.count(7), 2u);
    table.erase(a);
    // Erasing one key must remove just its own entry under source 7 and leave the one that belongs
    // to b.
    EXPECT_EQ(table.byControl.count(7), 1u);
    // An empty parameter means unbind, whatever source is given with it. The old source is
    // returned as for a move; for a key that is not bound, as below, nothing is added.
    EXPECT_EQ(table.map(b, 7, {}), 7);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.map(b, 3, {}), std::nullopt);
}

// A host may send a NaN: every target keeps its value, as the plug-in's
// other parameters do, whether it comes as a normalized value or as a value.
TEST(AutomationTargets, ANaNLeavesEveryTargetAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::uint32_t target = 0; target < MappedCount; ++target) {
        TargetRig rig;
        auto p = rig.make(target);
        // The value is moved to 0.6 of its range first, so that a NaN which resets a target to its
        // default or minimum would show for most kinds.
        p->normalized(0.6);
        const ValueVariant before = p->value();
        p->normalized(nan);
        EXPECT_EQ(p->value(), before) << mapped_name(target) << " from a normalized NaN";
        p->value(ValueVariant(nan));
        EXPECT_EQ(p->value(), before) << mapped_name(target) << " from a NaN value";
        // Float and double are separate types in the variant and may be converted on different
        // paths, so both are tried.
        p->value(ValueVariant(std::numeric_limits<float>::quiet_NaN()));
        EXPECT_EQ(p->value(), before) << mapped_name(target) << " from a float NaN";
        auto copy = p->copy();
        copy->normalized(nan);
        // The copy holds the value taken at copy time and has to refuse a NaN on its own, since
        // its writes do not pass through the parameter.
        EXPECT_EQ(copy->value(), before) << mapped_name(target) << " copy";
    }
}
