#pragma once
// The schemas documents are validated against: one resource of the bundle
// per kind ("shared.xsd", "bank.xsd", "performance.xsd", "program.xsd",
// "wavematrix.xsd"), written without a target namespace, and for every
// base, version and kind a small schema of that namespace that includes
// the kind's resource. So one resource serves every namespace documents
// were ever published under.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xmlreader.h"

namespace QX {

class DocumentSchemas {
public:
    // The bytes of a named resource; throws when there is none.
    using Source = std::function<std::string(const std::string& resource)>;

    // Every namespace; built once per process on first use.
    static std::shared_ptr<KRLib::XML::Schemas> registry();
    // For a document whose root element is in `ns`: when that is one of
    // the document namespaces, a registry of it alone, built once on first
    // use, so a process compiles only the schemas of the documents it reads;
    // for any other namespace, registry(). The schemas refer to no other
    // namespace and allow no foreign content, so a document rooted in `ns`
    // meets the one exactly when it meets the other.
    static std::shared_ptr<KRLib::XML::Schemas> registry(std::string_view ns);
    // The namespace the start tag of a document's root element declares for
    // it; empty when the bytes (the document's first ones) do not tell.
    static std::string root_namespace(std::string_view head);
    // Where the resources are read from, in place of the bundle; takes
    // effect only before the first registry() (tests read the schemas of
    // the bundle the build made).
    static void source(Source source);
    // The schema of one versioned namespace: it includes the kind's resource.
    static std::string versioned_schema(std::string_view ns, std::string_view kind);
};

} // namespace QX
