// Program documents of older versions: groups with their own sounds,
// splits, group fades, older attribute forms, and trigger conditions, in
// fixtures written the way those versions wrote them.
#include <gtest/gtest.h>

#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using formatsfixture::TableLoader;

struct OlderProgram : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    TableLoader loader;

    void SetUp() override {
        loader.items["file:///old/a.wav"] = modelfixture::memoryWave(*context, modelfixture::Note{1000, 1, 60}, "file:///old/a.wav");
    }
    KRLib::Ref<QX::Program> read(const std::string& body, int version = 20000) {
        const std::string doc = "<qx:program xmlns:qx=\"http://quillo.audio/schemas/2.0/program\" qx:created-by=\"" +
                                std::to_string(version) + "\" qx:name=\"Old\">" +
                                "<qx:wave qx:id=\"1\" qx:path=\"file:///old/a.wav\"/>" + body + "</qx:program>";
        return formatsfixture::parseProgram(loader, doc);
    }
    static std::string group(const std::string& attributes, const std::string& children = "") {
        return "<qx:group " + attributes + "><qx:aeg qx:attack=\"5 ms\"/>" + children + "</qx:group>";
    }
};

KRLib::UUID nameUuid(const std::string& text) {
    return KRLib::UUID::make_v5_name_uuid(std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace

TEST_F(OlderProgram, GroupsWithTheirOwnSoundsShareThemOnceSimplified) {
    auto p = read(group(R"(qx:name="One" qx:coarse="1" qx:color="#ff0000")") +
                  group(R"(qx:name="Two" qx:coarse="2" qx:color="#00ff00")"));
    ASSERT_EQ(p->groups.size(), 2u);
    ASSERT_EQ(p->sounds.size(), 1u) << "equal sounds are merged";
    EXPECT_EQ(p->sounds[0]->name, "One");
    EXPECT_EQ(p->sounds[0]->uuid, nameUuid("group::sound::0"));
    EXPECT_EQ(p->groups[0]->soundParams.get(), p->groups[1]->soundParams.get());

    auto merged = read(group(R"(qx:name="A" qx:color="#ff0000")", R"(<qx:split qx:wave="1" qx:key="10"/>)") +
                       group(R"(qx:name="B" qx:color="#00ff00")", R"(<qx:split qx:wave="1" qx:key="70"/>)"));
    ASSERT_EQ(merged->groups.size(), 1u) << "groups equal but for name and colour are one group";
    EXPECT_EQ(merged->groups[0]->regions.size(), 2u);

    // Distinct sounds keep their own sets, entered by their position.
    auto two = read(group(R"(qx:name="A")") + group(R"(qx:name="B" qx:glide="5 ms")"));
    ASSERT_EQ(two->sounds.size(), 2u);
    EXPECT_EQ(two->sounds[1]->uuid, nameUuid("group::sound::1"));
}

TEST_F(OlderProgram, EachGroupsOwnSoundStartsFromTheBlankSound) {
    // What one group's sound takes in stays its own: the groups after it
    // start afresh, so two plain groups share one sound beside it.
    auto p = read(group(R"(qx:name="A" qx:coarse="1" qx:glide="5 ms" qx:delay="20 ms" qx:velocity-offset="9")",
                        R"(<qx:aeg qx:release="2 s"/>)") +
                  group(R"(qx:name="B" qx:coarse="2")") + group(R"(qx:name="C" qx:coarse="3")"));
    ASSERT_EQ(p->groups.size(), 3u);
    ASSERT_EQ(p->sounds.size(), 2u);
    const QX::SoundParams& a = *p->groups[0]->soundParams;
    const QX::SoundParams& b = *p->groups[1]->soundParams;
    EXPECT_EQ(p->groups[1]->soundParams.get(), p->groups[2]->soundParams.get());
    EXPECT_GT(a.glide, 0.f);
    EXPECT_EQ(b.glide, 0.f);
    EXPECT_EQ(b.delay, 0.f);
    EXPECT_EQ(int(b.velocityOffset), 0);
    EXPECT_NE(a.aeg.times[3], b.aeg.times[3]);
}

TEST_F(OlderProgram, SplitsStartRegionsAtTheirKeysAndTakeTheGroupFade) {
    auto p = read(group(R"(qx:name="G")", R"(<qx:fade qx:low-key="40" qx:high-key="50"/>)"
                                          R"(<qx:split qx:wave="1" qx:key="36" qx:root="48" qx:fine="-10"/>)"
                                          R"(<qx:split qx:wave="1" qx:key="48" qx:low-vel="20"/>)"
                                          R"(<qx:split qx:wave="1" qx:key="60"/>)"));
    const auto& regions = p->groups.at(0)->regions;
    ASSERT_EQ(regions.size(), 3u);
    const int expected[3][2] = {{36, 47}, {48, 59}, {60, 127}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(regions[i]->bounds.lowKey, expected[i][0]) << i;
        EXPECT_EQ(regions[i]->bounds.highKey, expected[i][1]) << i;
    }
    EXPECT_EQ(regions[2]->bounds.lowVel, 20) << "a split takes what the one before it gave";
    EXPECT_EQ(regions[0]->root(), 48);
    EXPECT_EQ(regions[0]->fine(), -10);
    EXPECT_EQ(regions[1]->fade.lowKey, 48) << "the group fade is clamped into each split";
}

TEST_F(OlderProgram, OlderAttributeForms) {
    struct Case {
        const char* attributes;
        QX::GroupParams::PolyMode poly;
        int choke;
        int scale;
    };
    const Case cases[] = {
        {R"(qx:polymode="Mono/P" qx:tuning="Normal")", QX::GroupParams::PolyMode::Mono, 1, 100},
        {R"(qx:polymode="Legato/P" qx:tuning="250")", QX::GroupParams::PolyMode::Legato, 1, 250},
        {R"(qx:polymode="Legato" qx:tuning="5000")", QX::GroupParams::PolyMode::Legato, 0, 1200},
        {R"(qx:polymode="Poly" qx:tuning="Inv * 4" qx:chokeGroup="3")", QX::GroupParams::PolyMode::Poly, 3, -400},
    };
    for (const Case& c : cases) {
        auto p = read(group(std::string("qx:name=\"G\" ") + c.attributes));
        const QX::Group& g = *p->groups.at(0);
        EXPECT_EQ(g.polyMode, c.poly) << c.attributes;
        EXPECT_EQ(int(g.chokeGroup), c.choke) << c.attributes;
        EXPECT_EQ(g.scale, c.scale) << c.attributes;
    }
    const std::string wrong = formatsfixture::failure([&] { read(group(R"(qx:name="G" qx:polymode="mono/p")")); });
    EXPECT_NE(wrong.find("mono/p"), std::string::npos) << "letter case counts: " << wrong;

    auto amp = read(group(R"(qx:name="G" qx:amp="0.5" qx:velocityOffset="10" qx:interpolation="Sinc64")"));
    EXPECT_FLOAT_EQ(amp->sounds[0]->volume, 0.5f) << "older levels are plain numbers";
    EXPECT_EQ(amp->sounds[0]->velocityOffset, 10);
}

TEST_F(OlderProgram, TriggerConditions) {
    auto read30 = [this](const std::string& switcher) {
        return read(group(R"(qx:name="G")", switcher), 30007)->groups.at(0)->keySwitch;
    };
    EXPECT_FALSE(read30(""));
    auto keys = read30(R"(<qx:switcher qx:key-lo="C1" qx:key-hi="B1"/>)");
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->enabled);
    EXPECT_EQ(keys->keyLo, 24);
    EXPECT_EQ(keys->keyHi, 35);
    EXPECT_EQ(keys->keyDown, -1);
    EXPECT_EQ(keys->roundRobinSource, QX::RRSource::Default);
    EXPECT_FALSE(read30(R"(<qx:switcher qx:enabled="false"/>)")->enabled);
    auto twice = read30(R"(<qx:switcher qx:range-lo="10" qx:rand-lo="0.25"/><qx:switcher qx:range-lo="20"/>)");
    EXPECT_EQ(twice->rangeLo, 20) << "the second overwrites";
    EXPECT_FLOAT_EQ(twice->randLo, 0.25f) << "and keeps what only the first gave";

    // Older documents had no way to disable conditions.
    auto older = read(group(R"(qx:name="G")", R"(<qx:switcher qx:enabled="false" qx:seq-length="4"/>)"), 20000);
    ASSERT_TRUE(older->groups.at(0)->keySwitch);
    EXPECT_TRUE(older->groups.at(0)->keySwitch->enabled);
    EXPECT_EQ(older->groups.at(0)->keySwitch->seqLength, 4);
}
