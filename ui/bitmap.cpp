/*
 * Wraps a decoded image in a shared implementation object and chooses which resolution variant of
 * a file gets decoded. Size, scale and drawing are handed straight on, so bitmaps made over one
 * implementation show the same image. For a display-aware load the name is searched for a marker,
 * candidates are tried from the sharpest down, and the chosen URL goes to the decoder together
 * with its scale.
 */
#include "ui/bitmap.h"

#include "foundation/url.h"
#include "ui/graphics.h"
#include "ui/macos/bitmapimpl.h"
#include "ui/macos/screen.h"

#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace KRUi {

Bitmap::Bitmap(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Bitmap::Bitmap(KRLib::URL const& url, unsigned scale) : impl_(std::make_shared<Impl>(url, scale)) {}

Bitmap::Bitmap(KRLib::IO::InStream& in, unsigned scale) : impl_(std::make_shared<Impl>(in, scale)) {}

Bitmap::~Bitmap() = default;

Point Bitmap::size() const { return impl_->size(); }

unsigned Bitmap::scale() const { return impl_->scale(); }

void Bitmap::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    paint(g, r, frame, pc, Rect(0, 0, r.width(), r.height()));
}

void Bitmap::paint(Graphics& g, Rect const& area, int, PsuedoClass, Rect const& source) const {
    g.drawBitmap(this, area, source);
}

namespace {

bool bitmapWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The marker of a whole text matching ".+@(\?|\d+)x(?:\.\w+)?": where the
// group starts and ends, or nothing.
struct BitmapMarker {
    std::size_t at, groupBegin, groupEnd, after; // after: the character after the 'x'
};

// The scan runs backwards and ends at index 1, so at least one character precedes the at sign; an
// empty text skips the loop.
std::optional<BitmapMarker> bitmapMarker(std::string const& s) {
    // The stem is greedy: the last at sign that lets the rest match.
    for (std::size_t at = s.size(); at-- > 1;) {
        if (s[at] != '@') continue;
        std::size_t i = at + 1, g0 = i;
        if (i < s.size() && s[i] == '?') {
            ++i;
        } else {
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i == g0) continue;
        }
        std::size_t const g1 = i;
        if (i >= s.size() || s[i] != 'x') continue;
        std::size_t const after = ++i;
        if (i < s.size()) {
            if (s[i] != '.') continue;
            std::size_t j = i + 1;
            while (j < s.size() && bitmapWordChar(s[j])) ++j;
            if (j == i + 1 || j != s.size()) continue;
        }
        return BitmapMarker{at, g0, g1, after};
    }
    return std::nullopt;
}

} // namespace

DpiAwareBitmap::Variant DpiAwareBitmap::choose(std::string const& url, double screenScale,
                                               std::function<bool(std::string const&)> const& exists) {
    std::string const text = KRLib::URLDecoder::decode(url);
    auto const m = bitmapMarker(text);
    if (!m) return {url, 1};
    std::string const group = text.substr(m->groupBegin, m->groupEnd - m->groupBegin);
    long long const t = static_cast<long long>(std::ceil(screenScale));
    long long const n = group == "?" ? INT_MAX : std::stoi(group);
    for (long long u = std::min(t, n); u >= 1; --u) {
        std::string const candidate = u == 1 ? text.substr(0, m->at) + text.substr(m->after)
                                             : text.substr(0, m->groupBegin) + std::to_string(u) + text.substr(m->groupEnd);
        if (exists(candidate)) return {candidate, unsigned(u)};
    }
    // The fallback is the URL as given, not its decoded text.
    return {url, 1};
}

std::shared_ptr<Bitmap::Impl> DpiAwareBitmap::load(KRLib::URL const& url) {
    Variant const v = choose(url.str(), dipScale().x, [](std::string const& candidate) {
        try {
            return KRLib::URL(candidate).exists();
        } catch (std::invalid_argument const&) {
            // A candidate that does not parse as a URL counts as absent, so the search moves on to
            // the next.
            return false;
        }
    });
    return std::make_shared<Impl>(KRLib::URL(v.url), v.scale);
}

DpiAwareBitmap::DpiAwareBitmap(KRLib::URL const& url) : Bitmap(load(url)) {}

} // namespace KRUi
