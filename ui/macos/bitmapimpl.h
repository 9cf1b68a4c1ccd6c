#pragma once
// The platform half of a bitmap: one Core Graphics image decoded by Image
// I/O, with its size in points and its resolution scale.
#include "foundation/ref.h"
#include "platform/coregraphics/CoreGraphics.h"
#include "ui/bitmap.h"

namespace KRUi {

class Bitmap::Impl {
public:
    using ImageRef = KRLib::Ref<CGImage, KRLib::CFRelease>;

    // Takes over the image; the size is `pixels` divided by the scale.
    Impl(ImageRef image, Point pixels, unsigned scale);
    // Decode the file or the rest of the stream. Failures throw
    // std::runtime_error: "Could not create image source" (no image format
    // found), "Could not extract image properties", "Could not extract image
    // size", and "Could not decode image" when the pixels are broken.
    Impl(KRLib::URL const& url, unsigned scale);
    Impl(KRLib::IO::InStream& in, unsigned scale);

    CGImageRef image() const noexcept { return image_.get(); }
    Point size() const noexcept { return size_; }
    unsigned scale() const noexcept { return scale_; }

private:
    void decode(KRLib::IO::InStream& in);

    ImageRef image_;
    Point size_;
    unsigned scale_; // never 0: a scale of 0 is taken as 1
};

} // namespace KRUi
