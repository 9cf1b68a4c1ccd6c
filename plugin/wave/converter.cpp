/*
 * Expands A-law and mu-law bytes to 16-bit integers by arithmetic instead of tables, and turns
 * runs of native-order 16-bit samples into floats. On x86, int16ToFloat tests the processor on
 * each call and picks the vector or the scalar loop; elsewhere the scalar loop does all the work.
 * Nothing here keeps state between calls.
 */
#include "plugin/wave/converter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QX_CONVERTER_AVX2 1
#endif

namespace ZEZuvu::Sample {

std::int16_t alaw_to_linear(unsigned char a) noexcept {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    switch (seg) {
    case 0: t += 8; break;
    case 1: t += 0x108; break;
    // From segment 2 on, each segment doubles the step: input 0xAA becomes 0xFF, so t = 0xF0 +
    // 0x108 = 504, shifted by 6 to 32256.
    default: t += 0x108; t <<= seg - 1; break;
    }
    return static_cast<std::int16_t>((a & 0x80) ? t : -t);
}

std::int16_t ulaw_to_linear(unsigned char u) noexcept {
    u = static_cast<unsigned char>(~u);
    // The bias 0x84 goes in before the shift and comes out after it, so 0xFF and 0x7F both give 0,
    // and 0x00 gives 132 - 32256 = -32124.
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<std::int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

namespace detail {

void int16ToFloatPortable(const unsigned char* in, float* __restrict out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t v;
        // Copied bytewise because the input need not be aligned for a 16-bit load.
        std::memcpy(&v, in + 2 * i, sizeof v);
        out[i] = float(v) * (1.0f / 32768.0f);
    }
}

#ifdef QX_CONVERTER_AVX2
namespace {
// Sixteen samples a turn: two widenings, conversions, products and stores.
__attribute__((target("avx2"))) void avx2(const unsigned char* in, float* __restrict out,
                                          std::size_t count) noexcept {
    const __m256 scale = _mm256_set1_ps(1.0f / 32768.0f);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
        const __m256 fa = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), scale);
        const __m256 fb = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(b)), scale);
        _mm256_storeu_ps(out + i, fa);
        _mm256_storeu_ps(out + i + 8, fb);
    }
    if (i + 8 <= count) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(a)), scale));
        i += 8;
    }
    // At most seven samples remain, too few for a full vector load, which would read past the
    // input: 29 samples split into 16, 8 and 5.
    int16ToFloatPortable(in + 2 * i, out + i, count - i);
}

// Asked at each block: a flag the runtime set while the program loaded (a
// call before that takes the portable form, which gives the same bits).
bool hasAvx2() noexcept { return __builtin_cpu_supports("avx2"); }
} // namespace

Int16ToFloat int16ToFloatAvx2() noexcept { return hasAvx2() ? avx2 : nullptr; }

void int16ToFloat(const unsigned char* in, float* out, std::size_t count) noexcept {
    if (hasAvx2()) avx2(in, out, count);
    else int16ToFloatPortable(in, out, count);
}
#else
Int16ToFloat int16ToFloatAvx2() noexcept { return nullptr; }

void int16ToFloat(const unsigned char* in, float* out, std::size_t count) noexcept {
    int16ToFloatPortable(in, out, count);
}
#endif

} // namespace detail

} // namespace ZEZuvu::Sample
