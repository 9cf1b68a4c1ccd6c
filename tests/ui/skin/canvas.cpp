/*
 * Paints into an offscreen bitmap and turns the result into plain RGBA values that tests can
 * compare. The constructor lays down a white ground, callers draw through g(), and finish() then
 * copies the bitmap into pixels_, which at() reads. Calling at() before finish() throws. save()
 * doesn't use that copy: it asks the offscreen graphics for its bitmap again and writes it as PNG.
 */
#include "tests/ui/skin/canvas.h"

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/imageio/ImageIO.h"
#include "ui/macos/bitmapimpl.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace skintest {

// White goes down first, so places a test leaves unpainted read as 255, 255, 255, 255.
Canvas::Canvas(int width, int height) : width_(width), height_(height), off_(std::make_unique<KRUi::OffscreenGraphics>(KRUi::Point(width, height))) {
    g().fillColor(KRUi::Color::White);
    g().drawRect(KRUi::Rect(0, 0, width, height), KRUi::Filled);
}

void Canvas::finish() {
    KRLib::Ref<KRUi::Bitmap> const bitmap = off_->bitmap();
    CGImageRef const image = bitmap->impl()->image();
    // Rows can be padded, so the step from row to row comes from the image, not from 4 * width.
    std::size_t const stride = CGImageGetBytesPerRow(image);
    CFDataRef data = CGDataProviderCopyData(CGImageGetDataProvider(image));
    UInt8 const* px = CFDataGetBytePtr(data);
    // The image's own pixel counts replace the sizes given to the constructor, since at() indexes
    // by width_.
    width_ = int(CGImageGetWidth(image));
    height_ = int(CGImageGetHeight(image));
    pixels_.assign(std::size_t(width_) * std::size_t(height_), {});
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            std::uint32_t word;
            std::memcpy(&word, px + std::size_t(y) * stride + 4 * std::size_t(x), 4);
            // Alpha is the top byte and the colours below it are premultiplied. Dividing by alpha,
            // rounded to nearest, undoes that: v = 64 with a = 128 gives (16320 + 64) / 128 = 128.
            // Alpha 0 yields 0 instead of a division by zero.
            int const a = int(word >> 24);
            auto straight = [a](unsigned v) { return a ? int((v * 255 + unsigned(a) / 2) / unsigned(a)) : 0; };
            pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] =
                Rgba{straight((word >> 16) & 0xff), straight((word >> 8) & 0xff), straight(word & 0xff), a};
        }
    CFRelease(data);
}

Rgba Canvas::at(int x, int y) const {
    if (pixels_.empty()) throw std::logic_error("canvas not finished");
    // The range check covers the flat index alone, so callers must keep x below width()
    // themselves.
    return pixels_.at(std::size_t(y) * std::size_t(width_) + std::size_t(x));
}

std::string Canvas::save(std::string const& name) const {
    std::filesystem::path const folder = std::filesystem::current_path() / "skin-pictures";
    std::filesystem::create_directories(folder);
    std::string const path = (folder / (name + ".png")).string();
    KRLib::Ref<KRUi::Bitmap> const bitmap = off_->bitmap();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<UInt8 const*>(path.data()),
                                                           CFIndex(path.size()), false);
    CGImageDestinationRef dest = CGImageDestinationCreateWithURL(url, kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(dest, bitmap->impl()->image(), nullptr);
    // The result is kept in a variable so that both CoreFoundation objects are released before the
    // throw.
    bool const ok = CGImageDestinationFinalize(dest);
    CFRelease(dest);
    CFRelease(url);
    if (!ok) throw std::runtime_error("could not write " + path);
    return path;
}

} // namespace skintest
