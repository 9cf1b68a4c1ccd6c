// Image sources over libpng and libjpeg. Decoded pixels become cairo ARGB32
// surfaces (premultiplied, native byte order), the stand-in's image form.
#include "platform/imageio/ImageIO.h"
#include "platform/coregraphics/cg_impl.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

const CFStringRef kCGImageSourceShouldCache = CFSTR("kCGImageSourceShouldCache");
const CFStringRef kCGImagePropertyPixelWidth = CFSTR("PixelWidth");
const CFStringRef kCGImagePropertyPixelHeight = CFSTR("PixelHeight");
const CFStringRef kCGImagePropertyHasAlpha = CFSTR("HasAlpha");
const CFStringRef kUTTypePNG = CFSTR("public.png");
const CFStringRef kUTTypeJPEG = CFSTR("public.jpeg");

namespace {

// Larger images are refused before anything is allocated for them: the
// images the program shows (icons, skin pictures, backgrounds) are at most a
// few thousand pixels a side (a knob's strip of 65 frames at 2x, 4160), and
// a header of a few bytes may claim any size. The surface of the largest is
// 64 MB.
constexpr std::size_t IioMaxSide = 8192;
constexpr std::size_t IioMaxPixels = 4096 * 4096;
// What libjpeg may hold besides the surface (a progressive image keeps all
// its coefficients until the last scan): beyond it the decode fails.
constexpr long IioJpegMaxMemory = 64L << 20;

enum class IioFormat { Png, Jpeg };

struct Source : CGImageSource, cg::Identity<Source> {
    static constexpr const char* kClassName = "__CGImageSource";
    CFDataRef data; // retained
    IioFormat format;
    Source(CFDataRef d, IioFormat f) : data(d), format(f) { CFRetain(d); }
    ~Source() { CFRelease(data); }
    const UInt8* bytes() const { return CFDataGetBytePtr(data); }
    std::size_t size() const { return std::size_t(CFDataGetLength(data)); }
};

struct IioHeader {
    std::size_t width = 0;
    std::size_t height = 0;
    bool alpha = false;
};

bool iioSizeAcceptable(std::size_t w, std::size_t h) {
    return w > 0 && h > 0 && w <= IioMaxSide && h <= IioMaxSide && w * h <= IioMaxPixels;
}

// ---- PNG, through libpng's simplified interface, which reports errors
// instead of jumping.

bool pngHeader(Source const& s, IioHeader& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, s.bytes(), s.size())) return false;
    out.width = image.width;
    out.height = image.height;
    out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png_image_free(&image);
    return true;
}

