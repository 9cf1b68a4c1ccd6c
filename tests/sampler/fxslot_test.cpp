// Send-effect slots and sound inserts: the type lists and the units they
// create, the insert's modulatable parameters and their amount pins, copies
// that never share a unit, type changes, and the slots and inserts inside
// performances and sound sets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plugin/dspcontext.h"
#include "sampler/model.h"
#include "tests/support/testenv.h"

namespace fxslot_test {

using U = ZEZuvu::FX::Unit;
using ET = QX::Effect::Type;
using IT = QX::Insert::Type;

// Builds send slots and inserts, changes them, and checks both what they contain and which unit
// object they hold. Parameter values reach the checks as doubles through num and valueOf, while
// textOf gives the printed form. Comparing shared_unit pointers tells whether two slots hold one
// unit, and == tells whether their contents match. Pins are shared state that outlives a single
// insert, so a test that writes to one sets it back to zero. The last two tests repeat the copy,
// move and change checks through the objects that contain the slots.
double num(const ZEZuvu::ValueVariant& v) { return ZEZuvu::detail::from_variant<double>(v); }
double valueOf(const ZEZuvu::VParam& p) { return num(p.value()); }
std::string textOf(const ZEZuvu::VParam& p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

TEST(FXSlotTest, SendSlotTypesCreateTheirUnitsWithTheDryLevelOff) {
    struct Case {
        int type;
        // The name in the type list and the name of the unit can differ: type 11 is listed as
        // Reverb but creates a Reverb2. An empty unit marks the type that has none.
        std::string_view name, unit;
    };
    const std::vector<Case> cases{
        {0, "<none>", ""},          {1, "AlienWah", "AlienWah"},     {2, "AutoPan", "AutoPan"},
        {3, "Bitcrusher", "Bitcrusher"}, {4, "Chorus", "Chorus"},     {5, "Compressor", "Compressor"},
        {6, "Delay", "Delay"},      {7, "Distortion", "Distortion"}, {8, "Equalizer", "Equalizer"},
        {9, "Flanger", "Flanger"},  {10, "Gloubi", "Gloubi"},        {11, "Reverb", "Reverb2"},
        {12, "DVerb", "Reverb3"},   {13, "Phaser", "Phaser"},        {14, "Saturation", "Saturation"},
        {15, "Shine", "Shine"},     {16, "StereoEnhancer", "StereoEnhancer"}, {17, "Tremolo", "Tremolo"},
    };
    // Ends the test when the table and the enum differ in length, so a type added to the list
    // cannot go untested.
    ASSERT_EQ(cases.size(), std::size_t(QX::Effect::TypeCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEZuvu::enum_name(QX::Effect::types(), std::size_t(c.type)), c.name);
        EXPECT_EQ(ZEZuvu::parse_enum(std::string(c.name), QX::Effect::types()), c.type);
        QX::Effect e{ET(c.type)};
        EXPECT_EQ(e.type(), ET(c.type));
        EXPECT_EQ(e.empty(), c.unit.empty());
        EXPECT_FALSE(e.bypass);
        EXPECT_FALSE(e.mute);
        EXPECT_EQ(e.output, 0);
        // An empty slot still holds the placeholder unit, a Gloubi, so the unit checks below do
        // not fit this row.
        if (c.unit.empty()) continue;
        EXPECT_EQ(U::type_name(e.unit().type()), c.unit);
        EXPECT_EQ(valueOf(e.unit().dry()), 0.0) << "a send outputs only its wet signal";
        EXPECT_EQ(e.num_params(), e.unit().size());
        // Comparing addresses shows that iteration runs over the unit's own parameters, starting
        // with wet, and not over copies.
        EXPECT_EQ(&*e.begin(), &e.unit().wet());
        EXPECT_EQ(std::size_t(std::distance(e.begin(), e.end())), e.unit().size());
    }
}

TEST(FXSlotTest, TypesOutsideTheListsAreRefused) {
    // The send types end at 17, so 18 is the first number past them; -1 covers the lower end. The
    // insert types end at 14, which makes 15 the first bad one further down.
    for (int bad : {-1, 18, 1000}) {
        SCOPED_TRACE(bad);
        // Written out instead of using EXPECT_THROW because the message is compared as well.
        try {
            QX::Effect e{ET(bad)};
            FAIL() << "built a send slot";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Bad fx type");
        }
    }
    for (int bad : {-1, 15}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(QX::Insert{IT(bad)}, std::invalid_argument);
    }
    QX::Insert chorus(IT::Chorus);
    // The type has to be refused before the old unit is given up, or the insert would be left
    // without its chorus.
    EXPECT_THROW(chorus = IT(15), std::invalid_argument);
    EXPECT_EQ(chorus.type(), IT::Chorus) << "a refused type leaves the insert as it was";
    EXPECT_FALSE(chorus.empty());
}

// Each row: the insert, its unit, its modulatable parameters and the bounds
// and text of their pins. Pin text is printed for the amount 1 (or the
// value given).
TEST(FXSlotTest, InsertTypesModulateTheirNamedParametersThroughTheirPins) {
    struct PinCase {
        double min, max;
        int kind;
        // Written to the pin before its text is read. Some amounts lie outside min and max to show
        // the clamping: 150 on a pin of -100 to 100 prints as 100%.
        double amount;
        std::string text;
    };
    struct Case {
        int type;
        std::string_view name, unit, param1, param2;
        std::vector<PinCase> pins;
    };
    const int F = ZEZuvu::VParam::Continuous, I = ZEZuvu::VParam::Integer;
    // A threshold or gain pin counts from unity, so 0 prints as 0 dB and -1, which leaves a gain
    // of zero, as -inf dB. For Bassline, -30000 is clamped to -19980, which the short number
    // format rounds to -2e+04Hz.
    const std::vector<Case> cases{
        {0, "<none>", "", "", "", {}},
        {1, "AlienWah", "AlienWah", "Rate", "Feedback", {{-5, 5, F, 2, "2Hz"}, {-100, 100, I, 150, "100%"}}},
        {2, "AutoPan", "AutoPan", "Rate", "Width", {{-500, 500, F, -600, "-500Hz"}, {-1, 1, F, 0.5, "50%"}}},
        {3, "Bassline", "Bassline", "Cutoff", "Resonance", {{-19980, 20000, I, -30000, "-2e+04Hz"}, {-1, 1, F, -1, "-100%"}}},
        {4, "Bitcrusher", "Bitcrusher", "Bits", "Rate", {{-31, 32, I, -8, "-8"}, {-1, 1, F, 1, "100%"}}},
        {5, "Chorus", "Chorus", "Rate", "Width", {{-9, 10, F, 1, "1Hz"}, {-1, 1, F, 1, "100%"}}},
        {6, "Compressor", "Compressor", "Threshold", "Slope", {{-1, 1, F, 0, "0 dB"}, {-1, 1, F, 1, "100%"}}},
        {7, "Distortion", "Distortion", "Threshold", "Feedback", {{-1, 1, F, -1, "-inf dB"}, {-1, 1, F, 1, "100%"}}},
        {8, "Flanger", "Flanger", "Rate", "Feedback", {{-9, 10, F, 1, "1Hz"}, {-1, 1, F, 1, "100%"}}},
        {9, "Gloubi", "Gloubi", "Gain", "", {{-3, 3, F, 0, "0 dB"}}},
        {10, "Phaser", "Phaser", "Rate", "Feedback", {{-500, 500, F, 1, "1Hz"}, {-1, 1, F, 1, "100%"}}},
        {11, "Saturation", "Saturation", "Threshold", "Gain", {{-1, 1, F, 1, "100%"}, {-3, 3, F, 0, "0 dB"}}},
        {12, "Shine", "Shine", "Level", "", {{-12, 12, F, 20, "12"}}},
        {13, "StereoEnhancer", "StereoEnhancer", "Width", "Delay", {{-2, 2, F, 2, "200%"}, {-1, 1, F, 1, "100%"}}},
        {14, "Tremolo", "Tremolo", "Rate", "Depth", {}},
    };
    ASSERT_EQ(cases.size(), std::size_t(QX::Insert::TypeCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZEZuvu::enum_name(QX::Insert::types(), std::size_t(c.type)), c.name);
        QX::Insert insert{IT(c.type)};
        // The count follows from which names are filled in: Gloubi and Shine name only the first
        // parameter and give 1, the empty type gives 0.
        const std::uint64_t count = c.param1.empty() ? 0 : c.param2.empty() ? 1 : 2;
        EXPECT_EQ(insert.num_params(), count);
        if (!c.unit.empty()) {
            EXPECT_EQ(U::type_name(insert.unit().type()), c.unit);
        }
        if (count > 0) {
            EXPECT_EQ(insert.param1().name(), c.param1);
        }
        if (count > 1) {
            EXPECT_EQ(insert.param2().name(), c.param2);
        }
        // Runs up to index 2 so that an insert with two parameters is also asked for one past its
        // last. Such an index gives the placeholder, not an error.
        for (std::uint64_t n = count; n < 3; ++n) {
            EXPECT_EQ(&insert.param(n), &QX::FXWrapper::dummy_param());
            EXPECT_EQ(&insert.pin(n), &QX::FXWrapper::dummy_param());
        }
        for (std::size_t n = 0; n < c.pins.size(); ++n) {
            SCOPED_TRACE(n);
            ZEZuvu::VParam& pin = insert.pin(n);
            ASSERT_NE(&pin, &QX::FXWrapper::dummy_param());
            const auto info = pin.info();
            EXPECT_EQ(num(info.min), c.pins[n].min);
            EXPECT_EQ(num(info.max), c.pins[n].max);
            EXPECT_EQ(info.kind, c.pins[n].kind);
            // Holds only while every earlier writer has put this shared pin back to zero.
            EXPECT_EQ(valueOf(pin), 0.0);
            EXPECT_EQ(num(pin.default_value()), 0.0);
            EXPECT_EQ(pin.name(), "");
            pin.value(c.pins[n].amount);
            EXPECT_EQ(textOf(pin), c.pins[n].text);
            EXPECT_EQ(&QX::Insert(IT(c.type)).pin(n), &pin) << "pins are shared by every insert of the type";
            pin.value(0.0);
        }
    }
    // Tremolo is checked apart because it has two parameters but no pins: its row leaves the pin
    // list empty, and its pin 0 is the placeholder although parameter 0 is real.
    QX::Insert tremolo(IT::Tremolo);
    EXPECT_EQ(tremolo.num_params(), 2u);
    EXPECT_EQ(&tremolo.param(0), &tremolo.unit().param("rate"));
    EXPECT_EQ(&tremolo.pin(0), &QX::FXWrapper::dummy_param());
}

TEST(FXSlotTest, AnAmountTypedIntoAPinReadsBackInItsUnit) {
    QX::Insert gloubi(IT::Gloubi);
    ZEZuvu::VParam& gain = gloubi.pin(0);
    std::istringstream in("6 dB");
    in >> gain;
    // Text is read as a gain and kept as the distance from unity, 10^(6/20) - 1, or about 0.995.
    // Printing must reverse this exactly, or a typed amount would come back as another one.
    EXPECT_NEAR(valueOf(gain), 0.995, 0.01) << "6 dB is the gain 1.995, an offset of 0.995";
    EXPECT_EQ(textOf(gain), "6 dB");
    // Without this, the next Gloubi insert would find the pin at 0.995, and the table test expects
    // it at 0.
    gain.value(0.0);
}

TEST(FXSlotTest, EmptySlotsShareOnePlaceholderAndCompareEqual) {
    QX::Effect a, b;
    QX::Insert i, j(IT::None);
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(i.empty());
    EXPECT_EQ(a.shared_unit(), QX::FXWrapper::dummy());
    EXPECT_EQ(i.shared_unit(), a.shared_unit());
    EXPECT_EQ(U::type_name(QX::FXWrapper::dummy()->type()), "Gloubi");
    EXPECT_EQ(i.num_params(), 0u);
    EXPECT_TRUE(i == j);
    EXPECT_FALSE(a == b) << "send slots also compare their identities";
    // With the identities equal, each field is changed and put back on its own, so a failure names
    // the one field the comparison misses.
    b.uuid = a.uuid;
    EXPECT_TRUE(a == b);
    b.output = 1;
    EXPECT_FALSE(a == b);
    b.output = 0;
    b.mute = true;
    EXPECT_FALSE(a == b);
    b.mute = false;
    b.bypass = true;
    EXPECT_FALSE(a == b);
    QX::Insert gloubi(IT::Gloubi);
    // The placeholder is itself a Gloubi, so comparing the kinds of the units would not tell these
    // two apart.
    EXPECT_FALSE(gloubi == i) << "a real unit never equals the placeholder, even of the same kind";
}

TEST(FXSlotTest, ThePlaceholderParameterIgnoresWhatIsWrittenToIt) {
    ZEZuvu::VParam& none = QX::FXWrapper::dummy_param();
    EXPECT_EQ(none.name(), "<none>");
    EXPECT_EQ(none.info().kind, ZEZuvu::VParam::Integer);
    EXPECT_EQ(num(none.info().max), 100.0);
    // Tries the three ways in: a plain value, a normalized position and text. One object stands in
    // for every absent parameter, so a kept write would show in unrelated slots. All three fit
    // under the maximum of 100, so the zero below means they were dropped, not clamped.
    none.value(50);
    none.normalized(1.0);
    std::istringstream in("70");
    in >> none;
    EXPECT_EQ(valueOf(none), 0.0);
    EXPECT_EQ(textOf(none), "0%");
}

TEST(FXSlotTest, CopiesHoldTheirOwnUnitsWithEqualValues) {
    QX::Insert original(IT::Chorus);
    original.param1().value(5.0f);
    QX::Insert copy(original);
    EXPECT_NE(copy.shared_unit(), original.shared_unit());
    EXPECT_TRUE(copy == original);
    // The original must still read 5 after this; a shared unit would make it 2.
    copy.param1().value(2.0f);
    EXPECT_FALSE(copy == original);
    EXPECT_EQ(valueOf(original.param1()), 5.0);

    QX::Effect slot(ET::Delay);
    slot.bypass = true;
    slot.output = 3;
    slot.touch();
    QX::Effect slotCopy(slot);
    EXPECT_NE(slotCopy.shared_unit(), slot.shared_unit());
    EXPECT_TRUE(slotCopy == slot) << "the identity travels with the copy";
    EXPECT_FALSE(slotCopy.modified()) << "a copy starts with fresh counters";

    // Starts as another type, so the assignment has to replace the type and the unit together.
    QX::Insert assigned(IT::Phaser);
    assigned = original;
    EXPECT_EQ(assigned.type(), IT::Chorus);
    EXPECT_TRUE(assigned == original);
    EXPECT_NE(assigned.shared_unit(), original.shared_unit());
}

TEST(FXSlotTest, MovingTakesTheUnitAndLeavesAnEmptySlot) {
    QX::Effect slot(ET::Chorus);
    slot.touch();
    // Taken before the move, since the slot holds the placeholder afterwards.
    const auto unit = slot.shared_unit();
    const KRLib::UUID id = slot.uuid;
    QX::Effect moved(std::move(slot));
    EXPECT_EQ(moved.shared_unit(), unit);
    EXPECT_EQ(moved.uuid, id);
    // Unlike a copy, a move takes the change state along and leaves the source unmodified.
    EXPECT_TRUE(moved.modified());
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(slot.type(), ET::None);
    EXPECT_FALSE(slot.modified());

    QX::Insert insert(IT::Shine);
    QX::Insert target;
    target = std::move(insert);
    EXPECT_EQ(target.type(), IT::Shine);
    EXPECT_TRUE(insert.empty());
    // The parameter count has to fall back to 0 with the type, or the emptied insert would still
    // offer Shine's parameter.
    EXPECT_EQ(insert.num_params(), 0u);
}

TEST(FXSlotTest, AssigningTheSameTypeKeepsTheUnitAndItsSettings) {
    QX::Insert insert(IT::Flanger);
    insert.param2().value(0.25f);
    const auto unit = insert.shared_unit();
    // Assigning the type a slot already has must not rebuild the unit, since that would throw away
    // the 0.25 set above.
    insert = IT::Flanger;
    EXPECT_EQ(insert.shared_unit(), unit);
    EXPECT_FLOAT_EQ(float(valueOf(insert.param2())), 0.25f);
    insert = IT::Shine;
    EXPECT_NE(insert.shared_unit(), unit);
    EXPECT_EQ(insert.num_params(), 1u);

    QX::Effect slot(ET::Flanger);
    slot.unit().param("feedback").value(0.25f);
    slot.mute = true;
    slot.output = 2;
    const KRLib::UUID id = slot.uuid;
    const auto before = slot.shared_unit();
    slot = ET::Flanger;
    EXPECT_EQ(slot.shared_unit(), before);
    EXPECT_FLOAT_EQ(float(valueOf(slot.unit().param("feedback"))), 0.25f);
    slot = ET::Delay;
    EXPECT_NE(slot.shared_unit(), before);
    EXPECT_TRUE(slot.unit() == *QX::Effect(ET::Delay).shared_unit()) << "a new type starts from its defaults, dry off";
    // A type change replaces only the unit. Mute, output and identity belong to the slot and stay.
    EXPECT_TRUE(slot.mute);
    EXPECT_EQ(slot.output, 2);
    EXPECT_EQ(slot.uuid, id);
    slot = ET::None;
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(slot.type(), ET::None);
}

TEST(FXSlotTest, DryLevelsOfNewInserts) {
    const double chorusDry = valueOf(U::create(U::Chorus)->dry());
    EXPECT_EQ(valueOf(QX::Insert(IT::Chorus).unit().dry()), chorusDry);
    // Needed beside the check above: if the chorus default were 0, an insert that wrongly switched
    // dry off would pass unnoticed.
    EXPECT_NE(chorusDry, 0.0);
    EXPECT_EQ(valueOf(QX::Insert(IT::Tremolo).unit().dry()), 0.0);
}

TEST(FXSlotTest, AProcessorOfTheUnitRunsAndFollowsItsSettings) {
    ZEZuvu::DSPContext context(4, 0);
    context.update_blocksize(64);
    QX::Insert insert(IT::Gloubi);
    // With wet at 0 and dry at 0.5 the result does not depend on the effect: an input of 1.0 must
    // come out as 0.5.
    insert.unit().wet().value(0.0f);
    insert.unit().dry().value(0.5f);
    ZEZuvu::FX::ProcessorPtr processor = insert.newProcessor(context);
    ASSERT_TRUE(processor);
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    // The same buffers serve as input and output, so the result overwrites the ones it was made
    // from.
    float* io[2] = {left.data(), right.data()};
    processor->process(io, io, 0, 64, 2);
    EXPECT_FLOAT_EQ(left[10], 0.5f);
    EXPECT_FLOAT_EQ(right[63], 0.5f);
}

TEST(FXSlotTest, ASoundSetHoldsItsInsertInItsValueAndItsChanges) {
    auto a = KRLib::make_ref<QX::SoundParams>("lead");
    EXPECT_TRUE(a->insert.empty()) << "a new set has no insert";
    a->insert = IT::Chorus;
    a->insert.param1().value(3.0f);
    auto b = KRLib::make_ref<QX::SoundParams>(*a);
    EXPECT_NE(b->insert.shared_unit(), a->insert.shared_unit());
    EXPECT_TRUE(*b == *a);
    EXPECT_TRUE(b->sameSound(*a));
    b->insert.param1().value(4.0f);
    EXPECT_FALSE(*b == *a);
    EXPECT_FALSE(b->sameSound(*a));

    // Clears the marks left by the edits above, so that the next modified() can only come from the
    // insert's touch.
    a->reset();
    EXPECT_FALSE(a->modified());
    a->insert.touch();
    EXPECT_TRUE(a->modified()) << "the set asks its insert";
    a->reset();
    EXPECT_FALSE(a->modified());
    EXPECT_FALSE(a->insert.modified());

    QX::SoundParams c("other");
    // The value 4 expected below is b's own; a still has 3, so a mix-up with the copy's source
    // would show.
    c = std::move(*b);
    EXPECT_EQ(c.insert.type(), IT::Chorus);
    EXPECT_FLOAT_EQ(float(valueOf(c.insert.param1())), 4.0f);
}

TEST(FXSlotTest, APerformanceCopiesComparesAndTracksItsSixSendSlots) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "perf.qxperf", "x");
    QX::Performance perf;
    perf.update(KRLib::FS::Filename((dir / "perf.qxperf").string()), "perf");
    ASSERT_EQ(perf.effects.size(), 6u);
    for (const QX::Effect& e : perf.effects) EXPECT_TRUE(e.empty());
    perf.effects[1] = ET::Reverb;
    perf.effects[1].unit().param("roomsize").value(0.9f);
    // Filling slot 1 may have marked the performance; the modified() checks further down need a
    // clean start.
    perf.reset();

