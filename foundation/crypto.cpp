#include "foundation/crypto.h"

#include <cstring>
#include <stdexcept>

#include "foundation/coresupport.h"

namespace KRLib {
namespace {
std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
} // namespace

SHA1::SHA1() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void SHA1::input(const void* bytes, std::size_t length) {
    if (finished_ || corrupted_) {
        corrupted_ = true;
        throw std::runtime_error("illegal state");
    }
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length && !corrupted_; ++i) {
        block_[index_++] = p[i];
        lengthLow_ += 8;
        if (lengthLow_ == 0 && ++lengthHigh_ == 0) corrupted_ = true; // longer than 2^64 - 1 bits
        if (index_ == 64) processBlock();
    }
}

void SHA1::processBlock() {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = std::uint32_t(block_[t * 4]) << 24 | std::uint32_t(block_[t * 4 + 1]) << 16 |
               std::uint32_t(block_[t * 4 + 2]) << 8 | block_[t * 4 + 3];
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) { f = (b & c) | (~b & d); k = 0x5A827999u; }
        else if (t < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1u; }
        else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDCu; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6u; }
        const std::uint32_t temp = rotl(a, 5) + f + e + w[t] + k;
        e = d; d = c; c = rotl(b, 30); b = a; a = temp;
    }
    state_[0] += a; state_[1] += b; state_[2] += c; state_[3] += d; state_[4] += e;
    index_ = 0;
}

void SHA1::pad() {
    block_[index_++] = 0x80;
    if (index_ > 56) {
        while (index_ < 64) block_[index_++] = 0;
        processBlock();
    }
    while (index_ < 56) block_[index_++] = 0;
    for (int i = 0; i < 4; ++i) block_[56 + i] = std::uint8_t(lengthHigh_ >> (24 - 8 * i));
    for (int i = 0; i < 4; ++i) block_[60 + i] = std::uint8_t(lengthLow_ >> (24 - 8 * i));
    processBlock();
    std::memset(block_, 0, sizeof block_);
}

const std::uint32_t* SHA1::begin() {
    if (corrupted_) throw std::runtime_error("corrupted sha1");
    if (!finished_) {
        pad();
        finished_ = true;
    }
    return state_;
}

std::array<std::uint8_t, 20> SHA1::bytes() {
    const std::uint32_t* s = begin();
    std::array<std::uint8_t, 20> out;
    for (int i = 0; i < 20; ++i) out[std::size_t(i)] = std::uint8_t(s[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::string SHA1::str() {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes()) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

namespace Crypto {

Hash::Hash(Ref<Context> context, Type type) : context_(std::move(context)) {
    CFError error;
    CFTypeRef kind = type == SHA1 ? kSecDigestSHA1 : type == SHA2_256 ? kSecDigestSHA2 : kSecDigestMD5;
    transform_.reset(SecDigestTransformCreate(kind, type == SHA2_256 ? 256 : 0, &error));
    error.check();
    if (!transform_) throw MacOSException(errSecParam);
}

void Hash::process(const void* bytes, std::size_t length) {
    if (done_) throw std::runtime_error("Hash closed");
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    input_.insert(input_.end(), p, p + length);
}

const std::vector<std::uint8_t>& Hash::hash() {
    if (done_) return digest_;
    CFData data(input_);
    {
        CFError error;
        SecTransformSetAttribute(transform_.get(), kSecTransformInputAttributeName, data.get(), &error);
        error.check();
    }
    CFError error;
    CFData digest(static_cast<CFDataRef>(SecTransformExecute(transform_.get(), &error)));
    error.check();
    transform_.reset();
    digest_ = digest.copy();
    done_ = true;
    input_.clear();
    return digest_;
}

} // namespace Crypto
} // namespace KRLib
