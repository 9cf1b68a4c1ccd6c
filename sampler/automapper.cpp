/*
 * Maps regions from the tokens of their samples' names, then widens key ranges so that neighbours
 * meet. `remap` copies the regions it is given, lets `apply` run the token actions on each copy,
 * sorts the copies by bounds and hands them to `closeGaps`. The steps must keep this order, since
 * `closeGaps` finds neighbours by their place in the sorted list and works from the keys `apply`
 * set. One `Flags` object runs through the whole pass and tells `closeGaps` which key edges came
 * from tokens.
 */
#include "sampler/automapper.h"

#include <algorithm>
#include <array>
#include <map>

#include "foundation/ustring.h"
#include "plugin/param.h"

namespace QX {

namespace automapper_detail {

using Action = AutoMapperOptions::TokenAction;
using Velocity = ZEZuvu::Param<std::int8_t, ZEZuvu::midi_vel_traits, ZEZuvu::simple_bounds<std::int8_t, 0, 127, 127>>;

// The separators of "[_\-\s]+", with \s as the ASCII white space.
bool separator(char c) {
    return c == '_' || c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Nothing here catches the exception, so one token that does not convert ends the whole remap. The
// caller's regions stay as they were, since only copies are edited.
std::int8_t velocityOf(const std::string& token) {
    Velocity v;
    if (!KRLib::try_lexical_convert(v, token)) throw KRLib::bad_lexical_cast(token);
    return v.value();
}

std::int8_t keyOf(const std::string& token, int octaveOffset) {
    return ZEZuvu::Midi::Key(std::string_view(token), octaveOffset).value();
}

// Set but not cleared during a remap, so after the loop each flag says whether any region's token
// gave that key edge.
struct Flags {
    bool lowKeySet = false;
    bool highKeySet = false;
};

// Returns the region's name text.
std::string apply(Region& region, const std::vector<std::string>& tokens, const std::vector<Action>& actions,
                  bool useRoot, int octaveOffset, Flags& flags) {
    // Drops the old mapping first. Velocity edges that no action sets stay at the full range; key
    // edges may still be narrowed after the loop.
    region.bounds = region.fade = ZEZuvu::Midi::Bounds{0, 0, 127, 127};
    std::string name;
    bool rootSet = false;
    // Tokens and actions pair up by position and the surplus of either is ignored: with two
    // actions, a third token has no effect.
    const std::size_t n = std::min(tokens.size(), actions.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& token = tokens[i];
        switch (actions[i]) {
        case Action::Ignore: break;
        case Action::SetRootKey:
            region.root(keyOf(token, octaveOffset));
            rootSet = true;
            break;
        case Action::SetSingleKey: {
            const std::int8_t k = keyOf(token, octaveOffset);
            region.root(k);
            region.update_high_key(k);
            region.update_low_key(k);
            rootSet = flags.lowKeySet = flags.highKeySet = true;
            break;
        }
        case Action::SetLowKey:
            region.update_low_key(keyOf(token, octaveOffset));
            flags.lowKeySet = true;
            break;
        case Action::SetHighKey:
            region.update_high_key(keyOf(token, octaveOffset));
            flags.highKeySet = true;
            break;
        case Action::SetLowVel: region.update_low_vel(velocityOf(token)); break;
        case Action::SetHighVel: region.update_high_vel(velocityOf(token)); break;
        case Action::SetName:
            if (!name.empty()) name += ' ';
            name += token;
            break;
        }
    }
    // Must come before the next two lines, which read the root. With no root from elsewhere, a low
    // key token of 48 makes the root 48, and the high key follows to 48 while its flag is clear.
    if (!useRoot && !rootSet && !region.hasRootOverride()) region.root(region.bounds.lowKey);
    if (!flags.lowKeySet) region.update_low_key(std::int8_t(region.root()));
    if (!flags.highKeySet) region.update_high_key(std::int8_t(region.root()));
    return name;
}

// The neighbours of a region are the next ones of its own velocity layer,
// so a layered set closes its gaps layer by layer; regions that share their
// bounds (round-robin takes, samples of one note) move as one, so they keep
// sharing their keys.
void closeGaps(std::vector<RegionRef>& regions, const Flags& flags) {
    if ((flags.lowKeySet && flags.highKeySet) || regions.size() < 2) return;
    std::map<std::pair<int, int>, std::vector<Region*>> layers;
    for (RegionRef& r : regions) layers[{r->bounds.lowVel, r->bounds.highVel}].push_back(r.get());
    for (auto& [velocities, layer] : layers) {
        // Runs of equal bounds and pitch, in sorted order.
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        for (std::size_t i = 0; i < layer.size(); ++i) {
            if (!runs.empty()) {
                const Region& first = *layer[runs.back().first];
                // Sorting put equal bounds side by side, so comparing with the run's first region
                // is enough. Each run is stored as [first, last).
                if (first.bounds == layer[i]->bounds && first.hasPitch() == layer[i]->hasPitch()) {
                    runs.back().second = i + 1;
                    continue;
                }
            }
            runs.emplace_back(i, i + 1);
        }
        for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
            Region& a = *layer[runs[k].first];
            Region& b = *layer[runs[k + 1].first];
            // Ranges that already overlap or share a key are left alone.
            if (!a.hasPitch() || !b.hasPitch() || a.bounds.highKey >= b.bounds.lowKey) continue;
            if (!flags.lowKeySet && !flags.highKeySet) {
                // No edge came from a token, so the border goes halfway between the roots, rounded
                // down: roots 60 and 65 end the lower region at 62 and start the upper one at 63.
                a.update_high_key(std::int8_t(std::clamp((a.root() + b.root()) / 2, 0, 127)));
                b.update_low_key(std::int8_t(a.bounds.highKey + 1));
            } else if (flags.lowKeySet) {
                // Low keys are given, so only the lower region's top moves: a neighbour starting
                // at 60 makes it end at 59.
                a.update_high_key(std::int8_t(b.bounds.lowKey - 1));
            } else {
                b.update_low_key(std::int8_t(a.bounds.highKey + 1));
            }
            // The other regions of both runs take the new edge from their run's first region, or
            // regions sharing their bounds would part.
            for (std::size_t i = runs[k].first + 1; i < runs[k].second; ++i) layer[i]->update_high_key(a.bounds.highKey);
            for (std::size_t i = runs[k + 1].first + 1; i < runs[k + 1].second; ++i)
                layer[i]->update_low_key(b.bounds.lowKey);
        }
    }
}

} // namespace automapper_detail

const ZEZuvu::EnumTable& AutoMapperOptions::action_table() {
    // Pairs by position with the names and holds the numbers of `TokenAction`; a new action needs
    // an entry in both arrays.
    static const std::array<int, 8> values{0, 1, 2, 3, 4, 5, 6, 7};
    static const std::array<std::string_view, 8> names{"Ignore",      "Set root key", "Set single key",
                                                       "Set low key", "Set high key", "Set low vel",
                                                       "Set high vel", "Set name"};
    static const ZEZuvu::EnumTable t{values, names};
    return t;
}

std::vector<std::string> AutoMapperOptions::tokenize(std::string_view name) const {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < name.size()) {
        // Stops at once on a leading separator, which gives the empty first token. Later rounds
        // start past a run of separators, so "A--B_" gives "A" and "B".
        std::size_t j = i;
        while (j < name.size() && !automapper_detail::separator(name[j])) ++j;
        tokens.emplace_back(name.substr(i, j - i));
        while (j < name.size() && automapper_detail::separator(name[j])) ++j;
        i = j;
    }
    return tokens;
}