cairo_surface_t* pngDecode(Source const& s) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, s.bytes(), s.size())) return nullptr;
    if (!iioSizeAcceptable(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image.width), int(image.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    int const stride = cairo_image_surface_get_stride(surface);
    unsigned char* px = cairo_image_surface_get_data(surface);
    if (!png_image_finish_read(&image, nullptr, px, stride, nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Straight BGRA bytes to premultiplied ARGB words.
    for (std::size_t y = 0; y < image.height; ++y) {
        unsigned char* row = px + y * std::size_t(stride);
        for (std::size_t x = 0; x < image.width; ++x) {
            unsigned char* p = row + 4 * x;
            unsigned const a = p[3];
            std::uint32_t const b = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, r = (p[2] * a + 127) / 255;
            std::uint32_t const word = (std::uint32_t(a) << 24) | (r << 16) | (g << 8) | b;
            std::memcpy(p, &word, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// ---- JPEG, through libjpeg, whose errors jump back here. The jumping
// functions hold no objects with destructors.

struct IioJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void iioJpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<IioJpegError*>(info->err)->jump, 1); }

void iioJpegSilent(j_common_ptr) {}

bool jpegHeader(Source const& s, IioHeader& out) {
    jpeg_decompress_struct info;
    IioJpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = iioJpegFail;
    err.mgr.output_message = iioJpegSilent;
    jpeg_create_decompress(&info);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, s.bytes(), static_cast<unsigned long>(s.size()));
    jpeg_read_header(&info, TRUE);
    out.width = info.image_width;
    out.height = info.image_height;
    out.alpha = false;
    jpeg_destroy_decompress(&info);
    return true;
}

cairo_surface_t* jpegDecode(Source const& s) {
    jpeg_decompress_struct info;
    IioJpegError err;
    cairo_surface_t* volatile surface = nullptr;
    JSAMPLE* volatile row = nullptr;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = iioJpegFail;
    err.mgr.output_message = iioJpegSilent;
    jpeg_create_decompress(&info);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        std::free(row);
        return nullptr;
    }
    info.mem->max_memory_to_use = IioJpegMaxMemory;
    jpeg_mem_src(&info, s.bytes(), static_cast<unsigned long>(s.size()));
    jpeg_read_header(&info, TRUE);
    if (!iioSizeAcceptable(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Print software writes ink: CMYK, or YCCK that the library turns into
    // CMYK. Those become RGB here, the library converts the others.
    bool const ink = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // With the Adobe marker (Photoshop's files) the ink is stored inverted.
    bool const inverted = ink && info.saw_Adobe_marker;
    info.out_color_space = ink ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    int const components = ink ? 4 : 3;
    if (info.output_components != components) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
    row = static_cast<JSAMPLE*>(std::malloc(std::size_t(info.output_width) * std::size_t(components)));
    if (!row || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) std::longjmp(err.jump, 1);
    int const stride = cairo_image_surface_get_stride(surface);
    unsigned char* px = cairo_image_surface_get_data(surface);
    // What is left of white under an ink and the black ink, both as stored.
    auto lit = [inverted](unsigned v, unsigned k) {
        return inverted ? (v * k + 127) / 255 : ((255 - v) * (255 - k) + 127) / 255;
    };
    while (info.output_scanline < info.output_height) {
        unsigned char* out = px + std::size_t(info.output_scanline) * std::size_t(stride);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            std::uint32_t r, g, b;
            if (ink) {
                JSAMPLE const* p = row + 4 * x;
                r = lit(p[0], p[3]);
                g = lit(p[1], p[3]);
                b = lit(p[2], p[3]);
            } else {
                r = row[3 * x];
                g = row[3 * x + 1];
                b = row[3 * x + 2];
            }
            std::uint32_t const word = 0xff000000u | (r << 16) | (g << 8) | b;
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    cairo_surface_mark_dirty(surface);
    return surface;
}

bool iioHeader(Source const& s, IioHeader& h) { return s.format == IioFormat::Png ? pngHeader(s, h) : jpegHeader(s, h); }

} // namespace

extern "C" {

CGImageSourceRef CGImageSourceCreateWithData(CFDataRef data, CFDictionaryRef) {
    if (!data) return nullptr;
    std::size_t const n = std::size_t(CFDataGetLength(data));
    const UInt8* b = CFDataGetBytePtr(data);
    static constexpr UInt8 PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n >= 8 && std::memcmp(b, PngSignature, 8) == 0) return cf::create<Source>(data, IioFormat::Png);
    if (n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return cf::create<Source>(data, IioFormat::Jpeg);
    return nullptr;
}

CFStringRef CGImageSourceGetType(CGImageSourceRef source) {
    auto const* s = cf::as<Source>(source);
    if (!s) return nullptr;
    return s->format == IioFormat::Png ? kUTTypePNG : kUTTypeJPEG;
}

std::size_t CGImageSourceGetCount(CGImageSourceRef source) { return cf::as<Source>(source) ? 1 : 0; }

CFDictionaryRef CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef) {
    auto const* s = cf::as<Source>(source);
    IioHeader h;
    if (!s || index != 0 || !iioHeader(*s, h)) return nullptr;
    CFMutableDictionaryRef props =
        CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    long long const w = (long long)h.width, ht = (long long)h.height;
    CFNumberRef nw = CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &w);
    CFNumberRef nh = CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &ht);
    CFDictionarySetValue(props, kCGImagePropertyPixelWidth, nw);
    CFDictionarySetValue(props, kCGImagePropertyPixelHeight, nh);
    CFDictionarySetValue(props, kCGImagePropertyHasAlpha, h.alpha ? kCFBooleanTrue : kCFBooleanFalse);
    CFRelease(nw);
    CFRelease(nh);
    return props;
}

CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, std::size_t index, CFDictionaryRef) {
    auto const* s = cf::as<Source>(source);
    if (!s || index != 0) return nullptr;
    cairo_surface_t* surface = s->format == IioFormat::Png ? pngDecode(*s) : jpegDecode(*s);
    return surface ? cg::makeImage(surface) : nullptr;
}

} // extern "C"
