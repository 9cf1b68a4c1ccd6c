#include "foundation/xmlreader.h"

#include "foundation/stream.h"
#include "foundation/url.h"
#include "foundation/ustring.h"
#include "foundation/xmllog.h"
#include "foundation/xmlquickcheck.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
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
    std::size_t left() const override { return bytes_.size() - position_; }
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
    SAXParser::Reader reader = SAXParser::Reader::Plain;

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

// ---------------------------------------------------------------------------
// The plain reader

namespace {

// Character classes of bytes for the plain reader.
enum PlainClass : std::uint8_t {
    NameStart = 1, // letters and '_'
    NameChar = 2,  // those, digits, '.' and '-'
    Blank = 4,     // space, tab and line feed; a carriage return is not plain
    ValueStop = 8, // ends a plain run of a value: quotes, '&', '<', controls, non-ASCII
    UriChar = 32,  // may stand in a plain namespace URI
    Colon = 64,
};

constexpr std::array<std::uint8_t, 256> plainClassTable() {
    std::array<std::uint8_t, 256> of{};
    for (int c = 'a'; c <= 'z'; ++c) of[c] |= NameStart | NameChar | UriChar;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] |= NameStart | NameChar | UriChar;
    for (int c = '0'; c <= '9'; ++c) of[c] |= NameChar | UriChar;
    of['_'] |= NameStart | NameChar | UriChar;
    of['.'] |= NameChar | UriChar;
    of['-'] |= NameChar | UriChar;
    of[':'] |= UriChar | Colon;
    of['/'] |= UriChar;
    of['~'] |= UriChar;
    of[' '] |= Blank;
    of['\t'] |= Blank;
    of['\n'] |= Blank;
    for (int c = 0; c < 0x20; ++c) of[c] |= ValueStop;
    for (int c = 0x80; c < 0x100; ++c) of[c] |= ValueStop;
    for (int c : {'"', '\'', '&', '<'}) of[c] |= ValueStop;
    return of;
}
constexpr std::array<std::uint8_t, 256> plainClasses = plainClassTable();

// The reader of the plain documents the product writes: an XML declaration
// of version 1.0 in UTF-8, elements and attributes with ASCII names,
// namespaces declared with plain URIs, attribute values with the predefined
// entities and character references, and layout between elements. It reads
// the whole document into the events libxml2 would deliver, each name held
// once as libxml2's dictionary holds it, so that what a large state costs
// is its handlers' work and not libxml2's. At the first thing beyond that
// plain kind, or anything not well formed, it answers false before a single
// event has gone out: such a document is libxml2's to read, with its
// messages.
//
// The events are held as small records of 32-bit words in blocks of a
// fixed size, names by their number and values by their place in the
// document, and are spelled out for the handler one at a time: the events
// of the documents the product writes take less room than their text, and
// no copy is made of them while their store grows.
class PlainReader {
public:
    struct Name;
    // One event as it goes out; what a start's attributes point to lasts
    // until the next event.
    struct Event {
        enum Kind : std::uint8_t { Start, End, Text };
        Kind kind = Start;
        // Where libxml2 stands in the document as it delivers the event.
        std::uint32_t at = 0;
        const Name* name = nullptr; // of a start or end
        const xmlChar* uri = nullptr;
        const xmlChar** attributes = nullptr; // a start's, five pointers each
        std::uint32_t count = 0;              // of attributes, or of a text's bytes
        std::uint32_t first = 0;              // where a text begins
    };

    // False where the document is not of the plain kind. The string's
    // terminating zero ends every scan, so the scans need not look for the
    // end as well. A reader reads one document after another, keeping its
    // names and its memory.
    bool read(const std::string& document);
    // The events of the document read last, in order, while `deliver`
    // (given each one) answers true; the document must still be there.
    template <class Deliver>
    void each(Deliver&& deliver);
    // Gives back memory beyond what documents of a usual size take.
    void trim();

    std::uint32_t startAt = 0; // where the document's start is delivered
    std::uint32_t counted = 0; // where libxml2 begins to count lines and columns

    // A name as the dictionary holds it: its text, and for a qualified
    // name its prefix and local part, each held once too. Documents repeat
    // their shapes, so an element's name keeps the names that came after
    // it last time: its first child's, its next sibling's and its
    // attributes' in order; a name is looked for there before it is looked
    // up.
    struct Name {
        std::string text;
        std::uint64_t hash = 0;
        const xmlChar* prefix = nullptr;
        const xmlChar* local = nullptr;
        Name* firstChild = nullptr;
        Name* next = nullptr;
        std::vector<Name*> attributes;
        std::uint32_t number = 0; // in the records; 0 is none
        bool goodUri = false;     // libxml2 takes the text for a URI
        const xmlChar* self() const noexcept { return reinterpret_cast<const xmlChar*>(text.c_str()); }
    };

private:
    static bool is(char c, std::uint8_t cls) noexcept { return plainClasses[static_cast<unsigned char>(c)] & cls; }

