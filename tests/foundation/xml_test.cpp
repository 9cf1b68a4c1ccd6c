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

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";

std::string c14n(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(qxtest::runCommand({"xmllint", "--c14n", file.string()}, &out), 0) << out;
    return out;
}

std::string written(const std::function<void(XMLWriter&)>& body,
                    XMLWriter::Layout layout = XMLWriter::Layout::Indented) {
    std::ostringstream out;
    {
        XMLWriter w(out, layout);
        body(w);
    }
    return out.str();
}

} // namespace

TEST(XmlWriter, DocumentWithoutElementsIsTheDeclarationAlone) {
    EXPECT_EQ(written([](XMLWriter& w) { XMLWriter::Document d(w); }), kDecl);
}

TEST(XmlWriter, NamespaceAndAttributeGoOnTheDocumentElement) {
    std::string out = written([](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        XMLWriter::Element bank(w, qx, "bank", {{"version", "3"}});
    });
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
        XMLWriter::Element bank(w, qx, "bank", {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c\x01" "d", "4"}});
        XMLWriter::Element wave(w, qx, "wave", {{"b", "5"}});
        XMLWriter::Element loop(w, qx, "lo\x02op", {{"b", "6"}, {"b", "7"}, {"e", ""}});
    });
    EXPECT_NE(out.find(" qx:a=\"3\" qx:b=\"2\" qx:c_d=\"4\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<qx:wave qx:b=\"5\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<qx:lo_op qx:b=\"7\" qx:e=\"\"/>"), std::string::npos) << out;
    EXPECT_NE(out.find("</qx:wave>"), std::string::npos) << out;
}

TEST(XmlWriter, EscapesAttributesTextAndComments) {
    struct Case {
        std::string_view set;
        std::string in, out;
    };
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
    EXPECT_THROW((out << escaped{"x", "&x"}), std::invalid_argument);

    std::string doc = written([](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Element r(w, XMLWriter::Namespace(w, "", ""), "r");
        w.comment("a & b -- c ---");
        w.comment("ends-");
    });
    EXPECT_NE(doc.find("<!--a &amp; b -&#x2D; c -&#x2D;&#x2D;--><!--ends&#x2D;-->"),
              std::string::npos) << doc;
}

TEST(XmlWriter, LayoutIndentsWrapsAndPassesXmllint) {
    qxtest::TempDir dir;
    std::string long1(50, 'a'), long2(50, 'b');
    std::string doc = written([&](XMLWriter& w) {
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        XMLWriter::Element bank(w, qx, "bank");
        {
            XMLWriter::Attributes attrs(w);
            attrs.add(qx, "one", long1).add(qx, "", "dropped").add(qx, {{"two", long2}});
            EXPECT_EQ(attrs.size(), 2);
            EXPECT_EQ(attrs.index("qx:missing"), 2);
            EXPECT_EQ(attrs.index("qx:two"), 1);
            EXPECT_EQ(attrs.value("urn:qx", "one"), long1);
            XMLWriter::Element wave(w, qx, "wave", attrs);
            XMLWriter::Element loop(w, qx, "loop", {{"mode", "fwd"}});
            w.characters("text & \xC3\xA9\x02");
        }
        XMLWriter::Element empty(w, qx, "empty");
    });
    const std::string expected = kDecl + "\n"
        "<qx:bank xmlns:qx=\"urn:qx\">\n"
        "   <qx:wave qx:one=\"" + long1 + "\"\n"
        "      qx:two=\"" + long2 + "\">\n"
        "      <qx:loop qx:mode=\"fwd\">text &amp; \xC3\xA9?</qx:loop>\n"
        "   </qx:wave>\n"
        "   <qx:empty/>\n"
        "</qx:bank>\n";
    EXPECT_EQ(doc, expected);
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
    EXPECT_EQ(c14n(dir / "out.xml"), c14n(dir / "fixture.xml"));
}

// The compact layout has not a byte between the elements and never wraps,
// however long the start tag; text inside elements is kept as it is.
TEST(XmlWriter, CompactLayoutWritesNoSpaceBetweenElements) {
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
    ASSERT_TRUE(a.valueView(1, value));
    EXPECT_EQ(value, "x<y");
    EXPECT_FALSE(a.valueView(2, value));
    w.startElement(qx.uri(), "bank", "", a);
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
    EXPECT_THROW(w.startElement("urn:nowhere", "x", "", none), std::invalid_argument);
    w.startElement("", "open", "", none);
    try {
        w.endDocument();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Document not properly finished");
    }
}

TEST(XmlWriter, FailingElementEndIsLoggedNotFatal) {
    std::ostringstream out;
    XMLWriter w(out);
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
    const std::string source =
        "<?xml version='1.0'?><qx:bank xmlns:qx='urn:qx' xmlns:o='urn:o' qx:v='1 &amp; &lt;2&gt;'>"
        "<qx:wave o:id='&quot;w&quot;' plain='p&#9;q&#10;r'>caf\xC3\xA9 &amp; &lt;tea&gt;\r\n"
        "</qx:wave><o:other/></qx:bank>";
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
        p.feature(SAXParser::Feature::PrefixMappings, prefixes);
        p.parse(Input(std::string_view(doc)));
    };
    std::ostringstream out;
    auto writer = std::make_shared<XMLWriter>(out);
    parse(source, writer, true);
    writer.reset();

    auto original = std::make_shared<Collect>(), copy = std::make_shared<Collect>();
    parse(source, original, false);
    parse(out.str(), copy, false);
    // Indentation adds white-space-only text between elements.
    std::erase_if(copy->ev, [](const std::string& e) {
        return e[0] == '#' && e.find_first_not_of("# \n") == std::string::npos;
    });
    EXPECT_EQ(copy->ev, original->ev) << out.str();
}

TEST(XmlWriter, LibraryStreamsCarryDocumentsBothWays) {
    IO::ByteStream bytes;
    {
        XMLWriter w(bytes, true);
        XMLWriter::Document d(w);
        XMLWriter::Namespace qx(w, "qx", "urn:qx");
        XMLWriter::Element bank(w, qx, "bank", {{"name", "Caf\xC3\xA9"}});
    }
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
    parser.parse(Input(URL(FS::Filename((dir / "bank.xml").string()))));
    EXPECT_EQ(names->seen, "bank=Caf\xC3\xA9;bank=Caf\xC3\xA9;");
    EXPECT_ANY_THROW(Input(URL(FS::Filename((dir / "missing.xml").string()))));
}
