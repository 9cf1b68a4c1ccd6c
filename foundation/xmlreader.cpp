#include "foundation/xmlreader.h"

#include "foundation/stream.h"
#include "foundation/url.h"
#include "foundation/xmllog.h"
#include "foundation/xmlquickcheck.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace KRLib::XML {

// ---------------------------------------------------------------------------
// Input

namespace {

class BytesSource : public Input::Source {
public:
    explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* destination, std::size_t count) override {
        std::size_t n = std::min(count, bytes_.size() - position_);
        bytes_.copy(destination, n, position_);
        position_ += n;
        return n;
    }
private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

class StdStreamSource : public Input::Source {
public:
    explicit StdStreamSource(std::istream& stream) : stream_(stream) {}
    std::size_t read(char* destination, std::size_t count) override {
        if (!stream_.good()) return 0;
        stream_.read(destination, static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(stream_.gcount());
    }
private:
    std::istream& stream_;
};

class LibraryStreamSource : public Input::Source {
public:
    explicit LibraryStreamSource(IO::InStream& stream) : stream_(stream) {}
    explicit LibraryStreamSource(std::unique_ptr<IO::InStream> owned)
        : owned_(std::move(owned)), stream_(*owned_) {}
    std::size_t read(char* destination, std::size_t count) override {
        return static_cast<std::size_t>(stream_.read(destination, count));
    }
private:
    std::unique_ptr<IO::InStream> owned_;
    IO::InStream& stream_;
};

} // namespace

Input::Input(const URL& url) : source_(std::make_shared<LibraryStreamSource>(url.input())) {}
Input::Input(IO::InStream& stream) : source_(std::make_shared<LibraryStreamSource>(stream)) {}
Input::Input(std::string_view bytes) : source_(std::make_shared<BytesSource>(bytes)) {}
Input::Input(std::istream& stream) : source_(std::make_shared<StdStreamSource>(stream)) {}
Input::Input(std::shared_ptr<Source> source) : source_(std::move(source)) {
    if (!source_) throw std::invalid_argument("XML input without a source");
}

std::size_t Input::read(char* destination, std::size_t count) const {
    return source_->read(destination, count);
}

// ---------------------------------------------------------------------------
// What libxml2 may load from outside while one of our parses or schema
// compilations runs on this thread: the registry's documents and nothing
// else. libxml2 routes every external load (schema imports, DTDs, external
// entities) through one process-wide loader; ours answers from the
// thread's policy and passes other threads' loads on unchanged.

namespace {

struct LoadPolicy {
    bool active = false;
    const Schemas::Impl* registry = nullptr;
};
thread_local LoadPolicy t_loadPolicy;

class ScopedLoadPolicy {
public:
    explicit ScopedLoadPolicy(const Schemas::Impl* registry) : saved_(t_loadPolicy) {
        t_loadPolicy = LoadPolicy{true, registry};
    }
    ~ScopedLoadPolicy() { t_loadPolicy = saved_; }
    ScopedLoadPolicy(const ScopedLoadPolicy&) = delete;
    ScopedLoadPolicy& operator=(const ScopedLoadPolicy&) = delete;
private:
    LoadPolicy saved_;
};

xmlParserInputPtr registryInput(const Schemas::Impl* registry, const char* location,
                                xmlParserCtxtPtr ctxt);

std::mutex g_loaderMutex;
xmlExternalEntityLoader g_previousLoader = nullptr;

xmlParserInputPtr guardedLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (t_loadPolicy.active) {
        if (url && t_loadPolicy.registry)
            if (xmlParserInputPtr in = registryInput(t_loadPolicy.registry, url, ctxt)) return in;
        xmllog::warn(std::string("Refused to load external resource: ") +
                     (url ? url : (id ? id : "(unnamed)")));
        return nullptr;
    }
    xmlExternalEntityLoader previous;
    {
        std::lock_guard lock(g_loaderMutex);
        previous = g_previousLoader;
    }
    return previous ? previous(url, id, ctxt) : nullptr;
}

// Puts our loader in front of whatever loader is installed, once, or again
// when someone replaced it since.
void installGuardedLoader() {
    std::lock_guard lock(g_loaderMutex);
    xmlExternalEntityLoader current = xmlGetExternalEntityLoader();
    if (current == guardedLoader) return;
    g_previousLoader = current;
    xmlSetExternalEntityLoader(guardedLoader);
}

std::string stripLineEnd(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::string attributeEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void logSchemaError(void*, xmlErrorPtr error) {
    if (!error || error->level == XML_ERR_WARNING) return;
    std::string where = error->file ? std::string(error->file) + " " : std::string();
    xmllog::warn("Schema: " + where + stripLineEnd(error->message));
}

} // namespace

// ---------------------------------------------------------------------------
// Schemas

class Schemas::Impl {
public:
    using CompiledSchema = std::shared_ptr<xmlSchema>;

    void add(const std::string& ns, const std::string& location, std::string document) {
        std::lock_guard lock(mutex_);
        documents_[location] = std::move(document);
        namespaces_[ns] = location;
        compiled_.reset();
        compiledValid_ = false;
        quick_.reset();
        quickValid_ = false;
    }

    // The text stored under `location`, or null. The text stays valid as
    // long as the registry does and the location is not registered again.
    const std::string* document(const std::string& location) const {
        std::lock_guard lock(mutex_);
        auto it = documents_.find(location);
        return it == documents_.end() ? nullptr : &it->second;
    }

    const std::string* documentOfNamespace(const std::string& ns) const {
        std::lock_guard lock(mutex_);
        auto it = namespaces_.find(ns);
        if (it == namespaces_.end()) return nullptr;
        auto doc = documents_.find(it->second);
        return doc == documents_.end() ? nullptr : &doc->second;
    }

    // One compiled schema over every registered namespace, built on first
    // use after a change. Compiled schemas are read-only, so every parse
    // validates with a context of its own over this one.
    CompiledSchema compiled() const {
        std::lock_guard lock(mutex_);
        if (compiledValid_) return compiled_;
        compiledValid_ = true;
        if (namespaces_.empty()) return compiled_;

        std::string wrapper =
            "<?xml version=\"1.0\"?>\n"
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n";
        for (const auto& [ns, location] : namespaces_) {
            if (ns.empty())
                wrapper += "<xs:include schemaLocation=\"" + attributeEscaped(location) + "\"/>\n";
            else
                wrapper += "<xs:import namespace=\"" + attributeEscaped(ns) +
                           "\" schemaLocation=\"" + attributeEscaped(location) + "\"/>\n";
        }
        wrapper += "</xs:schema>\n";

        installGuardedLoader();
        ScopedLoadPolicy policy(this);
        xmlSchemaParserCtxtPtr pctxt =
            xmlSchemaNewMemParserCtxt(wrapper.data(), static_cast<int>(wrapper.size()));
        if (!pctxt) throw std::bad_alloc();
        xmlSchemaSetParserStructuredErrors(pctxt, logSchemaError, nullptr);
        xmlSchemaPtr schema = xmlSchemaParse(pctxt);
        xmlSchemaFreeParserCtxt(pctxt);
        if (!schema) {
            xmllog::warn("Schema: the registered schemas could not be compiled; "
                         "documents are read without validation");
            return compiled_;
        }
        compiled_ = CompiledSchema(schema, xmlSchemaFree);
        return compiled_;
    }

    // The quick check of the documents of the one namespace the registry
    // describes, made on first use; null where it describes several, or
    // one whose schema is not of the plain kind the check takes.
    std::shared_ptr<const QuickCheck> quick() const {
        std::lock_guard lock(mutex_);
        if (!quickValid_ && namespaces_.size() == 1)
            quick_ = QuickCheck::compile(namespaces_.begin()->first, namespaces_.begin()->second, &documentAt, this);
        quickValid_ = true;
        return quick_;
    }

private:
    static const std::string* documentAt(const void* registry, const std::string& location) {
        return static_cast<const Impl*>(registry)->document(location);
    }

    // Recursive: compiling looks documents up through the loader.
    mutable std::recursive_mutex mutex_;
    std::unordered_map<std::string, std::string> documents_;
    std::map<std::string, std::string> namespaces_;
    mutable CompiledSchema compiled_;
    mutable bool compiledValid_ = false;
    mutable std::shared_ptr<const QuickCheck> quick_;
    mutable bool quickValid_ = false;
};

namespace {

xmlParserInputPtr registryInput(const Schemas::Impl* registry, const char* location,
                                xmlParserCtxtPtr ctxt) {
    const std::string* doc = registry->document(location);
    if (!doc) return nullptr;
    xmlParserInputPtr in =
        xmlNewStringInputStream(ctxt, reinterpret_cast<const xmlChar*>(doc->c_str()));
    // Relative references inside the document resolve against its location.
    if (in && !in->filename) in->filename = reinterpret_cast<char*>(xmlStrdup(
                                 reinterpret_cast<const xmlChar*>(location)));
    return in;
}

} // namespace

Schemas::Schemas() : impl_(std::make_shared<Impl>()) {}
Schemas::~Schemas() = default;

void Schemas::add(const std::string&, const std::string& ns, const std::string& location,
                  const Input& input) {
    std::string document;
    char buffer[4096];
    while (std::size_t n = input.read(buffer, sizeof buffer)) document.append(buffer, n);
    impl_->add(ns, location, std::move(document));
}

// ---------------------------------------------------------------------------
// The parser

class SAXParser::Impl {
public:
    std::shared_ptr<Schemas::Impl> registry;
    std::shared_ptr<ContentHandler> handler;
    Features flags;

    class SAXContentHandler;
};

namespace {

std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }

// The text into a string kept from call to call: no allocation once its
// memory suffices, and none of assign's care for overlapping sources.
void assignText(std::string& to, const xmlChar* s) {
    const std::size_t n = s ? std::strlen(reinterpret_cast<const char*>(s)) : 0;
    to.resize(n);
    if (n) std::memcpy(to.data(), s, n);
}

std::string qualified(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + ":" + name;
}

// libxml2's attribute array: five pointers per attribute.
class AttributesImpl : public Attributes {
public:
    AttributesImpl(const xmlChar** attributes, int count)
        : attributes_(attributes), count_(attributes ? count : 0) {}

    int size() const override { return count_; }
    std::string uri(int i) const override { return valid(i) ? text(at(i)[2]) : std::string(); }
    std::string name(int i) const override { return valid(i) ? text(at(i)[0]) : std::string(); }
    std::string qname(int i) const override {
        return valid(i) ? qualified(text(at(i)[1]), text(at(i)[0])) : std::string();
    }
    int index(const std::string& uri, const std::string& localName) const override {
        for (int i = 0; i < count_; ++i)
            if (text(at(i)[2]) == uri && text(at(i)[0]) == localName) return i;
        return -1;
    }
    int index(const std::string& qName) const override {
        for (int i = 0; i < count_; ++i)
            if (qname(i) == qName) return i;
        return -1;
    }
    std::string value(int i) const override {
        std::string_view v;
        valueView(i, v);
        return std::string(v);
    }
    bool valueView(int i, std::string_view& value) const override {
        if (!valid(i)) return false;
        const xmlChar* const* a = at(i);
        value = a[3] && a[4] ? std::string_view(reinterpret_cast<const char*>(a[3]), std::size_t(a[4] - a[3]))
                             : std::string_view();
        return true;
    }
    std::string value(const std::string& uri, const std::string& localName) const override {
        return value(index(uri, localName));
    }
    std::string value(const std::string& qName) const override { return value(index(qName)); }
    void names(int i, std::string& uri, std::string& localName, std::string& qName) const override {
        if (!valid(i)) {
            uri.clear();
            localName.clear();
            qName.clear();
            return;
        }
        assignText(uri, at(i)[2]);
        assignText(localName, at(i)[0]);
        assignText(qName, at(i)[1]);
        if (!qName.empty()) qName.append(1, ':').append(localName);
        else qName = localName;
    }
    // libxml2 keeps every name of a document once, in the parse's dictionary.
    bool nameIdentity(int i, const void*& uri, const void*& localName, const void*& prefix) const override {
        if (!valid(i)) return false;
        uri = at(i)[2];
        localName = at(i)[0];
        prefix = at(i)[1];
        return true;
    }
    bool views(int i, std::string_view& uri, std::string_view& localName, std::string_view& prefix) const override {
        if (!valid(i)) return false;
        uri = view(at(i)[2]);
        localName = view(at(i)[0]);
        prefix = view(at(i)[1]);
        return true;
    }

private:
    static std::string_view view(const xmlChar* s) {
        return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
    }
    bool valid(int i) const { return i >= 0 && i < count_; }
    const xmlChar** at(int i) const { return attributes_ + 5 * i; }
    const xmlChar** attributes_;
    int count_;
};

const std::shared_ptr<ContentHandler>& nullHandler() {
    static const std::shared_ptr<ContentHandler> handler = std::make_shared<DefaultHandler2>();
    return handler;
}

} // namespace

