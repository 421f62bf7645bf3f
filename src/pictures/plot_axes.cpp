// The axes of the pictures: round limits, time steps and tick labels.
#include "pictures/plot_axes.hpp"

#include <algorithm>
#include <cmath>

#include "pictures/svg_writer.hpp"

namespace tracekit {

namespace {

// Turns a range of values into an axis whose ends lie on multiples of its step, then labels its
// ticks. round_axis and time_axis pick the step first and move both ends outward to it.
// with_unit_ticks may then refine the step, and tick_label and tick_count read the finished axis.
constexpr int ticks_wanted = 5;
constexpr int time_ticks_most = 8;
constexpr double hours_per_day = 24.0;

// The decimals of the tick labels of a step.
int tick_decimals(double step) { return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6); }

}  // namespace

Axis round_axis(double low, double high) {
    // A high below low also lands here, and ends up the right way round because the middle is the
    // same in either order. 200 to 200 becomes 190 to 210.
    if (!(high - low >= 0.001)) {
        const double middle = 0.5 * (low + high);
        const double half_span = std::max(0.5, 0.05 * std::abs(middle));
        low = middle - half_span;
        high = middle + half_span;
    }
    const double raw_step = (high - low) / ticks_wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw_step)));
    const double residual = raw_step / magnitude;
    // For 1.3 to 14.2 the raw step is 2.58, the factor 5 and the axis 0 to 15.
    const double factor = residual <= 1.0 ? 1.0 : residual <= 2.0 ? 2.0 : residual <= 5.0 ? 5.0 : 10.0;
    Axis axis;
    axis.step = factor * magnitude;
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    axis.decimals = tick_decimals(axis.step);
    return axis;
}

Axis time_axis(double low, double high) {
    if (!(high - low >= 1.0)) {
        low = std::floor(low);
        high = low + 1.0;
    }
    Axis axis;
    const double span = high - low;
    // Zero marks that no hour step has fitted yet; a span of 240 hours fits none and gets steps of
    // 2 days.
    axis.step = 0.0;
    for (const double hours : {1.0, 2.0, 3.0, 6.0, 12.0}) {
        if (span / hours <= time_ticks_most) {
            axis.step = hours;
            break;
        }
    }
    if (axis.step == 0.0) {
        const double days = std::ceil(span / hours_per_day / time_ticks_most);
        axis.step = days * hours_per_day;
    }
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    axis.decimals = 0;
    return axis;
}

Axis with_unit_ticks(const Axis& axis, double unit, double length, double room) {
    const double units_per_step = axis.step / unit;
    const bool whole = units_per_step > 1.0 && units_per_step == std::floor(units_per_step);
    const double ticks = (axis.high - axis.low) / unit;
    if (!whole || !(ticks > 0.0) || length / ticks < room) return axis;
    // The ends stay valid, being multiples of a step that is itself whole units.
    Axis fine = axis;
    fine.step = unit;
    fine.decimals = tick_decimals(unit);
    return fine;
}

std::string tick_label(const Axis& axis, double value) {
    if (axis.step < 1e6) return svg_number(value, axis.decimals);
    // The exponent comes from the step, not the value, so labels share it: with steps of 2e6, ten
    // million reads 10e6.
    const double exponent = std::floor(std::log10(axis.step) + 1e-9);
    const std::string multiple = svg_number(value / std::pow(10.0, exponent), 0);
    return multiple == "0" ? multiple : multiple + "e" + svg_number(exponent, 0);
}

// Rounded, because a quotient such as 0.3 / 0.1 falls just below 3.
long long tick_count(const Axis& axis) { return std::llround((axis.high - axis.low) / axis.step); }

}  // namespace tracekit
