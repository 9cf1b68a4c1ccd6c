/*
 * Checks the INI line classifier and the settings table built on it. The classifier's answers are
 * compared with regular expressions run by PCRE2. The table is filled from a stream or bound to a
 * path, changed through put, and judged by its lookups and the text it writes. Tests with a path
 * work in a temporary folder and read the raw bytes back. Several keep the table in an inner
 * block, because its destruction writes the file and the check has to come after that.
 */
#include "foundation/ini.h"
#include "foundation/ini_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <sstream>

#include <sys/stat.h>

#include "tests/support/testenv.h"

using KRLib::IniFile;
using KRLib::IniLine;

namespace {

// The UTF-8 byte order mark. A bound file starts with it even when the table is empty.
const std::string Bom = "\xef\xbb\xbf";

// The stream form carries no byte order mark, so strings compared with this result start at the
// first entry or section.
std::string written(const IniFile& ini) {
    std::ostringstream out;
    ini.write(out);
    return out.str();
}

// A regular expression with ECMAScript's meaning of "." (neither CR nor LF)
// and "$" (the end of the text only), run by PCRE2.
class Pattern {
public:
    explicit Pattern(const char* pattern) {
        std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> ctx(
            pcre2_compile_context_create(nullptr), pcre2_compile_context_free);
        // This makes "." stop at CR as well as LF, so "[s\r]" is no section. The setting is
        // compiled into the pattern, so it has to be made before pcre2_compile.
        pcre2_set_newline(ctx.get(), PCRE2_NEWLINE_ANYCRLF);
        int err;
        PCRE2_SIZE at;
        // Without PCRE2_DOLLAR_ENDONLY, "$" would also match just before a line break that ends
        // the text. Then "k=v\r\r" would pass as an entry, although the pattern allows for one CR
        // only.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY,
                              &err, &at, ctx.get());
    }
    ~Pattern() { pcre2_code_free(code_); }
    // Whether it matches, and the captured groups.
    bool match(const std::string& text, std::vector<std::string>& groups) const {
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, md, nullptr);
        groups.clear();
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        // The vector holds start and end offsets in pairs, with pair 0 for the whole match, so
        // groups start at 1. For "k=v" the pairs are 0-3, 0-1 and 2-3, which gives "k" and "v". On
        // no match rc is negative and the loop does not run.
        for (int i = 1; i < rc; ++i) groups.push_back(text.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
        pcre2_match_data_free(md);
        return rc > 0;
    }

private:
    pcre2_code* code_ = nullptr;
};

// Counts the direct entries of the folder, subfolders included but not what is inside them. The
// empty braces make the end iterator.
std::size_t files_in(const std::filesystem::path& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

} // namespace

// The scanner against the line grammar's regular expressions.
TEST(IniLineTest, ScannerAgreesWithRegularExpressions) {
    // The greedy groups settle the odd cases: "[a]b]" is a section named "a]b", while "k=a=b"
    // splits at the first "=" because a key cannot contain one. "=v" is no entry, as the key needs
    // at least one character.
    const Pattern comment("^\\w*;.*\r?$"), section("^\\[(.*)\\]\r?$"), entry("^([^=]+)=(.*)\r?$");
    const std::string lines[] = {
        ";c", "ab_1;x=y", "a b;c", ";a\rb", ";a\r", "[s]", "[s]\r", "[a]b]", "[]", "[s\r]", "[s", "s]",
        "k=v", "k = v ", "k=", "=v", "k=a=b", "k=v\r", "k=v\r\r", "k\r=v", "a\rb=c", "", "\r", "text",
        "[k=v]", "x;=1", " ;c",
    };
    for (const std::string& line : lines) {
        IniLine got = KRLib::classify_ini_line(line);
        std::vector<std::string> m;
        IniLine::Kind want = IniLine::Other;
        // Both stay empty for comments and other lines, so the scanner must return no text for
        // those kinds.
        std::string first, second;
        // The order decides lines that fit more than one pattern: "ab_1;x=y" is a comment although
        // it has "=", and "[k=v]" is a section and not an entry.
        if (comment.match(line, m)) {
            want = IniLine::Comment;
        } else if (section.match(line, m)) {
            want = IniLine::Section;
            first = m.at(0);
        } else if (entry.match(line, m)) {
            want = IniLine::Entry;
            first = m.at(0);
            second = m.at(1);
        }
        EXPECT_EQ(got.kind, want) << '"' << line << '"';
        EXPECT_EQ(std::string(got.first), first) << '"' << line << '"';
        EXPECT_EQ(std::string(got.second), second) << '"' << line << '"';
    }
}

