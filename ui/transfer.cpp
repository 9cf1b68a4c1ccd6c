/*
 * Keeps sets of data formats and answers which of them a piece of clipboard or drag content
 * offers. A reader checks `supports` or `available` before `data`, which throws for a format not
 * offered. The base format's conversions throw unless a subclass overrides them. Sets hold
 * references, so a format must outlive the sets that list it.
 */
#include "ui/transfer.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace KRUi {

FlavourSet::FlavourSet(std::initializer_list<std::reference_wrapper<DataFlavour const>> flavours) {
    for (DataFlavour const& f : flavours) insert(f);
}

std::ostream& operator<<(std::ostream& out, Transfer t) {
    switch (t) {
    case Transfer::None: return out << "none";
    case Transfer::Copy: return out << "copy";
    case Transfer::Move: return out << "move";
    case Transfer::Link: return out << "link";
    }
    return out << "Transfer " << int(t);
}

bool FlavourSet::insert(DataFlavour const& f) {
    // Equality is by name: a second object of the same name is refused and the first reference
    // stays.
    if (contains(f)) return false;
    flavours_.emplace_back(f);
    return true;
}

void FlavourSet::insert(FlavourSet const& other) {
    // Adding {html, url} to {text, html} gives text, html, url.
    for (DataFlavour const& f : other) insert(f);
}

bool FlavourSet::contains(DataFlavour const& f) const {
    return std::any_of(flavours_.begin(), flavours_.end(), [&](DataFlavour const& g) { return g == f; });
}

std::vector<std::string> FlavourSet::names() const {
    std::vector<std::string> out;
    for (DataFlavour const& f : flavours_) out.push_back(f.name());
    return out;
}

std::any DataFlavour::unpack(ByteRange) const { throw std::invalid_argument("Cannot unpack data"); }
Bytes DataFlavour::pack(std::any const&) const { throw std::invalid_argument("Cannot pack data"); }
std::any DataFlavour::from(DataFlavour const&, std::any const&) const { throw std::invalid_argument("from"); }
std::any DataFlavour::to(DataFlavour const&, std::any const&) const { throw std::invalid_argument("to"); }

void throw_unsupported_flavour() { throw std::invalid_argument("Unsupported flavour"); }

std::any TextSelection::data(DataFlavour const& f) const {
    if (f == DataFlavour::text()) return text_;
    // The constructor used decides, not the content: an empty HTML string passed in is still
    // offered.
    if (hasHtml_ && f == DataFlavour::html()) return html_;
    throw_unsupported_flavour();
}

FlavourSet TextSelection::available() const {
    if (hasHtml_) return {DataFlavour::text(), DataFlavour::html()};
    return {DataFlavour::text()};
}

std::any ProxyTransferable::data(DataFlavour const& f) const {
    // The order of the parts is their priority: the first that supports the flavour answers, and
    // later ones are not asked.
    for (auto const& p : parts_)
        if (p->supports(f)) return p->data(f);
    throw_unsupported_flavour();
}

FlavourSet ProxyTransferable::available() const {
    FlavourSet out;
    for (auto const& p : parts_) out.insert(p->available());
    return out;
}

bool ProxyTransferable::supports(DataFlavour const& f) const {
    return std::any_of(parts_.begin(), parts_.end(), [&](auto const& p) { return p->supports(f); });
}

} // namespace KRUi