// The per-parse context; libxml2's user data.
class SAXParser::Impl::SAXContentHandler {
public:
    SAXContentHandler(ContentHandler& handler, Features flags,
                      const Schemas::Impl* registry)
        : handler_(handler), flags_(flags), registry_(registry) {}

    xmlParserCtxtPtr parser = nullptr;

    // Feeds the input to a push parser over this context, through libxml2's
    // validation against `schema` when one is given.
    void run(const Input& input, xmlSchema* schema);

    // Checks the document, whose bytes these are, quickly instead of
    // through libxml2's validation against the registry's schemas; where
    // the check cannot vouch for it, libxml2 validates the whole document
    // there and then, and its verdict counts.
    void checkQuickly(std::string_view bytes, const QuickCheck& check) {
        bytes_ = bytes;
        walk_.emplace(check);
    }

    static xmlSAXHandler handlerRecord() {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.setDocumentLocator = &setDocumentLocator;
        sax.startDocument = &startDocument;
        sax.endDocument = &endDocument;
        sax.startElementNs = &startElementNs;
        sax.endElementNs = &endElementNs;
        sax.characters = &characters;
        sax.ignorableWhitespace = &ignorableWhitespace;
        sax.processingInstruction = &processingInstruction;
        sax.reference = &reference;
        sax.cdataBlock = &cdataBlock;
        sax.error = &error;
        sax.fatalError = &error;
        sax.resolveEntity = &resolveEntity;
        return sax;
    }

    // Routes libxml2's reports: well-formedness and namespace errors end
    // the parse; schema violations end it too when the Validation feature
    // is on and are only logged otherwise; warnings are dropped.
    // libxml2 reports from deep inside its own work (switching the input's
    // encoding, for one) and goes on using its input after the report, so
    // a report is only recorded here: stopping the parser from inside it
    // frees what libxml2 is about to read. The parse loop stops feeding
    // input once a failure is recorded.
    static void structuredError(void* ctx, xmlErrorPtr err) {
        auto* self = static_cast<SAXContentHandler*>(ctx);
        if (!self || !err || err->level == XML_ERR_WARNING) return;
        if (err->domain == XML_FROM_SCHEMASV || err->domain == XML_FROM_SCHEMASP) {
            if (!self->flags_.contains(Feature::Validation)) {
                xmllog::warn("Schema: " + self->positioned(stripLineEnd(err->message)));
                return;
            }
        }
        self->record(stripLineEnd(err->message));
    }

    // A failure of a handler, which stops the parser: it is called from a
    // SAX event, where libxml2 expects to be stopped. `nested`: called while
    // the handler's exception is being handled, which then travels inside
    // the failure.
    void fail(const std::string& message, bool nested = false) {
        record(message, nested);
        stop();
    }

    // The first failure wins; later ones are dropped.
    void record(const std::string& message, bool nested = false) {
        if (failure_) return;
        std::string what = positioned(message);
        if (nested) {
            try {
                std::throw_with_nested(std::runtime_error(what));
            } catch (...) {
                failure_ = std::current_exception();
            }
        } else {
            failure_ = std::make_exception_ptr(std::runtime_error(what));
        }
    }

    bool failed() const { return static_cast<bool>(failure_); }
    void rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void stop() {
        if (parser) xmlStopParser(parser);
    }

    std::string positioned(const std::string& message) const {
        if (!parser || !parser->input) return message;
        std::string out;
        if (const xmlChar* sysid = xmlSAX2GetSystemId(parser); sysid && *sysid)
            out = text(sysid) + " ";
        out += std::to_string(xmlSAX2GetLineNumber(parser)) + ":" +
               std::to_string(xmlSAX2GetColumnNumber(parser)) + " " + message;
        return out;
    }

