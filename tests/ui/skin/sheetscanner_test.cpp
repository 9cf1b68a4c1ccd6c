// The scanners of the sheet format against the expressions the format was
// first written in: std::regex (ECMAScript) serves as the reference on
// short texts, where it is safe; long texts check that the scanners finish.
#include "ui/skin/sheetscanner.h"

#include <gtest/gtest.h>

// libstdc++'s regex compiler trips GCC's warning inside its own headers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace KRUi::SheetScanner;

namespace {

// A fresh stream for each text, since stripComments reads its input from a stream.
std::string stripped(std::string const& text) {
    std::istringstream in(text);
    return stripComments(in);
}

// Every match of the pattern with its groups, as "g1|g2|...@end".
std::vector<std::string> regexMatches(std::string const& pattern, std::string const& text, std::vector<int> groups) {
    std::regex const re(pattern);
    std::vector<std::string> out;
    // The iterator steps through matches that do not overlap, and a default-constructed one marks
    // the end. A group that took no part in a match gives an empty string.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        std::string s;
        for (int g : groups) s += (*it)[g].str() + "|";
        s += "@" + std::to_string(it->position() + it->length());
        // The position counts from the start of the whole text, so adding the length gives the
        // same end offset that the scanners report.
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(SheetComments, LinesJoinAndCommentsGo) {
    struct Case {
        std::string text, expected;
    } const cases[] = {
        {"a\nb\n", "ab"},
        {"a // x /* y\nb{c:d;}", "a b{c:d;}"},
        {"a /* x */ b", "a   b"},
        {"a /* x */ b /* c", "a   b /* c"},
        {"a /* x\n y \n z */ b\nc", "a   bc"},
        {"a /* never closed\nb\nc", "a "},
        {"// only\n\n/* block */\n", " "},
        {"x/*/y*/z", "x z"},
        {"a\r\nb", "a\rb"},
    };
    for (auto const& c : cases) EXPECT_EQ(stripped(c.text), c.expected) << c.text;
}

TEST(SheetImports, MatchTheImportExpression) {
    // The leading group can match nothing, so an import is also found behind a rule, as in the row
    // with "late".
    std::string const pattern =
        R"~((?:^|[\r\n]*)\s*@import\s+(?:url\("?([^"\\)]+)"?\)|"([^"]+)")(\s+[\w|\s]*)?\s*;?(?:$|[\r\n]|))~";
    std::string const texts[] = {
        R"~(@import "a.skin";b{c:d;})~",
        R"~(  @import url(a.skin) ; @import url("b.skin");)~",
        R"~(@import url("a b.skin") screen | print ;x)~",
        "@import \"a\"\r@import \"b\"\n",
        R"~(@import url(a"x) @import "c";)~",
        R"~(@importx "a"; @import  "";@import "d")~",
        R"~(b{c:d;} @import "late";)~",
        R"~(@import url(a\b) ; @import url()x;)~",
    };
    for (auto const& text : texts) {
        std::vector<std::string> mine;
        // The search resumes at the end of the last match, so that end has to move forward for the
        // loop to finish.
        for (auto m = findImport(text, 0); m; m = findImport(text, m->end)) {
            std::string const path(m->path);
            // The expression has one group for the url form and one for the quoted form. The path
            // goes into the matching slot and the other stays empty: "a.skin||" for url(a.skin),
            // "|a.skin|" for the quoted name.
            mine.push_back((m->url ? path + "||" : "|" + path + "|") + "@" + std::to_string(m->end));
        }
        EXPECT_EQ(mine, regexMatches(pattern, text, {1, 2})) << text;
    }
}

// Selectors and block both need at least one character. In "a{}b{c:d;}" the empty block cannot
// match, so the search moves on and the rule found has the selectors "}b". For "  {x:y;}" the
// blanks give one back, and the selectors are a single blank.
TEST(SheetRules, MatchTheSectionExpression) {
    std::string const pattern = R"(\s*([^\{]+)\{([^\}]+)\})";
    std::string const texts[] = {
        "a{b:c;} d , e {f:g;}",
        "  {x:y;}",
        "a{}b{c:d;}",
        "a{b:c;",
        "{a}{b}",
        "a{b{c}d}",
        "a{ }",
        "x",
    };
    for (auto const& text : texts) {
        std::vector<std::string> mine;
        for (auto r = findRule(text, 0); r; r = findRule(text, r->end))
            mine.push_back(std::string(r->selectors) + "|" + std::string(r->block) + "|@" + std::to_string(r->end));
        EXPECT_EQ(mine, regexMatches(pattern, text, {1, 2})) << text;
    }
}

