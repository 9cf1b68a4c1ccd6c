#include "foundation/env.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace KRLib {

EnvVar::EnvVar(const char* name) {
    if (const char* v = std::getenv(name)) value_ = v;
}

EnvVar::operator bool() const noexcept {
    if (value_ == "1") return true;
    static constexpr std::string_view yes = "true";
    if (value_.size() != yes.size()) return false;
    for (std::size_t i = 0; i < yes.size(); ++i) {
        char c = value_[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != yes[i]) return false;
    }
    return true;
}

void DebugOuts(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

Demangle::Demangle(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    name_ = (status == 0 && name) ? name.get() : type.name();
}

syscall_error::syscall_error(int error) : std::system_error(error, std::system_category()) {}

syscall_error::syscall_error(const std::string& what)
    : std::system_error(errno, std::system_category(), what) {}

bool is_bad_read_ptr(const void* address, std::size_t length) noexcept {
    const int saved = errno;
    const int fd = ::open("/dev/random", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        errno = saved;
        return true;
    }
    bool bad = false;
    const char* p = static_cast<const char*>(address);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            bad = true;
            break;
        }
        p += n;
        length -= std::size_t(n);
    }
    ::close(fd);
    errno = saved;
    return bad;
}

int processId() noexcept { return int(::getpid()); }

namespace {
// A static object of this library: the loader knows which module holds it.
const char moduleAnchor = 0;
}

std::string modulepath() {
    Dl_info info{};
    if (!::dladdr(&moduleAnchor, &info)) throw std::runtime_error("dladdr failed");
    if (!info.dli_fname || !*info.dli_fname) throw std::runtime_error("could not resolve module name");
    return info.dli_fname;
}

const void* module() {
    Dl_info info{};
    if (!::dladdr(&moduleAnchor, &info)) throw std::runtime_error("dladdr failed");
    return info.dli_saddr ? info.dli_saddr : info.dli_fbase;
}

} // namespace KRLib
