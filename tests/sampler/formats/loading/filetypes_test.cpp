/*
 * Checks how URLs are sorted by scheme and extension, at two levels. Formats::matches asks whether
 * a URL belongs to a group of file types, and URLFilter builds on kinds of bank item to say what a
 * URL would load as. The tests work on URL strings and never open a file, so the paths need not
 * exist. Tables drive the broad cases, and single checks cover the joined group and the filters.
 */
#include <gtest/gtest.h>

#include "foundation/filename.h"
#include "sampler/formats/filetypes.h"
#include "sampler/formats/loadfilter.h"

namespace {

using QX::Bank;
using QX::Formats;
using QX::URLFilter;

KRLib::URL fileUrl(const char* path) {
    return KRLib::URL(KRLib::FS::Filename(path));
}

// The numbered extensions have a range: w05 and C12 match, w35 does not. A path ending in plain
// "wav" without a dot has no extension and matches nothing.
TEST(FileTypes, GroupsMatchByExtensionWithoutCaseAndOnlyForFileSchemes) {
    struct Case {
        const char* url;
        const QX::FileTypes* group;
        bool matches;
    } cases[] = {
        {"file:///a/Kick.WAV", &Formats::Waves, true},
        {"file:///a/Pad.Aif", &Formats::Waves, true},
        {"file:///a/VOICE.w05", &Formats::Waves, true},
        {"file:///a/VOICE.C12", &Formats::Waves, true},
        {"file:///a/VOICE.w35", &Formats::Waves, false},
        {"vfs:///a/b.flac", &Formats::Waves, true},
        {"res:///a/b.wav", &Formats::Waves, false},
        {"sf2:///a/b.wav", &Formats::Waves, false},
        {"file:///a/Font.sf2", &Formats::Performances, true},
        {"file:///a/Font.sf2", &Formats::Loadable, true},
        {"file:///a/Font.sf2", &Formats::Programs, false},
        {"file:///a/x.qxbank", &Formats::Loadable, true},
        {"file:///a/x.qxmatrix", &Formats::Mappable, true},
        {"file:///a/x.qxprog", &Formats::Mappable, false},
        {"file:///a/wav", &Formats::Waves, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formats::matches(KRLib::URL(c.url), {c.group}), c.matches) << c.url << " in " << c.group->name();
    // An empty list of groups matches nothing; it does not mean "no restriction".
    EXPECT_FALSE(Formats::matches(KRLib::URL("file:///a/x.wav"), {}));
}

TEST(FileTypes, TheJoinedGroupsKeepTheirRowOrder) {
    // The sum gives the rows of the joined parts, 15 in all. A type added to one part changes its
    // term here.
    ASSERT_EQ(Formats::Loadable.rows().size(), 7u + 1 + 4 + 2 + 1);
    EXPECT_EQ(Formats::Loadable.rows().front(), &Formats::Wave);
    EXPECT_EQ(Formats::Loadable.rows().back(), &Formats::Bank);
    EXPECT_EQ(Formats::Loadable.name(), "All Loadable Files");
    EXPECT_EQ(Formats::extension(Formats::Matrix), "qxmatrix");
    EXPECT_EQ(Formats::Waves.find("/x/y.AIFC"), &Formats::Aiff);
}

TEST(URLFilter, KindsOfUrls) {
    struct Case {
        const char* url;
        std::optional<Bank::Item> kind;
    } cases[] = {
        {"file:///a/b.wav", Bank::Item::Wave},
        {"file:///a/b.qxmatrix", Bank::Item::WaveMatrix},
        {"file:///a/b.sf2", Bank::Item::Performance},
        {"file:///a/b.sfz", Bank::Item::Program},
        {"file:///a/b.qxbank", std::nullopt},
        {"sf2:///a/b.sf2?presets#3", Bank::Item::Program},
        {"sf2:///a/b.sf2?samples#3", Bank::Item::Wave},
        {"sf2:///a/b.sf2", std::nullopt},
    };
    // A bank file has no single item kind, so it gives nullopt, as does an sf2 URL that picks no
    // preset or sample.
    for (const Case& c : cases) EXPECT_EQ(URLFilter::is_loadable(KRLib::URL(c.url)), c.kind) << c.url;

    // A filter without kinds still accepts the bank file that is_loadable gives no kind for; one
    // narrowed to waves refuses it.
    EXPECT_TRUE(URLFilter().accept(fileUrl("/a/b.qxbank")));
    const URLFilter waves({Bank::Item::Wave});
    EXPECT_FALSE(waves.accept(fileUrl("/a/b.qxbank")));
    EXPECT_FALSE(waves.accept(fileUrl("/a/b.qxprog")));
    EXPECT_TRUE(waves.accept(fileUrl("/a/b.ogg")));

    EXPECT_TRUE(URLFilter::is_quick_load_wave(KRLib::URL("http://x/y.aiff")));
    EXPECT_FALSE(URLFilter::is_quick_load_wave(fileUrl("/a/b.flac")));
    EXPECT_TRUE(URLFilter::is_quick_load_wave(KRLib::URL("sf2:///a/b.sf2?samples#0")));
    EXPECT_FALSE(URLFilter::is_quick_load_wave(KRLib::URL("sf2:///a/b.sf2?presets#0")));
}

} // namespace
