// Sound parameters, the modulation matrix and curves in program documents:
// a set with every parameter set away from its new value survives write,
// read and write byte for byte; what each element reads as when parts are
// left out; amounts limited to their destination; curves from steps and
// shapes; the conversions of older documents.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>

#include "sampler/formats/enumtext.h"
#include "sampler/formats/valuetext.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using formatsfixture::TableLoader;
using ZEZuvu::Modulation::Curve::ModMapping;
using ZEZuvu::Modulation::Curve::VelMapping;
namespace Curve = ZEZuvu::Modulation::Curve;
namespace Mod = QX::Modulation;

// Builds a new P from the number and assigns it over the old parameter, so one helper serves the
// times, levels, shapes and amounts alike. P has to be constructible from a float.
template <class P>
void put(P& param, float value) {
    param = P(value);
}

// Takes the steps by value so that callers can pass a braced list; the span given to load_steps
// only views that vector, which lives until this function returns. The curve starts from the User
// shape and the steps then fill its table.
Curve::ModCurveRef userCurve(std::vector<std::int8_t> steps) {
    auto c = ModMapping::curve(Curve::User);
    c->load_steps(std::span<const std::int8_t>(steps));
    return c;
}

// Sets just the three parts that most tests vary. The via source, its amount, both curves and the
// enabled and frozen flags stay as a new entry has them, and callers change them afterwards.
Mod::Entry entry(Mod::Source source, Mod::Dest dest, float amount) {
    Mod::Entry e;
    e.source = source;
    e.destination = dest;
    e.amount = amount;
    return e;
}

// Every member of a set away from its new value, all 16 entries in use.
KRLib::Ref<QX::SoundParams> fullSound() {
    auto s = KRLib::make_ref<QX::SoundParams>("Full");
    // A fixed id, so that the round trip can check that the set comes back under the same one.
    s->uuid = QX::read_uuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // Gives the times 10, 20, 30 and 40 and the shapes -0.5, -0.25, 0 and 0.25. Each index has a
    // number of its own, so two swapped attributes would show.
    for (std::size_t i = 0; i < 4; ++i) {
        put(s->aeg.times[i], 10.f * float(i + 1));
        put(s->aeg.shapes[i], 0.25f * float(i) - 0.5f);
    }
    put(s->aeg.levels[1], 0.5f);
    put(s->aeg.levels[2], 0.25f);
    put(s->aeg.levels[3], 0.125f);
    // The envelope number n shifts the values: the first gets levels 0, 0.25, 0.5, 0.75 and times
    // 100, 200, 300, the second levels -0.5, -0.25, 0, 0.25 and times 101, 201, 301. An envelope
    // read into the other's place is noticed.
    for (std::size_t n = 0; n < 2; ++n) {
        auto& e = s->env[n];
        put(e.amplitude, 0.5f);
        for (std::size_t i = 0; i < 4; ++i) put(e.levels[i], 0.25f * float(i) - 0.5f * float(n));
        for (std::size_t i = 0; i < 3; ++i) {
            put(e.times[i], 100.f * float(i + 1) + float(n));
            put(e.shapes[i], 0.5f - 0.25f * float(i));
        }
    }
    // The two LFOs differ in sync, type and in which timing member is set: the first gets a rate
    // and the tempo mode, the second a triplet beat.
    auto& l1 = s->lfo[0];
    put(l1.rate, 2.5f);
    l1.sync = QX::Sync::Group;
    l1.mode.value(ZEZuvu::Modulation::LFO::Tempo);
    put(l1.fadeIn, 150.f);
    put(l1.pos, 0.25f);
    put(l1.amp, -0.5f);
    l1.type.value(ZEZuvu::Modulation::LFO::Square);
    auto& l2 = s->lfo[1];
    l2.sync = QX::Sync::None;
    l2.beat = ZEZuvu::Beat(1, 8, ZEZuvu::BeatTraits::Triplet);
    l2.type.value(ZEZuvu::Modulation::LFO::Exponent);
    auto& q1 = s->seq[0];
    // Includes 127 and -128, the ends of the signed 8-bit range steps are held in, so a narrower
    // or unsigned reading would fail.
    q1.steps = {1, -2, 127, -128};
    q1.interpolation.value(ZEZuvu::Modulation::Seq::Smooth);
    q1.syncMode.value(ZEZuvu::Modulation::Seq::Step);
    put(q1.amp, 0.75f);
    put(q1.rate, 8.f);
    q1.sync = QX::Sync::Voice;
    // Sixteen equal steps beside the four of the first sequencer: the number of steps has to
    // survive as well as their values. The third sequencer is left without steps on purpose of the
    // check for an empty one.
    s->seq[1].steps = std::vector<std::int8_t>(16, 5);
    s->filter1.type.value(ZEZuvu::Filters::Biquad::LowPass);
    put(s->filter1.cutoff, 1000.f);
    put(s->filter1.resonance, 0.5f);
    put(s->filter1.drive, 0.25f);
    s->filter1.poles.value(ZEZuvu::Filters::Biquad::Poles6dB);
    s->filter2.type.value(ZEZuvu::Filters::SvfLTP::HiShelf);
    put(s->filter2.cutoff, 500.f);
    put(s->filter2.resonance, 0.125f);
    put(s->filter2.drive, -0.5f);
    s->filter2.slope.value(ZEZuvu::Filters::SvfLTP::Slope24dB);
    // The type comes first, because param1 and param2 belong to the unit it selects. Their
    // positions 0.25 and 0.75 differ, so exchanged parameters would show.
    s->insert = QX::Insert::Type::Phaser;
    s->insert.param1().normalized(0.25);
    s->insert.param2().normalized(0.75);
    // Only the second send is set, which puts a used send behind one that is still as new.
    s->sends[1] = QX::Send{2, 0.5f, true};

    // Paired by index with the amounts below, each amount being in its destination's own unit:
    // index 4 moves the filter 1 frequency by -5000, index 6 the pitch by 1200. Reordering one
    // table means reordering the other.
    const Mod::Dest dests[16] = {Mod::Dest::AEGAttack, Mod::Dest::AEGAmp,      Mod::Dest::ENV1Amp,
                                 Mod::Dest::LFO1Rate,  Mod::Dest::Filter1Freq, Mod::Dest::Filter2Res,
                                 Mod::Dest::Pitch,     Mod::Dest::LoopStart,   Mod::Dest::InsertPar1,
                                 Mod::Dest::Volume,    Mod::Dest::Pan,         Mod::Dest::SendLevel3,
                                 Mod::Dest::Glide,     Mod::Dest::PitchRaw,    Mod::Dest::SEQ3Amp,
                                 Mod::Dest::None};
    // These have to stay within their destinations' bounds. An amount beyond them is limited on
    // the way through the document, as a pitch of -5000 becomes -4800, and the comparison with the
    // original would then fail.
    const float amounts[16] = {2.5f, 0.5f, -1.5f, 100.f, -5000.f, 0.25f, 1200.f, 250.f,
                               1000.f, -0.5f, 1.f, 0.75f, 50.f, -100.f, 0.5f, 0.f};
    for (std::size_t i = 0; i < 16; ++i) {
        // Walks sixteen consecutive source values beginning at AEG, so every entry has a different
        // source. The last one is replaced after the loop.
        Mod::Entry e = entry(Mod::Source(int(Mod::Source::AEG) + int(i)), dests[i], amounts[i]);
        // Entries 0, 3, 6, 9, 12 and 15 get a via controller numbered like the entry, with half
        // the main amount: entry 3 has 100 and 50. For entry 15 half of 0 is 0, which suits a
        // destination that keeps no amounts.
        if (i % 3 == 0) {
            e.via = Mod::midi_cc(int(i));
            e.amount_via = amounts[i] / 2;
        }
        // Source curves go to entries 1, 5, 9 and 13, via curves to 2, 6, 10 and 14. Together with
        // the via sources above this mixes the cases: entry 6 has a via and a via curve, entry 9 a
        // via and a source curve, and entry 4 has none of these.
        if (i % 4 == 1) e.src_curve = ModMapping::curve(Curve::Exponential2);
        if (i % 4 == 2) e.via_curve = userCurve({0, 64, -64, 127});
        // Exactly one entry is switched off and exactly one other, entry 7, is frozen, so the two
        // flags can't be taken for each other.
        e.enabled = i != 5;
        e.frozen = i == 7;
        s->entries[i] = e;
    }
    s->entries[15].source = Mod::ext_ctrl(16); // destination "--": no amounts
    // The velocity curve is made by VelMapping, not by the ModMapping the entries use. A set
    // without one holds a null reference here, so the curve must be created before its steps can
    // be loaded.
    s->velocityCurve = VelMapping::curve(Curve::User);
    // Named because the span needs a vector that exists while load_steps reads it.
    std::vector<std::int8_t> vsteps{0, 32, 64, 127};
    s->velocityCurve->load_steps(std::span<const std::int8_t>(vsteps));
    return s;
}