    // Beyond these libxml2 has limits and messages of its own.
    static constexpr std::size_t MaxDepth = 200;
    static constexpr std::size_t MaxName = 1000;
    static constexpr std::size_t MaxText = 1000000;
    // Beyond these a document is not one the product wrote, and is
    // libxml2's to read: they bound the work of every check that looks at
    // an element's other attributes, the namespaces in force or the names
    // (hashed with a seed anyone may know).
    static constexpr std::size_t MaxAttributes = 256; // and declarations, of one element
    static constexpr std::size_t MaxBindings = 64;    // namespaces declared and in force
    static constexpr std::size_t MaxNames = 4096;     // the numbers of names fit in 16 bits

    // The records. A start: its head (Start, Empty for an element that ends
    // in its tag, the number of attributes from bit 4), where it stands, its
    // name's and namespace's numbers (16 bits each), and three words per
    // attribute: the numbers of its name and namespace, where its value
    // begins and its length (with Resolved: in `resolved_`, not in the
    // document). An end: its head, where it stands, the numbers. A head
    // with Layout has the length of the layout before the event next.
    static constexpr std::uint32_t BlockEnd = 0, StartRecord = 1, EndRecord = 2, KindBits = 3, Empty = 4,
                                   Layout = 8;
    static constexpr unsigned CountShift = 4;
    static constexpr std::uint32_t Resolved = 0x80000000u;
    static constexpr std::size_t BlockWords = 4096; // a record never takes more than 5 + 3 * MaxAttributes
    static constexpr std::size_t KeptBlocks = 2;

    static constexpr std::uint64_t HashSeed = 0xcbf29ce484222325ull;
    static std::uint64_t mix(std::uint64_t h, char c) noexcept {
        return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    static std::uint64_t hashOf(std::string_view s) noexcept {
        std::uint64_t h = HashSeed;
        for (char c : s) h = mix(h, c);
        return h;
    }
    // Null once the document has brought more names than a plain one has.
    Name* name(std::string_view text, std::uint64_t hash, std::size_t colon);
    Name* find(std::string_view text, std::uint64_t hash) const noexcept;
    Name& made(std::string_view text, std::uint64_t hash, std::size_t colon);
    Name* name(std::string_view text) { return name(text, hashOf(text), std::string_view::npos); }

    struct Binding {
        const xmlChar* prefix; // null for the default namespace
        const Name* uri;
    };
    struct Open {
        Name* name;
        const Name* uri;
        std::size_t bindings; // in force before the element's own
        Name* lastChild;      // the child that ended last, or null
    };
    // An attribute of the start tag being read.
    struct Pending {
        const Name* name;
        const Name* uri;
        std::uint32_t value;  // where it begins
        std::uint32_t length; // with Resolved where it is in `resolved_`
    };
    // Where the name of the next child of the innermost open element is
    // looked for first.
    Name*& childGuess() noexcept {
        if (open_.empty()) return rootGuess_;
        Open& o = open_.back();
        return o.lastChild ? o.lastChild->next : o.name->firstChild;
    }
    void ended(Name* element) noexcept {
        if (!open_.empty()) open_.back().lastChild = element;
    }

    void blanks() noexcept {
        while (is(*p_, Blank)) ++p_;
    }
    // Past the bytes of a value that need no care, up to its first stop.
    void skipPlainValue() noexcept {
#if defined(__SSE2__)
        // Sixteen at a time where sixteen are there: controls and
        // non-ASCII bytes are the signed ones below 0x20.
        const __m128i below = _mm_set1_epi8(0x20), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\''),
                      amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<');
        while (end_ - p_ >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, dq)),
                                              _mm_or_si128(_mm_cmpeq_epi8(v, sq),
                                                           _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt))));
            if (const int mask = _mm_movemask_epi8(stop)) {
                p_ += __builtin_ctz(unsigned(mask));
                return;
            }
            p_ += 16;
        }
