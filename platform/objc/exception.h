/*
 * Both strings are owned by the exception, so they outlive the frame that threw it. The class has
 * no base, so a handler for std::exception does not catch it.
 */
#pragma once
// The runtime's exception object: a name and a reason.
#include <string>

class NSException {
public:
    NSException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}
    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }
private:
    std::string name_;
    std::string reason_;
};

inline const char* const NSInvalidArgumentException = "NSInvalidArgumentException";
inline const char* const NSInternalInconsistencyException = "NSInternalInconsistencyException";
