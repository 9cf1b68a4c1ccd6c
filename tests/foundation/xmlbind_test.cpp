// Path binding: callbacks bound to patterns fire for the matching elements
// and attributes of a parse, in the documented order.
#include "foundation/bind.h"

#include <gtest/gtest.h>

#include <variant>

using namespace KRLib::XML;

namespace {

std::vector<std::string> run(const std::function<void(HandlerImpl&, std::vector<std::string>&)>& bind,
                             const std::string& doc) {
    std::vector<std::string> log;
    auto handler = std::make_shared<HandlerImpl>();
    handler->map("qx", "urn:qx");
    bind(*handler, log);
    SAXParser parser;
    parser.contentHandler(handler);
    parser.parse(Input(std::string_view(doc)));
    return log;
}

std::vector<std::string> attributeHits(const std::string& pattern, const std::string& doc) {
    return run([&](HandlerImpl& h, std::vector<std::string>& log) {
        h.attribute(pattern, [&log](const std::string& v) { log.push_back(v); });
    }, doc);
}

std::vector<std::string> startHits(const std::string& pattern, const std::string& doc) {
    return run([&](HandlerImpl& h, std::vector<std::string>& log) {
        h.startElement(pattern, [&log](const Attributes& a) { log.push_back(a.value("n")); });
    }, doc);
}

const std::string kBank =
    "<qx:bank xmlns:qx='urn:qx' qx:interpolation='High'>"
    "<qx:wave qx:id='w1'><qx:loop qx:mode='m1'/></qx:wave>"
    "<qx:wavematrix qx:id='m1'><qx:bank qx:interpolation='inner'/></qx:wavematrix>"
    "<qx:wave><qx:x><qx:loop qx:mode='m2'/></qx:x></qx:wave>"
    "</qx:bank>";

} // namespace

TEST(XmlBind, PatternsFireForTheirElementsAndAttributes) {
    struct Case {
        std::string pattern, doc;
        std::vector<std::string> hits;
    };
    const std::vector<Case> attributeCases = {
        {"/qx:bank/@qx:interpolation", kBank, {"High"}},
        {"*/qx:loop/@qx:mode", kBank, {"m1", "m2"}},
        {"qx:loop/@qx:mode", kBank, {"m1", "m2"}},
        {"*/qx:wave/@qx:id|*/qx:wavematrix/@qx:id", kBank, {"w1", "m1"}},
        {"*/qx:bank/@qx:interpolation", kBank, {"High", "inner"}},
        {"*/@qx:mode", "<qx:loop xmlns:qx='urn:qx' qx:mode='top'/>", {"top"}},
        {"/@qx:interpolation", kBank, {}},
    };
    for (const auto& c : attributeCases)
        EXPECT_EQ(attributeHits(c.pattern, c.doc), c.hits) << c.pattern;

    // Whatever prefix the document writes for the mapped namespace, or none.
    for (const char* doc : {"<b:bank xmlns:b='urn:qx' b:interpolation='H'/>",
                            "<bank xmlns='urn:qx' xmlns:z='urn:qx' z:interpolation='H'/>"})
        EXPECT_EQ(attributeHits("/qx:bank/@qx:interpolation", doc), std::vector<std::string>{"H"})
            << doc;
    // Unmapped namespaces are named as the document writes them.
    EXPECT_EQ(attributeHits("/o:r/@o:a", "<o:r xmlns:o='urn:o' o:a='1'/>"),
              std::vector<std::string>{"1"});

    const std::string nested = "<a n='a'><b n='b1'/><c n='c'><b n='b2'><d><b n='b3'/></d></b></c></a>";
    const std::vector<Case> elementCases = {
        {"/a/*/b", nested, {"b2", "b3"}},
        {"/a/b", nested, {"b1"}},
        {"b", nested, {"b1", "b2", "b3"}},
        {"*/c/b|/a", nested, {"a", "b2"}},
        {"*", "<a n='1'><b n='2'/></a>", {"1", "2"}},
        {"", nested, {}},
        {"|", nested, {}},
        {"||", nested, {}},
    };
    for (const auto& c : elementCases) EXPECT_EQ(startHits(c.pattern, c.doc), c.hits) << c.pattern;
}

