#pragma once
// What the open and save panels show of the file system: the entries of a
// folder as a panel lists them (its filter, hidden files, packages), their
// sort orders, the places beside the listing, typed paths, and a bounded
// search below a folder. Nothing here draws; the form (fileform.h) shows
// what these give.
//
// The listing keeps the convention of Linux desktops' file choosers:
// folders stand before files in every order; names compare as a person
// reads them (case aside, "Take 2" before "Take 10"); a folder has no size
// and sorts by name when the listing goes by size. Hidden files (a name
// that begins with a dot) show only when asked for.
#include "platform/appkitpanels/AppKitPanels.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qxpanels {

struct FileEntry {
    std::string name;
    std::string path;
    bool folder = false;   // entered on a double click (packages of an open panel are not)
    bool enabled = false;  // the panel lets the person choose it
    bool hidden = false;
    bool broken = false;   // a link that leads nowhere (or round in a circle)
    std::optional<std::uintmax_t> size; // files only
    std::time_t modified = 0;
};

enum class SortKey { Name, Size, Date };
struct SortOrder {
    SortKey key = SortKey::Name;
    bool ascending = true;
};

struct ListOptions {
    bool showHidden = false;
    // Files the panel cannot choose show (greyed) instead of being left out.
    bool showAllFiles = false;
};

struct Listing {
    std::vector<FileEntry> entries;
    std::string error; // why the folder could not be read; empty when it was
    // What the listing leaves out: files of kinds the panel cannot choose,
    // and hidden ones.
    std::size_t kindLeftOut = 0, hiddenLeftOut = 0;
};

// Names as a person orders them: case aside, runs of digits by their value,
// the bytes themselves last so that no two names tie.
bool naturalLess(std::string_view a, std::string_view b);

// The entries of the folder the panel shows, in the order.
Listing listFolder(NSSavePanel const& panel, std::string const& folder, ListOptions const& options, SortOrder order);
void sortEntries(std::vector<FileEntry>& entries, SortOrder order);

// What the panel says where a listing shows nothing (a search's, or one of
// a panel that chooses folders): why, and how to see what was left out;
// empty when it shows something or the folder could not be read.
std::string emptyNote(Listing const& listing, bool searching, bool folders);

// Files and folders below `folder` whose names hold `text` (case aside),
// as the panel lists them; at most `limit`, visiting at most `budget`
// entries, never following a link into a folder (no circle runs forever).
std::vector<FileEntry> searchBelow(NSSavePanel const& panel, std::string const& folder, std::string_view text,
                                   ListOptions const& options, std::size_t limit = 500, std::size_t budget = 20000);

// A typed path: "~" and "~/..." are the home folder, a relative path is
// taken from `current`; "." and ".." are resolved, a trailing "/" dropped.
std::string expandPath(std::string_view typed, std::string const& current);
std::string homeFolder();
std::string parentFolder(std::string const& folder);
// The last part of a path ("/" for the root).
std::string displayName(std::string const& path);

// A place in the column beside the listing.
struct PlaceEntry {
    enum Kind { Home, Root, Volume, User };
    Kind kind = Home;
    std::string name;
    std::string path;
};
// The home folder, the root, the mounted volumes (what the desktop mounts
// under /media, /run/media and /mnt), then the user's places from the
// source the application set (setPlacesSource), those that exist.
std::vector<PlaceEntry> places();
// The mounted volumes of a mount table in the form of /proc/self/mounts.
std::vector<PlaceEntry> volumesOf(std::string const& mountTable);

// The size as a person reads it ("812 bytes", "1.4 MB"), and a date
// ("Today 14:05", "2024-03-01 09:12").
std::string sizeText(std::uintmax_t bytes);
std::string dateText(std::time_t when, std::time_t now);

// The extension a save panel adds to a typed name that has none of its
// types: the first allowed type's own; empty when the panel has no types,
// the name already ends in one of them, or the first type names none.
std::string extensionToAdd(NSSavePanel const& panel, std::string const& name);

} // namespace qxpanels