#endif
        while (!is(*p_, ValueStop)) ++p_;
    }
    bool literal(std::string_view s) noexcept {
        if (std::size_t(end_ - p_) < s.size() || std::memcmp(p_, s.data(), s.size()) != 0) return false;
        p_ += s.size();
        return true;
    }
    // Whether the n bytes at a and b are the same; names are short.
    static bool same(const char* a, const char* b, std::size_t n) noexcept {
        auto load8 = [](const char* p) {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return v;
        };
        auto load4 = [](const char* p) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        };
        if (n >= 8) {
            if (n > 16) return std::memcmp(a, b, n) == 0;
            return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
        }
        if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    // Whether `n`'s text is at p_, as a whole name; p_ goes past it if so.
    bool at(const Name& n) noexcept {
        const std::size_t size = n.text.size();
        if (std::size_t(end_ - p_) <= size || !same(p_, n.text.data(), size) || is(p_[size], NameChar | Colon))
            return false;
        p_ += size;
        return true;
    }
    // The name at p_, looked for first where `guess` says, which then
    // says this one.
    Name* nameAt(Name*& guess) {
        if (guess && at(*guess)) return guess;
        Name* n = qualifiedName();
        if (n) guess = n;
        return n;
    }
    // Room for a record of `words` words after its head, which it is
    // given, with the layout before it.
    std::uint32_t* record(std::uint32_t head, std::size_t words) {
        const bool layout = layout_ != 0;
        // One word more stays free for the block's end.
        if (std::size_t(putEnd_ - put_) < words + 3) nextBlock();
        std::uint32_t* w = put_;
        *w++ = head | (layout ? Layout : 0);
        if (layout) *w++ = layout_;
        layout_ = 0;
        put_ = w + words;
        return w;
    }
    void nextBlock() {
        if (put_) *put_ = BlockEnd;
        if (usedBlocks_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(BlockWords));
        put_ = blocks_[usedBlocks_++].get();
        putEnd_ = put_ + BlockWords;
    }
    static std::uint32_t numbers(const Name* name, const Name* uri) noexcept {
        return name->number | (uri ? uri->number : 0) << 16;
    }
    Name* qualifiedName();
    bool declaration();
    bool startTag(Name*& guess);
    bool endTag();
    bool text();
    bool valueRest(char quote, const char* from, std::uint32_t& value, std::uint32_t& length);
    bool declare(const Name& attribute, std::uint32_t value, std::uint32_t length, std::size_t before);
    bool resolve();
    bool reference();
    bool utf8() noexcept;
    const Name* namespaceOf(const xmlChar* prefix, bool& found) const noexcept {
        for (std::size_t i = bindings_.size(); i-- > 0;)
            if (bindings_[i].prefix == prefix) {
                found = true;
                return bindings_[i].uri;
            }
        found = false;
        return nullptr;
    }
    std::uint32_t here() const noexcept { return std::uint32_t(p_ - begin_); }

    const char* begin_ = nullptr;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    std::deque<Name> names_;
    std::vector<const Name*> numbered_; // by number; 0 is none
    std::vector<Name*> slots_;          // open addressing, a power of two
    std::size_t used_ = 0;
    std::vector<Binding> bindings_;
    std::vector<Open> open_;
    std::vector<Pending> pending_;
    std::string resolved_; // values with references, resolved
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    std::size_t usedBlocks_ = 0;
    std::uint32_t* put_ = nullptr;
    std::uint32_t* putEnd_ = nullptr;
    std::uint32_t layout_ = 0; // the length of the layout the next record follows
    std::vector<const xmlChar*> spelled_; // the attributes of the start going out
    const xmlChar* xmlnsName_ = nullptr;
    Name* rootGuess_ = nullptr;
};

PlainReader::Name* PlainReader::find(std::string_view text, std::uint64_t hash) const noexcept {
    if (slots_.empty()) return nullptr;
    for (std::size_t mask = slots_.size() - 1, i = hash & mask;; i = (i + 1) & mask) {
        Name* n = slots_[i];
        if (!n) return nullptr;
        if (n->hash == hash && n->text == text) return n;
    }
}

PlainReader::Name* PlainReader::name(std::string_view text, std::uint64_t hash, std::size_t colon) {
    if (Name* n = find(text, hash)) return n;
    // A qualified name makes up to three.
    if (names_.size() + 3 > MaxNames) return nullptr;
    return &made(text, hash, colon);
}

