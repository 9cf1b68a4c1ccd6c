/*
 * Turns encoded image data, or a finished Core Graphics image, into one image with a size in
 * points. Both decoding constructors fix the scale before decoding, because the pixel size read
 * from the properties of the image at index 0 is divided by it. The members for image and size are
 * assigned once each step has succeeded, and a failure throws out of the constructor, so no
 * half-filled object comes to exist.
 */
#include "ui/macos/bitmapimpl.h"

#include "foundation/coresupport.h"
#include "foundation/url.h"
#include "platform/imageio/ImageIO.h"

#include <stdexcept>

namespace KRUi {

namespace {

using BitmapDataRef = KRLib::Ref<__CFData const, KRLib::CFRelease>;
using BitmapDictRef = KRLib::Ref<__CFDictionary const, KRLib::CFRelease>;

// A number of the image properties, as a double.
bool bitmapProperty(CFDictionaryRef props, CFStringRef key, double& out) {
    auto const* n = static_cast<CFNumberRef>(CFDictionaryGetValue(props, key));
    // A missing key and a value of another type both give false, so the caller reports one error
    // for either.
    if (!n || CFGetTypeID(n) != CFNumberGetTypeID()) return false;
    return CFNumberGetValue(n, kCFNumberDoubleType, &out);
}

} // namespace

Bitmap::Impl::Impl(ImageRef image, Point pixels, unsigned scale)
    : image_(std::move(image)), scale_(scale ? scale : 1) {
    // Divides by the member, not the parameter, which may be 0: 200 by 100 pixels at scale 2 give
    // 100 by 50 points.
    size_ = Point(pixels.x / scale_, pixels.y / scale_);
}

Bitmap::Impl::Impl(KRLib::URL const& url, unsigned scale) : scale_(scale ? scale : 1) {
    auto in = url.input();
    decode(*in);
}

Bitmap::Impl::Impl(KRLib::IO::InStream& in, unsigned scale) : scale_(scale ? scale : 1) { decode(in); }

void Bitmap::Impl::decode(KRLib::IO::InStream& in) {
    KRLib::CFData data(in);
    BitmapDataRef copy(CFDataCreateCopy(kCFAllocatorDefault, data.get()));
    void const* keys[] = {kCGImageSourceShouldCache, CFSTR("kCGImageSourceShouldPreferRGB32")};
    void const* values[] = {kCFBooleanTrue, kCFBooleanTrue};
    BitmapDictRef options(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks));
    KRLib::Ref<CGImageSource, KRLib::CFRelease> source(
        CGImageSourceCreateWithData(copy.get(), options.get()));
    if (!source) throw std::runtime_error("Could not create image source");
    BitmapDictRef props(CGImageSourceCopyPropertiesAtIndex(source.get(), 0, nullptr));
    if (!props) throw std::runtime_error("Could not extract image properties");
    double w = 0, h = 0;
    CFDictionaryRef dict = props.get();
    if (!bitmapProperty(dict, kCGImagePropertyPixelWidth, w) || !bitmapProperty(dict, kCGImagePropertyPixelHeight, h))
        throw std::runtime_error("Could not extract image size");
    ImageRef image(CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr));
    // A header that reads but pixels that do not: no image to keep.
    if (!image) throw std::runtime_error("Could not decode image");
    image_ = std::move(image);
    size_ = Point(w / scale_, h / scale_);
}

} // namespace KRUi
