#pragma once
// The SoundFont virtual folder: "sf2" URLs address a SoundFont file, its
// list of samples, one sample or one preset.
#include <optional>
#include <string_view>

#include "foundation/url.h"
#include "sampler/bank.h"

namespace QX {

class SFVFSItem {
public:
    static constexpr std::string_view sf2_scheme = "sf2";
    static constexpr std::string_view sf2_samples_query = "samples";
    static constexpr std::string_view sf2_presets_query = "presets";

    // Program for the query "presets", wave for "samples", else nothing (the
    // file itself is a folder, not an item).
    static std::optional<Bank::Item> type(const KRLib::URL& url);
};

} // namespace QX
