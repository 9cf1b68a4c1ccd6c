#pragma once
// A content handler that calls callbacks bound beforehand to simple path
// patterns: "/a/b" (from the document element), "b" or "*/b" (at any
// depth), "*" steps matching one or more levels, "@name" as the last step
// for attributes, and "|" between alternatives.
#include "foundation/xmlreader.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KRLib::XML {

class HandlerImpl : public DefaultHandler {
public:
    using StartCallback = std::function<void(const Attributes&)>;
    using EndCallback = std::function<void()>;
    using TextCallback = std::function<void(const std::string&)>;
    class Impl;

    HandlerImpl();
    ~HandlerImpl() override;
    HandlerImpl(const HandlerImpl&) = delete;
    HandlerImpl& operator=(const HandlerImpl&) = delete;

    // The prefix under which patterns name elements and attributes of
    // `uri`; the first prefix given for a URI stays.
    void map(const std::string& prefix, const std::string& uri);

    // Binding throws std::invalid_argument "Malformed xpath" for an "@"
    // step that is not last, and std::bad_variant_access when the pattern's
    // last step does not fit the callback (an attribute callback needs an
    // "@" step, the others an element step).
    void startElement(const std::string& pattern, StartCallback callback);
    void endElement(const std::string& pattern, EndCallback callback);
    void characters(const std::string& pattern, TextCallback callback);
    void attribute(const std::string& pattern, TextCallback callback);
    void startElement(const std::vector<std::pair<std::string, StartCallback>>& bindings);
    void endElement(const std::vector<std::pair<std::string, EndCallback>>& bindings);
    void characters(const std::vector<std::pair<std::string, TextCallback>>& bindings);
    void attribute(const std::vector<std::pair<std::string, TextCallback>>& bindings);

    void startDocument() override;
    void endDocument() override;
    void startElement(const std::string& uri, const std::string& localName,
                      const std::string& qName, const Attributes& attributes) override;
    void endElement(const std::string& uri, const std::string& localName,
                    const std::string& qName) override;
    void characters(const std::string& text) override;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRLib::XML