// Every parameter of the unit as the document writes it: texts read back
// as the same texts, not always as the same numbers.
std::vector<std::string> insertTexts(const QX::Insert& insert) {
    // Lists all parameters of the unit in its own order, beyond the two that param1 and param2
    // give. Comparing two such lists therefore also shows a parameter that changed when it should
    // not have, or a unit with a different number of them.
    std::vector<std::string> all;
    for (const ZEZuvu::VParam& p : insert) all.push_back(QX::text_param(p));
    return all;
}

// Two ways into the reader: roundTrip writes a set inside a whole program and reads it back, while
// readSound and readOlderGroup wrap hand-written elements in a minimal document. All of them read
// through the one loader, and return the first sound of the program.
struct SoundDocument : ::testing::Test {
    // Declared before the wave, as is the loader: members are initialised in the order of their
    // declaration, and the wave's initialiser uses both.
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    TableLoader loader;
    // Makes a wave in memory and enters it in the loader's table under its own URL text, so that
    // the programs written here can name a wave without any file on disk. The key has to stay the
    // text of the wave's URL.
    KRLib::Ref<QX::Wave> wave = [this] {
        auto w = modelfixture::memoryWave(*context, modelfixture::Note{500, 1, 60}, "file:///docs/s.wav");
        loader.items[w->url.str()] = w;
        return w;
    }();

    // The set in two groups, each with a region.
    KRLib::Ref<QX::Program> program(const KRLib::Ref<QX::SoundParams>& sound) const {
        // Both groups are made from the same reference that the program's list of sounds holds.
        // roundTrip relies on this when it expects one sound back: a set shared by two groups must
        // not come back as two.
        auto p = KRLib::make_ref<QX::Program>(KRLib::URL("file:///docs/sound.qxprog"));
        p->name = "Sound";
        p->sounds = {sound};
        for (const char* name : {"G", "H"}) {
            auto g = KRLib::make_ref<QX::Group>(sound);
            g->name = name;
            g->color = QX::Color(9, 9, 9, 255);
            g->regions = {KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>, wave),
                                                      QX::Mapping::Mode::RAM, std::nullopt,
                                                      ZEZuvu::Midi::Bounds{0, 0, 127, 127})};
            p->groups.push_back(g);
        }
        return p;
    }
    // Leaving the form out gives the file form. A document that can't be read throws out of here,
    // so callers that expect this wrap the call.
    KRLib::Ref<QX::SoundParams> roundTrip(const KRLib::Ref<QX::SoundParams>& sound, std::string* written = nullptr,
                                          QX::Builder::Form form = QX::Builder::Form::File) {
        const std::string doc = formatsfixture::store(*program(sound), form);
        // Handed out before the parse, so that a caller still has the text for its message when
        // reading throws.
        if (written) *written = doc;
        auto back = formatsfixture::parseProgram(loader, doc);
        // This check records a wrong count and goes on; at(0) then throws if there is no sound at
        // all, instead of reaching past the end.
        EXPECT_EQ(back->sounds.size(), 1u);
        return back->sounds.at(0);
    }
    // One sound of the body's elements in a current document.
    KRLib::Ref<QX::SoundParams> readSound(const std::string& body, int version = 30007) {
        // A program with a single soundshape and no groups, so the set read is exactly what the
        // body gives and everything else is as the reader leaves it. The body goes in as it is and
        // must be well formed where it is meant to be read.
        const std::string doc = "<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\" qx:created-by=\"" +
                                std::to_string(version) + "\"><qx:soundshape qx:id=\"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\">" +
                                body + "</qx:soundshape></qx:program>";
        return formatsfixture::parseProgram(loader, doc)->sounds.at(0);
    }
    // The sound an older document makes of one group's own elements.
    KRLib::Ref<QX::SoundParams> readOlderGroup(const std::string& attributes, const std::string& body, int version) {
        // Uses the 2.0 namespace, where the group carries the sound's attributes and elements
        // itself and there is no soundshape. The version decides which conversions run, so tests
        // pass the same body with different versions to see one appear or vanish.
        const std::string doc = "<qx:program xmlns:qx=\"http://quillo.audio/schemas/2.0/program\" qx:created-by=\"" +
                                std::to_string(version) + "\"><qx:group " + attributes + ">" + body +
                                "</qx:group></qx:program>";
        return formatsfixture::parseProgram(loader, doc)->sounds.at(0);
    }
};

} // namespace

