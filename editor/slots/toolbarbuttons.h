#pragma once
// The push button of every slot toolbar: no content of its own (its face is
// the skin's, found by style id) and a command run once per click.
#include "ui/button.h"

#include <functional>

namespace QX::Ui {

KRLib::Ref<KRUi::Button> command_button(char const* id, char const* tooltip, std::function<void()> command);

} // namespace QX::Ui
