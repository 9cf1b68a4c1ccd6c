/*
 * Checks the text side of SFZ reading: readTextFile turns a file into UTF-8, preprocess takes out
 * comments, applies defines and splices includes, and headers and opcodes cut the result into
 * named sections and assignments. Several tests pass a literal text to one of these steps and
 * compare the output exactly. Those on includes write real files and hand readTextFile to
 * preprocess as the reader for them.
 */
#include "sampler/formats/sfzscanner.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "tests/support/testenv.h"

namespace {

using QX::Sfz::Opcode;

std::vector<Opcode> scanOne(const std::string& text) { return QX::Sfz::opcodes(text); }

TEST(SfzScanner, AssignmentsSplitWhereTheNextNameStarts) {
    struct Case {
        std::string text;
        std::vector<Opcode> expected;
    };
    // A value runs up to the word right before the next equals sign, so My Piano C4.wav keeps its
    // blanks and lokey starts a new opcode. Digits at the end of a name become the number, with -1
    // where there are none. In a=b=c no blank sets off a second name, so b=c stays whole.
    const Case cases[] = {
        {"sample=My Piano C4.wav lokey=60", {{"sample", -1, "My Piano C4.wav"}, {"lokey", -1, "60"}}},
        {"  key=c4\n\n", {{"key", -1, "c4"}}},
        {"cutoff2=500 on_locc64=100", {{"cutoff", 2, "500"}, {"on_locc", 64, "100"}}},
        {"stray text lovel=3", {{"lovel", -1, "3"}}},
        {"a=b=c", {{"a", -1, "b=c"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(scanOne(c.text), c.expected) << c.text;
}

TEST(SfzScanner, OpcodeNumberTooLargeIsAnError) {
    EXPECT_THROW(scanOne("on_locc99999999999=1"), std::out_of_range);
}

TEST(SfzScanner, HeadersTakeTheTextUpToTheNextHeader) {
    const auto hs = QX::Sfz::headers("ignored=1 <group> lokey=1 <region>sample=a.wav\n<bad header> x=1 <region>");
    // The text before the first header is dropped. A tag with a blank inside is no header, yet it
    // ends the region before it, so x=1 counts for neither region.
    ASSERT_EQ(hs.size(), 3u);
    EXPECT_EQ(hs[0].name, "group");
    EXPECT_EQ(hs[1].name, "region");
    EXPECT_EQ(hs[1].opcodes, (std::vector<Opcode>{{"sample", -1, "a.wav"}}));
    EXPECT_TRUE(hs[2].opcodes.empty());
}

struct SfzFiles {
    std::map<std::string, std::string> files; // by path
    QX::Sfz::FileReader reader() {
        return [this](const std::string& path) {
            auto it = files.find(path);
            if (it == files.end()) throw std::runtime_error("no file " + path);
            return it->second;
        };
    }
};

TEST(SfzScanner, CommentsBecomeOneBlank) {
    const QX::Sfz::FileReader none;
    // A line comment leaves its newline standing, while a block comment swallows the one inside
    // it. The blank put in its place keeps the words on both sides apart.
    EXPECT_EQ(QX::Sfz::preprocess("a=1 // note\nb=2 /* x\n y */c=3 //end", ".", none), "a=1  \nb=2  c=3  ");
}

TEST(SfzScanner, DefinesReplaceTheirNamesInLaterText) {
    const QX::Sfz::FileReader none;
    // A define works from its place onward, so the first $KEY stays. $KEYS must not be taken for
    // the shorter $KEY, or hikey would read 60S, and the unknown $OTHER is left as it is.
    const std::string out = QX::Sfz::preprocess("$KEY=1 #define $KEY 60\n#define $KEYS 72 \nkey=$KEY hikey=$KEYS x=$OTHER", ".", none);
    EXPECT_EQ(out, "$KEY=1 \n\nkey=60 hikey=72 x=$OTHER");
}

TEST(SfzScanner, IncludesSpliceFilesOfTheInstrumentFolder) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "inc");
    // Include paths start from the instrument's folder even inside inc, so a.sfzh has to write
    // inc/b.sfzh. A define made in an included file holds in nested files and in the text after
    // the include, which is why 61 appears three times.
    qxtest::writeFile(dir / "inc/a.sfzh", "#define $K 61\n<region> key=$K #include \"inc/b.sfzh\"");
    qxtest::writeFile(dir / "inc/b.sfzh", "<region> key=$K");
    const std::string out = QX::Sfz::preprocess("#include \"inc/a.sfzh\"\n<region> key=$K", dir.path().string(),
                                                QX::Sfz::readTextFile);
    EXPECT_EQ(out, "\n<region> key=61 <region> key=61\n<region> key=61");
}

TEST(SfzScanner, IncludesThatAreNoFilesLoopOrNestTooDeeplyAreRefused) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    qxtest::writeFile(dir / "self.sfzh", "#include \"self.sfzh\"");
    qxtest::writeFile(dir / "outside.sfzh", "x=1");
    // A chain from d0 to d20, longer than allowed: d0 to d15 make 16 levels, so d16 is the one
    // refused.
    for (int i = 0; i < 20; ++i)
        qxtest::writeFile(dir / ("d" + std::to_string(i) + ".sfzh"), "#include \"d" + std::to_string(i + 1) + ".sfzh\"");
    qxtest::writeFile(dir / "d20.sfzh", "x=1");
    const std::string folder = (dir / "sub").string();
    struct Case {
        std::string text, folder, message;
    };
    const Case cases[] = {
        {"#include \"sub\"", dir.path().string(), "Cannot include : sub"},
        {"#include \"/dev/zero\"", folder, "Cannot include : /dev/zero"},
        {"#include \"missing.sfzh\"", folder, "Cannot include : missing.sfzh"},
        {"#include \"self.sfzh\"", dir.path().string(), "Include cycle : self.sfzh"},
        {"#include \"d0.sfzh\"", dir.path().string(), "Includes nested too deeply : d16.sfzh"},
    };
    for (const Case& c : cases) {
        try {
            QX::Sfz::preprocess(c.text, c.folder, QX::Sfz::readTextFile);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SfzScanner, IncludesBesideTheInstrumentsFolderAreSplicedIn) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "sub");
    qxtest::writeFile(dir / "outside.sfzh", "x=1");
    const std::string folder = (dir / "sub").string();
    EXPECT_EQ(QX::Sfz::preprocess("#include \"../outside.sfzh\"", folder, QX::Sfz::readTextFile), "x=1");
    EXPECT_EQ(QX::Sfz::preprocess("#include \"" + (dir / "outside.sfzh").string() + "\"", folder, QX::Sfz::readTextFile),
              "x=1");
}

// Five small files, each naming the next ten times, would spell out 200,000
// regions.
TEST(SfzScanner, AnIncludeTreeThatExpandsTooFarIsRefused) {
    qxtest::TempDir dir;
    for (int level = 0; level < 4; ++level) {
        std::string text;
        for (int i = 0; i < 10; ++i) text += "#include \"b" + std::to_string(level + 1) + ".sfzh\"\n";
        qxtest::writeFile(dir / ("b" + std::to_string(level) + ".sfzh"), text);
    }
    std::string regions;
    for (int i = 0; i < 20; ++i) regions += "<region> sample=a.wav key=60\n";
    qxtest::writeFile(dir / "b4.sfzh", regions);
    try {
        QX::Sfz::preprocess("#include \"b0.sfzh\"", dir.path().string(), QX::Sfz::readTextFile);
        ADD_FAILURE() << "expanded";
    } catch (const std::runtime_error& e) {
        // Position 0 makes rfind a prefix test, which leaves open which of the files hits the
        // limit.
        EXPECT_EQ(std::string(e.what()).rfind("Too many includes (more than 1000) : b", 0), 0u) << e.what();
    }
    // A tree within the bound is read whole.
    const std::string out = QX::Sfz::preprocess("#include \"b2.sfzh\"", dir.path().string(), QX::Sfz::readTextFile);
    // One b2, ten b3 and a hundred b4 make 111 includes, below 1000; 100 copies of b4 with 20
    // regions each give 2000.
    EXPECT_EQ(QX::Sfz::headers(out).size(), 2000u);
}

TEST(SfzScanner, TextFilesHonourTheirByteOrderMark) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "u8.sfz", "\xEF\xBB\xBFkey=1");
    // The length is spelled out because the text holds zero bytes, and the first of them would end
    // it as a C string.
    qxtest::writeFile(dir / "u16.sfz", std::string("\xFF\xFEk\0=\0\xE9\0", 8));
    EXPECT_EQ(QX::Sfz::readTextFile((dir / "u8.sfz").string()), "key=1");
    EXPECT_EQ(QX::Sfz::readTextFile((dir / "u16.sfz").string()), "k=\xC3\xA9");
    EXPECT_THROW(QX::Sfz::readTextFile((dir / "none.sfz").string()), std::runtime_error);
}

} // namespace
