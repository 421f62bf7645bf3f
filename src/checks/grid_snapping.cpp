// Grid snapping: the nearest grid point of each trial step, and the ionogram's steps.
#include "checks/grid_snapping.hpp"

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
// there the index of a candidate on the 0.025 grid (below 2^26) converts to
// an integer exactly, and the candidates and their distances are exact to far
// less than a step, so that the argument below holds. Checked against
// snap_to_grids for every positive float below it, once; the tests compare a
// sample with every grid tried in turn.
constexpr double frequency_shortcut_limit = 1.0e6;

// The nearest point of the three frequency grids, with its step, as
// snap_to_grids finds it, from one quotient instead of three and without its
// chain of comparisons.
//
//   value  MHz, above 0 and below frequency_shortcut_limit
//
// In single precision 0.1 and 0.05 are exactly 4 and 2 times 0.025, so every
// candidate of the coarser grids is the same double as a candidate j * 0.025
// of the finest, and the finest grid's three candidates hold the nearest
// points on both sides. So the distance chosen is the least of those three,
// and the step is that of the first grid tried that holds the chosen point:
// 0.1 when j is a multiple of 4, 0.05 when it is even, else 0.025. Of two
// points at the same distance (a point halfway) the one of the coarser grid
// is tried first.
GridChoice snap_to_frequency_grids(float value) {
    // The grid, 0 to 2, that first offers the point j * 0.025, by j modulo 4.
    constexpr int first_grid_of[4] = {0, 2, 1, 2};
    constexpr float frequency_steps[3] = {coarse_frequency_step, medium_frequency_step, fine_frequency_step};
    const double v = value;
    const double s = fine_frequency_step;
    // The quotient is positive and below 2^26: its conversion truncates it exactly.
    const std::int64_t j = static_cast<std::int64_t>(v / s);
    // The candidates j + 1, j and j - 1 in the order they are tried.
    std::int64_t chosen = j + 1;
    double best = std::fabs(v - static_cast<double>(chosen) * s);
    for (std::int64_t i = j; i >= j - 1; --i) {
        const double d = std::fabs(v - static_cast<double>(i) * s);
        if (d < best || (d == best && first_grid_of[i & 3] < first_grid_of[chosen & 3])) {
            best = d;
            chosen = i;
        }
    }
    return {static_cast<double>(chosen) * s, frequency_steps[first_grid_of[chosen & 3]]};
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

void snap_trace_point(float& frequency, float& virtual_height,
                      float& frequency_step, float& height_step) {
    if (!(frequency > 0.0f)) return;

    const float frequency_steps[3] = {coarse_frequency_step, medium_frequency_step, fine_frequency_step};
    const GridChoice on_frequency_grid = double(frequency) < frequency_shortcut_limit
                                             ? snap_to_frequency_grids(frequency)
                                             : snap_to_grids(frequency, frequency_steps, 3);
    frequency = to_single(on_frequency_grid.value);
    if (frequency_step > on_frequency_grid.step) frequency_step = on_frequency_grid.step;

    if (!(virtual_height > 0.0f)) return;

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
    virtual_height = to_single(lifted < whole_from ? static_cast<double>(static_cast<std::int64_t>(lifted)) : lifted);
    if (height_step > height_grid_step) height_step = height_grid_step;
}

}  // namespace tracekit
