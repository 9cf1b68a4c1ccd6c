#pragma once
// A decoded image: its size in points (pixels divided by its resolution
// scale) and the scale (1 normal, 2 for double-density screens). Decoding is
// the platform's (ui/macos); several bitmaps may share one decoded image.
#include "foundation/ref.h"
#include "ui/geometry.h"

#include <memory>

namespace KRLib {
class URL;
namespace IO {
class InStream;
}
} // namespace KRLib

namespace KRUi {

class Bitmap : public KRLib::RefCountedT<int, int> {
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

    Point size() const;
    unsigned scale() const;
    std::shared_ptr<Impl> const& impl() const noexcept { return impl_; }

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace KRUi
