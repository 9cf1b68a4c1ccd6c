#pragma once
// An envelope drawn as a filled shape whose breakpoints the user drags.
// The view holds nothing of its own: each breakpoint is a triple of number
// models (its level, the time of the segment that follows and that
// segment's curvature), so dragging a handle changes the models and every
// other widget bound to them follows. A drag that changes a model is one
// edit bracket, opened just before its first change. Main thread only.
#include "ui/line.h"
#include "ui/pathgeometry.h"
#include "ui/skin/style.h"
#include "ui/skin/styledcomponent.h"
#include "ui/valuemodel.h"
#include "ui/widget.h"

#include "foundation/notifications.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZEZuvu::Uix {

struct EnvPoint {
    std::shared_ptr<KRUi::NumberModel> level; // the breakpoint's height
    std::shared_ptr<KRUi::NumberModel> time;  // length of the segment to the next breakpoint
    std::shared_ptr<KRUi::NumberModel> curve; // shape of that segment
};

class EnvView : public KRUi::Widget<KRUi::StyledComponent> {
public:
    static constexpr char const* StyleType = "envview";
    static constexpr char const* StyleClass = "env-view";
    static constexpr double HandleSize = 10;

    // A sustain index at or past the breakpoint count means no sustain segment.
    EnvView(std::vector<EnvPoint> points, std::uint32_t sustain);
    ~EnvView() override;

    std::vector<EnvPoint> const& points() const noexcept { return points_; }
    bool bipolar() const noexcept { return bipolar_; }
    double zeroLine() const noexcept { return zero_; }
    double sustainWidth() const noexcept { return sustainWidth_; }
    double segmentWidth() const noexcept { return segmentWidth_; }
    int dragged() const noexcept { return dragged_; }
    int hovered() const noexcept { return hovered_; }
    // Where the handles were when the shape was last built, in the view's
    // own coordinates (its area's top-left at 0, 0).
    std::vector<KRUi::Point> const& handles() const;

    void point_changed(std::size_t index);
    KRUi::Rect handle_rect(std::size_t index) const;
    int handle_at(KRUi::Point p) const;
    void invalid(int index);
    using KRUi::Component::invalid;

    void applyStyle(KRUi::Style const& style) override;
    KRUi::Point minimalSize() const override;
    KRUi::Resize resizeFlags() const override { return KRUi::ResizeBoth; }
    void paintComponent(KRUi::Graphics& g) override;
    void mousePressed(KRUi::MouseEvent& e) override;
    void mouseReleased(KRUi::MouseEvent& e) override;
    void mouseMoved(KRUi::MouseEvent& e) override;
    void mouseDragged(KRUi::MouseEvent& e) override;
    void mouseEntered(KRUi::MouseEvent& e) override;
    void mouseExited(KRUi::MouseEvent& e) override;

protected:
    void onSizeChanged() override;

private:
    void build() const;
    void hover(KRUi::Point p);
    // Sets a model's position and tells whether it moved.
    bool set(KRUi::NumberModel& m, long long position);
    double innerTop() const;
    double innerBottom() const;

    bool closeToZero_ = true;
    std::vector<EnvPoint> points_;
    mutable std::vector<KRUi::Point> handles_;
    KRUi::StateMap<KRUi::Style::BrushRef> fills_;
    KRUi::StateMap<KRUi::LineAttributes> lines_;
    mutable KRUi::PathGeometry shape_;
    mutable bool shapeValid_ = false;
    KRUi::Point inset_{2, 2};
    double zero_ = 0, sustainWidth_ = 0, segmentWidth_ = 0;
    bool bipolar_ = false;
    int dragged_ = -1, hovered_ = -1;
    std::uint32_t sustain_;
    std::vector<KRLib::notification_registration> registrations_;
};

} // namespace ZEZuvu::Uix
