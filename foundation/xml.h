#pragma once
// The XML writer: indented, escaped XML text from the reader's event
// interfaces, with scope guards to write documents as nested blocks.
#include "foundation/xmlreader.h"

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KRLib {

// Writes `text` with every character of `replace` as its character
// reference. Invalid UTF-8 and control characters that XML cannot carry
// are written as '?', so that what is written can always be read back.
struct escaped {
    std::string_view text;
    std::string_view replace;
};
std::ostream& operator<<(std::ostream& out, const escaped& e);

// Length of the well-formed UTF-8 sequence at `i` that XML 1.0 can carry
// (tab, newline and return among the control characters), or 0 when the
// bytes there are not one.
std::size_t xml_char_length(std::string_view s, std::size_t i);

inline constexpr std::string_view attr_replace = "&<\"\t\n\r";
inline constexpr std::string_view text_replace = "&<>\t\r";

} // namespace KRLib

namespace KRLib::IO { class OutStream; }

namespace KRLib::XML {

class XMLWriter : public ContentHandler, public LexicalHandler {
public:
    class Impl;
    class Namespace;
    class Attributes;
    class Element;
    class Document;
    using Pair = std::pair<std::string_view, std::string_view>;

    // Indented for people to read, or without a byte of layout between the
    // elements, for documents only programs read (a plug-in state).
    enum class Layout { Indented, Compact };

    // Writes onto a library output stream through a text stream that the
    // writer owns, after a UTF-8 byte-order mark when `bom` is set.
    XMLWriter(IO::OutStream& out, bool bom, Layout layout = Layout::Indented);
    // Writes to the caller's stream, which it does not own.
    explicit XMLWriter(std::ostream& out, Layout layout = Layout::Indented);
    ~XMLWriter() override;
    XMLWriter(const XMLWriter&) = delete;
    XMLWriter& operator=(const XMLWriter&) = delete;

    void startDocument() override;
    void endDocument() override;
    void startPrefixMapping(const std::string& prefix, const std::string& uri) override;
    void endPrefixMapping(const std::string& prefix) override;
    void startElement(const std::string& uri, const std::string& localName,
                      const std::string& qName, const XML::Attributes& attributes) override;
    void endElement(const std::string& uri, const std::string& localName,
                    const std::string& qName) override;
    void characters(const std::string& text) override;
    void ignorableWhitespace(const std::string& text) override;
    void processingInstruction(const std::string& target, const std::string& data) override;
    void skippedEntity(const std::string& name) override;
    void startDTD(const std::string& name, const std::string& publicId,
                  const std::string& systemId) override;
    void endDTD() override;
    void startEntity(const std::string& name) override;
    void endEntity(const std::string& name) override;
    void startCDATA() override;
    void endCDATA() override;
    void comment(const std::string& text) override;

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// One prefix-to-URI binding in a scope of the writer. Copies share the
// names: every element and attribute list of a document keeps one.
class XMLWriter::Namespace {
public:
    Namespace(XMLWriter& writer, std::string_view prefix, std::string_view uri);
    const std::string& prefix() const { return names_->first; }
    const std::string& uri() const { return names_->second; }
    bool operator==(const Namespace& o) const noexcept {
        return names_ == o.names_ || (prefix() == o.prefix() && uri() == o.uri());
    }
private:
    friend class XMLWriter::Impl;
    Namespace(std::string prefix, std::string uri)
        : names_(std::make_shared<const std::pair<std::string, std::string>>(std::move(prefix), std::move(uri))) {}
    std::shared_ptr<const std::pair<std::string, std::string>> names_;
};

class XMLWriter::Attributes : public XML::Attributes {
public:
    explicit Attributes(XMLWriter& writer);
    Attributes(XMLWriter& writer, const Namespace& ns, std::initializer_list<Pair> pairs);

    Attributes& add(const Namespace& ns, std::string_view name, std::string_view value);
    Attributes& add(const Namespace& ns, const Pair& pair);
    Attributes& add(const Namespace& ns, std::initializer_list<Pair> pairs);
    // No entry left, the memory kept for the next start tag's.
    void clear() noexcept;

    int size() const override;
    bool views(int index, std::string_view& uri, std::string_view& localName, std::string_view& prefix) const override;
    std::string uri(int index) const override;
    std::string name(int index) const override;
    std::string qname(int index) const override;
    // The entry count when no entry matches.
    int index(const std::string& uri, const std::string& localName) const override;
    int index(const std::string& qName) const override;
    // Empty for an index without an entry.
    std::string value(int index) const override;
    bool valueView(int index, std::string_view& value) const override;
    std::string value(const std::string& uri, const std::string& localName) const override;
    std::string value(const std::string& qName) const override;

private:
    // Entries refer to their namespace by its place in namespaces_: a
    // state writes hundreds of thousands of attributes, nearly all in one
    // namespace, which is then held once instead of copied with each. Their
    // names and values follow one another in text_, one string for all.
    struct Entry {
        std::size_t ns;
        std::size_t name, nameSize;
        std::size_t value, valueSize;
    };
    const Namespace& ns(const Entry& e) const { return namespaces_[e.ns]; }
    std::string_view nameOf(const Entry& e) const noexcept { return std::string_view(text_).substr(e.name, e.nameSize); }
    std::string_view valueOf(const Entry& e) const noexcept {
        return std::string_view(text_).substr(e.value, e.valueSize);
    }
    std::vector<Namespace> namespaces_;
    std::vector<Entry> entries_;
    std::string text_;
};

class XMLWriter::Element {
public:
    Element(XMLWriter& writer, const Namespace& ns, std::string_view localName,
            const XMLWriter::Attributes& attributes);
    Element(XMLWriter& writer, const Namespace& ns, std::string_view localName,
            std::initializer_list<Pair> attributes = {});
    // Ends the element; a failure there is logged, since it cannot leave.
    ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
private:
    XMLWriter& writer_;
    Namespace ns_;
    std::string name_;
};

class XMLWriter::Document {
public:
    explicit Document(XMLWriter& writer);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
private:
    XMLWriter& writer_;
};

} // namespace KRLib::XML
