// The module's exported entry points. Until the Audio Unit adapter stands,
// every entry answers as a call that failed.
#include <cstdint>

namespace {
constexpr std::int32_t kBadComponentSelector = std::int32_t(0x80008002u);
}

extern "C" {

__attribute__((visibility("default"))) void* AUFactory(const void* /*description*/) {
    return nullptr;
}

__attribute__((visibility("default"))) std::int32_t AUDispatch(void* /*params*/, void* /*storage*/) {
    return kBadComponentSelector;
}

__attribute__((visibility("default"))) void KRPSetExceptionHandler(void (* /*handler*/)(const char*, const char*)) {}

}
