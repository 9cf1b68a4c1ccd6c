/*
 * Parses bytes as XML and touches the strings reported for elements, attributes, text and
 * prefixes. readXml gives the parser a handler that adds up their lengths; a standard exception
 * from the parse is swallowed, and the total reached by then is used either way.
 */
#include "tests/fuzz/support/fuzz_xml.h"

#include <exception>
#include <string>

#include "foundation/xmlreader.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace qxfuzz {

namespace {

class Toucher final : public KRLib::XML::DefaultHandler2 {
public:
    void startElement(const std::string& uri, const std::string& local, const std::string& qname,
                      const KRLib::XML::Attributes& attributes) override {
        // With an empty uri, "a" as local and qname, and one attribute id="xy" without a uri, this
        // adds 2, then 4, then 2 more for the lookup by name.
        total_ += uri.size() + local.size() + qname.size();
        for (int i = 0; i < attributes.size(); ++i)
            total_ += attributes.value(i).size() + attributes.qname(i).size() + attributes.uri(i).size();
        total_ += attributes.value("id").size();
    }
    void characters(const std::string& text) override { total_ += text.size(); }
    void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
        total_ += prefix.size() + uri.size();
    }
    std::size_t total() const { return total_; }

private:
    std::size_t total_ = 0;
};

} // namespace

void readXml(const std::uint8_t* data, std::size_t size, const std::shared_ptr<KRLib::XML::Schemas>& schemas) {
    // Held here as well as given to the parser, so the total can still be read after the parse.
    auto handler = std::make_shared<Toucher>();
    KRLib::XML::SAXParser parser(schemas);
    parser.contentHandler(handler);
    parser.feature(KRLib::XML::SAXParser::Feature::PrefixMappings, true);
    try {
        parser.parse(KRLib::XML::Input(text(data, size)));
    } catch (const std::exception&) {
    }
    use(handler->total());
}

} // namespace qxfuzz
