#include "foundation/xml.h"

#include "foundation/utext.h"
#include "foundation/xmllog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_map>

namespace KRLib {

namespace {

const char* reference(char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    case '\r': return "&#xD;";
    default: return nullptr;
    }
}

// Appends a name as XML can carry it: characters it cannot hold become '_'.
// Names of printable ASCII, which every name a document writes is, go in
// whole.
bool plainName(std::string_view name) noexcept {
    // Eight bytes at a time: whether any is below 0x20, or at or above 0x7F.
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, name.data() + i, 8);
        if ((((w - ones * 0x20) & ~w) | (w + ones) | w) & highs) return false;
    }
    for (; i < name.size(); ++i)
        if (name[i] < 0x20 || name[i] >= 0x7F) return false;
    return true;
}

void appendCleanName(std::string_view name, std::string& out) {
    if (plainName(name)) return void(out.append(name));
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = xml_char_length(name, i);
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (n == 0 || (n == 1 && c < 0x20)) {
            out += '_';
            ++i;
        } else {
            out.append(name.substr(i, n));
            i += n;
        }
    }
}

// Printable ASCII outside a replaced set, most of any text, passes on a
// look at one table.
using PlainTable = std::array<bool, 128>;

PlainTable plainTable(std::string_view replace) {
    PlainTable plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[std::size_t(c)] = true;
    for (char c : replace) {
        if (!reference(c)) throw std::invalid_argument("bad replacement");
        plain[std::size_t(c)] = false;
    }
    return plain;
}

// Hands `put` the pieces of `e.text` with its escapes in place: runs written
// unchanged and the references between them.
template <class Put>
void forEachEscaped(const escaped& e, const PlainTable& plain, Put&& put) {
    const std::string_view s = e.text;
    std::size_t run = 0; // start of the pending run written unchanged
    for (std::size_t i = 0; i < s.size();) {
        if (const auto c = static_cast<unsigned char>(s[i]); c < 0x80 && plain[c]) {
            ++i;
            continue;
        }
        std::size_t n = xml_char_length(s, i);
        if (n == 1 && e.replace.find(s[i]) == std::string_view::npos) {
            ++i;
            continue;
        }
        if (n > 1) {
            i += n;
            continue;
        }
        put(s.substr(run, i - run));
        put(std::string_view(n == 0 ? "?" : reference(s[i])));
        run = ++i;
    }
    put(s.substr(run));
}

} // namespace

std::size_t xml_char_length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
    std::size_t n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