// Checks both bytes and members, since neither is enough alone. A member that the writer dropped
// would be missing from both documents, and these would still be equal; the comparisons with the
// original set find it.
TEST_F(SoundDocument, EveryParameterTheMatrixAndCurvesSurviveWriteReadWrite) {
    auto sound = fullSound();
    std::string first;
    auto back = roundTrip(sound, &first);
    // A value that is written but not read would come back as new and change the second document,
    // because the set holds values away from the new ones.
    EXPECT_EQ(formatsfixture::store(*program(back)), first);
    std::string lint;
    // A result of 0 means the document is valid against the program schema; the tool's own words
    // are collected for the failure message.
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::program, &lint), 0) << lint << first;

    EXPECT_EQ(back->uuid, sound->uuid);
    EXPECT_EQ(back->seq[0].steps, sound->seq[0].steps);
    EXPECT_EQ(back->seq[1].steps, sound->seq[1].steps);
    // fullSound gives the third sequencer no steps, and none may appear in reading.
    EXPECT_TRUE(back->seq[2].steps.empty());
    EXPECT_EQ(back->lfo[1].beat, sound->lfo[1].beat);
    EXPECT_EQ(back->lfo[0].type.value(), ZEZuvu::Modulation::LFO::Square);
    EXPECT_EQ(back->filter1.poles.value(), ZEZuvu::Filters::Biquad::Poles6dB);
    EXPECT_EQ(back->filter2.slope.value(), ZEZuvu::Filters::SvfLTP::Slope24dB);
    EXPECT_EQ(back->filter2.type.value(), ZEZuvu::Filters::SvfLTP::HiShelf);
    EXPECT_FLOAT_EQ(back->aeg.times[3], 40.f);
    EXPECT_EQ(back->insert.type(), QX::Insert::Type::Phaser);
    // Compared as texts: the document stores the text of a parameter, and the number it reads back
    // as may differ slightly from the one set.
    EXPECT_EQ(QX::text_param(back->insert.param1()), QX::text_param(sound->insert.param1()));
    EXPECT_EQ(QX::text_param(back->insert.param2()), QX::text_param(sound->insert.param2()));
    EXPECT_NE(first.find("<qx:insert qx:type=\"Phaser\">"), std::string::npos) << first;
    // The third time of the second envelope, 100 * 3 + 1, which tells both the index and the
    // envelope apart from their neighbours.
    EXPECT_FLOAT_EQ(back->env[1].times[2], 301.f);
    for (std::size_t i = 0; i < 16; ++i) {
        const Mod::Entry& a = back->entries[i];
        const Mod::Entry& b = sound->entries[i];
        EXPECT_EQ(a.source, b.source) << i;
        EXPECT_EQ(a.via, b.via) << i;
        EXPECT_EQ(a.destination, b.destination) << i;
        // Amounts pass through a rounded text, so one percent is allowed: -5000 may be off by 50.
        // The added 0.0001 keeps the bound above zero for an amount of 0, where a percentage
        // allows nothing.
        EXPECT_NEAR(a.amount, b.amount, std::fabs(b.amount) * 1e-2 + 1e-4) << i;
        EXPECT_NEAR(a.amount_via, b.amount_via, std::fabs(b.amount_via) * 1e-2 + 1e-4) << i;
        EXPECT_EQ(a.enabled, b.enabled) << i;
        EXPECT_EQ(a.frozen, b.frozen) << i;
        // Compares the curves' contents, not the references, as reading makes objects of its own.
        // Both sides must hold a curve in every entry, also where none was set.
        EXPECT_TRUE(*a.src_curve == *b.src_curve) << i;
        EXPECT_TRUE(*a.via_curve == *b.via_curve) << i;
    }
    // Stops the test on a missing curve, which the next line would dereference.
    ASSERT_TRUE(back->velocityCurve);
    EXPECT_TRUE(*back->velocityCurve == *sound->velocityCurve);
}

// The file form too leaves out some things a new set holds: entries, insert and velocity curve
// have no element. The modulation element remains, and the searches use the start of a tag so that
// they match whatever attributes might follow.
TEST_F(SoundDocument, ANewSetReadsBackAsANewSet) {
    auto sound = KRLib::make_ref<QX::SoundParams>("New");
    std::string doc;
    auto back = roundTrip(sound, &doc);
    EXPECT_TRUE(back->sameSound(*sound)) << doc;
    // A missing velocity curve must stay missing; being given a linear one in its place would be a
    // different set.
    EXPECT_FALSE(back->velocityCurve);
    EXPECT_NE(doc.find("<qx:modulation/>"), std::string::npos) << "an empty matrix is still written";
    EXPECT_EQ(doc.find("<qx:entry"), std::string::npos);
    EXPECT_EQ(doc.find("<qx:insert"), std::string::npos);
    EXPECT_EQ(doc.find("velocity-curve"), std::string::npos);
}

// A state's document leaves out the parts of a set that hold what a new set
// holds, and the linear curves entries start with; what it reads back as is
// what the file's document reads back as, part for part.
TEST_F(SoundDocument, TheStateFormLeavesOutWhatANewSetHoldsAndReadsBackAsTheFileForm) {
    // Each change here is meant to bring exactly its own element into the state: the rate the
    // second LFO, the steps the third sequencer, the send its element. The neighbours stay as new,
    // and the table below expects them to be absent.
    auto some = KRLib::make_ref<QX::SoundParams>("Some");
    put(some->lfo[1].rate, 3.f);
    some->seq[2].steps = {4, 5};
    some->sends[1] = QX::Send{1, 0.5f, false};
    some->entries[0] = entry(Mod::Source::Vel, Mod::Dest::Volume, 0.5f);
    some->entries[0].via = Mod::Source::LFO1;
    // It has the content of the curve entries start with but is set explicitly. The state must
    // still leave it out, so the decision has to rest on what the curve holds, not on whether
    // somebody assigned one.
    some->entries[0].via_curve = ModMapping::curve(Curve::Linear); // a linear curve of its own
    some->entries[1] = entry(Mod::Source::LFO1, Mod::Dest::Pitch, 100.f);
    // A shape other than linear has to be written, here by its name "Logarithmic 1"; the user
    // curve of the next entry is written by its steps.
    some->entries[1].src_curve = ModMapping::computed(Curve::Logarithmic1);
    some->entries[2] = entry(Mod::Source::LFO2, Mod::Dest::Pan, 0.25f);
    some->entries[2].via_curve = userCurve({0, 64, -64, 127});
    // Source and destination differ from a new entry, so the entry is written, but its amount of
    // zero is not: the element expected below ends right after the destination.
    some->entries[3] = entry(Mod::Source::ENV1, Mod::Dest::Pitch, 0.f); // in place, but moving nothing

    // The amplitude envelope's level attributes reach the record other
    // envelopes are read into: a modulation envelope still reads as its own.
    auto envelopes = KRLib::make_ref<QX::SoundParams>("Envelopes");
    // Neither modulation envelope has a level changed, yet the table below asks for a level1 of
    // "0%" in the state. Leaving that out as a value of a new set would let the amplitude
    // envelope's level show through when it is read.
    put(envelopes->aeg.levels[1], 0.5f);
    put(envelopes->aeg.levels[2], 0.25f);
    put(envelopes->env[0].times[0], 5.f);
    put(envelopes->env[1].amplitude, 0.5f);
    put(envelopes->lfo[0].pos, 0.5f);
    envelopes->lfo[1].type.value(ZEZuvu::Modulation::LFO::Square);

    // The two lists are pieces of text that the state form must and must not contain. They are not
    // looked for in the file form.
    struct Case {
        const char* name;
        KRLib::Ref<QX::SoundParams> sound;
        std::vector<const char*> present, absent;
    };
    // Tags are cut off before their attributes so that they match any. The line break and the
    // spaces between tags stand for layout, which a state does without, and the start of an amount
    // of 0 makes sure that zero amounts are left out and not just written differently.
    const Case cases[] = {
        {"new", KRLib::make_ref<QX::SoundParams>("New"), {"<qx:modulation/>"},
         {"<qx:aeg", "<qx:env1", "<qx:lfo1", "<qx:seq1", "<qx:filter1", "<qx:filter2", "<qx:send", "-curve"}},
        {"some", some,
         {"<qx:lfo2", "<qx:seq3", "<qx:send ", "qx:shape=\"Logarithmic 1\"", "qx:steps=", "qx:destination=\"Volume\" qx:amount=",
          "qx:source=\"ENV1\" qx:destination=\"Pitch\"/>"},
         {"<qx:aeg", "<qx:env1", "<qx:env2", "<qx:lfo1", "<qx:seq1", "<qx:seq2", "<qx:filter1", "<qx:filter2",
          "qx:shape=\"Linear\"", "\n", ">   <", "qx:amount=\"0", "qx:glide=", "qx:velocity="}},
        {"envelopes", envelopes, {"<qx:aeg qx:level1=", "qx:level1=\"0%\"", "<qx:lfo1 qx:pos=", "<qx:lfo2 qx:type="},
         {"qx:attack=", "qx:time2=", "qx:shape1=", "qx:rate="}},
        {"full", fullSound(), {"<qx:aeg", "<qx:env2", "<qx:lfo2", "<qx:seq2", "<qx:filter2", "<qx:insert"}, {"\n"}},
    };
    for (const Case& c : cases) {
        std::string file, state;
        auto fromFile = roundTrip(c.sound, &file);
        auto fromState = roundTrip(c.sound, &state, QX::Builder::Form::State);
        // The state is held against what the file reads back as, not against the original set:
        // both go through the same value texts, so rounding in a text affects them alike and only
        // a difference between the forms fails.
        EXPECT_TRUE(fromState->sameSound(*fromFile)) << c.name << "\n" << state;
        // Looks at the curves of every entry directly, since the linear ones are left out of the
        // state and must be supplied again in reading.
        for (std::size_t i = 0; i < fromState->entries.size(); ++i) {
            EXPECT_TRUE(Curve::same_curve(fromState->entries[i].src_curve, fromFile->entries[i].src_curve)) << c.name << i;
            EXPECT_TRUE(Curve::same_curve(fromState->entries[i].via_curve, fromFile->entries[i].via_curve)) << c.name << i;
        }
        // Holds for the full set as well, where little can be left out but the line breaks.
        EXPECT_LT(state.size(), file.size()) << c.name;
        for (const char* text : c.present) EXPECT_NE(state.find(text), std::string::npos) << c.name << ": " << text;
        for (const char* text : c.absent) EXPECT_EQ(state.find(text), std::string::npos) << c.name << ": " << text;
        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(state, QX::Kind::program, &lint), 0) << c.name << lint << state;
        // Read back and written again, a state's document is the same bytes.
        EXPECT_EQ(formatsfixture::store(*program(fromState), QX::Builder::Form::State), state) << c.name;
    }
}

