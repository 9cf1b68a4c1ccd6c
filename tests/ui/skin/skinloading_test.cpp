/*
 * Loads style sheets and checks the rules, errors and log records that come of them. Sheets
 * without file imports are read from a string through sheet(); those that import files are written
 * to a temporary folder and opened by URL, since a relative import needs a folder to start from.
 * Rules of imported files land in the same context as the importing sheet's own, ahead of them,
 * and rulesOf() flattens that list for comparison. An ErrorLog has to exist before the load, as it
 * collects just what is logged while it lives.
 */
#include "ui/skin/attribute.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/skin.h"

#include "foundation/filename.h"
#include "foundation/log.h"
#include "foundation/resourceid.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

using namespace KRUi;
using Type = Skin::Attribute::Type;

namespace {

// Errors from load() pass through to the caller, which the tests of failing sheets rely on.
KRLib::Ref<Skin> sheet(std::string const& text) {
    auto skin = KRLib::make_ref<Skin>();
    std::istringstream in(text);
    skin->load(in);
    return skin;
}

KRLib::URL fileUrl(std::filesystem::path const& p) { return KRLib::URL(KRLib::FS::Filename(p.string())); }

// "selector text:priority" of every selector of every rule, in reading order.
std::vector<std::string> rulesOf(Skin const& skin) {
    std::vector<std::string> out;
    for (auto const& d : skin.context()->directives) {
        std::string s;
        for (auto const& sel : d->selectors()) {
            // A 32-bit priority takes at most eight hexadecimal digits, so the buffer has room to
            // spare.
            char buf[16];
            std::snprintf(buf, sizeof buf, "%x", sel.priority());
            if (!s.empty()) s += ",";
            // The front part is the last written element. For ".a.b.c" it has no type, which
            // leaves ":300".
            s += sel.parts().front().type.value() + ":" + buf;
        }
        // One declaration can give several attributes: "font: normal 12 black" adds three numbers
        // to the line.
        for (auto const& a : d->attributes()) s += " " + std::to_string(int(a->type()));
        out.push_back(s);
    }
    return out;
}

// The error records the skin logger writes while it lives.
class ErrorLog {
public:
    ErrorLog()
        : registration_(Skin::logger().addListener([this](KRLib::Logger::Record const& r) {
              if (r.level == KRLib::Logger::ERROR) lines.push_back(r.message);
          })) {}
    // Declared ahead of the registration, so it is built before the listener can run and destroyed
    // after the registration is gone. The listener holds a pointer to this object, which therefore
    // has to stay where it is.
    std::vector<std::string> lines;

private:
    KRLib::notification_registration registration_;
};

} // namespace

TEST(SkinLoading, ReadsRulesSelectorsAndDeclarations) {
    auto const skin = sheet(
        "/* header */\n"
        "button, .a.b.c { background: red; frame: 1 black; }\n"
        "label\n{ font: normal 12 black; }\n"
        "fra\nme { weight: 2 x 3; }\n"
        "// a rule on the next line after a line comment /* is read\n"
        "dial { position: 4 4/4 center middle }\n"
        "x /* c */ y { fill: none; } z /* open\n"
        "w { style: shift; }\n");
    std::vector<std::string> const expected = {
        "button:1,:300 11 9 6", // sorted ascending: the type first, the classes second
        "label:1 1 3 0",
        "frame:1 19 19",
        "dial:1", // a last declaration without ";" is skipped
        "y:2 7",
        "z:1 21", // the second "/*" stays and reads as text
    };
    EXPECT_EQ(rulesOf(*skin), expected);
}

TEST(SkinLoading, CommentsAndBlankLinesOnlyGiveNoRules) {
    EXPECT_TRUE(sheet("// one\n\n/* two\nthree */\n   \n")->context()->directives.empty());
}