std::ostream& operator<<(std::ostream& out, const escaped& e) {
    forEachEscaped(e, plainTable(e.replace), [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    return out;
}

} // namespace KRLib

namespace KRLib::XML {

namespace {

// The text of one event, grown in place: std::string's append is a call
// into the library for every piece, and a start tag has a dozen pieces.
class EventText {
public:
    bool empty() const noexcept { return size_ == 0; }
    const char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    void clear() noexcept { size_ = 0; }
    void append(std::string_view s) {
        if (capacity_ - size_ < s.size()) grow(s.size());
        if (!s.empty()) std::memcpy(data_.get() + size_, s.data(), s.size());
        size_ += s.size();
    }

private:
    void grow(std::size_t more) {
        const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t(256)});
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace

class XMLWriter::Impl : public DefaultHandler2 {
public:
    Impl(std::ostream& out, XMLWriter::Layout layout) : out_(out), compact_(layout == XMLWriter::Layout::Compact) {}
    Impl(std::unique_ptr<IO::ucoutstream> owned, XMLWriter::Layout layout)
        : owned_(std::move(owned)), out_(*owned_), compact_(layout == XMLWriter::Layout::Compact) {}

    void startDocument() override {
        write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?");
        if (!scopes_.empty()) throw std::logic_error("Document already started");
        scopes_.push_back(Scope{});
    }

    void endDocument() override {
        if (scopes_.empty()) throw std::logic_error("Document not started");
        closeOpenTag();
        popScope();
        if (!scopes_.empty()) throw std::logic_error("Document not properly finished");
    }

    void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
        innermost().declarations[prefix] = uri;
        ++declared_;
    }

    void startElement(const std::string& uri, const std::string& localName,
                      const std::string& qName, const XML::Attributes& attributes) override {
        closeOpenTag();
        name_.clear();
        appendName(uri, localName, qName, name_);
        pending_.clear();
        madeCount_ = 0;
        for (const auto& [prefix, ns] : innermost().declarations)
            put(prefix.empty() ? Key{{}, "xmlns"} : Key{"xmlns", prefix}, ns);
        for (int i = 0; i < attributes.size(); ++i) {
            const Key key = attributeName(attributes, i);
            std::string_view value;
            if (attributes.valueView(i, value)) put(key, value);
            else put(key, made(attributes.value(i)));
        }

        if (linePosition() != 0) lineBreak();
        indent();
        write("<");
        write(name_);
        scopes_.push_back(Scope{});
        bool first = true;
        for (const Pending& a : pending_) {
            if (!compact_ && !first && linePosition() + a.key.size() + a.value.size() + 3 > kWrapColumn) {
                lineBreak();
                indent();
            } else {
                write(" ");
            }
            first = false;
            a.key.writeTo(*this);
            write("=\"");
            writeEscaped(a.value, attr_replace);
            write("\"");
        }
    }

    void endElement(const std::string& uri, const std::string& localName,
                    const std::string& qName) override {
        if (scopes_.size() < 2) throw std::logic_error("No element to end");
        bool open = scopes_.back().open;
        popScope();
        if (open) {
            write("/>");
        } else {
            if (linePosition() == 0) indent();
            write("</");
            name_.clear();
            appendName(uri, localName, qName, name_);
            write(name_);
            write(">");
        }
        lineBreak();
    }

    void characters(const std::string& text) override {
        closeOpenTag();
        writeEscaped(text, text_replace);
    }

    // "--" cannot appear inside a comment, nor can one end in "-": such a
    // dash is written as its reference, as the comment's other escapes are.
    void comment(const std::string& text) override {
        closeOpenTag();
        write("<!--");
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '-') continue;
            bool afterDash = i > run && text[i - 1] == '-';
            if (afterDash || i + 1 == text.size()) {
                writeEscaped(std::string_view(text).substr(run, i - run), text_replace);
                write("&#x2D;");
                run = i + 1;
            }
        }
        writeEscaped(std::string_view(text).substr(run), text_replace);
        write("-->");
    }

    // Each event reaches the stream in one write, when it is complete: a
    // stream's write costs more than the few bytes of most pieces, and a
    // state writes hundreds of thousands of them. A text stream of the
    // writer's own is the caller's to see only once the document has ended:
    // its events go on together, in writes of a few kilobytes.
    template <class Event>
    void event(Event&& run) {
        run();
        if (!owned_ || scopes_.empty() || buffer_.size() >= kBatch) flush();
    }
    void flush() {
        if (buffer_.empty()) return;
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

    // Appends in place: an event's text is written a few bytes at a time.
    void write(std::string_view s) {
        buffer_.append(s);
        position_ += s.size();
    }
    ~Impl() override {
        try {
            flush();
        } catch (...) {
        }
    }

    Namespace bind(std::string_view prefix, std::string_view uri) {
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            auto it = scope->declarations.find(std::string(prefix));
            if (it != scope->declarations.end() && it->second == uri)
                return Namespace(it->first, it->second);
        }
        auto [it, added] = innermost().declarations.emplace(std::string(prefix), std::string(uri));
        ++declared_;
        return Namespace(it->first, it->second);
    }

private:
    static constexpr std::string_view kIndent = "   ";
    static constexpr std::size_t kBatch = 8192;
    static constexpr std::size_t kWrapColumn = 120;

    struct Scope {
        std::unordered_map<std::string, std::string> declarations;
        bool open = true;
    };

    Scope& innermost() {
        if (scopes_.empty()) throw std::logic_error("Document not started");
        return scopes_.back();
    }

    void popScope() {
        if (!scopes_.back().declarations.empty()) ++declared_;
        scopes_.pop_back();
    }

    // The written name: the qualified name when given, else the local name
    // with the prefix the innermost declaration of its namespace binds.
    void appendName(const std::string& uri, const std::string& localName, const std::string& qName,
                    std::string& out) {
        if (!qName.empty()) return appendCleanName(qName, out);
        if (uri.empty()) return appendCleanName(localName, out);
        out.append(qualifier(uri));
        appendCleanName(localName, out);
    }

    // What the innermost declaration of a namespace puts before a name in
    // it: its prefix and a colon, or nothing. Nearly every name is in the
    // same namespace: the last one is kept while the declarations stay.
    const std::string& qualifier(const std::string& uri) {
        if (qualified_ == declared_ && qualifiedUri_ == uri) return qualifier_;
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope)
            for (const auto& [prefix, ns] : scope->declarations)
                if (ns == uri) {
                    qualifier_.clear();
                    if (!prefix.empty()) {
                        appendCleanName(prefix, qualifier_);
                        qualifier_ += ':';
                    }
                    qualifiedUri_ = uri;
                    qualified_ = declared_;
                    return qualifier_;
                }
        throw std::invalid_argument("Unknown namespace: " + uri);
    }

    // An attribute's written name: its prefix, a colon and its local name,
    // or the local name alone where the prefix is empty. The parts are
    // views, into the attributes or into made(), while the start tag is
    // written.
    struct Key {
        std::string_view prefix;
        std::string_view local;
        std::size_t size() const noexcept { return prefix.empty() ? local.size() : prefix.size() + 1 + local.size(); }
        char at(std::size_t i) const noexcept {
            if (prefix.empty()) return local[i];
            return i < prefix.size() ? prefix[i] : i == prefix.size() ? ':' : local[i - prefix.size() - 1];
        }
        bool operator==(const Key& o) const noexcept {
            if (prefix.size() == o.prefix.size()) return prefix == o.prefix && local == o.local;
            if (size() != o.size()) return false;
            for (std::size_t i = 0; i < size(); ++i)
                if (at(i) != o.at(i)) return false;
            return true;
        }
        void writeTo(Impl& impl) const {
            if (!prefix.empty()) {
                impl.write(prefix);
                impl.write(":");
            }
            impl.write(local);
        }
    };
    struct Pending {
        Key key;
        std::string_view value;
    };

    // A text the start tag needs that the attributes do not hold: kept
    // until the next start tag, in strings that keep their memory.
    std::string_view made(std::string text) {
        if (madeCount_ == made_.size()) made_.emplace_back();
        std::string& slot = made_[madeCount_++];
        slot = std::move(text);
        return slot;
    }
    std::string_view cleanName(std::string_view name) {
        if (plainName(name)) return name;
        std::string clean;
        appendCleanName(name, clean);
        return made(std::move(clean));
    }

    // Where the attributes hold their names in place, no string is made
    // for them: a state writes hundreds of thousands of attributes.
    Key attributeName(const XML::Attributes& attributes, int i) {
        std::string_view uri, local, prefix;
        if (attributes.views(i, uri, local, prefix) && !local.empty()) return Key{cleanName(prefix), cleanName(local)};
        std::string name;
        appendName(attributes.uri(i), attributes.name(i), attributes.qname(i), name);
        return Key{{}, made(std::move(name))};
    }

    // The start tag's attributes in order, a name given twice keeping its
    // first place and its last value.
    void put(const Key& key, std::string_view value) {
        for (Pending& p : pending_)
            if (p.key == key) {
                p.value = value;
                return;
            }
        pending_.push_back(Pending{key, value});
    }

    void closeOpenTag() {
        if (!scopes_.empty() && scopes_.back().open) {
            write(">");
            scopes_.back().open = false;
        }
    }

    // Straight into the event's text: a state writes tens of thousands of
    // values.
    void writeEscaped(std::string_view s, std::string_view set) {
        // The writer's two sets, each with its table made once.
        static const PlainTable attributePlain = plainTable(attr_replace);
        static const PlainTable textPlain = plainTable(text_replace);
        const auto put = [this](std::string_view piece) { write(piece); };
        if (set == attr_replace) forEachEscaped(escaped{s, set}, attributePlain, put);
        else if (set == text_replace) forEachEscaped(escaped{s, set}, textPlain, put);
        else forEachEscaped(escaped{s, set}, plainTable(set), put);
    }
    void lineBreak() {
        if (compact_) return;
        write("\n");
        lineStart_ = position_;
    }
    std::size_t linePosition() const { return position_ - lineStart_; }
    void indent() {
        if (compact_) return;
        for (std::size_t i = 1; i < scopes_.size(); ++i) write(kIndent);
    }

    std::unique_ptr<IO::ucoutstream> owned_;
    std::ostream& out_;
    // What the event being written has made so far.
    EventText buffer_;
    std::size_t position_ = 0;
    std::size_t lineStart_ = 0;
    bool compact_;
    std::vector<Scope> scopes_; // innermost last
    std::vector<Pending> pending_;
    std::deque<std::string> made_; // stays in place as it grows
    std::size_t madeCount_ = 0;
    std::string name_;
    // Counts the changes of the declarations in scope; the qualifier was
    // worked out for qualifiedUri_ when the count was qualified_.
    std::uint64_t declared_ = 0;
    std::uint64_t qualified_ = ~std::uint64_t(0);
    std::string qualifiedUri_;
    std::string qualifier_;
};

XMLWriter::XMLWriter(std::ostream& out, Layout layout) : impl_(std::make_unique<Impl>(out, layout)) {}
XMLWriter::XMLWriter(IO::OutStream& out, bool bom, Layout layout)
    : impl_(std::make_unique<Impl>(std::make_unique<IO::ucoutstream>(out, bom), layout)) {}
XMLWriter::~XMLWriter() = default;

void XMLWriter::startDocument() { impl_->event([&] { impl_->startDocument(); }); }
void XMLWriter::endDocument() { impl_->event([&] { impl_->endDocument(); }); }
void XMLWriter::startPrefixMapping(const std::string& p, const std::string& u) {
    impl_->startPrefixMapping(p, u);
}
void XMLWriter::endPrefixMapping(const std::string& p) { impl_->endPrefixMapping(p); }
void XMLWriter::startElement(const std::string& u, const std::string& l, const std::string& q,
                             const XML::Attributes& a) {
    impl_->event([&] { impl_->startElement(u, l, q, a); });
}
void XMLWriter::endElement(const std::string& u, const std::string& l, const std::string& q) {
    impl_->event([&] { impl_->endElement(u, l, q); });
}
void XMLWriter::characters(const std::string& t) { impl_->event([&] { impl_->characters(t); }); }
void XMLWriter::ignorableWhitespace(const std::string& t) { impl_->ignorableWhitespace(t); }
void XMLWriter::processingInstruction(const std::string& t, const std::string& d) {
    impl_->processingInstruction(t, d);
}
void XMLWriter::skippedEntity(const std::string& n) { impl_->skippedEntity(n); }
void XMLWriter::startDTD(const std::string& n, const std::string& p, const std::string& s) {
    impl_->startDTD(n, p, s);
}
void XMLWriter::endDTD() { impl_->endDTD(); }
void XMLWriter::startEntity(const std::string& n) { impl_->startEntity(n); }
void XMLWriter::endEntity(const std::string& n) { impl_->endEntity(n); }
void XMLWriter::startCDATA() { impl_->startCDATA(); }
void XMLWriter::endCDATA() { impl_->endCDATA(); }
void XMLWriter::comment(const std::string& t) { impl_->event([&] { impl_->comment(t); }); }

