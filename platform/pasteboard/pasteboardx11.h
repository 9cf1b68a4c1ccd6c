#pragma once
// The X clipboard behind the general pasteboard. A thread of its own holds
// a display connection, owns the CLIPBOARD selection while this process has
// the latest copy and answers other programs' requests from a snapshot of
// the data; reads of another program's clipboard wait (with a bound) for
// its answer on the calling thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace pasteboard::x11 {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::pair<std::string, Bytes>>; // pasteboard type, data

// Opens a display as XOpenDisplay does (a null name: $DISPLAY's), asking
// again for a while when the server turns the connection away because its
// queue of new clients is full, as a busy server does. Null without X
// support in this build.
_XDisplay* openDisplay(char const* name);

// False without a display (or without X support in this build).
bool available();
// This process has the latest copy: take the clipboard with these entries.
void publish(Entries entries);
// Another program has the latest copy: its pasteboard types; nullopt when
// this process has it, or no display.
std::optional<std::vector<std::string>> foreignTypes();
std::optional<Bytes> foreignData(std::string const& type);

// File lists between X and the pasteboard: the paths of a "text/uri-list"
// (file URIs only, decoded), and the pasteboard's file-list data (an XML
// property list of the paths). Also without a display.
std::vector<std::string> pathsOfUriList(Bytes const& bytes);
Bytes fileListOfPaths(std::vector<std::string> const& paths);

// What other X programs see of a pasteboard type, as the clipboard offers
// it (and an XDND drag source): its X targets, best first (none for a type
// they cannot read), and its data for them (a file list as
// "text/uri-list", the rest as it is). Also without a display.
std::vector<std::string> targetsOfType(std::string const& type);
Bytes targetData(std::string const& type, Bytes bytes);

} // namespace pasteboard::x11
