#pragma once
// Counts heap allocations made by the current thread, so tests can prove
// that a render path allocates nothing.
#include <cstddef>

namespace qxtest {

std::size_t allocationCount() noexcept;

// Allocations made by this thread while the scope lives.
class AllocationScope {
public:
    AllocationScope() noexcept : start_(allocationCount()) {}
    std::size_t count() const noexcept { return allocationCount() - start_; }
private:
    std::size_t start_;
};

} // namespace qxtest
