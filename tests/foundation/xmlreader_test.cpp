// The SAX reader over libxml2's push parser. Event traces are compared with
// `xmllint --push --sax` and `--pushsmall --sax` on the same documents.
#include "foundation/xmlreader.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

using namespace KRLib::XML;

namespace {

// Records events in the shape of xmllint's SAX trace.
class Recorder : public DefaultHandler {
public:
    // Entries stand in the order of the calls. Attribute lines begin with two blanks and '@', a
    // mark mergeCharacters uses to drop them, because the trace built from xmllint gives only the
    // number of attributes.
    std::vector<std::string> events;
    std::string text;
    // One size per call, never merged, so that a test can see how a text was cut into pieces.
    std::vector<std::size_t> chunkSizes;

    void startDocument() override { events.push_back("SAX.startDocument()"); }
    void endDocument() override { events.push_back("SAX.endDocument()"); }
    // Mapping lines have no "SAX." in front. They appear only if the parser was asked for prefix
    // mappings.
    void startPrefixMapping(const std::string& p, const std::string& u) override {
        events.push_back("startPrefixMapping(" + p + "," + u + ")");
    }
    void endPrefixMapping(const std::string& p) override {
        events.push_back("endPrefixMapping(" + p + ")");
    }
    void startElement(const std::string& uri, const std::string& local, const std::string& qName,
                      const Attributes& attrs) override {
        // The prefix is what stands before the colon: for "p:r" with the local name "r", the first
        // 3 - 1 - 1 = 1 characters, "p". If both names have the same length there is no prefix.
        std::string prefix = qName.size() > local.size()
                                 ? qName.substr(0, qName.size() - local.size() - 1)
                                 : std::string();
        // A missing prefix or URI is written as NULL and a URI in single quotes, as xmllint prints
        // them, so the lines can be compared as strings.
        events.push_back("SAX.startElementNs(" + local + ", " +
                         (prefix.empty() ? "NULL" : prefix) + ", " +
                         (uri.empty() ? "NULL" : "'" + uri + "'") +
                         ", attrs=" + std::to_string(attrs.size()) + ")");
        for (int i = 0; i < attrs.size(); ++i)
            events.push_back("  @" + attrs.qname(i) + "{" + attrs.uri(i) + "}=" + attrs.value(i));
    }
    void endElement(const std::string& uri, const std::string& local,
                    const std::string& qName) override {
        std::string prefix = qName.size() > local.size()
                                 ? qName.substr(0, qName.size() - local.size() - 1)
                                 : std::string();
        events.push_back("SAX.endElementNs(" + local + ", " + (prefix.empty() ? "NULL" : prefix) +
                         ", " + (uri.empty() ? "NULL" : "'" + uri + "'") + ")");
    }
    void characters(const std::string& t) override {
        text += t;
        chunkSizes.push_back(t.size());
        // The event holds only the length in bytes. Tests that care about the content compare the
        // text member as well.
        events.push_back("SAX.characters(" + std::to_string(t.size()) + ")");
    }
    void processingInstruction(const std::string& target, const std::string& data) override {
        // Empty data is written as NULL, the way xmllint shows an instruction without data.
        events.push_back("SAX.processingInstruction(" + target + ", " +
                         (data.empty() ? "NULL" : data) + ")");
    }
    void skippedEntity(const std::string& name) override {
        // An entity the parser skips is recorded under xmllint's name for it, reference.
        events.push_back("SAX.reference(" + name + ")");
    }
};

// Adjacent character events are merged: where libxml2 splits text depends
// on chunk sizes, which differ between xmllint and the reader.
std::vector<std::string> mergeCharacters(const std::vector<std::string>& in) {
    std::vector<std::string> out;
    std::size_t pending = 0;
    bool inText = false;
    // A flag of its own says whether a text is open, so even a text of length 0 would give an
    // event. Nothing is written between two elements without text.
    auto flush = [&] {
        if (inText) out.push_back("SAX.characters(" + std::to_string(pending) + ")");
        inText = false;
        pending = 0;
    };
    for (const auto& e : in) {
        // rfind with position 0 tests only the start of the string. The number is read from "12)"
        // and stoul stops at the bracket, so two events of 5 and 7 become one of 12.
        if (e.rfind("SAX.characters(", 0) == 0) {
            pending += std::stoul(e.substr(e.rfind('(') + 1));
            inText = true;
        } else if (e.rfind("  @", 0) == 0) {
            // Attribute lines can be passed over without a flush, because they follow a start of
            // an element, which has already closed any open text.
            continue;
        } else {
            flush();
            out.push_back(e);
        }
    }
    // A text at the very end has no event after it to close it.
    flush();
    return out;
}

std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are kept, and a string without the separator comes back as one part. The
    // separator must not be empty, since the search would then find the same place again and
    // again.
    for (std::size_t pos; (pos = s.find(sep, start)) != std::string::npos; start = pos + sep.size())
        parts.push_back(s.substr(start, pos - start));
    parts.push_back(s.substr(start));
    return parts;
}

// xmllint's trace in the recorder's shape.
std::vector<std::string> xmllintTrace(const std::string& mode, const std::filesystem::path& file) {
    std::string output;
    int rc = qxtest::runCommand({"xmllint", mode, "--sax", file.string()}, &output);
    EXPECT_EQ(rc, 0) << output;
    std::vector<std::string> events;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SAX.startElementNs(", 0) == 0) {
            // "SAX.startElementNs(" is 19 characters long, and the closing bracket is the
            // twentieth one removed. The fields are local name, prefix, URI, number of namespaces,
            // that many declarations, then the number of attributes. With one namespace the
            // attribute count is therefore field 5.
            auto f = split(line.substr(19, line.size() - 20), ", ");
            int namespaces = std::stoi(f.at(3));
            events.push_back("SAX.startElementNs(" + f[0] + ", " + f[1] + ", " + f[2] +
                             ", attrs=" + f.at(4 + namespaces) + ")");
        } else if (line.rfind("SAX.characters(", 0) == 0 || line.rfind("SAX.pcdata(", 0) == 0) {
            // The text is printed raw, line breaks included.
            auto complete = [](const std::string& l) {
                // A line is complete when only digits and the closing bracket follow its last ",
                // ". For text with a line break, "SAX.characters(" and what comes before the break
                // fail this test.
                auto comma = l.rfind(", ");
                return comma != std::string::npos && l.back() == ')' &&
                       l.find_first_not_of("0123456789", comma + 2) == l.size() - 1;
            };
            // Further lines are joined, with the line break getline removed, until the length
            // shows up or the output ends.
            for (std::string more; !complete(line) && std::getline(lines, more);) line += "\n" + more;
            auto len = line.substr(line.rfind(", ") + 2);
            events.push_back("SAX.characters(" + len.substr(0, len.size() - 1) + ")");
        } else if (line.rfind("SAX.setDocumentLocator", 0) == 0 ||
                   line.rfind("SAX.comment", 0) == 0 ||
                   line.rfind("SAX.internalSubset", 0) == 0 ||
                   line.rfind("SAX.externalSubset", 0) == 0) {
            // These events have no counterpart in the recorder and would make every comparison
            // fail.
            continue; // not reported by the reader
        } else if (line.rfind("SAX.", 0) == 0) {
            // The other SAX lines already have the recorder's shape and are taken over unchanged;
            // lines that do not start with "SAX." are dropped.
            events.push_back(line);
        }
    }
    // The trace is merged just as the recorded events are, so the two sides can be compared
    // directly.
    return mergeCharacters(events);
}

