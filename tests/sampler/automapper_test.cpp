// The automatic mapper: tokens of sample names set keys, velocities and a
// group name; ranges are sorted and the gaps between them closed.
#include <gtest/gtest.h>

#include "foundation/ustring.h"
#include "sampler/model.h"
#include "tests/sampler/modelfixture.h"
#include "tests/support/testenv.h"

namespace {

using Action = QX::AutoMapperOptions::TokenAction;
using B = ZEZuvu::Midi::Bounds;

struct AutoMapperTest : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();

    // The root belongs to the wave, not to the region, and -1 means it has none. The bounds start
    // at their defaults, which lets tests see whether a region was touched.
    QX::RegionRef region(const std::string& name, std::int8_t root = -1) {
        auto w = modelfixture::memoryWave(*context, modelfixture::Note{100, 1, root});
        w->name = name;
        return KRLib::make_ref<QX::Region>(QX::Mapping::Mapped(std::in_place_index<QX::Mapping::WaveType>, w),
                                           QX::Mapping::Mode::RAM, std::nullopt, B{});
    }
    std::vector<QX::RegionRef> regions(std::initializer_list<const char*> names) {
        std::vector<QX::RegionRef> r;
        for (const char* n : names) r.push_back(region(n));
        return r;
    }
    // Actions are matched to tokens by position, so the tests put Ignore first to skip the prefix
    // of a name.
    static QX::AutoMapper mapper(std::vector<Action> actions, bool useRoot = false, int offset = 0) {
        QX::AutoMapperOptions o;
        o.actions = std::move(actions);
        o.useRoot = useRoot;
        return QX::AutoMapper(o, offset);
    }
    // Bounds read as low key, low velocity, high key, high velocity: {48, 0, 50, 127} covers keys
    // 48 to 50 at all velocities.
    static std::vector<B> boundsOf(const std::vector<QX::RegionRef>& r) {
        std::vector<B> b;
        for (const auto& x : r) b.push_back(x->bounds);
        return b;
    }
};

TEST_F(AutoMapperTest, TokensAreThePiecesBetweenSeparatorRuns) {
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
    };
    // A run of mixed separators counts as one. A separator at the start yields an empty first
    // token, which shifts the following tokens by one action, while one at the end adds nothing.
    // The hyphen separates too, so a number in a name cannot be negative.
    const Case cases[] = {
        {"Piano_C#3_soft", {"Piano", "C#3", "soft"}}, {"Kick-36-100", {"Kick", "36", "100"}},
        {"_Piano_C3", {"", "Piano", "C3"}},            {"a__-  b_", {"a", "b"}},
        {"tab\tand\nline", {"tab", "and", "line"}},     {"", {}},
        {"plain", {"plain"}},
    };
    const QX::AutoMapperOptions o;
    for (const Case& c : cases) EXPECT_EQ(o.tokenize(c.name), c.tokens) << c.name;
    // A sample's file extension is no part of its last token.
    EXPECT_EQ(o.tokenize_sample("Keys_C5.wav"), (std::vector<std::string>{"Keys", "C5"}));
    // A leading dot does not start an extension, so the name is kept whole.
    EXPECT_EQ(o.tokenize_sample(".hidden_C2"), (std::vector<std::string>{".hidden", "C2"}));
}