PlainReader::Name& PlainReader::made(std::string_view text, std::uint64_t hash, std::size_t colon) {
    auto part = [this](std::string_view s) -> const xmlChar* {
        const std::uint64_t h = hashOf(s);
        const Name* n = find(s, h);
        return (n ? *n : made(s, h, std::string_view::npos)).self();
    };
    Name& fresh = names_.emplace_back();
    fresh.text.assign(text);
    fresh.hash = hash;
    if (colon != std::string_view::npos) {
        fresh.prefix = part(text.substr(0, colon));
        fresh.local = part(text.substr(colon + 1));
    } else {
        fresh.local = fresh.self();
    }
    if (numbered_.empty()) numbered_.push_back(nullptr);
    fresh.number = std::uint32_t(numbered_.size());
    numbered_.push_back(&fresh);
    if (slots_.empty()) slots_.assign(256, nullptr);
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Name*> grown(2 * slots_.size(), nullptr);
        const std::size_t m = grown.size() - 1;
        for (Name* n : slots_)
            if (n) {
                std::size_t i = n->hash & m;
                while (grown[i]) i = (i + 1) & m;
                grown[i] = n;
            }
        slots_.swap(grown);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = &fresh;
    ++used_;
    return fresh;
}

// A name of ASCII letters, digits, '_', '.' and '-', with at most one colon
// between a prefix and a local part that both begin as names do.
PlainReader::Name* PlainReader::qualifiedName() {
    const char* from = p_;
    if (!is(*p_, NameStart)) return nullptr;
    std::uint64_t h = HashSeed;
    std::size_t colon = std::string_view::npos;
    for (;; ++p_) {
        const char c = *p_;
        if (is(c, NameChar)) {
        } else if (c == ':' && colon == std::string_view::npos && is(p_[1], NameStart)) {
            colon = std::size_t(p_ - from);
        } else {
            break;
        }
        h = mix(h, c);
    }
    if (std::size_t(p_ - from) > MaxName) return nullptr;
    return name(std::string_view(from, std::size_t(p_ - from)), h, colon);
}

// <?xml version="1.0" encoding="UTF-8" standalone="no"?>, the encoding and
// the standalone declaration optional.
bool PlainReader::declaration() {
    auto quoted = [this](std::string_view& out) {
        blanks();
        if (!literal("=")) return false;
        blanks();
        if (*p_ != '"' && *p_ != '\'') return false;
        const char quote = *p_++;
        const char* from = p_;
        while (is(*p_, NameChar)) ++p_;
        if (*p_ != quote) return false;
        out = std::string_view(from, std::size_t(p_ - from));
        ++p_;
        return true;
    };
    auto blanked = [this] {
        const char* from = p_;
        blanks();
        return p_ != from;
    };
    std::string_view v;
    if (!blanked() || !literal("version") || !quoted(v) || v != "1.0") return false;
    bool blank = blanked();
    if (blank && literal("encoding")) {
        if (!quoted(v) || v.size() != 5) return false;
        for (std::size_t i = 0; i < 5; ++i)
            if ((v[i] >= 'A' && v[i] <= 'Z' ? char(v[i] - 'A' + 'a') : v[i]) != "utf-8"[i]) return false;
        blank = blanked();
    }
    if (blank && literal("standalone")) {
        if (!quoted(v) || (v != "yes" && v != "no")) return false;
        blanks();
    }
    return literal("?>");
}

// One well-formed UTF-8 sequence of a character XML allows, at p_ (a byte
// of 0x80 or more).
bool PlainReader::utf8() noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t left = std::size_t(end_ - p_);
    auto cont = [&](std::size_t i) { return i < left && (s[i] & 0xC0) == 0x80; };
    const unsigned char c = s[0];
    std::size_t n;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || (c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F)) return false;
        // U+FFFE and U+FFFF are not characters.
        if (c == 0xEF && s[1] == 0xBF && left > 2 && (s[2] == 0xBE || s[2] == 0xBF)) return false;
        n = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || (c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] > 0x8F)) return false;
        n = 4;
    } else {
        return false;
    }
    for (std::size_t i = 1; i < n; ++i)
        if (!cont(i)) return false;
    p_ += n;
    return true;
}

// A predefined entity or a character reference at p_ ('&'), resolved onto
// `resolved_`.
bool PlainReader::reference() {
    ++p_;
    static constexpr std::pair<std::string_view, char> predefined[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& [text, c] : predefined)
        if (literal(text)) {
            resolved_ += c;
            return true;
        }
    if (!literal("#")) return false;
    const bool hex = literal("x");
    std::uint32_t code = 0;
    const char* from = p_;
    for (; *p_ != ';'; ++p_) {
        const char c = *p_;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;
        code = code * (hex ? 16 : 10) + digit;
        if (code > 0x10FFFF) return false;
    }
    if (p_ == from) return false;
    ++p_;
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!allowed) return false;
    append_utf8(resolved_, code);
    return true;
}

