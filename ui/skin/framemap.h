#pragma once
// Backgrounds made by style values: an image strip that holds its frames
// per pseudo-class (all frames of the normal state, then those of over,
// then those of active) and a background with the size a sheet gave it.
#include "foundation/enum.h"
#include "ui/backgrounds.h"
#include "ui/skin/style.h"

#include <initializer_list>

namespace KRUi {

class FrameMap : public Background {
public:
    // States in the order none, over, active; each gets its share of the
    // inner background's frames.
    FrameMap(KRLib::Ref<Background> inner, std::initializer_list<PsuedoClass> states);

    using Background::paint;
    // Frame f of the exact pseudo-class, else frame f as it is.
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    void paint(Graphics& g, PaintArea const& area, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return inner_->minimalSize(); }
    int length() const override { return inner_->length() / std::max<int>(1, int(count_)); }
    Point size() const override { return inner_->size(); }
    Resize resizeFlags() const override { return inner_->resizeFlags(); }
    bool respondsTo(PsuedoClass pc) const override { return offsets_.contains(pc); }

    int frameFor(int frame, PsuedoClass pc) const;

private:
    KRLib::Ref<Background> inner_;
    KRLib::enum_map<PsuedoClassIndex, int> offsets_;
    std::size_t count_ = 0;
};

class SizedBackground : public BackgroundWrapper {
public:
    SizedBackground(KRLib::Ref<Background> inner, Point size) : BackgroundWrapper(std::move(inner)), size_(size) {}
    Point size() const override { return size_; }

private:
    Point size_;
};

} // namespace KRUi
