/*
 * Matches file names against the extension patterns of a FileType, and collects such types in
 * ordered FileTypes that can be searched, joined and compared. The collections hold pointers, so
 * the types must outlive them.
 */
#include "ui/fileselector.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace KRUi;

TEST(FileType, PatternsMatchTheExtension) {
    FileType const aif{"AIFF", {"aif?"}, "audio/aiff", 0};
    FileType const wav{"WAV", {"wav*"}, "", 0};
    struct Case {
        FileType const* type;
        char const* name;
        bool matches;
    };
    // A "?" needs exactly one character and a final "*" at least one, so "aif?" refuses "aif" and
    // "wav*" refuses "wav". A dot in a folder's name gives the file no extension.
    Case const cases[] = {
        {&aif, "loop.AIFC", true},        {&aif, "loop.aiff", true},      {&aif, "loop.aif", false},
        {&wav, "a.wave", true},           {&wav, "a.wav", false},         {&FileType::wildcard, "a.x", true},
        {&FileType::wildcard, "a", false}, {&FileType::wildcard, "a.", false}, {&aif, "dir.aiff/loop", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*c.type == std::string_view(c.name), c.matches);
    }
    FileType const bad{"Bad", {"a*c"}, "", 0};
    // The pattern is judged only while comparing: "a" matches, then a "*" with more behind it
    // throws.
    EXPECT_THROW((void)(bad == std::string_view("x.abc")), std::invalid_argument);
    try {
        (void)(bad == std::string_view("x.abc"));
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "Unsupported extension pattern: a*c");
    }
    EXPECT_FALSE(bad == std::string_view("x.b")); // the comparison never reached the "*"
}

TEST(FileType, SetsKeepTheirMembersInOrder) {
    FileType const wav{"WAV", {"wav"}, "audio/wav", 0};
    FileType const aif{"AIFF", {"aif", "aiff"}, "", 0};
    FileTypes const audio("Audio", {&wav, &aif});
    FileTypes const all("All", {audio, FileTypes::any});
    EXPECT_EQ(all.members(), (FileTypes::Members{&wav, &aif, &FileType::wildcard}));
    EXPECT_EQ(*audio.find("x.AIFF"), &aif);
    EXPECT_EQ(audio.find("x.mp3"), audio.end());
    EXPECT_EQ(*FileTypes::any.find("song.mp3"), &FileType::wildcard);
    EXPECT_EQ(FileTypes::any.find("song"), FileTypes::any.end());
    FileTypes const twice = audio + audio;
    EXPECT_EQ(twice.name(), "Audio");
    // Joining keeps duplicates, so twice differs from audio although the name is the same.
    EXPECT_EQ(twice.count(wav), 2u);
    EXPECT_EQ(audio + FileTypes("x", std::initializer_list<FileType const*>{}), audio);
    EXPECT_FALSE(twice == audio);
    FileType const wavCopy = wav;
    EXPECT_EQ(wavCopy, wav);
    // Equality compares patterns by their exact case, while matching ignores case.
    FileType const other{"WAV", {"WAV"}, "audio/wav", 0};
    EXPECT_FALSE(other == wav);
}
