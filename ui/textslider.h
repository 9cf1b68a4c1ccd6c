#pragma once
// A number shown as text that the user changes by dragging up and down on
// it (one percent of the range per 5 units, up raising it), by the arrow
// keys and the wheel, or by typing a new value that the number model reads
// when the edit is committed. Command-click resets the default.
#include "ui/textedit.h"

#include <memory>

namespace KRUi {

class TextSlider : public RangedWidget<AbstractTextEdit> {
public:
    static constexpr char const* StyleType = "text";
    static constexpr char const* StyleClass = "ui-text-slider";
    // Units of vertical travel per percent of the range.
    static constexpr double DragUnitsPerPercent = 5;

    TextSlider(std::shared_ptr<NumberModel> model, unsigned widthInChars = 0, StyleFlags flags = 0);

    using AbstractTextEdit::text;
    std::string text() const override;
    // The model reads the number from the text; a text it refuses leaves
    // the value alone and the slider shows it again.
    void text(std::string const& utf8) override;

    using Widget<AbstractTextEdit>::beginEdit;
    // Opens the bracket of a press; false when the press reset the default.
    bool beginEdit(MouseEvent& e);
    bool dragging() const noexcept { return dragging_; }

    bool dragEnabled() const override { return TextView::dragEnabled(); }
    using Component::dragEnabled;
    void mousePressed(MouseEvent& e) override;
    void mouseReleased(MouseEvent& e) override;
    void mouseDragged(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;
    void onLooseFocus() override;
    void onTakeFocus() override;

protected:
    void onValueChanged(ValueModelEvent const& e) override;

private:
    Point dragOrigin_;
    bool dragging_ = false;
    bool valueMoved_ = false;
};

} // namespace KRUi