// The rest of a quoted value that did not end at its first stop (at p_):
// the other quote, references (resolved into `resolved_`) and UTF-8. Line
// breaks and tabs in a value are normalised by libxml2, so they are not
// plain.
bool PlainReader::valueRest(char quote, const char* from, std::uint32_t& value, std::uint32_t& length) {
    bool resolving = false;
    std::size_t begin = 0;     // of the value in `resolved_`
    const char* copied = from; // the part of the value not yet in `resolved_`
    for (;;) {
        while (!is(*p_, ValueStop)) ++p_;
        const char c = *p_;
        if (c == quote) break;
        if (c == '"' || c == '\'') {
            ++p_;
        } else if (c == '&') {
            if (!resolving) {
                resolving = true;
                begin = resolved_.size();
            }
            resolved_.append(copied, p_);
            if (!reference()) return false;
            copied = p_;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (!utf8()) return false;
        } else {
            return false; // '<', a control or the end
        }
    }
    if (std::size_t(p_ - from) > MaxText) return false;
    if (resolving) {
        resolved_.append(copied, p_);
        value = std::uint32_t(begin);
        length = std::uint32_t(resolved_.size() - begin) | Resolved;
    } else {
        value = std::uint32_t(from - begin_);
        length = std::uint32_t(p_ - from);
    }
    ++p_;
    return true;
}

// A namespace declaration of the element whose bindings begin at `before`.
// The default namespace left undeclared, the reserved prefixes and URIs,
// a declaration twice over and URIs beyond letters, digits and "-._~:/"
// are libxml2's to judge.
bool PlainReader::declare(const Name& attribute, std::uint32_t value, std::uint32_t length, std::size_t before) {
    const xmlChar* prefix = attribute.prefix == xmlnsName_ ? attribute.local : nullptr;
    // A URI spelled with references is libxml2's to judge too.
    if (length == 0 || (length & Resolved) || bindings_.size() == MaxBindings) return false;
    const std::string_view uri(begin_ + value, length);
    for (char c : uri)
        if (!is(c, UriChar)) return false;
    if (uri == "http://www.w3.org/XML/1998/namespace" || uri == "http://www.w3.org/2000/xmlns/") return false;
    if (prefix) {
        const std::string_view p(reinterpret_cast<const char*>(prefix));
        if (p == "xml" || p == "xmlns") return false;
    }
    for (std::size_t i = before; i < bindings_.size(); ++i)
        if (bindings_[i].prefix == prefix) return false;
    Name* named = name(uri);
    if (!named) return false;
    // A URI that libxml2's parser of URIs refuses fails the document there:
    // its own judgement, asked once for each URI the names hold.
    if (!named->goodUri) {
        xmlURIPtr parsed = xmlParseURI(named->text.c_str());
        if (!parsed) return false;
        xmlFreeURI(parsed);
        named->goodUri = true;
    }
    bindings_.push_back({prefix, named});
    return true;
}

// The namespaces of an element's attributes once all its declarations are
// known, and no attribute twice: the same name, or the same local name in
// one namespace.
bool PlainReader::resolve() {
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        Pending& a = pending_[i];
        if (a.name->prefix) {
            bool found = false;
            a.uri = namespaceOf(a.name->prefix, found);
            if (!found) return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            const Pending& b = pending_[j];
            if (b.name->local == a.name->local && (b.name->prefix == a.name->prefix || (a.uri && b.uri == a.uri)))
                return false;
        }
    }
    return true;
}

