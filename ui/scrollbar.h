#pragma once
// The scroll bar of the scroll pane over one of its scroll models: a thumb
// drawn as one thick line between two arrow buttons. Pressing the track
// pages, an arrow button steps a tenth of a page, both repeat while held
// (after 250 ms, then every 80 ms); the thumb follows the pointer and the
// wheel moves a fifth of the visible length per unit.
#include "ui/line.h"
#include "ui/scrollpane.h"
#include "ui/timer.h"
#include "ui/widget.h"

#include <cstdint>
#include <memory>

namespace KRUi {

class ScrollPane::Scrollbar : public RangedWidget<StyledComponent>, public UseStyleFlags {
public:
    static constexpr char const* StyleType = "scrollbar";
    static constexpr char const* StyleClass = "ui-scrollbar";
    static constexpr char const* ButtonClass = "ui-scroller-button";
    static constexpr std::int64_t FirstRepeatMs = 250, RepeatMs = 80;
    // What lies under the pointer.
    enum Part : std::uint8_t { Track = 0, FirstButton = 1, Thumb = 2, SecondButton = 3 };

    Scrollbar(Tag tag, std::shared_ptr<NumberModel> model, StyleFlags flags);
    ~Scrollbar() override;

    bool horizontal() const noexcept { return styleFlags & HorizontalFlag; }
    // Down and right move towards the content's end.
    bool inverse() const override { return !horizontal(); }
    // The thumb in the bar's own coordinates.
    Rect scrollerRect() const;
    Rect const& track() const noexcept { return track_; }
    double ratio() const noexcept { return ratio_; }
    Part hit() const noexcept { return hit_; }
    bool dragging() const noexcept { return dragging_; }
    // Moves the value by a fraction of the content length; true when it moved.
    bool doStepping(double fraction);
    void calculateScrollerLength();
    Part mouseOver(Point local) const;

    void applyStyle(Style const& style) override;
    Point minimalSize() const override;
    Resize resizeFlags() const override { return ResizeBoth; }
    void mousePressed(MouseEvent& e) override;
    void mouseReleased(MouseEvent& e) override;
    void mouseMoved(MouseEvent& e) override;
    void mouseDragged(MouseEvent& e) override;
    void mouseEntered(MouseEvent& e) override;
    void mouseExited(MouseEvent& e) override;
    void wheel(MouseWheelEvent& e) override;
    // Arrows as every ranged widget; Page Up and Down a page, Home and End the ends.
    void keyDown(KeyEvent& e) override;
    void onTimer();

protected:
    void onSizeChanged() override;
    void paintComponent(Graphics& g) override;
    void onValueChanged(ChangeEvent const& e) override;

private:
    void doStepping();
    void hover(Part p);
    double along(Point p) const { return horizontal() ? p.x : p.y; }

    LineAttributes thumb_;
    KRLib::Ref<Brush> over_;
    Point inset_;
    KRLib::Ref<Background> button_;
    Rect track_;
    double ratio_ = 1;
    Timer timer_;
    Point press_;
    Rect thumbCache_;
    bool dragging_ = false;
    Part hit_ = Track;
    double step_ = 0;
    bool buttonHeld_ = false;
};

} // namespace KRUi