// Entry 1 stays unused between two used ones. Entries are read by their position, so a place
// holder must be written for it, or the pitch entry would move from index 2 to 1.
TEST_F(SoundDocument, OffEntriesKeepThePositionsOfThoseAfterThem) {
    auto sound = KRLib::make_ref<QX::SoundParams>("Gaps");
    sound->entries[0] = entry(Mod::Source::Vel, Mod::Dest::Volume, 0.5f);
    sound->entries[2] = entry(Mod::Source::LFO1, Mod::Dest::Pitch, 100.f);
    std::string doc;
    auto back = roundTrip(sound, &doc);
    std::size_t count = 0;
    // The space after the name keeps longer tag names out of the count, and searching on from at +
    // 1 steps past the match just found.
    for (std::size_t at = doc.find("<qx:entry "); at != std::string::npos; at = doc.find("<qx:entry ", at + 1)) ++count;
    // Entries 0, 1 and 2: the writer goes up to the last one in use, and the thirteen unused ones
    // after it get no element.
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(back->entries[1].off());
    EXPECT_EQ(back->entries[2].destination, Mod::Dest::Pitch);
    EXPECT_FLOAT_EQ(back->entries[2].amount, 100.f);
    for (std::size_t i = 3; i < 16; ++i) EXPECT_TRUE(back->entries[i].off()) << i;
}

// Sounds repeat their entries' texts; each reads by its own destination
// every time it comes, in one document and the next, and a text that is
// no amount fails every time.
TEST_F(SoundDocument, AnAmountReadsByItsOwnDestinationHoweverOftenItsTextComes) {
    // One attribute set as text beside the source and destination it should read as. The expected
    // amount isn't stored here but worked out from the text and the destination in the loop below.
    struct Case {
        const char* source;
        const char* destination;
        const char* amount;
        Mod::Source readSource;
        Mod::Dest readDestination;
    };
    // The same text follows itself with another destination, then both pairs come again with
    // another source. A reader that remembered "5000" by its text alone would give the pitch entry
    // the filter's value, and one that mixed up the sources would show in the second pair.
    const Case cases[] = {
        {"Vel", "Filter 1 Freq", "5000", Mod::Source::Vel, Mod::Dest::Filter1Freq},
        {"Vel", "Pitch", "5000", Mod::Source::Vel, Mod::Dest::Pitch},
        {"LFO1", "Filter 1 Freq", "5000", Mod::Source::LFO1, Mod::Dest::Filter1Freq},
        {"LFO1", "Pitch", "5000", Mod::Source::LFO1, Mod::Dest::Pitch},
        {"Vel", "Pan", "0.5", Mod::Source::Vel, Mod::Dest::Pan},
        {"Vel", "Filter 1 Freq", "0.5", Mod::Source::Vel, Mod::Dest::Filter1Freq},
    };
    std::string body = "<qx:modulation>";
    for (const Case& c : cases)
        body += std::string("<qx:entry qx:source=\"") + c.source + "\" qx:destination=\"" + c.destination +
                "\" qx:amount=\"" + c.amount + "\"/>";
    body += "</qx:modulation>";
    // Makes sure the two destinations really read "5000" as different values; if they agreed, the
    // comparisons below could not notice a mix-up.
    EXPECT_NE(Mod::ModulationValue(Mod::Dest::Filter1Freq, "5000").value, Mod::ModulationValue(Mod::Dest::Pitch, "5000").value);
    // The second reading meets texts the first one has already seen, so anything kept between
    // documents has to give the same result as reading afresh.
    for (int reading = 0; reading < 2; ++reading) {
        auto s = readSound(body);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const Mod::Entry& e = s->entries[i];
            EXPECT_EQ(e.source, c.readSource) << i;
            EXPECT_EQ(e.destination, c.readDestination) << i;
            // The expected value comes straight from the destination's own conversion of the text,
            // without a document in between.
            EXPECT_FLOAT_EQ(e.amount, Mod::ModulationValue(c.readDestination, c.amount).value) << i;
        }
    }
    const std::string bad = R"(<qx:modulation><qx:entry qx:source="Vel" qx:destination="Pitch" qx:amount="nonsense"/>)"
                            R"(</qx:modulation>)";
    std::string first;
    // A failed text must not be remembered as if it had been read. The second reading has to fail
    // again, and with the same message.
    for (int reading = 0; reading < 2; ++reading) {
        std::string what;
        try {
            // If nothing is thrown the message stays empty, and the search for the text below
            // fails the test.
            readSound(bad);
        } catch (const std::exception& e) {
            what = QX::failure_text(e);
        }
        EXPECT_NE(what.find("nonsense"), std::string::npos) << what;
        if (reading == 0) first = what;
        else EXPECT_EQ(what, first);
    }
}

