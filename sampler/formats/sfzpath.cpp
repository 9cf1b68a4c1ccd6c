/*
 * Turns a file name written inside an instrument into a path on this machine, in two ways.
 * resolveInstrumentFile confines the result: the reference is first judged by its text alone, then
 * lookIn compares the link-free paths of file and folder. locateInstrumentFile follows the
 * reference wherever it points and reports a state along with a path. Both treat backslashes as
 * slashes and let the first folder with an answer decide.
 */
#include "sampler/formats/sfzpath.h"

#include <filesystem>
#include <system_error>

namespace QX {

namespace sfzpath_detail {

namespace fs = std::filesystem;

std::string slashed(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Compares whole path components, so "/a/bc" does not count as inside "/a/b". Both paths must be
// canonical already, since ".." would be compared as an ordinary name.
bool inside(const fs::path& file, const fs::path& root) {
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue; // a trailing separator
        if (f == file.end() || *f != *r) return false;
    }
    return true;
}

std::optional<std::string> lookIn(const fs::path& root, const std::string& reference) {
    std::error_code ec;
    // A search folder that does not exist fails here and is merely passed over, so the caller goes
    // on to the next one.
    const fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path ref(reference);
    const fs::path candidate = ref.is_absolute() ? ref : base / ref;
    // Links are followed before the check, so none leads out of the folder.
    const fs::path real = fs::canonical(candidate, ec);
    if (ec || !inside(real, base)) return std::nullopt;
    if (!fs::is_regular_file(fs::status(real, ec)) || ec) return std::nullopt;
    return real.string();
}

} // namespace sfzpath_detail

bool safeInstrumentReference(std::string_view reference) {
    if (reference.empty()) return false;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
    // accented names would be refused.
    for (char c : reference)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    const std::string s = sfzpath_detail::slashed(reference);
    // A drive prefix ("C:/...") is a path of another system.
    if (s.size() >= 2 && s[1] == ':') return false;
    std::size_t start = 0;
    // The "<=" and the clamped end make the last component count too: in "a/.." the second round
    // starts at 2 and finds "..". Only a whole component matches, so "a..b" passes.
    while (start <= s.size()) {
        std::size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        if (s.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> resolveInstrumentFile(std::string_view reference, const std::vector<std::string>& roots) {
    if (!safeInstrumentReference(reference)) return std::nullopt;
    const std::string ref = sfzpath_detail::slashed(reference);
    for (const std::string& root : roots) {
        if (root.empty()) continue;
        if (auto found = sfzpath_detail::lookIn(root, ref)) return found;
    }
    return std::nullopt;
}

InstrumentFile locateInstrumentFile(std::string_view reference, const std::vector<std::string>& roots) {
    namespace fs = std::filesystem;
    using State = InstrumentFile::State;
    if (reference.empty()) return {State::Refused, {}};
    for (char c : reference)
        if (static_cast<unsigned char>(c) < 0x20) return {State::Refused, {}};
    const fs::path ref(sfzpath_detail::slashed(reference));
    std::vector<fs::path> candidates;
    if (ref.is_absolute()) {
        candidates.push_back(ref);
    } else {
        for (const std::string& root : roots)
            if (!root.empty()) candidates.push_back(fs::path(root) / ref);
        // With no usable folder the reference stands relative to the working directory; this also
        // keeps the list non-empty for front() below.
        if (candidates.empty()) candidates.push_back(ref);
    }
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        const fs::file_status status = fs::status(candidate, ec);
        if (ec || !fs::exists(status)) continue;
        // Devices, pipes and folders are never read as a file: a pipe would
        // block the reader for good.
        if (!fs::is_regular_file(status)) return {State::Refused, candidate.lexically_normal().string()};
        const fs::path real = fs::canonical(candidate, ec);
        return {State::Found, ec ? candidate.lexically_normal().string() : real.string()};
    }
    return {State::Missing, candidates.front().lexically_normal().string()};
}

} // namespace QX
