/*
 * Checks how a URL text is split into nine parts, rebuilt from parts or file names, and turned
 * back into text that means the same. Parsing happens in the constructor, which throws
 * std::invalid_argument for a text it refuses; after that a part is either in the map from parts()
 * or has no entry at all. File names go through the same texts: making a URL from one escapes what
 * would be misread, and making a file name from a URL decodes it again. The last test uses a
 * second regular expression engine as the reference for the parser. Each test builds its own URLs,
 * so none relies on another having run first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "foundation/url.h"
#include "tests/support/testenv.h"

using namespace KRLib;
using P = URL::Part;

namespace {

TEST(URL, ParsesTheNineParts) {
    struct Case {
        const char* text;
        std::array<const char*, URL::PartCount> parts; // nullptr: absent
    };
    const Case cases[] = {
        {"file:///Users/a/b%20c.wav", {"file", 0, 0, 0, 0, "/Users/a/b%20c.wav", 0, 0, 0}},
        {"sf2:///x/y.sf2;name=Grand+Piano#3", {"sf2", 0, 0, 0, 0, "/x/y.sf2", "name=Grand+Piano", 0, "3"}},
        {"idx://#5", {"idx", 0, 0, 0, 0, 0, 0, 0, "5"}},
        {"http://u:pw@host:8080/p;a=1?q=2#f", {"http", "u", "pw", "host", "8080", "/p", "a=1", "q=2", "f"}},
        {"b.wav", {0, 0, 0, 0, 0, "b.wav", 0, 0, 0}},
        {"res:", {"res", 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Copies, by construction and by assignment, of a URL that parsed and
        // of one that was moved, each outliving the URL it was copied from.
        auto original = std::make_unique<URL>(c.text);
        // The temporary reaches URL's constructor through make_unique's reference parameter, so a
        // construction from an rvalue really runs; written directly, URL(URL(text)) would be
        // elided and test nothing.
        auto moved = std::make_unique<URL>(URL(c.text));
        const URL copied(*original), copiedMoved(*moved);
        URL assigned;
        assigned = *original;
        // Both sources are destroyed before any check, so a copy whose parts still pointed into
        // its source's text would read freed memory here.
        original.reset();
        moved.reset();
        for (URL const* u : std::initializer_list<URL const*>{&copied, &copiedMoved, &assigned}) {
            std::size_t present = 0;
            for (std::size_t i = 0; i < URL::PartCount; ++i) {
                // The index serves as enum value and as table column, so the columns must stay in
                // the order of URL::Part, counted from 0.
                const P p = static_cast<P>(i);
                if (c.parts[i]) {
                    ++present;
                    ASSERT_TRUE(u->parts().contains(p)) << c.text << " part " << i;
                    EXPECT_EQ(u->parts().at(p), c.parts[i]) << c.text << " part " << i;
                } else {
                    EXPECT_FALSE(u->parts().contains(p)) << c.text << " part " << i;
                }
            }
            // The loop only looks up known parts; comparing the size as well rules out an entry
            // under some other key.
            EXPECT_EQ(u->parts().size(), present) << c.text;
        }
    }
    // Line breaks are refused in the fragment only: "a\rb", where the break falls in the path, is
    // accepted in the last test. The exception carries the whole text, not just the offending
    // part.
    EXPECT_THROW(URL(std::string("a#b\nc")), std::invalid_argument);
    try {
        URL(std::string("x#\r"));
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "x#\r");
    }
    EXPECT_THROW(URL("a").parts().at(P::Host), std::out_of_range);
}

TEST(URL, LongTextsParseWithoutExhaustingTheStack) {
    const std::string longName(200 * 1024, 'a');
    URL u("file:///" + longName + ";k=" + longName + "?" + longName + "#" + longName);
    // The host between the second and third slash is empty, so the path starts at the third slash
    // and is one character longer than the name.
    EXPECT_EQ(u.path().size(), longName.size() + 1);
    EXPECT_EQ(u.param("k").size(), longName.size());
    EXPECT_EQ(u.ref().size(), longName.size());
    // The line feed comes last, so the text is refused only after the long fragment has been read:
    // the failing route must cope with long input too.
    EXPECT_THROW(URL("a#" + longName + "\n"), std::invalid_argument);
    URL host("http://" + longName + ":12/");
    EXPECT_EQ(host.host().size(), longName.size());
}

TEST(URL, HostileLongTextsGiveAResultOrAnError) {
    auto repeat = [](std::string_view unit) {
        std::string s;
        while (s.size() < 200 * 1024) s.append(unit);
        return s;
    };
    for (const std::string& text : {"//" + repeat("a:"), "//" + repeat(":@"), repeat("a:") + "#\n",
                                    "x://" + repeat("u") + ":" + repeat("9") + "x", repeat(";?"),
                                    "//" + repeat("@"), repeat("%")}) {
        try {
            URL u(text);
            EXPECT_LE(u.parts().size(), URL::PartCount);
        } catch (const std::invalid_argument&) {
        }
    }
}

TEST(URL, ParamMatchesWholeNamesOnly) {
    struct Case { const char* params; const char* name; const char* value; };
    // A name counts only at the start of the parameters or after a ";", and only with its "=". In
    // "a=name=x;name=y" the first "name" belongs to the value of a, so the answer is "y"; in
    // "size;size=2" the bare "size" is passed over. A missing name and an empty value both give
    // "", so callers cannot tell them apart.
    const Case cases[] = {
        {"name=a;size=2", "size", "2"},
        {"size;size=2", "size", "2"},
        {"name=a;size=2", "flag", ""},
        {"filename=a;name=b", "name", "b"},
        {"filename=a", "name", ""},
        {"a=name=x;name=y", "name", "y"},
        {"k=", "k", ""},
    };
    for (const Case& c : cases) {
        URL u(std::string("sf2:///x.sf2;") + c.params);
        EXPECT_EQ(u.param(c.name), c.value) << c.params << " / " << c.name;
    }
    // The value comes back as written in the URL: the "+" is not turned into a space.
    EXPECT_EQ(URL("sf2:///x.sf2;name=Grand+Piano#3").param("name"), "Grand+Piano");
    EXPECT_EQ(URL("file:///x").param("x"), "");
}

TEST(URL, FileNamesRoundTrip) {
    EXPECT_EQ(URL(FS::Filename("/a/b c.wav")).str(), "file:///a/b c.wav");
    URL rel(FS::Filename("b.wav"));
    EXPECT_EQ(rel.str(), "b.wav");
    EXPECT_EQ(rel.parts().size(), 1u);
    EXPECT_EQ(FS::Filename(URL("file:///Users/a/b%20c.wav")).path(), "/Users/a/b c.wav");
    // File URLs written by other programs leave "+" as it is: it names a "+".
    struct Foreign {
        const char* url;
        const char* path;
    } foreign[] = {{"file:///a%2Bb.wav", "/a+b.wav"},
                   {"file:///a+b.wav", "/a+b.wav"},
                   {"file:///Samples/C+D/Lead+Pad%20x.wav", "/Samples/C+D/Lead+Pad x.wav"},
                   {"Kit/++/snare+1.wav", "Kit/++/snare+1.wav"}};
    for (const Foreign& f : foreign) EXPECT_EQ(FS::Filename(URL(f.url)).path(), f.path) << f.url;
    for (const char* name : {"/a+b.wav", "/a + b+.wav", "/100%.wav", "/x%41.wav", "/r;s?t#u.wav", "/caf\xc3\xa9 1.wav",
                             "rel/x%2.wav", "a:b/c.wav", "C:/Samples/a.wav", "a:b", "x/y:z.wav", "/a:b/c.wav"}) {
        URL u{FS::Filename(name)};
        EXPECT_EQ(FS::Filename(u).path(), name) << u.str();
    }
    // A colon before the first slash would parse as the end of a scheme, so it is escaped. A colon
    // after a slash cannot be taken that way, because a scheme holds no slash.
    EXPECT_EQ(URL(FS::Filename("C:/Samples/a.wav")).str(), "C%3A/Samples/a.wav");
    for (const char* name : {"rel/x//", "/a//", "x%3.wav/#5//"}) {
        const FS::Filename kept(name); // one trailing separator is left
        EXPECT_EQ(FS::Filename(URL(kept)).path(), kept.path()) << name;
    }
    EXPECT_TRUE(URL(FS::Filename("a:b/c.wav")).scheme().empty());
    EXPECT_TRUE(FS::Filename(URL()).empty());
    EXPECT_THROW(FS::Filename(URL("res:x")), std::invalid_argument);
}

TEST(URL, ParentAndAppendRebuildTheText) {
    struct Case { const char* in; const char* parent; };
    // A trailing slash goes together with the last name, so "/a/b/c/" gives "/a/b". A path with
    // one name, or no path, has no parent to give and the URL comes back unchanged.
    const Case cases[] = {
        {"file:///a/b/c/", "file:///a/b"}, {"file:///a", "file:///a"}, {"res:", "res:"},
        {"file:///a/b", "file:///a"},
    };
    for (const Case& c : cases) EXPECT_EQ(URL(c.in).parent().str(), c.parent) << c.in;
    EXPECT_EQ(URL("file:///a").append("x").str(), "file:///a/x");
    EXPECT_EQ(URL("file:///a/").append("x").str(), "file:///a/x");
    // With no path to extend, the name becomes a path with a leading slash, and the fragment stays
    // behind it.
    EXPECT_EQ(URL("idx://#5").append("x").str(), "idx:///x#5");
    EXPECT_EQ(URL("file:///a%20b/c").parent().str(), "file:///a%20b");
    // Parts are written in URL order, not in the order of the list: the query precedes the
    // fragment though it is given second.
    EXPECT_EQ(URL("file:///a").append(URL::Parts {{P::Fragment, "f g"}, {P::Query, "q"}}).str(),
              "file:///a?q#f+g");
}

// A document names a file beside it by the file's own name, and a folder's
// URL holds its path encoded: the name joined to the folder must come back
// as it was, whatever it holds, read from the URL or from its text.
TEST(URL, NamesAppendedToAFolderComeBackUnchanged) {
    const char* folders[] = {"/lib/Sound Set", "/lib/50% mix", "/lib/C+D #2/caf\xc3\xa9", "rel/x%41"};
    const char* names[] = {"50% mix.wav", "x%41.wav", "100%", "%", "%zz.wav", "a+b.wav", "Kick #1.wav",
                           "b c.wav", "caf\xc3\xa9 \xe2\x99\xaf.wav", "r;s?t.wav", "Sub/x%2.wav", "a:b.wav"};
    for (const char* folder : folders)
        for (const char* name : names) {
            const URL joined = URL(FS::Filename(folder)).append(name);
            const std::string expected = std::string(folder) + "/" + name;
            EXPECT_EQ(FS::Filename(joined).path(), expected) << joined.str();
            // Parsing the text again catches a URL whose stored parts are right but whose text
            // would be read differently.
            EXPECT_EQ(FS::Filename(URL(joined.str())).path(), expected) << joined.str();
            EXPECT_EQ(joined, URL(FS::Filename(expected))) << "the same text as the whole name gives";
        }
    // Names without a "%" keep the texts they always had: documents and
    // states hold them.
    struct Case { const char* base; const char* name; const char* text; };
    // The "%" of a name has to become "%25": left alone, "x%41.wav" would decode to "xA.wav". A
    // slash in the name stays a separator, and the escapes already in the base are not escaped
    // twice.
    const Case cases[] = {
        {"file:///a", "b c+d#1\xc3\xa9.wav", "file:///a/b c%2bd%231%c3%a9.wav"},
        {"file:///a%20b/", "Kit/snare.wav", "file:///a%20b/Kit/snare.wav"},
        {"file:///a", "x%41.wav", "file:///a/x%2541.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(URL(c.base).append(c.name).str(), c.text) << c.name;
}

TEST(URL, BuildsFromPartsWithTheFixedEncoding) {
    URL::Parts parts {{P::Scheme, "http"}, {P::User, "a b"}, {P::Password, "p@"}, {P::Host, "h"},
                      {P::Port, "80"}, {P::Path, "x\\y+z #\xc3\xa9%"}, {P::Params, "k=v w;flag;e=a=b"},
                      {P::Query, "q=1&r"}, {P::Fragment, "#"}};
    URL u(parts);
    // Each part has its own rules. In the path the backslash becomes a slash, a leading slash is
    // added, the space stays, and "%" passes through, unlike in append() with a name. Parameters
    // are split at ";" and then at the first "=", so "e=a=b" keeps one "=" and escapes the other.
    // The query is escaped as a whole, its "=" and "&" included.
    EXPECT_EQ(u.str(), "http://a+b:p%40@h:80/x/y%2bz %23%c3%a9%;k=v+w;flag;e=a%3db?q%3d1%26r#%23");
    EXPECT_TRUE(u == URL(u.str()));
    EXPECT_FALSE(u < URL(u.str()));
    EXPECT_TRUE(URL("a") < URL("ab"));
}

TEST(URLCoding, EncodesAndDecodes) {
    std::ostringstream s;
    URLEncoder e(s);
    // Bytes above 0x7f are negative where char is signed; each must still come out as exactly two
    // hex digits, such as "%c3".
    for (char c : std::string("a b&c\n\xc3\xa9")) e << c;
    EXPECT_EQ(s.str(), "a+b%26c%0a%c3%a9");
    // Here "+" means a space, whereas a file name made from a URL keeps its "+".
    EXPECT_EQ(URLDecoder::decode("a+b%41"), "a bA");
    EXPECT_EQ(URLDecoder::decode("plain/text"), "plain/text");
    EXPECT_EQ(URLDecoder::decode("%4g"), std::string("\x04", 1)); // the conversion stops after one digit
    // A bad escape is refused with the whole text, which says what was wrong.
    for (const char* bad : {"%2", "x%", "%zz", "%-1", "50% mix.wav"}) {
        try {
            URLDecoder::decode(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), bad);
        }
    }
    // Parsing does not check escapes, so it is the conversion to a file name that refuses this
    // one.
    EXPECT_THROW(FS::Filename(URL("file:///a/50% mix.wav")), std::invalid_argument);
    EXPECT_EQ(URLDecoder::decode(URLEncoder::encode("any \x01 text % + ;")), "any \x01 text % + ;");
}

TEST(URL, CopiesAndMovesKeepTheirOwnParts) {
    std::string text = "file:///a/b.wav#x";
    URL a(text);
    URL b(a);
    URL c(std::move(a));
    EXPECT_EQ(b.path(), "/a/b.wav");
    EXPECT_EQ(c.path(), "/a/b.wav");
    URL d;
    d = c;
    // Overwriting c after the assignment shows that d holds parts of its own.
    c = URL("res:y");
    EXPECT_EQ(d.ref(), "x");
    EXPECT_EQ(c.scheme(), "res");
}

TEST(URL, FileUrlsExistAndOpen) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "f.wav", "abc");
    URL u{FS::Filename((dir / "f.wav").string())};
    EXPECT_TRUE(u.exists());
    auto in = u.input();
    // The zeroed fourth byte ends the string after a read of three.
    char buf[4] {};
    EXPECT_EQ(in->read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf), "abc");
    EXPECT_FALSE(URL(FS::Filename((dir / "none").string())).exists());
    // An unknown scheme answers false instead of throwing, while the vfs URL below answers true
    // although this test creates nothing there.
    EXPECT_FALSE(URL("nosuch:thing").exists());
    EXPECT_TRUE(URL("vfs:///no/such").exists());
}

} // namespace

// libstdc++'s own regex headers warn under the sanitizers with GCC.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

namespace {

// The parser runs the URL expression with PCRE2; on short texts it must
// find exactly what the ECMAScript engine finds with the same expression.
TEST(URL, AgreesWithTheEcmaScriptExpressionOnShortTexts) {
    const std::regex ecma(
        R"(^(?:([^\:\/?#]+):)?(?:\/\/(?:([^:#\/@]+)?(?::([^@#\/]+))?@)?([^\/?#:]*)?(?::(\d+))?)?([^?#;]*)?(?:;([^?#]*))?(?:\?([^#]*))?(?:#(.*))?$)");
    const char* texts[] = {
        "file:///a/b", "http://u@h", "http://:p@h:1", "//h:x/p", "a:b:c", "x;y;z?q?r#f#g", "::", "",
        "?#", "#", "mailto:a@b", "http://h:/p", "c:\\dir\\f", "a\rb", "s://h:12a", "1:2", "@:/@",
    };
    for (const char* text : texts) {
        std::cmatch m;
        const bool matched = std::regex_match(text, m, ecma);
        ASSERT_TRUE(matched) << text;
        // The expression also matches the empty text, but URL is not given it here.
        if (!*text) continue;
        URL u(text);
        for (std::size_t i = 0; i < URL::PartCount; ++i) {
            const auto& g = m[i + 1];
            // Group 0 is the whole match, hence i + 1 above. A group that matched nothing counts
            // as absent: "?#" matches an empty query and an empty fragment, and the URL must have
            // neither part.
            const bool present = g.matched && g.length() > 0;
            ASSERT_EQ(u.parts().contains(static_cast<P>(i)), present) << text << " part " << i;
            if (present) {
                EXPECT_EQ(u.parts().at(static_cast<P>(i)), g.str()) << text << " part " << i;
            }
        }
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace
