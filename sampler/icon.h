#pragma once
// The picture of a program: a built-in resource ("res" URL) or an image file.
#include <string>

#include "foundation/ref.h"
#include "foundation/url.h"
#include "ui/bitmap.h"

namespace QX {

class Icon : public KRLib::RefCounted {
public:
    // Loads the picture of a file URL; an unreadable file leaves the icon
    // without one.
    explicit Icon(KRLib::URL url);
    ~Icon() override;

    // A built-in icon.
    bool preset() const { return url.scheme() == "res"; }
    // The resource name the icon is known by.
    std::string ident() const;

    KRLib::Ref<KRUi::Bitmap> bitmap;
    KRLib::URL url;
};

using IconRef = KRLib::Ref<Icon>;

} // namespace QX
