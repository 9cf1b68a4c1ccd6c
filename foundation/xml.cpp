#include "foundation/xml.h"

#include "foundation/utext.h"
#include "foundation/xmllog.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

namespace KRLib {

namespace {

// Length of the well-formed UTF-8 sequence at `i` that XML 1.0 can carry,
// or 0 when the bytes there are not one.
std::size_t xmlCharLength(std::string_view s, std::size_t i) {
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
void appendCleanName(std::string_view name, std::string& out) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return void(out.append(name));
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = xmlCharLength(name, i);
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
        std::size_t n = xmlCharLength(s, i);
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

std::ostream& operator<<(std::ostream& out, const escaped& e) {
    forEachEscaped(e, plainTable(e.replace), [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    return out;
}

} // namespace KRLib

namespace KRLib::XML {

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
        scopes_.pop_back();
        if (!scopes_.empty()) throw std::logic_error("Document not properly finished");
    }

    void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
        innermost().declarations[prefix] = uri;
    }

    void startElement(const std::string& uri, const std::string& localName,
                      const std::string& qName, const XML::Attributes& attributes) override {
        closeOpenTag();
        name_.clear();
        appendName(uri, localName, qName, name_);
        pendingCount_ = 0;
        for (const auto& [prefix, ns] : innermost().declarations) {
            key_.assign(prefix.empty() ? "xmlns" : "xmlns:").append(prefix);
            put(key_, ns);
        }
        for (int i = 0; i < attributes.size(); ++i) {
            attributeName(attributes, i);
            std::string_view value;
            if (attributes.valueView(i, value)) put(key_, value);
            else put(key_, attributes.value(i));
        }

        if (linePosition() != 0) lineBreak();
        indent();
        write("<");
        write(name_);
        scopes_.push_back(Scope{});
        bool first = true;
        for (std::size_t i = 0; i < pendingCount_; ++i) {
            const auto& [key, value] = pending_[i];
            if (!compact_ && !first && linePosition() + key.size() + value.size() + 3 > kWrapColumn) {
                lineBreak();
                indent();
            } else {
                write(" ");
            }
            first = false;
            write(key);
            write("=\"");
            writeEscaped(value, attr_replace);
            write("\"");
        }
    }

    void endElement(const std::string& uri, const std::string& localName,
                    const std::string& qName) override {
        if (scopes_.size() < 2) throw std::logic_error("No element to end");
        bool open = scopes_.back().open;
        scopes_.pop_back();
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
    // state writes hundreds of thousands of them.
    template <class Event>
    void event(Event&& run) {
        run();
        flush();
    }
    void flush() {
        if (buffer_.empty()) return;
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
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
        return Namespace(it->first, it->second);
    }

private:
    static constexpr unsigned kIndentWidth = 3;
    static constexpr std::size_t kWrapColumn = 120;

    struct Scope {
        std::unordered_map<std::string, std::string> declarations;
        bool open = true;
    };

    Scope& innermost() {
        if (scopes_.empty()) throw std::logic_error("Document not started");
        return scopes_.back();
    }

    // The written name: the qualified name when given, else the local name
    // with the prefix the innermost declaration of its namespace binds.
    void appendName(const std::string& uri, const std::string& localName, const std::string& qName,
                    std::string& out) const {
        if (!qName.empty()) return appendCleanName(qName, out);
        if (uri.empty()) return appendCleanName(localName, out);
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope)
            for (const auto& [prefix, ns] : scope->declarations)
                if (ns == uri) {
                    if (!prefix.empty()) {
                        appendCleanName(prefix, out);
                        out += ':';
                    }
                    return appendCleanName(localName, out);
                }
        throw std::invalid_argument("Unknown namespace: " + uri);
    }

    // The attribute's written name into key_. Where the attributes hold
    // their names in place, no string is made for them: a state writes
    // hundreds of thousands of attributes.
    void attributeName(const XML::Attributes& attributes, int i) {
        key_.clear();
        std::string_view uri, local, prefix;
        if (attributes.views(i, uri, local, prefix) && !local.empty()) {
            if (!prefix.empty()) {
                appendCleanName(prefix, key_);
                key_ += ':';
            }
            appendCleanName(local, key_);
            return;
        }
        appendName(attributes.uri(i), attributes.name(i), attributes.qname(i), key_);
    }

    // The start tag's attributes in order, a name given twice keeping its
    // first place and its last value; their strings keep their memory from
    // one element to the next.
    void put(std::string_view key, std::string_view value) {
        for (std::size_t i = 0; i < pendingCount_; ++i)
            if (pending_[i].first == key) {
                pending_[i].second.assign(value);
                return;
            }
        if (pendingCount_ == pending_.size()) pending_.emplace_back();
        pending_[pendingCount_].first.assign(key);
        pending_[pendingCount_].second.assign(value);
        ++pendingCount_;
    }

    void closeOpenTag() {
        if (!scopes_.empty() && scopes_.back().open) {
            write(">");
            scopes_.back().open = false;
        }
    }

    void write(std::string_view s) {
        buffer_.append(s);
        position_ += s.size();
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
        if (!compact_ && scopes_.size() > 1) write(std::string(kIndentWidth * (scopes_.size() - 1), ' '));
    }

    std::unique_ptr<IO::ucoutstream> owned_;
    std::ostream& out_;
    // What the event being written has made so far.
    std::string buffer_;
    std::size_t position_ = 0;
    std::size_t lineStart_ = 0;
    bool compact_;
    std::vector<Scope> scopes_; // innermost last
    std::vector<std::pair<std::string, std::string>> pending_;
    std::size_t pendingCount_ = 0;
    std::string name_;
    std::string key_;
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
    if (entries_.empty()) entries_.reserve(8);
    entries_.push_back(Entry{at, std::string(name), std::string(value)});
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

int XMLWriter::Attributes::size() const { return static_cast<int>(entries_.size()); }
bool XMLWriter::Attributes::views(int i, std::string_view& u, std::string_view& localName,
                                  std::string_view& prefix) const {
    if (i < 0 || i >= size()) return false;
    const Entry& e = entries_[std::size_t(i)];
    u = ns(e).uri();
    localName = e.name;
    prefix = ns(e).prefix();
    return true;
}
std::string XMLWriter::Attributes::uri(int i) const {
    return i >= 0 && i < size() ? ns(entries_[i]).uri() : std::string();
}
std::string XMLWriter::Attributes::name(int i) const {
    return i >= 0 && i < size() ? entries_[i].name : std::string();
}
std::string XMLWriter::Attributes::qname(int i) const {
    if (i < 0 || i >= size()) return std::string();
    const Entry& e = entries_[i];
    return ns(e).prefix().empty() ? e.name : ns(e).prefix() + ":" + e.name;
}
int XMLWriter::Attributes::index(const std::string& u, const std::string& localName) const {
    for (int i = 0; i < size(); ++i)
        if (ns(entries_[i]).uri() == u && entries_[i].name == localName) return i;
    return size();
}
int XMLWriter::Attributes::index(const std::string& qName) const {
    for (int i = 0; i < size(); ++i)
        if (qname(i) == qName) return i;
    return size();
}
std::string XMLWriter::Attributes::value(int i) const {
    return i >= 0 && i < size() ? entries_[i].value : std::string();
}
bool XMLWriter::Attributes::valueView(int i, std::string_view& value) const {
    if (i < 0 || i >= size()) return false;
    value = entries_[std::size_t(i)].value;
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
