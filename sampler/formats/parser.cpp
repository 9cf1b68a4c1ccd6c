/*
 * Hands a document to the calling thread's reader for its kind and drives the SAX parse behind it.
 * Parser::parse() and parseBank() pick the reader, and run() feeds the stream through the reader's
 * handler tree, checked against schemas chosen from the document's first bytes. While a document
 * is read, its version stands in DocumentLoader::loading_compat_index until cleanup() puts the
 * former value back.
 */
#include "sampler/formats/parser.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>

#include "foundation/env.h"
#include "foundation/xmlreader.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/readers.h"

namespace QX {

// Recurses outermost first: "slot" with "bad value" nested in it gives "slot: bad value". A nested
// object that is no std::exception ends the chain without a trace.
std::string failure_text(const std::exception& e) {
    std::string text = e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        text += ": " + failure_text(inner);
    } catch (...) {
    }
    return text;
}

namespace parser_detail {

// A count, not a flag, so that WithoutValidation objects can nest: with two alive it is 2, and
// checking resumes at 0.
thread_local int unvalidated = 0;

bool validating() {
    // The environment is read once, on the first call; later changes to the variable have no
    // effect.
    static const bool on = !bool(KRLib::EnvVar("NO_SCHEMA_VALIDATION"));
    return on && unvalidated == 0;
}

// The readers of this thread, made on first use.
struct ThreadReaders {
    std::unique_ptr<Parser::Base> program;
    std::unique_ptr<Parser::Base> performance;
    std::unique_ptr<Parser::Base> matrix;
    std::unique_ptr<Parser::Base> bank;
};

ThreadReaders& threadReaders() {
    static thread_local ThreadReaders readers;
    return readers;
}

// A null from the performance or matrix factory ends in the same throw as an unknown kind, and the
// factory is asked again next time.
Parser::Base& readerFor(Bank::Item kind) {
    ThreadReaders& r = threadReaders();
    switch (kind) {
    case Bank::Item::Program:
        if (!r.program) r.program = make_program_reader();
        return *r.program;
    case Bank::Item::Performance:
        if (!r.performance) r.performance = make_performance_reader();
        if (r.performance) return *r.performance;
        break;
    case Bank::Item::WaveMatrix:
        if (!r.matrix) r.matrix = make_wavematrix_reader();
        if (r.matrix) return *r.matrix;
        break;
    default:
        break;
    }
    throw std::out_of_range("invalid index");
}

// The document's first bytes, kept to find its root's namespace, then the
// rest of the stream.
class HeadSource final : public KRLib::XML::Input::Source {
public:
    static constexpr std::size_t HeadSize = 4096;

    explicit HeadSource(KRLib::IO::InStream& in) : in_(in) {
        head_.resize(HeadSize);
        std::size_t got = 0;
        // A read may give fewer bytes than asked, so this goes on until the head is full or the
        // stream ends.
        while (got < head_.size()) {
            const std::uint64_t n = in_.read(head_.data() + got, head_.size() - got);
            if (n == 0) break;
            got += std::size_t(n);
        }
        // A document of 300 bytes leaves a head of 300; the zero padding would otherwise be served
        // as its text.
        head_.resize(got);
    }
    std::string_view head() const noexcept { return head_; }

    std::size_t read(char* destination, std::size_t count) override {
        if (served_ < head_.size()) {
            // One call never spans head and stream: with 4000 of 4096 bytes served, a request for
            // 1000 returns 96.
            const std::size_t n = std::min(count, head_.size() - served_);
            std::memcpy(destination, head_.data() + served_, n);
            served_ += n;
            return n;
        }
        return std::size_t(in_.read(destination, count));
    }
    std::size_t left() const override {
        // A negative avail() counts as 0, since the cast would make it a huge size.
        return head_.size() - served_ + std::size_t(std::max<std::int64_t>(in_.avail(), 0));
    }

private:
    KRLib::IO::InStream& in_;
    std::string head_;
    std::size_t served_ = 0;
};

// The palette of new groups and slots: the named colours in name order.
const std::vector<Color>& palette() {
    static const std::vector<Color> colors = [] {
        std::map<std::string, Color> byName(KRUi::Color::css_colors.begin(), KRUi::Color::css_colors.end());
        std::vector<Color> v;
        for (const auto& [name, color] : byName) v.push_back(color);
        return v;
    }();
    return colors;
}

// With colours A, B, C, a last of A gives B and leaves the cursor alone. No last colour, one
// outside the palette, or C takes the cursor's colour, and the cursor then wraps from 2 to 0.
Color nextColor(const Color* last) {
    static thread_local std::size_t cursor = 0;
    const std::vector<Color>& p = palette();
    if (last) {
        auto it = std::find(p.begin(), p.end(), *last);
        if (it != p.end() && it + 1 != p.end()) return *(it + 1);
    }
    const Color c = p[cursor];
    cursor = (cursor + 1) % p.size();
    return c;
}

} // namespace parser_detail

