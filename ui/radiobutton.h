#pragma once
// A button that switches on and stays on; put radio buttons in a button
// group to make them exclusive. The style sheet paints the indicator as
// the radio button's own background.
#include "ui/button.h"

#include <memory>
#include <string>

namespace KRUi {

class Radiobutton : public Button {
public:
    static constexpr char const* StyleType = "radiobutton";
    static constexpr char const* StyleClass = "ui-radiobutton";
    // The sticky model, and the presentation bit for label and painter.
    static constexpr StyleFlags Flags = 0x800008;

    Radiobutton(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags);
    ~Radiobutton() override;

protected:
    // The indicator in a square at the left, where the label leaves room.
    void paintBackground(Graphics& g, int frame, PsuedoClass pc) override;
};

} // namespace KRUi
