// The send effects of a performance document: every effect with its bus,
// type, output, flags and parameters written, read back and written again
// byte for byte, the assignments of its parameters on their own elements;
// attributes in any order; the wet and dry levels of older documents;
// parameter names as documents spell them; what a document may not declare.
#include <gtest/gtest.h>

#include "tests/sampler/formats/formatsfixture.h"

namespace {

using formatsfixture::TableLoader;
using Type = QX::Effect::Type;

// The position of a parameter of the effect by its name.
std::uint32_t position(const QX::Effect& effect, std::string_view name) {
    std::uint32_t i = 0;
    for (const ZEZuvu::VParam& p : effect) {
        if (p.name() == name) return i;
        ++i;
    }
    throw std::invalid_argument(std::string(name));
}

ZEZuvu::VParam& named(QX::Effect& effect, std::string_view name) { return effect.param(position(effect, name)); }

std::string valueText(const QX::Effect& effect, std::string_view name) {
    return QX::text_param(effect.param(position(effect, name)));
}

struct SendEffectDocument : ::testing::Test {
    TableLoader loader;

    KRLib::Ref<QX::Performance> read(const std::string& doc) {
        return formatsfixture::parse<QX::Performance>(loader, QX::Bank::Item::Performance, doc);
    }
    static std::string document(const std::string& body, int version = 30007) {
        return "<qx:performance xmlns:qx=\"http://quillo.audio/schemas/3.0/performance\" qx:created-by=\"" +
               std::to_string(version) + "\" qx:name=\"P\">" + body + "</qx:performance>";
    }

    // Three effects away from their defaults on buses 1, 4 and 6; a
    // controller on the delay's feedback, automation on the reverb's size.
    KRLib::Ref<QX::Performance> build() {
        auto perf = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("file:///docs/fx.qxperf")));
        perf->name = "Effects";
        QX::Effect& delay = perf->effects[0];
        delay = Type::Delay;
        delay.bypass = true;
        delay.output = 2;
        named(delay, "Feedback").normalized(0.25);
        named(delay, "Delay (L)").normalized(0.5);
        named(delay, "Wet").normalized(0.75);
        QX::Effect& reverb = perf->effects[3];
        reverb = Type::DVerb;
        reverb.mute = true;
        reverb.output = 13;
        named(reverb, "Size").normalized(0.125);
        QX::Effect& shine = perf->effects[5];
        shine = Type::Shine;
        named(shine, "Level").normalized(1.0);

        auto binding = [](auto& table, QX::mapping_key key, auto control, auto... filter) {
            table.byKey[key] = control;
            table.byControl.emplace(control, typename std::remove_reference_t<decltype(table)>::Binding(
                                                 key, KRLib::Ref<ZEZuvu::Parameter>(), filter...));
        };
        binding(perf->controllers, QX::mapping_key{delay.uuid, position(delay, "Feedback")}, std::uint8_t(74),
                QX::ControllerFilter(QX::SlotFilter{QX::NoSlot}));
        binding(perf->automation, QX::mapping_key{reverb.uuid, position(reverb, "Size")}, 5);
        return perf;
    }
};

