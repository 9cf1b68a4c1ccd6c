#pragma once
// The sizes of texts laid out before, by their characters, font and width:
// an editor measures the same labels and values again and again as its
// views lay out, and laying a text out (shaping, break iterators) costs
// far more than finding it here. Only texts of one font and no other
// attribute are kept, in fonts of files, which live as long as the process.
#include "platform/coretext/ct_impl.h"

#include <optional>

namespace ct {

struct TextSize {
    CGSize size;
    CFRange fit;
};

class TextSizes {
public:
    // The key of a text in `range` laid out within `width`; none when the
    // text is not one kept.
    struct Key;
    static std::optional<Key> keyOf(AttributedString const& s, CFRange range, double width);

    static std::optional<TextSize> find(Key const& key);
    static void keep(Key key, TextSize size);
};

struct TextSizes::Key {
    std::vector<UniChar> chars;
    Face const* face;
    CGFloat fontSize;
    CFRange range;
    double width;
    bool operator==(Key const& o) const {
        return face == o.face && fontSize == o.fontSize && range.location == o.range.location &&
               range.length == o.range.length && width == o.width && chars == o.chars;
    }
};

} // namespace ct