TEST_F(SoundDocument, AmountsAreLimitedToTheirDestinationAndNoneHasNoAmount) {
    struct Case {
        const char* entry;
        Mod::Dest dest;
        float amount, via;
    };
    // The third row has no destination: its amount of 12 becomes 0, and a via amount that is no
    // number at all passes without an error. The last two rows give the via amount in both
    // spellings and no main amount, which then reads as 0.
    const Case cases[] = {
        {R"(qx:source="Vel" qx:destination="Filter 1 Freq" qx:amount="20500.7 Hz")", Mod::Dest::Filter1Freq, 20000.f, 0.f},
        {R"(qx:source="Vel" qx:destination="Pitch" qx:amount="-5000Ct")", Mod::Dest::Pitch, -4800.f, 0.f},
        {R"(qx:source="Vel" qx:destination="--" qx:amount="12" qx:amount_via="nonsense")", Mod::Dest::None, 0.f, 0.f},
        {R"(qx:source="Vel" qx:via="LFO1" qx:destination="Pan" qx:amount-via="0.5")", Mod::Dest::Pan, 0.f, 0.5f},
        {R"(qx:source="Vel" qx:via="LFO1" qx:destination="Pan" qx:amount_via="0.5")", Mod::Dest::Pan, 0.f, 0.5f},
    };
    for (const Case& c : cases) {
        auto s = readSound(std::string("<qx:modulation><qx:entry ") + c.entry + "/></qx:modulation>");
        const Mod::Entry& e = s->entries[0];
        EXPECT_EQ(e.destination, c.dest) << c.entry;
        EXPECT_FLOAT_EQ(e.amount, c.amount) << c.entry;
        EXPECT_FLOAT_EQ(e.amount_via, c.via) << c.entry;
        // None of the rows mentions the flags, so this is what an entry reads as without them:
        // enabled and not frozen.
        EXPECT_TRUE(e.enabled) << c.entry;
        EXPECT_FALSE(e.frozen) << c.entry;
    }
    // Written the same way: the amount is brought into the destination's bounds.
    auto sound = KRLib::make_ref<QX::SoundParams>("Limits");
    // The numbers are beyond the bounds on either side, 20500.7 against 20000 and -5000.9 against
    // -4800, and fractional, so that a mere rounding would not give the expected values.
    sound->entries[0] = entry(Mod::Source::Vel, Mod::Dest::Filter1Freq, 20500.7f);
    sound->entries[1] = entry(Mod::Source::Vel, Mod::Dest::Pitch, -5000.9f);
    sound->entries[2] = entry(Mod::Source::Vel, Mod::Dest::None, 3.f);
    std::string doc;
    auto back = roundTrip(sound, &doc);
    EXPECT_FLOAT_EQ(back->entries[0].amount, 20000.f);
    EXPECT_FLOAT_EQ(back->entries[1].amount, -4800.f);
    EXPECT_FLOAT_EQ(back->entries[2].amount, 0.f);
    // The amount of 3 was set on an entry without a destination. It must be missing from the text,
    // not only ignored in reading.
    EXPECT_EQ(doc.find("amount=\"3"), std::string::npos);
}

// Every destination's amount is written in its own text: always in a file,
// and in a state only where the text differs from that of an amount of
// zero (a negative zero and amounts too small to show among them).
TEST_F(SoundDocument, EveryDestinationsAmountIsWrittenWhereItsTextDiffersFromZeros) {
    for (int d = 1; d < Mod::DestCount; ++d)
        for (const float amount : {0.f, -0.f, 1e-7f, 0.5f, -3.f}) {
            const auto dest = Mod::Dest(d);
            auto sound = KRLib::make_ref<QX::SoundParams>("Amounts");
            sound->entries[0] = entry(Mod::Source::Vel, dest, amount);
            // Gives the text a destination shows for an amount. The expectations below compare
            // these texts and not the numbers, because -0 and 0.0000001 differ from 0 in bits or
            // value while a destination may show all three alike.
            const auto text = [&](float value) {
                return KRLib::lexical_cast<std::string>(Mod::ModulationValue(dest, value));
            };
            const std::string attribute = "qx:amount=\"" + text(amount) + "\"";
            const std::string file = formatsfixture::store(*program(sound), QX::Builder::Form::File);
            const std::string state = formatsfixture::store(*program(sound), QX::Builder::Form::State);
            EXPECT_NE(file.find(attribute), std::string::npos) << d << " " << amount << "\n" << file;
            // Both sides are yes or no answers: the attribute has to be there exactly when its
            // text differs from that of zero. The next check looks for an amount with whatever
            // text, which finds one that was written but spelled otherwise.
            EXPECT_EQ(state.find(attribute) != std::string::npos, text(amount) != text(0.f)) << d << " " << amount;
            EXPECT_EQ(state.find("qx:amount=") != std::string::npos, text(amount) != text(0.f)) << d << " " << amount;
        }
}

TEST_F(SoundDocument, WrongTextsInEntriesAndCurvesFailTheDocument) {
    // Each row pairs a body with the part of it that the failure must quote. In the steps row the
    // comma at the end is not the trouble, as "0,64," is read elsewhere with one; the three steps
    // are refused.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<qx:modulation><qx:entry qx:source="Vel" qx:destination="Pitch" qx:amount="many"/></qx:modulation>)", "many"},
        {R"(<qx:modulation><qx:entry qx:source="Nowhere"/></qx:modulation>)", "Nowhere"},
        {R"(<qx:modulation><qx:entry qx:enabled="perhaps"/></qx:modulation>)", "perhaps"},
        {R"(<qx:velocity-curve qx:shape="Wobbly"/>)", "Wobbly"},
        {R"(<qx:velocity-curve qx:steps="1,2,3,"/>)", "1,2,3,"},
        {R"(<qx:velocity-curve qx:smooth="sometimes"/>)", "sometimes"},
    };
    // The schema refuses some of them first; either way the text is named.
    for (const auto& [body, message] : cases) {
        // The failure text is empty when nothing was thrown, so a body that is read without
        // complaint fails here too.
        const std::string what = formatsfixture::failure([&] { readSound(body); });
        EXPECT_NE(what.find(message), std::string::npos) << body << " -> " << what;
    }
}

// Shapes are given here by short names such as "Exp2", while the state form writes a name like
// "Logarithmic 1"; the reader has to know both spellings.
TEST_F(SoundDocument, CurvesFromShapesAndSteps) {
    auto s = readSound(R"(<qx:modulation><qx:entry qx:source="Vel" qx:destination="Pan" qx:amount="1">)"
                       R"(<qx:src-curve qx:smooth="true" qx:shape="Exp2"/><qx:via-curve qx:smooth="true" qx:shape="Linear"/>)"
                       R"(</qx:entry></qx:modulation>)");
    EXPECT_EQ(s->entries[0].src_curve->shape, Curve::Exponential2);
    EXPECT_EQ(s->entries[0].via_curve->shape, Curve::Linear);

    // Two steps over 256 points: the first half rises to 64, the second
    // slopes back toward what the last point held.
    auto two = readSound(R"(<qx:modulation><qx:entry qx:source="Vel" qx:destination="Pan" qx:amount="1">)"
                         R"(<qx:src-curve qx:smooth="true" qx:steps="0,64,"/></qx:entry></qx:modulation>)");
    const ModMapping& c = *two->entries[0].src_curve;
    EXPECT_EQ(c.shape, Curve::User);
    // The 256 points divided by two steps.
    EXPECT_EQ(c.table.step, 128u);
    // Integer halves on the way up: point 1 holds 0, point 2 holds 1 and point 127 holds 63.
    // Points 0 and 128, where the steps themselves lie, are not looked at.
    for (int j = 1; j < 128; ++j) EXPECT_EQ(int(c.table.points[j]), j / 2) << j;
    // The half is taken in floating point and the difference is then cut to an integer: point 129
    // is 63.5 and holds 63, point 255 is 0.5 and holds 0. With integer halves point 129 would be
    // expected to hold 64.
    for (int j = 1; j < 128; ++j) EXPECT_EQ(int(c.table.points[128 + j]), int(64 - j / 2.0)) << j;
    // A copy of the set that was read, written again: the two original steps have to be found once
    // more in the filled table, not its 256 points.
    auto again = KRLib::make_ref<QX::SoundParams>(*two);
    std::string doc;
    roundTrip(again, &doc);
    EXPECT_NE(doc.find("qx:steps=\"0,64,\""), std::string::npos) << doc;
}

