// Our reader of the plain documents the product writes against libxml2's:
// the same document, read once by each under the schemas of its root's
// namespace (as the loader reads it), must give the same events (element
// starts and ends with their names, namespaces and attributes, text,
// prefix mappings) and the same failure text. The one difference allowed
// is where a text is split: adjacent texts are joined before comparing.
// The first byte: bit 0 turns the Validation feature on, bit 1 the prefix
// mappings, and bits 2-7 (when not 0) make the handler fail at that
// element event, one-based, so failures inside the document are compared
// at their line and column too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xmlreader.h"
#include "sampler/formats/documentschemas.h"
#include "tests/fuzz/support/fuzz_loader.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

using KRLib::XML::Attributes;
using KRLib::XML::SAXParser;

class Recorder final : public KRLib::XML::DefaultHandler {
public:
    explicit Recorder(int failAt) : failAt_(failAt) {}
    std::vector<std::string> events;

    void startDocument() override { add("start-document"); }
    void endDocument() override { add("end-document"); }
    void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
        add("map " + prefix + "=" + uri);
    }
    void endPrefixMapping(const std::string& prefix) override { add("unmap " + prefix); }
    void startElement(const std::string& uri, const std::string& local, const std::string& qName,
                      const Attributes& attributes) override {
        std::string e = "<{" + uri + "}" + local + " " + qName;
        for (int i = 0; i < attributes.size(); ++i) {
            std::string u, l, q;
            attributes.names(i, u, l, q);
            e += " {" + u + "}" + l + " " + q + "=[" + attributes.value(i) + "]";
            if (attributes.index(u, l) != i || attributes.value(q) != attributes.value(i)) e += " (not found)";
        }
        add(e);
        element();
    }
    void endElement(const std::string& uri, const std::string& local, const std::string& qName) override {
        add("</{" + uri + "}" + local + " " + qName);
        element();
    }
    void characters(const std::string& text) override {
        if (inText_) events.back() += text;
        else events.push_back("text " + text);
        inText_ = true;
    }
    void ignorableWhitespace(const std::string& text) override { add("blank " + text); }
    void processingInstruction(const std::string& target, const std::string& data) override {
        add("pi " + target + " " + data);
    }
    void skippedEntity(const std::string& name) override { add("skipped " + name); }

private:
    void add(std::string e) {
        events.push_back(std::move(e));
        inText_ = false;
    }
    void element() {
        if (++elements_ == failAt_) throw std::runtime_error("handler failed");
    }
    int failAt_;
    int elements_ = 0;
    bool inText_ = false;
};

struct Outcome {
    std::vector<std::string> events;
    std::string failure;
};

Outcome readWith(SAXParser::Reader reader, std::string_view document, unsigned choice) {
    auto recorder = std::make_shared<Recorder>(int(choice >> 2));
    SAXParser parser(QX::DocumentSchemas::registry(QX::DocumentSchemas::root_namespace(document)));
    parser.reader(reader);
    parser.contentHandler(recorder);
    parser.feature(SAXParser::Feature::Namespaces, true);
    parser.feature(SAXParser::Feature::Validation, choice & 1);
    parser.feature(SAXParser::Feature::PrefixMappings, choice & 2);
    Outcome out;
    try {
        parser.parse(KRLib::XML::Input(document));
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    out.events = std::move(recorder->events);
    return out;
}

void report(const char* what, const Outcome& ours, const Outcome& theirs) {
    std::fprintf(stderr, "The plain reader and libxml2 differ in %s\n", what);
    std::fprintf(stderr, "ours:    failure [%s]\n", ours.failure.c_str());
    std::fprintf(stderr, "libxml2: failure [%s]\n", theirs.failure.c_str());
    for (std::size_t i = 0; i < std::max(ours.events.size(), theirs.events.size()); ++i) {
        const std::string& a = i < ours.events.size() ? ours.events[i] : "(none)";
        const std::string& b = i < theirs.events.size() ? theirs.events[i] : "(none)";
        if (a == b) continue;
        std::fprintf(stderr, "event %zu:\n  ours:    %s\n  libxml2: %s\n", i, a.c_str(), b.c_str());
        break;
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qxfuzz::useDocumentSchemas();
    const qxfuzz::Split in = qxfuzz::split(data, size);
    const std::string_view document = qxfuzz::text(in.data, in.size);
    const Outcome ours = readWith(SAXParser::Reader::Plain, document, in.choice);
    const Outcome theirs = readWith(SAXParser::Reader::Libxml2, document, in.choice);
    if (ours.failure != theirs.failure) report("the failure", ours, theirs);
    if (ours.events != theirs.events) report("the events", ours, theirs);
    return 0;
}