LoadResult Parser::parse(Bank::Item kind, ZEZuvu::SoundItem item, KRLib::IO::InStream& in) {
    return parser_detail::readerFor(kind).parse(*this, std::move(item), in);
}

LoadResult Parser::parse(Bank::Item kind, ZEZuvu::SoundItem item) {
    Base& reader = parser_detail::readerFor(kind);
    // Opened before the item is moved from, as the URL belongs to it.
    std::unique_ptr<KRLib::IO::InStream> in = item.url.input();
    return reader.parse(*this, std::move(item), *in);
}

void Parser::parseBank(ZEZuvu::SoundItem item, KRLib::IO::InStream& in) {
    parser_detail::ThreadReaders& r = parser_detail::threadReaders();
    if (!r.bank) r.bank = make_bank_reader();
    if (!r.bank) throw std::out_of_range("invalid index");
    r.bank->parse(*this, std::move(item), in);
}

// The list must not yet hold the new group, which would be taken for its own predecessor.
void Parser::next_color(Group& group, const std::vector<GroupRef>& groups) {
    group.color = parser_detail::nextColor(groups.empty() ? nullptr : &groups.back()->color);
}

void Parser::next_color(ProgramSlot& slot, const std::vector<ProgramSlotRef>& slots) {
    slot.color = parser_detail::nextColor(slots.empty() ? nullptr : &slots.back()->color);
}

Parser::Base::Base() : handlers_(std::make_shared<KRLib::XML::HandlerImpl>()) {
    handlers_->attribute("*/@qx:created-by", [this](const std::string& text) {
        version_ = read_number<int>(text);
        // Kept before the overwrite, for cleanup() to restore.
        savedIndex_ = DocumentLoader::loading_compat_index;
        DocumentLoader::loading_compat_index = version_;
    });
}

Parser::Base::~Base() = default;

void Parser::Base::cleanup() {
    version_ = 0;
    if (savedIndex_ > 0) DocumentLoader::loading_compat_index = savedIndex_;
    // With -1 a repeated cleanup() leaves the index alone.
    savedIndex_ = -1;
}

// Usable only inside run(), which sets parser_ and resets it on leaving.
DocumentLoader& Parser::Base::loader() const {
    if (!parser_) throw std::logic_error("No document is being read");
    return parser_->loader();
}

Parser::WithoutValidation::WithoutValidation() { ++parser_detail::unvalidated; }
Parser::WithoutValidation::~WithoutValidation() { --parser_detail::unvalidated; }

void Parser::Base::mapNamespaces(std::string_view kind, std::initializer_list<std::string_view> versions) {
    for (std::string_view v : versions) handlers_->map("qx", document_namespace(schema_base_uri, v, kind));
}

void Parser::Base::run(Parser& parser, KRLib::IO::InStream& in) {
    const bool validate = parser_detail::validating();
    // Restores the previous parser on return and on a throw alike. It stands outside the try
    // block, so cleanup() in the handler still finds parser_ set.
    struct Serving {
        Parser*& slot;
        Parser* previous;
        ~Serving() { slot = previous; }
    } serving{parser_, parser_};
    parser_ = &parser;
    // Nothing of the previous document counts for this one: a document
    // without "created-by" is an older one.
    version_ = 0;
    savedIndex_ = -1;
    try {
        // Finding the namespace consumes the start of the stream, so the parser reads through this
        // source, which replays it.
        auto source = std::make_shared<parser_detail::HeadSource>(in);
        // Validated against the schemas of the root's namespace alone: the
        // process compiles only those of the kinds and versions it reads.
        std::shared_ptr<KRLib::XML::Schemas> schemas;
        if (validate) schemas = DocumentSchemas::registry(DocumentSchemas::root_namespace(source->head()));
        KRLib::XML::SAXParser sax(schemas);
        sax.feature(KRLib::XML::SAXParser::Feature::Namespaces, true);
        sax.feature(KRLib::XML::SAXParser::Feature::PrefixMappings, true);
        sax.feature(KRLib::XML::SAXParser::Feature::Validation, validate);
        sax.contentHandler(handlers_);
        sax.parse(KRLib::XML::Input(source));
    } catch (...) {
        // Virtual, so a derived reader drops its half-built item as well. After a success nothing
        // is cleaned here: version and index hold until cleanup() is called.
        cleanup();
        throw;
    }
}

} // namespace QX