TEST(SkinLoading, ErrorsCarryTheirMessagesAndLines) {
    struct Case {
        std::string text;
        std::string message;
        std::size_t line;
        bool invalidArgument;
    } const cases[] = {
        {"a { b: c; }\n\n  , x { d: e; }", "", 3, true},
        {"a,,b { c: d; }", "", 1, true},
        {"a {}\nb { c: d; }", "}b ", 1, true},
        {"a { c: d; }\n@import \"@default\";", "Syntax error: @include statements must preceed all other directives", 1,
         false},
        {"a {\n background: linear-gradient(top red);\n}", "Malformed gradientlinear-gradient(top red)", 2, false},
        {"a { weight: 99999999999; }", "integer out of range: 99999999999", 1, false},
    };
    for (auto const& c : cases) {
        ErrorLog log;
        try {
            sheet(c.text);
            ADD_FAILURE() << c.text;
        } catch (std::invalid_argument const& e) {
            // This handler has to stand first: invalid_argument is itself a std::exception and
            // would otherwise end up in the general one.
            EXPECT_TRUE(c.invalidArgument) << c.text;
            EXPECT_EQ(e.what(), c.message) << c.text;
        } catch (std::exception const& e) {
            EXPECT_FALSE(c.invalidArgument) << c.text;
            EXPECT_EQ(e.what(), c.message) << c.text;
        }
        // One failure writes one record, however many levels it passes through.
        ASSERT_EQ(log.lines.size(), 1u) << c.text;
        EXPECT_NE(log.lines[0].find("line " + std::to_string(c.line) + ":"), std::string::npos) << log.lines[0];
    }
}

TEST(SkinLoading, ImportsInEveryFormReadIntoOneContext) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "base.skin", "base { weight: 1; }\n");
    for (std::string form : {"url(base.skin)", "url(\"base.skin\")", "\"base.skin\""}) {
        qxtest::writeFile(dir / "top.skin", "@import " + form + ";\ntop { weight: 2; }\n");
        Skin const skin(fileUrl(dir / "top.skin"));
        // The imported rule comes first, so the importing sheet's rules follow it in reading
        // order.
        EXPECT_EQ(rulesOf(skin), (std::vector<std::string>{"base:1 19", "top:1 19"})) << form;
    }
}

TEST(SkinLoading, DefaultImportAddsTheBuiltInSkin) {
    auto const skin = sheet("@import \"@default\";\nbutton { weight: 1; }");
    ASSERT_EQ(skin->context()->imports.size(), 1u);
    // The built-in skin is referred to, not copied: the import is the very same object, and its
    // rules do not appear among the directives.
    EXPECT_EQ(skin->context()->imports[0].get(), LookAndFeel::get().skin().get());
    EXPECT_EQ(skin->context()->directives.size(), 1u);
}

TEST(SkinLoading, TheBuiltInSkinImportedBySeveralSheetsIsConsultedOnce) {
    // Every sheet of a skin may start with the import of the built-in look:
    // consulted once per import, each path would match its rules as many
    // times, and a sheet of such lines would make styling crawl.
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "part.skin", "@import \"@default\";\npart { weight: 1; }\n");
    qxtest::writeFile(dir / "top.skin",
                      "@import \"@default\";\n@import \"part.skin\";\n@import \"@default\";\ntop { weight: 2; }\n");
    Skin const skin(fileUrl(dir / "top.skin"));
    EXPECT_EQ(skin.context()->imports.size(), 1u);
    style_type_handle const button(std::string("button"));
    // A path of a single button without id, classes or pseudo-classes. The handle above keeps the
    // name interned while the path uses its number.
    SelectorPath const path{{button.handle(), 0, 0, 0, 0}};
    std::vector<Skin::Entry> own;
    // The sheets name the built-in look three times, so consulting it per import would give six
    // entries instead of two.
    EXPECT_EQ(skin.context()->entries(path, own).size(), 2u) << "the built-in rules * and button, once each";
}

