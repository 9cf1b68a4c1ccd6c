#pragma once
// A level bar for a number model. It is a passive display: no timer and no
// ballistics; the editor feeds it through polled, remapped models. The
// style's "meter" part gives the look: its normal state for the unlit
// part, its active state for the lit part, both painted over the whole
// bar so that a gradient stays in place and only the clip moves.
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/widget.h"

#include <memory>

namespace KRUi {

class VuMeter : public RangedWidget<StyledComponent>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "vumeter";
    static constexpr char const* StyleClass = "ui-vumeter";
    static constexpr char const* MeterClass = "meter";
    // Horizontal bars are vertical ones turned by 90 degrees.
    static constexpr StyleFlags HorizontalFlag = 0x1, GrowsVertically = 0x2, ReverseFlags = 0x10 | 0x40;

    explicit VuMeter(std::shared_ptr<NumberModel> model, StyleFlags flags = 0);
    ~VuMeter() override;

    // The lit part of a bar of that height.
    double litHeight(double height) const;
    Point meterInset() const noexcept { return inset_; }
    // The bar's look until the next style; none paints no bar.
    void meter(KRLib::Ref<Background> bg) {
        meter_ = std::move(bg);
        invalid();
    }
    KRLib::Ref<Background> const& meter() const noexcept { return meter_; }

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override { return (styleFlags & GrowsVertically) ? ResizeVertical : ResizeHorizontal; }

protected:
    // The outline and frame of the style, whatever the value.
    void paintBackground(Graphics& g, int frame, PsuedoClass pc) override;
    void paintComponent(Graphics& g) override;

private:
    Point inset_;
    KRLib::Ref<Background> meter_;
};

} // namespace KRUi
