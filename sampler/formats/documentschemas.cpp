#include "sampler/formats/documentschemas.h"

#include <mutex>
#include <vector>

#include "foundation/log.h"
#include "foundation/resourceid.h"
#include "foundation/stream.h"
#include "sampler/formats/documentnames.h"

namespace QX {

namespace documentschemas_detail {

constexpr std::string_view Kinds[] = {Kind::shared, Kind::bank, Kind::performance, Kind::program, Kind::wavematrix};
constexpr std::string_view Versions[] = {"", "1.0", "2.0", "3.0"};

KRLib::Logger& logger() {
    static KRLib::Logger log("Parser");
    return log;
}

std::string bundleResource(const std::string& name) {
    std::unique_ptr<KRLib::IO::InStream> in = KRLib::ResourceID(name.c_str()).open();
    std::string bytes;
    char buffer[4096];
    while (std::size_t n = in->read(buffer, sizeof buffer)) bytes.append(buffer, n);
    return bytes;
}

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

DocumentSchemas::Source& currentSource() {
    static DocumentSchemas::Source source = bundleResource;
    return source;
}

std::vector<std::string> bases() {
    std::vector<std::string> b{std::string(schema_base_uri)};
    for (std::string_view e : earlier_schema_base_uris) b.emplace_back(e);
    return b;
}

std::shared_ptr<KRLib::XML::Schemas> build() {
    DocumentSchemas::Source source;
    {
        std::lock_guard lock(sourceMutex());
        source = currentSource();
    }
    auto schemas = std::make_shared<KRLib::XML::Schemas>();
    const std::vector<std::string> allBases = bases();
    std::vector<std::string_view> present;
    // The resources first, each under its own location; the namespace they
    // are first registered with is taken over below by its small schema.
    for (std::string_view kind : Kinds) {
        const std::string location = std::string(kind) + ".xsd";
        try {
            const std::string bytes = source(location);
            schemas->add(std::string(kind), document_namespace(allBases.front(), "", kind), location,
                         KRLib::XML::Input(std::string_view(bytes)));
            present.push_back(kind);
        } catch (const std::exception& e) {
            logger().warn("Documents of kind {} are read without their schema: {}", kind, e.what());
        }
    }
    for (std::size_t b = 0; b < allBases.size(); ++b)
        for (std::string_view version : Versions)
            for (std::string_view kind : present) {
                const std::string ns = document_namespace(allBases[b], version, kind);
                // A flat name, so the included resource resolves beside it.
                const std::string location = "b" + std::to_string(b) + "-" +
                                             std::string(version.empty() ? "none" : version) + "-" +
                                             std::string(kind) + ".xsd";
                const std::string text = DocumentSchemas::versioned_schema(ns, kind);
                schemas->add(std::string(kind), ns, location, KRLib::XML::Input(std::string_view(text)));
            }
    return schemas;
}

} // namespace documentschemas_detail

std::shared_ptr<KRLib::XML::Schemas> DocumentSchemas::registry() {
    static const std::shared_ptr<KRLib::XML::Schemas> schemas = documentschemas_detail::build();
    return schemas;
}

void DocumentSchemas::source(Source source) {
    std::lock_guard lock(documentschemas_detail::sourceMutex());
    documentschemas_detail::currentSource() = std::move(source);
}

std::string DocumentSchemas::versioned_schema(std::string_view ns, std::string_view kind) {
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    s += "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"\n";
    s += " targetNamespace=\"" + std::string(ns) + "\"\n";
    s += " attributeFormDefault=\"qualified\"\n";
    s += " elementFormDefault=\"qualified\"\n";
    s += " >\n";
    s += " <xs:include schemaLocation=\"" + std::string(kind) + ".xsd\"/>\n";
    s += "</xs:schema>";
    return s;
}

} // namespace QX
