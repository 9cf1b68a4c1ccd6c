/*
 * Builds the schema registries that documents are checked against, and finds in a document's first
 * bytes the namespace that decides which registry is needed. A fixed table pairs each document
 * namespace with its kind and a storage location. registry() registers the whole table at once,
 * while registry(ns) registers a single namespace on first use and keeps the result for the life
 * of the process. Both fetch the kinds' resources through the current source, the bundle by
 * default, and then add the small schema text from versioned_schema, which includes a resource by
 * its file name.
 */
#include "sampler/formats/documentschemas.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/log.h"
#include "foundation/resourceid.h"
#include "foundation/stream.h"
#include "sampler/formats/documentnames.h"

namespace QX {

namespace documentschemas_detail {

constexpr std::string_view Kinds[] = {Kind::shared, Kind::bank, Kind::performance, Kind::program, Kind::wavematrix};
// The empty version covers namespaces without a version part. Three bases, four versions and five
// kinds make 60 combinations.
constexpr std::string_view Versions[] = {"", "1.0", "2.0", "3.0"};

KRLib::Logger& logger() {
    static KRLib::Logger log("Parser");
    return log;
}

std::string bundleResource(const std::string& name) {
    // Exceptions from opening or reading pass through to build() and buildOne(), which catch them
    // for each kind separately.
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
    // The current base must stay first: build() takes front() for it, and the position becomes the
    // b0, b1 or b2 of the stored locations.
    std::vector<std::string> b{std::string(schema_base_uri)};
    for (std::string_view e : earlier_schema_base_uris) b.emplace_back(e);
    return b;
}

// Returns a copy, so the lock is free again before the source is called. A slow source holds up
// nobody, and one that calls DocumentSchemas::source does not deadlock.
DocumentSchemas::Source takeSource() {
    std::lock_guard lock(sourceMutex());
    return currentSource();
}

// The resource a namespace's small schema includes, and the location both
// are stored under, for every document namespace.
struct Versioned {
    std::string_view kind;
    std::string location;
};

// Built once and not changed afterwards, so it is read without a lock. The transparent comparison
// lets a string_view be looked up without making a string. For the first base, version 3.0 and
// kind bank the location is "b0-3.0-bank.xsd"; without a version it is "b0-none-bank.xsd".
const std::map<std::string, Versioned, std::less<>>& versionedNamespaces() {
    static const std::map<std::string, Versioned, std::less<>> all = [] {
        std::map<std::string, Versioned, std::less<>> m;
        const std::vector<std::string> allBases = bases();
        for (std::size_t b = 0; b < allBases.size(); ++b)
            for (std::string_view version : Versions)
                for (std::string_view kind : Kinds)
                    // A flat name, so the included resource resolves beside it.
                    m.emplace(document_namespace(allBases[b], version, kind),
                              Versioned{kind, "b" + std::to_string(b) + "-" +
                                                  std::string(version.empty() ? "none" : version) + "-" +
                                                  std::string(kind) + ".xsd"});
        return m;
    }();
    return all;
}

// One namespace's small schema and the resources it includes (every
// resource, all stored under that namespace, so that the namespace is the
// only one the registry describes).
std::shared_ptr<KRLib::XML::Schemas> buildOne(const std::string& ns, const Versioned& v) {
    const DocumentSchemas::Source source = takeSource();
    auto schemas = std::make_shared<KRLib::XML::Schemas>();
    for (std::string_view kind : Kinds) {
        const std::string location = std::string(kind) + ".xsd";
        try {
            const std::string bytes = source(location);
            schemas->add(std::string(kind), ns, location, KRLib::XML::Input(std::string_view(bytes)));
        } catch (const std::exception& e) {
            // Only the resource of v.kind is indispensable. Another kind that fails is passed over
            // silently, while a failure of v.kind gives null, for which registry(ns) hands out the
            // full registry instead.
            if (kind != v.kind) continue;
            logger().warn("Documents of kind {} are read without their schema: {}", kind, e.what());
            return nullptr;
        }
    }
    const std::string text = DocumentSchemas::versioned_schema(ns, v.kind);
    schemas->add(std::string(v.kind), ns, v.location, KRLib::XML::Input(std::string_view(text)));
    return schemas;
}

std::shared_ptr<KRLib::XML::Schemas> build() {
    const DocumentSchemas::Source source = takeSource();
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
            // Only kinds noted here get small schemas below; for any other kind the include would
            // name a location that holds nothing.
            present.push_back(kind);
        } catch (const std::exception& e) {
            logger().warn("Documents of kind {} are read without their schema: {}", kind, e.what());
        }
    }
    for (const auto& [ns, v] : versionedNamespaces()) {
        if (std::find(present.begin(), present.end(), v.kind) == present.end()) continue;
        const std::string text = DocumentSchemas::versioned_schema(ns, v.kind);
        schemas->add(std::string(v.kind), ns, v.location, KRLib::XML::Input(std::string_view(text)));
    }
    return schemas;
}

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '='; }

} // namespace documentschemas_detail

