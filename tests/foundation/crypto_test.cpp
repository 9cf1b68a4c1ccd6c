/*
 * Compares the project's digests and UUIDs with independent answers: published digests, the
 * coreutils programs, CoreFoundation and Python. Two SHA-1 paths are covered, the SHA1 class and
 * the platform hash behind Crypto::Hash, and both must agree with the same tool. Digest objects
 * are fed first and read once, and the tests pin down what happens to input that comes later.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "foundation/coresupport.h"
#include "foundation/crypto.h"
#include "foundation/uuid.h"
#include "tests/support/testenv.h"

namespace {

// Lowercase with the high half of each byte first, the form the command-line tools print, so
// results compare as text.
std::string hex(const std::vector<std::uint8_t>& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (auto x : b) { s += d[x >> 4]; s += d[x & 15]; }
    return s;
}

// The message goes in as one piece; str finishes the digest and gives it as hex text.
std::string sha1(const std::string& text) {
    KRLib::SHA1 d;
    d.input(text.data(), text.size());
    return d.str();
}

std::string platformHash(KRLib::Crypto::Hash::Type type, const std::string& text) {
    KRLib::Crypto::Hash h(KRLib::make_ref<KRLib::Crypto::Context>(), type);
    h.process(text.data(), text.size());
    return hex(h.hash());
}

// A first word of a tool's output line.
std::string toolDigest(const char* tool, const std::filesystem::path& file) {
    std::string out;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_EQ(qxtest::runCommand({tool, file.string()}, &out), 0);
    // The tool prints the digest, blanks and the file name; only what precedes the first blank is
    // kept.
    return out.substr(0, out.find(' '));
}

} // namespace

TEST(SHA1, GivesTheFips180Digests) {
    EXPECT_EQ(sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 56 bytes long: with the marker byte and the 8-byte length it needs 65, so the padding spills
    // into a second 64-byte block.
    EXPECT_EQ(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(SHA1, InputAfterTheDigestCorruptsIt) {
    KRLib::SHA1 d;
    d.input("x", 1);
    // Reading the digest finishes the object.
    d.bytes();
    try {
        d.input("y", 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "illegal state");
    }
    try {
        // The refused input has spoiled the object for good: even a restart now fails, with a
        // different message from the first.
        d.begin();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "corrupted sha1");
    }
}

// Outside reference: sha1sum, md5sum and sha256sum over the same files.
TEST(Digests, EqualTheCoreutilsTools) {
    qxtest::TempDir dir;
    std::string big;
    // 7 and 256 share no factor, so the data runs through every byte value, zero included.
    for (int i = 0; i < 100000; ++i) big += char(i * 7 + (i >> 8));
    // 55 bytes are the most that fit one block with padding (55 + 1 + 8 = 64); 64 bytes fill a
    // block exactly and push the padding into the next.
    const std::string cases[] = {"", "a", std::string(55, 'b'), std::string(64, 'c'), big};
    for (const auto& text : cases) {
        qxtest::writeFile(dir / "in.bin", text);
        EXPECT_EQ(sha1(text), toolDigest("sha1sum", dir / "in.bin"));
        EXPECT_EQ(platformHash(KRLib::Crypto::Hash::SHA1, text), toolDigest("sha1sum", dir / "in.bin"));
        EXPECT_EQ(platformHash(KRLib::Crypto::Hash::MD5, text), toolDigest("md5sum", dir / "in.bin"));
        EXPECT_EQ(platformHash(KRLib::Crypto::Hash::SHA2_256, text), toolDigest("sha256sum", dir / "in.bin"));
    }
}

TEST(CryptoHash, IsClosedOnceComputed) {
    KRLib::Crypto::Hash h(KRLib::make_ref<KRLib::Crypto::Context>(), KRLib::Crypto::Hash::MD5);
    h.process("ab", 2);
    h.process("c", 1);
    const auto first = h.hash();
    // Two calls with "ab" and "c" must give the digest of "abc": piece boundaries have no effect.
    EXPECT_EQ(hex(first), "900150983cd24fb0d6963f7d28e17f72");
    // Asking again returns the same result; only further input is refused.
    EXPECT_EQ(h.hash(), first);
    try {
        h.process("d", 1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Hash closed");
    }
}

TEST(UUID, PrintsAndParsesItsTextForm) {
    std::array<std::uint8_t, 16> b;
    for (int i = 0; i < 16; ++i) b[std::size_t(i)] = std::uint8_t(i);
    const KRLib::UUID u(b);
    EXPECT_EQ(u.str(), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(KRLib::UUID(u.str()), u);
    // Uppercase digits are read too, though output is lowercase.
    EXPECT_EQ(KRLib::UUID("00010203-0405-0607-0809-0A0B0C0D0E0F"), u);
    try {
        KRLib::UUID("no uuid");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Could not parse UUID string: no uuid");
    }
    const KRLib::UUID r1, r2;
    EXPECT_NE(r1, r2);
    // Index 14 follows 8 + 1 + 4 + 1 characters and holds the version digit; 4 marks a random
    // UUID.
    EXPECT_EQ(r1.str()[14], '4');
}

// Text the reader takes in place and text it hands on must read as the
// platform reads it, and what either refuses stays refused.
TEST(UUID, ReadsEveryTextAsThePlatformDoes) {
    // No expected results are listed, since the platform decides each one. The refusals to look
    // for include a wrong length, misplaced or replaced dashes, and characters next to the hex
    // ranges in ASCII: "g" after "f", "@" before "A", the backquote before "a".
    const std::string cases[] = {
        "00010203-0405-0607-0809-0a0b0c0d0e0f", "FFFFFFFF-ABCD-EFab-cdef-0123456789AB",
        "00000000-0000-0000-0000-000000000000", "00010203-0405-0607-0809-0a0b0c0d0e0",
        "00010203-0405-0607-0809-0a0b0c0d0e0f0", "000102030-405-0607-0809-0a0b0c0d0e0f",
        "00010203-0405-0607-0809_0a0b0c0d0e0f", "0001020g-0405-0607-0809-0a0b0c0d0e0f",
        "00010203-0405-0607-0809-0a0b0c0d0e0@", "00010203-0405-0607-0809-0a0b0c0d0e0`",
        "00010203-0405-0607-0809-0a0b0c0d0e-f", "{00010203-0405-0607-0809-0a0b0c0d0e0f}",
        "0001020\xc3\xa9-0405-0607-0809-0a0b0c0d0e0f", "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        KRLib::Ref<const __CFString, KRLib::CFRelease> s(
            CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()), CFIndex(text.size()),
                                    kCFStringEncodingUTF8, false));
        // Guards against a null string, which must not be passed on to the parser; it then counts
        // as refused.
        KRLib::Ref<const __CFUUID, KRLib::CFRelease> platform(s ? CFUUIDCreateFromString(nullptr, s.get()) : nullptr);
        // Stays empty if the constructor throws, so acceptance can be compared on the next lines.
        std::optional<KRLib::UUID> ours;
        try {
            ours.emplace(text);
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), "Could not parse UUID string: " + text);
        }
        // Both must accept or both refuse. It has to be an ASSERT, because the code below uses the
        // platform's result.
        ASSERT_EQ(ours.has_value(), bool(platform));
        if (!ours) continue;
        const CFUUIDBytes b = CFUUIDGetUUIDBytes(platform.get());
        EXPECT_EQ(std::memcmp(ours->bytes().data(), &b, 16), 0);
    }
}

// Outside reference: Python's uuid built from the same digest.
TEST(UUID, NameBasedFormsEqualPythonsUuidFromTheSameDigest) {
    const std::string name = "Quillo program 3 group 7";
    const std::vector<std::uint8_t> bytes(name.begin(), name.end());
    const auto v5 = KRLib::UUID::make_v5_name_uuid(bytes);
    const auto v3 = KRLib::UUID::make_v3_name_uuid(bytes);
    EXPECT_EQ(v5, KRLib::UUID::make_v5_name_uuid(bytes));
    EXPECT_EQ(v5.str()[14], '5');
    // Index 19 opens the fourth group; its top two bits are fixed to 10, which leaves 8, 9, a or
    // b.
    EXPECT_NE(std::string("89ab").find(v5.str()[19]), std::string::npos);
    EXPECT_EQ(v3.str()[14], '3');
    std::string out;
    // SHA-1 gives 20 bytes, of which the first 16 are used, while MD5 gives exactly 16. Python
    // then sets the version and variant bits. The digest is over the name alone, with no namespace
    // in front.
    ASSERT_EQ(qxtest::runCommand({"python3", "-c",
                                  "import hashlib,uuid,sys\n"
                                  "n=sys.argv[1].encode()\n"
                                  "print(uuid.UUID(bytes=hashlib.sha1(n).digest()[:16], version=5))\n"
                                  "print(uuid.UUID(bytes=hashlib.md5(n).digest(), version=3))\n",
                                  name},
                                 &out),
              0);
    EXPECT_EQ(out, v5.str() + "\n" + v3.str() + "\n");
}

TEST(SimpleName, KeepsTheLastComponent) {
    EXPECT_EQ(KRLib::SimpleName("Filter::Cutoff").str(), "Cutoff");
    // Without a separator the whole name is the last component.
    EXPECT_EQ(KRLib::SimpleName("Cutoff").str(), "Cutoff");
}
