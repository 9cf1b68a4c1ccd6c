/*
 * Reads the control register, ORs in the flush bits and writes it back, so rounding mode and
 * exception masks survive; on other targets the function is empty.
 */
#include "plugin/denormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace ZEZuvu {

void flush_denormals() noexcept {
#if defined(__SSE__) || defined(__x86_64__)
    constexpr unsigned FlushToZero = 0x8000;
    constexpr unsigned DenormalsAreZero = 0x0040;
    _mm_setcsr(_mm_getcsr() | FlushToZero | DenormalsAreZero);
#elif defined(__aarch64__)
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    __asm__ volatile("msr fpcr, %0" ::"r"(fpcr | (1ul << 24)));
#endif
}

} // namespace ZEZuvu
