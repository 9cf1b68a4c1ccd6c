#pragma once
// A picture that shows one frame of its multi-frame background: the frame
// the number model's value stands for over its range (the value itself for
// a background without a frame count). A passive display; its owner
// handles clicks. Main thread only.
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

    // The frame painted now.
    int frameShown() const { return backgroundFrame(); }
    Point minimalSize() const override;

protected:
    void paintBackground(Graphics& g, int frame, PsuedoClass pc) override;
};

} // namespace KRUi
