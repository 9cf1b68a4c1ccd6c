/*
 * Hands out one shared sRGB colour space and turns bytes meant as UTF-8 into UTF-16 that can be
 * shown whatever they hold. The decoder walks the bytes once, one sequence at a time; malformed
 * input costs a replacement character instead of an error, so the result is empty just when the
 * input is.
 */
#include "ui/macos/conversions.h"

namespace KRUi {

namespace {
// Made when the library loads, released when it unloads.
KRLib::Ref<CGColorSpace, KRLib::CFRelease> const convColorSpace(CGColorSpaceCreateWithName(kCGColorSpaceSRGB));
} // namespace

CGColorSpaceRef genericMacColorSpace() { return convColorSpace.get(); }

std::u16string shownUtf16(std::string_view utf8) {
    constexpr char16_t Replacement = 0xFFFD;
    std::u16string out;
    // No sequence yields more units than it has bytes (four bytes give two), so one reservation is
    // enough.
    out.reserve(utf8.size());
    std::size_t const n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        auto const b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte,
        // which rules out overlong forms, surrogates and code points past
        // U+10FFFF.
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        // The narrowed range holds for the second byte alone. A byte that does not fit stays
        // unread: E9 20 gives U+FFFD, then the space.
        for (; k < length && i + k < n; ++k) {
            auto const next = static_cast<unsigned char>(utf8[i + k]);
            if (next < lo || next > hi) break;
            lo = 0x80;
            hi = 0xBF;
            c = c << 6 | (next & 0x3F);
        }
        i += k;
        if (k < length) {
            out.push_back(Replacement);
        } else if (c < 0x10000) {
            out.push_back(char16_t(c));
        } else {
            // Surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

} // namespace KRUi
