/*
 * Steps a name along its numbered series, and repeats that step until the set of taken names has
 * no match.
 */
#include "sampler/formats/uniquenames.h"

#include <cctype>

namespace QX {

std::string next_unique_name(const std::string& name) {
    const std::size_t close = name.size();
    if (close >= 4 && name.back() == ')') {
        const std::size_t open = name.find_last_of('(');
        // Needs a blank before the bracket and at least one digit inside, so "Kick(2)" becomes
        // "Kick(2) (1)".
        if (open != std::string::npos && open >= 1 && open + 1 < close - 1 &&
            std::isspace(static_cast<unsigned char>(name[open - 1])) &&
            name.find_first_not_of("0123456789", open + 1) == close - 1) {
            const unsigned long n = std::stoul(name.substr(open + 1, close - 1 - open - 1));
            return name.substr(0, open + 1) + std::to_string(n + 1) + ")";
        }
    }
    return name + " (1)";
}

std::string UniqueNames::take(const std::string& name) {
    std::string found = name;
    if (taken_.contains(found)) {
        // If "A" last ended at "A (2)", the search starts there, not at "A".
        if (auto at = resume_.find(name); at != resume_.end()) found = at->second;
        while (taken_.contains(found)) found = next_unique_name(found);
        resume_.insert_or_assign(name, found);
    }
    taken_.insert(found);
    return found;
}

} // namespace QX