// Each call uses a parser and a recorder of its own, and returns a copy of the recorder.
// Exceptions of the parse pass through, and a null schema pointer means the document is read
// without a schema.
Recorder parseText(std::string_view doc, bool prefixMappings = false,
                   std::shared_ptr<Schemas> schemas = nullptr) {
    auto recorder = std::make_shared<Recorder>();
    SAXParser parser(schemas);
    parser.contentHandler(recorder);
    parser.feature(SAXParser::Feature::PrefixMappings, prefixMappings);
    parser.parse(Input(doc));
    return *recorder;
}

// A parse that succeeds gives a text of its own, so it cannot be mistaken for a failure with an
// empty message. Exceptions that are not runtime errors are not caught and fail the test.
std::string failureOf(std::string_view doc, std::shared_ptr<Schemas> schemas = nullptr) {
    try {
        parseText(doc, false, schemas);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no failure)";
}

std::string longText(std::size_t n) {
    std::string s;
    // The letters run from a to z and start over, so a lost, doubled or misplaced piece of text
    // changes the string in most cases, which a run of one letter would hide.
    for (std::size_t i = 0; i < n; ++i) s += char('a' + i % 26);
    return s;
}

} // namespace

TEST(XmlReader, EventsMatchXmllintPushTraces) {
    // The documents cover an empty root, instructions with and without data next to a CDATA
    // section, one URI mapped both as default and to a prefix, and texts long enough to be cut
    // into pieces.
    const std::vector<std::string> docs = {
        "<r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n"
        "<p:r xmlns:p=\"urn:p\" a=\"1\" p:b=\"x&amp;y\"><?pi data?><?empty?><e/>"
        "text &amp; more<![CDATA[cd<>]]></p:r>\n",
        "<bank xmlns=\"urn:qx\" xmlns:qx=\"urn:qx\" qx:interpolation=\"High\">\n"
        "  <qx:wave qx:id=\"1\"><loop mode=\"fwd\"/></qx:wave>\n  <wavematrix qx:id=\"2\">"
        "caf\xC3\xA9 &#x263A; &lt;&gt;</wavematrix>\n</bank>",
        "<a>" + longText(5000) + "<b>" + longText(1500) + "</b>tail</a>",
    };
    qxtest::TempDir dir;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        auto file = dir / ("doc" + std::to_string(i) + ".xml");
        qxtest::writeFile(file, docs[i]);
        auto ours = mergeCharacters(parseText(docs[i]).events);
        // The two modes feed the parser pieces of different sizes, and the merged events must not
        // depend on that.
        for (const char* mode : {"--push", "--pushsmall"})
            EXPECT_EQ(ours, xmllintTrace(mode, file)) << "document " << i << " " << mode;
    }
}

TEST(XmlReader, DeliversTextAndAttributesExactly) {
    std::string big = longText(150000);
    Recorder r = parseText("<r a=\"x &amp; &lt;y&gt; &#9;\" b='&quot;'>" + big + "</r>");
    EXPECT_EQ(r.text, big);
    EXPECT_GT(r.chunkSizes.size(), 1u) << "a text longer than one read arrives in pieces";
    // The events are indexed right below, so a short list has to end the test here. Index 0 is the
    // start of the document, 1 the start of r, and 2 and 3 its attributes.
    ASSERT_GE(r.events.size(), 4u);
    // A tab written as a reference reaches the handler as a tab. Standing raw in the attribute, it
    // would have been turned into a blank.
    EXPECT_EQ(r.events[2], "  @a{}=x & <y> \t");
    EXPECT_EQ(r.events[3], "  @b{}=\"");
}

TEST(XmlReader, AttributeLookups) {
    struct Probe : DefaultHandler {
        std::vector<std::string> seen;
        void startElement(const std::string&, const std::string&, const std::string&,
                          const Attributes& a) override {
            // The declaration xmlns:p does not count as an attribute, so a has index 0 and p:b
            // index 1. Lookup by one string compares the qualified name: "b" is not found although
            // the local name is b, and a missing name gives -1.
            seen = {std::to_string(a.index("urn:p", "b")), std::to_string(a.index("p:b")),
                    std::to_string(a.index("", "a")), std::to_string(a.index("b")),
                    std::to_string(a.index("zz")), a.value("urn:p", "b"), a.value("a"),
                    a.qname(1), a.uri(1), a.name(1)};
        }
    };
    auto probe = std::make_shared<Probe>();
    SAXParser parser;
    parser.contentHandler(probe);
    parser.parse(Input(std::string_view("<r xmlns:p='urn:p' a='1' p:b='2'/>")));
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"1", "1", "0", "-1", "-1", "2", "1", "p:b",
                                                     "urn:p", "b"}));
}

TEST(XmlReader, ProcessingInstructionWithoutDataHasEmptyData) {
    struct Probe : DefaultHandler {
        // Both fields start as "-", so an empty data string proves that the callback ran and
        // passed an empty one.
        std::string target = "-", data = "-";
        void processingInstruction(const std::string& t, const std::string& d) override {
            target = t;
            data = d;
        }
    };
    auto probe = std::make_shared<Probe>();
    SAXParser parser;
    parser.contentHandler(probe);
    parser.parse(Input(std::string_view("<r><?target?></r>")));
    EXPECT_EQ(probe->target, "target");
    EXPECT_EQ(probe->data, "");
}

TEST(XmlReader, PrefixMappingsAreReportedOnlyWhenAsked) {
    const std::string doc = "<p:e xmlns:p=\"urn:u\" a=\"1\"/>";
    Recorder with = parseText(doc, true);
    // The nine events are the start of the document, two mappings, the start of e, its attribute,
    // two ends of mappings, the end of e and the end of the document.
    ASSERT_EQ(with.events.size(), 9u);
    EXPECT_EQ(with.events[1], "startPrefixMapping(p,urn:u)");
    // The attribute without a prefix makes the reader report the empty prefix, mapped to an empty
    // URI.
    EXPECT_EQ(with.events[2], "startPrefixMapping(,)");
    EXPECT_EQ(with.events[3], "SAX.startElementNs(e, p, 'urn:u', attrs=1)");
    // Sorting makes this test accept either order of the two ends. That both come before the end
    // of the element is still fixed by the index 7.
    std::vector<std::string> ends = {with.events[5], with.events[6]};
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"endPrefixMapping()", "endPrefixMapping(p)"}));
    EXPECT_EQ(with.events[7], "SAX.endElementNs(e, p, 'urn:u')");

    Recorder without = parseText(doc, false);
    // Without the feature the four mapping events are missing, 9 - 4 = 5, and the rest stays.
    EXPECT_EQ(without.events.size(), 5u);
}