    template <class F>
    static void guarded(void* ctx, F&& call) {
        auto* self = static_cast<SAXContentHandler*>(ctx);
        if (self->failure_) return;
        try {
            call(*self);
        } catch (const std::exception& e) {
            self->fail(e.what(), true);
        } catch (...) {
            self->fail("SAX error", true);
        }
    }

    static void setDocumentLocator(void* ctx, xmlSAXLocatorPtr locator) {
        static_cast<SAXContentHandler*>(ctx)->locator_ = locator;
    }
    static void startDocument(void* ctx) {
        guarded(ctx, [](SAXContentHandler& self) { self.handler_.startDocument(); });
    }
    static void endDocument(void* ctx) {
        guarded(ctx, [](SAXContentHandler& self) { self.handler_.endDocument(); });
    }
    // The names of an element, in strings the parse keeps. libxml2 holds
    // every name of the document once, in the parse's dictionary, so the
    // strings are made once for each place a local name is held in, and
    // again only where it comes with another prefix or namespace.
    struct Names {
        const xmlChar* prefixPlace = nullptr;
        const xmlChar* uriPlace = nullptr;
        std::string local, prefix, uri, qname;
    };
    const Names& elementNames(const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
        auto [it, fresh] = names_.try_emplace(localname);
        Names& n = it->second;
        if (fresh || n.prefixPlace != prefix || n.uriPlace != uri) {
            n.prefixPlace = prefix;
            n.uriPlace = uri;
            assignText(n.local, localname);
            assignText(n.prefix, prefix);
            assignText(n.uri, uri);
            if (n.prefix.empty()) n.qname = n.local;
            else n.qname.assign(n.prefix).append(1, ':').append(n.local);
        }
        return n;
    }