    QX::Performance copy(perf);
    EXPECT_NE(copy.effects[1].shared_unit(), perf.effects[1].shared_unit());
    EXPECT_TRUE(copy == perf);
    copy.effects[1].bypass = true;
    EXPECT_FALSE(copy == perf);
    copy.effects[1].bypass = false;
    copy.effects[1].unit().param("roomsize").value(0.1f);
    EXPECT_FALSE(copy == perf);

    EXPECT_FALSE(perf.modified());
    // Slot 4 is empty, which shows that unused slots are asked too.
    perf.effects[4].touch();
    EXPECT_TRUE(perf.modified()) << "a performance asks its send slots";
    perf.reset();
    EXPECT_FALSE(perf.effects[4].modified());
    EXPECT_FALSE(perf.modified());

    // Cloning keeps the slot's identity but gives it a unit of its own, as copying does.
    QX::Performance cloned = perf.clone();
    EXPECT_EQ(cloned.effects[1].uuid, perf.effects[1].uuid);
    EXPECT_TRUE(cloned.effects[1] == perf.effects[1]);
    EXPECT_NE(cloned.effects[1].shared_unit(), perf.effects[1].shared_unit());

    const auto unit = perf.effects[1].shared_unit();
    QX::Performance moved(std::move(perf));
    EXPECT_EQ(moved.effects[1].shared_unit(), unit);
    EXPECT_EQ(moved.effects[1].type(), ET::Reverb);
}

} // namespace fxslot_test
