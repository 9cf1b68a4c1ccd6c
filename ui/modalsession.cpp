#include "ui/modalsession.h"

#include <stdexcept>

namespace KRUi {

bool ModalSession::run() {
    Status s = Running;
    while ((s = processMessages(WaitForEvent)) == Running) {}
    return s == Ended;
}

void modalNotActive() { throw std::runtime_error("Not active"); }

} // namespace KRUi
