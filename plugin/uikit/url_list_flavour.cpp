/*
 * Converts URL lists to and from zero-terminated bytes and the platform's file list. Reading bytes
 * is lenient and leaves out what it cannot use, while a wrong flavour or value type throws. Both
 * file-list conversions pass the same flavour check before they touch the value.
 */
#include "plugin/uikit/url_list_flavour.h"

#include "foundation/file.h"
#include "foundation/filename.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ZEZuvu::Uix {

namespace {

[[noreturn]] void unsupportedUrlListFormat() { throw std::invalid_argument("Unsupported format"); }

void requireFileListFlavour(KRUi::DataFlavour const& other) {
    if (!(other == KRUi::DataFlavour::file_list())) unsupportedUrlListFormat();
}

} // namespace

URLListFlavour::URLListFlavour() : KRUi::DataFlavour(std::string(Name)) {}
URLListFlavour::~URLListFlavour() = default;

std::any URLListFlavour::unpack(KRUi::ByteRange bytes) const {
    value_type urls;
    std::uint8_t const* at = bytes.begin();
    std::uint8_t const* const end = bytes.end();
    while (at != end) {
        std::uint8_t const* const zero = std::find(at, end, std::uint8_t(0));
        // A tail without its zero byte was cut short: it is no URL.
        if (zero == end) break;
        // A lone zero byte becomes a default-constructed URL instead of being dropped, so the
        // entry keeps its place in the list.
        if (zero == at) {
            urls.emplace_back();
        } else {
            // The bytes come from any program: a piece that reads as no URL
            // is left out, and the list around it still arrives.
            try {
                urls.emplace_back(std::string(reinterpret_cast<char const*>(at), std::size_t(zero - at)));
            } catch (std::invalid_argument const&) {
            }
        }
        at = zero + 1;
    }
    return urls;
}

KRUi::Bytes URLListFlavour::pack(std::any const& value) const {
    auto const& urls = std::any_cast<value_type const&>(value);
    KRUi::Bytes out;
    for (auto const& url : urls) {
        out.insert(out.end(), url.str().begin(), url.str().end());
        // The last URL gets its zero too, because unpack discards a tail without one.
        out.push_back(0);
    }
    return out;
}

KRUi::FlavourSet URLListFlavour::convertibles() const { return {KRUi::DataFlavour::file_list()}; }

// The value must hold a vector of strings, otherwise the cast throws std::bad_any_cast.
std::any URLListFlavour::from(KRUi::DataFlavour const& other, std::any const& value) const {
    requireFileListFlavour(other);
    auto const& paths = std::any_cast<std::vector<std::string> const&>(value);
    value_type urls;
    urls.reserve(paths.size());
    for (auto const& path : paths) urls.emplace_back(KRLib::FS::Filename(KRLib::FS::File(path)));
    return urls;
}

// The result may be shorter than the list, even empty, so its indexes need not match those of the
// URLs.
std::any URLListFlavour::to(KRUi::DataFlavour const& other, std::any const& value) const {
    requireFileListFlavour(other);
    auto const& urls = std::any_cast<value_type const&>(value);
    std::vector<std::string> paths;
    for (auto const& url : urls)
        if (url.scheme() == "file") paths.push_back(KRLib::FS::Filename(url).path());
    return paths;
}

namespace {
URLListFlavour const the_url_list_flavour;
} // namespace

// The header's extern declaration gives this reference external linkage; the object behind it is
// built during static initialisation.
URLListFlavour const& url_list_flavour = the_url_list_flavour;

} // namespace ZEZuvu::Uix
