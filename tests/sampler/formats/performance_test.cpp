// The performance document: slots with mix values, sends, arpeggiator
// patterns and velocity curves, MIDI learn and automation, written, read
// back and written again byte for byte; older spellings; assignments whose
// sound set is gone; what a document may not declare.
#include <gtest/gtest.h>

#include "sampler/formats/mappednames.h"
#include "tests/sampler/formats/formatsfixture.h"

namespace {

using formatsfixture::TableLoader;
using Arp = ZEZuvu::FX::Arpeggiator;

const KRLib::UUID SoftId = QX::read_uuid("11111111-2222-4333-8444-555555555555");
const KRLib::UUID HardId = QX::read_uuid("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

struct PerformanceDocument : ::testing::Test {
    TableLoader loader;

    QX::ProgramRef program(const std::string& url, const KRLib::UUID& sound) {
        auto p = KRLib::make_ref<QX::Program>(KRLib::URL(url));
        p->name = url;
        auto s = KRLib::make_ref<QX::SoundParams>("S");
        s->uuid = sound;
        p->sounds = {s};
        loader.items[url] = p;
        return p;
    }

    KRLib::Ref<QX::Performance> read(const std::string& doc) {
        return formatsfixture::parse<QX::Performance>(loader, QX::Bank::Item::Performance, doc);
    }
    static std::string document(const std::string& body, int version = 30007) {
        return "<qx:performance xmlns:qx=\"http://quillo.audio/schemas/3.0/performance\" qx:created-by=\"" +
               std::to_string(version) + "\" qx:name=\"P\">" + body + "</qx:performance>";
    }

    // Two slots, one with everything set, arpeggiator patterns 2 and 5,
    // assignments of slot values, of a sound by slot and for every slot.
    KRLib::Ref<QX::Performance> build() {
        auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/p.qxperf")));
        perf->name = "Live";
        auto a = KRLib::make_ref<QX::ProgramSlot>(3, program("file:///docs/a.qxprog", SoftId), 2);
        a->name = "Keys";
        a->volume = 0.5f;
        a->pan = -0.25f;
        a->transpose = -12;
        a->detune = 7;
        a->quality = QX::Quality::High;
        a->poly = 16;
        a->muted = QX::Soloable::Muted::BySolo;
        a->solo = true;
        a->color = QX::Color(10, 20, 30, 255);
        a->sends[0] = QX::Send{13, 0.5f, true};
        a->sends[2] = QX::Send{1, 2.f, false};
        a->velocityCurve = ZEZuvu::Modulation::Curve::VelMapping::curve(ZEZuvu::Modulation::Curve::Exponential1);
        a->arps.on = true;
        a->arps.pattern = 5;
        Arp::Params& p2 = a->arps.patterns[2];
        p2.size = decltype(p2.size)(4);
        p2.rate = ZEZuvu::Beat(1, 8, ZEZuvu::BeatTraits::Triplet);
        p2.mode.value(Arp::UpDown2);
        p2.octave = decltype(p2.octave)(2);
        p2.strum = decltype(p2.strum)(0.f);
        p2.shuffle = decltype(p2.shuffle)(0.5f);
        p2.steps[0].on = false;
        p2.steps[1] = Arp::Step{true, -2, 11, 128, 0};
        p2.steps[3].velocity = 127;
        Arp::Params& p5 = a->arps.patterns[5];
        p5.length = decltype(p5.length)(0.25f);
        p5.loop = decltype(p5.loop)(8);
        auto b = KRLib::make_ref<QX::ProgramSlot>(ZEZuvu::Midi::Omni, program("file:///docs/b.qxprog", HardId), 0);
        b->color = QX::Color(200, 100, 0, 128);
        perf->slots = {a, b};

        auto map = [](auto& table, QX::mapping_key key, auto control, auto... filter) {
            table.byKey[key] = control;
            table.byControl.emplace(control, typename std::remove_reference_t<decltype(table)>::Binding(
                                                 key, KRLib::Ref<ZEZuvu::Parameter>(), filter...));
        };
        const QX::ControllerFilter slotA = QX::SlotFilter{a->uuid};
        const QX::ControllerFilter everySlot = QX::SlotFilter{QX::NoSlot};
        map(perf->controllers, QX::mapping_key{a->uuid, QX::MappedPin::Volume}, std::uint8_t(7), slotA);
        map(perf->controllers, QX::mapping_key{a->uuid, QX::MappedPin::sendLevel(1)}, std::uint8_t(91), slotA);
        map(perf->controllers, QX::mapping_key{SoftId, 7}, std::uint8_t(74), slotA);
        map(perf->controllers, QX::mapping_key{HardId, 0}, std::uint8_t(11), everySlot);
        map(perf->controllers, QX::mapping_key{HardId, 25}, std::uint8_t(1), everySlot);
        map(perf->automation, QX::mapping_key{a->uuid, QX::MappedPin::Pan}, 3);
        map(perf->automation, QX::mapping_key{SoftId, 51}, 0);
        map(perf->automation, QX::mapping_key{HardId, 98}, 127);
        return perf;
    }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST_F(PerformanceDocument, SurvivesWriteReadWriteByteForByte) {
    auto perf = build();
    const std::string first = formatsfixture::store(*perf);
    auto back = read(first);
    EXPECT_EQ(formatsfixture::store(*back), first);
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::performance, &lint), 0) << lint << first;

    EXPECT_EQ(back->name, "Live");
    ASSERT_EQ(back->slots.size(), 2u);
    const QX::ProgramSlot& a = *back->slots[0];
    const QX::ProgramSlot& made = *perf->slots[0];
    EXPECT_EQ(a.program.get(), made.program.get());
    EXPECT_EQ(a.channel, 3);
    EXPECT_EQ(a.output, 2);
    EXPECT_EQ(a.name, "Keys");
    EXPECT_EQ(a.quality, QX::Quality::High);
    EXPECT_EQ(a.poly, 16u);
    EXPECT_EQ(a.muted, QX::Soloable::Muted::BySolo);
    EXPECT_TRUE(a.solo);
    EXPECT_EQ(a.color, made.color);
    EXPECT_EQ(a.transpose, -12);
    EXPECT_EQ(a.detune, 7);
    EXPECT_NEAR(a.volume, 0.5f, 1e-2);
    EXPECT_TRUE(a.sends[0].preFader);
    EXPECT_EQ(a.sends[2].dest, 1);
    EXPECT_EQ(a.arps.on, true);
    EXPECT_EQ(a.arps.pattern, 5);
    EXPECT_TRUE(a.arps.patterns == made.arps.patterns);
    ASSERT_TRUE(a.velocityCurve);
    EXPECT_EQ(a.velocityCurve->shape, ZEZuvu::Modulation::Curve::Exponential1);
    EXPECT_EQ(back->slots[1]->channel, ZEZuvu::Midi::Omni);

    // The slot's values are assigned through their own elements, with the
    // identity the slot has after reading.
    EXPECT_EQ(back->controllers.byKey.size(), 5u);
    EXPECT_EQ(back->controllers.byKey.at(QX::mapping_key{a.uuid, QX::MappedPin::Volume}), 7);
    EXPECT_EQ(back->controllers.byKey.at(QX::mapping_key{a.uuid, QX::MappedPin::sendLevel(1)}), 91);
    EXPECT_EQ(back->controllers.byKey.at(QX::mapping_key{SoftId, 7}), 74);
    EXPECT_EQ(back->controllers.byKey.at(QX::mapping_key{HardId, 25}), 1);
    EXPECT_EQ(back->automation.byKey.at(QX::mapping_key{a.uuid, QX::MappedPin::Pan}), 3);
    EXPECT_EQ(back->automation.byKey.at(QX::mapping_key{HardId, 98}), 127);
    for (const auto& [cc, binding] : back->controllers.byControl) {
        const auto& filter = std::get<QX::SlotFilter>(std::get<2>(binding));
        if (std::get<0>(binding).owner == HardId)
            EXPECT_EQ(filter.slot, QX::NoSlot);
        else
            EXPECT_EQ(filter.slot, a.uuid) << int(cc);
    }

    EXPECT_EQ(count(first, "<qx:step"), 4u + 16u) << "a pattern writes its size in steps";
    EXPECT_NE(first.find("<qx:volume qx:value=\"-6 dB\" qx:midi-control=\"Midi CC 7\"/>"), std::string::npos) << first;
    EXPECT_NE(first.find("qx:pin=\"Filter 1 Cutoff\""), std::string::npos);
    EXPECT_NE(first.find("qx:pin=\"Send Level 3\""), std::string::npos) << "sound pins 0 to 100 by name";
}

TEST_F(PerformanceDocument, AnEmptyPerformanceAndDefaultArpeggiators) {
    QX::Performance empty;
    empty.name = "Nothing";
    const std::string doc = formatsfixture::store(empty);
    EXPECT_EQ(doc.find("<qx:slot"), std::string::npos);
    EXPECT_EQ(doc.find("midi-control"), std::string::npos);
    EXPECT_TRUE(read(doc)->slots.empty());

    auto perf = KRLib::make_ref<QX::Performance>();
    auto slot = KRLib::make_ref<QX::ProgramSlot>();
    perf->slots = {slot};
    EXPECT_EQ(formatsfixture::store(*perf).find("arpeggiator"), std::string::npos);
    slot->arps.on = true;
    std::string on = formatsfixture::store(*perf);
    EXPECT_NE(on.find("<qx:arpeggiator qx:enabled=\"true\" qx:pattern=\"0\"/>"), std::string::npos) << on;
    slot->arps.on = false;
    slot->arps.pattern = 2;
    slot->arps.patterns[2].strum = decltype(slot->arps.patterns[2].strum)(0.f);
    const std::string changed = formatsfixture::store(*perf);
    EXPECT_NE(changed.find("<qx:arpeggiator>"), std::string::npos) << changed;
    EXPECT_NE(changed.find("qx:strum=\"0"), std::string::npos) << changed;
    auto back = read(changed);
    EXPECT_EQ(back->slots[0]->arps.pattern, 0) << "the current pattern is kept only while the arpeggiator is on";
    EXPECT_FLOAT_EQ(back->slots[0]->arps.patterns[2].strum, 0.f);
    EXPECT_FLOAT_EQ(back->slots[0]->arps.patterns[1].strum, 1.f);
}

// A pattern's gate length, shuffle and strum place its notes in time: a
// fine drag sets them between whole percents, and the document keeps them
// as set (a gate a third of a percent short ends every note early); whole
// percents keep their percent text.
TEST_F(PerformanceDocument, PatternLevelsFinerThanAWholePercentReadBackAsSet) {
    struct Case {
        float value;
        const char* written;
    } const cases[] = {{0.3732f, "=\"0.3732\""}, {0.004f, "=\"0.004\""}, {0.37f, "=\"37%\""}, {0.25f, "=\"25%\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto perf = KRLib::make_ref<QX::Performance>();
        auto slot = KRLib::make_ref<QX::ProgramSlot>();
        perf->slots = {slot};
        Arp::Params& p = slot->arps.patterns[3];
        p.length = decltype(p.length)(c.value);
        p.shuffle = decltype(p.shuffle)(c.value);
        p.strum = decltype(p.strum)(c.value);
        const std::string doc = formatsfixture::store(*perf);
        for (const char* name : {"qx:length", "qx:shuffle", "qx:strum"})
            EXPECT_NE(doc.find(std::string(name) + c.written), std::string::npos) << name << "\n" << doc;
        auto back = read(doc);
        Arp::Params const& q = back->slots[0]->arps.patterns[3];
        EXPECT_EQ(q.length.value(), c.value);
        EXPECT_EQ(q.shuffle.value(), c.value);
        EXPECT_EQ(q.strum.value(), c.value);
        EXPECT_EQ(formatsfixture::store(*back), doc);
    }
}

// A performance names its sounds by the UUIDs their program documents
// store, so its assignments find them after both are read again.
TEST_F(PerformanceDocument, AssignmentsFindSoundSetsOfReloadedProgramsAndDropThoseThatAreGone) {
    auto perf = build();
    for (const char* url : {"file:///docs/a.qxprog", "file:///docs/b.qxprog"}) {
        auto p = std::get<QX::ProgramRef>(loader.items[url]);
        loader.items[url] = formatsfixture::parseProgram(loader, formatsfixture::store(*p));
        EXPECT_NE(std::get<QX::ProgramRef>(loader.items[url]).get(), p.get());
    }
    auto back = read(formatsfixture::store(*perf));
    EXPECT_EQ(back->findSound(SoftId)->uuid, SoftId);
    EXPECT_EQ(back->controllers.byKey.count(QX::mapping_key{SoftId, 7}), 1u);
    EXPECT_EQ(back->automation.byKey.count(QX::mapping_key{HardId, 98}), 1u);

    // Program b did not load: its sound's assignments are dropped, the rest stays.
    loader.items.erase("file:///docs/b.qxprog");
    auto partial = read(formatsfixture::store(*perf));
    ASSERT_EQ(partial->slots.size(), 2u);
    EXPECT_EQ(partial->controllers.byKey.count(QX::mapping_key{HardId, 0}), 0u);
    EXPECT_EQ(partial->automation.byKey.count(QX::mapping_key{HardId, 98}), 0u);
    EXPECT_EQ(partial->controllers.byKey.count(QX::mapping_key{SoftId, 7}), 1u);
}

TEST_F(PerformanceDocument, OlderSpellingsReadTheSame) {
    program("file:///docs/a.qxprog", SoftId);
    auto older = read(document(R"(<qx:slot qx:program="file:///docs/a.qxprog" qx:channel="4" qx:interpolation="Higher">)"
                               R"(<qx:amp qx:value="0.5"/><qx:send qx:level="0.25"/></qx:slot>)",
                               20500));
    auto current = read(document(R"(<qx:slot qx:program="file:///docs/a.qxprog" qx:channel="5" qx:quality="Higher">)"
                                 R"(<qx:volume qx:value="-6.0206 dB"/><qx:send><qx:level qx:value="-12.0412 dB"/></qx:send></qx:slot>)"));
    const QX::ProgramSlot& o = *older->slots[0];
    const QX::ProgramSlot& c = *current->slots[0];
    EXPECT_EQ(o.channel, c.channel) << "older documents count channels from 0";
    EXPECT_EQ(o.quality, c.quality);
    EXPECT_NEAR(o.volume, c.volume, 1e-4);
    EXPECT_NEAR(o.sends[0].level, c.sends[0].level, 1e-4);
    EXPECT_EQ(o.program.get(), c.program.get());
}

TEST_F(PerformanceDocument, ASlotWithoutAColourTakesTheNextAfterThePreviousSlot) {
    auto two = read(document(R"(<qx:slot qx:color="#ff0000"/><qx:slot/>)"));
    QX::ProgramSlot expected;
    QX::Parser::next_color(expected, {two->slots[0]});
    EXPECT_EQ(two->slots[1]->color, expected.color);
    EXPECT_EQ(two->slots[0]->color, QX::Color(255, 0, 0, 255));
}

TEST_F(PerformanceDocument, WhatADocumentMayNotDeclare) {
    program("file:///docs/a.qxprog", SoftId);
    struct Case {
        std::string body;
        const char* message;
    };
    const Case cases[] = {
        {R"(<qx:slot><qx:arpeggiator><qx:pattern qx:number="8"/></qx:arpeggiator></qx:slot>)", "array::at"},
        {R"(<qx:slot><qx:arpeggiator qx:pattern="9"/></qx:slot>)", "array::at"},
        {"<qx:midi-control qx:target=\"" + SoftId.str() + "\" qx:pin=\"Volume\"/>", "bad optional access"},
        {R"(<qx:automation qx:pin="Sideways" qx:source="1"/>)", "Could not match input: Sideways"},
        {R"(<qx:slot qx:channel="Seventeen"/>)", "Could not match input: Seventeen"},
        {R"(<qx:slot><qx:volume qx:value="0 dB" qx:midi-control="Midi CC 300"/></qx:slot>)", "300"},
        {R"(<qx:slot><qx:bogus/></qx:slot>)", "1:"},
        {R"(<qx:slot><qx:bogus/></qx:slot>)", "bogus"},
        {R"(<qx:slot><qx:arpeggiator><qx:pattern qx:mode="Sideways"/></qx:arpeggiator></qx:slot>)", "Sideways"},
    };
    for (const Case& c : cases) {
        const std::string what = formatsfixture::failure([&] { read(document(c.body)); });
        EXPECT_NE(what.find(c.message), std::string::npos) << c.body << " -> " << what;
    }
    const std::string older = formatsfixture::failure([&] { read(document(R"(<qx:slot qx:channel="40"/>)", 20000)); });
    EXPECT_NE(older.find("40"), std::string::npos) << older;
    // More steps than a pattern holds are ignored.
    std::string steps;
    for (int i = 0; i < 40; ++i) steps += "<qx:step qx:velocity=\"" + std::to_string(i) + "\"/>";
    auto p = read(document("<qx:slot><qx:arpeggiator><qx:pattern qx:number=\"1\" qx:size=\"32\">" + steps +
                           "</qx:pattern></qx:arpeggiator></qx:slot>"));
    EXPECT_EQ(p->slots[0]->arps.patterns[1].steps[31].velocity, 31);
}

// A slot's pan, set by a fine drag between whole percents, reads back as
// set; a whole percent keeps its percent text.
TEST_F(PerformanceDocument, ASlotPanFinerThanAWholePercentReadsBackAsSet) {
    struct Case {
        float pan;
        const char* written;
    } const cases[] = {{0.3732f, "=\"0.3732\""}, {-0.004f, "=\"-0.004\""}, {-0.37f, "=\"-37%\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        auto perf = KRLib::make_ref<QX::Performance>();
        auto slot = KRLib::make_ref<QX::ProgramSlot>();
        perf->slots = {slot};
        slot->pan = decltype(slot->pan)(c.pan);
        const std::string doc = formatsfixture::store(*perf);
        EXPECT_NE(doc.find(c.written), std::string::npos) << doc;
        auto back = read(doc);
        EXPECT_EQ(float(back->slots.at(0)->pan), c.pan) << doc;
        EXPECT_EQ(formatsfixture::store(*back), doc);
    }
}
