#pragma once
// The XML reader: SAX-style events from libxml2's push parser (or, for the
// plain documents the product writes, from a reader of our own that gives
// the same events), the handler interfaces they are delivered through, and
// the registry of XML Schema documents that documents are validated against.
//
// Documents come from users' disks and hosts' projects, so a parse never
// loads anything from outside: no network, no external entities, no DTDs,
// and schemas only from the registry.
#include "foundation/enum.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace KRLib {
class URL;
namespace IO { class InStream; }
} // namespace KRLib

namespace KRLib::XML {

class Attributes {
public:
    virtual ~Attributes() = default;
    virtual int size() const = 0;
    virtual std::string uri(int index) const = 0;
    virtual std::string name(int index) const = 0; // the local name
    virtual std::string qname(int index) const = 0;
    virtual int index(const std::string& uri, const std::string& localName) const = 0;
    virtual int index(const std::string& qName) const = 0;
    virtual std::string value(int index) const = 0;
    virtual std::string value(const std::string& uri, const std::string& localName) const = 0;
    virtual std::string value(const std::string& qName) const = 0;

    // The namespace, local and qualified names of one attribute written
    // into the caller's strings, which keep their memory from call to call.
    virtual void names(int index, std::string& uri, std::string& localName, std::string& qName) const {
        uri = this->uri(index);
        localName = name(index);
        qName = qname(index);
    }
    // The namespace, local name and prefix of one attribute where the
    // parser holds them, for as long as the element's start is handled;
    // false where the attributes have only their strings to give.
    virtual bool views(int index, std::string_view& uri, std::string_view& localName, std::string_view& prefix) const {
        return false;
    }
    // The value of one attribute where the parser holds it, for as long
    // as the element's start is handled; false where only value() gives it.
    virtual bool valueView(int index, std::string_view& value) const { return false; }
    // The places where the parser holds one attribute's namespace, local
    // name and prefix, which are the same for the same names all through
    // the document being read, so a handler may know names again by them;
    // false where the attributes hold their names otherwise.
    virtual bool nameIdentity(int index, const void*& uri, const void*& localName, const void*& prefix) const {
        return false;
    }
};

class ContentHandler {
public:
    virtual ~ContentHandler() = default;
    virtual void startDocument() = 0;
    virtual void endDocument() = 0;
    virtual void startPrefixMapping(const std::string& prefix, const std::string& uri) = 0;
    virtual void endPrefixMapping(const std::string& prefix) = 0;
    virtual void startElement(const std::string& uri, const std::string& localName,
                              const std::string& qName, const Attributes& attributes) = 0;
    virtual void endElement(const std::string& uri, const std::string& localName,
                            const std::string& qName) = 0;
    virtual void characters(const std::string& text) = 0;
    virtual void ignorableWhitespace(const std::string& text) = 0;
    virtual void processingInstruction(const std::string& target, const std::string& data) = 0;
    virtual void skippedEntity(const std::string& name) = 0;
};

class LexicalHandler {
public:
    virtual ~LexicalHandler() = default;
    virtual void startDTD(const std::string& name, const std::string& publicId,
                          const std::string& systemId) = 0;
    virtual void endDTD() = 0;
    virtual void startEntity(const std::string& name) = 0;
    virtual void endEntity(const std::string& name) = 0;
    virtual void startCDATA() = 0;
    virtual void endCDATA() = 0;
    virtual void comment(const std::string& text) = 0;
};

class DefaultHandler : public ContentHandler {
public:
    void startDocument() override {}
    void endDocument() override {}
    void startPrefixMapping(const std::string&, const std::string&) override {}
    void endPrefixMapping(const std::string&) override {}
    void startElement(const std::string&, const std::string&, const std::string&,
                      const Attributes&) override {}
    void endElement(const std::string&, const std::string&, const std::string&) override {}
    void characters(const std::string&) override {}
    void ignorableWhitespace(const std::string&) override {}
    void processingInstruction(const std::string&, const std::string&) override {}
    void skippedEntity(const std::string&) override {}
};

class DefaultHandler2 : public DefaultHandler, public LexicalHandler {
public:
    void startDTD(const std::string&, const std::string&, const std::string&) override {}
    void endDTD() override {}
    void startEntity(const std::string&) override {}
    void endEntity(const std::string&) override {}
    void startCDATA() override {}
    void endCDATA() override {}
    void comment(const std::string&) override {}
};

// The source of one parse. Copies share the source.
class Input {
public:
    // Something that hands out the document's bytes in pieces; 0 is the end.
    class Source {
    public:
        virtual ~Source() = default;
        virtual std::size_t read(char* destination, std::size_t count) = 0;
        // How many bytes are left to read, where the source knows; 0 where
        // it does not. Only a hint: reading goes on to the real end.
        virtual std::size_t left() const { return 0; }
    };

    // Opens the URL (KRLib::URL::input) and owns the stream; a failure to
    // open leaves as the exception that opening throws.
    explicit Input(const URL& url);
    // The caller's stream, read from its current position; the caller keeps it.
    explicit Input(IO::InStream& stream);
    // Bytes that the caller keeps alive for the parse; they are not copied.
    explicit Input(std::string_view bytes);
    // The caller's stream, read from its current position; the caller keeps it.
    explicit Input(std::istream& stream);
    explicit Input(std::shared_ptr<Source> source);

    std::size_t read(char* destination, std::size_t count) const;
    std::size_t left() const { return source_->left(); }

private:
    std::shared_ptr<Source> source_;
};

// The schema registry. Documents are validated against the schemas
// registered here and against nothing else.
class Schemas {
public:
    class Impl;

    Schemas();
    ~Schemas();
    Schemas(const Schemas&) = delete;
    Schemas& operator=(const Schemas&) = delete;

    // Stores every remaining byte of the input as the schema document at
    // `location` and records that `ns` is described there. The name is
    // not used.
    void add(const std::string& name, const std::string& ns, const std::string& location,
             const Input& input);

    std::shared_ptr<Impl> impl() const { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

class SAXParser {
public:
    enum class Feature { Namespaces = 0, PrefixMappings = 1, Validation = 2 };
    using Features = enum_set<enum_index<Feature, Feature::Namespaces, Feature::PrefixMappings,
                                         Feature::Validation>>;
    class Impl;

    SAXParser();
    explicit SAXParser(const std::shared_ptr<Schemas>& schemas);
    ~SAXParser();
    SAXParser(const SAXParser&) = delete;
    SAXParser& operator=(const SAXParser&) = delete;

    void contentHandler(std::shared_ptr<ContentHandler> handler);
    void feature(Feature feature, bool on);

    // What reads a document that the registry's quick check serves: our
    // own reader of the plain documents the product writes, which hands
    // any other (and any that is not well formed) to libxml2 whole before
    // a single event, or libxml2 always. Both deliver the same events and
    // failures; our reader delivers a run of layout in one piece.
    enum class Reader { Plain, Libxml2 };
    void reader(Reader reader);

    // Reads the whole input; throws the first failure (a malformed document
    // or a handler's exception) as a runtime error "sysid line:col message".
    // Documents that break their schema are logged and still read, unless
    // the Validation feature is on: then the first violation is the failure.
    void parse(const Input& input) const;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace KRLib::XML
