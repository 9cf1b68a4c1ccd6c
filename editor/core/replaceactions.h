#pragma once
// Undo actions and helpers of the bank- and program-level commands: an
// action of two callbacks, unique names for new items, the neighbour that
// takes a deleted item's place, and the distinct rows or columns of a cell
// selection. Main thread only.
#include <cctype>
#include <cstdint>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "editor/core/editor.h"
#include "foundation/containers.h"
#include "sampler/performance.h"

namespace ZEZuvu {

namespace buildname_detail {

// Where the digits of a trailing " (N)" start, when the whole name is any
// text, a white-space character, "(", decimal digits and ")".
inline std::size_t counterAt(const std::string& name) {
    const std::size_t n = name.size();
    if (n < 4 || name[n - 1] != ')') return std::string::npos;
    std::size_t i = n - 1;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
    if (i == n - 1 || i < 2 || name[i - 1] != '(') return std::string::npos;
    if (!std::isspace(static_cast<unsigned char>(name[i - 2]))) return std::string::npos;
    return i;
}

// The decimal digits plus one, however long.
inline std::string increment(std::string digits) {
    std::size_t i = digits.size();
    while (i > 0) {
        --i;
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0) digits.insert(digits.begin(), '1');
    }
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

} // namespace buildname_detail

// The first name, from the base on, that no item of [first, last) has:
// the base, else the base with " (1)", counting that number up while the
// name is taken. Names compare byte for byte.
template <class It, class Getter>
std::string BuildName(const std::string& base, It first, It last, Getter name_of) {
    std::string name = base;
    for (;;) {
        bool taken = false;
        for (It it = first; it != last && !taken; ++it) taken = std::string(name_of(*it)) == name;
        if (!taken) return name;
        const std::size_t at = buildname_detail::counterAt(name);
        if (at == std::string::npos) {
            name = base + " (1)";
        } else {
            const std::size_t close = name.size() - 1;
            name = name.substr(0, at) + buildname_detail::increment(name.substr(at, close - at)) + ")";
        }
    }
}

} // namespace ZEZuvu

namespace QX::Ui {

// An action made of two callbacks; either may be empty.
class LambdaAction : public Editor::Action {
public:
    using Function = std::function<void()>;
    LambdaAction(std::string name, Editor::State state, bool notifying, Function apply, Function undo)
        : name_(std::move(name)), state_(state), notifying_(notifying), apply_(std::move(apply)),
          undo_(std::move(undo)) {}

    void apply() override {
        if (apply_) apply_();
    }
    void undo() override {
        if (undo_) undo_();
    }
    std::string name() const override { return name_; }
    void notify(Editor& editor) const override {
        if (notifying_) editor.notify(state_, Editor::EditChange);
    }

private:
    std::string name_;
    Editor::State state_;
    bool notifying_;
    Function apply_, undo_;
};

// The neighbour that takes the place of an item that goes away: the next
// one when it is the first, else the previous one; `last` when it is not
// in the list or has no neighbour.
template <class It, class T>
It replacement_iterator(It first, It last, const T& item) {
    for (It it = first; it != last; ++it) {
        if (*it != item) continue;
        if (it == first) return std::next(it);
        return std::prev(it);
    }
    return last;
}

// The distinct columns (x) or rows (y) of cell positions, smallest first.
class MatrixOffsets : public std::set<std::uint8_t> {
public:
    using Cell = KRLib::point<std::uint8_t>;
    template <class It>
    MatrixOffsets(It first, It last, std::uint8_t Cell::*coordinate) {
        for (; first != last; ++first) insert((*first).*coordinate);
    }
};

} // namespace QX::Ui