// The smooth attribute alone makes no curve; it takes a shape or steps. A linear shape counts as
// one although it changes nothing, so reading must keep null and linear apart.
TEST_F(SoundDocument, VelocityCurveOnlyWhenTheDocumentGivesOne) {
    EXPECT_FALSE(readSound(R"(<qx:velocity-curve qx:smooth="true"/>)")->velocityCurve);
    EXPECT_FALSE(readSound("")->velocityCurve);
    auto linear = readSound(R"(<qx:velocity-curve qx:smooth="true" qx:shape="Linear"/>)")->velocityCurve;
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->shape, Curve::Linear);
    auto user = readSound(R"(<qx:velocity-curve qx:smooth="false" qx:steps="0,127,"/>)")->velocityCurve;
    ASSERT_TRUE(user);
    EXPECT_EQ(user->shape, Curve::User);
    // Without smoothing each step is held flat, so the value jumps from 0 to 127 between points 63
    // and 64 instead of sloping up to it.
    EXPECT_EQ(int(user->table.points[63]), 0);
    EXPECT_EQ(int(user->table.points[64]), 127);
    // Older groups give the curve as an attribute of their own, by the short name of its shape.
    auto older = readOlderGroup(R"(qx:name="Old" qx:velocitycurve="Log1")", "", 20500)->velocityCurve;
    ASSERT_TRUE(older);
    EXPECT_EQ(older->shape, Curve::Logarithmic1);
}

TEST_F(SoundDocument, ACurveWithoutStepsReadsAsOneWithoutTheAttributeWithAWarning) {
    // Puts the same attribute on the velocity curve and on the source curve of an entry. The via
    // curve after them shows that reading carries on normally past an ignored one.
    auto body = [](const char* steps) {
        return std::string("<qx:velocity-curve ") + steps + "/>" +
               R"(<qx:modulation><qx:entry qx:source="Vel" qx:destination="Pan" qx:amount="1">)"
               R"(<qx:src-curve qx:smooth="false" )" + steps + R"(/><qx:via-curve qx:shape="Exp2"/>)"
               R"(</qx:entry></qx:modulation>)";
    };
    // The capture spans the first two readings only. The document without the attribute is read
    // after it has ended, so it can't add to the warnings counted below.
    testing::internal::CaptureStderr();
    auto empty = readSound(body(R"(qx:steps="")"));
    // Nothing but separators and a blank, which has to count as no steps, just like an empty text.
    auto blank = readSound(body(R"(qx:steps=", ,")"));
    const std::string log = testing::internal::GetCapturedStderr();
    auto none = readSound(body(""));
    for (auto const* s : {empty.get(), blank.get()}) {
        EXPECT_FALSE(s->velocityCurve) << "no steps: no curve of its own";
        // Entries hold a source curve even when the document gives no usable one, unlike the set's
        // velocity curve; the next line depends on it.
        ASSERT_TRUE(s->entries[0].src_curve);
        EXPECT_TRUE(*s->entries[0].src_curve == *none->entries[0].src_curve);
        EXPECT_EQ(s->entries[0].via_curve->shape, Curve::Exponential2);
        EXPECT_FLOAT_EQ(s->entries[0].amount, none->entries[0].amount);
    }
    std::size_t warnings = 0;
    for (std::size_t at = log.find("WARN A curve without steps is ignored"); at != std::string::npos;
         at = log.find("WARN A curve without steps is ignored", at + 1))
        ++warnings;
    // Two documents with two curves each, the velocity curve and the source curve.
    EXPECT_EQ(warnings, 4u) << log;
}

TEST_F(SoundDocument, ElementsLeftOutOrPartlyGivenKeepTheRecordsValues) {
    // Gives one attribute for most elements and leaves the others to the reader. The first
    // sequencer has a length of 8 but no values and must stay empty, since the length makes no
    // steps by itself.
    auto s = readSound(R"(<qx:lfo1 qx:rate="2 Hz"/><qx:env2 qx:time1="5 ms"/>)"
                       R"(<qx:seq1 qx:values="" qx:length="8"/><qx:seq2 qx:values="1,2,3,4," qx:length="2"/>)"
                       R"(<qx:filter2 qx:type="LowPass"/><qx:send qx:level="0 dB"/><qx:send qx:pre-fader="1"/>)");
    EXPECT_FLOAT_EQ(s->lfo[0].amp, 1.f);
    EXPECT_FLOAT_EQ(s->lfo[0].rate, 2.f);
    EXPECT_FLOAT_EQ(s->env[1].times[0], 5.f);
    EXPECT_FLOAT_EQ(s->env[1].times[1], 0.f);
    EXPECT_TRUE(s->seq[0].steps.empty());
    EXPECT_EQ(s->seq[1].steps, (std::vector<std::int8_t>{1, 2, 3, 4})) << "the values, not the length, count";
    // The slope of filter 2 that holds when the document names only a type.
    EXPECT_EQ(s->filter2.slope.value(), ZEZuvu::Filters::SvfLTP::Slope24dB);
    // Sends are filled in the order of their elements. The first gives only a level and so has no
    // destination, -1; the second gives only its pre-fader flag, which must not reach the first;
    // the third has no element and equals a new one.
    EXPECT_EQ(s->sends[0].dest, -1);
    EXPECT_FALSE(s->sends[0].preFader);
    EXPECT_TRUE(s->sends[1].preFader);
    EXPECT_TRUE(s->sends[2] == QX::Send());

    // The older filter spelling reads into filter 1 as the current one does.
    auto older = readSound(R"(<qx:filter qx:type="HighPass" qx:freq="800 Hz" qx:res="0.5" qx:slope="12dB"/>)");
    auto current = readSound(R"(<qx:filter1 qx:type="HighPass" qx:cutoff="800 Hz" qx:resonance="0.5" qx:slope="12dB"/>)");
    EXPECT_TRUE(older->filter1 == current->filter1);
    EXPECT_FLOAT_EQ(current->filter1.cutoff, 800.f);
    for (const char* slope : {"6dB", "12dB", "24dB"}) {
        auto f = readSound(std::string(R"(<qx:filter2 qx:type="Bell" qx:slope=")") + slope + "\"/>");
        // Looks the value up in the table of names, so the check is on the text a user sees and
        // doesn't depend on how the slopes are numbered.
        EXPECT_EQ(ZEZuvu::Filters::SvfLTP::slope_table().names[f->filter2.slope.value()], slope);
    }
}

