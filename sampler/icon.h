#pragma once
// The picture of a program: a built-in resource ("res" URL) or an image file.
#include <string>

#include "foundation/ref.h"
#include "foundation/url.h"

namespace QX {

class Icon : public KRLib::RefCounted {
public:
    explicit Icon(KRLib::URL url);
    ~Icon() override;

    // A built-in icon.
    bool preset() const { return url.scheme() == "res"; }
    // The resource name the icon is known by.
    std::string ident() const;

    KRLib::URL url;
};

using IconRef = KRLib::Ref<Icon>;

} // namespace QX
