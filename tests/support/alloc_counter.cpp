/*
 * Replaces the global operator new and delete so that allocations made through them are counted
 * per thread and the first can be traced to its caller. The operators new pass through counted(),
 * which raises the thread's counter and hands over to the innermost live AllocationTrace, if there
 * is one. The counter only rises, so a test compares two readings of it rather than expecting a
 * return to zero. Blocks come from malloc or aligned_alloc, which is why the operators delete need
 * nothing but free.
 */
#include "tests/support/alloc_counter.h"

#include <cstdlib>
#include <execinfo.h>
#include <new>

#if defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#include <sanitizer/common_interface_defs.h>
#define QX_SYMBOLIZE_WITH_SANITIZER 1
#endif
#endif

namespace {
thread_local std::size_t t_allocations = 0;
thread_local qxtest::AllocationTrace* t_trace = nullptr;

// The count rises before memory is asked for, so a failed attempt counts too. Plain operator new
// passes an align of 0, which leads to malloc.
void* counted(std::size_t size, std::size_t align) {
    ++t_allocations;
    if (t_trace) t_trace->record();
    if (size == 0) size = 1;
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at 64 become (100 + 63) / 64 * 64 = 128.
    void* p = align > alignof(std::max_align_t)
        ? std::aligned_alloc(align, (size + align - 1) / align * align)
        : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

std::size_t qxtest::allocationCount() noexcept { return t_allocations; }

// Traces form a stack through outer_, so they must end in the reverse order of their creation and
// on the thread that made them.
qxtest::AllocationTrace::AllocationTrace() noexcept : outer_(t_trace) {
    // The unwinder loads itself on its first use; that must not count.
    void* warm[2];
    (void)::backtrace(warm, 2);
    t_trace = this;
}

qxtest::AllocationTrace::~AllocationTrace() { t_trace = outer_; }

void qxtest::AllocationTrace::record() noexcept {
    // Keeps the first stack; later allocations leave it alone.
    if (depth_ > 0) return;
    // backtrace allocates with malloc at most, never through operator new;
    // the guard keeps a recursion out all the same.
    t_trace = nullptr;
    depth_ = ::backtrace(frames_, MaxFrames);
    // An unwinder that finds nothing still has to leave caught() true. With a depth of 1, where()
    // has no frame to print and returns an empty text.
    if (depth_ <= 0) depth_ = 1, frames_[0] = nullptr;
    t_trace = this;
}

std::string qxtest::AllocationTrace::where() const {
    std::string text;
    // Frame 0 is record(), frame 1 the allocator: start at its caller.
    for (int i = 2; i < depth_; ++i) {
#ifdef QX_SYMBOLIZE_WITH_SANITIZER
        char line[512];
        // The return address points past the call.
        __sanitizer_symbolize_pc(static_cast<char*>(frames_[i]) - 1, "%F %L", line, sizeof line);
        text += line;
#else
        // The names come in one malloc block, array and strings together, so a single free
        // releases them.
        char** names = ::backtrace_symbols(frames_ + i, 1);
        text += names ? names[0] : "?";
        std::free(names);
#endif
        text += '\n';
    }
    return text;
}

void* operator new(std::size_t n) { return counted(n, 0); }
void* operator new[](std::size_t n) { return counted(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, std::size_t(a)); }
// The nothrow forms must not let bad_alloc out, so they turn it into a null pointer.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try { return counted(n, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try { return counted(n, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
