#pragma once
// One analysis and resynthesis frame of one channel: window, transform,
// measure each bin's magnitude and true frequency, move the bins by the
// pitch ratio, resynthesise with running phases, transform back and add
// into the overlap-add accumulator. Render thread: the scratch is the
// caller's (on its stack), the window is constant data, nothing allocates.
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugin/synth/kissfft.h"
#include "plugin/synth/phasevocoderwindow.h"

namespace ZEZuvu::Synth::PhaseVocoder {

template <int N>
using Window = KRLib::Math::WindowTable<float, KRLib::Math::HannValue, std::make_index_sequence<std::size_t(N)>>;

// Work space of one frame, reused for every channel of a step.
template <int N>
struct Scratch {
    std::complex<float> spectrum[N];
    double phase[N / 2];
    float magnitude[N / 2];
    float frequency[N / 2];
    float synthMagnitude[N / 2];
    float synthFrequency[N / 2];
};

// What a block fixes for all its frames: hertz per bin and its inverse.
struct Bins {
    double width;
    double widthInverse;
};

#if defined(__SSE2__)
// The analysis arithmetic of processFrame for two bins at a time: the very
// operations of its scalar loop, in the same order and precision, so the
// results are the same to the last bit. Returns the first bin it left.
template <int N, int O>
int analysePairs(Scratch<N>& s, float* lastPhase, Bins bins) noexcept {
    constexpr int Half = N / 2;
    constexpr double Pi = std::numbers::pi;
    constexpr double TwoPi = 2 * Pi;
    constexpr float Advance = float(TwoPi / O);
    const float* spectrum = reinterpret_cast<const float*>(s.spectrum);
    const __m128d two = _mm_set1_pd(2.0), pi = _mm_set1_pd(Pi), twoPi = _mm_set1_pd(TwoPi);
    const __m128d overlap = _mm_set1_pd(double(O)), width = _mm_set1_pd(bins.width);
    const __m128 advance = _mm_set1_ps(-Advance);
    const __m128i one = _mm_set1_epi32(1);
    for (int k = 0; k < Half; k += 2) {
        const __m128 v = _mm_loadu_ps(spectrum + 2 * k); // re k, im k, re k+1, im k+1
        const __m128d re = _mm_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128d im = _mm_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128d mag = _mm_mul_pd(two, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im))));
        const __m128d phi = _mm_loadu_pd(s.phase + k);
        const __m128 last = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(lastPhase + k)));
        __m128d d = _mm_sub_pd(phi, _mm_cvtps_pd(last));
        _mm_store_sd(reinterpret_cast<double*>(lastPhase + k), _mm_castps_pd(_mm_cvtpd_ps(phi)));
        const __m128i kk = _mm_add_epi32(_mm_set1_epi32(k), _mm_set_epi32(0, 0, 1, 0));
        d = _mm_add_pd(d, _mm_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(kk), advance)));
        // q truncated; odd q one step away from zero: q + (q < 0 ? -1 : 1).
        __m128i q = _mm_cvttpd_epi32(_mm_div_pd(d, pi));
        const __m128i away = _mm_or_si128(_mm_srai_epi32(q, 31), one);
        const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(q, one));
        q = _mm_add_epi32(q, _mm_and_si128(away, odd));
        d = _mm_sub_pd(d, _mm_mul_pd(pi, _mm_cvtepi32_pd(q)));
        d = _mm_div_pd(_mm_mul_pd(d, overlap), twoPi);
        _mm_store_sd(reinterpret_cast<double*>(s.magnitude + k), _mm_castps_pd(_mm_cvtpd_ps(mag)));
        const __m128d f = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(kk), width), _mm_mul_pd(d, width));
        _mm_store_sd(reinterpret_cast<double*>(s.frequency + k), _mm_castps_pd(_mm_cvtpd_ps(f)));
    }
    return Half;
}

// The running synthesis phases of processFrame for two bins at a time, the
// same operations as its scalar loop; each phase replaces its bin's
// frequency in the scratch. Returns the first bin it left.
template <int N, int O>
int synthesisPhasePairs(Scratch<N>& s, float* phaseSum, Bins bins) noexcept {
    constexpr int Half = N / 2;
    constexpr double TwoPi = 2 * std::numbers::pi;
    constexpr float Advance = float(TwoPi / O);
    const __m128d width = _mm_set1_pd(bins.width), inverse = _mm_set1_pd(bins.widthInverse);
    const __m128d twoPi = _mm_set1_pd(TwoPi), inverseOverlap = _mm_set1_pd(1.0 / O);
    const __m128 advance = _mm_set1_ps(Advance);
    for (int k = 0; k < Half; k += 2) {
        const __m128i kk = _mm_add_epi32(_mm_set1_epi32(k), _mm_set_epi32(0, 0, 1, 0));
        double* frequency = reinterpret_cast<double*>(s.synthFrequency + k);
        const __m128d f = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(frequency)));
        __m128d d = _mm_mul_pd(_mm_sub_pd(f, _mm_mul_pd(_mm_cvtepi32_pd(kk), width)), inverse);
        d = _mm_mul_pd(_mm_mul_pd(d, twoPi), inverseOverlap);
        const __m128d base = _mm_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(kk), advance));
        const __m128 sum = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(phaseSum + k)));
        const __m128 phi = _mm_add_ps(_mm_cvtpd_ps(_mm_add_pd(base, d)), sum);
        _mm_store_sd(reinterpret_cast<double*>(phaseSum + k), _mm_castps_pd(phi));
        _mm_store_sd(frequency, _mm_castps_pd(phi));
    }
    return Half;
}
#endif

