#include "checks/grid_snapping.hpp"

#include <cmath>
#include <cstddef>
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
    const GridChoice on_frequency_grid = snap_to_grids(frequency, frequency_steps, 3);
    frequency = to_single(on_frequency_grid.value);
    if (frequency_step > on_frequency_grid.step) frequency_step = on_frequency_grid.step;

    if (!(virtual_height > 0.0f)) return;

    const float height_steps[1] = {height_grid_step};
    const GridChoice on_height_grid = snap_to_grids(virtual_height, height_steps, 1);
    virtual_height = to_single(on_height_grid.value);
    if (height_step > height_grid_step) height_step = height_grid_step;
}

}  // namespace tracekit