TEST_F(AutoMapperTest, NoteNamesInEveryFormBecomeRootKeys) {
    struct Case {
        const char* token;
        int offset, root;
    };
    // A name gives 12 * (octave + 1) plus its semitone, so C4 is 60 and C#3 is 49. The offset is
    // subtracted from the octave: C3 with -1 becomes 60 and with 1 becomes 36. Results above 127,
    // such as B9 at 131, are limited to 127.
    const Case cases[] = {{"C4", 0, 60}, {"c4", 0, 60}, {"C#3", 0, 49}, {"Db3", 0, 49}, {"db3", 0, 49},
                          {"Eb2", 0, 39}, {"Gb2", 0, 42}, {"Ab2", 0, 44}, {"Bb2", 0, 46}, {"A#2", 0, 46},
                          {"C3", -1, 60}, {"C3", 1, 36}, {"C0", 0, 12}, {"G9", 0, 127}, {"B9", 0, 127},
                          {"72", 0, 72}, {"200", 0, 127}, {"C4.wav", 0, 60}};
    for (const Case& c : cases) {
        auto [out, name] = mapper({Action::Ignore, Action::SetRootKey}, false, c.offset).remap({region(std::string("x_") + c.token)});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->root(), c.root) << c.token << " offset " << c.offset;
        // A lone region has no neighbour to close a gap with, so its range stays at the root key.
        EXPECT_EQ(out[0]->bounds, (B{std::int8_t(c.root), 0, std::int8_t(c.root), 127})) << c.token;
    }
    auto [none, n] = mapper({Action::Ignore, Action::SetRootKey}).remap({region("x_Loud")});
    // A root token without a pitch is accepted and leaves the root unset; it does not throw.
    EXPECT_EQ(none[0]->root(), -1);
    EXPECT_EQ(none[0]->bounds, (B{0, 0, 0, 127})) << "no pitch: the bounds fall to 0";
}

TEST_F(AutoMapperTest, GapsCloseHalfwayBetweenNeighbouringRoots) {
    const auto given = regions({"Pno_G3", "Pno_C3", "Pno_E3"});
    auto [out, name] = mapper({Action::Ignore, Action::SetRootKey}).remap(given);
    // The output is sorted by key. Between 48 and 52 the lower region ends at (48 + 52) / 2 = 50
    // and the upper starts at 51; between 52 and 55 the split is at 53. The outer edges, 48 and
    // 55, are not stretched to the ends of the keyboard.
    EXPECT_EQ(boundsOf(out), (std::vector<B>{{48, 0, 50, 127}, {51, 0, 53, 127}, {54, 0, 55, 127}}));
    EXPECT_EQ(out[0]->root(), 48);
    EXPECT_FALSE(name);
    EXPECT_EQ(given[0]->bounds, B{}) << "the regions given stay as they were";
    // After sorting, the first result comes from the second region given, C3. It is a new Region
    // object that shares the wave.
    EXPECT_NE(out[0].get(), given[1].get());
    EXPECT_EQ(out[0]->wave().get(), given[1]->wave().get()) << "the new regions map the same waves";
}

TEST_F(AutoMapperTest, KeyTokensDecideWhichGapsClose) {
    struct Case {
        const char* what;
        std::vector<Action> actions;
        std::vector<const char*> names;
        std::vector<B> expected;
    };
    // An edge set by a token stays put and the other one moves. With low keys 48 and 50 the first
    // region reaches up to 49; with high keys 50 and 53 the second reaches down to 51. Missing
    // velocity tokens leave 0 to 127, and the gap closes at the midpoint as usual. Regions with
    // different velocity ranges are not neighbours, so 48 and 52 keep their single keys.
    const Case cases[] = {
        {"single keys stay single",
         {Action::Ignore, Action::SetSingleKey},
         {"s_C3", "s_E3"},
         {{48, 0, 48, 127}, {52, 0, 52, 127}}},
        {"low keys reach up to the next",
         {Action::Ignore, Action::SetRootKey, Action::SetLowKey},
         {"s_C3_C3", "s_E3_D3"},
         {{48, 0, 49, 127}, {50, 0, 52, 127}}},
        {"high keys reach down to the previous",
         {Action::Ignore, Action::SetRootKey, Action::SetHighKey},
         {"s_C3_D3", "s_E3_F3"},
         {{48, 0, 50, 127}, {51, 0, 53, 127}}},
        {"fewer tokens than actions",
         {Action::Ignore, Action::SetRootKey, Action::SetLowVel, Action::SetHighVel},
         {"s_C3", "s_E3"},
         {{48, 0, 50, 127}, {51, 0, 52, 127}}},
        {"same root, no key tokens", {Action::Ignore, Action::SetRootKey}, {"a_C3", "b_C3"}, {{48, 0, 48, 127}, {48, 0, 48, 127}}},
        {"layers are never joined",
         {Action::Ignore, Action::SetRootKey, Action::SetLowVel, Action::SetHighVel},
         {"s_C3_0_63", "s_E3_64_127"},
         {{48, 0, 48, 63}, {52, 64, 52, 127}}},
    };
    for (const Case& c : cases) {
        std::vector<QX::RegionRef> given;
        for (const char* n : c.names) given.push_back(region(n));
        EXPECT_EQ(boundsOf(mapper(c.actions).remap(given).first), c.expected) << c.what;
    }
}