// Blanks around a comma go, but those at the end of the text stay, as in "c ". A leading or
// doubled comma gives an empty piece; a comma with nothing but blanks after it gives none.
TEST(SheetLists, SplitAtCommasWithTheirBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } const cases[] = {
        {"a , b,c", {"a", "b", "c"}},
        {"a b ,c ", {"a b", "c "}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"a, ", {"a"}},
        {"button ", {"button "}},
    };
    for (auto const& c : cases) {
        std::vector<std::string> got;
        for (auto p : splitList(c.text)) got.emplace_back(p);
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

// The name runs greedily to the last colon it can reach without a blank, even across semicolons:
// "a:b:c;" has the name "a:b", and "url(a:b);q:r;" the name "url(a:b);q". A declaration without a
// closing semicolon is not reported.
TEST(SheetDeclarations, MatchTheClauseExpression) {
    std::string const pattern = R"((\S+)\s*:([^;]*);)";
    std::string const texts[] = {
        " font: normal 12 black; frame : 1 ;",
        "a:b;c:d",
        "a:b:c;",
        "ab cd:e;",
        "x: y; trailing",
        "url(a:b);q:r;",
        "p :;",
        "a;b:c;",
        "novalue",
        "a:b;c;d:e;",
    };
    for (auto const& text : texts) {
        std::vector<std::string> mine;
        // This scanner keeps its own position, so one object reads the whole text.
        DeclarationScanner scan(text);
        while (auto d = scan.next())
            mine.push_back(std::string(d->name) + "|" + std::string(d->value) + "|@" + std::to_string(d->end));
        EXPECT_EQ(mine, regexMatches(pattern, text, {1, 2})) << text;
    }
}

// Blanks inside a call do not split it as long as the token begins with the function name.
// "x,rgb(1, 2, 3)" begins with "x,", so it falls apart at the blanks into "x,rgb(1,", "2," and
// "3)".
TEST(SheetValues, TokensMatchTheAttributeExpression) {
    std::string const pattern = R"(([\w-]+\(([^()]*|\([^()]*\))*\)|[^\s]+))";
    std::string const texts[] = {
        " linear-gradient(top, bottom, red, yellow 10%) 8/0 ",
        "url(\"a b.png\") outline",
        "f(a(b)c) g(a(b(c))) h(",
        "x,rgb(1, 2, 3)",
        "#frame_line_color  1px\tsolid",
        "",
    };
    for (auto const& text : texts) {
        std::vector<std::string> expected;
        std::regex const re(pattern);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
            expected.push_back(it->str());
        EXPECT_EQ(valueTokens(text), expected) << text;
    }
}

TEST(SheetSelectorParts, MatchThePartExpression) {
    std::string const pattern = R"(\s*([\w-]+|\*)?(?:#([\w-]+))?(?:\.([\w\.-]+))?(?::([:\w-]+))?\s*(<)?\s*)";
    std::string const texts[] = {
        "button<label", "button < label", "frame .disabled", "#x .a.b:first-child t", "dial.small",
        "*", "a::active", "a > b", "a#.b", " ", "vumeter .meter::active", "x.:y", "a..b",
    };
    std::regex const re(pattern);
    for (auto const& text : texts) {
        std::vector<std::string> expected, mine;
        std::size_t pos = 0;
        while (true) {
            std::smatch m;
            // Every piece of the expression is optional, so the search always succeeds right at
            // pos, if need be with an empty match.
            std::regex_search(text.begin() + std::ptrdiff_t(pos), text.end(), m, re);
            // An empty match means the end of the text or a character no part can begin with.
            // "a#.b" gives the part a and then stops at the "#", which has no name after it.
            if (m.length() == 0) break;
            expected.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str() + "|" + m[4].str() + "|" + m[5].str());
            pos += std::size_t(m.position() + m.length());
        }
        pos = 0;
        while (true) {
            SelectorPart const p = scanSelectorPart(text, pos);
            // The scanner signals the same stop by not moving.
            if (p.end == pos) break;
            mine.push_back(std::string(p.type) + "|" + std::string(p.id) + "|" + std::string(p.classes) + "|" +
                           std::string(p.pseudo) + "|" + (p.child ? "<" : ""));
            pos = p.end;
        }
        EXPECT_EQ(mine, expected) << text;
    }
}

TEST(SheetNumbers, MatchTheNumberExpression) {
    std::regex const re(R"(([+-]?\d*\.?\d+)(?:px)?)");
    for (std::string text : {"12", "+2", "-.5", "0.25px", "1.", "1.px", ".", "px", "4px4", "1e5", "+", "007"}) {
        std::smatch m;
        bool const expected = std::regex_match(text, m, re);
        std::string_view digits;
        // The scanner accepts a prefix, whereas regex_match wants the whole text, so the two agree
        // on a number when the scan ends at the last character. "1." is refused because a digit
        // has to follow the dot.
        bool const mine = scanNumber(text, 0, digits) == text.size();
        EXPECT_EQ(mine, expected) << text;
        // After a failed match there is no group to compare the digits with; after "0.25px" they
        // are "0.25", without the unit.
        if (expected) {
            EXPECT_EQ(std::string(digits), m[1].str()) << text;
        }
    }
}

TEST(SheetScanners, LongTextsFinish) {
    // Starting again at each letter of such a run would cost about 200000 x 200000 / 2, or 20
    // billion, steps, which this test would show by not finishing.
    std::string const run(200000, 'a');
    std::string const block = run + ":" + run + ";" + run;
    DeclarationScanner scan(block);
    auto d = scan.next();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name.size(), run.size());
    EXPECT_FALSE(scan.next());
    EXPECT_FALSE(findRule(run + "{" + run, 0));
    EXPECT_EQ(valueTokens(run + " " + run).size(), 2u);
    // Each "@" is a possible start of an import, and the one real "@import" has no path after it,
    // so nothing is found.
    EXPECT_FALSE(findImport(std::string(100000, '@') + "@import", 0));
}
