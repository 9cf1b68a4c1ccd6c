#pragma once
// Names handed out to the items of one list so that no two share one: a
// taken "Name (n)" becomes "Name (n+1)", any other taken name gets " (1)",
// until the name is free. Importers name many items alike (a SoundFont
// preset may hold hundreds of zones of one instrument), so the names are
// kept in a set and each name remembers where its last search ended,
// rather than every try scanning the whole list.
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace QX {

class UniqueNames {
public:
    // Marks a name as held by an item that is already in the list.
    void add(const std::string& name) { taken_.insert(name); }
    bool contains(const std::string& name) const { return taken_.contains(name); }

    // The first free name of `name`'s series, which is then taken.
    std::string take(const std::string& name);

private:
    std::unordered_set<std::string> taken_;
    // Where the last search from a name ended; every name it tried on the
    // way stays taken, as names are only ever added.
    std::unordered_map<std::string, std::string> resume_;
};

// The name that follows `name` in its series: "Name (n)" gives
// "Name (n+1)", any other name gets " (1)".
std::string next_unique_name(const std::string& name);

} // namespace QX