// Samples that share a key (round-robin takes, layers of one note) keep
// sharing it: duplicates end with the same range, whatever lies around them.
TEST_F(AutoMapperTest, RegionsWithTheSameRangeKeepTheSameRangeWhenGapsClose) {
    struct Case {
        const char* what;
        std::vector<Action> actions;
        std::vector<const char*> names;
        std::vector<B> expected;
    };
    // Takes with the same range are measured against the next different range, not against each
    // other, so both E3 takes become 51 to 53. In the last case the quiet layer has roots 48, 52
    // and 55, while the loud one has 48 and 55 and splits at 51.
    const Case cases[] = {
        {"two takes between neighbours",
         {Action::Ignore, Action::SetRootKey},
         {"a_C3", "a_E3", "b_E3", "a_G3"},
         {{48, 0, 50, 127}, {51, 0, 53, 127}, {51, 0, 53, 127}, {54, 0, 55, 127}}},
        {"three takes at the bottom",
         {Action::Ignore, Action::SetRootKey},
         {"a_C3", "b_C3", "c_C3", "a_E3"},
         {{48, 0, 50, 127}, {48, 0, 50, 127}, {48, 0, 50, 127}, {51, 0, 52, 127}}},
        {"two takes by low keys",
         {Action::Ignore, Action::SetLowKey},
         {"a_C3", "b_C3", "a_E3"},
         {{48, 0, 51, 127}, {48, 0, 51, 127}, {52, 0, 52, 127}}},
        {"layers of one note among layers of others",
         {Action::Ignore, Action::SetRootKey, Action::SetLowVel, Action::SetHighVel},
         {"a_C3_0_63", "a_E3_0_63", "b_E3_0_63", "a_G3_0_63", "a_C3_64_127", "a_G3_64_127"},
         {{48, 0, 50, 63}, {48, 64, 51, 127}, {51, 0, 53, 63}, {51, 0, 53, 63}, {54, 0, 55, 63}, {52, 64, 55, 127}}},
    };
    // The order compared is the one from before the gaps close. In the last case the loud G3
    // follows the quiet G3 because both started at key 55, although it ends up with the lower low
    // key, 52 against 54.
    for (const Case& c : cases) {
        std::vector<QX::RegionRef> given;
        for (const char* n : c.names) given.push_back(region(n));
        EXPECT_EQ(boundsOf(mapper(c.actions).remap(given).first), c.expected) << c.what;
    }
}

TEST_F(AutoMapperTest, WithoutRootTokenTheRootIsTheWavesOrTheLowKey) {
    // The wave's own root of 70 is passed over, and D3, key 50, serves as low key and root alike.
    auto [low, n1] = mapper({Action::Ignore, Action::SetLowKey}).remap({region("x_D3", 70)});
    EXPECT_EQ(low[0]->root(), 50) << "useRoot off: the low key";
    auto [own, n2] = mapper({Action::Ignore, Action::Ignore}, true).remap({region("x_D3", 70)});
    EXPECT_EQ(own[0]->root(), 70);
    EXPECT_EQ(own[0]->bounds, (B{70, 0, 70, 127}));
    // The root comes from the wave itself, so the region does not need to store one of its own.
    EXPECT_FALSE(own[0]->hasRootOverride());
}

TEST_F(AutoMapperTest, NameTokensOfTheLastRegionNameTheGroup) {
    auto [out, name] = mapper({Action::SetName, Action::SetName, Action::SetRootKey}).remap(
        {region("Upright_Hard_C3"), region("Grand_Soft_E3")});
    ASSERT_TRUE(name);
    // Both name tokens are joined with a space, and the later region replaces the name from the
    // earlier one instead of adding to it.
    EXPECT_EQ(*name, "Grand Soft");
    // Without regions there is no token to take a name from, so the optional stays empty.
    auto [none, empty] = mapper({Action::SetName}).remap({});
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(empty);
}

