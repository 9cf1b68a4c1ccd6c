/*
 * Inspects stored exceptions by rethrowing them, to word, filter or combine the failures that
 * futures and promises carry.
 */
#include "foundation/future.h"

namespace KRLib::Async::detail {

std::string messageOf(const std::exception_ptr& exception) {
    try {
        // A null pointer must not be rethrown; it gets the generic text below.
        if (exception) std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown exception";
}

std::exception_ptr brokenPromise() noexcept { return std::make_exception_ptr(broken_promise()); }

void reportUnread(std::exception_ptr exception) noexcept {
    try {
        std::rethrow_exception(exception);
    } catch (const broken_promise&) {
        return;
    } catch (...) {
    }
    report_failed_future(std::move(exception));
}

std::exception_ptr finallyFailure(std::exception_ptr callable, std::exception_ptr input) noexcept {
    try {
        // Makes the callable's exception current, so that the nested_exception base of
        // finally_error captures it.
        std::rethrow_exception(callable);
    } catch (...) {
        try {
            return std::make_exception_ptr(finally_error(std::move(input)));
        } catch (...) {
            // Building finally_error threw, so that newer exception replaces both failures.
            return std::current_exception();
        }
    }
}

} // namespace KRLib::Async::detail
