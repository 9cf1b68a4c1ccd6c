// Folder listings, places, typed paths and searches of the file panels.
#include "platform/appkitpanels/filelisting.h"
#include "platform/appkitpanels/panels_impl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxpanels {

namespace {

// Only A to Z change; bytes above 127 pass untouched, so UTF-8 names keep their letters whole and
// the process's locale has no say.
unsigned char flLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
bool flDigit(char c) { return c >= '0' && c <= '9'; }

// A folder that already ends in a slash gets no second one: "/" and "etc" give "/etc", not
// "//etc". An empty folder gives the bare name.
std::string flJoin(std::string const& folder, std::string const& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// What the panel makes of one entry of a folder; none when it leaves it out.
std::optional<FileEntry> flEntry(NSSavePanel const& panel, std::string const& folder, std::string const& name,
                                 ListOptions const& options, Listing* leftOut = nullptr) {
    FileEntry e;
    e.name = name;
    e.path = flJoin(folder, name);
    e.hidden = !name.empty() && name[0] == '.';
    // The hidden test comes before the file system is asked, so a hidden file of an unsuitable
    // kind counts as hidden only, and the two counters never count one entry twice.
    if (e.hidden && !options.showHidden) {
        if (leftOut) ++leftOut->hiddenLeftOut;
        return std::nullopt;
    }
    // Left out for its kind: the panel cannot choose it.
    auto const notOffered = [&]() -> std::optional<FileEntry> {
        if (leftOut) ++leftOut->kindLeftOut;
        return std::nullopt;
    };
    // stat follows links, so a link to a folder is listed as a folder, with the target's date.
    struct stat st{};
    if (::stat(e.path.c_str(), &st) != 0) {
        // A dangling link, or one that leads back to itself: shown, never entered.
        struct stat link{};
        // When even lstat fails, the entry has most likely gone since the folder was read; it is
        // dropped without being counted.
        if (::lstat(e.path.c_str(), &link) != 0) return std::nullopt;
        e.broken = true;
        e.modified = link.st_mtime;
        // A broken link keeps enabled false, so it shows only greyed, beside the other files the
        // panel cannot choose.
        if (!options.showAllFiles) return notOffered();
        return e;
    }
    e.modified = st.st_mtime;
    bool const directory = S_ISDIR(st.st_mode);
    // Folders, packages among them, keep an empty size, which is not the same as a file of 0
    // bytes.
    if (!directory) e.size = std::uintmax_t(st.st_size);
    e.enabled = panel.enabled(e.path);
    if (directory) {
        // An open panel shows a package (a folder with an extension) as a
        // file; a save panel goes into every folder.
        bool const package = panel.isOpenPanel && !panel.treatsFilePackagesAsDirectories &&
                             name.find('.') != std::string::npos && name.find('.') != 0;
        // In an open panel "Kit.bundle" counts as a package, its first dot being at 3; ".config"
        // does not, its first dot being at 0.
        e.folder = !package;
        // A folder that can be entered is listed even when the panel cannot choose it, since the
        // way to a suitable file may lead through it. A package has to pass the filter as a file
        // does.
        if (e.folder || e.enabled || options.showAllFiles) return e;
        return notOffered();
    }
    if (e.enabled || options.showAllFiles) return e;
    return notOffered();
}

// Folders first, then by the key; names break ties.
bool flBefore(FileEntry const& a, FileEntry const& b, SortOrder order) {
    // Decided before the direction is looked at, so folders stay on top in descending order too.
    if (a.folder != b.folder) return a.folder;
    auto byName = [&] { return order.ascending ? naturalLess(a.name, b.name) : naturalLess(b.name, a.name); };
    switch (order.key) {
    case SortKey::Name: return byName();
    case SortKey::Size: {
        // Past the first test both entries are folders or neither is, so asking a alone is enough.
        if (a.folder || a.size == b.size) return byName();
        std::uintmax_t const sa = a.size.value_or(0), sb = b.size.value_or(0);
        return order.ascending ? sa < sb : sb < sa;
    }
    case SortKey::Date:
        if (a.modified == b.modified) return byName();
        return order.ascending ? a.modified < b.modified : b.modified < a.modified;
    }
    return byName();
}

// The first character always stays, so "/home/" becomes "/home" and "///" becomes "/"; an empty
// path stays empty.
std::string flTrimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Resolves "." and ".." of an absolute path, without asking the file system.
std::string flNormal(std::string const& path) {
    // The parts work as a stack: "/a/./b/../c" pushes a, pushes b, pops b and pushes c, which
    // gives "/a/c". A ".." with nothing left to pop is ignored, so no path climbs above the root.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        // The last part has no slash after it; the path's end then stands in for one, and the next
        // i lies past the end and stops the loop.
        std::size_t const j = std::min(path.find('/', i), path.size());
        std::string const part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto const& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// The octal escapes of the mount table (a blank is "\040").
std::string flUnescape(std::string const& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // All three digits must be there, or the backslash is kept as it stands. For "\040" the
        // sum is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size() && flDigit(s[i + 1]) && flDigit(s[i + 2]) && flDigit(s[i + 3])) {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The sources in the order they were added, the newest at the back. Being local to the function,
// the list is built on first use, whichever caller comes first.
std::deque<std::pair<std::size_t, PlacesSource>>& flSources() {
    static std::deque<std::pair<std::size_t, PlacesSource>> sources;
    return sources;
}

// Links are followed, and a path that cannot be looked up counts as no folder.
bool flIsFolder(std::string const& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Walks both names together, a run of digits as one step and other characters singly. Runs are
// compared as text, never converted, so no number is too long. "Take 2" against "Take 10" compares
// "2" with "10": one digit against two, so "Take 2" comes first.
bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (flDigit(a[i]) && flDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && flDigit(a[ei])) ++ei;
            while (ej < b.size() && flDigit(b[ej])) ++ej;
            // Leading zeros aside, the longer run is the larger number.
            std::size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // At least one digit is left after the zeros are skipped, so "000" is compared as "0".
            std::string_view const na = a.substr(si, ei - si), nb = b.substr(sj, ej - sj);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        unsigned char const ca = flLower(static_cast<unsigned char>(a[i])), cb = flLower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // One name has run out here, so the one with nothing left comes first: "Take" before "Take 2".
    if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
    // Reached by names that differ only in case or leading zeros: "Take 02" and "Take 2" tie until
    // here, and the byte '0' puts "Take 02" first.
    return a < b;
}

void sortEntries(std::vector<FileEntry>& entries, SortOrder order) {
    std::stable_sort(entries.begin(), entries.end(),
                     [order](FileEntry const& a, FileEntry const& b) { return flBefore(a, b, order); });
}

// An unreadable folder gives no entries and the system's reason in error, which tells it from an
// empty one. The counters in the result are filled by flEntry as it turns entries away.
Listing listFolder(NSSavePanel const& panel, std::string const& folder, ListOptions const& options, SortOrder order) {
    Listing out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // errno is read at once, before another call can change it.
        out.error = std::strerror(errno);
        return out;
    }
    while (dirent* d = ::readdir(dir)) {
        std::string const name = d->d_name;
        if (name == "." || name == "..") continue;
        if (auto e = flEntry(panel, folder, name, options, &out)) out.entries.push_back(std::move(*e));
    }
    ::closedir(dir);
    sortEntries(out.entries, order);
    return out;
}

// The order of the tests settles which reason is told: with three files of other kinds and two
// hidden ones left out, the note speaks of the kinds.
std::string emptyNote(Listing const& listing, bool searching, bool folders) {
    if (!listing.entries.empty() || !listing.error.empty()) return {};
    if (searching) return "Nothing found.";
    if (folders) return "No folders in this folder.";
    if (listing.kindLeftOut) return "No files of a kind this sampler reads. \u201CAll files\u201D shows the others.";
    if (listing.hiddenLeftOut) return "Only hidden files here. \u201CHidden files\u201D shows them.";
    return "This folder is empty.";
}

// Goes breadth first: matches near the starting folder are found before deeper ones, which matters
// when limit or budget cuts the search short. The result stands in the order of the walk, not
// sorted.
std::vector<FileEntry> searchBelow(NSSavePanel const& panel, std::string const& folder, std::string_view text,
                                   ListOptions const& options, std::size_t limit, std::size_t budget) {
    std::vector<FileEntry> found;
    std::string needle;
    for (char c : text) needle += char(flLower(static_cast<unsigned char>(c)));
    // An empty text would be found in every name.
    if (needle.empty()) return found;
    std::deque<std::string> pending{folder};
    std::size_t visited = 0;
    while (!pending.empty() && found.size() < limit && visited < budget) {
        std::string const at = pending.front();
        pending.pop_front();
        DIR* dir = ::opendir(at.c_str());
        // A folder that cannot be opened is passed over and the search goes on.
        if (!dir) continue;
        while (dirent* d = ::readdir(dir)) {
            std::string const name = d->d_name;
            if (name == "." || name == "..") continue;
            // Entries count before the filter sees them, so hidden and unsuitable files use up the
            // budget too. Going over it ends this loop and, through visited, the outer one.
            if (++visited > budget) break;
            auto e = flEntry(panel, at, name, options);
            if (!e) continue;
            struct stat link{};
            bool const linked = ::lstat(e->path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
            // A linked folder can still be a match below; it is only not queued. Hidden folders
            // are searched only when hidden files show, as flEntry turns them away otherwise.
            if (e->folder && !linked) pending.push_back(e->path);
            std::string lowered;
            for (char c : name) lowered += char(flLower(static_cast<unsigned char>(c)));
            if (lowered.find(needle) != std::string::npos) {
                found.push_back(std::move(*e));
                if (found.size() >= limit) break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

// An unset or empty HOME falls back to the user's entry in the password database, and that to the
// root.
std::string homeFolder() {
    if (char const* h = std::getenv("HOME"); h && *h) return flTrimSlashes(h);
    if (passwd const* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return flTrimSlashes(pw->pw_dir);
    return "/";
}

std::string expandPath(std::string_view typed, std::string const& current) {
    std::string t(typed);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    std::size_t start = 0;
    while (start < t.size() && (t[start] == ' ' || t[start] == '\t')) ++start;
    t = t.substr(start);
    // Blanks alone count as nothing typed, and current comes back exactly as it was given.
    if (t.empty()) return current;
    // Only a lone "~" or one before a slash means the home folder; "~bob" is taken as a name
    // inside current.
    if (t == "~") t = homeFolder();
    else if (t.rfind("~/", 0) == 0) t = homeFolder() + t.substr(1);
    else if (t[0] != '/') t = flJoin(current.empty() ? homeFolder() : current, t);
    // Works on the text alone: "../b" typed in "/home/a" becomes "/home/a/../b" and then
    // "/home/b". A ".." after a link therefore drops the link's name and does not go to the parent
    // of its target.
    return flNormal(t);
}

// The root is its own parent, so going up repeatedly ends there; a path without any slash gives
// the root as well.
std::string parentFolder(std::string const& folder) {
    std::string const f = flTrimSlashes(folder);
    std::size_t const at = f.rfind('/');
    if (at == std::string::npos || at == 0) return "/";
    return f.substr(0, at);
}

std::string displayName(std::string const& path) {
    std::string const f = flTrimSlashes(path);
    if (f == "/" || f.empty()) return "/";
    std::size_t const at = f.rfind('/');
    return at == std::string::npos ? f : f.substr(at + 1);
}

std::vector<PlaceEntry> volumesOf(std::string const& table) {
    std::vector<PlaceEntry> out;
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mount;
        if (!(fields >> device >> mount)) continue;
        // Unescaped only after the line is split at blanks, so a mount point with a blank in its
        // name stays one field.
        mount = flUnescape(mount);
        // The closing slash in each prefix keeps "/mnt" itself out and lets "/mnt/disk" in.
        bool const user = mount.rfind("/media/", 0) == 0 || mount.rfind("/run/media/", 0) == 0 || mount.rfind("/mnt/", 0) == 0;
        if (!user) continue;
        // A mount point that the table names twice is listed once.
        if (std::any_of(out.begin(), out.end(), [&](PlaceEntry const& p) { return p.path == mount; })) continue;
        out.push_back(PlaceEntry{PlaceEntry::Volume, displayName(mount), mount});
    }
    return out;
}

// Tokens start at 1 and are not used again, so 0 never names a source.
std::size_t addPlacesSource(PlacesSource source) {
    static std::size_t next = 0;
    flSources().emplace_back(++next, std::move(source));
    return next;
}

// An unknown token changes nothing. Once the newest source is removed, the one added before it
// supplies the user's places again.
void removePlacesSource(std::size_t token) {
    auto& s = flSources();
    s.erase(std::remove_if(s.begin(), s.end(), [token](auto const& p) { return p.first == token; }), s.end());
}

std::vector<PlaceEntry> places() {
    std::vector<PlaceEntry> out;
    std::string const home = homeFolder();
    out.push_back(PlaceEntry{PlaceEntry::Home, "Home", home});
    out.push_back(PlaceEntry{PlaceEntry::Root, "Computer", "/"});
    std::ifstream mounts("/proc/self/mounts");
    std::stringstream table;
    // If the table cannot be read the text stays empty, and the list simply has no volumes.
    table << mounts.rdbuf();
    for (auto& v : volumesOf(table.str()))
        if (flIsFolder(v.path)) out.push_back(std::move(v));
    // The application's newest source speaks for the person now at work.
    if (!flSources().empty() && flSources().back().second)
        for (UserPlace const& p : flSources().back().second()) {
            if (!flIsFolder(p.path)) continue;
            out.push_back(PlaceEntry{PlaceEntry::User, p.name.empty() ? displayName(p.path) : p.name, flTrimSlashes(p.path)});
        }
    return out;
}

std::string sizeText(std::uintmax_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static char const* const units[] = {"kB", "MB", "GB", "TB"};
    double v = double(bytes);
    int u = -1;
    // At least one division takes place, since smaller counts returned above, so u is a valid
    // index afterwards. 1400000 becomes 1400 and then 1.4 with u at 1, "1.4 MB". Past TB the
    // number just grows.
    while (v >= 1000 && u < 3) {
        v /= 1000;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
    // The classic locale's point whatever the process's locale says.
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

std::string dateText(std::time_t when, std::time_t now) {
    std::tm t{}, n{};
    // Both times are turned into local time, so "Today" begins at local midnight and not 24 hours
    // back.
    localtime_r(&when, &t);
    localtime_r(&now, &n);
    char text[40];
    if (t.tm_year == n.tm_year && t.tm_yday == n.tm_yday)
        std::snprintf(text, sizeof text, "Today %02d:%02d", t.tm_hour, t.tm_min);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                      t.tm_min);
    return text;
}

std::string extensionToAdd(NSSavePanel const& panel, std::string const& name) {
    if (panel.allowedFileTypes.empty() || name.empty()) return {};
    std::string const probe = "/nonexistent-folder-of-the-panel/" + name;
    // The same test that decides what the listing offers decides here, so a name gets an extension
    // only when the panel would not accept it as typed.
    if (panel.enabled(probe)) return {};
    std::string const& first = panel.allowedFileTypes.front();
    std::string const ext = detail::typeExtension(first);
    // A pattern with wildcards is no ending a file could be given. Later types are not tried in
    // its place.
    if (ext.empty() || ext.find_first_of("?*") != std::string::npos) return {};
    return ext;
}

} // namespace qxpanels