// After '<': the name, the attributes and the end of the start tag, with
// the end of an empty element. `guess`: where the name is looked for first.
bool PlainReader::startTag(Name*& guess) {
    Name* element = nameAt(guess);
    if (!element || open_.size() >= MaxDepth) return false;
    const std::size_t before = bindings_.size();
    pending_.clear();
    bool unresolved = false; // a prefix not (yet) declared, or a declaration
    for (std::size_t n = 0;; ++n) {
        const char* from = p_;
        blanks();
        if (*p_ == '>' || *p_ == '/') break;
        if (p_ == from || n == MaxAttributes) return false;
        if (n == element->attributes.size()) element->attributes.push_back(nullptr);
        const Name* attr = nameAt(element->attributes[n]);
        if (!attr) return false;
        blanks();
        if (*p_ != '=') return false;
        ++p_;
        blanks();
        const char quote = *p_;
        if (quote != '"' && quote != '\'') return false;
        const char* value = ++p_;
        skipPlainValue();
        std::uint32_t valueAt, length;
        if (*p_ == quote) {
            if (std::size_t(p_ - value) > MaxText) return false;
            valueAt = std::uint32_t(value - begin_);
            length = std::uint32_t(p_ - value);
            ++p_;
        } else if (!valueRest(quote, value, valueAt, length)) {
            return false;
        }
        if (attr->self() == xmlnsName_ || attr->prefix == xmlnsName_) {
            if (!declare(*attr, valueAt, length, before)) return false;
            unresolved = true;
            continue;
        }
        const Name* uri = nullptr;
        if (attr->prefix) {
            bool found = false;
            uri = namespaceOf(attr->prefix, found);
            unresolved |= !found;
        }
        // The same name twice; namespaced names are compared once all are known.
        for (const Pending& b : pending_)
            if (b.name == attr) return false;
        pending_.push_back({attr, uri, valueAt, length});
    }
    if (unresolved && !resolve()) return false;
    bool found = false;
    const Name* uri = namespaceOf(element->prefix, found);
    if (element->prefix && !found) return false;
    const bool empty = *p_ == '/';
    if (empty && p_[1] != '>') return false;
    const std::size_t count = pending_.size();
    std::uint32_t* w = record(StartRecord | (empty ? Empty : 0) | std::uint32_t(count) << CountShift, 2 + 3 * count);
    *w++ = here();
    *w++ = numbers(element, uri);
    for (const Pending& a : pending_) {
        *w++ = numbers(a.name, a.uri);
        *w++ = a.value;
        *w++ = a.length;
    }
    if (empty) {
        p_ += 2;
        bindings_.resize(before);
        ended(element);
    } else {
        ++p_;
        open_.push_back({element, uri, before, nullptr});
    }
    return true;
}

// After "</": the open element's name, and '>'.
bool PlainReader::endTag() {
    const Open& open = open_.back();
    if (!at(*open.name)) return false;
    blanks();
    if (*p_ != '>') return false;
    ++p_;
    std::uint32_t* w = record(EndRecord, 2);
    w[0] = here();
    w[1] = numbers(open.name, open.uri);
    bindings_.resize(open.bindings);
    Name* element = open.name;
    open_.pop_back();
    ended(element);
    return true;
}

// Layout up to the next '<', which goes out before the event of what
// follows. Other text is libxml2's: the documents have none, and libxml2
// hands text in pieces of its own choosing, which a handler that fails on
// it would see.
bool PlainReader::text() {
    const char* from = p_;
    blanks();
    if (*p_ != '<' || std::size_t(p_ - from) > MaxText) return false;
    layout_ = std::uint32_t(p_ - from);
    return true;
}

template <class Deliver>
void PlainReader::each(Deliver&& deliver) {
    if (spelled_.empty()) spelled_.resize(5 * MaxAttributes);
    const auto* document = reinterpret_cast<const xmlChar*>(begin_);
    const auto* resolved = reinterpret_cast<const xmlChar*>(resolved_.data());
    auto uriOf = [this](std::uint32_t number) { return number ? numbered_[number]->self() : nullptr; };
    Event e;
    std::uint32_t tagEnd = 0; // where the last event's tag ends
    for (std::size_t b = 0; b < usedBlocks_; ++b) {
        for (const std::uint32_t* w = blocks_[b].get();;) {
            const std::uint32_t head = *w++;
            const std::uint32_t kind = head & KindBits;
            if (kind == BlockEnd) break;
            if (head & Layout) {
                e.kind = Event::Text;
                e.first = tagEnd;
                e.count = *w++;
                e.at = tagEnd + e.count;
                if (!deliver(e)) return;
            }
            e.at = w[0];
            e.name = numbered_[w[1] & 0xFFFF];
            e.uri = uriOf(w[1] >> 16);
            w += 2;
            if (kind == EndRecord) {
                e.kind = Event::End;
                tagEnd = e.at;
                if (!deliver(e)) return;
                continue;
            }
            e.kind = Event::Start;
            e.count = head >> CountShift;
            e.attributes = spelled_.data();
            for (const xmlChar** a = spelled_.data(), **end = a + 5 * e.count; a < end; a += 5, w += 3) {
                const Name* attribute = numbered_[w[0] & 0xFFFF];
                a[0] = attribute->local;
                a[1] = attribute->prefix;
                a[2] = uriOf(w[0] >> 16);
                a[3] = (w[2] & Resolved ? resolved : document) + w[1];
                a[4] = a[3] + (w[2] & ~Resolved);
            }
            if (!deliver(e)) return;
            if (head & Empty) {
                e.kind = Event::End;
                e.at += 2;
                tagEnd = e.at;
                if (!deliver(e)) return;
            } else {
                tagEnd = e.at + 1;
            }
        }
    }
}

