#pragma once
// A picture that shows a number as one frame of the style's multi-frame
// background: the first frame at the model's minimum, the last at its
// maximum (an activity light, a level strip). A background without a frame
// count is handed the number itself. A passive display.
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/widget.h"

#include <memory>

namespace KRUi {

class MovieBitmap : public RangedWidget<StyledComponent>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "moviebitmap";
    static constexpr char const* StyleClass = "ui-moviebitmap";

    explicit MovieBitmap(std::shared_ptr<NumberModel> model, StyleFlags flags = 0);
    ~MovieBitmap() override;

    // The frame the value selects now.
    int frame() const;

    Resize resizeFlags() const override { return ResizeNone; }

protected:
    void paintBackground(Graphics& g, int frame, PsuedoClass pc) override;
};

} // namespace KRUi