XMLWriter::Namespace::Namespace(XMLWriter& writer, std::string_view prefix, std::string_view uri)
    : Namespace(writer.impl().bind(prefix, uri)) {}

// The writer binds the namespaces; attributes only name them.
XMLWriter::Attributes::Attributes(XMLWriter&) {}
XMLWriter::Attributes::Attributes(XMLWriter&, const Namespace& ns, std::initializer_list<Pair> pairs) {
    add(ns, pairs);
}

XMLWriter::Attributes& XMLWriter::Attributes::add(const Namespace& ns, std::string_view name,
                                                  std::string_view value) {
    if (name.empty()) return *this;
    auto same = std::find(namespaces_.rbegin(), namespaces_.rend(), ns);
    const std::size_t at = same == namespaces_.rend() ? namespaces_.size() : std::size_t(namespaces_.rend() - same - 1);
    if (at == namespaces_.size()) namespaces_.push_back(ns);
    // A start tag has a handful: one allocation for them.
    if (entries_.capacity() == 0) entries_.reserve(8);
    const std::size_t start = text_.size();
    text_.append(name).append(value);
    entries_.push_back(Entry{at, start, name.size(), start + name.size(), value.size()});
    return *this;
}
XMLWriter::Attributes& XMLWriter::Attributes::add(const Namespace& ns, const Pair& pair) {
    return add(ns, pair.first, pair.second);
}
XMLWriter::Attributes& XMLWriter::Attributes::add(const Namespace& ns,
                                                  std::initializer_list<Pair> pairs) {
    for (const auto& p : pairs) add(ns, p);
    return *this;
}
// The namespaces stay: a list reused is nearly always in the same ones.
void XMLWriter::Attributes::clear() noexcept {
    entries_.clear();
    text_.clear();
}