TEST_F(SoundDocument, OlderDocumentsConvertEnvelopesFiltersAndGlide) {
    // Shared by all the versions below, so that a difference in the result can only come from the
    // version or the play mode.
    const std::string aeg = R"(<qx:aeg qx:level1="0.5" qx:level2="0.25" qx:decay1="1000 ms" qx:decay2="1000 ms" qx:release="200 ms"/>)";
    auto v20000 = readOlderGroup(R"(qx:name="A" qx:playmode="Normal")", aeg, 20000);
    // At 20000 the two decays of 1000 ms read as 500 and 250, with levels of 0.5 and 0.25 in the
    // same element; at 20100 they are taken as they stand.
    EXPECT_FLOAT_EQ(v20000->aeg.times[1], 500.f);
    EXPECT_FLOAT_EQ(v20000->aeg.times[2], 250.f);
    EXPECT_FLOAT_EQ(v20000->aeg.levels[1], 0.5f) << "older levels are plain numbers";
    auto v20100 = readOlderGroup(R"(qx:name="A" qx:playmode="Normal")", aeg, 20100);
    EXPECT_FLOAT_EQ(v20100->aeg.times[1], 1000.f);
    EXPECT_FLOAT_EQ(v20100->aeg.times[2], 1000.f);
    auto oneshot = readOlderGroup(R"(qx:name="A" qx:playmode="Oneshot")", aeg, 20100);
    // 1000 ms of decay 2 and 200 ms of release. The group above with the same version and normal
    // play keeps its 1000.
    EXPECT_FLOAT_EQ(oneshot->aeg.times[2], 1200.f) << "the release joins decay 2 of a group that is not played normally";

    // An older all-pass filter reads as switched off, while the current document at the end of
    // this test keeps the type.
    auto allpass = readOlderGroup(R"(qx:name="A")", R"(<qx:filter qx:type="AllPass"/>)", 20000);
    EXPECT_EQ(allpass->filter1.type.value(), ZEZuvu::Filters::Biquad::Off);
    // The resonance of 0.2 given for an older shelf is replaced by 1.
    auto shelf = readOlderGroup(R"(qx:name="A")", R"(<qx:filter qx:type="LowShelf" qx:res="0.2"/>)", 20300);
    EXPECT_FLOAT_EQ(shelf->filter1.resonance, 1.f);
    auto glide = readOlderGroup(R"(qx:name="A" qx:glide="0.5 ms" qx:polymode="Poly")", "", 29000);
    EXPECT_EQ(glide->glideMode, QX::GlideMode::All);

    // Current documents are read as they are.
    auto current = readSound(aeg + R"(<qx:filter1 qx:type="AllPass"/>)");
    EXPECT_FLOAT_EQ(current->aeg.times[1], 1000.f);
    EXPECT_EQ(current->filter1.type.value(), ZEZuvu::Filters::Biquad::AllPass);
}

// Every type writes its two modulatable parameters by the names its unit
// gives them, the placeholder second where it has one, and reads back.
TEST_F(SoundDocument, EveryInsertTypeWritesItsParametersAndReadsBack) {
    // Taken before the loop, to be compared once more after all types have been written and read.
    const std::string placeholder = QX::text_param(QX::FXWrapper::dummy_param());
    for (int t = 1; t < QX::Insert::TypeCount; ++t) {
        const auto type = QX::Insert::Type(t);
        auto sound = KRLib::make_ref<QX::SoundParams>("Insert");
        sound->insert = type;
        sound->insert.param1().normalized(0.3);
        // A type with one parameter has the placeholder as its second. It is left untouched here,
        // since its text must remain the one taken above.
        if (sound->insert.num_params() == 2) sound->insert.param2().normalized(0.6);
        std::string doc;
        auto back = roundTrip(sound, &doc);
        const std::string name = QX::text_enum(QX::Insert::types(), t);
        EXPECT_EQ(back->insert.type(), type) << name;
        EXPECT_EQ(QX::text_param(back->insert.param1()), QX::text_param(sound->insert.param1())) << name;
        EXPECT_EQ(QX::text_param(back->insert.param2()), QX::text_param(sound->insert.param2())) << name;
        EXPECT_EQ(formatsfixture::store(*program(back)), doc) << name;
        std::size_t params = 0;
        for (std::size_t at = doc.find("<qx:param "); at != std::string::npos; at = doc.find("<qx:param ", at + 1)) ++params;
        // Always two elements, also for a type with a single parameter, whose second is then the
        // placeholder.
        EXPECT_EQ(params, 2u) << name;
        const std::string first = "<qx:param qx:name=\"" + std::string(sound->insert.param1().name()) + "\"";
        EXPECT_NE(doc.find(first), std::string::npos) << name << doc;
        if (sound->insert.num_params() == 1) {
            // The placeholder's name begins with a less-than sign, which an XML attribute can only
            // hold in its escaped form.
            EXPECT_NE(doc.find("<qx:param qx:name=\"&lt;none>\" qx:value=\"" + placeholder + "\"/>"), std::string::npos)
                << name << doc;
        }
        std::string lint;
        EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::program, &lint), 0) << name << lint;
    }
    EXPECT_EQ(QX::text_param(QX::FXWrapper::dummy_param()), placeholder) << "reading never changes the placeholder";
}

TEST_F(SoundDocument, InsertParametersByNameInAnyCaseAndTheOlderBasslineNames) {
    // The unit to compare with. Its two values differ, so a rate read into the feedback would
    // show.
    QX::Insert phaser(QX::Insert::Type::Phaser);
    phaser.param1().normalized(0.5);
    phaser.param2().normalized(0.25);
    const std::string rate = QX::text_param(phaser.param1());
    const std::string feedback = QX::text_param(phaser.param2());
    // The parameters come in reverse order and in other letter cases. "Spread" is neither of the
    // two that are read, so its value must leave no trace and also raise no error.
    auto s = readSound(R"(<qx:insert qx:type="Phaser"><qx:param qx:name="FEEDBACK" qx:value=")" + feedback +
                       R"("/><qx:param qx:name="Spread" qx:value="1"/><qx:param qx:name="rate" qx:value=")" + rate +
                       R"("/></qx:insert>)");
    EXPECT_EQ(insertTexts(s->insert), insertTexts(phaser)) << "only the two modulatable parameters are read";

    // A "param" of an empty insert, or before the type, is passed over.
    EXPECT_TRUE(readSound(R"(<qx:insert><qx:param qx:name="rate" qx:value="1"/></qx:insert>)")->insert.empty());
    EXPECT_TRUE(readSound(R"(<qx:insert qx:type="&lt;none>"><qx:param qx:name="rate" qx:value="1"/></qx:insert>)")
                    ->insert.empty());

    QX::Insert bassline(QX::Insert::Type::Bassline);
    bassline.param1().normalized(0.5);
    bassline.param2().normalized(0.5);
    // Read twice below with different versions; only the older one knows these names.
    const std::string body = R"(<qx:insert qx:type="Bassline"><qx:param qx:name="freq" qx:value=")" +
                             QX::text_param(bassline.param1()) + R"("/><qx:param qx:name="res" qx:value=")" +
                             QX::text_param(bassline.param2()) + R"("/></qx:insert>)";
    EXPECT_EQ(insertTexts(readOlderGroup(R"(qx:name="A")", body, 20000)->insert), insertTexts(bassline))
        << "older names of cutoff and resonance";
    // The unknown names leave the unit as new and cause no failure, unlike an unknown parameter
    // name of a send effect in a current document.
    EXPECT_EQ(insertTexts(readSound(body)->insert), insertTexts(QX::Insert(QX::Insert::Type::Bassline)))
        << "current documents have no such names";

    const std::string what = formatsfixture::failure([&] { readSound(R"(<qx:insert qx:type="Wobbler"/>)"); });
    EXPECT_NE(what.find("Wobbler"), std::string::npos) << what;
    // "rate" in lower case does find its parameter, so its value is read and refused; a name that
    // matched nothing would have been passed over silently.
    const std::string value = formatsfixture::failure(
        [&] { readSound(R"(<qx:insert qx:type="Phaser"><qx:param qx:name="rate" qx:value="fast"/></qx:insert>)"); });
    EXPECT_NE(value.find("fast"), std::string::npos) << value;
}

