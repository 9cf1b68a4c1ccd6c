// The XML writer. Its output is checked with xmllint (--noout, --c14n) and
// read back with the reader.
#include "foundation/xml.h"

#include "foundation/filename.h"
#include "foundation/stream.h"
#include "foundation/url.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace KRLib;
using namespace KRLib::XML;

namespace {

// The text ends without a line break, so each expected document adds what its layout puts next:
// "\n" before the first element when indented, nothing when compact. A document without elements
// must equal it byte for byte.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";

// Canonical XML orders the attributes, settles on one kind of quote and writes an empty element as
// a start and an end tag, so two spellings of one document come out equal. A non-zero exit marks
// the test as failed, but the captured output is still returned.
std::string c14n(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"xmllint", "--c14n", file.string()}, &out), 0) << out;
    return out;
}

std::string written(const std::function<void(XMLWriter&)>& body,
                    XMLWriter::Layout layout = XMLWriter::Layout::Indented) {
    std::ostringstream out;
    {
        // The inner block destroys the writer before the stream is read, so anything it still
        // writes when it ends is part of the result.
        XMLWriter w(out, layout);
        body(w);
    }
    return out.str();
}

} // namespace

TEST(XmlWriter, DocumentWithoutElementsIsTheDeclarationAlone) {
    // The guard starts the document and ends it when the lambda returns, with no element in
    // between. The line break that the indented layout puts before a document element must not
    // appear here.
    EXPECT_EQ(written([](XMLWriter& w) { XMLWriter::Document d(w); }), kDecl);
}

TEST(XmlWriter, NamespaceAndAttributeGoOnTheDocumentElement) {
    std::string out = written([](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        // The guards are constructed from the outside in, because C++ destroys them in reverse:
        // the element closes first, then the mapping ends, then the document. An attribute given
        // by a bare name takes the namespace handed to the element, so "version" becomes
        // qx:version.
        XMLWriter::Element bank(w, qx, "bank", {{"version", "3"}});
    });
    // XML gives the order of attributes no meaning, so the declaration may stand before or after
    // qx:version and both spellings pass.
    const std::string a = kDecl + "\n<qx:bank xmlns:qx=\"urn:qx\" qx:version=\"3\"/>\n";
    const std::string b = kDecl + "\n<qx:bank qx:version=\"3\" xmlns:qx=\"urn:qx\"/>\n";
    EXPECT_TRUE(out == a || out == b) << out;
}

