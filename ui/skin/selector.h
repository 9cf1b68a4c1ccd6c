#pragma once
// Selectors of style rules and the selector paths of components.
//
// A rule's selector holds its parts subject first; a component's path runs
// from the outermost ancestor down to the component. A rule-side part owns
// its interned names; a component-side part copies the numbers of names its
// component owns. The subject part and every part written before "<" are
// `direct`: they must match the element right outside the previous match.
#include "ui/skin/stylehandle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KRUi {

// Pseudo-class bits of selectors: over and active are the painting states,
// the rest structural.
namespace Pseudo {
constexpr std::uint8_t Over = 1;
constexpr std::uint8_t Active = 2;
constexpr std::uint8_t States = Over | Active;
constexpr std::uint8_t FirstChild = 4;
constexpr std::uint8_t LastChild = 8;
constexpr std::uint8_t Bidirectional = 16;
constexpr std::uint8_t Horizontal = 32;
constexpr std::uint8_t Vertical = 64;
} // namespace Pseudo

struct handle_styletag {};
struct prim_styletag {};

template <class Tag>
struct SelectorPartT;

constexpr std::uint8_t DirectFlag = 1;

// One element of a component's selector path.
template <>
struct SelectorPartT<prim_styletag> {
    unsigned short type = 0;
    unsigned short id = 0;
    unsigned short classes = 0;
    std::uint8_t pseudo = 0;
    std::uint8_t flags = 0;

    bool operator==(SelectorPartT const&) const = default;
};

using SelectorPath = std::vector<SelectorPartT<prim_styletag>>;

struct SelectorPathHash {
    std::size_t operator()(SelectorPath const& path) const noexcept;
};

// One part of a rule's selector: 0 handles match anything.
template <>
struct SelectorPartT<handle_styletag> {
    style_type_handle type;
    style_id_handle id;
    style_classset_handle classes;
    std::uint8_t pseudo = 0; // structural bits only
    std::uint8_t flags = 0;

    bool direct() const noexcept { return flags & DirectFlag; }
    bool match(SelectorPartT<prim_styletag> const& element) const;
    // The part's classes are a subset of the class set `classes`.
    bool match_class(unsigned short classes) const;
    // The same fields, owning nothing.
    SelectorPartT<prim_styletag> prim() const noexcept {
        return {type.handle(), id.handle(), classes.handle(), pseudo, flags};
    }
};

class Selector {
public:
    using Part = SelectorPartT<handle_styletag>;

    // Reads one selector; std::invalid_argument with the text when it has
    // no readable part.
    explicit Selector(std::string_view text);

    // Bits 0-23 specificity: ids << 16 | (classes and structural
    // pseudo-classes) << 8 | types. Bits 24-31 the state written on the
    // subject part.
    std::uint32_t priority() const noexcept { return priority_; }
    std::uint32_t specificity() const noexcept { return priority_ & 0xffffff; }
    std::uint8_t state() const noexcept { return std::uint8_t(priority_ >> 24); }
    std::vector<Part> const& parts() const noexcept { return parts_; }

    bool match(SelectorPath const& path) const;

    // Ascending by specificity, then by state.
    bool operator<(Selector const& o) const noexcept {
        return specificity() != o.specificity() ? specificity() < o.specificity() : state() < o.state();
    }

private:
    std::vector<Part> parts_;
    std::uint32_t priority_ = 0;
};

// The class handles of a class set, by its number.
style_classes const& classSetOf(unsigned short classes);

// Interns the names as one class set: ascending handle numbers, each once
// unless `keepRepeats`.
style_classset_handle internClasses(std::vector<std::string_view> const& names, bool keepRepeats,
                                    style_classes base = {});

} // namespace KRUi
