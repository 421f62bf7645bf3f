// Grid snapping: the nearest grid point of each trial step, and the ionogram's steps.
#include "checks/grid_snapping.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tracekit {

namespace {

constexpr double start_distance = 9999.0;

struct GridChoice {
    double value = 0.0;  // the chosen grid point, not yet rounded to single precision
    float step = 0.0f;   // the step whose grid it belongs to
};

// Finds the grid point nearest to value among the grids of steps.
//
//   value   above 0, in the unit of the steps
//   steps   step_count single-precision steps, tried in order
//
// Returns the nearest candidate and its step; equal distances keep the
// candidate tried first. The quotient stays a double so that no finite value
// can overflow an integer conversion.
GridChoice snap_to_grids(float value, const float* steps, std::size_t step_count) {
    const double v = value;
    double best = start_distance;
    GridChoice choice;
    for (std::size_t k = 0; k < step_count; ++k) {
        const double s = steps[k];
        const double m = std::trunc(v / s);
        const double candidates[3] = {(m + 1.0) * s, m * s, (m - 1.0) * s};
        for (const double g : candidates) {
            const double d = std::fabs(v - g);
            if (d < best) {
                best = d;
                choice.value = g;
                choice.step = steps[k];
            }
        }
    }
    return choice;
}

// Below this frequency (MHz) snap_to_frequency_grids takes its short way:
// there every multiple j * 0.025 with j up to 2^26 is exact in double (a
// 26-bit factor times the step's 24 bits), so the way below compares exactly.
constexpr double frequency_shortcut_limit = 1.0e6;

// 1 / 0.025 (the single-precision step) rounded to double. A product with it
// is rounded twice, so it lies within 2^-52 of the quotient relative to it,
// and below frequency_shortcut_limit (quotients below 2^26) within 2^-26.
constexpr double fine_step_reciprocal = 1.0 / double(fine_frequency_step);

// Adding and then subtracting 2^52 rounds a double between 0 and 2^51 to
// the nearest whole number, a half to the even one.
constexpr double whole_number_shift = 4503599627370496.0;  // 2^52

// The nearest point of the three frequency grids, with its step, as
// snap_to_grids finds it, without a division or a chain of comparisons.
//
//   value  MHz, above 0 and below frequency_shortcut_limit
//
// In single precision 0.1 and 0.05 are exactly 4 and 2 times 0.025, so every
// candidate of the coarser grids is the same double as a multiple n * 0.025,
// and snap_to_grids chooses the multiple nearest to the value; its distances
// to the two nearest are exact in double. Of two at the same distance it
// keeps the one of the coarser grid, the even one. So the chosen n is the
// value's exact quotient by 0.025 rounded to the nearest whole number, a half
// to the even one. The step is that of the first grid that holds the point:
// 0.1 when n is a multiple of 4, 0.05 when it is even, else 0.025.
//
// The quotient is estimated with the reciprocal and rounded. Every value
// from 2^-7 up is a multiple of 2^-30 (below it n is 0 however it rounds), so
// a quotient that is not a half lies at least 2^-29 / 0.05 > 2^-26 from every
// half, and its estimate rounds to the same n. Only one float has a quotient
// that is a half, 0.0125 (other odd multiples of half the step need more than
// 24 bits), and its estimate is exactly 0.5, which rounds to the even 0.
// Checked against snap_to_grids for every positive float below the limit,
// once (none differed); the tests compare a sample with every grid tried in
// turn.
GridChoice snap_to_frequency_grids(float value) {
    // The step credited with the point n * 0.025, by n modulo 4.
    static constexpr float step_of_multiple[4] = {coarse_frequency_step, fine_frequency_step,
                                                  medium_frequency_step, fine_frequency_step};
    const double v = value;
    const double s = fine_frequency_step;
    const double n = (v * fine_step_reciprocal + whole_number_shift) - whole_number_shift;
    return {n * s, step_of_multiple[static_cast<std::int64_t>(n) & 3]};
}

// Rounds a grid value to single precision. A value at most a step beyond the
// largest float rounds to it; the bound is written out so that the conversion
// never leaves the range of float.
float to_single(double value) {
    const double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

}  // namespace

SnappedPoint snapped_trace_point(float frequency, float virtual_height, float& frequency_step, float& height_step) {
    if (!(frequency > 0.0f)) return {frequency, virtual_height};

    const float frequency_steps[3] = {coarse_frequency_step, medium_frequency_step, fine_frequency_step};
    const GridChoice on_frequency_grid = double(frequency) < frequency_shortcut_limit
                                             ? snap_to_frequency_grids(frequency)
                                             : snap_to_grids(frequency, frequency_steps, 3);
    const float snapped_frequency = to_single(on_frequency_grid.value);
    frequency_step = std::min(frequency_step, on_frequency_grid.step);

    if (!(virtual_height > 0.0f)) return {snapped_frequency, virtual_height};

    // On the one grid of 1 km the nearest candidate is the nearest whole
    // number, a half going up, as (m + 1) is tried before m. Its floor is
    // that number: v + 0.5 in double is exact for every float but a tiny one
    // (which stays below 1) or a whole one of 2^52 or more (which stays
    // itself), so it reaches a whole number exactly when the sum does.
    // Checked against snap_to_grids for every positive float.
    // For a positive sum below 2^52 the floor is its truncation, which the
    // conversion to an integer makes in one step; a sum at or above it is
    // whole already.
    static_assert(height_grid_step == 1.0f);
    const double lifted = double(virtual_height) + 0.5;
    constexpr double whole_from = 4503599627370496.0;  // 2^52
    const float snapped_height =
        to_single(lifted < whole_from ? static_cast<double>(static_cast<std::int64_t>(lifted)) : lifted);
    if (height_step > height_grid_step) height_step = height_grid_step;
    return {snapped_frequency, snapped_height};
}

}  // namespace tracekit
