/*
 * Makes, parses and prints 16-byte UUIDs, and cuts qualified names down to their last part. Random
 * values and unusual text forms go through Core Foundation, while the usual form is parsed in
 * place. Name-based values are hashes of the caller's bytes that pass through stamp, so equal
 * input gives an equal UUID.
 */
#include "foundation/uuid.h"

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "foundation/coresupport.h"
#include "foundation/crypto.h"

namespace KRLib {
namespace {

std::array<std::uint8_t, 16> bytesOf(CFUUIDRef uuid) {
    const CFUUIDBytes b = CFUUIDGetUUIDBytes(uuid);
    std::array<std::uint8_t, 16> out;
    std::memcpy(out.data(), &b, 16);
    return out;
}

// The usual text form, 8-4-4-4-12 hex digits in either case, read in place:
// documents name thousands of UUIDs, and a string made for the platform's
// reader costs some forty times the reading. Nothing for another form.
std::optional<std::array<std::uint8_t, 16>> canonical(std::string_view text) noexcept {
    if (text.size() != 36) return std::nullopt;
    // Setting bit 0x20 folds upper case to lower, 'A' (0x41) to 'a' (0x61); -1 marks a character
    // that is not a digit.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = char(c | 0x20);
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::array<std::uint8_t, 16> out;
    std::size_t k = 0;
    // Each step reads two digits, after passing a dash where one must stand. The four dashes shift
    // the index so that the last pair is at 34 and 35, and exactly 16 bytes are filled.
    for (std::size_t i = 0; i < 36; i += 2) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
        }
        const int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[k++] = std::uint8_t(hi << 4 | lo);
    }
    return out;
}

// `digest` must hold at least 16 bytes; of SHA-1's 20 the last four are dropped. `version` is
// already in the high half of its byte: with 0x50, a byte 6 of 0xAB becomes 0x5B. Byte 8 gets the
// variant bits 10, so 0xFF becomes 0xBF.
UUID stamp(const std::uint8_t* digest, std::uint8_t version) {
    std::array<std::uint8_t, 16> b;
    std::memcpy(b.data(), digest, 16);
    b[6] = std::uint8_t((b[6] & 0x0F) | version);
    b[8] = std::uint8_t((b[8] & 0x3F) | 0x80);
    return UUID(b);
}

} // namespace

UUID::UUID() {
    Ref<const __CFUUID, CFRelease> u(CFUUIDCreate(nullptr));
    if (!u) throw std::bad_alloc();
    bytes_ = bytesOf(u.get());
}

UUID::UUID(std::string_view text) {
    if (auto bytes = canonical(text)) {
        bytes_ = *bytes;
        return;
    }
    // Any other form is left to the platform's reader, and only its refusal makes the text
    // invalid.
    auto s = makeCFString(text);
    Ref<const __CFUUID, CFRelease> u(CFUUIDCreateFromString(nullptr, s.get()));
    if (!u) throw std::invalid_argument("Could not parse UUID string: " + std::string(text));
    bytes_ = bytesOf(u.get());
}

UUID::UUID(SHA1& digest) : UUID(stamp(digest.bytes().data(), 0x50)) {}

std::string UUID::str() const {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text offsets 8, 13, 18 and 23, where
        // canonical expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[bytes_[i] >> 4];
        s += digits[bytes_[i] & 15];
    }
    return s;
}

// No namespace is added: a caller who wants one puts its bytes at the front of the range.
UUID UUID::make_v5_name_uuid(const std::uint8_t* first, const std::uint8_t* last) {
    SHA1 digest;
    digest.input(first, std::size_t(last - first));
    return UUID(digest);
}

UUID UUID::make_v3_name_uuid(const std::uint8_t* first, const std::uint8_t* last) {
    Crypto::Hash md5(make_ref<Crypto::Context>(), Crypto::Hash::MD5);
    md5.process(first, std::size_t(last - first));
    return stamp(md5.hash().data(), 0x30);
}

std::ostream& operator<<(std::ostream& out, const UUID& uuid) { return out << uuid.str(); }

SimpleName::SimpleName(std::string_view text) {
    const auto colon = text.rfind(':');
    // Cuts after the last colon, single or double. Text without a colon is kept whole, and a colon
    // at the end gives an empty name.
    text_ = std::string(colon == std::string_view::npos ? text : text.substr(colon + 1));
}

} // namespace KRLib
