// Image destinations: one image written as PNG by libpng.
#include "platform/imageio/ImageIO.h"
#include "platform/coregraphics/cg_impl.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exactly one target is in use: a non-null data selects memory, otherwise path names the file. The
// destructor gives back the references taken when the destination was created and when its image
// was added.
struct Destination : CGImageDestination, cg::Identity<Destination> {
    static constexpr const char* kClassName = "__CGImageDestination";
    std::string path;                // a file, or
    CFMutableDataRef data = nullptr; // bytes, retained
    CGImageRef image = nullptr;      // retained
    ~Destination() {
        if (data) CFRelease(data);
        if (image) CFRelease(image);
    }
};

// Premultiplied ARGB words to straight RGBA bytes, then PNG.
bool iioEncodePng(cg::Image& img, std::vector<unsigned char>& out) {
    // Finishes pending drawing, so the pixels read directly below are current.
    cairo_surface_flush(img.surface);
    int const w = cairo_image_surface_get_width(img.surface), h = cairo_image_surface_get_height(img.surface);
    // A surface row may be longer than 4 * w bytes, so source rows are found by stride, while rgba
    // is packed without gaps.
    int const stride = cairo_image_surface_get_stride(img.surface);
    unsigned char const* px = cairo_image_surface_get_data(img.surface);
    std::vector<unsigned char> rgba(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t word;
            // Read as a native-order word, so alpha is in the top eight bits whatever the
            // machine's byte order.
            std::memcpy(&word, px + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x), 4);
            unsigned const a = word >> 24;
            unsigned char* p = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // Undoes the premultiplication, rounding to nearest: v = 64 with a = 128 gives (16320
            // + 64) / 128 = 128. Zero alpha yields 0 and avoids dividing by zero. As v is at most
            // a in premultiplied pixels, the result stays within 255.
            auto straight = [a](unsigned v) { return a ? (v * 255 + a / 2) / a : 0; };
            p[0] = static_cast<unsigned char>(straight((word >> 16) & 0xff));
            p[1] = static_cast<unsigned char>(straight((word >> 8) & 0xff));
            p[2] = static_cast<unsigned char>(straight(word & 0xff));
            p[3] = static_cast<unsigned char>(a);
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes the bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return false;
    out.resize(size);
    bool const ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return ok;
}

} // namespace

extern "C" {

CGImageDestinationRef CGImageDestinationCreateWithURL(CFURLRef url, CFStringRef type, std::size_t count, CFDictionaryRef) {
    if (!url || !type || !CFEqual(type, kUTTypePNG) || count != 1) return nullptr;
    char path[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return nullptr;
    auto* d = cf::create<Destination>();
    d->path = path;
    return d;
}

CGImageDestinationRef CGImageDestinationCreateWithData(CFMutableDataRef data, CFStringRef type, std::size_t count,
                                                       CFDictionaryRef) {
    // Only a single PNG image is accepted; any other type or count gives null.
    if (!data || !type || !CFEqual(type, kUTTypePNG) || count != 1) return nullptr;
    auto* d = cf::create<Destination>();
    CFRetain(data);
    d->data = data;
    return d;
}

void CGImageDestinationAddImage(CGImageDestinationRef dest, CGImageRef image, CFDictionaryRef) {
    auto* d = cf::asMutable<Destination>(dest);
    // The first image stays; later ones are ignored without an error.
    if (!d || !image || d->image) return;
    CFRetain(image);
    d->image = image;
}

bool CGImageDestinationFinalize(CGImageDestinationRef dest) {
    auto* d = cf::asMutable<Destination>(dest);
    auto* img = d ? cg::image(d->image) : nullptr;
    std::vector<unsigned char> png;
    // Encoding finishes in memory before the data or the file is touched, so a failure here
    // changes neither.
    if (!img || !iioEncodePng(*img, png)) return false;
    if (d->data) {
        // The PNG goes after any bytes the data already holds.
        CFDataAppendBytes(d->data, png.data(), CFIndex(png.size()));
        return true;
    }
    // Written beside the target and renamed, so a failed write leaves the old file.
    std::string const temp = d->path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first in the expression so the file is closed even after a short write; its own
    // failure counts too, since buffered bytes may be written only then.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), d->path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

} // extern "C"
