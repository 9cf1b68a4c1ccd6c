#include "ui/imagemap.h"

#include "ui/graphics.h"
#include "ui/macos/graphicsimpl.h"

#include <algorithm>

namespace KRUi {

MultiFrameMap::MultiFrameMap(KRLib::Ref<Background> image, int frames)
    : image_(std::move(image)), frames_(frames < 1 ? 1 : frames) {
    Point const s = image_->size();
    frameSize_ = Point(s.x, s.y / frames_);
}

void MultiFrameMap::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    paint(g, r, frame, pc, Rect(0, 0, r.width(), r.height()));
}

void MultiFrameMap::paint(Graphics& g, Rect const& area, int frame, PsuedoClass pc, Rect const& source) const {
    int const index = std::clamp(frame, 0, frames_ - 1);
    image_->paint(g, area, 0, pc, source.offset(Point(0, index * frameSize_.y)));
}

NinePartTiledMap::NinePartTiledMap(KRLib::Ref<Background> image, double left, double top, double right, double bottom,
                                   double width, double height)
    : image_(std::move(image)), left_(left), top_(top), right_(right), bottom_(bottom) {
    Point const s = image_->size();
    sources_ = calcPartRects(Rect(0, 0, width != 0 ? width : s.x, height != 0 ? height : s.y), left, top, right, bottom);
}

NinePartTiledMap::Parts NinePartTiledMap::calcPartRects(Rect const& r, double left, double top, double right,
                                                        double bottom) {
    double const ax = r.left + left, bx = r.right - right, ay = r.top + top, by = r.bottom - bottom;
    double const x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
    double const xs[4] = {r.left, x0, x1, r.right}, ys[4] = {r.top, y0, y1, r.bottom};
    Parts parts;
    for (int k = 0; k < 9; ++k) {
        int const c = k % 3, w = k / 3;
        parts[std::size_t(k)] = Rect(std::min(xs[c], xs[c + 1]), std::min(ys[w], ys[w + 1]), std::max(xs[c], xs[c + 1]),
                                     std::max(ys[w], ys[w + 1]));
    }
    return parts;
}

void NinePartTiledMap::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    Parts const dest = calcPartRects(r, left_, top_, right_, bottom_);
    for (std::size_t k = 0; k < 9; ++k) {
        Rect const& src = sources_[k];
        Rect const& d = dest[k];
        if (src.empty() || d.empty()) continue;
        double const sw = src.width(), sh = src.height();
        // A part thinner than a point (insets of a skin a hair apart) is
        // painted in tiles a point across, each from the part's corner: at
        // its own size it would take a draw for every sliver of the
        // destination.
        double const stepX = std::max(sw, 1.0), stepY = std::max(sh, 1.0);
        for (double y = d.top; y < d.bottom; y += stepY)
            for (double x = d.left; x < d.right; x += stepX) {
                Rect const tile(x, y, std::min(d.right, x + stepX), std::min(d.bottom, y + stepY));
                Point const from(std::min(tile.width(), sw), std::min(tile.height(), sh));
                image_->paint(g, tile, frame, pc, Rect(src.topLeft(), from));
            }
    }
}

KRLib::Ref<Background> BackgroundScaler::scale(KRLib::Ref<Background> bg, Point target, bool keepAspect) {
    Point const s = bg->size();
    if (s == target) return bg;
    Point f(s.x / target.x, s.y / target.y);
    if (keepAspect) f.x = f.y = std::max(f.x, f.y);
    return KRLib::make_ref<BackgroundScaler>(std::move(bg), f);
}

KRLib::Ref<Background> BackgroundScaler::downscale(KRLib::Ref<Background> bg, Point target, bool keepAspect) {
    if (!bg) return {};
    Point const s = bg->size();
    if (s.x <= target.x && s.y <= target.y) return bg;
    return scale(std::move(bg), target, keepAspect);
}

Point BackgroundScaler::size() const {
    Point const s = BackgroundWrapper::size();
    return {s.x / factors_.x, s.y / factors_.y};
}

void BackgroundScaler::paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const {
    if (!wrapped()) return;
    PushTransform scaled(g.impl(), Transform{1 / factors_.x, 0, 0, 1 / factors_.y, r.left, r.top});
    wrapped()->paint(g, Rect(0, 0, r.width() * factors_.x, r.height() * factors_.y), frame, pc);
}

} // namespace KRUi
