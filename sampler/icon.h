#pragma once
// The picture of a program: a built-in resource ("res" URL) or an image file.
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "foundation/url.h"
#include "ui/bitmap.h"

namespace QX {

class Icon : public KRLib::RefCounted {
public:
    // Reads nothing yet: the picture is decoded when it is first shown, so
    // a document that names a large image costs nothing until then.
    explicit Icon(KRLib::URL url);
    ~Icon() override;

    // A built-in icon.
    bool preset() const { return url.scheme() == "res"; }
    // The resource name the icon is known by.
    std::string ident() const;

    // The picture of a file URL, decoded on the first call: the file's,
    // else the copy kept with the state; empty when neither decodes.
    const KRLib::Ref<KRUi::Bitmap>& bitmap() const;
    // The bytes of the picture's file as the state stored them, for when
    // the file itself cannot be read.
    void keepStored(std::vector<unsigned char> bytes, unsigned scale);
    // Those bytes and their scale, for the next state to carry on while the
    // file stays gone; empty when no state brought any.
    const std::vector<unsigned char>& stored() const { return stored_; }
    unsigned storedScale() const { return storedScale_; }

    KRLib::URL url;

private:
    mutable KRLib::Ref<KRUi::Bitmap> bitmap_;
    mutable bool decoded_ = false;
    std::vector<unsigned char> stored_;
    unsigned storedScale_ = 1;
};

using IconRef = KRLib::Ref<Icon>;

} // namespace QX