void PlainReader::trim() {
    if (blocks_.size() > KeptBlocks) blocks_.resize(KeptBlocks);
    if (resolved_.capacity() > (std::size_t(64) << 10)) resolved_ = {};
    // Names from elsewhere than the product's documents are not kept for long.
    if (names_.size() > MaxNames / 2) {
        names_.clear();
        numbered_.clear();
        slots_.clear();
        used_ = 0;
        rootGuess_ = nullptr;
        xmlnsName_ = nullptr;
    }
}

bool PlainReader::read(const std::string& document) {
    if (document.size() >= 0xFFFFFFFFu) return false;
    begin_ = p_ = document.c_str();
    end_ = begin_ + document.size();
    usedBlocks_ = 0;
    put_ = putEnd_ = nullptr;
    layout_ = 0;
    bindings_.clear();
    open_.clear();
    resolved_.clear();
    startAt = counted = 0;
    if (!xmlnsName_) xmlnsName_ = name("xmlns")->self(); // the names are few here: trim() saw to it
    // libxml2 steps over a byte order mark before it counts columns.
    if (literal("\xEF\xBB\xBF")) startAt = counted = here();
    if (literal("<?xml")) {
        if (!declaration()) return false;
        startAt = here();
    }
    blanks();
    if (*p_ != '<') return false;
    ++p_;
    if (!startTag(childGuess())) return false;
    while (!open_.empty()) {
        if (*p_ != '<') {
            if (!text()) return false;
        } else if (p_[1] == '/') {
            p_ += 2;
            if (!endTag()) return false;
        } else {
            ++p_;
            if (!startTag(childGuess())) return false;
        }
    }
    blanks();
    *put_ = BlockEnd;
    return p_ == end_;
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

    // Delivers the events the plain reader read from the document whose
    // bytes the quick check was given, as libxml2 would have delivered them.
    void runPlain(PlainReader& plain) {
        plain_ = true;
        plainCounted_ = plain.counted;
        plainAt_ = plain.startAt;
        startDocument(this);
        const auto* bytes = reinterpret_cast<const xmlChar*>(bytes_.data());
        plain.each([&](const PlainReader::Event& e) {
            if (failed()) return false;
            plainAt_ = e.at;
            switch (e.kind) {
            case PlainReader::Event::Start:
                startElementNs(this, e.name->local, e.name->prefix, e.uri, 0, nullptr, int(e.count), 0,
                               e.attributes);
                break;
            case PlainReader::Event::End: endElementNs(this, e.name->local, e.name->prefix, e.uri); break;
            case PlainReader::Event::Text: characters(this, bytes + e.first, int(e.count)); break;
            }
            return true;
        });
        plainAt_ = std::uint32_t(bytes_.size());
        if (!failed()) endDocument(this);
        plain_ = false;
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
        if (plain_) {
            // libxml2 counts lines by their line feeds and columns by
            // characters.
            const std::string_view before = bytes_.substr(plainCounted_, plainAt_ - plainCounted_);
            const std::size_t lineStart = before.rfind('\n') + 1; // 0 without one
            const auto line = 1 + std::count(before.begin(), before.end(), '\n');
            const auto column = 1 + std::count_if(before.begin() + std::ptrdiff_t(lineStart), before.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
            return std::to_string(line) + ":" + std::to_string(column) + " " + message;
        }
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
                if (!names.prefix.empty()) self.mapPrefix(reinterpret_cast<const char*>(prefix), names.uri.c_str());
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
                // Mappings end in the order they were made. Those of deeper
                // elements have ended already, so the element's own are last.
                std::size_t first = self.scopes_.size();
                while (first > 0 && self.scopes_[first - 1].depth == self.depth_) --first;
                if (first < self.scopes_.size()) {
                    self.mapped_ = nullptr;
                    for (std::size_t i = first; i < self.scopes_.size(); ++i) {
                        if (!self.inForce_.empty()) self.inForce_.erase(self.scopes_[i].prefix);
                        self.handler_.endPrefixMapping(self.scopes_[i].prefix);
                    }
                    self.scopes_.resize(first);
                    if (first <= FewScopes) self.inForce_.clear();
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

    // `prefix` is held where the parse keeps its names (or is the empty
    // literal): the same place is the same prefix all through the parse.
    void mapPrefix(const char* prefix, const char* uri) {
        // Asked for every element and attribute, mostly with the prefix of
        // the one before.
        if (prefix != mapped_) mapAnother(prefix, uri);
    }
    // The places first, then the texts, with no length taken first; once
    // many are in force, their texts in a set.
    void mapAnother(const char* prefix, const char* uri) {
        mapped_ = prefix;
        if (scopes_.size() <= FewScopes) {
            for (const Scope& s : scopes_)
                if (s.place == prefix) return;
            for (const Scope& s : scopes_)
                if (std::strcmp(s.prefix.c_str(), prefix) == 0) return;
        } else {
            if (inForce_.empty())
                for (const Scope& s : scopes_) inForce_.insert(s.prefix);
            if (inForce_.count(prefix)) return;
        }
        scopes_.push_back(Scope{prefix, depth_, prefix});
        if (!inForce_.empty()) inForce_.insert(scopes_.back().prefix);
        handler_.startPrefixMapping(scopes_.back().prefix, uri);
    }

    // A prefix in force and the depth of the element that brought it; a
    // document maps a few, and beyond a few they are known by their texts
    // in `inForce_` rather than compared one by one.
    static constexpr std::size_t FewScopes = 8;
    struct Scope {
        std::string prefix;
        unsigned depth;
        const char* place; // where the parse held the prefix when it came
    };

    ContentHandler& handler_;
    Features flags_;
    const Schemas::Impl* registry_;
    unsigned depth_ = 0;
    std::vector<Scope> scopes_;
    std::unordered_set<std::string> inForce_; // the prefixes of scopes_ while they are many, or empty
    const char* mapped_ = nullptr; // a place of a prefix in force, while no mapping has ended
    std::unordered_map<const xmlChar*, Names> names_; // by the place of the local name
    std::string text_;
    xmlSAXLocatorPtr locator_ = nullptr;
    std::exception_ptr failure_;
    std::optional<QuickCheck::Walk> walk_; // while the quick check vouches for the document
    std::string_view bytes_;
    // While the plain reader's events are delivered: where the event
    // stands in the document.
    bool plain_ = false;
    std::uint32_t plainCounted_ = 0;
    std::uint32_t plainAt_ = 0;
};

SAXParser::SAXParser() : impl_(std::make_unique<Impl>()) {}
SAXParser::SAXParser(const std::shared_ptr<Schemas>& schemas) : SAXParser() {
    if (schemas) impl_->registry = schemas->impl();
}
SAXParser::~SAXParser() = default;

void SAXParser::contentHandler(std::shared_ptr<ContentHandler> handler) {
    impl_->handler = std::move(handler);
}

void SAXParser::reader(Reader reader) { impl_->reader = reader; }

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

namespace {

// Kept from one document to the next: a state's large programs (a few
// hundred kilobytes) then come in one after another without the memory of
// each being taken from the system and its pages put in place again.
constexpr std::size_t KeptBytes = std::size_t(1) << 20;

struct PlainScratch {
    PlainReader reader;
    std::string bytes;
    bool busy = false;
};

} // namespace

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
        // vouch for the document. This thread's plain reader keeps its names
        // and memory from document to document; a document read while
        // another one's events go out (a handler loading a file) has a
        // reader of its own.
        thread_local PlainScratch threadScratch;
        std::optional<PlainScratch> own;
        PlainScratch& scratch = threadScratch.busy ? own.emplace() : threadScratch;
        struct Busy {
            PlainScratch& s;
            explicit Busy(PlainScratch& s) : s(s) { s.busy = true; }
            ~Busy() {
                s.busy = false;
                s.reader.trim();
                if (s.bytes.capacity() > KeptBytes) s.bytes = {};
            }
        } busy(scratch);
        std::string& bytes = scratch.bytes;
        bytes.clear();
        // Read straight into the string as far as the source says is left:
        // one copy of the document, however large, and no growing by
        // doubling where the size is known. The rest, where the source knew
        // too little or nothing, comes through the buffer.
        if (const std::size_t hint = input.left()) {
            bytes.resize(hint);
            std::size_t got = 0;
            while (got < hint)
                if (const std::size_t n = input.read(bytes.data() + got, hint - got)) got += n;
                else break;
            bytes.resize(got);
        }
        char buffer[64 * 1024];
        while (const std::size_t n = input.read(buffer, sizeof buffer)) bytes.append(buffer, n);
        // The room beyond a large document would be held all through its events.
        if (bytes.capacity() > KeptBytes && bytes.capacity() - bytes.size() > bytes.size() / 8) bytes.shrink_to_fit();
        context.checkQuickly(bytes, *quick);
        if (impl_->reader == Reader::Plain && scratch.reader.read(bytes)) context.runPlain(scratch.reader);
        else context.run(Input(std::string_view(bytes)), nullptr);
    }
    context.rethrow();
}

} // namespace KRLib::XML
