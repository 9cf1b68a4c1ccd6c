#include "ui/skin/skin.h"

#include "foundation/env.h"
#include "foundation/resourceid.h"
#include "foundation/stream.h"
#include "ui/backgrounds.h"
#include "ui/skin/attribute.h"
#include "ui/skin/sheetscanner.h"

#include <algorithm>
#include <exception>

namespace KRUi {

namespace {

// \w+://.+ over the whole text.
bool hasScheme(std::string_view t) {
    std::size_t const k = t.find("://");
    if (k == 0 || k == std::string_view::npos || k + 3 >= t.size()) return false;
    if (!std::all_of(t.begin(), t.begin() + std::ptrdiff_t(k), SheetScanner::isWord)) return false;
    return std::none_of(t.begin() + std::ptrdiff_t(k + 3), t.end(), [](char c) { return c == '\n' || c == '\r'; });
}

// url\("?\s*([^,)"]+)\s*"?\) over the whole text: the path, or nothing.
std::optional<std::string> fontUrlPath(std::string_view t) {
    if (t.substr(0, 4) != "url(") return std::nullopt;
    std::size_t p = 4;
    if (p < t.size() && t[p] == '"') ++p;
    while (p < t.size() && SheetScanner::isSpace(t[p])) ++p;
    std::size_t e = p;
    while (e < t.size() && t[e] != ',' && t[e] != ')' && t[e] != '"') ++e;
    if (e == p) return std::nullopt;
    std::size_t q = e;
    if (q < t.size() && t[q] == '"') ++q;
    if (q + 1 != t.size() || t[q] != ')') return std::nullopt;
    return std::string(t.substr(p, e - p));
}

} // namespace

Skin::Context::Context(KRLib::URL b)
    : base(std::move(b)), searchPaths(KRLib::EnvVar("KRUI_RESOURCES_PATHS").value()) {}

Skin::Context::~Context() = default;

KRLib::URL Skin::Context::resolve(std::string_view path) const {
    if (!path.empty() && path.front() == '#') return KRLib::ResourceID(path).url();
    if (hasScheme(path)) return KRLib::URL(path);
    if (base.scheme() == "res") return KRLib::ResourceID(path).url();
    KRLib::URL url = base.append(path);
    if (searchPaths.size() == 0 || url.exists()) return url;
    for (auto const& folder : searchPaths.folders()) {
        KRLib::URL candidate(KRLib::FS::Filename(folder + "/" + std::string(path)));
        if (candidate.exists()) return candidate;
    }
    return url;
}

std::size_t Skin::Context::SingleKeyHash::operator()(SingleKey const& k) const noexcept {
    return std::hash<void const*>()(k.entries) ^ (k.inPass << 20) ^ (std::size_t(k.type) << 4) ^ std::size_t(k.state);
}

std::vector<Skin::Entry> const& Skin::Context::entries(SelectorPath const& path, std::vector<Entry>& own) {
    if (caching)
        if (auto it = entriesCache.find(path); it != entriesCache.end()) return it->second;
    std::vector<Entry> found;
    auto collect = [&](std::vector<std::unique_ptr<Directive>> const& rules) {
        for (auto d = rules.rbegin(); d != rules.rend(); ++d)
            for (auto const& selector : (*d)->selectors())
                if (selector.match(path)) found.push_back({selector.priority(), d->get()});
    };
    collect(directives);
    for (auto const& parent : imports) collect(parent->context()->directives);
    std::stable_sort(found.begin(), found.end(), [](Entry const& a, Entry const& b) {
        std::uint32_t const sa = a.priority & 0xffffff, sb = b.priority & 0xffffff;
        return sa != sb ? sa > sb : (a.priority >> 24) > (b.priority >> 24);
    });
    if (!caching) {
        own = std::move(found);
        return own;
    }
    return entriesCache.emplace(path, std::move(found)).first->second;
}

KRLib::Ref<Background> Skin::Context::frameBrush(LineAttributes const& line, KRLib::Ref<Background> const& inner) {
    // Frames are kept under the address of what they hold. What nobody else
    // holds (layers put together for this one answer, a painter a style has
    // just made) is new at each answer, so its frame would never be asked
    // for again and each pass would keep one more.
    bool const made = (inner && inner->refcount() == 1) || (line.brush && line.brush->refcount() == 1);
    if (made) return KRLib::make_ref<FrameBackground>(inner, line);
    FrameKey key{line.brush.get(), line.style.dashes, line.style.phase, line.style.cap, line.style.join, line.width,
                 inner.get()};
    auto it = frames.find(key);
    if (it == frames.end())
        it = frames.emplace(std::move(key), KRLib::make_ref<FrameBackground>(inner, line)).first;
    return it->second;
}

KRLib::Ref<Font> Skin::Context::font(std::string const& name, double size, unsigned face) {
    std::optional<std::string> const urlPath = fontUrlPath(name);
    std::string const key = urlPath ? *urlPath : name;
    // Cached under the size and face asked for: a font made for size 0
    // carries the system size.
    auto [first, last] = fonts.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second.size == size && it->second.face == face) return it->second.font;
    double const points = size == 0 ? Font::system()->size() : size;
    KRLib::Ref<Font> made;
    if (urlPath) {
        // Styling runs as components join a window: a font file that is
        // missing or unreadable must not end it. The system family stands
        // in, cached under the path so the failure is logged once.
        try {
            std::unique_ptr<KRLib::IO::InStream> in = resolve(*urlPath).input();
            made = KRLib::make_ref<Font>(*in, points, face);
        } catch (std::exception const& e) {
            Skin::logger().error("Could not load font {}: {}; the system font stands in", *urlPath, e.what());
            made = KRLib::make_ref<Font>(Font::system()->name(), points, face);
        }
    } else {
        made = KRLib::make_ref<Font>(name.empty() ? Font::system()->name() : name, points, face);
    }
    fonts.emplace(key, CachedFont{size, face, made});
    return made;
}

} // namespace KRUi