TEST(IniLineTest, VeryLongLinesGiveAResult) {
    // 200 * 1024 is 204800 characters, tried as an entry, a section, a comment and a line read
    // into a table. The result must not depend on the length of the line.
    std::string value(200 * 1024, 'v');
    // The joined string is a temporary that is gone after this statement, so only the kind and the
    // size are looked at below.
    IniLine e = KRLib::classify_ini_line("key=" + value);
    EXPECT_EQ(e.kind, IniLine::Entry);
    EXPECT_EQ(e.second.size(), value.size());
    EXPECT_EQ(KRLib::classify_ini_line("[" + value + "]").kind, IniLine::Section);
    // Word characters may stand before the semicolon, so the scanner has to pass all 204800 of
    // them before it can tell that this is a comment.
    EXPECT_EQ(KRLib::classify_ini_line(value + ";").kind, IniLine::Comment);
    std::istringstream in("[s]\nk=" + value + "\n");
    IniFile ini(in);
    EXPECT_EQ(ini.get("s", "k")->size(), value.size());
}

TEST(IniFileTest, ReadsLinesAsTheFormatSays) {
    std::istringstream in(
        "top=1\r\n"
        "; comment=x\r\n"
        "word;also comment\n"
        "[empty]\n"
        "[s]\n"
        "a = b \n"
        "none=\n"
        "eq=x=y\n"
        "junk line\n"
        "\n"
        "a = b =again\n");
    IniFile ini(in);
    EXPECT_FALSE(ini.modified());
    EXPECT_EQ(ini.get("", "top"), "1");
    // Spaces around "=" belong to the key and the value, so the key is "a " with its space. Two
    // lines have that key within one section block, and the later one wins.
    EXPECT_EQ(ini.get("s", "a "), " b =again");
    EXPECT_EQ(ini.get("s", "none"), "");
    EXPECT_EQ(ini.get("s", "eq"), "x=y");
    EXPECT_FALSE(ini.get("s", " comment"));
    EXPECT_TRUE(ini.entries("empty").empty());
    // Writing keeps entries only: comments, the junk line and the section without entries are
    // gone, the CR is dropped, and keys come out sorted.
    EXPECT_EQ(written(ini), "top=1\n[s]\na = b =again\neq=x=y\nnone=\n");
}

TEST(IniFileTest, RepeatedSectionKeepsFirstValuesAndAddsOthers) {
    std::istringstream in("[s]\na=1\n[t]\nx=0\n[s]\na=2\nb=3\n");
    IniFile ini(in);
    // A section header that comes up again does not replace values read under the first one: a
    // stays 1, and only the new key b is added.
    EXPECT_EQ(ini.get("s", "a"), "1");
    EXPECT_EQ(ini.get("s", "b"), "3");
}

TEST(IniFileTest, NumberedKeysSortAsText) {
    IniFile ini;
    // Key joins the text and the number. As text "k10" sorts before "k2", because "1" is less than
    // "2"; code that reads numbered keys in file order must expect this.
    for (int i : {2, 10, 1}) ini.put("list", IniFile::Key("k", i), i);
    ini.put("a", "z", true);
    EXPECT_EQ(written(ini), "[a]\nz=1\n[list]\nk1=1\nk10=10\nk2=2\n");
    EXPECT_TRUE(ini.modified());
}

TEST(IniFileTest, TypedValues) {
    std::istringstream in("[n]\nhex=0x1A\noct=010\nbad=abc\nt=1\nT=True\n");
    IniFile ini(in);
    // The prefix picks the base: 0x1A is 16 + 10 = 26, and the leading zero makes 010 octal, which
    // is 8.
    EXPECT_EQ(ini.get_type<int>("n", "hex"), 26);
    EXPECT_EQ(ini.get_type<int>("n", "oct"), 8);
    EXPECT_EQ(ini.get_type<bool>("n", "t"), true);
    EXPECT_EQ(ini.get_type<int>("n", "missing", 5), 5);
    // A missing key without a default gives an empty result and does not throw; only a value that
    // is there but cannot be converted throws.
    EXPECT_FALSE(ini.get_type<int>("n", "missing"));
    for (const char* key : {"bad", "T"}) {
        try {
            if (std::string(key) == "T") ini.get_type<bool>("n", key);
            else ini.get_type<int>("n", key);
            ADD_FAILURE() << key;
        } catch (const std::exception& e) {
            // The exception's text is the raw value that failed, such as "abc", and not a sentence
            // about it.
            EXPECT_EQ(std::string(e.what()), *ini.get("n", key));
        }
    }
}