// A name given twice keeps its first place and takes its last value, and
// a character no XML name holds is written as '_', element after element
// (the writer keeps its attribute strings from one to the next).
TEST(XmlWriter, AttributeGivenTwiceKeepsItsPlaceAndTakesTheLastValue) {
    std::string out = written([](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and "\x01d" would be one character. Of the four entries three attributes
        // remain: a=1, b=2, then a=3 overwrites the first place, then c_d=4.
        XMLWriter::Element bank(w, qx, "bank", {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c\x01" "d", "4"}});
        XMLWriter::Element wave(w, qx, "wave", {{"b", "5"}});
        // An empty value is still an attribute: e is written as qx:e="", not left out. The control
        // character in the element's name is replaced as it is in attribute names.
        XMLWriter::Element loop(w, qx, "lo\x02op", {{"b", "6"}, {"b", "7"}, {"e", ""}});
    });
    EXPECT_NE(out.find(" qx:a=\"3\" qx:b=\"2\" qx:c_d=\"4\">"), std::string::npos) << out;
    // Only b=5 may stand in this tag. An a or c_d here would mean that strings kept from the bank
    // element had leaked into the next one.
    EXPECT_NE(out.find("<qx:wave qx:b=\"5\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<qx:lo_op qx:b=\"7\" qx:e=\"\"/>"), std::string::npos) << out;
    EXPECT_NE(out.find("</qx:wave>"), std::string::npos) << out;
}

TEST(XmlWriter, EscapesAttributesTextAndComments) {
    struct Case {
        std::string_view set;
        std::string in, out;
    };
    // In attributes the tab, line feed and carriage return become references, since a reader would
    // turn the raw characters into blanks; '>' may stay. Text keeps quotes and line feeds but
    // escapes '>'. Invalid input gives one '?' per byte: the overlong C0 AF gives two, the
    // surrogate ED A0 80 and U+FFFF (EF BF BF) three each. Valid sequences of two, three and four
    // bytes pass unchanged.
    const std::vector<Case> cases = {
        {attr_replace, "a\"b\tc\nd>e&f<g\rh", "a&quot;b&#x9;c&#xA;d>e&amp;f&lt;g&#xD;h"},
        {text_replace, "a\"b\tc\nd>e&f<g\rh", "a\"b&#x9;c\nd&gt;e&amp;f&lt;g&#xD;h"},
        {text_replace, "ok \xC3\xA9 \xE2\x98\xBA \xF0\x9F\x8E\xB9", "ok \xC3\xA9 \xE2\x98\xBA \xF0\x9F\x8E\xB9"},
        {text_replace, std::string("bad\x01\x1f") + '\0' + "x", "bad???x"},
        {text_replace, "cut \xC3", "cut ?"},
        {text_replace, "lone \x80 over \xC0\xAF sur \xED\xA0\x80 ffff \xEF\xBF\xBF",
         "lone ? over ?? sur ??? ffff ???"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        out << escaped{c.in, c.set};
        EXPECT_EQ(out.str(), c.out) << c.in;
    }
    std::ostringstream out;
    // A replacement set that is not accepted throws while it is being streamed. The extra
    // parentheses are needed because the preprocessor does not see braces as grouping and would
    // split the macro's argument at the comma.
    EXPECT_THROW((out << escaped{"x", "&x"}), std::invalid_argument);

    std::string doc = written([](XMLWriter& w) {
        XMLWriter::Document d(w);
        // Empty prefix and URI put r in no namespace. The Namespace is a temporary that is gone
        // after this statement, while r stays open for the two comments.
        XMLWriter::Element r(w, XMLWriter::Namespace(w, "", ""), "r");
        w.comment("a & b -- c ---");
        w.comment("ends-");
    });
    // XML allows neither "--" inside a comment nor a '-' right before its end. A hyphen that
    // follows another, or that ends the text, is therefore written as a reference: "c ---" becomes
    // "c -&#x2D;&#x2D;" and "ends-" becomes "ends&#x2D;".
    EXPECT_NE(doc.find("<!--a &amp; b -&#x2D; c -&#x2D;&#x2D;--><!--ends&#x2D;-->"),
              std::string::npos) << doc;
}

TEST(XmlWriter, LayoutIndentsWrapsAndPassesXmllint) {
    qxtest::TempDir dir;
    // The lengths are chosen so that one attribute fits on a line and two do not. Indent,
    // "<qx:wave" and the first attribute take 3 + 8 + 60 = 71 columns; the second attribute would
    // bring the line to 131, beyond the 120 checked below.
    std::string long1(50, 'a'), long2(50, 'b');
    std::string doc = written([&](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        XMLWriter::Element bank(w, qx, "bank");
        {
            XMLWriter::Attributes attrs(w);
            // An attribute with an empty name is dropped without an error, so these three chained
            // calls leave two entries, one at index 0 and two at index 1.
            attrs.add(qx, "one", long1).add(qx, "", "dropped").add(qx, {{"two", long2}});
            EXPECT_EQ(attrs.size(), 2);
            // The writer's list answers a failed lookup with its size, here 2, where the reader's
            // attributes answer -1. A caller has to compare with size() and not with a negative
            // number.
            EXPECT_EQ(attrs.index("qx:missing"), 2);
            EXPECT_EQ(attrs.index("qx:two"), 1);
            EXPECT_EQ(attrs.value("urn:qx", "one"), long1);
            XMLWriter::Element wave(w, qx, "wave", attrs);
            XMLWriter::Element loop(w, qx, "loop", {{"mode", "fwd"}});
            // A control character in text becomes '?', whereas in a name it becomes '_'. The UTF-8
            // bytes before it are written as they are.
            w.characters("text & \xC3\xA9\x02");
        }
        XMLWriter::Element empty(w, qx, "empty");
    });
    // Each level indents by three blanks, and a wrapped attribute by three more than its tag. The
    // loop element holds text, so its end tag follows directly: white space added there would
    // become part of the content.
    const std::string expected = kDecl + "\n"
        "<qx:bank xmlns:qx=\"urn:qx\">\n"
        "   <qx:wave qx:one=\"" + long1 + "\"\n"
        "      qx:two=\"" + long2 + "\">\n"
        "      <qx:loop qx:mode=\"fwd\">text &amp; \xC3\xA9?</qx:loop>\n"
        "   </qx:wave>\n"
        "   <qx:empty/>\n"
        "</qx:bank>\n";
    EXPECT_EQ(doc, expected);
    // The text is cut just before the wrapped attribute, so what follows its last line break is
    // the first line of the wave tag, 71 characters long.
    for (const auto& line : {doc.substr(0, doc.find("\n      qx:two"))})
        EXPECT_LE(line.size() - line.rfind('\n') - 1, 120u);

    qxtest::writeFile(dir / "out.xml", doc);
    std::string lint;
    EXPECT_EQ(qxtest::runCommand({"xmllint", "--noout", (dir / "out.xml").string()}, &lint), 0)
        << lint;
    // The same document as a hand-written fixture, compared canonically.
    qxtest::writeFile(dir / "fixture.xml",
                      "<qx:bank xmlns:qx='urn:qx'>\n   <qx:wave qx:two='" + long2 +
                          "' qx:one='" + long1 +
                          "'>\n      <qx:loop qx:mode='fwd'>text &#38; \xC3\xA9?</qx:loop>\n"
                          "   </qx:wave>\n   <qx:empty></qx:empty>\n</qx:bank>");
    // The fixture differs in quotes, attribute order, the reference for '&', the long form of the
    // empty element, the missing declaration and the last line break. Canonical form removes all
    // of these, so only a difference in content can fail here.
    EXPECT_EQ(c14n(dir / "out.xml"), c14n(dir / "fixture.xml"));
}

// The compact layout has not a byte between the elements and never wraps,
// however long the start tag; text inside elements is kept as it is.
TEST(XmlWriter, CompactLayoutWritesNoSpaceBetweenElements) {
    // With 150 characters this value alone is longer than the 120 columns checked for the indented
    // layout, so a compact writer that still wrapped would show it.
    const std::string long1(150, 'a');
    const std::string doc = written(
        [&](XMLWriter& w) {
            XMLWriter::Document d(w);
            XMLWriter::Namespace qx(w, "qx", "urn:qx");
            XMLWriter::Element bank(w, qx, "bank");
            {
                XMLWriter::Element wave(w, qx, "wave", {{"one", long1}, {"two", "b"}});
                XMLWriter::Element loop(w, qx, "loop", {{"mode", "fwd"}});
                w.characters(" text \n");
            }
            XMLWriter::Element empty(w, qx, "empty");
        },
        XMLWriter::Layout::Compact);
    // The one line break in the expected document comes from the text given to characters(), not
    // from the layout.
    EXPECT_EQ(doc, kDecl + "<qx:bank xmlns:qx=\"urn:qx\"><qx:wave qx:one=\"" + long1 +
                       "\" qx:two=\"b\"><qx:loop qx:mode=\"fwd\"> text \n</qx:loop></qx:wave><qx:empty/></qx:bank>");
}

// The writer gathers an event's text and hands it on whole: what a call
// wrote is in the stream when it returns.
TEST(XmlWriter, EachEventIsInTheStreamWhenItReturns) {
    std::ostringstream out;
    XMLWriter w(out, XMLWriter::Layout::Compact);
    w.startDocument();
    XMLWriter::Namespace qx(w, "qx", "urn:qx");
    XMLWriter::Attributes a(w, qx, {{"a", "1"}, {"b", "x<y"}});
    std::string_view value;
    // The list holds values as they were given: the view reads "x<y", and the escaping happens
    // only when the tag is written. An index past the last entry returns false.
    ASSERT_TRUE(a.valueView(1, value));
    EXPECT_EQ(value, "x<y");
    EXPECT_FALSE(a.valueView(2, value));
    w.startElement(qx.uri(), "bank", "", a);
    // The start tag has no '>' yet, because the next event decides between ">" and "/>". The call
    // to characters() below then writes ">t" in one go.
    const std::string start = kDecl + "<qx:bank xmlns:qx=\"urn:qx\" qx:a=\"1\" qx:b=\"x&lt;y\"";
    EXPECT_EQ(out.str(), start);
    w.characters("t");
    EXPECT_EQ(out.str(), start + ">t");
    w.endElement(qx.uri(), "bank", "");
    EXPECT_EQ(out.str(), start + ">t</qx:bank>");
    w.endDocument();
}

TEST(XmlWriter, MisuseFails) {
    std::ostringstream out;
    XMLWriter w(out);
    w.startDocument();
    EXPECT_THROW(w.startDocument(), std::logic_error);
    XMLWriter::Attributes none(w);
    // A namespace URI without a mapping in force is refused. The failed call leaves the writer
    // usable, as the start of "open" right after it shows; that element is in no namespace and
    // needs no mapping.
    EXPECT_THROW(w.startElement("urn:nowhere", "x", "", none), std::invalid_argument);
    w.startElement("", "open", "", none);
    try {
        w.endDocument();
        // This is reached only if endDocument() accepted the element "open", which was never
        // ended.
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Document not properly finished");
    }
}

TEST(XmlWriter, FailingElementEndIsLoggedNotFatal) {
    std::ostringstream out;
    XMLWriter w(out);
    // Capturing starts before the block because the warning is written by the guard's destructor
    // at the closing brace. An exception leaving a destructor would end the program, so the
    // failure has to become a log line.
    testing::internal::CaptureStderr();
    {
        XMLWriter::Document d(w);
        XMLWriter::Element e(w, XMLWriter::Namespace(w, "", ""), "e");
        w.endElement("", "e", ""); // the guard's own end now has nothing to end
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[XML] WARN Could not end element e"), std::string::npos) << err;
}

TEST(XmlWriter, ReaderEventsWrittenAndReadBackAreTheSame) {
    // The source mixes what could get lost on the way: a tab and a line feed given as references
    // in an attribute, escaped markup, a "\r\n" that the parser reads as "\n", an attribute
    // without a prefix, and a prefix declared further out than its first use.
    const std::string source =
        "<?xml version='1.0'?><qx:bank xmlns:qx='urn:qx' xmlns:o='urn:o' qx:v='1 &amp; &lt;2&gt;'>"
        "<qx:wave o:id='&quot;w&quot;' plain='p&#9;q&#10;r'>caf\xC3\xA9 &amp; &lt;tea&gt;\r\n"
        "</qx:wave><o:other/></qx:bank>";
    // Names are recorded by URI and local name, without prefixes, since the copy may spell them
    // differently. The first character marks the kind of entry, and only text starts with '#', so
    // text that arrives in pieces can be joined to the entry before it.
    struct Collect : DefaultHandler {
        std::vector<std::string> ev;
        void startElement(const std::string& u, const std::string& l, const std::string&,
                          const Attributes& a) override {
            ev.push_back("<{" + u + "}" + l);
            for (int i = 0; i < a.size(); ++i)
                ev.push_back("@{" + a.uri(i) + "}" + a.name(i) + "=" + a.value(i));
        }
        void endElement(const std::string& u, const std::string& l, const std::string&) override {
            ev.push_back(">{" + u + "}" + l);
        }
        void characters(const std::string& t) override {
            if (!ev.empty() && ev.back()[0] == '#') ev.back() += t;
            else ev.push_back("#" + t);
        }
    };
    auto parse = [](const std::string& doc, std::shared_ptr<ContentHandler> h, bool prefixes) {
        SAXParser p;
        p.contentHandler(std::move(h));
        // The writer needs the prefix mappings as events, because it refuses an element whose
        // namespace was not mapped. The two recording parses below do without them.
        p.feature(SAXParser::Feature::PrefixMappings, prefixes);
        p.parse(Input(std::string_view(doc)));
    };
    std::ostringstream out;
    auto writer = std::make_shared<XMLWriter>(out);
    parse(source, writer, true);
    // The writer is released before its stream is read, so that nothing it does at its end is
    // missed.
    writer.reset();

    auto original = std::make_shared<Collect>(), copy = std::make_shared<Collect>();
    parse(source, original, false);
    parse(out.str(), copy, false);
    // Indentation adds white-space-only text between elements.
    std::erase_if(copy->ev, [](const std::string& e) {
        // The '#' in the set skips the entry's own marker. Only the copy is filtered, so the
        // source must not contain text made of blanks alone: it would stay in the original and
        // fail the comparison.
        return e[0] == '#' && e.find_first_not_of("# \n") == std::string::npos;
    });
    EXPECT_EQ(copy->ev, original->ev) << out.str();
}

TEST(XmlWriter, LibraryStreamsCarryDocumentsBothWays) {
    IO::ByteStream bytes;
    {
        // With true as the second argument the output starts with the UTF-8 byte order mark EF BB
        // BF, which is checked below. The reader must swallow it, as the names it reports show.
        XMLWriter w(bytes, true);
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        XMLWriter::Element bank(w, qx, "bank", {{"name", "Caf\xC3\xA9"}});
    }
    // The stream is flushed after the writer has ended and before its bytes are taken.
    bytes.flush();
    std::string text(bytes.data().begin(), bytes.data().end());
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");

    qxtest::TempDir dir;
    qxtest::writeFile(dir / "bank.xml", text);
    struct Names : DefaultHandler {
        std::string seen;
        void startElement(const std::string&, const std::string& l, const std::string&,
                          const Attributes& a) override {
            seen += l + "=" + a.value("urn:qx", "name") + ";";
        }
    };
    auto names = std::make_shared<Names>();
    SAXParser parser;
    parser.contentHandler(names);
    IO::ByteInStream in(bytes.data().data(), bytes.data().size());
    parser.parse(Input(in));
    // One handler serves both parses and adds to the same string, so the name must appear twice:
    // once read from memory, once from the file.
    parser.parse(Input(URL(FS::Filename((dir / "bank.xml").string()))));
    EXPECT_EQ(names->seen, "bank=Caf\xC3\xA9;bank=Caf\xC3\xA9;");
    // A missing file already fails while the Input is built, before any parser sees it.
    EXPECT_ANY_THROW(Input(URL(FS::Filename((dir / "missing.xml").string()))));
}

namespace {

// Attributes as another source hands them: each entry with its names in
// place (views) or only as strings, to mix both roads in one start tag.
struct MixedAttributes : XML::Attributes {
    // The flag decides which fields count: with inPlace set, views() hands out uri, local and
    // prefix; otherwise the writer has to ask for the strings, among them qname.
    struct Entry {
        bool inPlace;
        std::string uri, local, qname, prefix, value;
    };
    std::vector<Entry> entries;
    int size() const override { return int(entries.size()); }
    std::string uri(int i) const override { return entries[std::size_t(i)].uri; }
    std::string name(int i) const override { return entries[std::size_t(i)].local; }
    std::string qname(int i) const override { return entries[std::size_t(i)].qname; }
    // Lookups find nothing in this source. They answer with size(), as the writer's own list does
    // for a missing name, and the lookups by name for a value return an empty string.
    int index(const std::string&, const std::string&) const override { return size(); }
    int index(const std::string&) const override { return size(); }
    std::string value(int i) const override { return entries[std::size_t(i)].value; }
    std::string value(const std::string&, const std::string&) const override { return {}; }
    std::string value(const std::string&) const override { return {}; }
    // False sends the caller to the string functions. The views point into the entries, so they
    // hold only as long as the vector is not changed.
    bool views(int i, std::string_view& u, std::string_view& l, std::string_view& p) const override {
        const Entry& e = entries[std::size_t(i)];
        if (!e.inPlace) return false;
        u = e.uri, l = e.local, p = e.prefix;
        return true;
    }
};

} // namespace

// An element's name takes the prefix of the innermost declaration of its
// namespace, also once a declaration's scope has ended; an attribute named
// the same through its qualified name and through a prefix and local name
// is one attribute; prefixes no XML name holds are written with '_'.
TEST(XmlWriter, NamesFollowTheDeclarationsInScopeAndOneNameSpelledTwoWaysIsOneAttribute) {
    const std::string doc = written(
        [](XMLWriter& w) {
            w.startDocument();
            XMLWriter::Namespace a(w, "a", "urn:x");
            XMLWriter::Attributes none(w);
            w.startElement("urn:x", "r", "", none);
            // This mapping is never ended, so it stays in force after c is closed. The declaration
            // written on c ended with that element, though, so d has to carry xmlns:b once more.
            w.startPrefixMapping("b", "urn:x");
            w.startElement("urn:x", "c", "", none);
            w.endElement("urn:x", "c", "");
            MixedAttributes mixed;
            // The first two entries both come out as a:k, so the value 2 takes the place of 1. The
            // prefix "p\x01" becomes "p_". The fourth entry names only its URI and gets the
            // innermost prefix, b:j, and the last one's local name is written as it stands.
            mixed.entries = {{false, "", "", "a:k", "", "1"},
                             {true, "urn:x", "k", "", "a", "2"},
                             {true, "urn:y", "k", "", "p\x01", "3"},
                             {false, "urn:x", "j", "", "", "4"},
                             {true, "", "b:k", "", "", "5"}};
            w.startElement("urn:x", "d", "", mixed);
            w.endElement("urn:x", "d", "");
            w.endElement("urn:x", "r", "");
            w.endDocument();
        },
        XMLWriter::Layout::Compact);
    EXPECT_EQ(doc, kDecl + "<a:r xmlns:a=\"urn:x\"><b:c xmlns:b=\"urn:x\"/>"
                           "<b:d xmlns:b=\"urn:x\" a:k=\"2\" p_:k=\"3\" b:j=\"4\" b:k=\"5\"/></a:r>");
}

// A list emptied for the next start tag holds only what was added since.
TEST(XmlWriter, AttributesClearedHoldOnlyWhatIsAddedAfter) {
    const std::string doc = written(
        [](XMLWriter& w) {
            XMLWriter::Document d(w);
            XMLWriter::Namespace qx(w, "qx", "urn:qx");
            XMLWriter::Attributes attrs(w);
            attrs.add(qx, "long-name", std::string(40, 'x')).add(qx, "b", "2");
            XMLWriter::Element bank(w, qx, "bank", attrs);
            // The bank element took its attributes when it was constructed, so the list can be
            // emptied and filled again while bank is still open.
            attrs.clear();
            EXPECT_EQ(attrs.size(), 0);
            attrs.add(qx, "c", "<3>");
            EXPECT_EQ(attrs.value(0), "<3>");
            EXPECT_EQ(attrs.qname(0), "qx:c");
            // The old entry b is gone, and a failed lookup gives the size, now 1. The index is not
            // to be read as "b is second".
            EXPECT_EQ(attrs.index("urn:qx", "b"), 1);
            XMLWriter::Element wave(w, qx, "wave", attrs);
        },
        XMLWriter::Layout::Compact);
    EXPECT_EQ(doc, kDecl + "<qx:bank xmlns:qx=\"urn:qx\" qx:long-name=\"" + std::string(40, 'x') +
                       "\" qx:b=\"2\"><qx:wave qx:c=\"&lt;3>\"/></qx:bank>");
}

// A name is written whole while every byte is printable ASCII; a control
// character anywhere in it, at any length, becomes '_', and DEL and the
// bytes of UTF-8 characters stay.
TEST(XmlWriter, EveryPlaceOfANameIsCheckedForCharactersNoNameHolds) {
    struct Case {
        std::string bad, written;
    };
    const std::vector<Case> cases = {{"\x01", "_"}, {"\x1F", "_"}, {"\x7F", "\x7F"}, {"\xC3\xA9", "\xC3\xA9"}};
    // Lengths 1 to 19 with each position make 190 names per case. They reach past 8 and 16 bytes,
    // so a check that took several bytes at a time would be tried inside its blocks and in the
    // rest after them.
    for (const Case& c : cases)
        for (std::size_t length = 1; length <= 19; ++length)
            for (std::size_t at = 0; at < length; ++at) {
                std::string name(length, 'n'), expected(length, 'n');
                name.replace(at, 1, c.bad);
                expected.replace(at, 1, c.written);
                const std::string doc = written(
                    [&](XMLWriter& w) {
                        XMLWriter::Document d(w);
                        XMLWriter::Namespace qx(w, "qx", "urn:qx");
                        // The same string names the element and its attribute, so one document
                        // checks both places.
                        XMLWriter::Element e(w, qx, name, {{name, "v"}});
                    },
                    XMLWriter::Layout::Compact);
                EXPECT_EQ(doc, kDecl + "<qx:" + expected + " xmlns:qx=\"urn:qx\" qx:" + expected + "=\"v\"/>")
                    << length << " " << at;
            }
}

// Through a library stream the events go on in batches: a document many
// batches long arrives whole, the same as through a standard stream.
TEST(XmlWriter, LongDocumentThroughALibraryStreamIsTheSameAsThroughAStandardOne) {
    const auto body = [](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        XMLWriter::Element bank(w, qx, "bank");
        for (int i = 0; i < 3000; ++i) {
            // Each path holds '&' and '<', so escaping happens all along the document. The text
            // below is 0 to 6 characters long, and for every seventh wave it is empty.
            XMLWriter::Element wave(w, qx, "wave", {{"id", std::to_string(i)}, {"path", "a&b<" + std::to_string(i)}});
            w.characters(std::string(std::size_t(i % 7), 'x'));
        }
    };
    IO::ByteStream bytes;
    {
        // With false no byte order mark is written, so the bytes can be compared directly with
        // those from the standard stream.
        XMLWriter w(bytes, false, XMLWriter::Layout::Compact);
        body(w);
    }
    bytes.flush();
    const std::string text(bytes.data().begin(), bytes.data().end());
    const std::string expected = written(body, XMLWriter::Layout::Compact);
    // This makes sure the document is really long: 3000 waves of roughly 60 bytes come to some
    // 180000.
    EXPECT_GT(expected.size(), 100000u);
    EXPECT_EQ(text, expected);
}