TEST(SkinLoading, ImportCyclesAreReadOnceAndLogged) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "self.skin", "@import \"self.skin\";\nself { weight: 1; }\n");
    qxtest::writeFile(dir / "a.skin", "@import \"b.skin\";\na { weight: 1; }\n");
    qxtest::writeFile(dir / "b.skin", "@import \"a.skin\";\nb { weight: 1; }\n");
    {
        ErrorLog log;
        Skin const skin(fileUrl(dir / "self.skin"));
        EXPECT_EQ(rulesOf(skin), std::vector<std::string>{"self:1 19"});
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("Import cycle"), std::string::npos);
    }
    {
        // Reading starts with a, which reads b, whose import of a is the cycle. That import is
        // skipped, so b's rule comes first and a's follows once.
        ErrorLog log;
        Skin const skin(fileUrl(dir / "a.skin"));
        EXPECT_EQ(rulesOf(skin), (std::vector<std::string>{"b:1 19", "a:1 19"}));
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

TEST(SkinLoading, ImportCyclesThroughOtherSpellingsOfTheFileAreReadOnce) {
    qxtest::TempDir dir;
    // The folder has to exist for the spelling "sub/../self.skin" to lead back to the file.
    std::filesystem::create_directories(dir / "sub");
    // A link may be made before its target exists; the sheet itself is written in the loop below.
    std::filesystem::create_symlink(dir / "self.skin", dir / "link.skin");
    // Each spelling is a new import while the others are being read: read
    // anew, six of them would read the sheet 1957 times (twelve, a billion).
    std::string spellings;
    // k = 3 gives "./././self.skin", a new text for the same file. The 1957 reads are the sheet
    // itself plus all orders of distinct spellings: 1 + 6 + 30 + 120 + 360 + 720 + 720.
    for (int k = 1; k <= 6; ++k) {
        std::string dots;
        for (int i = 0; i < k; ++i) dots += "./";
        spellings += "@import \"" + dots + "self.skin\";\n";
    }
    for (std::string const& imports :
         {std::string("@import \"./self.skin\";\n"), std::string("@import \"sub/../self.skin\";\n"),
          std::string("@import \"link.skin\";\n"), spellings}) {
        qxtest::writeFile(dir / "self.skin", imports + "self { weight: 1; }\n");
        ErrorLog log;
        Skin const skin(fileUrl(dir / "self.skin"));
        EXPECT_EQ(rulesOf(skin), std::vector<std::string>{"self:1 19"}) << imports;
        // The number of records is left open, because the sheet with six spellings has more than
        // one import that leads back to itself.
        ASSERT_FALSE(log.lines.empty()) << imports;
        EXPECT_NE(log.lines[0].find("Import cycle"), std::string::npos) << log.lines[0];
    }
}

// The reads add up as 1 + 4 + 16 + 64 + 256 + 1024 + 4096 = 5461.
TEST(SkinLoading, ImportsThatMultiplyStopAtAThousandSheets) {
    // Each of seven sheets imports the next four times: 5461 reads.
    qxtest::TempDir dir;
    for (int level = 0; level < 7; ++level) {
        std::string text;
        if (level < 6)
            for (int i = 0; i < 4; ++i) text += "@import \"l" + std::to_string(level + 1) + ".skin\";\n";
        text += "l" + std::to_string(level) + " { weight: 1; }\n";
        qxtest::writeFile(dir / ("l" + std::to_string(level) + ".skin"), text);
    }
    ErrorLog log;
    Skin const skin(fileUrl(dir / "l0.skin"));
    // Every sheet holds one rule, so the number of directives equals the number of sheets read,
    // the top one included. Reaching the limit drops further imports but does not throw.
    EXPECT_EQ(skin.context()->directives.size(), 1000u);
    // A sheet's own rules follow those of its imports, so the top sheet's rule has to be the last.
    EXPECT_EQ(skin.context()->directives.back()->selectors().front().parts().front().type.value(), "l0")
        << "the sheet's own rules are read";
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("Too many style sheets"), std::string::npos) << log.lines[0];
}

