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

namespace pasteboard::x11 {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::pair<std::string, Bytes>>; // pasteboard type, data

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

} // namespace pasteboard::x11