TEST(IniFileTest, LineBreaksInTextsAreRefused) {
    IniFile ini;
    EXPECT_THROW(ini.put("s", "k", "one\ntwo"), std::invalid_argument);
    EXPECT_THROW(ini.put("s", "k", "one\r"), std::invalid_argument);
    EXPECT_THROW(ini.put("s", "k\n", "v"), std::invalid_argument);
    EXPECT_THROW(ini.put("s\r", "k", "v"), std::invalid_argument);
    // A refused put leaves no trace: the flag stays false and the section has no entries. A line
    // break let through would split one entry into two lines when written.
    EXPECT_FALSE(ini.modified());
    EXPECT_TRUE(ini.entries("s").empty());
}

TEST(IniFileTest, BoundFileRoundTripsByteForByte) {
    qxtest::TempDir dir;
    auto path = dir / "sub" / "settings.ini";
    {
        IniFile ini(path.string());
        EXPECT_EQ(qxtest::readFile(path), Bom); // folder and file created
        ini.put("", "first", "0");
        ini.put("paths", IniFile::Key("p", 10), "/x");
        ini.put("paths", IniFile::Key("p", 2), "/y");
        ini.put("ui", "scale", 1.5);
    }
    // No put is followed by a flush, so these bytes come from the destructor. Entries of the
    // unnamed section have no header and must come first, since after a header they would be read
    // as part of that section.
    const std::string expect = Bom + "first=0\n[paths]\np10=/x\np2=/y\n[ui]\nscale=1.5\n";
    EXPECT_EQ(qxtest::readFile(path), expect);
    {
        IniFile again(path.string());
        EXPECT_FALSE(again.modified());
        EXPECT_EQ(again.get("ui", "scale"), "1.5");
        again.flush();
    }
    EXPECT_EQ(qxtest::readFile(path), expect);
    EXPECT_EQ(files_in(dir / "sub"), 1u); // no temporary file left behind
}

TEST(IniFileTest, FlushWritesEveryTimeAndDestructionOnceMore) {
    qxtest::TempDir dir;
    auto path = dir / "s.ini";
    {
        IniFile ini(path.string());
        ini.put("s", "k", "v");
        ini.flush();
        EXPECT_EQ(qxtest::readFile(path), Bom + "[s]\nk=v\n");
        qxtest::writeFile(path, "changed");
        // Nothing was put since the last flush, yet the whole table is written again and replaces
        // the text from outside.
        ini.flush();
        EXPECT_EQ(qxtest::readFile(path), Bom + "[s]\nk=v\n");
        qxtest::writeFile(path, "changed");
        // A flush does not reset the flag.
        EXPECT_TRUE(ini.modified());
    }
    EXPECT_EQ(qxtest::readFile(path), Bom + "[s]\nk=v\n");
}

TEST(IniFileTest, ReloadReplacesTableAndCopiesCountAsModified) {
    qxtest::TempDir dir;
    auto path = dir / "s.ini";
    qxtest::writeFile(path, Bom + "[a]\nx=1\r\n");
    IniFile ini(path.string());
    EXPECT_EQ(ini.get("a", "x"), "1");
    IniFile copy(ini);
    // A copy takes over the flag as it stands: false here, true for the copy made after the put.
    EXPECT_FALSE(copy.modified());
    ini.put("a", "x", "2");
    IniFile copy2(ini);
    EXPECT_TRUE(copy2.modified());
    // The put changed only memory, so the file still has x=1, and reloading drops the 2 together
    // with the flag.
    ini.reload();
    EXPECT_EQ(ini.get("a", "x"), "1");
    EXPECT_FALSE(ini.modified());
    copy2.clear();
}

TEST(IniFileTest, Utf16SettingsFileReads) {
    qxtest::TempDir dir;
    auto path = dir / "u.ini";
    // The length is given because the text contains zero bytes, at the first of which the string
    // would otherwise end. It is 2 bytes of mark, FF FE for little-endian, plus 8 characters of 2
    // bytes each. E9 00 is U+00E9, expected back as the UTF-8 bytes C3 A9.
    std::string bytes("\xff\xfe[\0s\0]\0\n\0k\0=\0\xe9\0\n\0", 18);
    qxtest::writeFile(path, bytes);
    IniFile ini(path.string());
    EXPECT_EQ(ini.get("s", "k"), "\xc3\xa9");
}

