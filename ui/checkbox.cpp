/*
 * Builds a button with the check box's own bits added to its flags; the other constructors lead to
 * the first, which sets the style type and class.
 */
#include "ui/checkbox.h"

#include "ui/label.h"

namespace KRUi {

Checkbox::Checkbox(std::shared_ptr<ValueModel> value, KRLib::Ref<Component> content, StyleFlags flags)
    : Button(std::move(value), std::move(content), flags | Flags) {
    styletype(StyleType);
    // The empty list drops any class the Button constructor set.
    styleclass(std::initializer_list<std::string>{});
    styleclass(StyleClass);
}

Checkbox::Checkbox(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags)
    : Checkbox(std::move(value), KRLib::Ref<Component>(KRLib::make_ref<Label>(text, chars, flags)), flags) {}

Checkbox::Checkbox(std::string const& text, unsigned chars, StyleFlags flags)
    : Checkbox(std::make_shared<SimpleModel<bool>>(false), text, chars, flags) {}

Checkbox::~Checkbox() = default;

} // namespace KRUi
