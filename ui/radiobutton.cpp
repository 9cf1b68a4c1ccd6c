#include "ui/radiobutton.h"

#include "ui/label.h"

namespace KRUi {

Radiobutton::Radiobutton(std::shared_ptr<ValueModel> value, std::string const& text, unsigned chars, StyleFlags flags)
    : Button(std::move(value), KRLib::Ref<Component>(KRLib::make_ref<Label>(text, chars, flags | Flags)), flags | Flags) {
    styletype(StyleType);
    styleclass(StyleClass);
}

Radiobutton::~Radiobutton() = default;

} // namespace KRUi
