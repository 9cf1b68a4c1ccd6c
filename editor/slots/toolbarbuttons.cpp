/*
 * Builds a push button from a style id and a tooltip, and moves the command into its action
 * listener.
 */
#include "editor/slots/toolbarbuttons.h"

namespace QX::Ui {

KRLib::Ref<KRUi::Button> command_button(char const* id, char const* tooltip, std::function<void()> command) {
    auto b = KRLib::make_ref<KRUi::Button>(KRUi::Button::Standard);
    b->styleid(id);
    b->tooltip(tooltip);
    b->addActionListener(std::move(command));
    return b;
}

} // namespace QX::Ui
