/*
 * Finds the file a reference text means, going from exact places to ever looser guesses. The
 * constructor hands everything to resolve, whose loop drops leading folders from the text and
 * climbs from the base. Hits from that loop or from the finder go through learn, which prepends to
 * the caller's search paths, so the order in which references are resolved can affect later
 * results.
 */
#include "sampler/formats/resolvedurl.h"

#include <stdexcept>

#include "foundation/file.h"

namespace QX {

namespace {

KRLib::URL resolved_file_url(std::string_view path) {
    return KRLib::URL(KRLib::FS::Filename(KRLib::FS::Filename(path).absolutePath()));
}

bool resolved_is_file_url(const KRLib::URL& url) {
    if (url.scheme() != "file") return url.exists();
    try {
        return KRLib::FS::isFile(KRLib::FS::Filename(url).path());
    } catch (const std::exception&) {
        // A URL that fails to become a file name counts as absent, so the search goes on.
        return false;
    }
}

std::string resolved_path_of(const KRLib::URL& url) {
    if (url.scheme() == "file") return KRLib::FS::Filename(url).path();
    return std::string(url.path());
}

} // namespace

bool ResolvedURL::has_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    if (text.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return false;
    return text.substr(colon).starts_with("://");
}

// Strips the common tail of both texts. Found "/new/Kit/Kick.wav" for "/old/Kit/Kick.wav" leaves f
// at 4, so "/new" is learnt as well as the file's folder.
void ResolvedURL::learn(KRLib::FS::Paths& paths, std::string_view found, std::string_view reference) {
    std::size_t f = found.size(), r = reference.size();
    while (f > 0 && r > 0) {
        const char a = found[f - 1], b = reference[r - 1];
        if (!(a == b || (KRLib::FS::isSeparator(a) && KRLib::FS::isSeparator(b)))) break;
        --f;
        --r;
    }
    const std::string_view folder = KRLib::FS::dir(found);
    // The match may stop inside a folder name, so the point moves on to the next separator:
    // "/bold" is never cut to "/b".
    std::size_t point = found.find_first_of(KRLib::FS::FileSeparators, f);
    if (point == std::string_view::npos || point > folder.size()) point = folder.size();
    if (!folder.empty()) paths.prepend(folder);
    if (point > 0) paths.prepend(found.substr(0, point));
}

KRLib::URL ResolvedURL::resolve(const std::optional<KRLib::URL>& base, std::string_view text, KRLib::FS::Paths& paths,
                                FindMissing& finder) {
    if (has_scheme(text)) return KRLib::URL(std::string(text));
    const bool relative = KRLib::FS::isRelative(text);
    // The referring document's own folder comes first: a file of the same
    // name in the working folder or a learned folder must not win over it.
    if (base && relative && !text.empty()) {
        const KRLib::URL beside = base->append(text);
        if (resolved_is_file_url(beside)) return beside;
    }
    if (!text.empty() && !relative && KRLib::FS::isFile(text)) return resolved_file_url(text);
    if (!text.empty() && relative && !base && KRLib::FS::isFile(text)) return resolved_file_url(text);

    std::optional<KRLib::URL> current = base;
    std::string_view rest = text;
    // Each round tries the search paths before the current folder. For "x/y.wav" that means
    // "x/y.wav", then "y.wav", then both again one folder up. Without a base only the first pass
    // runs.
    while (!text.empty()) {
        if (std::optional<std::string> hit = paths.resolve(rest, KRLib::FS::Paths::File)) {
            const std::string found = *hit;
            learn(paths, found, text);
            return resolved_file_url(found);
        }
        if (current) {
            const KRLib::URL candidate = current->append(rest);
            if (resolved_is_file_url(candidate)) {
                learn(paths, resolved_path_of(candidate), text);
                return candidate;
            }
        }
        const std::size_t sep = rest.find_first_of(KRLib::FS::FileSeparators);
        if (sep != std::string_view::npos) {
            rest.remove_prefix(sep + 1);
            continue;
        }
        if (!current) break;
        const KRLib::URL up = current->parent();
        // A root is its own parent, which ends the climb.
        if (up == *current) break;
        current = up;
        rest = text;
    }
    const KRLib::FS::Filename name(text);
    // Also reached at once by an empty text, which skips the loop.
    if (std::optional<KRLib::URL> there = finder.findMissing(base, KRLib::URL(name))) {
        learn(paths, resolved_path_of(*there), text);
        return *there;
    }
    throw std::runtime_error("Could not find file " + name.path());
}

ResolvedURL::ResolvedURL(const std::optional<KRLib::URL>& base, std::string_view text, KRLib::FS::Paths& paths,
                         FindMissing& finder)
    : KRLib::URL(resolve(base, text, paths, finder)) {}

} // namespace QX
