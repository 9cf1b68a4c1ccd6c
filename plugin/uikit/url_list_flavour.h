#pragma once
// The transfer format of ordered URL lists: files and folders of the file
// system and items of the virtual file system (a SoundFont's contents, say).
// It converts both ways with the platform's file list, so files dropped
// from the desktop read as URLs and dragged URLs of files reach the desktop
// as files; URLs of other schemes have no file form and are left out.
//
// Wire form: each URL's text as stored, followed by one zero byte.
#include "foundation/url.h"
#include "ui/transfer.h"

#include <any>
#include <vector>

namespace ZEZuvu::Uix {

class URLListFlavour : public KRUi::DataFlavour {
public:
    using value_type = std::vector<KRLib::URL>;
    static constexpr char const* Name = "application/x-url-list";

    URLListFlavour();
    ~URLListFlavour() override;

    std::any unpack(KRUi::ByteRange bytes) const override;
    // std::bad_any_cast unless the value holds a list of URLs.
    KRUi::Bytes pack(std::any const& value) const override;
    KRUi::FlavourSet convertibles() const override;
    // A list of paths from the file list; "Unsupported format" for any other
    // flavour.
    std::any from(KRUi::DataFlavour const& other, std::any const& value) const override;
    // The paths of the "file" URLs for the file list; "Unsupported format"
    // for any other flavour.
    std::any to(KRUi::DataFlavour const& other, std::any const& value) const override;
};

// The one instance everybody packs with and compares against.
extern URLListFlavour const& url_list_flavour;

} // namespace ZEZuvu::Uix
