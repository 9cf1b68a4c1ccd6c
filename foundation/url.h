#pragma once
// URLs: the text and its nine parts, building from parts with a fixed
// encoding, parent and child URLs, and percent-encoding stream adapters.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/enum.h"

namespace KRLib {

namespace IO { class InStream; }
namespace FS { class Filename; }

class URL {
public:
    enum class Part : std::uint8_t {
        Scheme = 0, User, Password, Host, Port, Path, Params, Query, Fragment
    };
    static constexpr std::size_t PartCount = 9;

    using PartIndex = enum_index<Part, Part::Scheme, Part::User, Part::Password, Part::Host, Part::Port,
                                 Part::Path, Part::Params, Part::Query, Part::Fragment>;
    // The parts, each present or absent, as raw (still encoded) views.
    using Parts = enum_map<PartIndex, std::string_view>;

    URL() = default;
    // Throws std::invalid_argument with the text when it does not parse.
    explicit URL(std::string text);
    explicit URL(std::string_view text) : URL(std::string(text)) {}
    explicit URL(const char* text) : URL(std::string(text)) {}
    explicit URL(const Parts& parts);
    // A relative name gives a URL of only a path; any other name a "file"
    // URL. A "%" in the name is written as "%25", so the name comes back
    // unchanged from the URL.
    explicit URL(const FS::Filename& name);

    URL(const URL& o);
    URL(URL&& o) noexcept;
    URL& operator=(const URL& o);
    URL& operator=(URL&& o) noexcept;

    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }
    const Parts& parts() const;
    std::string_view scheme() const { return part(Part::Scheme); }
    std::string_view host() const { return part(Part::Host); }
    std::string_view path() const { return part(Part::Path); }
    std::string_view params() const { return part(Part::Params); }
    std::string_view query() const { return part(Part::Query); }
    std::string_view ref() const { return part(Part::Fragment); }
    // The raw value of the parameter with exactly this name; empty when
    // absent.
    std::string_view param(std::string_view name) const;

    bool operator==(const URL& o) const { return text_ == o.text_; }
    bool operator!=(const URL& o) const { return text_ != o.text_; }
    bool operator<(const URL& o) const { return text_ < o.text_; }

    URL parent() const;
    // The name is a plain (not encoded) file name or relative path, as
    // URL(const FS::Filename&) takes it: its file name comes back unchanged.
    URL append(std::string_view name) const;
    URL append(const Parts& replacement) const;

    bool exists() const;
    std::unique_ptr<IO::InStream> input() const;

    static std::string build(const Parts& parts);

private:
    std::string_view part(Part p) const { return parts().value_or(p, std::string_view()); }
    void parse() const;
    // The parts of o over this copy of its text, as parse() would find them.
    void copyParts(const URL& o) const;

    std::string text_;
    mutable Parts parts_;
};

std::ostream& operator<<(std::ostream& out, const URL& url);

// Characters written to it arrive percent-encoded on the stream.
class URLEncoder {
public:
    explicit URLEncoder(std::ostream& out) : out_(out) {}
    std::ostream& stream() const { return out_; }
    static std::string encode(std::string_view text);
private:
    std::ostream& out_;
};
URLEncoder& operator<<(URLEncoder& e, char c);
URLEncoder& operator<<(URLEncoder& e, std::string_view text);

// Texts written to it arrive decoded on the stream. Bad escapes throw
// std::invalid_argument with the whole text.
class URLDecoder {
public:
    explicit URLDecoder(std::ostream& out) : out_(out) {}
    std::ostream& stream() const { return out_; }
    static std::string decode(std::string_view text);
private:
    std::ostream& out_;
};
URLDecoder& operator<<(URLDecoder& d, std::string_view text);

} // namespace KRLib
