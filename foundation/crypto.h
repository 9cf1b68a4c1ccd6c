#pragma once
// Digests: the library's own SHA-1 (FIPS 180) and the platform's digest
// transform for MD5, SHA-1 and SHA-256.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "platform/security/Security.h"

namespace KRLib {

class SHA1 {
public:
    SHA1();
    // Raises "illegal state" after the digest was finished or corrupted.
    void input(const void* bytes, std::size_t length);
    template <class It>
    void input(It first, It last) {
        const std::vector<std::uint8_t> b(first, last);
        input(b.data(), b.size());
    }
    // Finishes the digest on first use; "corrupted sha1" for a corrupted one.
    const std::uint32_t* begin();
    const std::uint32_t* end() { return begin() + 5; }
    std::array<std::uint8_t, 20> bytes();
    std::string str();

private:
    void processBlock();
    void pad();
    std::uint32_t state_[5];
    std::uint32_t lengthLow_ = 0, lengthHigh_ = 0; // in bits
    std::uint8_t block_[64] = {};
    int index_ = 0;
    bool finished_ = false;
    bool corrupted_ = false;
};

namespace Crypto {

// Shared by the digests; holds no settings.
class Context : public RefCountedT<> {};

class Hash {
public:
    enum Type { SHA1 = 0, SHA2_256 = 1, MD5 = 2 };
    Hash(Ref<Context> context, Type type);
    // Raises "Hash closed" once the digest has been computed.
    void process(const void* bytes, std::size_t length);
    // Computed on the first call from everything processed.
    const std::vector<std::uint8_t>& hash();

private:
    Ref<Context> context_;
    Ref<const __SecTransform, CFRelease> transform_;
    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> digest_;
    bool done_ = false;
};

} // namespace Crypto
} // namespace KRLib
