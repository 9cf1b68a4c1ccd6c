#pragma once
// A button that toggles its value on each click; the style sheet draws the
// box and its tick as the icon of the check box's label.
#include "ui/button.h"

#include <memory>
#include <string>

namespace KRUi {

class Checkbox : public Button {
public:
    static constexpr char const* StyleType = "checkbox";
    static constexpr char const* StyleClass = "ui-checkbox";
    // The toggle model, and the presentation bit for label and painter.
    static constexpr StyleFlags Flags = 0x408;

    Checkbox(std::shared_ptr<ValueModel> value, KRLib::Ref<Component> content, StyleFlags flags);
    Checkbox(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags);
    // Over a bool of its own, false at first.
    Checkbox(std::string const& text, unsigned chars, StyleFlags flags);
    ~Checkbox() override;
};

} // namespace KRUi