// `in` is the frame's first input frame, `out` the channel's accumulator;
// `ratio` multiplies every frequency.
template <int N, int O>
void processFrame(const float* in, float* out, float* phaseSum, float* lastPhase, float ratio, Bins bins,
                  Scratch<N>& s) noexcept {
    constexpr int Half = N / 2;
    constexpr double Pi = std::numbers::pi;
    constexpr double TwoPi = 2 * Pi;
    constexpr float Advance = float(TwoPi / O); // expected phase advance of bin 1 per hop
    constexpr double InverseOverlapD = 1.0 / O;
    constexpr float InverseOverlap = 1.0f / float(O);
    const float* w = Window<N>::value;
    std::complex<float>* spectrum = s.spectrum;

    for (int i = 0; i < N; ++i) spectrum[i] = std::complex<float>(in[i] * w[i], 0.0f);
    KRLib::Math::KissFFT<float, N>().fft(spectrum);

    // Analysis: magnitude and the frequency the phase advance reveals. The
    // phases come first, in a loop of library calls only, so that the
    // arithmetic after them runs in a loop of its own.
    for (int k = 0; k < Half; ++k) s.phase[k] = std::atan2(double(spectrum[k].imag()), double(spectrum[k].real()));
    int k0 = 0;
#if defined(__SSE2__)
    k0 = analysePairs<N, O>(s, lastPhase, bins);
#endif
    for (int k = k0; k < Half; ++k) {
        const double re = spectrum[k].real(), im = spectrum[k].imag();
        const double mag = 2 * std::sqrt(re * re + im * im);
        const double phi = s.phase[k];
        double d = phi - double(lastPhase[k]);
        lastPhase[k] = float(phi);
        d = d + double(float(k) * -Advance);
        // Into [-pi, pi]: the nearest even multiple of pi comes off.
        std::int32_t q = std::int32_t(d / Pi);
        if (q & 1) q += q >= 0 ? 1 : -1;
        d = d - Pi * double(q);
        d = d * double(O) / TwoPi; // deviation in bins
        s.magnitude[k] = float(mag);
        s.frequency[k] = float(double(k) * bins.width + d * bins.width);
    }

    // Move bin k to bin k * ratio; several may land on one bin (magnitudes
    // add, the highest one's frequency wins), targets past the last bin are
    // dropped. The targets grow with k, so the first one past the end ends
    // the loop; a ratio that is not a number drops everything. A ratio so
    // large that a low bin's frequency times it overflows drops that bin:
    // an infinite frequency would turn its phase, and the output, into
    // not-a-number for the rest of the note.
    for (int k = 0; k < Half; ++k) {
        s.synthMagnitude[k] = 0;
        s.synthFrequency[k] = 0;
    }
    for (int k = 0; k < Half; ++k) {
        const float target = float(k) * ratio;
        if (!(target < float(Half))) break;
        const float shifted = s.frequency[k] * ratio;
        if (!std::isfinite(shifted)) continue;
        const auto m = std::uint64_t(target);
        s.synthMagnitude[m] += s.magnitude[k];
        s.synthFrequency[m] = shifted;
    }

    // Synthesis with running phases (each replaces its bin's frequency in
    // the scratch), then the values; a silent bin contributes zero whatever
    // its phase, so its sine and cosine are not needed.
    int k1 = 0;
#if defined(__SSE2__)
    k1 = synthesisPhasePairs<N, O>(s, phaseSum, bins);
#endif
    for (int k = k1; k < Half; ++k) {
        const double d = ((double(s.synthFrequency[k]) - double(k) * bins.width) * bins.widthInverse) * TwoPi *
                         InverseOverlapD;
        float phi = float(double(float(k) * Advance) + d);
        phi = phi + phaseSum[k];
        phaseSum[k] = phi;
        s.synthFrequency[k] = phi;
    }
    // Back into [-pi, pi]: a running phase that grew with the note would
    // round each hop's advance to ever coarser steps, and a note held for
    // seconds would drift off its pitch. An advance beyond the floats (a
    // shifted frequency near their limit at a very low rate) starts over.
    for (int k = 0; k < Half; ++k) {
        const double phi = double(s.synthFrequency[k]);
        const float wrapped =
            std::isfinite(phi) ? float(phi - TwoPi * std::floor(phi * (1.0 / TwoPi) + 0.5)) : 0.0f;
        phaseSum[k] = wrapped;
        s.synthFrequency[k] = wrapped;
    }
    for (int k = 0; k < Half; ++k) {
        const float phi = s.synthFrequency[k], mag = s.synthMagnitude[k];
        spectrum[k] = mag == 0.0f ? std::complex<float>(0.0f, 0.0f)
                                  : std::complex<float>(std::cos(phi) * mag, std::sin(phi) * mag);
    }
    for (int k = Half; k < N; ++k) spectrum[k] = std::complex<float>(0.0f, 0.0f);
    KRLib::Math::KissFFT<float, N>().ifft(spectrum);

    for (int i = 0; i < N; ++i) out[i] = out[i] + ((w[i] + w[i]) * spectrum[i].real()) * InverseOverlap;
}

} // namespace ZEZuvu::Synth::PhaseVocoder