// Documents keep parameters as texts, so a unit reads back as the same
// texts, not always as the same numbers.
std::vector<std::string> texts(const QX::FXWrapper& fx) {
    std::vector<std::string> all;
    for (const ZEZuvu::VParam& p : fx) all.push_back(QX::text_param(p));
    return all;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

TEST_F(SendEffectDocument, SurvivesWriteReadWriteByteForByte) {
    auto perf = build();
    const std::string first = formatsfixture::store(*perf);
    auto back = read(first);
    EXPECT_EQ(formatsfixture::store(*back), first);
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::performance, &lint), 0) << lint << first;

    EXPECT_EQ(occurrences(first, "<qx:fx "), 3u) << "empty effects are not written";
    EXPECT_NE(first.find(R"(<qx:fx qx:bus="FX 1" qx:type="Delay" qx:output="Out 3" qx:bypass="1">)"), std::string::npos)
        << first;
    EXPECT_NE(first.find(R"(<qx:fx qx:bus="FX 4" qx:type="DVerb" qx:output="FX 2" qx:mute="1">)"), std::string::npos);
    EXPECT_EQ(occurrences(first, "midi-control"), 1u) << "only on the parameter's own element";
    EXPECT_EQ(occurrences(first, "qx:automation="), 1u);
    EXPECT_EQ(first.find("<qx:automation "), std::string::npos);
    EXPECT_EQ(first.find("<qx:midi-control "), std::string::npos);

    for (std::size_t bus = 0; bus < QX::Performance::EffectCount; ++bus) {
        const QX::Effect& made = perf->effects[bus];
        const QX::Effect& read = back->effects[bus];
        EXPECT_EQ(read.type(), made.type()) << bus;
        EXPECT_EQ(read.empty(), made.empty()) << bus;
        EXPECT_EQ(texts(read), texts(made)) << bus;
        EXPECT_EQ(read.bypass, made.bypass) << bus;
        EXPECT_EQ(read.mute, made.mute) << bus;
        EXPECT_EQ(read.output, made.output) << bus;
    }
    // The keys name the effects the performance holds after reading.
    const QX::Effect& delay = back->effects[0];
    const QX::Effect& reverb = back->effects[3];
    EXPECT_NE(delay.uuid, reverb.uuid);
    EXPECT_EQ(back->controllers.byKey.at(QX::mapping_key{delay.uuid, position(delay, "Feedback")}), 74);
    EXPECT_EQ(back->automation.byKey.at(QX::mapping_key{reverb.uuid, position(reverb, "Size")}), 5);
    EXPECT_EQ(back->controllers.byKey.size(), 1u);
    EXPECT_EQ(back->automation.byKey.size(), 1u);
}

// Every parameter of every type away from its default writes a text that
// reads back into the same text.
TEST_F(SendEffectDocument, EveryTypeReadsBackAsWritten) {
    for (int t = 1; t < QX::Effect::TypeCount; ++t) {
        QX::Performance perf;
        QX::Effect& effect = perf.effects[std::size_t(t) % QX::Performance::EffectCount];
        effect = Type(t);
        for (ZEZuvu::VParam& p : effect) p.normalized(0.37);
        const std::string name = QX::text_enum(QX::Effect::types(), t);
        const std::string doc = formatsfixture::store(perf);
        auto back = read(doc);
        EXPECT_EQ(formatsfixture::store(*back), doc) << name;
        const QX::Effect& read = back->effects[std::size_t(t) % QX::Performance::EffectCount];
        EXPECT_EQ(read.type(), Type(t)) << name;
        EXPECT_EQ(texts(read), texts(effect)) << name << doc;
    }
}

// However the attributes are ordered, the type gives the unit and the
// other attributes stay.
TEST_F(SendEffectDocument, TheTypeAttributeMayComeAfterTheOthers) {
    QX::Effect chorus(Type::Chorus);
    named(chorus, "Rate").normalized(0.5);
    const std::string rate = valueText(chorus, "Rate");
    const std::string orders[] = {
        R"(qx:type="Chorus" qx:bus="FX 2" qx:output="Out 4" qx:bypass="1" qx:mute="1")",
        R"(qx:bus="FX 2" qx:output="Out 4" qx:bypass="1" qx:mute="1" qx:type="Chorus")",
        R"(qx:bypass="1" qx:type="Chorus" qx:mute="1" qx:output="Out 4" qx:bus="FX 2")",
    };
    for (const std::string& attributes : orders) {
        auto p = read(document("<qx:fx " + attributes + "><qx:param qx:name=\"Rate\" qx:value=\"" + rate +
                               "\"/></qx:fx>"));
        const QX::Effect& e = p->effects[1];
        EXPECT_EQ(e.type(), Type::Chorus) << attributes;
        EXPECT_TRUE(e.bypass) << attributes;
        EXPECT_TRUE(e.mute) << attributes;
        EXPECT_EQ(e.output, 3) << attributes;
        EXPECT_EQ(valueText(e, "Rate"), rate) << attributes;
        for (std::size_t bus : {0u, 2u, 3u, 4u, 5u}) EXPECT_TRUE(p->effects[bus].empty()) << bus;
    }
}

