/*
 * Resolves reference texts to files in temporary folders and checks which file each one reaches. A
 * text goes in with an optional base folder, a Paths list of learned folders and a FindMissing to
 * ask when a file is not found. The resolver adds to the Paths it is given, so tests use a fresh
 * list where an earlier lookup must not help a later one. Expected paths are compared as whole
 * strings, so a file of the same name elsewhere does not pass.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/filename.h"
#include "sampler/formats/resolvedurl.h"
#include "tests/support/testenv.h"

namespace {

using QX::FindMissing;
using QX::ResolvedURL;

KRLib::URL urlOf(const std::filesystem::path& p) {
    return KRLib::URL(KRLib::FS::Filename(p.string()));
}

// Knows where one file went, and counts the questions.
class MovedFile final : public FindMissing {
public:
    // The old path is matched as a whole string, so a question about any other file gets no
    // answer. It is still counted, which lets a test prove that a lookup managed without asking.
    MovedFile(std::string from, std::filesystem::path to) : from_(std::move(from)), to_(std::move(to)) {}
    std::optional<KRLib::URL> findMissing(const std::optional<KRLib::URL>&, const KRLib::URL& url) override {
        ++asked;
        if (KRLib::FS::Filename(url).path() == from_) return urlOf(to_);
        return std::nullopt;
    }
    bool failIgnore(const KRLib::URL&) override { return false; }
    int asked = 0;

private:
    std::string from_;
    std::filesystem::path to_;
};

TEST(ResolvedURL, TextsWithASchemeComeBackUnchecked) {
    KRLib::FS::Paths paths;
    // None of these texts names a file that was made here, and the finder is none(), so a lookup
    // on disk would fail instead of giving the text back.
    for (const char* text : {"idx://#3", "sf2:///x/y.sf2?samples#2", "res://icons/a.png"})
        EXPECT_EQ(ResolvedURL(std::nullopt, text, paths, FindMissing::none()).str(), text);
    // A scheme needs a name before "://" with no slash in it. The first text has a slash there,
    // the second has nothing, and the drive letter has a colon without the two slashes.
    EXPECT_FALSE(ResolvedURL::has_scheme("a/b://c"));
    EXPECT_FALSE(ResolvedURL::has_scheme("://c"));
    EXPECT_FALSE(ResolvedURL::has_scheme("C:\\x.wav"));
}

TEST(ResolvedURL, RelativeTextsResolveBesideTheBaseAndUpItsFolders) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Lib/Samples");
    std::filesystem::create_directories(dir / "Lib/Progs/Sub");
    qxtest::writeFile(dir / "Lib/Samples/Kick.wav", "x");
    KRLib::FS::Paths paths;
    const ResolvedURL beside(urlOf(dir / "Lib"), "Samples/Kick.wav", paths, FindMissing::none());
    EXPECT_EQ(KRLib::FS::Filename(beside).path(), (dir / "Lib/Samples/Kick.wav").string());
    KRLib::FS::Paths fresh;
    // Samples is neither in Sub nor in Progs, so the search has to climb two folders to Lib. The
    // new Paths keeps anything learned from the first lookup out of it.
    const ResolvedURL climbed(urlOf(dir / "Lib/Progs/Sub"), "Samples/Kick.wav", fresh, FindMissing::none());
    EXPECT_EQ(KRLib::FS::Filename(climbed).path(), (dir / "Lib/Samples/Kick.wav").string());
}

// A reference text is a file name as it is, beside the document or up its
// folders; a "%" in it is never read as an escape, so no other file that
// the escape would spell is taken for it.
TEST(ResolvedURL, ReferencesAreFileNamesAsTheyAre) {
    // Two names have a decoy beside them: "x%41.wav" would decode to "xA.wav", and "a+b.wav" to "a
    // b.wav" where a plus means a space. The last name has a real slash between its two "%2F", so
    // its folder is made first.
    const char* const names[] = {"50% mix.wav", "x%41.wav", "100%.wav", "%zz.wav", "a+b.wav", "Kick #1.wav",
                                 "b c.wav", "caf\xc3\xa9.wav", "Sub%2F/x%2F.wav"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        qxtest::TempDir dir;
        std::filesystem::create_directories(dir / "Lib/Progs");
        std::filesystem::create_directories((dir / "Lib" / name).parent_path());
        qxtest::writeFile(dir / "Lib" / name, "x");
        for (const char* decoy : {"xA.wav", "a b.wav"}) qxtest::writeFile(dir / "Lib" / decoy, "decoy");
        KRLib::FS::Paths paths;
        const ResolvedURL beside(urlOf(dir / "Lib"), name, paths, FindMissing::none());
        EXPECT_EQ(KRLib::FS::Filename(beside).path(), (dir / "Lib" / name).string());
        KRLib::FS::Paths fresh;
        // The base is now one folder below the file, so the same name has to hold its form while
        // the search climbs.
        const ResolvedURL climbed(urlOf(dir / "Lib/Progs"), name, fresh, FindMissing::none());
        EXPECT_EQ(KRLib::FS::Filename(climbed).path(), (dir / "Lib" / name).string());
    }
}

TEST(ResolvedURL, TheDocumentsOwnFolderWinsOverLearnedFolders) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "Mine");
    std::filesystem::create_directories(dir / "Elsewhere");
    qxtest::writeFile(dir / "Mine/Snare.wav", "mine");
    qxtest::writeFile(dir / "Elsewhere/Snare.wav", "other");
    // Elsewhere is known before the lookup starts, so both files can be found and only the order
    // of the search decides.
    KRLib::FS::Paths paths((dir / "Elsewhere").string());
    const ResolvedURL found(urlOf(dir / "Mine"), "Snare.wav", paths, FindMissing::none());
    EXPECT_EQ(KRLib::FS::Filename(found).path(), (dir / "Mine/Snare.wav").string());
}

TEST(ResolvedURL, AFileFoundThroughTheFinderTeachesWhereItsTreeWent) {
    qxtest::TempDir dir;
    const std::filesystem::path piano = dir / "New/Library/Piano";
    std::filesystem::create_directories(piano);
    qxtest::writeFile(piano / "C3.wav", "c");
    qxtest::writeFile(piano / "D3.wav", "d");
    const std::string oldC3 = "/Old/Disk/Library/Piano/C3.wav";
    MovedFile finder(oldC3, piano / "C3.wav");
    KRLib::FS::Paths paths;
    const ResolvedURL c3(std::nullopt, oldC3, paths, finder);
    EXPECT_EQ(KRLib::FS::Filename(c3).path(), (piano / "C3.wav").string());
    ASSERT_GE(paths.size(), 2u);
    // The old and new paths share the tail Library/Piano/C3.wav. What stands before it is
    // /Old/Disk in one and New in the other, so New is learned first as the new root, then the
    // folder of the file itself.
    EXPECT_EQ(paths.folders()[0], (dir / "New").string());
    EXPECT_EQ(paths.folders()[1], piano.string());
    const ResolvedURL d3(std::nullopt, "/Old/Disk/Library/Piano/D3.wav", paths, finder);
    EXPECT_EQ(KRLib::FS::Filename(d3).path(), (piano / "D3.wav").string());
    // D3.wav is found through the learned folders. The finder would have counted a question about
    // it even though it has no answer for that path.
    EXPECT_EQ(finder.asked, 1);
}

TEST(ResolvedURL, AFileNobodyFindsIsAnError) {
    KRLib::FS::Paths paths;
    try {
        // FAIL() is reached only when nothing was thrown. The message must carry the path exactly
        // as the text gave it.
        ResolvedURL(std::nullopt, "/no/such/Thing.wav", paths, FindMissing::none());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not find file /no/such/Thing.wav");
    }
}

} // namespace