// A prefix is mapped where an element or attribute first uses it and ends,
// in the order it was mapped, with the element that mapped it: with a few
// prefixes in force and with many (known then by their texts).
TEST(XmlReader, PrefixMappingsEndWithTheElementThatMadeThem) {
    for (int n : {3, 20}) {
        SCOPED_TRACE(n);
        std::string declarations, uses, again;
        std::vector<std::string> expected{"SAX.startElementNs(r, NULL, NULL, attrs=0)"};
        // The element itself uses p0 and its attributes use p1 to p(n-1), so the mappings are
        // expected in counting order. For n = 3 the element has the attributes p1:a and p2:a,
        // hence attrs=2 below.
        for (int i = 0; i < n; ++i) {
            const std::string p = "p" + std::to_string(i);
            declarations += " xmlns:" + p + "='urn:" + std::to_string(i) + "'";
            if (i > 0) uses += " " + p + ":a='1'";
            expected.push_back("startPrefixMapping(" + p + ",urn:" + std::to_string(i) + ")");
        }
        expected.push_back("SAX.startElementNs(e, p0, 'urn:0', attrs=" + std::to_string(n - 1) + ")");
        // The inner element uses p0 and p1, both still mapped by its parent, so no mapping event
        // is expected around it.
        expected.push_back("SAX.startElementNs(f, p0, 'urn:0', attrs=1)");
        expected.push_back("SAX.endElementNs(f, p0, 'urn:0')");
        // The ends come in the order of the starts, not reversed as with nested scopes, and before
        // the end of the element.
        for (int i = 0; i < n; ++i) expected.push_back("endPrefixMapping(p" + std::to_string(i) + ")");
        expected.push_back("SAX.endElementNs(e, p0, 'urn:0')");
        // For g both prefixes are mapped anew, because the earlier mappings ended with e even
        // though r still declares them. The element's own prefix p1 comes first, then p0 from its
        // attribute.
        expected.insert(expected.end(), {"startPrefixMapping(p1,urn:1)", "startPrefixMapping(p0,urn:0)",
                                         "SAX.startElementNs(g, p1, 'urn:1', attrs=1)", "endPrefixMapping(p1)",
                                         "endPrefixMapping(p0)", "SAX.endElementNs(g, p1, 'urn:1')",
                                         "SAX.endElementNs(r, NULL, NULL)"});
        const std::string doc = "<r" + declarations + "><p0:e" + uses + "><p0:f p1:b='2'/></p0:e><p1:g p0:c='3'/></r>";
        std::vector<std::string> got;
        // Attribute lines and the two document events are left out, so the list compares only
        // elements and mappings.
        for (const std::string& e : parseText(doc, true).events)
            if (e.rfind("SAX.startElementNs", 0) == 0 || e.rfind("SAX.endElementNs", 0) == 0 ||
                e.find("PrefixMapping(") != std::string::npos)
                got.push_back(e);
        EXPECT_EQ(got, expected);
    }
}

TEST(XmlReader, MalformedDocumentsFailWithLineAndColumn) {
    struct Case {
        std::string doc;
        std::string expected;
    };
    // The expected texts are beginnings of messages. Two rows give only the position, leaving the
    // wording open. The column is the place after what was read: "<a>" and 2000 letters take 2003
    // columns, so the last row fails at 1:2004.
    const std::vector<Case> cases = {
        {"", "1:1 "},
        {"<a>\n  <b>\n</a>", "3:5 Opening and ending tag mismatch: b line 2 and a"},
        {"<a x='1' x='2'/>", "1:15 Attribute x redefined"},
        {"<a>&undefined;</a>", "1:15 Entity 'undefined' not defined"},
        {"<a>\n<q:b/></a>", "2:5 Namespace prefix q on b is not defined"},
        {"<a>\xff</a>", "1:4 Input is not proper UTF-8, indicate encoding !"},
        {"<a/><b/>", "1:5 Extra content at the end of the document"},
        {"<a>" + longText(2000), "1:2004 "},
    };
    for (const auto& c : cases) {
        std::string what = failureOf(c.doc);
        EXPECT_EQ(what.substr(0, c.expected.size()), c.expected) << "document: " << c.doc;
    }
}

TEST(XmlReader, HandlerExceptionIsPositionedTakenLiterallyAndNested) {
    struct Thrower : DefaultHandler {
        int after = 0;
        void startElement(const std::string&, const std::string& local, const std::string&,
                          const Attributes&) override {
            // The message is full of format directives. If it were ever used as a format string,
            // the text would change or the program could crash, so it has to come back exactly.
            if (local == "b") throw std::runtime_error("100% %s %n broken");
        }
        void endElement(const std::string&, const std::string&, const std::string&) override {
            ++after;
        }
    };
    auto thrower = std::make_shared<Thrower>();
    SAXParser parser;
    parser.contentHandler(thrower);
    try {
        parser.parse(Input(std::string_view("<a>\n <b/><c/></a>")));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "2:4 100% %s %n broken");
        try {
            // The handler's own exception is nested in the positioned one, so a caller can still
            // reach the original message.
            std::rethrow_if_nested(e);
            FAIL() << "not nested";
        } catch (const std::runtime_error& inner) {
            EXPECT_STREQ(inner.what(), "100% %s %n broken");
        }
    }
    // The count covers the end of b itself as well as c and a, although b had already been
    // reported as started.
    EXPECT_EQ(thrower->after, 0) << "no events follow the failing one";

    struct Odd : DefaultHandler {
        // An int is no std::exception and has no message to pass on, so a general text stands in
        // for it. The parser used here is the one that failed before, with another handler set.
        void startDocument() override { throw 42; }
    };
    parser.contentHandler(std::make_shared<Odd>());
    try {
        parser.parse(Input(std::string_view("<a/>")));
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("SAX error"), std::string::npos) << e.what();
    }
}

TEST(XmlReader, OnlyTheFirstFailureIsReported) {
    std::string what = failureOf("<a>\n<b></c>\n<d></e></a>");
    // The later mismatch of d and e must not replace or extend the message. Column 8 is the place
    // after the seven characters of "<b></c>".
    EXPECT_EQ(what, "2:8 Opening and ending tag mismatch: b line 2 and c");
}

TEST(XmlReader, ParserServesSeveralParsesAndEmptySchemaPointerMeansNone) {
    auto recorder = std::make_shared<Recorder>();
    SAXParser parser{std::shared_ptr<Schemas>()};
    parser.contentHandler(recorder);
    // The failed parse leaves the parser ready: the two that follow run on the same object with
    // the same recorder, whose text therefore grows from "x" to "xfrom a stream".
    EXPECT_THROW(parser.parse(Input(std::string_view("<a>"))), std::runtime_error);
    parser.parse(Input(std::string_view("<a>x</a>")));
    EXPECT_EQ(recorder->text, "x");
    std::istringstream stream("<b>from a stream</b>");
    parser.parse(Input(stream));
    EXPECT_EQ(recorder->text, "xfrom a stream");
}

TEST(XmlReader, InputStreamFailureLeavesParseUnchanged) {
    struct Broken : Input::Source {
        int calls = 0;
        std::size_t read(char* d, std::size_t) override {
            // The first read delivers one byte, so the parse is under way when the second one
            // throws.
            if (calls++ == 0) {
                d[0] = '<';
                return 1;
            }
            throw std::ios_base::failure("eof");
        }
    };
    SAXParser parser;
    // The source's exception arrives with its own type. A plain runtime error with a position, as
    // handler failures give, would not satisfy this check.
    EXPECT_THROW(parser.parse(Input(std::make_shared<Broken>())), std::ios_base::failure);
}

