// Colour spaces, colours, gradients, data providers and images.
#include "platform/coregraphics/cg_impl.h"

#include <atomic>
#include <cstring>

// The six numbers are a, b, c, d, tx and ty: unit scale, no shear and no shift, so a point comes
// out as it went in.
const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");
const CFStringRef kCGColorSpaceGenericRGB = CFSTR("kCGColorSpaceGenericRGB");
const CFStringRef kCGColorSpaceGenericGray = CFSTR("kCGColorSpaceGenericGray");

namespace cg {

namespace {
// One counter for the whole process, atomic so that images made on different threads still get
// different serials. It is raised before it is read, so the first image gets 1. The remembered
// image draws use the serial in their keys, where an address could come back for another image
// after the first is freed.
std::atomic<std::uint64_t> imageSerials{0};
} // namespace

// Takes over the caller's reference to the surface: none is added here, and the destructor gives
// one up.
Image::Image(cairo_surface_t* s) : surface(s), serial(++imageSerials) {}

Image::~Image() {
    if (provider) CFRelease(provider);
    cairo_surface_destroy(surface);
}

CGImageRef makeImage(cairo_surface_t* surface) { return cf::create<Image>(surface); }

Image* image(CGImageRef ref) { return cf::asMutable<Image>(ref); }

} // namespace cg

extern "C" {

// Names are compared by content, so an equal string from elsewhere works too. The two RGB names
// give the same three-component space, and a null or unknown name gives null.
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
    if (!name) return nullptr;
    if (CFEqual(name, kCGColorSpaceGenericGray)) return cf::create<cg::ColorSpace>(1);
    if (CFEqual(name, kCGColorSpaceSRGB) || CFEqual(name, kCGColorSpaceGenericRGB)) return cf::create<cg::ColorSpace>(3);
    return nullptr;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB(void) { return cf::create<cg::ColorSpace>(3); }

CGColorSpaceRef CGColorSpaceCreateDeviceGray(void) { return cf::create<cg::ColorSpace>(1); }

std::size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
    auto const* s = cf::as<cg::ColorSpace>(space);
    return s ? s->components : 0;
}

void CGColorSpaceRelease(CGColorSpaceRef space) {
    if (space) CFRelease(space);
}

CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return cf::create<cg::Color>(std::array<CGFloat, 4>{red, green, blue, alpha});
}

CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat alpha) {
    // Gray is spread over three equal channels, so readers of a colour meet one layout, and the
    // component count is 4 for gray as well.
    return cf::create<cg::Color>(std::array<CGFloat, 4>{gray, gray, gray, alpha});
}

const CGFloat* CGColorGetComponents(CGColorRef color) {
    auto const* c = cf::as<cg::Color>(color);
    // Points into the colour object itself, so it must not be used after the colour is gone.
    return c ? c->rgba.data() : nullptr;
}

std::size_t CGColorGetNumberOfComponents(CGColorRef color) { return cf::as<cg::Color>(color) ? 4 : 0; }

void CGColorRelease(CGColorRef color) {
    if (color) CFRelease(color);
}

CGGradientRef CGGradientCreateWithColors(CGColorSpaceRef, CFArrayRef colors, const CGFloat* locations) {
    if (!colors) return nullptr;
    CFIndex const n = CFArrayGetCount(colors);
    auto* g = cf::create<cg::Gradient>();
    for (CFIndex i = 0; i < n; ++i) {
        auto const* c = cf::as<cg::Color>(CFArrayGetValueAtIndex(colors, i));
        // An entry that is no colour is left out, but the others keep the places their index gives
        // them.
        if (!c) continue;
        // Without locations the colours are spread evenly: three of them land at 0, 0.5 and 1. A
        // single one goes to 0, which avoids dividing by zero.
        CGFloat const at = locations ? locations[i] : (n > 1 ? CGFloat(i) / CGFloat(n - 1) : 0);
        g->stops.push_back({at, c->rgba});
    }
    return g;
}

void CGGradientRelease(CGGradientRef gradient) {
    if (gradient) CFRelease(gradient);
}

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
    if (!data) return nullptr;
    CFRetain(data);
    return cf::create<cg::DataProvider>(data);
}

CFDataRef CGDataProviderCopyData(CGDataProviderRef provider) {
    auto const* p = cf::as<cg::DataProvider>(provider);
    if (!p) return nullptr;
    // The caller gets the same data object with a reference of its own to release; the bytes are
    // not duplicated.
    CFRetain(p->data);
    return p->data;
}

void CGDataProviderRelease(CGDataProviderRef provider) {
    if (provider) CFRelease(provider);
}

std::size_t CGImageGetWidth(CGImageRef image) {
    auto* i = cg::image(image);
    return i ? std::size_t(cairo_image_surface_get_width(i->surface)) : 0;
}

std::size_t CGImageGetHeight(CGImageRef image) {
    auto* i = cg::image(image);
    return i ? std::size_t(cairo_image_surface_get_height(i->surface)) : 0;
}

std::size_t CGImageGetBytesPerRow(CGImageRef image) {
    auto* i = cg::image(image);
    return i ? std::size_t(cairo_image_surface_get_stride(i->surface)) : 0;
}

CGDataProviderRef CGImageGetDataProvider(CGImageRef image) {
    auto* i = cg::image(image);
    if (!i) return nullptr;
    // Made at the first request and kept. The image owns this reference and releases it in its
    // destructor, so callers must not release what they get here.
    if (!i->provider) {
        // Drawing that cairo still holds back has to reach memory before the bytes are read
        // directly.
        cairo_surface_flush(i->surface);
        auto const* bytes = cairo_image_surface_get_data(i->surface);
        // Whole rows by stride, padding included, to agree with CGImageGetBytesPerRow: a stride of
        // 40 and 5 rows make 200 bytes.
        CFIndex const size = CFIndex(cairo_image_surface_get_stride(i->surface)) * cairo_image_surface_get_height(i->surface);
        CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes, size);
        i->provider = CGDataProviderCreateWithCFData(data);
        // The provider has retained the data, so the reference from its creation is dropped.
        CFRelease(data);
    }
    return i->provider;
}

void CGImageRelease(CGImageRef image) {
    if (image) CFRelease(image);
}

} // extern "C"
