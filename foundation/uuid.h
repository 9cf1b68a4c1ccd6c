#pragma once
// UUIDs: identities of model items. Random ones for new items, parsed ones
// for items read from documents, and name-based ones (version 5 with SHA-1,
// version 3 with MD5) for items of old documents.
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace KRLib {

class SHA1;

class UUID {
public:
    // A new random (version 4) UUID.
    UUID();
    // The 8-4-4-4-12 hexadecimal form; invalid_argument
    // "Could not parse UUID string: " and the text otherwise.
    explicit UUID(std::string_view text);
    explicit UUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    // The version-5 steps applied to a finished digest.
    explicit UUID(SHA1& digest);

    // Lower-case, 36 characters.
    std::string str() const;
    const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }

    static UUID make_v5_name_uuid(const std::uint8_t* first, const std::uint8_t* last);
    static UUID make_v5_name_uuid(const std::vector<std::uint8_t>& bytes) {
        return make_v5_name_uuid(bytes.data(), bytes.data() + bytes.size());
    }
    static UUID make_v3_name_uuid(const std::uint8_t* first, const std::uint8_t* last);
    static UUID make_v3_name_uuid(const std::vector<std::uint8_t>& bytes) {
        return make_v3_name_uuid(bytes.data(), bytes.data() + bytes.size());
    }

    auto operator<=>(const UUID&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

std::ostream& operator<<(std::ostream& out, const UUID& uuid);

// The last component of a qualified name ("Filter::Cutoff" gives "Cutoff").
class SimpleName {
public:
    explicit SimpleName(std::string_view text);
    const std::string& str() const noexcept { return text_; }
    operator const std::string&() const noexcept { return text_; }

private:
    std::string text_;
};

} // namespace KRLib