// ---------------------------------------------------------------------------
// Schemas and outside resources

namespace {

// A bank must have a whole number as its version and may hold only wave elements. The tests break
// one of these rules to get a violation.
const char* kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:qx"
           xmlns="urn:qx" elementFormDefault="qualified">
  <xs:element name="bank">
    <xs:complexType>
      <xs:sequence><xs:element name="wave" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
      <xs:attribute name="version" type="xs:int" use="required"/>
    </xs:complexType>
  </xs:element>
</xs:schema>)";

// This declares the same element in the same namespace, but as plain text without attributes. A
// bank that is valid under one of the two schemas is invalid under the other, so the outcome tells
// which of them was used.
const char* kOtherSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:qx"
           xmlns="urn:qx" elementFormDefault="qualified">
  <xs:element name="bank" type="xs:string"/>
</xs:schema>)";

std::shared_ptr<Schemas> registry(const char* schema = kSchema) {
    auto schemas = std::make_shared<Schemas>();
    schemas->add("bank", "urn:qx", "res://schemas/bank.xsd", Input(std::string_view(schema)));
    return schemas;
}

// Which files of a folder get opened while `body` runs.
std::vector<std::string> filesOpenedIn(const std::filesystem::path& dir,
                                       const std::function<void()>& body) {
    // A non-blocking descriptor makes the read loop below end with an error once the queue is
    // empty; otherwise it would wait for the next event.
    int fd = inotify_init1(IN_NONBLOCK);
    if (fd < 0) throw std::runtime_error("inotify");
    // The watch starts just before the body runs, so files the test wrote earlier are not counted.
    // The kernel queues the events until they are read.
    inotify_add_watch(fd, dir.c_str(), IN_OPEN);
    body();
    std::vector<std::string> names;
    // The bytes are read as inotify_event records below, which needs the alignment of that type.
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            // Records vary in length: len counts the name with its padding and is 0 when the event
            // concerns the folder itself. The next record therefore starts after the fixed part
            // plus len.
            if (ev->len) names.emplace_back(ev->name);
            p += sizeof(inotify_event) + ev->len;
        }
    ::close(fd);
    return names;
}

} // namespace

TEST(XmlReader, ValidDocumentPassesQuietly) {
    testing::internal::CaptureStderr();
    Recorder r = parseText("<bank xmlns='urn:qx' version='3'><wave/></bank>", false, registry());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    // Seven events are expected: the start of the document, bank and its attribute, the start and
    // end of wave, the end of bank, and the end of the document.
    EXPECT_EQ(r.events.size(), 7u);
}

TEST(XmlReader, InvalidDocumentIsLoggedAndStillRead) {
    testing::internal::CaptureStderr();
    // The document breaks two rules, the type of version and the name of the child. Without the
    // Validation feature violations go to the log and the parse continues.
    Recorder r = parseText("<bank xmlns='urn:qx' version='x'><other/></bank>", false, registry());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[XML] WARN Schema: 1:"), std::string::npos) << err;
    EXPECT_NE(err.find("version"), std::string::npos) << err;
    EXPECT_EQ(r.events.size(), 7u) << "every event still reaches the handler";
}

TEST(XmlReader, WithTheValidationFeatureTheFirstViolationFailsTheParse) {
    auto recorder = std::make_shared<Recorder>();
    SAXParser parser(registry());
    parser.contentHandler(recorder);
    parser.feature(SAXParser::Feature::Validation, true);
    testing::internal::CaptureStderr();
    std::string what = "(no failure)";
    try {
        parser.parse(Input(std::string_view("<bank xmlns='urn:qx' version='3'>\n<wave/><other/></bank>")));
    } catch (const std::runtime_error& e) {
        what = e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a failure, not a log line";
    // Only the line is fixed, not the column. The unknown element stands on the second line, after
    // a wave that is allowed.
    EXPECT_EQ(what.substr(0, 2), "2:") << what;
    EXPECT_NE(what.find("other"), std::string::npos) << what;
    // The same parser must accept a valid document afterwards, so a violation may not be carried
    // over into the next parse.
    EXPECT_NO_THROW(parser.parse(Input(std::string_view("<bank xmlns='urn:qx' version='3'><wave/></bank>"))));
}

TEST(XmlReader, MalformedDocumentFailsAlsoWhenValidating) {
    testing::internal::CaptureStderr();
    std::string what = failureOf("<bank xmlns='urn:qx' version='3'>\n<wave></bank>", registry());
    // The captured log is dropped here: the test fixes the failure, not whether the validation
    // also had something to report.
    testing::internal::GetCapturedStderr();
    // The text is the parser's own report of the mismatch, not one of the schema. "<wave></bank>"
    // is 13 characters long, which gives column 14.
    EXPECT_EQ(what, "2:14 Opening and ending tag mismatch: wave line 2 and bank");
    testing::internal::CaptureStderr();
    what = failureOf("", registry());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(what.substr(0, 4), "1:1 ") << what;
}

TEST(XmlReader, LaterRegistrationsReplaceEarlierOnes) {
    auto schemas = registry(kSchema);
    // The same location is registered again, so the second schema takes the place of the first.
    // Text in a bank without a version is valid only under the second.
    schemas->add("bank", "urn:qx", "res://schemas/bank.xsd", Input(std::string_view(kOtherSchema)));
    testing::internal::CaptureStderr();
    parseText("<bank xmlns='urn:qx'>just text</bank>", false, schemas);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the later document holds";

    // This time the location is new but the namespace the same, and the set has already served a
    // parse. The addition must still take effect, so the text that passed before is now a
    // violation.
    schemas->add("other", "urn:qx", "res://schemas/other.xsd", Input(std::string_view(kSchema)));
    testing::internal::CaptureStderr();
    parseText("<bank xmlns='urn:qx'>just text</bank>", false, schemas);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "") << "the later location holds";
}

TEST(XmlReader, SchemaLocationHintsAreNeverLoaded) {
    qxtest::TempDir dir;
    auto outside = dir / "outside.xsd";
    // The hinted schema would declare bank as plain text. If it were used, the wave child would be
    // logged as a violation, so loading it would show in the log as well as in the list of opened
    // files.
    qxtest::writeFile(outside, kOtherSchema);
    // Both ways are tried: without any schema, and with the registered one, under which the
    // document is valid.
    for (bool validating : {false, true}) {
        std::string doc =
            "<bank xmlns='urn:qx' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
            "xsi:schemaLocation='urn:qx " + outside.string() +
            " urn:net http://127.0.0.1:9/net.xsd' version='3'><wave/></bank>";
        testing::internal::CaptureStderr();
        auto opened = filesOpenedIn(dir.path(), [&] {
            parseText(doc, false, validating ? registry() : nullptr);
        });
        std::string err = testing::internal::GetCapturedStderr();
        // GoogleTest evaluates the streamed part only when the check has failed, so front() is
        // never called on an empty list.
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_EQ(err, "") << "valid against the registered schema, nothing else consulted";
    }
}

