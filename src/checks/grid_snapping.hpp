// Snapping of scaled trace points onto the ionogram's frequency/height grid.
#pragma once

namespace tracekit {

// Frequency grids tried from the coarsest, MHz, and the height grid, km.
constexpr float coarse_frequency_step = 0.1f;
constexpr float medium_frequency_step = 0.05f;
constexpr float fine_frequency_step = 0.025f;
constexpr float height_grid_step = 1.0f;

// Value of frequency_step and height_step before the first point of an ionogram.
constexpr float unset_grid_step = 99.0f;

// A point on the grid: MHz and km.
struct SnappedPoint {
    float frequency = 0.0f;
    float virtual_height = 0.0f;
};

// One scaled point snapped onto the frequency/height grid of its ionogram.
//
//   frequency        MHz; kept when not above 0
//   virtual_height   km;  kept when it or the frequency is not above 0
//   frequency_step   in/out  the ionogram's finest step so far; lowered, never raised
//   height_step      in/out  1.0 once any height was snapped, else as given
//
// Equal distances go to the candidate tried first, so a grid point shared by two
// grids is credited to the coarser one. The point comes back whole (in one
// register), so that a caller who stores it stores it at once: written a
// value at a time, it would be read back whole before the writes reach the
// cache, and wait for them.
SnappedPoint snapped_trace_point(float frequency, float virtual_height, float& frequency_step, float& height_step);

// snapped_trace_point in place.
inline void snap_trace_point(float& frequency, float& virtual_height, float& frequency_step, float& height_step) {
    const SnappedPoint snapped = snapped_trace_point(frequency, virtual_height, frequency_step, height_step);
    frequency = snapped.frequency;
    virtual_height = snapped.virtual_height;
}

}  // namespace tracekit
