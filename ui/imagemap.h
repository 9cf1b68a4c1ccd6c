#pragma once
// Backgrounds that reuse one image the way skins need: a vertical strip of
// equal frames, a nine-part image with fixed corners and tiled edges and
// centre, and another background scaled to a size.
#include "ui/backgrounds.h"

#include <array>

namespace KRUi {

class MultiFrameMap : public Background {
public:
    // The frames are stacked top to bottom in the image.
    MultiFrameMap(KRLib::Ref<Background> image, int frames);

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    // The frame index, clamped to the strip, moves the source down.
    void paint(Graphics& g, Rect const& area, int frame, PsuedoClass pc, Rect const& source) const override;
    Point size() const override { return frameSize_; }
    int length() const override { return frames_; }
    Resize resizeFlags() const override { return image_->resizeFlags(); }

private:
    KRLib::Ref<Background> image_;
    Point frameSize_;
    int frames_;
};

class NinePartTiledMap : public Background {
public:
    using Parts = std::array<Rect, 9>;
    // Width and height replace the image's size when they are not 0.
    NinePartTiledMap(KRLib::Ref<Background> image, double left, double top, double right, double bottom,
                     double width = 0, double height = 0);

    // Parts row by row: corners, edges and centre of `r` with the insets;
    // the inner corners are ordered so that the centre never inverts.
    static Parts calcPartRects(Rect const& r, double left, double top, double right, double bottom);

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return {left_ + right_, top_ + bottom_}; }
    int length() const override { return image_->length(); }
    Resize resizeFlags() const override { return ResizeBoth; }
    Parts const& sources() const { return sources_; }

private:
    KRLib::Ref<Background> image_;
    double left_, top_, right_, bottom_;
    Parts sources_;
};

class BackgroundScaler : public BackgroundWrapper {
public:
    // Factors: the wrapped size divided by the size it is painted at.
    BackgroundScaler(KRLib::Ref<Background> wrapped, Point factors)
        : BackgroundWrapper(std::move(wrapped)), factors_(factors) {}

    // The background itself when its size is the target, else a scaler
    // (with keep-aspect both factors the larger ratio, so it fits).
    static KRLib::Ref<Background> scale(KRLib::Ref<Background> bg, Point target, bool keepAspect);
    // Only shrinks: a background within the target stays as it is.
    static KRLib::Ref<Background> downscale(KRLib::Ref<Background> bg, Point target, bool keepAspect);

    using BackgroundWrapper::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point size() const override;
    Point factors() const { return factors_; }

private:
    Point factors_;
};

} // namespace KRUi
