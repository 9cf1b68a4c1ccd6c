/*
 * Remembers the measured sizes of texts set in a single font, in one shared table behind a mutex.
 * A caller gets a key from keyOf, tries find, and after a miss measures the text and passes the
 * result to keep. Texts that get no key bypass the table.
 */
#include "platform/coretext/textsizes.h"

#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace ct {

namespace {

// Past this many texts the sizes start again: a window's texts are a few
// hundred, a long list's values many more, seen once.
constexpr std::size_t MostSizes = 4096;

struct KeyHash {
    std::size_t operator()(TextSizes::Key const& k) const noexcept {
        std::size_t h = std::hash<std::u16string_view>{}(
            std::u16string_view(reinterpret_cast<char16_t const*>(k.chars.data()), k.chars.size()));
        for (std::size_t v : {std::hash<Face const*>{}(k.face), std::hash<double>{}(k.fontSize),
                              std::hash<CFIndex>{}(k.range.location), std::hash<CFIndex>{}(k.range.length),
                              std::hash<double>{}(k.width)})
            h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

struct Sizes {
    std::mutex mutex;
    std::unordered_map<TextSizes::Key, TextSize, KeyHash> sizes;
};

// Never destroyed, so the table can still be used while other static objects are torn down at
// exit.
Sizes& textSizes() {
    static auto* sizes = new Sizes;
    return *sizes;
}

} // namespace

std::optional<TextSizes::Key> TextSizes::keyOf(AttributedString const& s, CFRange range, double width) {
    Font const* font = nullptr;
    for (AttributedString::AttributeRun const& run : s.runs) {
        // The font must be the only attribute: the key has no place for others, such as a
        // paragraph style.
        if (CFDictionaryGetCount(run.attributes) != 1) return std::nullopt;
        auto const* f = cf::as<Font>(static_cast<CTFontRef>(CFDictionaryGetValue(run.attributes, kCTFontAttributeName)));
        if (!f || f->face->path.empty() || (font && f != font)) return std::nullopt;
        font = f;
    }
    if (!font) return std::nullopt;
    return Key{s.chars, font->face, font->size, range, width};
}

std::optional<TextSize> TextSizes::find(Key const& key) {
    Sizes& all = textSizes();
    std::lock_guard lock(all.mutex);
    auto it = all.sizes.find(key);
    if (it == all.sizes.end()) return std::nullopt;
    // Returned by value, so the result stays good after the lock is released.
    return it->second;
}

void TextSizes::keep(Key key, TextSize size) {
    Sizes& all = textSizes();
    std::lock_guard lock(all.mutex);
    if (all.sizes.size() >= MostSizes) all.sizes.clear();
    // If another thread has stored the same key meanwhile, its entry stays.
    all.sizes.emplace(std::move(key), size);
}

} // namespace ct
