// The axes of the pictures: round limits and ticks, and the extent an axis must hold.
//
// Round limits and ticks for frequencies, heights and times, and the extent
// of the values an axis must hold.
#pragma once

#include <limits>
#include <string>

namespace tracekit {

// A round axis: its ends are whole multiples of its tick step.
struct Axis {
    double low = 0.0;
    double high = 1.0;
    double step = 1.0;
    int decimals = 0;  // of the tick labels
};

// The lowest and highest values seen, over several calls.
struct Extent {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void include(double value) {
        if (value < low) low = value;
        if (value > high) high = value;
    }
    bool empty() const { return low > high; }
};

// Spans [low, high] with about five steps of 1, 2 or 5 times a power of ten.
// A span narrower than 0.001 is widened around its middle first.
Axis round_axis(double low, double high);

// Spans [low, high] hours with at most about eight steps of 1, 2, 3, 6 or 12
// hours, or of whole days; labels without decimals. A span of under an hour
// is widened to one.
Axis time_axis(double low, double high);

// The axis with a tick at every `unit` in place of its own, when its step is
// a whole number of units above one, and the ticks then stand at least
// `room` pixels apart over its `length` pixels; else the axis as it is.
Axis with_unit_ticks(const Axis& axis, double unit, double length, double room);

// A tick label. Ticks a million or more apart are written as a whole
// multiple of a power of ten, "3e38", which no fixed layout holds.
std::string tick_label(const Axis& axis, double value);

// Number of ticks steps from low to high.
long long tick_count(const Axis& axis);

}  // namespace tracekit
