// The overview of a sequence of ionograms as SVG.
//
// Critical frequencies against UT, with the nights of the model shaded.
#include "pictures/day_overview.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "checks/calendar.hpp"
#include "formats/number_layout.hpp"
#include "models/prediction_set.hpp"
#include "pictures/plot_style.hpp"
#include "pictures/svg_writer.hpp"

namespace tracekit {

namespace {

// Draws the critical frequencies of a sequence of panels over Universal Time as one SVG group, and
// finds the nights shaded behind them. All times become hours from 00:00 UT of the earliest
// panel's day, so panels of different days and years share one scale. The nights are sampled from
// the prediction driver into the plot first; the writer only reads them, so without that earlier
// call there is no shading. Both steps derive the time axis from the same panels, which must
// therefore not change in between.
constexpr double hours_per_day = 24.0;
constexpr double minutes_per_hour = 60.0;
constexpr double seconds_per_hour = 3600.0;
constexpr double night_step_hours = 10.0 / minutes_per_hour;  // between two questions to the driver
// Caps the cost of a long sequence: above 2000 / 6, about 333 hours, the step grows beyond ten
// minutes instead of the number of questions growing.
constexpr double most_night_questions = 2000.0;

// Geometry inside the overview, in pixels.
constexpr double plot_left = 58.0;
constexpr double plot_top = 34.0;
constexpr double plot_right_margin = 20.0;
constexpr double plot_bottom_margin = 50.0;
constexpr double tick_length = 4.0;
constexpr double point_radius = 2.8;
constexpr const char* night_colour = "#dfe4ee";
// A tick at every MHz needs this much room for its label (12 px text).
constexpr double frequency_tick_room = 20.0;  // pixels
constexpr double megahertz = 1.0;

// Hours of a panel's time from 00:00 UT of day `origin_day`.
double panel_hours(const PlotPanel& panel, long origin_day) {
    const ObservationTime& t = panel.time;
    const double days = static_cast<double>(day_number(panel.full_year, panel.day_of_year) - origin_day);
    return days * hours_per_day + double(t.hour) + double(t.minute) / minutes_per_hour +
           double(t.second) / seconds_per_hour;
}

// The earliest day of the panels.
long origin_day(const TracePlot& plot) {
    // Reads the first panel unconditionally, so every path to here needs at least one panel.
    long earliest = day_number(plot.panels.front().full_year, plot.panels.front().day_of_year);
    for (const PlotPanel& panel : plot.panels) {
        earliest = std::min(earliest, day_number(panel.full_year, panel.day_of_year));
    }
    return earliest;
}

// The panel of the earliest day, for the date of the origin.
const PlotPanel& origin_panel(const TracePlot& plot) {
    const long origin = origin_day(plot);
    for (const PlotPanel& panel : plot.panels) {
        // Several panels may share the day; the first in plot order serves, since the callers use
        // only its date and not its time.
        if (day_number(panel.full_year, panel.day_of_year) == origin) return panel;
    }
    return plot.panels.front();
}

// A time tick: the hour of the day, or the day after the origin for ticks a
// day or more apart.
std::string time_label(const Axis& axis, double hours) {
    // Rounds to the nearest whole day, so that a tick a hair below 48 hours still reads "+2 d".
    if (axis.step >= hours_per_day) return "+" + svg_number(std::floor(hours / hours_per_day + 0.5), 0) + " d";
    // The inner fmod keeps the sign of its argument, so a day is added and the remainder taken
    // again: -3 becomes 21, and 27 becomes 3.
    const double hour = std::fmod(std::fmod(hours, hours_per_day) + hours_per_day, hours_per_day);
    // Rounding can turn 23.7 into 24, which the last remainder brings back to "00h".
    return format_two_digits(static_cast<int>(std::lround(hour)) % 24) + "h";
}

}  // namespace

Axis overview_time_axis(const TracePlot& plot) {
    const long origin = origin_day(plot);
    Extent hours;
    for (const PlotPanel& panel : plot.panels) hours.include(panel_hours(panel, origin));
    return time_axis(hours.low, hours.high);
}

// Splits the time axis into equal steps and asks the driver once at the middle of each; a night
// answer stands for its whole step. An exception from the driver is not caught, and then leaves
// the spans found so far in the plot.
void add_night_spans(TracePlot& plot, Fof2CoefficientStore& store) {
    // Cleared before the early return, so that a repeated call neither adds to old spans nor
    // leaves them behind.
    plot.nights.clear();
    if (plot.panels.size() < 2 || !plot.has_station_values) return;
    const Axis axis = overview_time_axis(plot);
    const PlotPanel& first = origin_panel(plot);
    // An axis of 24 hours keeps the ten minutes and asks 144 questions; one of 720 hours takes 720
    // / 2000 = 0.36 hours.
    const double step = std::max(night_step_hours, (axis.high - axis.low) / most_night_questions);
    // Rounded rather than cut off, since a quotient of 143.999... would otherwise lose the last
    // step.
    const long questions = std::lround((axis.high - axis.low) / step);
    bool in_night = false;
    for (long k = 0; k < questions; ++k) {
        const double hours = axis.low + (static_cast<double>(k) + 0.5) * step;
        // The floor, unlike a cast, is also right before the origin: -2.5 hours is day -1 with
        // 21.5 hours within it, not day 0 with a negative time.
        const long days = static_cast<long>(std::floor(hours / hours_per_day));
        const double within = hours - static_cast<double>(days) * hours_per_day;
        const long seconds = std::lround(within * seconds_per_hour);
        const YearDay date = date_after(first.full_year, first.day_of_year, days);
        // Made afresh for every question; only the night flag is used, and the predicted
        // frequencies are dropped.
        PredictionSet predictions;
        PredictionSteps steps;
        // The seconds of a day exceed what 16 bits hold, so they are split into hours, minutes and
        // seconds before being narrowed.
        const auto field = [](long value) { return static_cast<std::int16_t>(value); };
        predict_critical_frequencies(plot.latitude, plot.longitude, field(date.year), field(date.day_of_year),
                                     field(seconds / 3600), field(seconds / 60 % 60), field(seconds % 60),
                                     plot.sunspot_number, store, predictions, steps);
        // Multiplied out from the axis start instead of summed up, so that rounding errors do not
        // build up over many steps.
        const double start = axis.low + static_cast<double>(k) * step;
        // The previous answer was night only if a span was added or extended for it, so back()
        // exists here. With ten-minute steps from 0, night answers at k = 3, 4 and 5 make one span
        // from 0.5 to 1.0 hours.
        if (steps.night && in_night) {
            plot.nights.back().end = start + step;
        } else if (steps.night) {
            plot.nights.push_back(NightSpan{start, start + step});
        }
        in_night = steps.night;
    }
}

// SVG paints in document order, which fixes the order of writing: background, nights, grid and
// frame, then for each layer its line and its points on top. Coordinates are local to the group,
// whose translation alone applies x and y.
void write_day_overview(std::ostream& out, const TracePlot& plot, double x, double y, double width) {
    const long origin = origin_day(plot);
    const Axis time = overview_time_axis(plot);
    Extent frequencies;
    // Keeps zero in the range, so that heights in the plot can be compared from the bottom up.
    frequencies.include(0.0);
    for (const PlotPanel& panel : plot.panels) {
        for (int layer = 0; layer < 3; ++layer) {
            const float critical = panel.layers[static_cast<std::size_t>(layer)].critical_frequency;
            // The marker for an unobserved layer must not enter the extent, or it would distort
            // the scale.
            if (critical != no_critical_frequency) frequencies.include(critical);
            float value = 0.0f;
            if (predicted_frequency(panel, layer, value)) frequencies.include(value);
        }
    }
    // With nothing observed or predicted the range would be 0 to 0, and y_of would divide by its
    // zero length; 0 to 10 MHz is shown instead.
    if (frequencies.high <= 0.0) frequencies.include(10.0);
    const double plot_width = width - plot_left - plot_right_margin;
    // 300 - 34 - 50 = 216 pixels, so an axis of 0 to 10 MHz has 21.6 pixels for each MHz and one
    // of 0 to 12 has 18.
    const double plot_height = day_overview_height - plot_top - plot_bottom_margin;
    const Axis frequency = with_unit_ticks(round_axis(frequencies.low, frequencies.high), megahertz, plot_height,
                                           frequency_tick_room);
    const double bottom = plot_top + plot_height;
    const auto x_of = [&](double hours) { return plot_left + (hours - time.low) / (time.high - time.low) * plot_width; };
    // Subtracted from the bottom because SVG's y grows downwards.
    const auto y_of = [&](double mhz) {
        return bottom - (mhz - frequency.low) / (frequency.high - frequency.low) * plot_height;
    };

    const PlotPanel& first = origin_panel(plot);
    out << "<g class=\"overview\" transform=\"translate(" << svg_pixel(x) << " " << svg_pixel(y) << ")\">\n";
    out << "<rect class=\"overview-frame\" x=\"0.5\" y=\"0.5\" width=\"" << svg_pixel(width - 1.0) << "\" height=\""
        << svg_pixel(day_overview_height - 1.0) << "\" fill=\"#ffffff\" stroke=\"#cccccc\"/>\n";
    write_svg_text(out, 12.0, 20.0, "class=\"title\" font-size=\"13\" font-weight=\"bold\" fill=\"#111111\"",
                   "Critical frequencies against UT, observed (points) and predicted (lines)");
    for (const NightSpan& night : plot.nights) {
        // Both ends are clipped to the axis, so that a last step reaching past it does not shade
        // beyond the frame.
        const double left = x_of(std::max(night.start, time.low));
        const double right = x_of(std::min(night.end, time.high));
        out << "<rect class=\"night\" x=\"" << svg_pixel(left) << "\" y=\"" << svg_pixel(plot_top) << "\" width=\""
            << svg_pixel(right - left) << "\" height=\"" << svg_pixel(plot_height) << "\" fill=\"" << night_colour
            << "\"/>\n";
    }
    // The key appears only when something is shaded, and is placed from the right edge to follow
    // the width.
    if (!plot.nights.empty()) {
        out << "<rect x=\"" << svg_pixel(width - 130.0) << "\" y=\"10\" width=\"14\" height=\"12\" fill=\""
            << night_colour << "\"/>\n";
        write_svg_text(out, width - 110.0, 20.0, "font-size=\"12\" fill=\"#333333\"", "night (model)");
    }

    // Axes: grid, ticks and labels.
    out << "<g class=\"axes\" font-size=\"12\" fill=\"#333333\">\n";
    // The bound is inclusive, so the low end of the axis gets a tick as well as each step after
    // it.
    for (long long k = 0; k <= tick_count(time); ++k) {
        const double value = time.low + static_cast<double>(k) * time.step;
        write_svg_line(out, "class=\"grid\" stroke=\"#e6e6e6\"", x_of(value), plot_top, x_of(value), bottom);
        write_svg_line(out, "class=\"tick\" stroke=\"#333333\"", x_of(value), bottom, x_of(value), bottom + tick_length);
        write_svg_text(out, x_of(value), bottom + 15.0, "class=\"tick-label\" text-anchor=\"middle\"",
                       time_label(time, value));
    }
    for (long long k = 0; k <= tick_count(frequency); ++k) {
        const double value = frequency.low + static_cast<double>(k) * frequency.step;
        write_svg_line(out, "class=\"grid\" stroke=\"#e6e6e6\"", plot_left, y_of(value), plot_left + plot_width,
                       y_of(value));
        write_svg_line(out, "class=\"tick\" stroke=\"#333333\"", plot_left - tick_length, y_of(value), plot_left,
                       y_of(value));
        write_svg_text(out, plot_left - 7.0, y_of(value) + 4.0, "class=\"tick-label\" text-anchor=\"end\"",
                       tick_label(frequency, value));
    }
    out << "<rect class=\"plot-frame\" x=\"" << svg_pixel(plot_left) << "\" y=\"" << svg_pixel(plot_top)
        << "\" width=\"" << svg_pixel(plot_width) << "\" height=\"" << svg_pixel(plot_height)
        << "\" fill=\"none\" stroke=\"#333333\"/>\n";
    write_svg_text(out, plot_left + 0.5 * plot_width, bottom + 34.0, "class=\"axis-title\" text-anchor=\"middle\"",
                   "Universal Time, from " + date_text(first.full_year, first.day_of_year) + " 00:00 UT");
    const double middle = plot_top + 0.5 * plot_height;
    // Rotated about its own anchor point, so the title stays centred on the plot's height and
    // reads upwards.
    out << "<text class=\"axis-title\" x=\"14\" y=\"" << svg_pixel(middle)
        << "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " << svg_pixel(middle) << ")\">"
        << "Frequency (MHz)</text>\n";
    out << "</g>\n";

    // The panels in time order, for the lines.
    std::vector<std::size_t> order(plot.panels.size());
    // Indices are sorted because the plot is const and its panels may come in any order; panels of
    // equal time keep their plot order.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return panel_hours(plot.panels[a], origin) < panel_hours(plot.panels[b], origin);
    });
    for (int layer = 0; layer < 3; ++layer) {
        const std::string colour = layer_colours[layer];
        const std::string name = layer_classes[layer];
        std::string path;
        bool drawing = false;
        for (const std::size_t k : order) {
            float value = 0.0f;
            // A panel without a prediction lifts the pen, so the next one starts a new piece with
            // "M" instead of bridging the gap: made, made, none, made gives M L M.
            if (!predicted_frequency(plot.panels[k], layer, value)) {
                drawing = false;
                continue;
            }
            const double hours = panel_hours(plot.panels[k], origin);
            path += (path.empty() ? "" : " ") + std::string(drawing ? "L" : "M") + svg_pixel(x_of(hours)) + "," +
                    svg_pixel(y_of(value));
            drawing = true;
        }
        // Written even when the layer has no prediction and the path is empty, so each layer has
        // its element.
        out << "<path class=\"series predicted " << name << "\" d=\"" << path << "\" fill=\"none\" stroke=\""
            << colour << "\" stroke-width=\"1.4\" stroke-dasharray=\"" << predicted_dashes << "\"/>\n";
        out << "<g class=\"series observed " << name << "\" fill=\"" << colour << "\">\n";
        for (const std::size_t k : order) {
            const float critical = plot.panels[k].layers[static_cast<std::size_t>(layer)].critical_frequency;
            if (critical == no_critical_frequency) continue;
            out << "<circle class=\"observed " << name << "\" cx=\""
                << svg_pixel(x_of(panel_hours(plot.panels[k], origin))) << "\" cy=\"" << svg_pixel(y_of(critical))
                << "\" r=\"" << svg_pixel(point_radius) << "\"/>\n";
        }
        out << "</g>\n";
    }
    out << "</g>\n";
}

}  // namespace tracekit
