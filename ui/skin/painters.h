#pragma once
// The built-in look's skin and its painters: small backgrounds drawn with
// vectors only, named in style sheets like images ("#button_background").
// The frame index of `paint` is what the component passes (a button's on
// state, a check box's checked state, a dial's value in degrees, the number
// a placeholder shows); the pseudo-class carries over and active.
#include "ui/graphics.h"
#include "ui/skin/lookandfeel.h"
#include "ui/skin/style.h"

#include <initializer_list>
#include <vector>

namespace KRUi {

class LookAndFeel::Impl : public LookAndFeel::Items, public Skin {
public:
    Impl();

    class ButtonBackGround;
    class DialBackground;
    class PopupBackground;
    class ScrollerButton;
    class TextEditBackgroundBrush;
    class CheckboxBackground;
    class RadiobuttonBackground;
    class TableSortBrush;
    class ArrowIcon;
    class IndexedPlaceHolder;
};

class LookAndFeel::Impl::ButtonBackGround : public Background {
public:
    struct Colors {
        Color fill;
        Color stroke;
        double width = 1;
        LineStyle style;
    };
    explicit ButtonBackGround(std::initializer_list<Colors> colors) : colors_(colors) {}
    // Normal, over and active entries around the base fill.
    explicit ButtonBackGround(Color base);

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return {12, 12}; }
    Point size() const override { return minimalSize(); }
    int length() const override { return int(colors_.size()); }
    Resize resizeFlags() const override { return ResizeBoth; }
    bool respondsTo(PsuedoClass pc) const override { return pc < colors_.size(); }
    std::vector<Colors> const& colors() const { return colors_; }

protected:
    std::vector<Colors> colors_;
};

class LookAndFeel::Impl::DialBackground : public ButtonBackGround {
public:
    explicit DialBackground(double size);

    using Background::paint;
    // The frame is the value in degrees 0..269: 0 points to the lower left,
    // 135 straight up, 269 to the lower right.
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return size(); }
    Point size() const override { return {size_, size_}; }
    int length() const override { return 270; }
    Resize resizeFlags() const override { return ResizeNone; }
    bool respondsTo(PsuedoClass) const override { return true; }

    static KRLib::Ref<Brush> radial_bg(Color c);

private:
    KRLib::Ref<Brush> brushes_[6];
    KRLib::Ref<Brush> gradients_[3];
    double size_;
};

class LookAndFeel::Impl::PopupBackground : public Background {
public:
    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return {8, 8}; }
    Point size() const override { return {16, 16}; }
    Resize resizeFlags() const override { return ResizeBoth; }
};

// A right-pointing arrow in the fill colour the graphics has.
class LookAndFeel::Impl::ScrollerButton : public Background {
public:
    explicit ScrollerButton(StateMap<Color> colors) : colors_(std::move(colors)) {}

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return size(); }
    Point size() const override { return {Items::scroller_width / 2, Items::scroller_width}; }
    int length() const override { return 3; }
    Resize resizeFlags() const override { return ResizeBoth; }
    bool respondsTo(PsuedoClass) const override { return true; }
    KRLib::Ref<Background> replace(Style const& style) const override;
    StateMap<Color> const& colors() const { return colors_; }

private:
    StateMap<Color> colors_;
};

class LookAndFeel::Impl::TextEditBackgroundBrush : public Background {
public:
    TextEditBackgroundBrush(Color c0, Color c1, bool fill, bool state)
        : colors_{c0, c1}, fill_(fill), state_(state) {}

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return {12, 12}; }
    Point size() const override { return {16, 16}; }
    Resize resizeFlags() const override { return ResizeBoth; }
    bool respondsTo(PsuedoClass) const override { return state_; }

protected:
    Color colors_[2];
    bool fill_;
    bool state_;
};

// A text box with a tick when checked or pressed.
class LookAndFeel::Impl::CheckboxBackground : public TextEditBackgroundBrush {
public:
    explicit CheckboxBackground(LineAttributes tick);

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point size() const override { return {12, 12}; }
    KRLib::Ref<Background> replace(Style const& style) const override;
    LineAttributes const& tick() const { return tick_; }

private:
    LineAttributes tick_;
};

class LookAndFeel::Impl::RadiobuttonBackground : public Background {
public:
    explicit RadiobuttonBackground(StateMap<LineAttributes> lines) : lines_(std::move(lines)) {}

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return {12, 12}; }
    Point size() const override { return {12, 12}; }
    Resize resizeFlags() const override { return ResizeBoth; }

private:
    StateMap<LineAttributes> lines_;
};

// A sort mark: frame 0 nothing, 1 descending, others ascending.
class LookAndFeel::Impl::TableSortBrush : public Background {
public:
    explicit TableSortBrush(LineAttributes line) : line_(std::move(line)) {}

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return {6, 16}; }
    Point size() const override { return {6, 16}; }
    int length() const override { return 3; }
    Resize resizeFlags() const override { return ResizeBoth; }
    KRLib::Ref<Background> replace(Style const& style) const override;
    LineAttributes const& line() const { return line_; }

private:
    LineAttributes line_;
};

// A chevron pointing by the direction flags: 8 left, 16 right, 32 up, 64 down.
class LookAndFeel::Impl::ArrowIcon : public Background {
public:
    ArrowIcon(Color c, StyleFlags direction, Point size, Point margin);
    ArrowIcon(LineAttributes line, StyleFlags direction, Point size, Point margin)
        : line_(std::move(line)), direction_(direction), size_(size), margin_(margin) {}

    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return size(); }
    Point size() const override { return {2 * margin_.x + size_.x, 2 * margin_.y + size_.y}; }
    Resize resizeFlags() const override { return ResizeNone; }
    KRLib::Ref<Background> replace(Style const& style) const override;
    LineAttributes const& line() const { return line_; }

private:
    LineAttributes line_;
    StyleFlags direction_;
    Point size_;
    Point margin_;
};

// The frame number as text, framed in grey while over or active.
class LookAndFeel::Impl::IndexedPlaceHolder : public Background {
public:
    using Background::paint;
    void paint(Graphics& g, Rect const& r, int frame, PsuedoClass pc) const override;
    Point minimalSize() const override { return size(); }
    Point size() const override { return {12, 12}; }
    int length() const override { return -1; }
    Resize resizeFlags() const override { return ResizeBoth; }
    bool respondsTo(PsuedoClass) const override { return true; }
};

// The slot of the pseudo-class when filled, else the filled slot of the
// highest state.
LineAttributes const& get_psuedo_mapped(StateMap<LineAttributes> const& map, PsuedoClass pc);

} // namespace KRUi