TEST_F(SendEffectDocument, OlderDocumentsKeepWetAndDryOnTheElement) {
    const std::string body = R"(<qx:fx qx:bus="FX 3" qx:type="Chorus" qx:wet="0.5" qx:dry="0.25"/>)";
    auto older = read(document(body, 20000));
    const QX::Effect& o = older->effects[2];
    EXPECT_FLOAT_EQ(std::get<float>(o.param(0).value()), 0.5f);
    EXPECT_FLOAT_EQ(std::get<float>(o.param(1).value()), 0.25f);
    auto levelSpelling = read(document(R"(<qx:fx qx:bus="FX 3" qx:type="Chorus" qx:level="0.25"/>)", 20000));
    EXPECT_FLOAT_EQ(std::get<float>(levelSpelling->effects[2].param(1).value()), 0.25f);

    auto current = read(document(body, 30007));
    EXPECT_TRUE(current->effects[2].sameUnit(QX::Effect(Type::Chorus))) << "current documents ignore them";
}

TEST_F(SendEffectDocument, ParameterNamesAsDocumentsSpellThem) {
    QX::Effect shine(Type::Shine);
    named(shine, "Level").normalized(0.5);
    const std::string half = valueText(shine, "Level");
    auto upper = read(document(R"(<qx:fx qx:type="Shine"><qx:param qx:name="LEVEL" qx:value=")" + half + "\"/></qx:fx>"));
    EXPECT_EQ(valueText(upper->effects[0], "Level"), half) << "names match in any letter case";

    // "level" is the older name of the dry level.
    auto dry = read(document(R"(<qx:fx qx:type="Shine"><qx:param qx:name="level" qx:value="0.5"/></qx:fx>)"));
    EXPECT_EQ(valueText(dry->effects[0], "Level"), valueText(QX::Effect(Type::Shine), "Level"));
    EXPECT_FLOAT_EQ(std::get<float>(dry->effects[0].param(1).value()), 0.5f);

    // The older "delay" sets both sides: a time, or else a beat length.
    auto time = read(document(R"(<qx:fx qx:type="Delay"><qx:param qx:name="delay" qx:value="250 ms" )"
                              R"(qx:midi-control="Midi CC 5"/></qx:fx>)"));
    const QX::Effect& delay = time->effects[0];
    EXPECT_EQ(valueText(delay, "Delay (L)"), valueText(delay, "Delay (R)"));
    EXPECT_NE(valueText(delay, "Delay (L)"), valueText(QX::Effect(Type::Delay), "Delay (L)"));
    EXPECT_EQ(time->controllers.byKey.at(QX::mapping_key{delay.uuid, position(delay, "Delay (L)")}), 5);
    EXPECT_EQ(time->controllers.byKey.size(), 1u) << "the left side takes the assignment";

    // A name no parameter has fails a current document and is passed over
    // in an older one.
    const std::string unknown = R"(<qx:fx qx:type="Shine"><qx:param qx:name="Nowhere" qx:value="1"/></qx:fx>)";
    EXPECT_NE(formatsfixture::failure([&] { read(document(unknown)); }).find("No such FX parameter: Nowhere"),
              std::string::npos);
    EXPECT_TRUE(read(document(unknown, 20000))->effects[0].sameUnit(QX::Effect(Type::Shine)));

    // An empty effect takes no parameters, and its pending assignments go.
    auto none = read(document(R"(<qx:fx qx:type="&lt;none>"><qx:param qx:name="Wet" qx:value="1" qx:midi-control="Midi CC 9"/></qx:fx>)"));
    EXPECT_TRUE(none->effects[0].empty());
    EXPECT_TRUE(none->controllers.byKey.empty());
}

TEST_F(SendEffectDocument, WhatADocumentMayNotDeclare) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {R"(<qx:fx qx:type="Wobbler"/>)", "Wobbler"},
        {R"(<qx:fx qx:type="Delay" qx:bus="Out 3"/>)", "Out 3"},
        {R"(<qx:fx qx:type="Delay" qx:bypass="perhaps"/>)", "perhaps"},
        {R"(<qx:fx qx:type="Delay"><qx:param qx:name="Feedback" qx:value="much"/></qx:fx>)", "much"},
        {R"(<qx:fx qx:type="Delay"><qx:knob/></qx:fx>)", "knob"},
        {R"(<qx:fx qx:type="Delay"><qx:knob/></qx:fx>)", "1:"},
    };
    for (const Case& c : cases) {
        const std::string what = formatsfixture::failure([&] { read(document(c.body)); });
        EXPECT_NE(what.find(c.message), std::string::npos) << c.body << " -> " << what;
    }
}
