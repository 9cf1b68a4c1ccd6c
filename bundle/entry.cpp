// The module's exported entry points, forwarding to the Audio Unit adapter.
// Nothing else leaves the module (see exports.map).
#include "plugin/audiounit/audispatcher.h"
#include "plugin/registry.h"

#include <string>

namespace {
void (*g_handler)(const char*, const char*) = nullptr;

void forward(std::string const& title, std::string const& message) {
    if (g_handler) g_handler(title.c_str(), message.c_str());
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) AudioComponentPlugInInterface* AUFactory(const AudioComponentDescription* description) {
    return ZEZuvu::AUDispatcher::AUFactory(description);
}

__attribute__((visibility("default"))) ComponentResult AUDispatch(ComponentParameters* params, void* storage) {
    return ZEZuvu::AUDispatcher::AUDispatch(params, storage);
}

// Reports reach `handler` (title, message) instead of a warning box; null restores the box.
__attribute__((visibility("default"))) void KRPSetExceptionHandler(void (*handler)(const char*, const char*)) {
    g_handler = handler;
    ZEZuvu::setExceptionHandler(handler ? &forward : nullptr);
}

}
