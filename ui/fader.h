#pragma once
// A linear slider over a number model: a track and a handle the user
// drags, vertical by default (maximum at the top), horizontal with 0x1,
// reversed with 0x10 or 0x40. Keys, wheel and the Command-click reset are
// those of every ranged widget.
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/widget.h"

#include <cstdint>
#include <memory>

namespace KRUi {

class Fader : public RangedWidget<StyledComponent>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "fader";
    static constexpr char const* StyleClass = "ui-fader";
    static constexpr char const* HandleClass = "ui-fader-handle";
    static constexpr StyleFlags HorizontalFlag = 0x1, InverseFlags = 0x10 | 0x40;

    explicit Fader(std::shared_ptr<NumberModel> model, StyleFlags flags = 0);
    ~Fader() override;

    bool horizontal() const noexcept { return styleFlags & HorizontalFlag; }
    bool inverse() const override { return styleFlags & InverseFlags; }
    // In the fader's own coordinates.
    Rect handleRect() const;
    Rect const& track() const noexcept { return track_; }
    Point handleSize() const noexcept { return handleSize_; }
    double valueFromPoint(Point p) const;
    void checkOver(Point p);
    bool handleOver() const noexcept { return handleState_ != 0; }

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override { return horizontal() ? ResizeHorizontal : ResizeVertical; }
    void mousePressed(MouseEvent& e) override;
    void mouseReleased(MouseEvent& e) override;
    void mouseMoved(MouseEvent& e) override;
    void mouseDragged(MouseEvent& e) override;
    void mouseEntered(MouseEvent& e) override;
    void mouseExited(MouseEvent& e) override;

protected:
    void onSizeChanged() override;
    void paintComponent(Graphics& g) override;

private:
    Point handleSize_{12, 12};
    Point trackInset_{2, 2};
    Rect track_;
    KRLib::Ref<Background> handle_;
    std::uint8_t handleState_ = 0;
};

} // namespace KRUi