TEST_F(AutoMapperTest, AVelocityTokenThatIsNoNumberEndsTheCall) {
    const auto given = regions({"x_C3_64", "x_E3_loud"});
    try {
        mapper({Action::Ignore, Action::SetRootKey, Action::SetLowVel}).remap(given);
        FAIL();
    } catch (const KRLib::bad_lexical_cast& e) {
        // The exception carries the offending token. Velocities are stricter here than root keys,
        // where a word without a pitch passes.
        EXPECT_STREQ(e.what(), "loud");
    }
    // The first region had valid tokens, yet it is unchanged as well: a failed call leaves nothing
    // half mapped.
    EXPECT_EQ(given[0]->bounds, B{});
}

TEST_F(AutoMapperTest, AFolderOfNotesMapsToItsKeysAndLayers) {
    qxtest::TempDir dir;
    std::vector<QX::RegionRef> given;
    for (const char* note : {"C3", "E3", "G3"})
        for (const char* layer : {"0_63", "64_127"}) {
            // The extension has to go before the tokens are read, or the last one would be 63.wav
            // and no number.
            const std::string file = std::string("Piano_") + note + "_" + layer + ".wav";
            auto w = modelfixture::fileWave(*context, dir / file, modelfixture::Note{2000});
            given.push_back(KRLib::make_ref<QX::Region>(QX::MapSource(w.get()), QX::Mapping::Mode::Auto));
        }
    auto [out, name] = mapper({Action::SetName, Action::SetRootKey, Action::SetLowVel, Action::SetHighVel}).remap(given);
    ASSERT_EQ(out.size(), 6u);
    // Each velocity layer closes its own gaps: no key of the set is silent.
    const std::vector<B> expected{{48, 0, 50, 63}, {48, 64, 50, 127}, {51, 0, 53, 63},
                                  {51, 64, 53, 127}, {54, 0, 55, 63}, {54, 64, 55, 127}};
    EXPECT_EQ(boundsOf(out), expected);
    for (const auto& r : out) {
        // The low keys 48, 51 and 54 give the indices 0, 1 and 2, and so the roots 48, 52 and 55.
        EXPECT_EQ(r->root(), (std::vector<int>{48, 52, 55})[std::size_t(r->bounds.lowKey - 48) / 3]);
        // The fade range follows the bounds after the gaps have closed, so it must not keep the
        // single keys from before.
        EXPECT_EQ(r->fade, r->bounds);
        // The regions were given with Mode::Auto; the mapped ones report RAM and have all 2000
        // frames in their buffer.
        EXPECT_EQ(r->mode(), QX::Mapping::Mode::RAM);
        EXPECT_EQ(r->buffer()->frames, 2000u);
    }
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "Piano");

    std::vector<QX::RegionRef> oneLayer;
    // The layers alternate in given, so the even indices pick the 0 to 63 layer. The list can be
    // used again because the first remap left it unchanged.
    for (std::size_t i = 0; i < given.size(); i += 2) oneLayer.push_back(given[i]);
    // With two actions the velocity tokens left over in the names have no effect, and the regions
    // cover all velocities.
    auto [keys, n] = mapper({Action::SetName, Action::SetRootKey}).remap(oneLayer);
    EXPECT_EQ(boundsOf(keys), (std::vector<B>{{48, 0, 50, 127}, {51, 0, 53, 127}, {54, 0, 55, 127}}));
}

TEST(AutoMapperOptions, ActionNamesReadAndWriteBack) {
    const auto& t = QX::AutoMapperOptions::action_table();
    // The number is the position in the table, so reordering the actions or their names would
    // break both lookups.
    EXPECT_EQ(ZEZuvu::enum_name(t, 2), "Set single key");
    EXPECT_EQ(ZEZuvu::parse_enum("Set high vel", t), 6);
    // Names are matched with their case, and an unknown one throws instead of falling back to
    // Ignore.
    EXPECT_THROW(ZEZuvu::parse_enum("set high vel", t), std::invalid_argument);
    QX::AutoMapperOptions a, b;
    a.actions = {Action::SetName};
    EXPECT_FALSE(a == b);
    b.actions = {Action::SetName};
    EXPECT_TRUE(a == b);
}

} // namespace
