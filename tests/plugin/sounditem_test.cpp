#include "plugin/sounditem.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

using namespace ZEZuvu;

TEST(SoundItem, FileItemFollowsItsFile) {
    qxtest::TempDir dir;
    auto path = dir / "Kick Drum.qxprog";
    qxtest::writeFile(path, "abc");
    SoundItem item{KRLib::URL(KRLib::FS::Filename(path.string()))};
    EXPECT_EQ(item.name, "Kick Drum.qxprog");
    EXPECT_TRUE(item.isFile());
    EXPECT_EQ(item.size(), 3u);
    // The name differs from the file's name without extension: needs saving.
    EXPECT_TRUE(item.modified());
    item.update(KRLib::FS::Filename(path.string()), std::string("Kick Drum"));
    EXPECT_FALSE(item.modified());
    SoundItem copy(item);
    EXPECT_FALSE(copy.modified());
    item.touch();
    EXPECT_TRUE(item.modified());
    item.reset();
    EXPECT_FALSE(item.modified());
    SoundItem touchedCopy(item); // a copy of a touched item needs saving
    EXPECT_TRUE(touchedCopy.modified());
    qxtest::writeFile(path, "abcdef");
    EXPECT_TRUE(copy.modified());
    EXPECT_EQ(item.usage(), item.url.str().size() + item.name.size());
}

// An item is named after its file: a "%" or "+" in the file's name stays
// what it is, whether the item is made from the file's URL, from a URL
// another program wrote, or takes a file's name after a save.
TEST(SoundItem, ANameTakenFromAFileKeepsItsPercentAndPlusSigns) {
    qxtest::TempDir dir;
    for (const char* file : {"50% mix.wav", "Kick+Snare.wav", "x%41.wav", "a + b%.wav", "Kick #1.wav"}) {
        SCOPED_TRACE(file);
        const std::string path = (dir / file).string();
        qxtest::writeFile(path, "abc");
        const KRLib::FS::Filename name(path);
        EXPECT_EQ(SoundItem(KRLib::URL(name)).name, file);
        SoundItem saved;
        saved.update(name);
        EXPECT_EQ(saved.name, file);
        EXPECT_EQ(KRLib::FS::Filename(saved.url).path(), path);
    }
    EXPECT_EQ(SoundItem(KRLib::URL("file:///a/Lead+Pad%20x.wav")).name, "Lead+Pad x.wav");
}

TEST(SoundItem, OtherSchemesAreModifiedUntilSaved) {
    SoundItem item{KRLib::URL("sf2:///banks/My%20Piano.sf2")};
    EXPECT_EQ(item.name, "My Piano.sf2");
    EXPECT_FALSE(item.info);
    EXPECT_TRUE(item.modified());
    EXPECT_EQ(item.path(), "/banks/My%20Piano.sf2");
    EXPECT_TRUE(item.file().path().empty());
}

TEST(SoundItem, ACopyTakesAnyCountAtOnce) {
    // An item that lived long: its count is near the top of 32 bits.
    struct Aged : SoundItem {
        explicit Aged(std::uint32_t count) : SoundItem(KRLib::URL("sf2:///a.sf2")) { setCounts(count, 7); }
    };
    for (std::uint32_t count : {0u, 1u, 3'000'000'000u, 0xFFFFFFFFu}) {
        const Aged aged(count);
        const SoundItem copy(aged);
        EXPECT_EQ(copy.modcount(), count);
        EXPECT_EQ(copy.savedcount(), 0u);
    }
}