TEST(XmlReader, ExternalEntitiesAndDtdsAreNeverLoaded) {
    qxtest::TempDir dir;
    auto secret = dir / "secret.txt";
    auto dtd = dir / "ext.dtd";
    qxtest::writeFile(secret, "SECRET");
    qxtest::writeFile(dtd, "<!ENTITY e 'FROMDTD'>");
    // The four documents try an entity given by URL, one given by path, an external DTD, and a
    // parameter entity that pulls in the DTD. The words in the two files serve as marks that would
    // show up if a file had been read.
    const std::vector<std::string> docs = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM 'file://" + secret.string() + "'>]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM '" + secret.string() + "'>]><r>&x;</r>",
        "<!DOCTYPE r SYSTEM '" + dtd.string() + "'><r>&e;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + dtd.string() + "'> %p;]><r>&e;</r>",
    };
    for (bool validating : {false, true})
        for (const auto& doc : docs) {
            // This holds either the text of the document or the message of the failure. Both ends
            // are allowed, but neither may contain one of the marks.
            std::string outcome;
            testing::internal::CaptureStderr();
            auto opened = filesOpenedIn(dir.path(), [&] {
                try {
                    Recorder r = parseText(doc, false, validating ? registry() : nullptr);
                    outcome = r.text;
                } catch (const std::runtime_error& e) {
                    outcome = e.what();
                }
            });
            testing::internal::GetCapturedStderr();
            // Even a file that is opened and then ignored counts as a failure here.
            EXPECT_TRUE(opened.empty()) << doc;
            EXPECT_EQ(outcome.find("SECRET"), std::string::npos) << doc;
            EXPECT_EQ(outcome.find("FROMDTD"), std::string::npos) << doc;
        }
}

TEST(XmlReader, ParsesSharingASchemaSetMayRunAtOnce) {
    auto schemas = registry();
    std::atomic<int> failures{0};
    // Capturing spans all threads, since the invalid documents write log lines. It is set up
    // before they start and ended only after the last one has been joined.
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Neighbouring threads begin with different documents and each alternates, so
                // valid and invalid ones are checked against the shared set at the same time, 100
                // parses in all. Each thread's parses use parsers of their own.
                std::string doc = (i + t) % 2 ? "<bank xmlns='urn:qx' version='1'><wave/></bank>"
                                              : "<bank xmlns='urn:qx' version='x'/>";
                try {
                    Recorder r = parseText(doc, false, schemas);
                    // The shorter document gives five events, so fewer than four means that a
                    // parse was cut off.
                    if (r.events.size() < 4) ++failures;
                } catch (...) {
                    // An exception leaving a thread's function would end the whole program, so
                    // anything thrown is counted instead.
                    ++failures;
                }
            }
        });
    for (auto& th : threads) th.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failures.load(), 0);
}

// Encodings libxml2 cannot convert are reported from inside its encoding
// switch; the parse fails with that report and libxml2 keeps its input
// (xmllint --push reads the same bytes without crashing).
TEST(XmlReader, UnconvertibleEncodingsFailAsXmllintReportsThem) {
    using namespace std::string_literals;
    // The suffix s keeps the NUL bytes inside the strings. Built from a plain literal, a string
    // would end at the first one.
    const std::string cases[] = {
        "<\0\0\0a\0\0\0/\0\0\0>\0\0\0"s,                       // UCS-4, little-endian, no declaration
        "<\0\0\0\n"s,                                         // the same, cut short
        "\xff\xfe<\xd8\xd8\xd8"s,                             // UTF-16 starting with a lone surrogate
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<a>\0<b/></a>"s, // bytes its converter refuses
    };
    for (const std::string& doc : cases)
        for (bool validating : {false, true}) {
            const std::string what = failureOf(doc, validating ? registry() : nullptr);
            // Only this part of the message is compared, and the size of the document is printed,
            // since its bytes are not readable.
            EXPECT_NE(what.find("conversion failed"), std::string::npos) << doc.size() << ": " << what;
        }
}

// ---------------------------------------------------------------------------
// The quick check of plain schemas

namespace {

// A schema of the plain kind the document schemas are: a resource without
// a namespace of its own, included into a namespace by a small schema.
const char* kPlainKind = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"
           elementFormDefault="qualified" attributeFormDefault="qualified">
  <!-- A program of waves and axes. -->
  <xs:element name="program" type="Program"/>
  <xs:complexType name="Program">
    <xs:choice minOccurs="0" maxOccurs="unbounded">
      <xs:element name="wave" type="Wave"/>
      <xs:element name="axis" type="Axis"/>
    </xs:choice>
    <xs:attribute name="name" type="xs:string"/>
    <xs:attributeGroup ref="Common"/>
  </xs:complexType>
  <xs:attributeGroup name="Common">
    <xs:attribute name="quality" type="Quality"/>
  </xs:attributeGroup>
  <xs:complexType name="Wave">
    <xs:attribute name="path" type="xs:string"/>
  </xs:complexType>
  <xs:complexType name="Axis">
    <xs:sequence>
      <xs:element name="curve" type="Wave" minOccurs="0"/>
    </xs:sequence>
  </xs:complexType>
  <xs:simpleType name="Quality">
    <xs:restriction base="xs:string">
      <xs:enumeration value="draft"/>
      <xs:enumeration value="best"/>
    </xs:restriction>
  </xs:simpleType>
</xs:schema>)";

// The location in the include is the name under which the first schema is registered below. That
// schema has no namespace of its own, so its declarations take on the one of this including
// schema.
const char* kPlainNamespace = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:qx:1"
           elementFormDefault="qualified" attributeFormDefault="qualified">
  <xs:include schemaLocation="kind.xsd"/>
</xs:schema>)";

// The plain schema alone (checked quickly), or beside a second namespace,
// which leaves every document to libxml2's validation.
std::shared_ptr<Schemas> plainRegistry(bool alone) {
    auto schemas = std::make_shared<Schemas>();
    schemas->add("kind", "urn:qx:1", "kind.xsd", Input(std::string_view(kPlainKind)));
    // The including schema is registered last, because for one namespace the later location holds.
    // In the other order the namespace would lead to the schema that declares none.
    schemas->add("kind", "urn:qx:1", "v1.xsd", Input(std::string_view(kPlainNamespace)));
    if (!alone) schemas->add("bank", "urn:qx", "res://schemas/bank.xsd", Input(std::string_view(kSchema)));
    return schemas;
}

struct Outcome {
    std::string failure; // empty when the parse passed
    std::string log;
    std::vector<std::string> events;
};

// Each call builds its own schema set and parser, so no state of an earlier document can influence
// the outcome. A parse that passes leaves the failure empty.
Outcome outcomeOf(const std::string& doc, bool alone, bool validation) {
    auto recorder = std::make_shared<Recorder>();
    SAXParser parser(plainRegistry(alone));
    parser.contentHandler(recorder);
    parser.feature(SAXParser::Feature::Validation, validation);
    Outcome out;
    testing::internal::CaptureStderr();
    try {
        parser.parse(Input(std::string_view(doc)));
    } catch (const std::runtime_error& e) {
        out.failure = e.what();
    }
    out.log = testing::internal::GetCapturedStderr();
    out.events = recorder->events;
    return out;
}

} // namespace

