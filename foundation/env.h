#pragma once
// Process-level helpers: environment variables, diagnostic output, readable
// type names, system-call errors, the process id and the library's own module.
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>

namespace KRLib {

// The value of one environment variable, read once at construction; empty
// when unset (unset and empty are not told apart).
class EnvVar {
public:
    explicit EnvVar(const char* name);
    explicit EnvVar(const std::string& name) : EnvVar(name.c_str()) {}

    const std::string& value() const noexcept { return value_; }
    const std::string& str() const noexcept { return value_; }
    bool empty() const noexcept { return value_.empty(); }
    // True for exactly "1" or "true" in any letter case.
    explicit operator bool() const noexcept;

private:
    std::string value_;
};

// Writes the text to standard error and flushes it; adds no line end.
void DebugOuts(std::string_view text);

// The readable name of a type; the raw name when demangling fails.
class Demangle {
public:
    explicit Demangle(const std::type_info& type);
    const std::string& str() const noexcept { return name_; }
    operator const std::string&() const noexcept { return name_; }

private:
    std::string name_;
};

// A failed system call, always in the errno category.
class syscall_error : public std::system_error {
public:
    explicit syscall_error(int error);
    // Takes the current errno; the text prefixes the message.
    explicit syscall_error(const std::string& what);
    explicit syscall_error(const char* what) : syscall_error(std::string(what)) {}
};

// True when the range cannot be read. The kernel reads it for us, so a bad
// address reports an error instead of faulting.
bool is_bad_read_ptr(const void* address, std::size_t length) noexcept;

int processId() noexcept;

// Path of the file of the module that contains this library.
std::string modulepath();
// An address that identifies this loaded module.
const void* module();

} // namespace KRLib
