#include "sampler/formats/sfvfs.h"

namespace QX {

std::optional<Bank::Item> SFVFSItem::type(const KRLib::URL& url) {
    if (url.scheme() != sf2_scheme) return std::nullopt;
    if (url.query() == sf2_presets_query) return Bank::Item::Program;
    if (url.query() == sf2_samples_query) return Bank::Item::Wave;
    return std::nullopt;
}

} // namespace QX