// Whether the quick check vouches for a document or hands it to libxml2,
// each parse ends as libxml2's validation alone ends it: the same failure
// with its line, column and message, the same log lines without the
// Validation feature, and the same events up to where the parse stops.
TEST(XmlReader, PlainSchemasGiveLibxml2sVerdictsAndMessages) {
    // The tag is left open so that each case can add its attributes before the '>'.
    const std::string open = "<q:program xmlns:q='urn:qx:1' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
    auto doc = [&](const std::string& attrs, const std::string& body) {
        return "<?xml version='1.0'?>\n" + open + attrs + ">" + body + "</q:program>";
    };
    std::string many;
    for (int i = 0; i < 200; ++i) many += "\n <q:wave q:path='w" + std::to_string(i) + ".wav'/>";
    struct Case {
        const char* what;
        std::string doc;
        // This states what the schema says about the document, so the test also notices if both
        // ways agreed on the wrong verdict.
        bool valid;
    };
    const Case cases[] = {
        {"waves, axes and layout", doc(" q:name='a &amp; b' q:quality='best'",
                                       "\n <q:wave q:path='x'/>\n <q:axis><q:curve q:path='c'/></q:axis><q:axis/>\n"), true},
        {"a schema location hint", doc(" xsi:schemaLocation='urn:qx:1 elsewhere.xsd'", "<q:wave/>"), true},
        {"comments and instructions", doc("", "<!-- c --><?pi data?><q:wave/>"), true},
        {"no children at all", "<q:program xmlns:q='urn:qx:1'/>", true},
        {"layout in a section", doc("", "<![CDATA[ ]]><q:wave/>"), false},
        {"an unknown attribute", doc(" q:size='3'", ""), false},
        {"an unqualified attribute", doc(" name='a'", ""), false},
        {"a value outside the enumeration", doc(" q:quality='good'", ""), false},
        {"an unknown child", doc("", "<q:wave/><q:other/>"), false},
        {"a child that may come once, twice", doc("", "<q:axis><q:curve/><q:curve/></q:axis>"), false},
        {"text between elements", doc("", "<q:wave/>text"), false},
        {"layout inside an element without children", doc("", "<q:wave> </q:wave>"), false},
        {"text in a section", doc("", "<![CDATA[text]]>"), false},
        {"a child of another namespace", doc(" xmlns:o='urn:other'", "<o:wave/>"), false},
        {"a root the schema does not declare", "<q:wave xmlns:q='urn:qx:1'/>", false},
        {"a root of another namespace", "<program xmlns='urn:other'/>", false},
        {"a type named by the instance", doc(" xsi:type='Program'", ""), false},
        {"a language attribute", doc(" xml:lang='en'", ""), false},
        {"a child's attribute on an element of another type", doc("", "<q:wave q:path='x'/><q:axis q:path='y'/>"), false},
        {"a child of one type under another", doc("", "<q:wave/><q:axis><q:wave/></q:axis>"), false},
        {"a grandchild under the root", doc("", "<q:axis><q:curve q:path='c'/></q:axis><q:curve/>"), false},
        {"a violation after many valid elements", doc("", many + "\n <q:wave q:lenght='1'/>"), false},
        {"malformed after valid elements", doc("", many + "<q:wave>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With validation a violation must appear as a failure, without it as log lines; a
        // document that is not well formed fails in both.
        for (bool validation : {true, false}) {
            SCOPED_TRACE(validation ? "validating" : "logging");
            // The two calls differ only in the second namespace of the schema set, which decides
            // whether the quick check is used at all.
            const Outcome quick = outcomeOf(c.doc, true, validation);
            const Outcome reference = outcomeOf(c.doc, false, validation);
            EXPECT_EQ(quick.failure, reference.failure);
            EXPECT_EQ(quick.log, reference.log);
            EXPECT_EQ(quick.events, reference.events);
            // Either sign counts, because the mode decides whether a violation ends up in the
            // failure or in the log.
            const bool broken = !reference.failure.empty() || !reference.log.empty();
            EXPECT_EQ(broken, !c.valid) << reference.failure << reference.log;
        }
    }
}

namespace {

// Every event in the order it came, adjacent text merged (where libxml2
// splits a text depends on how its input arrived), attributes included;
// with `throwAt`, the handler fails at that element start or end.
class ElementRecorder : public Recorder {
public:
    // The count of element events starts at 0, so -1 never matches and the handler does not fail.
    int throwAt = -1;
    void startElement(const std::string& uri, const std::string& local, const std::string& qName,
                      const Attributes& attrs) override {
        // The event is recorded before it is counted, so the one that fails is still the last
        // entry in the list.
        Recorder::startElement(uri, local, qName, attrs);
        count();
    }
    void endElement(const std::string& uri, const std::string& local, const std::string& qName) override {
        Recorder::endElement(uri, local, qName);
        count();
    }
    // White space reported through this callback gets a label of its own, so it cannot pass for
    // ordinary text when two readers are compared.
    void ignorableWhitespace(const std::string& t) override { events.push_back("ignorable(" + t + ")"); }

    // Unlike mergeCharacters this keeps the attribute lines, since here both sides come from the
    // recorder and can be compared in full.
    std::vector<std::string> merged() const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.rfind("SAX.characters(", 0) == 0 && !out.empty() && out.back().rfind("SAX.characters(", 0) == 0) {
                // "SAX.characters(" has 15 characters, so the number starts at index 15, and stoul
                // stops at the bracket.
                const auto n = std::stoul(out.back().substr(15)) + std::stoul(e.substr(15));
                out.back() = "SAX.characters(" + std::to_string(n) + ")";
            } else {
                out.push_back(e);
            }
        }
        return out;
    }
    int elementEvents = 0;

private:
    void count() {
        // Starts and ends share one count. In "<a><b/></a>" the start of a is 0, the start of b 1,
        // the end of b 2 and the end of a 3; a throwAt of 2 fails at the end of b.
        if (elementEvents++ == throwAt) throw std::runtime_error("handler failed");
    }
};

struct ReaderOutcome {
    std::string failure;
    std::string log;
    std::vector<std::string> events;
    // The events give only the lengths of texts, so the text itself is compared separately.
    std::string text;
    int elementEvents = 0;
};

// Everything but the choice of the reader is the same for both sides. If a source is given, it is
// read and doc is ignored.
ReaderOutcome readWith(SAXParser::Reader reader, const std::string& doc, int throwAt = -1,
                       std::shared_ptr<Input::Source> source = nullptr) {
    auto recorder = std::make_shared<ElementRecorder>();
    recorder->throwAt = throwAt;
    SAXParser parser(plainRegistry(true));
    parser.reader(reader);
    parser.contentHandler(recorder);
    // Prefix mappings are switched on so that the comparison covers their order and scope too, and
    // validation so that a violation arrives as a failure with its position.
    parser.feature(SAXParser::Feature::PrefixMappings, true);
    parser.feature(SAXParser::Feature::Validation, true);
    ReaderOutcome out;
    testing::internal::CaptureStderr();
    try {
        parser.parse(source ? Input(source) : Input(std::string_view(doc)));
    } catch (const std::runtime_error& e) {
        out.failure = e.what();
    }
    out.log = testing::internal::GetCapturedStderr();
    out.events = recorder->merged();
    out.text = recorder->text;
    out.elementEvents = recorder->elementEvents;
    return out;
}

} // namespace

