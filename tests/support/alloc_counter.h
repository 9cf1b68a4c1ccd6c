#pragma once
// Counts heap allocations made by the current thread, so tests can prove
// that a render path allocates nothing.
#include <cstddef>
#include <string>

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

// Records the call stack of the first allocation this thread makes while
// it lives, so a test that finds an allocation can say where it came from
// (put it in the failure message). Scopes do not nest: the inner one
// takes over until it ends.
class AllocationTrace {
public:
    AllocationTrace() noexcept;
    ~AllocationTrace();
    AllocationTrace(const AllocationTrace&) = delete;
    AllocationTrace& operator=(const AllocationTrace&) = delete;

    bool caught() const noexcept { return depth_ > 0; }
    // The recorded stack, one symbolised frame a line; empty when nothing
    // was allocated. Call it after the scope of interest, as it allocates.
    std::string where() const;

    // Used by the allocator.
    void record() noexcept;

private:
    static constexpr int MaxFrames = 48;
    void* frames_[MaxFrames];
    int depth_ = 0;
    AllocationTrace* outer_;
};

} // namespace qxtest
