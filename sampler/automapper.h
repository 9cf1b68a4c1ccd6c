#pragma once
// Places regions on the keyboard from the names of their samples: each
// token of a name (split at underscores, hyphens and blanks) sets a key,
// a velocity or part of a group name, as the options say.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/enumnames.h"
#include "sampler/region.h"

namespace QX {

struct AutoMapperOptions {
    enum class TokenAction : std::uint8_t {
        Ignore = 0,
        SetRootKey = 1,
        SetSingleKey = 2,
        SetLowKey = 3,
        SetHighKey = 4,
        SetLowVel = 5,
        SetHighVel = 6,
        SetName = 7,
    };
    static const ZEZuvu::EnumTable& action_table();

    // The pieces between runs of separators; a leading separator gives an
    // empty first token, a trailing one no empty last token.
    std::vector<std::string> tokenize(std::string_view name) const;
    // The tokens of a sample's name, its file extension left out: "Keys_C5.wav"
    // gives "Keys" and "C5".
    std::vector<std::string> tokenize_sample(std::string_view name) const;

    bool operator==(const AutoMapperOptions&) const = default;

    std::vector<TokenAction> actions;
    bool useRoot = false; // keep the wave's root when no token sets one
};

class AutoMapper {
public:
    using Result = std::pair<std::vector<RegionRef>, std::optional<std::string>>;

    AutoMapper(const AutoMapperOptions& options, int octaveOffset);

    // New regions, sorted by bounds with the gaps between neighbouring key
    // ranges closed, and the group name the tokens gave. The regions given
    // are not changed. A velocity token that is no velocity raises
    // KRLib::bad_lexical_cast carrying the token.
    Result remap(const std::vector<RegionRef>& regions) const;

    std::vector<AutoMapperOptions::TokenAction> actions;
    bool useRoot;
    int octaveOffset;
};

} // namespace QX