// Our reader of plain documents and libxml2 give the same events (names,
// namespaces, prefix mappings, attribute values with their references
// resolved, text), the same verdicts of the schema and the same failures,
// at the same line and column, for the documents our reader reads and
// for those it hands to libxml2 whole: beyond the plain kind or not well
// formed.
TEST(XmlReader, ThePlainReaderGivesLibxml2sEventsAndFailures) {
    const std::string open = "<q:program xmlns:q='urn:qx:1' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'";
    auto doc = [&](const std::string& attrs, const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>" + open + attrs + ">" + body +
               "</q:program>";
    };
    std::string many;
    for (int i = 0; i < 1500; ++i)
        many += (i % 7 ? "<q:wave q:path='w" : "\n  <q:wave q:path='w") + std::to_string(i) + ".wav'/>";
    // Beyond what the product writes, by far: our reader hands these to
    // libxml2 rather than weigh every attribute, namespace or name against
    // all the others.
    std::string attributes, namespaces, names, deep;
    for (int i = 0; i < 300; ++i) attributes += " q:a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    for (int i = 0; i < 70; ++i) namespaces += " xmlns:n" + std::to_string(i) + "='urn:n" + std::to_string(i) + "'";
    for (int i = 0; i < 5000; ++i) names += "<q:n" + std::to_string(i) + "/>";
    // Each round wraps the text so far, which gives 250 elements one inside the other.
    for (int i = 0; i < 250; ++i) deep = "<q:axis>" + deep + "</q:axis>";
    struct Case {
        const char* what;
        std::string doc;
        // The flag is false unless a row sets it, and only the second loop uses it. The first loop
        // compares all rows alike.
        bool plain = false; // read by our reader, not handed to libxml2
    };
    // The last loop of this test picks rows by index (0, 1, 2, 5, 9 and 11). New rows therefore
    // belong after the plain ones, or those numbers have to be changed with them.
    const Case cases[] = {
        // Plain documents.
        {"the state's form", "\xEF\xBB\xBF" + doc(" q:name='a' q:quality='best'", "<q:wave q:path='x'/><q:axis><q:curve q:path='c'/></q:axis>"), true},
        {"layout", doc("", "\n  <q:wave q:path = \"x\" />\n\t<q:axis >\n    <q:curve/>\n  </q:axis  >\n"), true},
        {"references and UTF-8 in values", doc(" q:name='a &amp; &lt;b&gt; &quot;c&quot; &apos;d&apos; caf\xC3\xA9 &#233;&#x263A;&#x1F600; \"q\"'", ""), true},
        {"no declaration", open + " q:quality='draft'><q:wave/></q:program>", true},
        {"a declaration without encoding", "<?xml version='1.0'?>\n" + open + "/>", true},
        {"a default namespace", "<program xmlns='urn:qx:1' xmlns:q='urn:qx:1'><wave q:path='p'/><q:axis/></program>", true},
        {"a namespace declared further in", doc("", "<o:wave xmlns:o='urn:qx:1' o:path='x'/><q:wave/>"), true},
        {"a prefix declared after its attribute", doc("", "<q:wave o:path='x' xmlns:o='urn:qx:1'/>"), true},
        {"the same local name in two namespaces", doc(" xmlns:o='urn:o' o:quality='x'", ""), true},
        {"many elements on many lines", doc("", many), true},
        {"a violation of the schema", doc(" q:size='3'", ""), true},
        {"layout in an element without children", doc("", "<q:wave>\n </q:wave>"), true},
        {"an empty root", "<q:program xmlns:q='urn:qx:1'/>\n\n", true},
        // Beyond the plain kind: libxml2 reads them.
        {"a comment", doc("", "<!-- c --><q:wave/>")},
        {"an instruction", doc("", "<?pi data?><q:wave/>")},
        {"a section", doc("", "<![CDATA[ ]]>")},
        {"a reference in text", doc("", "<q:wave>&amp;</q:wave>")},
        {"text", doc("", "<q:wave>t\xC3\xA9xt > and ] more</q:wave>")},
        {"a document type", "<!DOCTYPE q:program>" + open + "/>"},
        {"carriage returns", doc("", "\r\n<q:wave/>\r\n")},
        {"a tab in a value", doc(" q:name='a\tb'", "")},
        {"a line break in a value", doc(" q:name='a\nb'", "")},
        {"a name beyond ASCII", doc("", "<q:w\xC3\xA9/>")},
        {"another encoding", "<?xml version='1.0' encoding='ISO-8859-1'?>" + open + " q:name='caf\xE9'/>"},
        {"another version", "<?xml version='1.1'?>" + open + "/>"},
        {"an empty namespace", doc("", "<q:wave xmlns:o=''/>")},
        {"the default namespace undeclared", "<program xmlns='urn:qx:1'><wave xmlns=''/></program>"},
        {"a URI beyond the plain characters", doc(" xmlns:o='urn:o?x=1'", "")},
        {"the xml prefix", doc(" xml:lang='en'", "")},
        {"a URI spelled with a reference", doc(" xmlns:o='urn&#58;o'", "")},
        // Plain characters, but no URI to libxml2: the document fails there.
        {"a namespace that is no URI", doc(" xmlns:o='h~tp://x'", "<q:wave/>")},
        {"a namespace with an address that is no URI", doc(" xmlns:o='http://a.b:c//d'", "<q:wave/>")},
        {"a default namespace that is no URI", "<program xmlns='h~tp://x'><wave/></program>"},
        {"many attributes", doc("", "<q:wave" + attributes + "/>")},
        {"many namespaces", doc(namespaces, "<q:wave/>")},
        {"many names", doc("", names)},
        {"deep nesting", doc("", deep)},
        {"a long value", doc(" q:name='" + std::string(1000001, 'v') + "'", "")},
        // Not well formed.
        {"an undeclared prefix", doc("", "<o:wave/>")},
        {"an attribute twice", doc("", "<q:wave q:path='a' q:path='b'/>")},
        {"an attribute twice in one namespace", doc(" xmlns:o='urn:qx:1' o:name='a' q:name='b'", "")},
        {"a namespace declared twice", doc(" xmlns:q='urn:qx:1'", "")},
        {"mismatched tags", doc("", "<q:wave>\n</q:axis>")},
        {"a tag left open", doc("", "<q:wave>")},
        {"attributes without a blank", doc("", "<q:wave q:a='1'q:b='2'/>")},
        {"a value without quotes", doc("", "<q:wave q:a=1/>")},
        {"a lone ampersand", doc(" q:name='a & b'", "")},
        {"an unknown entity", doc(" q:name='&nbsp;'", "")},
        {"a reference to no character", doc(" q:name='&#1;'", "")},
        {"'<' in a value", doc(" q:name='a<b'", "")},
        {"broken UTF-8", doc(" q:name='\xC3('", "")},
        {"a control character", doc("", "<q:wave>\x01</q:wave>")},
        {"a control character in a value", doc(" q:name='\x01'", "")},
        {"\"]]>\" in text", doc("", "<q:wave>]]></q:wave>")},
        {"text after the root", doc("", "") + "tail"},
        {"a second root", doc("", "") + "<q:program/>"},
        {"nothing", ""},
        {"a name that ends in a colon", doc("", "<q:wave:/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outcomes come from the same bytes and settings, and the failure text includes line
        // and column, so a position that is off by one fails here too.
        const ReaderOutcome ours = readWith(SAXParser::Reader::Plain, c.doc);
        const ReaderOutcome reference = readWith(SAXParser::Reader::Libxml2, c.doc);
        EXPECT_EQ(ours.failure, reference.failure);
        EXPECT_EQ(ours.log, reference.log);
        EXPECT_EQ(ours.events, reference.events);
        EXPECT_EQ(ours.text, reference.text);
    }
    // Our reader read the plain ones: a long run of layout comes in one
    // piece from it, where libxml2 splits it at the end of its input's
    // first piece.
    for (const Case& c : cases) {
        const std::size_t close = c.doc.rfind("</q:program>");
        // Plain rows whose root is closed in another way have no such end tag to pad and are
        // skipped.
        if (!c.plain || close == std::string::npos) continue;
        SCOPED_TRACE(c.what);
        // The 70000 blanks go in front of the root's end tag, where the schema allows layout, so
        // the document stays as plain as it was.
        const std::string padded = c.doc.substr(0, close) + std::string(70000, ' ') + c.doc.substr(close);
        auto pieces = [&](SAXParser::Reader reader) {
            auto recorder = std::make_shared<Recorder>();
            // The Validation feature is not set here, so the plain rows that violate the schema
            // are only logged and still read to the end.
            SAXParser parser(plainRegistry(true));
            parser.reader(reader);
            parser.contentHandler(recorder);
            parser.parse(Input(std::string_view(padded)));
            // Only pieces of 1000 bytes and more are counted, so the short layout between elements
            // does not disturb the result.
            return std::count_if(recorder->chunkSizes.begin(), recorder->chunkSizes.end(),
                                 [](std::size_t n) { return n >= 1000; });
        };
        EXPECT_EQ(pieces(SAXParser::Reader::Plain), 1);
        EXPECT_GT(pieces(SAXParser::Reader::Libxml2), 1);
    }
    // A handler's failure is placed where libxml2 places it, at every start
    // and end of an element, and nothing follows it.
    for (const Case& c : {cases[0], cases[1], cases[2], cases[5], cases[9], cases[11]}) {
        SCOPED_TRACE(c.what);
        const int events = readWith(SAXParser::Reader::Libxml2, c.doc).elementEvents;
        // Without any element event the loop below would not run and the test would pass without
        // checking anything.
        ASSERT_GT(events, 0);
        // Up to 50 each event is tried, then the steps grow: 50, 52 and so on to 100, then 103.
        // The row with 1500 waves has 3002 events, and trying each of them with two readers would
        // take far longer.
        for (int k = 0; k < events; k += 1 + k / 50) {
            SCOPED_TRACE(k);
            const ReaderOutcome ours = readWith(SAXParser::Reader::Plain, c.doc, k);
            const ReaderOutcome reference = readWith(SAXParser::Reader::Libxml2, c.doc, k);
            EXPECT_EQ(ours.failure, reference.failure);
            EXPECT_EQ(ours.events, reference.events);
        }
    }
}

// A document reads the same however its source hands it out and whatever
// the source says is left: rightly, nothing, too little or too much.
TEST(XmlReader, ADocumentReadsTheSameWhateverItsSourceSaysIsLeft) {
    enum Says { Rightly, Nothing, TooLittle, TooMuch };
    class Pieces final : public Input::Source {
    public:
        Pieces(std::string_view doc, std::size_t piece, Says says) : doc_(doc), piece_(piece), says_(says) {}
        std::size_t read(char* destination, std::size_t count) override {
            // A read gives at most one piece, at most what was asked for, and at most what
            // remains. At the end this is 0, which marks the end of the input.
            const std::size_t n = std::min({count, piece_, doc_.size() - at_});
            doc_.copy(destination, n, at_);
            at_ += n;
            return n;
        }
        std::size_t left() const override {
            const std::size_t rest = doc_.size() - at_;
            switch (says_) {
            case Rightly: return rest;
            case Nothing: return 0;
            // As long as anything remains this says 1, so a reader that took the answer as the
            // true length would stop far too early.
            case TooLittle: return rest ? 1 : 0;
            // This is too large even at the end: with nothing left it still says 100. Only a read
            // that returns 0 may count as the end.
            case TooMuch: return rest * 2 + 100;
            }
            return 0;
        }

    private:
        // The class keeps only a view, so the document must outlive the source; here both live
        // within the test.
        std::string_view doc_;
        std::size_t piece_;
        Says says_;
        std::size_t at_ = 0;
    };
    const std::string open = "<?xml version='1.0'?><q:program xmlns:q='urn:qx:1'";
    std::string large; // beyond what the reader keeps from one document to the next
    // Each wave is 2019 bytes long, so 520 of them are needed to pass the limit of 1049576. The
    // letter changes from one to the next, so pieces put together in the wrong order would show.
    for (int i = 0; large.size() < (std::size_t(1) << 20) + 1000; ++i)
        large += "<q:wave q:path='" + std::string(2000, char('a' + i % 26)) + "'/>";
    const std::string small = open + " q:quality='best'><q:wave q:path='x'/><q:axis><q:curve/></q:axis></q:program>";
    struct Case {
        std::string doc;
        std::size_t piece; // besides 64 KiB and the whole document
    };
    // The rows stand for the ways a parse can go: plain, large, not well formed, invalid under the
    // schema, with a comment that is left to libxml2, and empty. Pieces of 3, 5 or 7 bytes cut
    // through names and tags.
    const Case cases[] = {
        {small, 7},
        {open + ">" + large + "</q:program>", std::size_t(1) << 16},
        {open + "><q:wave/><q:wave>", 3},
        {open + " q:size='3'/>", 5},
        {open + "><!-- c --><q:wave/></q:program>", 7},
        {"", 1},
    };
    for (const Case& c : cases) {
        const std::string& doc = c.doc;
        SCOPED_TRACE(doc.substr(0, 80));
        for (SAXParser::Reader reader : {SAXParser::Reader::Plain, SAXParser::Reader::Libxml2}) {
            // The measure is the same reader given the whole string, so this test compares ways of
            // delivery and not the two readers with each other.
            const ReaderOutcome whole = readWith(reader, doc);
            for (Says says : {Rightly, Nothing, TooLittle, TooMuch})
                for (std::size_t piece : {c.piece, std::size_t(1) << 16, doc.size() + 1}) {
                    SCOPED_TRACE(testing::Message() << "says " << int(says) << ", pieces of " << piece);
                    // A new source is made for every parse, because reading moves its position.
                    // The size of the document plus one delivers everything in one read, and stays
                    // above zero for the empty document.
                    const ReaderOutcome got = readWith(reader, doc, -1, std::make_shared<Pieces>(doc, piece, says));
                    EXPECT_EQ(got.failure, whole.failure);
                    EXPECT_EQ(got.log, whole.log);
                    EXPECT_EQ(got.events, whole.events);
                }
        }
    }
}