TEST(XmlBind, EventsComeInBindingAndDocumentOrder) {
    auto log = run([](HandlerImpl& h, std::vector<std::string>& log) {
        h.startElement({{"qx:wave", [&log](const Attributes&) { log.push_back("rel-start"); }},
                        {"/qx:bank/qx:wave", [&log](const Attributes&) { log.push_back("abs-start"); }}});
        h.attribute("/qx:bank/qx:wave/@qx:id", [&log](const std::string& v) { log.push_back("id1 " + v); });
        h.attribute("/qx:bank/qx:wave/@qx:id", [&log](const std::string& v) { log.push_back("id2 " + v); });
        h.attribute("/qx:bank/qx:wave/@qx:n", [&log](const std::string& v) { log.push_back("n " + v); });
        h.characters("/qx:bank/qx:wave", [&log](const std::string& t) { log.push_back("text " + t); });
        h.endElement("/qx:bank/qx:wave|qx:wave", [&log] { log.push_back("end"); });
    }, "<qx:bank xmlns:qx='urn:qx'><qx:wave qx:n='N' qx:id='I'>t<qx:loop>inner</qx:loop></qx:wave></qx:bank>");
    EXPECT_EQ(log, (std::vector<std::string>{"abs-start", "rel-start", "n N", "id1 I", "id2 I",
                                             "text t", "end", "end"}));
}

TEST(XmlBind, WildcardThenStepReachesDeepElementsOncePerPath) {
    // "**/x" binds "*" then x below the any-depth node: an element x two or
    // more levels down is a candidate both through the any-depth node's "*"
    // child and through its re-added wildcard entries.
    auto hits = startHits("*/*/x", "<r><x n='1'/><a><x n='2'/></a></r>");
    EXPECT_EQ(hits, (std::vector<std::string>{"1", "2", "2"}));
}

TEST(XmlBind, BadPatternsFailWhileBinding) {
    HandlerImpl h;
    try {
        h.attribute("a/@b/c", [](const std::string&) {});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Malformed xpath");
    }
    EXPECT_THROW(h.attribute("a/b", [](const std::string&) {}), std::bad_variant_access);
    EXPECT_THROW(h.startElement("a/@b", [](const Attributes&) {}), std::bad_variant_access);
    EXPECT_THROW(h.attribute("|a/@b", [](const std::string&) {}), std::bad_variant_access);
    EXPECT_THROW(h.endElement("a|b/@c", [] {}), std::bad_variant_access);
}

TEST(XmlBind, CallbackFailureEndsTheParse) {
    auto handler = std::make_shared<HandlerImpl>();
    int after = 0;
    handler->attribute("v/@x", [](const std::string& t) {
        if (t != "1") throw std::invalid_argument("bad value " + t);
    });
    handler->startElement("w", [&](const Attributes&) { ++after; });
    SAXParser parser;
    parser.contentHandler(handler);
    try {
        parser.parse(Input(std::string_view("<r>\n<v x='1'/><v x='oops'/><w/></r>")));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "2:22 bad value oops");
    }
    EXPECT_EQ(after, 0);
    // A parse that stopped early leaves its states; the next one starts afresh.
    parser.parse(Input(std::string_view("<r><w/></r>")));
    EXPECT_EQ(after, 1);
}

