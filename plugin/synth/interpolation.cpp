/*
 * Computes each one-sided windowed-sinc table, then copies its entries into rows by phase; one
 * static initialiser drives both steps.
 */
#include "plugin/synth/interpolation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZEZuvu {

// Indexed by the enumeration's value, so the order must follow InterpolationMode.
const char* const InterpolationModeNames[InterpolationModeCount] = {
    "Default", "Linear", "Hermite", "Sinc16", "Sinc32", "Sinc64", "Sinc128"};

double sinc16[Sinc16Size];
double sinc32[Sinc32Size];
double sinc64[Sinc64Size];
double sinc128[Sinc128Size];
double sinc16Phases[sincPhasesSize(16, 128)];
double sinc32Phases[sincPhasesSize(32, 64)];
double sinc64Phases[sincPhasesSize(64, 32)];
double sinc128Phases[sincPhasesSize(128, 32)];

namespace {

void fillSinc(double* table, std::size_t size, int Z, int R) {
    // Set apart because sin(x) / x would be 0 / 0 here.
    table[0] = 1.0;
    std::fill(table + 1, table + size, 0.0);
    const double invR = 1.0 / R, invZ = 1.0 / Z;
    // Stops before Z * R, where the window reaches zero, so the last R entries keep the fill's
    // zeros.
    for (int i = 1; i < Z * R; ++i) {
        const double x = double(i) * std::numbers::pi * invR;
        const double w = std::cos(x * invZ) * 0.5 + 0.5;
        table[i] = (std::sin(x) / x) * w;
    }
}

void fillPhases(double* phases, const double* table, int H, int R) {
    double* left = phases;
    for (int q = 0; q <= R; ++q)
        for (int i = 0; i < H; ++i) left[q * H + i] = table[q + R * (H - 1 - i)];
    double* right = phases + std::size_t(R + 1) * std::size_t(H);
    // For H = 16, R = 128, row 0 ends at table[2049], inside the zero tail, and row 129 starts at
    // table[0].
    for (int r = 0; r <= R + 1; ++r)
        for (int j = 0; j < H; ++j) right[r * H + j] = table[R * (j + 1) - (r - 1)];
}

// Runs before any instance can render; the order is fixed.
const bool sincTablesFilled = [] {
    fillSinc(sinc16, Sinc16Size, 16, 128);
    fillSinc(sinc32, Sinc32Size, 32, 64);
    fillSinc(sinc64, Sinc64Size, 64, 32);
    fillSinc(sinc128, Sinc128Size, 128, 32);
    // Copies from the sinc tables, so those must be filled first.
    fillPhases(sinc16Phases, sinc16, 16, 128);
    fillPhases(sinc32Phases, sinc32, 32, 64);
    fillPhases(sinc64Phases, sinc64, 64, 32);
    fillPhases(sinc128Phases, sinc128, 128, 32);
    return true;
}();

} // namespace

// With all three at zero, process() for a silent block returns at once.
void MaxWindow::reset() noexcept { level = average = peak = 0; }

} // namespace ZEZuvu
