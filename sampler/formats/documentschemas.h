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

    // Built once per process on first use.
    static std::shared_ptr<KRLib::XML::Schemas> registry();
    // Where the resources are read from, in place of the bundle; takes
    // effect only before the first registry() (tests read the schemas of
    // the bundle the build made).
    static void source(Source source);
    // The schema of one versioned namespace: it includes the kind's resource.
    static std::string versioned_schema(std::string_view ns, std::string_view kind);
};

} // namespace QX
