#pragma once
// A background that paints a brush's silhouette (its transparency) in one
// colour taken from a value model: the icons of a program slot tinted in
// the slot's colour. The colour follows the model's changes; listeners
// hear each change of it (code 0, the mask as sender). Main thread only.
#include "foundation/notifications.h"
#include "ui/backgrounds.h"
#include "ui/brush.h"
#include "ui/color.h"
#include "ui/valuemodel.h"

#include <memory>

namespace QX::Ui {

class ColorMask;

// A change of a mask's colour.
struct ColorMaskEvent {
    ColorMask* sender = nullptr;
    KRUi::Event::Code code = 0;
};

class ColorMask : public KRUi::BackgroundWrapper {
public:
    using Listeners = KRLib::Notifications<ColorMaskEvent const&>;

    // std::bad_cast when the model holds no colour, now or later.
    ColorMask(KRLib::Ref<KRUi::Brush> brush, std::shared_ptr<KRUi::ValueModel> model);
    ~ColorMask() override;

    KRUi::Color color() const override { return color_; }
    void color(KRUi::Color c);
    Listeners& listeners() { return listeners_; }

    using KRUi::BackgroundWrapper::paint;
    void paint(KRUi::Graphics& g, KRUi::Rect const& r, int frame, KRUi::PsuedoClass pc) const override;
    void paint(KRUi::Graphics& g, KRUi::PaintArea const& area, int frame, KRUi::PsuedoClass pc) const override;

private:
    void fill(KRUi::Graphics& g, KRUi::Rect const& r, KRUi::PathGeometry const* clip) const;

    KRUi::Brush const* brush_;
    KRUi::Color color_;
    std::shared_ptr<KRUi::ValueModel> model_;
    KRLib::notification_registration changes_;
    Listeners listeners_;
};

} // namespace QX::Ui
