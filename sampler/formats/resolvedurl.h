#pragma once
// A reference text of a document or a state turned into a URL: texts with a
// scheme are taken as they are; file names are looked for next to the
// referring document, where earlier files were found, up the document's
// folders, and at last by asking the missing-file finder. Every file found
// at a new place teaches the search paths where its tree went.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/filename.h"
#include "foundation/url.h"
#include "sampler/formats/loadfilter.h"

namespace QX {

class Loader;

class ResolvedURL : public KRLib::URL {
public:
    // std::runtime_error "Could not find file " + the name when neither the
    // search nor the finder locate it.
    ResolvedURL(const std::optional<KRLib::URL>& base, std::string_view text, KRLib::FS::Paths& paths,
                FindMissing& finder);
    ResolvedURL(Loader& loader, std::string_view text);

    // A scheme, then "://".
    static bool has_scheme(std::string_view text);
    // Teaches the paths where the tree of a reference went, given the file
    // it was found as.
    static void learn(KRLib::FS::Paths& paths, std::string_view found, std::string_view reference);

private:
    static KRLib::URL resolve(const std::optional<KRLib::URL>& base, std::string_view text, KRLib::FS::Paths& paths,
                              FindMissing& finder);
};

} // namespace QX