// The static is initialised once even if several threads arrive together. A source set later does
// not reach a registry already built.
std::shared_ptr<KRLib::XML::Schemas> DocumentSchemas::registry() {
    static const std::shared_ptr<KRLib::XML::Schemas> schemas = documentschemas_detail::build();
    return schemas;
}

std::shared_ptr<KRLib::XML::Schemas> DocumentSchemas::registry(std::string_view ns) {
    using namespace documentschemas_detail;
    const auto& all = versionedNamespaces();
    const auto found = all.find(ns);
    if (found == all.end()) return registry();
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<KRLib::XML::Schemas>, std::less<>> made;
    // Held while buildOne runs, so threads asking for the same namespace compile it once; requests
    // for other document namespaces wait meanwhile.
    std::lock_guard lock(mutex);
    auto it = made.find(ns);
    // A null result is stored too, so a missing resource is neither fetched nor logged again for
    // this namespace. If buildOne throws, nothing is stored and the next call tries again.
    if (it == made.end()) it = made.emplace(found->first, buildOne(found->first, found->second)).first;
    return it->second ? it->second : registry();
}

// Only what the root's start tag says counts; anything unexpected (a
// document type declaration, a reference in the value, a tag beyond the
// bytes given) gives no namespace.
std::string DocumentSchemas::root_namespace(std::string_view head) {
    using documentschemas_detail::isNameEnd;
    std::size_t i = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    for (;;) {
        // After a processing instruction or comment the search resumes at its end mark, so a '<'
        // inside "<!-- <bank> -->" is not taken for the root.
        i = head.find('<', i);
        if (i == std::string_view::npos || i + 1 >= head.size()) return {};
        if (head[i + 1] == '?') {
            i = head.find("?>", i);
            if (i == std::string_view::npos) return {};
        } else if (head.substr(i, 4) == "<!--") {
            i = head.find("-->", i);
            if (i == std::string_view::npos) return {};
        } else if (head[i + 1] == '!') {
            return {};
        } else {
            break;
        }
    }
    std::size_t end = i + 1;
    while (end < head.size() && !isNameEnd(head[end])) ++end;
    const std::string_view qname = head.substr(i + 1, end - i - 1);
    const std::size_t colon = qname.find(':');
    // The declaration to look for follows from the root's prefix: "<qx:bank" needs "xmlns:qx", a
    // plain "<bank" needs "xmlns".
    const std::string wanted =
        colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(qname.substr(0, colon));
    // The attributes: name, optional space, '=', optional space, quoted value.
    std::size_t at = end;
    auto space = [&] {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
    };
    for (;;) {
        space();
        if (at >= head.size() || head[at] == '>' || head[at] == '/') return {};
        const std::size_t nameStart = at;
        while (at < head.size() && !isNameEnd(head[at])) ++at;
        const std::string_view name = head.substr(nameStart, at - nameStart);
        space();
        if (at >= head.size() || head[at] != '=') return {};
        ++at;
        space();
        if (at >= head.size() || (head[at] != '"' && head[at] != '\'')) return {};
        const char quote = head[at];
        // Only the quote that opened the value closes it; the other kind may stand inside. No
        // closing quote means the tag runs past the bytes given.
        const std::size_t close = head.find(quote, at + 1);
        if (close == std::string_view::npos) return {};
        const std::string_view value = head.substr(at + 1, close - at - 1);
        at = close + 1;
        if (name == wanted) {
            if (value.find_first_of("&<") != std::string_view::npos) return {};
            return std::string(value);
        }
    }
}

void DocumentSchemas::source(Source source) {
    std::lock_guard lock(documentschemas_detail::sourceMutex());
    documentschemas_detail::currentSource() = std::move(source);
}

// The resource has no target namespace, so the include gives its declarations the namespace ns.
// Both arguments are inserted as they are and must hold nothing that needs escaping in an
// attribute.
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
