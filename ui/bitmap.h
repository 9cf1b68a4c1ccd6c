#pragma once
// A decoded image, at once a brush and a background: its size in points
// (pixels divided by its resolution scale) and the scale (1 normal, 2 for
// double-density screens). Decoding is the platform's (ui/macos); several
// bitmaps may share one decoded image.
#include "ui/brush.h"

#include <functional>
#include <memory>
#include <string>

namespace KRLib {
class URL;
namespace IO {
class InStream;
}
} // namespace KRLib

namespace KRUi {

class Bitmap : public Brush {
public:
    class Impl;
    // Pixel formats of offscreen images: 2 colour without alpha, 3 alpha
    // only, anything else colour with premultiplied alpha.
    enum PixelFormat : int { Premultiplied = 0, NoAlpha = 2, AlphaOnly = 3 };

    explicit Bitmap(std::shared_ptr<Impl> impl);
    // Decoding failures propagate as std::runtime_error.
    Bitmap(KRLib::URL const& url, unsigned scale);
    Bitmap(KRLib::IO::InStream& in, unsigned scale);
    ~Bitmap() override;

    using Brush::paint;
    Point size() const override;
    unsigned scale() const;
    Resize resizeFlags() const override { return ResizeNone; }
    // At natural size from the rectangle's top-left, cut off by it.
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    // The source part of the image into the rectangle.
    void paint(Graphics& g, Rect const& area, int frame, PsuedoClass pc, Rect const& source) const override;
    void install(BrushDest&) const override {}
    // The whole image stretched over the prepared rectangle.
    void prepare(PaintPrepare const& prepared) const override;

    std::shared_ptr<Impl> const& impl() const noexcept { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

// Loads the file variant that suits the display: a name with a marker
// "@2x" or "@?x" before its extension tries the variants from the screen's
// scale down to the plain name; otherwise, or when none exists, the name
// itself at scale 1.
class DpiAwareBitmap : public Bitmap {
public:
    explicit DpiAwareBitmap(KRLib::URL const& url);

    struct Variant {
        std::string url;
        unsigned scale;
    };
    // The file chosen for a screen scale, given which candidates exist.
    static Variant choose(std::string const& url, double screenScale,
                          std::function<bool(std::string const&)> const& exists);

private:
    static std::shared_ptr<Impl> load(KRLib::URL const& url);
};

} // namespace KRUi
