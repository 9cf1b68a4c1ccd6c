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
    for (int k = 0; k < Half; ++k) {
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
    // the loop; a ratio that is not a number drops everything.
    for (int k = 0; k < Half; ++k) {
        s.synthMagnitude[k] = 0;
        s.synthFrequency[k] = 0;
    }
    for (int k = 0; k < Half; ++k) {
        const float target = float(k) * ratio;
        if (!(target < float(Half))) break;
        const auto m = std::uint64_t(target);
        s.synthMagnitude[m] += s.magnitude[k];
        s.synthFrequency[m] = s.frequency[k] * ratio;
    }

    // Synthesis with running phases (each replaces its bin's frequency in
    // the scratch), then the values; a silent bin contributes zero whatever
    // its phase, so its sine and cosine are not needed.
    for (int k = 0; k < Half; ++k) {
        const double d = ((double(s.synthFrequency[k]) - double(k) * bins.width) * bins.widthInverse) * TwoPi *
                         InverseOverlapD;
        float phi = float(double(float(k) * Advance) + d);
        phi = phi + phaseSum[k];
        phaseSum[k] = phi;
        s.synthFrequency[k] = phi;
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
