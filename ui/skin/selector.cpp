#include "ui/skin/selector.h"

#include "ui/skin/sheetscanner.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace KRUi {

namespace {

struct PseudoName {
    std::string_view name;
    std::uint8_t bit;
    bool counts;
};
constexpr PseudoName PseudoNames[] = {
    {"over", Pseudo::Over, false},
    {"active", Pseudo::Active, false},
    {"first-child", Pseudo::FirstChild, true},
    {"last-child", Pseudo::LastChild, true},
    {"bidirectional", Pseudo::Bidirectional, true},
    {"horizontal", Pseudo::Horizontal, true},
    {"vertical", Pseudo::Vertical, true},
};

} // namespace

std::size_t SelectorPathHash::operator()(SelectorPath const& path) const noexcept {
    std::uint64_t hash = 0;
    for (auto const& p : path)
        hash = hash * 31 + (std::uint64_t(p.type) << 48 | std::uint64_t(p.classes) << 32 | std::uint64_t(p.id) << 16 |
                            std::uint64_t(p.pseudo) << 1 | (p.flags & DirectFlag));
    return std::size_t(hash);
}

style_classes const& classSetOf(unsigned short classes) {
    static style_classes const empty;
    auto const& t = style_classset_handle::table();
    if (classes == 0 || classes > t.size() || t[classes - 1].uses == 0) return empty;
    return t[classes - 1].value;
}

style_classset_handle internClasses(std::vector<std::string_view> const& names, bool keepRepeats,
                                    style_classes base) {
    for (auto name : names) base.emplace_back(std::string(name));
    std::stable_sort(base.begin(), base.end(),
                     [](auto const& a, auto const& b) { return a.handle() < b.handle(); });
    if (!keepRepeats) base.erase(std::unique(base.begin(), base.end()), base.end());
    if (base.empty()) return {};
    return style_classset_handle(std::move(base));
}

bool SelectorPartT<handle_styletag>::match_class(unsigned short element) const {
    style_classes const& want = classes.value();
    style_classes const& have = classSetOf(element);
    auto e = have.begin();
    for (auto const& r : want) {
        while (e != have.end() && e->handle() < r.handle()) ++e;
        if (e == have.end() || e->handle() > r.handle()) return false;
    }
    return true;
}

bool SelectorPartT<handle_styletag>::match(SelectorPartT<prim_styletag> const& element) const {
    if (type && type.handle() != element.type) return false;
    if (classes && classes.handle() != element.classes && !match_class(element.classes)) return false;
    if (id && id.handle() != element.id) return false;
    return (element.pseudo & pseudo) == pseudo;
}

Selector::Selector(std::string_view text) {
    unsigned types = 0, ids = 0, classCount = 0;
    std::uint8_t state = 0;
    std::size_t pos = 0;
    while (true) {
        SheetScanner::SelectorPart const scanned = SheetScanner::scanSelectorPart(text, pos);
        if (scanned.end == pos) break;
        Part part;
        if (!scanned.type.empty() && scanned.type != "*") {
            part.type = style_type_handle(std::string(scanned.type));
            ++types;
        }
        if (!scanned.id.empty()) {
            part.id = style_id_handle(std::string(scanned.id));
            ++ids;
        }
        if (!scanned.classes.empty()) {
            auto const names = SheetScanner::split(scanned.classes, '.');
            classCount += unsigned(names.size());
            part.classes = internClasses(names, true);
        }
        state = 0;
        if (!scanned.pseudo.empty()) {
            for (auto name : SheetScanner::split(scanned.pseudo, ':')) {
                for (auto const& known : PseudoNames) {
                    if (name != known.name) continue;
                    if (known.counts) {
                        part.pseudo |= known.bit;
                        ++classCount;
                    } else {
                        state |= known.bit;
                    }
                }
            }
        }
        if (scanned.child || scanned.end == text.size()) part.flags |= DirectFlag;
        parts_.push_back(std::move(part));
        pos = scanned.end;
    }
    if (parts_.empty()) throw std::invalid_argument(std::string(text));
    parts_.back().flags |= DirectFlag;
    std::reverse(parts_.begin(), parts_.end());
    priority_ = ((ids * 65536 + classCount * 256 + types) & 0xffffff) | std::uint32_t(state) << 24;
}

// The parts run in chains: a part that may match any ancestor, then the
// parts written before "<" above it, which match the elements right above
// it one by one (the subject's chain starts at the component itself). A
// chain is placed at the innermost position where all of it matches: what
// lies above that position is the most any placement leaves to the chains
// further out, so no other placement can succeed where this one fails. The
// first part of a chain matching alone does not do: in "tabbedpane<pane
// label" the label's nearest pane need not be the page.
bool Selector::match(SelectorPath const& path) const {
    std::size_t next = path.size(); // the elements below `next` are left to the parts not placed
    std::size_t i = 0;
    while (i < parts_.size()) {
        std::size_t end = i + 1;
        while (end < parts_.size() && parts_[end].direct()) ++end;
        std::size_t const length = end - i;
        auto chainAt = [&](std::size_t at) {
            for (std::size_t k = 0; k < length; ++k)
                if (!parts_[i + k].match(path[at - k])) return false;
            return true;
        };
        if (next < length) return false;
        std::size_t at = next - 1;
        if (parts_[i].direct()) {
            if (!chainAt(at)) return false;
        } else {
            while (!chainAt(at)) {
                if (at == length - 1) return false;
                --at;
            }
        }
        next = at + 1 - length;
        i = end;
    }
    return true;
}

} // namespace KRUi