TEST(IniFileTest, PathsThatCannotHoldTheFileAreRefused) {
    qxtest::TempDir dir;
    std::filesystem::create_directories(dir / "folder");
    qxtest::writeFile(dir / "plain", "x");
    struct Case { std::filesystem::path path; const char* message; };
    // The first path is itself a folder; the second has a plain file where its parent folder
    // should be. Each has its own message.
    const Case cases[] = {
        {dir / "folder", "Could not create settings file - path exists"},
        {dir / "plain" / "s.ini", "Could not create settings directory - a file by this name exists"},
    };
    for (const Case& c : cases) {
        try {
            IniFile ini(c.path.string());
            ADD_FAILURE() << c.path;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(IniFileTest, FlushThatCannotWriteThrowsAndLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        // Runs after a good flush, so the table is bound to a path that worked before and then
        // stopped working. A flush does not create the folder anew.
        std::function<void(const std::filesystem::path& dir, const std::filesystem::path& file)> spoil;
    } cases[] = {
        {"folder gone", [](auto& dir, auto&) { std::filesystem::remove_all(dir); }},
        {"name taken by a folder",
         [](auto&, auto& file) {
             std::filesystem::remove(file);
             std::filesystem::create_directories(file / "inside");
         }},
    };
    for (const Case& c : cases) {
        qxtest::TempDir top;
        const auto dir = top / "settings";
        const auto path = dir / "s.ini";
        IniFile ini(path.string());
        ini.put("s", "k", "v");
        ini.flush();
        c.spoil(dir, path);
        ini.put("s", "k", "w");
        try {
            ini.flush();
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Could not write " + path.string()) << c.what;
        }
        // In the first case the folder is gone, and iterating over it would throw.
        if (std::filesystem::is_directory(dir)) {
            // Nothing half-written is left beside the file.
            std::size_t entries = 0;
            for (auto const& e : std::filesystem::directory_iterator(dir)) entries += e.path() != path;
            EXPECT_EQ(entries, 0u) << c.what;
        }
        // The table is destroyed after this, still modified and with its folder gone. Its last
        // write cannot succeed then, and the destructor has to get through that without throwing.
        std::filesystem::remove_all(dir);
    }
}

// A settings file kept elsewhere and linked in (as dot-file managers do)
// stays linked: the new text goes where the link points.
TEST(IniFileTest, FlushThroughALinkWritesTheLinkedFile) {
    struct Case {
        const char* what;
        // Empty stands for the full path of the real file. A relative target is resolved from the
        // folder of the link, not from the working directory.
        std::filesystem::path target; // relative to the folder of the link
    } cases[] = {
        {"an absolute link", ""},
        {"a relative link", "kept/real.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::TempDir dir;
        std::filesystem::create_directories(dir / "kept");
        const auto real = dir / "kept" / "real.ini";
        qxtest::writeFile(real, Bom + "[s]\nk=v\n");
        const auto link = dir / "settings.ini";
        std::filesystem::create_symlink(c.target.empty() ? real : c.target, link);
        {
            IniFile ini(link.string());
            EXPECT_EQ(ini.get("s", "k"), "v");
            ini.put("s", "k", "w");
            ini.flush();
        }
        // Putting a new file in place under the link's own name would turn the link into a plain
        // file and leave the real one with the old value.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(qxtest::readFile(real), Bom + "[s]\nk=w\n");
        EXPECT_EQ(files_in(dir / "kept"), 1u);
    }
}

// A new settings file is as private as the user's umask makes new files; a
// file that is there keeps its own mode.
TEST(IniFileTest, NewFilesFollowTheUmaskAndOldOnesKeepTheirMode) {
    namespace fs = std::filesystem;
    qxtest::TempDir dir;
    // The umask belongs to the whole process, so it is put back as soon as the file is written.
    // The inner block makes the destructor's write happen before that.
    const ::mode_t saved = ::umask(077);
    const auto fresh = dir / "new" / "settings.ini";
    {
        IniFile ini(fresh.string());
        ini.put("s", "k", "v");
    }
    ::umask(saved);
    // 0666 without the bits of 077 is 0600: read and write for the owner, nothing for others.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);

    const auto old = dir / "old.ini";
    qxtest::writeFile(old, Bom + "[s]\nk=v\n");
    // Mode 0640 is set before the table opens the file, so the check below shows that a rewrite
    // carries it over.
    fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        IniFile ini(old.string());
        ini.put("s", "k", "w");
    }
    EXPECT_EQ(fs::status(old).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
