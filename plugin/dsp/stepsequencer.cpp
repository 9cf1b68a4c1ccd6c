#include "plugin/dsp/stepsequencer.h"

#include "plugin/dsp/dspenum.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace ZEZuvu::Modulation::Seq {

QX_DSP_ENUM_TABLE(num_steps_table, "<off>", "8", "16", "32", "64", "128", "256")
QX_DSP_ENUM_TABLE(interpolation_table, "Stepped", "Smooth")
QX_DSP_ENUM_TABLE(sync_mode_table, "Cycle", "Step")

std::int32_t RandomSteps::draw() noexcept {
    std::uint32_t before = x2_;
    for (int i = 0; i < 256; ++i) {
        before = x2_;
        x1_ ^= x2_;
        x2_ = x1_ + x2_;
    }
    return std::int32_t(before);
}

std::int8_t RandomSteps::step() noexcept {
    return std::int8_t(std::trunc(127.f * float(draw()) * 4.1909515e-10f));
}

namespace stepsequencer_detail {
// Settings are edited on the main thread of any instance; the lock keeps
// two editors in one process from tearing the shared words.
std::mutex randomMutex;
RandomSteps random;
} // namespace stepsequencer_detail

namespace stepsequencer_detail {
void resize(std::vector<std::int8_t>& steps, int k) {
    if (k == NoSteps) {
        steps.clear();
        return;
    }
    const std::size_t m = std::size_t(4) << k, c = steps.size();
    if (m == c) return;
    if (c == 0) {
        steps.assign(m, 0);
        return;
    }
    std::vector<std::int8_t> resized(m);
    for (std::size_t i = 0; i < m; ++i) resized[i] = steps[m > c ? i * c / m : i * (c / m)];
    steps = std::move(resized);
}
} // namespace stepsequencer_detail

void ParamsBase::size(int k) {
    if (k < NoSteps || k > Steps256) throw std::out_of_range("Invalid step count");
    stepsequencer_detail::resize(steps, k);
    // The count sets the pace of a sequencer in "Step" sync: voices that
    // copied it must see the change.
    SettingsEpoch::bump();
}

NumSteps ParamsBase::size() const {
    if (steps.empty()) return NoSteps;
    int k = Steps8;
    while ((std::size_t(4) << k) < steps.size() && k < Steps256) ++k;
    return NumSteps(k);
}

void ParamsBase::type(int t) {
    if (steps.empty()) return;
    if (t == RandomFill) {
        std::lock_guard lock(stepsequencer_detail::randomMutex);
        for (auto& s : steps) s = stepsequencer_detail::random.step();
        return;
    }
    if (t < LFO::Sinus || t > LFO::Exponent) throw std::out_of_range("Invalid step fill");
    const auto& wave = waves()[std::size_t(t)];
    const std::size_t n = steps.size(), stride = LFO::TablePoints / n;
    for (std::size_t i = 0; i < n; ++i) steps[i] = std::int8_t(std::trunc(127 * wave[(i * stride) % LFO::TablePoints]));
}

void ModulatorBase::load(DSPContext const& ctx, ParamsBase const& params) noexcept {
    loadRate(ctx, params);
    const std::size_t n = params.steps.size();
    const bool smooth = params.interpolation.value() == Smooth;
    // builtCount_ starts at 0 with a zero table, which is what no steps give.
    if (n == builtCount_ && smooth == builtSmooth_ &&
        std::equal(params.steps.begin(), params.steps.end(), builtSteps_.begin()))
        return;
    const bool kept = n <= builtSteps_.size();
    builtCount_ = kept ? n : 0;
    builtSmooth_ = smooth;
    if (kept) std::copy(params.steps.begin(), params.steps.end(), builtSteps_.begin());
    table.fill(0);
    if (n == 0) return;
    // A count that does not divide the table (never written by the editor)
    // leaves the remaining entries at 0.
    const std::size_t len = LFO::TablePoints / n;
    for (std::size_t s = 0; s < n && len > 0; ++s) {
        const double a = params.steps[s], b = params.steps[(s + 1) % n];
        for (std::size_t j = 0; j < len; ++j) {
            const double t = double(j) / double(len);
            table[s * len + j] = smooth ? std::int8_t(std::trunc(t * b + (1 - t) * a)) : std::int8_t(a);
        }
    }
}

} // namespace ZEZuvu::Modulation::Seq
