#pragma once
// The rotary knob of the parameter panels. Dragging turns it either
// circularly (the value follows the pointer's angle around the centre) or
// linearly (the value follows the pointer's travel, right and up raising
// it); Alt swaps the two for one drag, Shift slows a linear drag tenfold,
// and Command-click resets the default. Angles are measured from the
// positive x axis toward positive y (screen y grows downward), so the
// lowest value lies at the lower left and the values grow clockwise.
#include "ui/skin/styledcomponent.h"
#include "ui/skin/styleflags.h"
#include "ui/widget.h"

#include <memory>
#include <numbers>
#include <optional>

namespace KRUi {

class Dial : public RangedWidget<StyledComponent>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "dial";
    static constexpr char const* StyleClass = "ui-dial";
    enum class Mode : int { Circular = 0, Linear = 1 };
    static constexpr float StartAngle = float(3 * std::numbers::pi / 4);
    static constexpr float Sweep = float(3 * std::numbers::pi / 2);
    // Percent per pixel of a linear drag.
    static constexpr double Sensitivity = 0.5, FineSensitivity = 0.05;

    explicit Dial(std::shared_ptr<NumberModel> model, StyleFlags flags = 0);
    ~Dial() override;

    // The explicit mode, else the mode model's (std::bad_cast when it holds
    // no Mode), else linear.
    Mode mode() const;
    void mode(std::optional<Mode> m) { explicitMode_ = m; }
    void modeModel(std::shared_ptr<ValueModel> m) { modeModel_ = std::move(m); }
    Point inset() const noexcept { return inset_; }
    void inset(Point p) { inset_ = p; }
    // Percent for a point of the dial's own coordinates: 0 at the lower left
    // end of the arc, 50 at the top, 100 at the lower right end.
    double valueFromPoint(Point p) const;

    Point minimalSize() const override;
    void mousePressed(MouseEvent& e) override;
    void mouseReleased(MouseEvent& e) override;
    void mouseDragged(MouseEvent& e) override;

protected:
    void paintBackground(Graphics& g, int frame, PsuedoClass pc) override;

private:
    float start_ = StartAngle;
    float sweep_ = Sweep;
    Point inset_;
    std::shared_ptr<ValueModel> modeModel_;
    std::optional<Mode> explicitMode_;
    Mode dragMode_ = Mode::Linear;
    Point last_{-1, -1};
    Point pressAt_;
    double reference_ = 0;
    double sensitivity_ = Sensitivity;
    ButtonState pressButtons_;
};

std::ostream& operator<<(std::ostream& out, Dial::Mode m);

} // namespace KRUi
