#pragma once
// A quick check of documents against the plain kind of schema documents
// keep to: named complex types whose content is an unbounded choice of
// elements (or a sequence of one optional element), attributes of any
// text or of an enumeration, attribute groups, and includes of schemas
// without a namespace of their own; elements and attributes qualified.
// libxml2's validation weighs every attribute against every attribute its
// type declares, which in a large state costs more than the parse; this
// check looks each one up once. It answers only "certainly valid": a
// document it cannot vouch for is handed to libxml2's validation, which
// gives its verdict and its message as before. A schema with anything
// beyond that plain kind gets no quick check at all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KRLib::XML {

class QuickCheck {
public:
    // The schema of `ns` at `location`; `document` gives the text stored
    // under a location (null when there is none). Null when the schema is
    // not of the plain kind.
    using Documents = const std::string* (*)(const void* registry, const std::string& location);
    static std::shared_ptr<const QuickCheck> compile(const std::string& ns, const std::string& location,
                                                     Documents document, const void* registry);
    ~QuickCheck();

    class Model;
    struct Type;

    // The walk through one document: false as soon as it meets what it
    // cannot vouch for.
    class Walk {
    public:
        explicit Walk(const QuickCheck& check) : check_(check) {}
        // libxml2's names: `uri` as the parse holds it, and five pointers
        // per attribute.
        bool startElement(const unsigned char* uri, std::string_view localName, const unsigned char** attributes,
                          int count);
        void endElement() {
            if (!open_.empty()) open_.pop_back();
        }
        // Only layout may stand between the elements of an element that has
        // them.
        bool characters(std::string_view text) const;

    private:
        struct Open {
            const Type* type;
            bool onceSeen; // the type's child that may come once has come
        };
        // Whether a namespace the parse holds at `uri` is the schema's; the
        // parse hands the same text at the same place, so it is compared once.
        bool inNamespace(const unsigned char* uri);

        // What a name met before under a type was found to be, by the
        // place the parse holds the name at: libxml2 keeps each name once
        // in its dictionary for the whole parse, so a name met again needs
        // neither its text hashed nor a table searched.
        struct Memo {
            std::uintptr_t key = 0; // the type, and 1 for its attributes
            const char* name = nullptr;
            const void* answer = nullptr;
            bool found = false;
        };
        static constexpr std::size_t MemoSlots = 512;
        // The entry of `name` among a type's children or attributes: a view
        // of it, or the text where the parse holds it.
        template <class Map, class Name>
        const typename Map::mapped_type* lookup(const Map& map, std::uintptr_t key, Name name);

        const QuickCheck& check_;
        std::vector<Open> open_;
        const unsigned char* nsSeen_ = nullptr;
        std::array<Memo, MemoSlots> memo_{};
    };

    const std::string& ns() const noexcept;

private:
    explicit QuickCheck(std::unique_ptr<Model> model);
    std::unique_ptr<Model> model_;
};

} // namespace KRLib::XML