int XMLWriter::Attributes::size() const { return static_cast<int>(entries_.size()); }
bool XMLWriter::Attributes::views(int i, std::string_view& u, std::string_view& localName,
                                  std::string_view& prefix) const {
    if (i < 0 || i >= size()) return false;
    const Entry& e = entries_[std::size_t(i)];
    u = ns(e).uri();
    localName = nameOf(e);
    prefix = ns(e).prefix();
    return true;
}
std::string XMLWriter::Attributes::uri(int i) const {
    return i >= 0 && i < size() ? ns(entries_[i]).uri() : std::string();
}
std::string XMLWriter::Attributes::name(int i) const {
    return i >= 0 && i < size() ? std::string(nameOf(entries_[i])) : std::string();
}
std::string XMLWriter::Attributes::qname(int i) const {
    if (i < 0 || i >= size()) return std::string();
    const Entry& e = entries_[i];
    const std::string name(nameOf(e));
    return ns(e).prefix().empty() ? name : ns(e).prefix() + ":" + name;
}
int XMLWriter::Attributes::index(const std::string& u, const std::string& localName) const {
    for (int i = 0; i < size(); ++i)
        if (ns(entries_[i]).uri() == u && nameOf(entries_[i]) == localName) return i;
    return size();
}
int XMLWriter::Attributes::index(const std::string& qName) const {
    for (int i = 0; i < size(); ++i)
        if (qname(i) == qName) return i;
    return size();
}
std::string XMLWriter::Attributes::value(int i) const {
    return i >= 0 && i < size() ? std::string(valueOf(entries_[i])) : std::string();
}
bool XMLWriter::Attributes::valueView(int i, std::string_view& value) const {
    if (i < 0 || i >= size()) return false;
    value = valueOf(entries_[std::size_t(i)]);
    return true;
}
std::string XMLWriter::Attributes::value(const std::string& u, const std::string& l) const {
    return value(index(u, l));
}
std::string XMLWriter::Attributes::value(const std::string& qName) const {
    return value(index(qName));
}

XMLWriter::Element::Element(XMLWriter& writer, const Namespace& ns, std::string_view localName,
                            const XMLWriter::Attributes& attributes)
    : writer_(writer), ns_(ns), name_(localName) {
    writer_.startElement(ns_.uri(), name_, std::string(), attributes);
}
XMLWriter::Element::Element(XMLWriter& writer, const Namespace& ns, std::string_view localName,
                            std::initializer_list<Pair> attributes)
    : Element(writer, ns, localName, XMLWriter::Attributes(writer, ns, attributes)) {}

XMLWriter::Element::~Element() {
    try {
        writer_.endElement(ns_.uri(), name_, std::string());
    } catch (const std::exception& e) {
        xmllog::warn(std::string("Could not end element ") + name_ + ": " + e.what());
    } catch (...) {
        xmllog::warn("Could not end element " + name_);
    }
}

XMLWriter::Document::Document(XMLWriter& writer) : writer_(writer) { writer_.startDocument(); }
XMLWriter::Document::~Document() {
    try {
        writer_.endDocument();
    } catch (const std::exception& e) {
        xmllog::warn(std::string("Could not end document: ") + e.what());
    } catch (...) {
        xmllog::warn("Could not end document");
    }
}

} // namespace KRLib::XML
