#include "ui/macos/dialogs.h"

#include "foundation/log.h"

namespace KRUi::Dialogs {

namespace {
KRLib::Logger& logger() {
    static KRLib::Logger l("Dialogs");
    return l;
}
} // namespace

Builder& Builder::title(std::string t) {
    title_ = std::move(t);
    return *this;
}

Builder& Builder::body(std::string text, Icon icon) {
    body_ = std::move(text);
    icon_ = icon;
    return *this;
}

Builder& Builder::button(Button b, bool isDefault) {
    if (isDefault || defaultButton_ < 0) defaultButton_ = int(b);
    ++buttons_;
    return *this;
}

Builder& Builder::show(Frame*, int* result) {
    logger().warn("{}: {}", title_, body_);
    if (result) *result = defaultButton_;
    return *this;
}

} // namespace KRUi::Dialogs