TEST(XmlBind, RepeatedPathsAndLaterBindingsFireAsBound) {
    // Elements of one path met again, in this document and the next, fire
    // the same callbacks; a pattern bound while the parse runs fires for
    // elements whose parent starts after it, through the same handler.
    auto handler = std::make_shared<HandlerImpl>();
    std::vector<std::string> log;
    handler->attribute("*/e/@v", [&](const std::string& v) {
        log.push_back("e " + v);
        if (v == "2")
            handler->attribute("*/f/@v", [&](const std::string& w) { log.push_back("f " + w); });
    });
    SAXParser parser;
    parser.contentHandler(handler);
    const std::string doc = "<r><g><e v='1'/><f v='a'/></g><g><e v='2'/><f v='b'/></g><g><f v='c'/></g></r>";
    parser.parse(Input(std::string_view(doc)));
    EXPECT_EQ(log, (std::vector<std::string>{"e 1", "e 2", "f c"}));
    log.clear();
    parser.parse(Input(std::string_view("<r><g><e v='3'/><f v='d'/></g></r>")));
    EXPECT_EQ(log, (std::vector<std::string>{"e 3", "f d"}));
}

TEST(XmlBind, AttributeBoundByAnEarlierAttributeFiresOnTheSameElement) {
    // The second attribute of the element is looked up after the first's
    // callback bound it: it fires there already, and on the elements after.
    auto handler = std::make_shared<HandlerImpl>();
    std::vector<std::string> log;
    handler->attribute("*/e/@a", [&](const std::string& v) {
        log.push_back("a " + v);
        if (v == "1") handler->attribute("*/e/@b", [&](const std::string& w) { log.push_back("b " + w); });
    });
    SAXParser parser;
    parser.contentHandler(handler);
    parser.parse(Input(std::string_view("<r><e b='0' a='0'/><e a='1' b='x'/><e a='2' b='y'/></r>")));
    EXPECT_EQ(log, (std::vector<std::string>{"a 0", "a 1", "b x", "a 2", "b y"}));
}

TEST(XmlBind, PrefixMappedWhileTheParseRunsNamesTheAttributesAfterIt) {
    // Attributes met again are known by where the parser holds their names;
    // a prefix mapped since gives those names other names in the patterns.
    auto handler = std::make_shared<HandlerImpl>();
    std::vector<std::string> log;
    handler->attribute("*/@p:v", [&](const std::string& v) {
        log.push_back("p " + v);
        if (v == "1") handler->map("z", "urn:other");
    });
    handler->attribute("*/@z:v", [&](const std::string& v) { log.push_back("z " + v); });
    SAXParser parser;
    parser.contentHandler(handler);
    parser.parse(Input(std::string_view("<r xmlns:p='urn:other'><e p:v='0'/><e p:v='1'/><e p:v='2'/><e p:v='3'/></r>")));
    EXPECT_EQ(log, (std::vector<std::string>{"p 0", "p 1", "z 2", "z 3"}));
}

TEST(XmlBind, SiblingsOfOneNameAndAttributesInAnyOrderFireTheirOwnCallbacks) {
    // Runs of siblings of one name, broken by others, and the attributes of
    // one element kind met in another order or with one more or one fewer:
    // each fires what its own name and path are bound to, in document order.
    const std::string doc = "<r><a x='1' y='2'/><a x='3' y='4'/><b y='5' x='6'/><a y='7' x='8'/><b x='9'/><b/>"
                            "<a x='10' y='11' z='12'/><c><a x='13'/></c><a y='14'/></r>";
    auto log = run([](HandlerImpl& h, std::vector<std::string>& log) {
        h.attribute("/r/a/@x", [&log](const std::string& v) { log.push_back("ax" + v); });
        h.attribute("/r/a/@y", [&log](const std::string& v) { log.push_back("ay" + v); });
        h.attribute("*/b/@x", [&log](const std::string& v) { log.push_back("bx" + v); });
        h.attribute("*/c/a/@x", [&log](const std::string& v) { log.push_back("cax" + v); });
    }, doc);
    EXPECT_EQ(log, (std::vector<std::string>{"ax1", "ay2", "ax3", "ay4", "bx6", "ay7", "ax8", "bx9", "ax10", "ay11",
                                             "cax13", "ay14"}));
}