namespace {

// A stream of blank lines that runs far past any sheet: what a sheet that
// names an endless file reads.
class EndlessBlanks : public std::streambuf {
public:
    std::size_t handedOut = 0;

protected:
    // The stream calls this when its buffer is used up. It refills the whole chunk, counts it and
    // returns the first character without consuming it, as the streambuf contract asks.
    int_type underflow() override {
        if (handedOut >= Limit) return traits_type::eof();
        std::fill(std::begin(chunk_), std::end(chunk_), '\n');
        handedOut += sizeof chunk_;
        setg(chunk_, chunk_, chunk_ + sizeof chunk_);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    // 96 MiB, three times the longest sheet, so a load without a bound would still end and fail
    // the checks rather than hang.
    static constexpr std::size_t Limit = std::size_t(96) << 20;
    char chunk_[1 << 16];
};

} // namespace

TEST(SkinLoading, EndlessSheetsFailOnceTheyPassTheLongestSheet) {
    EndlessBlanks endless;
    std::istream in(&endless);
    auto skin = KRLib::make_ref<Skin>();
    ErrorLog log;
    EXPECT_THROW(skin->load(in), std::length_error);
    // The stream hands out whole chunks of 64 KiB, so the count may run ahead of what the loader
    // has taken; the margin is two chunks.
    EXPECT_LE(endless.handedOut, (std::size_t(32) << 20) + (std::size_t(1) << 17)) << "no more than 32 MiB read";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Style sheet too long"), std::string::npos) << log.lines[0];
}

TEST(SkinLoading, MissingImportFailsWithTheLineOfTheImport) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "top.skin", "\n\n@import \"missing.skin\";\n");
    ErrorLog log;
    EXPECT_ANY_THROW(Skin(fileUrl(dir / "top.skin")));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("line 3:"), std::string::npos) << log.lines.back();
}

TEST(SkinLoading, ResourceFoldersFindFilesMissingBesideTheSheet) {
    qxtest::TempDir dir, extra;
    std::filesystem::create_directories(dir / "skin");
    qxtest::writeFile(extra / "shared.skin", "shared { weight: 1; }\n");
    qxtest::writeFile(dir / "skin" / "top.skin", "@import \"shared.skin\";\n");
    // Three entries separated by colons: a folder that does not exist, an empty one and the one
    // that holds the file. Two search paths come of them.
    std::string const folders = "/nonexistent::" + extra.path().string();
    ::setenv("KRUI_RESOURCES_PATHS", folders.c_str(), 1);
    // The variable is set just for the construction, which reads the sheet and its import, so
    // later tests do not see it.
    Skin const skin(fileUrl(dir / "skin" / "top.skin"));
    ::unsetenv("KRUI_RESOURCES_PATHS");
    EXPECT_EQ(skin.context()->searchPaths.size(), 2u);
    EXPECT_EQ(rulesOf(skin), std::vector<std::string>{"shared:1 19"});
}

// A plain relative path is joined to a file base with a slash, a full URL is kept as it is, and a
// leading "#" leads to a resource whatever the base. With a resource as the base the name is
// looked up by itself, without "skins" in front.
TEST(SkinLoading, PathsResolveByTheirForm) {
    Skin::Context files(KRLib::URL("file:///skins/dark"));
    EXPECT_EQ(files.resolve("img/a.png").str(), "file:///skins/dark/img/a.png");
    EXPECT_EQ(files.resolve("http://host/x.png").str(), "http://host/x.png");
    EXPECT_EQ(files.resolve("#icon.png").str(), KRLib::ResourceID("#icon.png").url().str());
    Skin::Context resources(KRLib::ResourceID("skins").url());
    EXPECT_EQ(resources.resolve("a.png").str(), KRLib::ResourceID("a.png").url().str());
}

TEST(SkinLoading, ReadsLongSheetsAndLongLines) {
    std::string text;
    text.reserve(4 << 20);
    for (int i = 0; i < 40000; ++i)
        text += ".c" + std::to_string(i % 500) + " label { font: normal " + std::to_string(8 + i % 8) +
                " black; background: red outline; frame: 1 grey; }\n";
    std::string longLine = "long";
    // With the leading "long" the first piece reads "long .x0". The 18000 pieces and the final y
    // make the 18001 selectors checked below.
    for (int i = 0; i < 18000; ++i) longLine += " .x" + std::to_string(i % 50) + ",";
    longLine += " y { weight: 1; position: 1/2/3/4 left top; }\n";
    ASSERT_GT(longLine.size(), 100000u);
    std::string const longValue = "v { font:" + std::string(100000, 'n') + "; weight: 7; }\n";
    text += longLine + longValue;
    ASSERT_GT(text.size(), 3u << 20);
    auto const skin = sheet(text);
    auto const& rules = skin->context()->directives;
    ASSERT_EQ(rules.size(), 40002u);
    EXPECT_EQ(rules[40000]->selectors().size(), 18001u);
    // The value of 100000 letters is read to its end and does not disturb the weight declared
    // after it.
    EXPECT_EQ(rules[40001]->attributes().size(), 2u);
}
