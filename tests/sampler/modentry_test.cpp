// The modulation matrix: destination names and their older forms, amounts
// read and written in each destination's unit within its bounds, and the
// rules for an entry being off, active and evaluated per trigger, sample or
// block.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/ustring.h"
#include "sampler/model.h"

namespace {

using QX::Modulation::Dest;
using QX::Modulation::Entry;
using QX::Modulation::ModulationValue;
using QX::Modulation::Source;

// Formats through the stream operator, so a write test sees the limiting to the destination's
// bounds and the choice of unit in one string.
std::string text(Dest d, float v) {
    std::ostringstream out;
    out << ModulationValue(d, v);
    return out.str();
}

TEST(ModulationDest, NamesReadBackAndOlderNamesStillRead) {
    // With 39 names the last valid index is 38. Dest(39) and Dest(40) in the tests below rely on
    // this: they stand for values past the end of the table, so a new destination means moving
    // them up as well.
    EXPECT_EQ(QX::Modulation::dest_table().names.size(), 39u);
    // A name given to two destinations would fail here, because parse_dest can return only one of
    // them for it.
    for (int i = 0; i < QX::Modulation::DestCount; ++i)
        EXPECT_EQ(QX::Modulation::parse_dest(std::string(QX::Modulation::dest_name(Dest(i)))), Dest(i)) << i;
    struct Case {
        const char* text;
        Dest dest;
    };
    // dest_name gives one name per destination, so the loop above cannot reach further spellings
    // of the same one; they are listed by hand. The filter names without a number lead to the
    // first filter, and "Amp" to AEGAmp.
    for (const Case c : {Case{"Filter Freq", Dest::Filter1Freq}, Case{"Filter Res", Dest::Filter1Res},
                         Case{"Filter Drive", Dest::Filter1Drive}, Case{"Amp", Dest::AEGAmp},
                         Case{"Wave Start", Dest::Start}, Case{"Pitch (raw)", Dest::PitchRaw}}) {
        EXPECT_EQ(QX::Modulation::parse_dest(c.text), c.dest) << c.text;
    }
    // An unknown name throws instead of turning into Dest::None, and lower case is enough to make
    // a name unknown.
    EXPECT_THROW(QX::Modulation::parse_dest("pan"), std::invalid_argument);
}

TEST(ModulationValue, AmountsAreLimitedToTheDestinationsBoundsInItsUnit) {
    struct Read {
        Dest dest;
        const char* text;
        float value;
    };
    // Limiting happens after the unit is read: "300%" becomes 3 and is then cut to 2, the upper
    // bound of Pan. Bounds need not be symmetric, as Filter1Freq runs from -19980 to 20000.
    // Dest::None lets 123.5 through unchanged, and an index past the table reads "5" as 0 instead
    // of reaching beyond it.
    for (const Read r : {Read{Dest::Filter1Freq, "25000", 20000}, Read{Dest::Filter1Freq, "-30000", -19980},
                         Read{Dest::Pitch, "-6000", -4800}, Read{Dest::Pan, "300%", 2},
                         Read{Dest::InsertPar1, "40000", 32767}, Read{Dest::InsertPar2, "-40000", -32768},
                         Read{Dest::InsertPar1, "1234", 1234}, Read{Dest::None, "123.5", 123.5f},
                         Read{Dest::AEGTime, "9", 8}, Read{Dest(39), "5", 0}}) {
        EXPECT_FLOAT_EQ(ModulationValue(r.dest, r.text).value, r.value) << r.text;
    }
    // Text with no number in it throws and is not taken as 0, which would be a valid amount.
    EXPECT_THROW(ModulationValue(Dest::Pan, "left"), KRLib::bad_lexical_cast);

    struct Write {
        Dest dest;
        float value;
        const char* text;
    };
    // Writing limits too: 3 for Pan is cut to 2 and shown as 200%. A Volume amount is relative to
    // full level, so 0 reads as 0 dB and -1 as silence. 1500 for Filter1Freq moves to kHz, and a
    // destination past the table writes nothing.
    for (const Write w : {Write{Dest::Pan, 3, "200%"}, Write{Dest::Volume, 0, "0 dB"}, Write{Dest::Volume, -1, "-inf dB"},
                          Write{Dest::Pitch, 250, "250Ct"}, Write{Dest::LFO1Rate, 2.5f, "2.5Hz"},
                          Write{Dest::Filter1Freq, 1500, "1.5kHz"}, Write{Dest::InsertPar1, 40000, "32767"},
                          Write{Dest(40), 1, ""}}) {
        EXPECT_EQ(text(w.dest, w.value), w.text) << int(w.dest);
    }
}

// Amounts are read in decimal by a stream the thread reuses: whatever the
// read before left in it (a failure, a prefixed base) is gone.
TEST(ModulationValue, ReadsDecimalDigitsWhateverWasReadBefore) {
    {
        // This leaves the stream detecting the base from a prefix, which is how "0x10" gives 16.
        // An amount read later must not inherit that setting.
        KRLib::TextReader prefixed("0x10");
        int i = 0;
        prefixed.stream() >> i;
        EXPECT_EQ(i, 16);
    }
    {
        // A stream that keeps its fail flag extracts nothing more, so the amounts below would fail
        // too if the flag stayed set.
        KRLib::TextReader failed("left");
        int i = 0;
        failed.stream() >> i;
        EXPECT_TRUE(failed.stream().fail());
    }
    // With the base still detected from the prefix, the leading zero would make this octal and
    // give 8.
    EXPECT_FLOAT_EQ(ModulationValue(Dest::Pitch, "010").value, 10);
    // In decimal the read takes the 0 and stops at the x. The result is 0 without an error, not
    // 16.
    EXPECT_FLOAT_EQ(ModulationValue(Dest::Pitch, "0x10").value, 0);
    EXPECT_FLOAT_EQ(ModulationValue(Dest::InsertPar1, "010").value, 10);
    // Another failure is put between two good reads, so that the next line starts right after a
    // throw. Read as octal, "-0100" would give -64.
    EXPECT_THROW(ModulationValue(Dest::Pan, "left"), KRLib::bad_lexical_cast);
    EXPECT_FLOAT_EQ(ModulationValue(Dest::Pitch, "-0100").value, -100);
}

TEST(ModulationEntry, OffActiveAndTheEvaluationPass) {
    Entry e;
    EXPECT_TRUE(e.off());
    EXPECT_FALSE(e.active());
    e.enabled = false;
    // off() is not the opposite of active(). It holds for an untouched entry, and switching
    // enabled to false is already a change, so this entry is neither off nor active.
    EXPECT_FALSE(e.off());
    EXPECT_FALSE(e.active());

    // The rows below fill this struct by position: frozen is the last input, and the four flags
    // after it are the expected answers.
    struct Case {
        Source source, via;
        Dest dest;
        float amount, amountVia;
        bool frozen;
        bool active, trigger, sample, block;
    };
    // An active entry belongs to exactly one pass, an inactive one to none. Rows one and two show
    // that amountVia counts only with a via source. Vel alone is evaluated on trigger, but
    // ModWheel as via moves it to the block pass. AEG to Pan runs per sample, while a Glide
    // destination or the frozen flag moves it to the trigger.
    const Case cases[] = {
        {Source::LFO1, Source::Vel, Dest::Pan, 0, 0.5f, false, true, false, true, false},
        {Source::LFO1, Source::None, Dest::Pan, 0, 0.5f, false, false, false, false, false},
        {Source::Vel, Source::None, Dest::Pitch, 1, 0, false, true, true, false, false},
        {Source::Vel, Source::ModWheel, Dest::Pitch, 1, 0, false, true, false, false, true},
        {Source::AEG, Source::None, Dest::Glide, 1, 0, false, true, true, false, false},
        {Source::AEG, Source::None, Dest::Pan, 1, 0, true, true, true, false, false},
        {Source::AEG, Source::None, Dest::Pan, 1, 0, false, true, false, true, false},
        {Source::None, Source::None, Dest::Pan, 1, 0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // A new entry for each case keeps enabled at its default, under which active() can be
        // true.
        Entry x;
        x.source = c.source;
        x.via = c.via;
        x.destination = c.dest;
        x.amount = c.amount;
        x.amount_via = c.amountVia;
        x.frozen = c.frozen;
        EXPECT_EQ(x.active(), c.active) << int(c.source) << "/" << int(c.via) << "/" << int(c.dest);
        EXPECT_EQ(x.on_trigger(), c.trigger) << int(c.source) << "/" << int(c.via) << "/" << int(c.dest);
        EXPECT_EQ(x.on_sample(), c.sample) << int(c.source) << "/" << int(c.via) << "/" << int(c.dest);
        EXPECT_EQ(x.on_block(), c.block) << int(c.source) << "/" << int(c.via) << "/" << int(c.dest);
    }
}

TEST(ModulationEntry, CopiesShareTheirCurvesUntilOneIsEdited) {
    Entry e;
    // Comparing pointers, not shapes, is what shows that new entries point at one common linear
    // curve.
    EXPECT_EQ(e.src_curve.get(), Entry::Curve::linear()) << "a new entry builds no table";
    EXPECT_EQ(e.via_curve.get(), Entry::Curve::linear());
    e.src_curve = Entry::Curve::curve(ZEZuvu::Modulation::Curve::User);
    Entry copy(e);
    EXPECT_EQ(copy.src_curve.get(), e.src_curve.get());
    EXPECT_TRUE(copy == e);
    // writable() gives the copy a table of its own before the edit, because the curve is shared at
    // this point. Writing through the shared pointer would change point 3 in e as well, which must
    // stay 0.
    writable(copy.src_curve).table.points[3] = 99;
    EXPECT_NE(copy.src_curve.get(), e.src_curve.get());
    EXPECT_EQ(e.src_curve->table.points[3], 0);
    EXPECT_FALSE(copy == e);
}

TEST(SoundParams, DefaultsOfANewSet) {
    QX::SoundParams s("pad");
    // The levels 0, 1, 1, 1, 0 make a new sound start and end silent, with full level in between.
    EXPECT_EQ(s.aeg.levels, (std::array<ZEZuvu::Modulation::Env::Gain, 5>{0.f, 1.f, 1.f, 1.f, 0.f}));
    EXPECT_FLOAT_EQ(s.aeg.times[1].value(), 500.f);
    for (const auto& e : s.env) EXPECT_EQ(e.times[0].value(), 0.f);
    for (const auto& l : s.lfo) {
        EXPECT_EQ(l.sync, QX::Sync::Key);
        EXPECT_FLOAT_EQ(l.rate.value(), 0.5f);
    }
    EXPECT_EQ(s.filter1.cutoff.value(), 20000);
    EXPECT_EQ(s.filter1.type.value(), 0);
    EXPECT_EQ(s.filter2.slope.value(), ZEZuvu::Filters::SvfLTP::Slope12dB);
    EXPECT_FALSE(s.velocityCurve);
    for (const Entry& e : s.entries) EXPECT_TRUE(e.off());
}

TEST(SoundParams, SetsDifferingInOneModulationEntryAreDifferentSounds) {
    auto p = KRLib::make_ref<QX::Program>();
    auto a = KRLib::make_ref<QX::SoundParams>("a");
    auto b = KRLib::make_ref<QX::SoundParams>("b");
    b->entries[4].source = Source::LFO1;
    b->entries[4].destination = Dest::Pan;
    b->entries[4].amount = 0.5f;
    p->sounds = {a, b};
    p->groups = {KRLib::make_ref<QX::Group>(a), KRLib::make_ref<QX::Group>(b)};
    // simplify() ignores the names of sets, so "a" and "b" would become one set here if entry 4
    // were left out of the comparison.
    p->simplify();
    EXPECT_EQ(p->sounds.size(), 2u);
    QX::SoundParams likeB(*b);
    EXPECT_EQ(p->unique(likeB).get(), b.get());
    // likeA is a copy of b and keeps its uuid; only the entries and the name come from a. Finding
    // a therefore shows that unique() goes by the settings and not by the uuid.
    QX::SoundParams likeA(*b);
    likeA.entries = a->entries;
    likeA.name = "a";
    EXPECT_EQ(p->unique(likeA).get(), a.get());
    // likeB was copied before this change, so the sync of a single LFO is the one difference
    // between the two.
    b->lfo[1].sync = QX::Sync::Voice;
    EXPECT_FALSE(QX::SoundParams(*b).sameSound(likeB));
}

// A reader moves a fresh set into the one it fills for every group: the
// target takes every entry, curves included (the same curve, not a copy),
// and the source is left with whole entries a later read can fill.
TEST(SoundParams, AMovedSetTakesEveryEntryAndLeavesTheSourceWhole) {
    QX::SoundParams source("source", KRLib::UUID());
    source.entries[0].source = Source::LFO1;
    source.entries[0].destination = Dest::Pan;
    source.entries[0].amount = 0.25f;
    source.entries[15].via = Source::LFO2;
    source.entries[15].destination = Dest::Volume;
    source.entries[15].amount_via = -0.5f;
    source.entries[15].src_curve = Entry::Curve::curve(ZEZuvu::Modulation::Curve::User);
    // Must come before the pointer and the reference copy are taken: writable() may replace the
    // table, and expected would then hold another curve.
    writable(source.entries[15].src_curve).table.points[2] = 7;
    const Entry::Curve* curve = source.entries[15].src_curve.get();
    const QX::SoundParams expected(source);

    QX::SoundParams target("target");
    // The target has an entry of its own that the source leaves off, so a move that only added
    // entries would be noticed.
    target.entries[3].destination = Dest::Glide;
    target.entries[3].amount = 1.0f;
    target = std::move(source);
    EXPECT_TRUE(target.sameEntries(expected));
    EXPECT_TRUE(target.sameSound(expected));
    EXPECT_EQ(target.uuid, expected.uuid);
    EXPECT_EQ(target.entries[15].src_curve.get(), curve);
    // The curve pointers of a moved-from entry must not be null, since the next read uses the same
    // set again.
    for (const Entry& e : source.entries) {
        EXPECT_TRUE(e.src_curve);
        EXPECT_TRUE(e.via_curve);
    }
    // What is moved in again is taken whole as well.
    source = QX::SoundParams(std::string(), expected.uuid);
    for (const Entry& e : source.entries) EXPECT_TRUE(e.off());
    target = std::move(source);
    for (const Entry& e : target.entries) EXPECT_TRUE(e.off());
}

TEST(ProgramSlotArpeggiator, PatternEditsMakeSlotsUnequal) {
    QX::ProgramSlot s;
    QX::ProgramSlot copy(s);
    EXPECT_TRUE(copy == s);
    // A single mode deep inside the pattern list has to count, or an edit to it would look like no
    // change.
    copy.arps.patterns[5].mode.value(ZEZuvu::FX::Arpeggiator::Down);
    EXPECT_FALSE(copy == s);
    QX::ProgramSlot curved(s);
    curved.velocityCurve = ZEZuvu::Modulation::Curve::VelMapping::curve(ZEZuvu::Modulation::Curve::Exponential2);
    EXPECT_FALSE(curved == s);
}

TEST(WaveMatrixAxis, CopiesShareComputedCurvesAndCompareThemByIdentity) {
    QX::WaveMatrix m;
    QX::WaveMatrix copy(m);
    EXPECT_EQ(copy.xaxis.curve.get(), m.xaxis.curve.get());
    EXPECT_TRUE(copy == m);
    // Equality looks at the curve's pointer and not at its points, so putting in another curve
    // object makes the matrices unequal.
    copy.xaxis.curve = ZEZuvu::Modulation::Curve::ModMapping::curve(ZEZuvu::Modulation::Curve::Linear);
    EXPECT_FALSE(copy == m);
}

} // namespace