// An amplitude envelope may fall to silence at either of its levels: a
// level of 0 is written "-inf dB", which the document must read back, in
// both forms.
TEST_F(SoundDocument, AnAmplitudeEnvelopeLevelOfSilenceReadsBack) {
    // The index of a level beside its name for the trace; the first level, index 0, isn't varied.
    struct Case {
        const char* what;
        std::size_t level;
    } cases[] = {{"level 1", 1}, {"level 2", 2}, {"sustain", 3}};
    for (const Case& c : cases) {
        for (QX::Builder::Form form : {QX::Builder::Form::File, QX::Builder::Form::State}) {
            SCOPED_TRACE(std::string(c.what) + (form == QX::Builder::Form::File ? ", file" : ", state"));
            auto sound = KRLib::make_ref<QX::SoundParams>("Silent");
            put(sound->aeg.levels[c.level], 0.f);
            std::string doc;
            KRLib::Ref<QX::SoundParams> back;
            // The lambda hands the set out through back and the failure text is empty on success.
            // The check that follows has to stop the test, because back is still null when reading
            // threw.
            const std::string failure = formatsfixture::failure([&] { back = roundTrip(sound, &doc, form); });
            ASSERT_EQ(failure, "") << doc;
            // Exactly 0, not merely near it: a very small level would not be silence.
            EXPECT_EQ(back->aeg.levels[c.level].value(), 0.f);
            // The other levels must be as they were set. The loops after this one ask the same of
            // both modulation envelopes, which a silent amplitude level must not reach.
            for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(back->aeg.levels[i].value(), sound->aeg.levels[i].value()) << i;
            for (std::size_t n = 0; n < 2; ++n)
                for (std::size_t i = 0; i < 4; ++i)
                    EXPECT_EQ(back->env[n].levels[i].value(), sound->env[n].levels[i].value()) << n << i;
        }
    }
}

// A start phase is a point of the modulator's cycle: under a deep pitch
// modulation a phase a third of a percent off plays the note a dozen cents
// away. A dial sets it finer than whole percents, and the document keeps
// it as set; whole percents keep their percent text.
TEST_F(SoundDocument, AStartPhaseFinerThanAWholePercentReadsBackAsSet) {
    // As whole percents, 0.004 would become 0% and 0.9999 would become 100%. The last two rows are
    // whole percents and have to keep the shorter text.
    struct Case {
        float pos;
        const char* written;
    } cases[] = {{0.3732f, "qx:pos=\"0.3732\""}, {0.004f, "qx:pos=\"0.004\""}, {0.9999f, "qx:pos=\"0.9999\""},
                 {0.37f, "qx:pos=\"37%\""},      {0.25f, "qx:pos=\"25%\""}};
    for (const Case& c : cases) {
        for (QX::Builder::Form form : {QX::Builder::Form::File, QX::Builder::Form::State}) {
            SCOPED_TRACE(std::to_string(c.pos) + (form == QX::Builder::Form::File ? ", file" : ", state"));
            auto sound = KRLib::make_ref<QX::SoundParams>("Phase");
            // The same phase goes to an LFO and to a sequencer, as both have a start phase of
            // their own to write.
            put(sound->lfo[0].pos, c.pos);
            put(sound->seq[1].pos, c.pos);
            std::string doc;
            auto back = roundTrip(sound, &doc, form);
            // Compared for equality and not for nearness: the text has to give back the very same
            // float.
            EXPECT_EQ(back->lfo[0].pos.value(), c.pos) << doc;
            EXPECT_EQ(back->seq[1].pos.value(), c.pos) << doc;
            // The second LFO was not touched and must not pick up the first one's phase.
            EXPECT_EQ(back->lfo[1].pos.value(), sound->lfo[1].pos.value());
            // Satisfied by either of the two elements; that both are right is shown by the two
            // comparisons of values above.
            EXPECT_NE(doc.find(c.written), std::string::npos) << doc;
            EXPECT_EQ(formatsfixture::store(*program(back), form), doc);
            std::string lint;
            EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::program, &lint), 0) << lint << doc;
        }
    }
}

// The levels of a set that a fine drag sets between whole percents (an
// LFO's or sequencer's amount, envelope levels and shapes, resonance and
// drive, pan and velocity) read back as
// set, in a file and in a state: at the nearer percent a restored sound
// played otherwise. Whole percents keep their percent text.
TEST_F(SoundDocument, LevelsFinerThanAWholePercentReadBackAsSet) {
    // One parameter of a set as a pair of functions, so that a table row can stand for a member of
    // any of the parameter classes and the loops below need no cases of their own.
    struct Level {
        const char* name;
        std::function<void(QX::SoundParams&, float)> set;
        std::function<float(const QX::SoundParams&)> get;
    };
    // One row for each kind of level. The rows deliberately use different indices, such as the
    // fourth level of one envelope and the first shape of the other.
    const Level levels[] = {
        {"lfo amp", [](QX::SoundParams& s, float v) { put(s.lfo[1].amp, v); },
         [](const QX::SoundParams& s) { return float(s.lfo[1].amp); }},
        {"seq amp", [](QX::SoundParams& s, float v) { put(s.seq[0].amp, v); },
         [](const QX::SoundParams& s) { return float(s.seq[0].amp); }},
        {"env level", [](QX::SoundParams& s, float v) { put(s.env[0].levels[3], v); },
         [](const QX::SoundParams& s) { return float(s.env[0].levels[3]); }},
        {"env shape", [](QX::SoundParams& s, float v) { put(s.env[1].shapes[0], v); },
         [](const QX::SoundParams& s) { return float(s.env[1].shapes[0]); }},
        {"aeg shape", [](QX::SoundParams& s, float v) { put(s.aeg.shapes[2], v); },
         [](const QX::SoundParams& s) { return float(s.aeg.shapes[2]); }},
        {"resonance", [](QX::SoundParams& s, float v) { put(s.filter1.resonance, v); },
         [](const QX::SoundParams& s) { return float(s.filter1.resonance); }},
        {"drive", [](QX::SoundParams& s, float v) { put(s.filter2.drive, v); },
         [](const QX::SoundParams& s) { return float(s.filter2.drive); }},
        {"pan", [](QX::SoundParams& s, float v) { put(s.pan, v); },
         [](const QX::SoundParams& s) { return float(s.pan); }},
        {"velocity", [](QX::SoundParams& s, float v) { put(s.velocity, v); },
         [](const QX::SoundParams& s) { return float(s.velocity); }},
    };
    // The written text starts at the equals sign because every row of the table above has another
    // attribute name. Two values are negative, one fine and one a whole percent.
    struct Case {
        float value;
        const char* written;
    } const cases[] = {{0.3732f, "=\"0.3732\""}, {0.004f, "=\"0.004\""}, {-0.2951f, "=\"-0.2951\""},
                       {0.37f, "=\"37%\""},      {-0.25f, "=\"-25%\""}};
    for (const Level& level : levels)
        for (const Case& c : cases) {
            // A resonance is never below zero.
            if (c.value < 0 && std::string_view(level.name) == "resonance") continue;
            for (QX::Builder::Form form : {QX::Builder::Form::File, QX::Builder::Form::State}) {
                SCOPED_TRACE(std::string(level.name) + " " + std::to_string(c.value) +
                             (form == QX::Builder::Form::File ? ", file" : ", state"));
                auto sound = KRLib::make_ref<QX::SoundParams>("Levels");
                level.set(*sound, c.value);
                // Checks that the parameter itself holds the value before a document is involved.
                // If it were limited or rounded on being set, the comparison after reading would
                // blame the wrong place.
                ASSERT_EQ(level.get(*sound), c.value);
                std::string doc;
                auto back = roundTrip(sound, &doc, form);
                // Equality of floats again, so a text that is merely close fails in both forms.
                EXPECT_EQ(level.get(*back), c.value) << doc;
                EXPECT_NE(doc.find(c.written), std::string::npos) << doc;
                // Whichever text was chosen, reading must lead to the same choice when the set is
                // written again.
                EXPECT_EQ(formatsfixture::store(*program(back), form), doc);
            }
        }
}