    static void startElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                               const xmlChar* uri, int, const xmlChar**, int nbAttributes,
                               int, const xmlChar** attributes) {
        guarded(ctx, [&](SAXContentHandler& self) {
            const bool vouched =
                !self.walk_ || self.walk_->startElement(uri, view(localname), attributes, nbAttributes);
            const Names& names = self.elementNames(localname, prefix, uri);
            AttributesImpl attrs(attributes, nbAttributes);
            if (self.flags_.contains(Feature::PrefixMappings)) {
                if (!names.prefix.empty()) self.mapPrefix(names.prefix.c_str(), names.uri.c_str());
                for (int i = 0; i < attrs.size(); ++i) {
                    const xmlChar* const* a = attributes + 5 * i;
                    self.mapPrefix(a[1] ? reinterpret_cast<const char*>(a[1]) : "",
                                   a[2] ? reinterpret_cast<const char*>(a[2]) : "");
                }
            }
            self.handler_.startElement(names.uri, names.local, names.qname, attrs);
            ++self.depth_;
            if (!vouched) self.validateWhole();
        });
    }
    static void endElementNs(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                             const xmlChar* uri) {
        guarded(ctx, [&](SAXContentHandler& self) {
            if (self.walk_) self.walk_->endElement();
            if (self.depth_ > 0) --self.depth_;
            if (self.flags_.contains(Feature::PrefixMappings)) {
                // Mappings end in the order they were made.
                for (std::size_t i = 0; i < self.scopes_.size();) {
                    if (self.scopes_[i].depth == self.depth_) {
                        const std::string pre = std::move(self.scopes_[i].prefix);
                        self.scopes_.erase(self.scopes_.begin() + std::ptrdiff_t(i));
                        self.handler_.endPrefixMapping(pre);
                    } else {
                        ++i;
                    }
                }
            }
            const Names& names = self.elementNames(localname, prefix, uri);
            self.handler_.endElement(names.uri, names.local, names.qname);
        });
    }
    static void characters(void* ctx, const xmlChar* ch, int len) {
        guarded(ctx, [&](SAXContentHandler& self) {
            const std::string_view text(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
            const bool vouched = !self.walk_ || self.walk_->characters(text);
            self.text_.assign(text);
            self.handler_.characters(self.text_);
            if (!vouched) self.validateWhole();
        });
    }
    static void ignorableWhitespace(void* ctx, const xmlChar* ch, int len) {
        guarded(ctx, [&](SAXContentHandler& self) {
            self.handler_.ignorableWhitespace(
                std::string(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len)));
        });
    }
    static void processingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
        guarded(ctx, [&](SAXContentHandler& self) {
            self.handler_.processingInstruction(text(target), text(data));
        });
    }
    // Left to libxml2's validation, as references are: rare in documents.
    static void cdataBlock(void* ctx, const xmlChar* ch, int len) {
        guarded(ctx, [&](SAXContentHandler& self) {
            self.text_.assign(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
            self.handler_.characters(self.text_);
            if (self.walk_) self.validateWhole();
        });
    }
    static void reference(void* ctx, const xmlChar* name) {
        guarded(ctx, [&](SAXContentHandler& self) {
            self.handler_.skippedEntity(text(name));
            if (self.walk_) self.validateWhole();
        });
    }
    // Only reached when no structured handler is in force; kept so that an
    // error can never pass unnoticed.
    static void error(void* ctx, const char* message, ...) {
        auto* self = static_cast<SAXContentHandler*>(ctx);
        self->record(stripLineEnd(message));
    }
    static xmlParserInputPtr resolveEntity(void* ctx, const xmlChar* publicId,
                                           const xmlChar* systemId) {
        auto* self = static_cast<SAXContentHandler*>(ctx);
        if (!self->registry_ || !self->parser) return nullptr;
        const std::string* doc = nullptr;
        if (systemId) doc = self->registry_->document(text(systemId));
        if (!doc && publicId) doc = self->registry_->documentOfNamespace(text(publicId));
        if (!doc) return nullptr;
        return xmlNewStringInputStream(self->parser,
                                       reinterpret_cast<const xmlChar*>(doc->c_str()));
    }

    static std::string_view view(const xmlChar* s) {
        return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
    }

    // The whole document through libxml2's validation, after the event
    // the quick check could not vouch for has reached the handler, as
    // libxml2 reports a violation after the event that brought it. With
    // the Validation feature the first violation ends the parse here;
    // without it the violations are logged and the parse goes on.
    // The schemas are compiled only then: most processes never need them.
    void validateWhole() {
        walk_.reset();
        const Schemas::Impl::CompiledSchema schema = registry_->compiled();
        if (!schema) return;
        SAXContentHandler whole(*nullHandler(), flags_, registry_);
        whole.run(Input(bytes_), schema.get());
        if (!whole.failed() || !flags_.contains(Feature::Validation)) return;
        failure_ = whole.failure_;
        stop();
    }

    void mapPrefix(const char* prefix, const char* uri) {
        // Asked for every element and attribute: no length taken first.
        for (const Scope& s : scopes_)
            if (std::strcmp(s.prefix.c_str(), prefix) == 0) return;
        scopes_.push_back(Scope{prefix, depth_});
        handler_.startPrefixMapping(scopes_.back().prefix, uri);
    }

    // A prefix in force and the depth of the element that brought it; a
    // document maps a few.
    struct Scope {
        std::string prefix;
        unsigned depth;
    };

    ContentHandler& handler_;
    Features flags_;
    const Schemas::Impl* registry_;
    unsigned depth_ = 0;
    std::vector<Scope> scopes_;
    std::unordered_map<const xmlChar*, Names> names_; // by the place of the local name
    std::string text_;
    xmlSAXLocatorPtr locator_ = nullptr;
    std::exception_ptr failure_;
    std::optional<QuickCheck::Walk> walk_; // while the quick check vouches for the document
    std::string_view bytes_;
};

SAXParser::SAXParser() : impl_(std::make_unique<Impl>()) {}
SAXParser::SAXParser(const std::shared_ptr<Schemas>& schemas) : SAXParser() {
    if (schemas) impl_->registry = schemas->impl();
}
SAXParser::~SAXParser() = default;

void SAXParser::contentHandler(std::shared_ptr<ContentHandler> handler) {
    impl_->handler = std::move(handler);
}

void SAXParser::feature(Feature feature, bool on) {
    if (on) impl_->flags.insert(feature);
    else impl_->flags.erase(feature);
}