std::vector<std::string> AutoMapperOptions::tokenize_sample(std::string_view name) const {
    // Only the last dot cuts: "Keys.v2.wav" becomes "Keys.v2", while ".wav" stays whole.
    if (std::size_t const dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return tokenize(name);
}

AutoMapper::AutoMapper(const AutoMapperOptions& options, int offset)
    : actions(options.actions), useRoot(options.useRoot), octaveOffset(offset) {}

AutoMapper::Result AutoMapper::remap(const std::vector<RegionRef>& regions) const {
    using namespace automapper_detail;
    std::vector<RegionRef> result;
    result.reserve(regions.size());
    for (const RegionRef& r : regions) result.push_back(KRLib::make_ref<Region>(*r));
    const AutoMapperOptions splitter;
    Flags flags;
    std::string name;
    for (RegionRef& r : result) {
        const ZEZuvu::SoundItem* item = r->item();
        const std::vector<std::string> tokens = splitter.tokenize_sample(item ? std::string_view(item->name) : std::string_view());
        name = apply(*r, tokens, actions, useRoot, octaveOffset, flags);
    }
    // Stable, so regions with equal bounds keep the order they were given in.
    std::stable_sort(result.begin(), result.end(), [](const RegionRef& a, const RegionRef& b) { return a->bounds < b->bounds; });
    closeGaps(result, flags);
    if (name.empty()) return {std::move(result), std::nullopt};
    return {std::move(result), std::move(name)};
}

} // namespace QX
