#pragma once
// Measurements of texts in one font, kept for the thread that made the font.
// Editors measure the same names, values and captions again on every
// layout, and paint them again on every paint, and laying a text out costs
// far more than looking it up. The cache belongs to its font, so a new font
// starts with none; it holds a bounded number of texts and starts afresh
// when full. A key may carry more than the text (the box it is laid out in).
#include "ui/geometry.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace KRUi {

template <class Value>
class TextCache {
public:
    static constexpr std::size_t kCapacity = 2048;

    // The measurement of `text`, measured by `measure` when not kept; other
    // threads than the owner's always measure.
    template <class Measure>
    Value get(std::string_view text, Measure&& measure) {
        if (std::this_thread::get_id() != owner_) return measure();
        if (auto const it = sizes_.find(text); it != sizes_.end()) return it->second;
        Value p = measure();
        if (sizes_.size() >= kCapacity) sizes_.clear();
        sizes_.emplace(std::string(text), p);
        return p;
    }

    std::size_t size() const { return sizes_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::thread::id owner_ = std::this_thread::get_id();
    std::unordered_map<std::string, Value, Hash, std::equal_to<>> sizes_;
};

using MeasureCache = TextCache<Point>;

} // namespace KRUi