namespace {

// Everything one parse sets up in libxml2, torn down on every way out.
class ParseResources {
public:
    ParseResources(void* context) : savedError_(xmlStructuredError),
                                    savedErrorContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(context, &SAXParser::Impl::SAXContentHandler::structuredError);
    }
    ~ParseResources() {
        if (plug) xmlSchemaSAXUnplug(plug);
        if (parser && parser->myDoc) xmlFreeDoc(parser->myDoc);
        if (parser) xmlFreeParserCtxt(parser);
        if (validation) xmlSchemaFreeValidCtxt(validation);
        xmlSetStructuredErrorFunc(savedErrorContext_, savedError_);
    }
    ParseResources(const ParseResources&) = delete;
    ParseResources& operator=(const ParseResources&) = delete;

    xmlSchemaValidCtxtPtr validation = nullptr;
    xmlSchemaSAXPlugPtr plug = nullptr;
    xmlParserCtxtPtr parser = nullptr;

private:
    xmlStructuredErrorFunc savedError_;
    void* savedErrorContext_;
};

} // namespace

void SAXParser::Impl::SAXContentHandler::run(const Input& input, xmlSchema* schema) {
    xmlSAXHandler events = handlerRecord();
    xmlSAXHandlerPtr sax = &events;
    void* userData = this;

    ScopedLoadPolicy policy(registry_);
    ParseResources res(this);
    if (schema) {
        res.validation = xmlSchemaNewValidCtxt(schema);
        if (!res.validation) throw std::bad_alloc();
        xmlSchemaSetValidStructuredErrors(res.validation, &structuredError, this);
        res.plug = xmlSchemaSAXPlug(res.validation, &sax, &userData);
        if (!res.plug) throw std::runtime_error("Could not start schema validation");
    }
    res.parser = xmlCreatePushParserCtxt(sax, userData, nullptr, 0, nullptr);
    if (!res.parser) throw std::bad_alloc();
    xmlCtxtUseOptions(res.parser, XML_PARSE_NONET);
    // Attribute values arrive with their character references resolved;
    // no entity is ever declared to the handler record, so nothing more
    // than the predefined entities and character references is replaced.
    res.parser->replaceEntities = 1;
    res.parser->loadsubset = 0;
    res.parser->validate = 0;
    parser = res.parser;

    // Large pieces: libxml2 looks for the end of a tag again in every piece.
    // Left unfilled: only what the input reads into it is handed on.
    constexpr std::size_t Piece = 64 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(Piece);
    bool chunkFailed = false;
    while (!failed()) {
        const std::size_t n = input.read(buffer.get(), Piece);
        if (n == 0) {
            if (xmlParseChunk(res.parser, nullptr, 0, 1) != 0) chunkFailed = true;
            break;
        }
        if (xmlParseChunk(res.parser, buffer.get(), static_cast<int>(n), 0) != 0) chunkFailed = true;
    }

    if (!failed() && (chunkFailed || !res.parser->wellFormed)) {
        const xmlError& last = res.parser->lastError;
        record(last.message ? stripLineEnd(last.message) : "Document is not well formed");
    }
    parser = nullptr;
}

void SAXParser::parse(const Input& input) const {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    installGuardedLoader();

    const Schemas::Impl* registry = impl_->registry.get();
    const std::shared_ptr<ContentHandler>& handler = impl_->handler ? impl_->handler : nullHandler();
    Impl::SAXContentHandler context(*handler, impl_->flags, registry);
    const std::shared_ptr<const QuickCheck> quick = registry ? registry->quick() : nullptr;
    if (!quick) {
        const Schemas::Impl::CompiledSchema schema = registry ? registry->compiled() : nullptr;
        context.run(input, schema.get());
    } else {
        // Held whole, for libxml2 to validate where the quick check cannot
        // vouch for the document.
        std::string bytes;
        char buffer[64 * 1024];
        while (const std::size_t n = input.read(buffer, sizeof buffer)) bytes.append(buffer, n);
        context.checkQuickly(bytes, *quick);
        context.run(Input(std::string_view(bytes)), nullptr);
    }
    context.rethrow();
}

} // namespace KRLib::XML
