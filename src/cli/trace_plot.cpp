/*
 * Draws ionograms as one SVG picture: a grid of panels under a heading with a legend, each panel
 * plotting virtual height against frequency for the layers E, F1 and F2. make_plot_panel copies
 * what one ionogram and its predictions contribute into a PlotPanel; write_trace_plot lays the
 * panels out and streams the picture from top to bottom. For each panel, panel_axes gathers the
 * extent of what is drawn and round_axis turns it into axes, through which x_of and y_of then
 * place grid, vertical lines and points alike. SVG paints in document order, so the order of the
 * writes decides what covers what.
 */
#include "cli/trace_plot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "checks/calendar.hpp"
#include "cli/svg_writer.hpp"
#include "formats/number_layout.hpp"

namespace tracekit {

namespace {

// Picture geometry, in pixels.
constexpr int panel_columns = 3;
constexpr double margin = 10.0;
// Stands between neighbouring columns and below every row, the last one included.
constexpr double gap = 10.0;
constexpr double heading_height = 72.0;
constexpr double panel_width = 400.0;
constexpr double panel_height = 320.0;
// The plot area inside a panel: room above for the title lines, to the left
// and below for tick labels and axis titles.
constexpr double plot_left = 58.0;
constexpr double plot_top = 60.0;
// The plot area ends at x = 58 + 322 = 380 and y = 60 + 212 = 272, which leaves 20 px on the right
// and 48 px below in a panel of 400 by 320. write_axes puts the tick labels 15 px and the axis
// title 32 px below that bottom edge, so a taller plot needs a taller panel.
constexpr double plot_width = 322.0;
constexpr double plot_height = 212.0;
constexpr double tick_length = 4.0;
constexpr double point_radius = 2.6;
// A target, not a promise: the step is rounded up to 1, 2, 5 or 10 times a power of ten and the
// ends move out to whole steps, which gives three to six steps.
constexpr int ticks_wanted = 5;

// Characters that fit a line of text, from an average glyph width.
constexpr double heading_pixels_per_character = 10.0;  // 16 px bold
constexpr std::size_t panel_station_characters = 26;   // 12 px, beside the time

// Index 0 is E, 1 is F1 and 2 is F2, the numbers that make_plot_panel gets by casting a Layer. The
// colours below, the predictions in predicted_frequency and the names in write_panel_title follow
// the same order and have to change together.
constexpr const char* layer_classes[3] = {"e", "f1", "f2"};
constexpr const char* layer_colours[3] = {"#0072b2", "#009e73", "#d55e00"};
constexpr const char* predicted_dashes = "6 4";
// Spelled as UTF-8 bytes, the encoding that the XML declaration of the picture names.
constexpr const char* no_value = "\xE2\x80\x93";  // an en dash

// A round axis: its ends are whole multiples of its tick step.
struct Axis {
    // low must stay below high, since x_of and y_of divide by their difference; round_axis sees to
    // that by widening a span that is too narrow.
    double low = 0.0;
    double high = 1.0;
    double step = 1.0;
    int decimals = 0;  // of the tick labels
};

// Spans [low, high] with about ticks_wanted steps of 1, 2 or 5 times a power
// of ten. A span narrower than 0.001 is widened around its middle first.
Axis round_axis(double low, double high) {
    // Written as a negated >= so that a NaN span is caught as well. A single height of 300 km has
    // span 0: the half span is max(0.5, 15) = 15, so the axis is worked out from 285 to 315 and
    // ends up as 280 to 320 in steps of 10.
    if (!(high - low >= 0.001)) {
        const double middle = 0.5 * (low + high);
        const double half_span = std::max(0.5, 0.05 * std::abs(middle));
        low = middle - half_span;
        high = middle + half_span;
    }
    const double raw_step = (high - low) / ticks_wanted;
    // The power of ten at or below the raw step, so the residual lies between 1 and 10. For 0 to
    // 7.3 MHz the raw step is 1.46, the magnitude 1 and the residual 1.46, which makes the factor
    // 2 and the axis 0 to 8.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw_step)));
    const double residual = raw_step / magnitude;
    const double factor = residual <= 1.0 ? 1.0 : residual <= 2.0 ? 2.0 : residual <= 5.0 ? 5.0 : 10.0;
    Axis axis;
    axis.step = factor * magnitude;
    // Rounding low down and high up keeps every value of the span inside the frame and puts a tick
    // on both ends.
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    // Just enough decimals to tell neighbouring ticks apart: a step of 0.5 gives 1, a step of 20
    // gives 0. The 1e-9 keeps a logarithm that comes out a hair below a whole number, as may
    // happen for 0.001, from costing one decimal too many.
    axis.decimals = std::clamp(static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)), 0, 6);
    return axis;
}

// A tick label. Ticks a million or more apart are written as a whole
// multiple of a power of ten, "3e38", which no fixed layout holds.
std::string tick_label(const Axis& axis, double value) {
    if (axis.step < 1e6) return svg_number(value, axis.decimals);
    const double exponent = std::floor(std::log10(axis.step) + 1e-9);
    // With a step of 2e6 the exponent is 6, so the value 4e6 becomes "4e6". Zero is written
    // plainly instead of as "0e6".
    const std::string multiple = svg_number(value / std::pow(10.0, exponent), 0);
    return multiple == "0" ? multiple : multiple + "e" + svg_number(exponent, 0);
}

// A frequency in MHz as the panel's text shows it, to 0.001.
std::string frequency_text(float value) { return svg_number(value, 3); }

// A time field in two digits with a leading zero, or as it stands when it
// does not fit two digits.
std::string two_digits(std::int16_t value) {
    if (value >= 0 && value <= 99) return std::string(1, char('0' + value / 10)) + char('0' + value % 10);
    // format_integer pads to the width of 8 with leading blanks, which are cut off here: 123 gives
    // "123", while 7 has already left above as "07".
    std::string text = format_integer(value, 8);
    return text.substr(text.find_first_not_of(' '));
}

// "1995-06-15 12:00:00 UT".
std::string time_text(const PlotPanel& panel) {
    std::string year = format_integer(panel.full_year, 8);
    year.erase(0, year.find_first_not_of(' '));
    const ObservationTime& t = panel.time;
    return year + "-" + two_digits(t.month) + "-" + two_digits(t.day) + " " + two_digits(t.hour) + ":" +
           two_digits(t.minute) + ":" + two_digits(t.second) + " UT";
}

// The lowest and highest values seen, over several calls.
struct Extent {
    // The inverted start, low above high, marks an extent that has seen nothing, and the first
    // value replaces both ends. The argument order below matters: with the stored value first,
    // std::min and std::max keep it when the new one is NaN.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    void include(double value) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    bool empty() const { return low > high; }
};

// The predicted critical frequency of a layer, MHz; false when none is drawn.
bool predicted_frequency(const PlotPanel& panel, int layer, float& frequency) {
    const float predicted[3] = {panel.predicted_foe, panel.predicted_fof1, panel.predicted_fof2};
    frequency = predicted[layer];
    // Only F1 has a marker value for "no prediction". The other layers count as absent when they
    // are not above 0, which is how make_plot_panel switches off an F2 prediction. `frequency` is
    // set even when the result is false, so callers must look at the result first.
    if (layer == 1 && frequency == no_predicted_fof1) return false;
    return frequency > 0.0f;
}

// The panel's two axes: frequency (MHz) from 0, or the lowest frequency
// drawn when below 0, to the highest; height (km) over the points' heights.
void panel_axes(const PlotPanel& panel, Axis& frequency_axis, Axis& height_axis) {
    Extent frequencies;
    Extent heights;
    // Makes the frequency axis start at 0 even when all traces lie far above it, and guarantees
    // that this extent is never empty.
    frequencies.include(0.0);
    for (int layer = 0; layer < 3; ++layer) {
        const PlotLayer& trace = panel.layers[static_cast<std::size_t>(layer)];
        // The marker for a missing critical frequency must not enter the extent, or it would
        // stretch the axis to a value that is never drawn.
        if (trace.critical_frequency != no_critical_frequency) frequencies.include(trace.critical_frequency);
        float predicted = 0.0f;
        if (predicted_frequency(panel, layer, predicted)) frequencies.include(predicted);
        for (const TracePoint& point : trace.points) {
            frequencies.include(point.frequency);
            heights.include(point.virtual_height);
        }
    }
    // Without any frequency or height there is still a frame to draw.
    if (frequencies.high <= 0.0) frequencies.include(10.0);
    if (heights.empty()) {
        heights.include(0.0);
        heights.include(600.0);
    }
    frequency_axis = round_axis(frequencies.low, frequencies.high);
    height_axis = round_axis(heights.low, heights.high);
}

// Panel coordinates of a frequency (MHz) and a height (km).
double x_of(const Axis& axis, double frequency) {
    // On an axis from 0 to 8 MHz, 4 MHz lies at 58 + 0.5 * 322 = 219.
    return plot_left + (frequency - axis.low) / (axis.high - axis.low) * plot_width;
}
double y_of(const Axis& axis, double height) {
    // Pixels count downwards while heights grow upwards, hence the subtraction from the bottom
    // edge: on an axis from 100 to 500 km, 300 km lies at 60 + 212 - 106 = 166.
    return plot_top + plot_height - (height - axis.low) / (axis.high - axis.low) * plot_height;
}

// The grid, the frame, the ticks with their labels and the axis titles.
void write_axes(std::ostream& out, const Axis& frequency_axis, const Axis& height_axis) {
    const double bottom = plot_top + plot_height;
    const double right = plot_left + plot_width;
    out << "<g class=\"axes\" font-size=\"10\" fill=\"#333333\">\n";
    // The quotient is whole by construction but may come out as 3.9999999, so it is rounded, not
    // truncated, or the last tick would be lost. Each value is computed from k instead of by
    // repeated addition, which keeps rounding errors from piling up.
    const long long frequency_ticks = std::llround((frequency_axis.high - frequency_axis.low) / frequency_axis.step);
    for (long long k = 0; k <= frequency_ticks; ++k) {
        const double value = frequency_axis.low + static_cast<double>(k) * frequency_axis.step;
        const double x = x_of(frequency_axis, value);
        write_svg_line(out, "class=\"grid\" stroke=\"#e6e6e6\"", x, plot_top, x, bottom);
        write_svg_line(out, "class=\"tick\" stroke=\"#333333\"", x, bottom, x, bottom + tick_length);
        write_svg_text(out, x, bottom + 15.0, "class=\"tick-label\" text-anchor=\"middle\"",
                   tick_label(frequency_axis, value));
    }
    const long long height_ticks = std::llround((height_axis.high - height_axis.low) / height_axis.step);
    for (long long k = 0; k <= height_ticks; ++k) {
        const double value = height_axis.low + static_cast<double>(k) * height_axis.step;
        const double y = y_of(height_axis, value);
        write_svg_line(out, "class=\"grid\" stroke=\"#e6e6e6\"", plot_left, y, right, y);
        write_svg_line(out, "class=\"tick\" stroke=\"#333333\"", plot_left - tick_length, y, plot_left, y);
        // The 3.5 px lower the baseline so that the 10 px digits sit centred on their tick.
        write_svg_text(out, plot_left - 7.0, y + 3.5, "class=\"tick-label\" text-anchor=\"end\"",
                   tick_label(height_axis, value));
    }
    out << "<rect class=\"plot-frame\" x=\"" << svg_pixel(plot_left) << "\" y=\"" << svg_pixel(plot_top) << "\" width=\""
        << svg_pixel(plot_width) << "\" height=\"" << svg_pixel(plot_height) << "\" fill=\"none\" stroke=\"#333333\"/>\n";
    write_svg_text(out, plot_left + 0.5 * plot_width, bottom + 32.0, "class=\"axis-title\" text-anchor=\"middle\"",
               "Frequency (MHz)");
    const double middle = plot_top + 0.5 * plot_height;
    // The rotation turns about the text's own anchor point, (14, 166), so the title stays centred
    // on the plot's height. Both places that use `middle` must agree, or the title swings away
    // from the axis.
    out << "<text class=\"axis-title\" x=\"14\" y=\"" << svg_pixel(middle)
        << "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " << svg_pixel(middle) << ")\">"
        << "Virtual height (km)</text>\n";
    out << "</g>\n";
}

// The title lines above the plot: the time and the station, then the observed
// and the predicted critical frequencies.
void write_panel_title(std::ostream& out, const PlotPanel& panel, const std::string& station_name, std::size_t number) {
    write_svg_text(out, 12.0, 19.0, "class=\"title\" font-size=\"13\" font-weight=\"bold\" fill=\"#111111\"",
               time_text(panel));
    write_svg_text(out, panel_width - 12.0, 19.0, "class=\"station\" font-size=\"12\" text-anchor=\"end\" fill=\"#444444\"",
               shortened_xml_text(station_name, panel_station_characters));
    const char* names[3] = {"foE ", "foF1 ", "foF2 "};
    // XML folds runs of blanks, so the values are set apart by a middle dot.
    const char* separators[3] = {" ", " \xC2\xB7 ", " \xC2\xB7 "};
    std::string observed = "observed:";
    std::string predicted = "model:";
    for (int layer = 0; layer < 3; ++layer) {
        const float critical = panel.layers[static_cast<std::size_t>(layer)].critical_frequency;
        // Layers without a value keep their place and show a dash, so the line always names all
        // three: "observed: foE – · foF1 – · foF2 – MHz" when nothing was observed.
        observed += std::string(separators[layer]) + names[layer] +
                    (critical != no_critical_frequency ? frequency_text(critical) : no_value);
        float value = 0.0f;
        predicted += std::string(separators[layer]) + names[layer] +
                     (predicted_frequency(panel, layer, value) ? frequency_text(value) : no_value);
    }
    write_svg_text(out, 12.0, 36.0, "class=\"observed\" font-size=\"11\" fill=\"#333333\"", observed + " MHz");
    write_svg_text(out, 12.0, 50.0, "class=\"predicted-values\" font-size=\"11\" fill=\"#666666\"", predicted + " MHz");
    write_svg_text(out, panel_width - 12.0, 36.0, "class=\"number\" font-size=\"11\" text-anchor=\"end\" fill=\"#888888\"",
               "#" + std::to_string(number));
}

// One ionogram's panel, its top left corner at (x, y) in the picture.
void write_panel(std::ostream& out, const PlotPanel& panel, const std::string& station_name, std::size_t number,
                 double x, double y) {
    Axis frequency_axis;
    Axis height_axis;
    panel_axes(panel, frequency_axis, height_axis);
    // The translation lets everything up to the closing tag use panel coordinates; only this line
    // knows where the panel stands in the picture.
    out << "<g class=\"panel\" transform=\"translate(" << svg_pixel(x) << " " << svg_pixel(y) << ")\">\n";
    out << "<title>" << escape_xml_text(station_name) << " " << time_text(panel) << "</title>\n";
    out << "<rect class=\"panel-frame\" x=\"0.5\" y=\"0.5\" width=\"" << svg_pixel(panel_width - 1.0) << "\" height=\""
        << svg_pixel(panel_height - 1.0) << "\" fill=\"#ffffff\" stroke=\"#cccccc\"/>\n";
    // Title and axes go on top of the white panel frame written just before, whose fill would hide
    // them if it came later.
    write_panel_title(out, panel, station_name, number);
    write_axes(out, frequency_axis, height_axis);

    // Vertical lines first, so that the traces are drawn over them.
    const double bottom = plot_top + plot_height;
    for (int layer = 0; layer < 3; ++layer) {
        const std::string colour = layer_colours[layer];
        const float critical = panel.layers[static_cast<std::size_t>(layer)].critical_frequency;
        if (critical != no_critical_frequency) {
            const double cx = x_of(frequency_axis, critical);
            write_svg_line(out, std::string("class=\"critical ") + layer_classes[layer] + "\" stroke=\"" + colour +
                                "\" stroke-width=\"1.4\"",
                       cx, plot_top, cx, bottom);
        }
        // The same test as in panel_axes decides here, so a line that is drawn also had its
        // frequency counted in the axis and falls inside the plot.
        float predicted = 0.0f;
        if (predicted_frequency(panel, layer, predicted)) {
            const double px = x_of(frequency_axis, predicted);
            write_svg_line(out, std::string("class=\"predicted ") + layer_classes[layer] + "\" stroke=\"" + colour +
                                "\" stroke-width=\"1.4\" stroke-dasharray=\"" + predicted_dashes + "\"",
                       px, plot_top, px, bottom);
        }
    }
    for (int layer = 0; layer < 3; ++layer) {
        const std::vector<TracePoint>& points = panel.layers[static_cast<std::size_t>(layer)].points;
        if (points.empty()) continue;
        // Fill and stroke set on the group are inherited by the circles. The polyline has to
        // override the fill with "none", or the area it encloses would be painted too.
        out << "<g class=\"layer " << layer_classes[layer] << "\" fill=\"" << layer_colours[layer] << "\" stroke=\""
            << layer_colours[layer] << "\">\n";
        // A single point has nothing to connect and appears as a circle only. The points are
        // joined in the order in which they are stored, not sorted by frequency.
        if (points.size() > 1) {
            out << "<polyline class=\"trace " << layer_classes[layer]
                << "\" fill=\"none\" stroke-width=\"1.5\" points=\"";
            for (std::size_t k = 0; k < points.size(); ++k) {
                out << (k == 0 ? "" : " ") << svg_pixel(x_of(frequency_axis, points[k].frequency)) << ","
                    << svg_pixel(y_of(height_axis, points[k].virtual_height));
            }
            out << "\"/>\n";
        }
        for (const TracePoint& point : points) {
            out << "<circle class=\"point " << layer_classes[layer] << "\" cx=\""
                << svg_pixel(x_of(frequency_axis, point.frequency)) << "\" cy=\""
                << svg_pixel(y_of(height_axis, point.virtual_height)) << "\" r=\"" << svg_pixel(point_radius) << "\"/>\n";
        }
        out << "</g>\n";
    }
    out << "</g>\n";
}

// The legend: a swatch and a name for each layer, then the two kinds of
// vertical line.
void write_legend(std::ostream& out, double y) {
    out << "<g class=\"legend\" font-size=\"12\" fill=\"#333333\">\n";
    // The entries advance by fixed widths: layers at 14, 66 and 118, the observed line at 170 and
    // the predicted one at 246. That fits the 420 px of a picture with one column; longer labels
    // need larger steps.
    double x = margin + 4.0;
    for (int layer = 0; layer < 3; ++layer) {
        const std::string colour = layer_colours[layer];
        write_svg_line(out, "stroke=\"" + colour + "\" stroke-width=\"1.5\"", x, y - 4.0, x + 20.0, y - 4.0);
        out << "<circle cx=\"" << svg_pixel(x + 10.0) << "\" cy=\"" << svg_pixel(y - 4.0) << "\" r=\"" << svg_pixel(point_radius)
            << "\" fill=\"" << colour << "\"/>\n";
        write_svg_text(out, x + 25.0, y, "", layer_fact_table[layer].name);
        x += 52.0;
    }
    write_svg_line(out, "stroke=\"#555555\" stroke-width=\"1.4\"", x, y - 9.0, x, y + 1.0);
    write_svg_text(out, x + 6.0, y, "", "observed");
    x += 76.0;
    // Two pixels taller than the solid sample: 12 px hold one dash of 6, the gap of 4 and the
    // start of the next dash, enough to show the pattern.
    write_svg_line(out, std::string("stroke=\"#555555\" stroke-width=\"1.4\" stroke-dasharray=\"") + predicted_dashes +
                        "\"",
               x, y - 10.0, x, y + 2.0);
    write_svg_text(out, x + 6.0, y, "", "predicted (model)");
    out << "</g>\n";
}

}  // namespace

PlotPanel make_plot_panel(const IonogramRecord& ionogram, const PredictionSet& predictions) {
    PlotPanel panel;
    panel.time = ionogram.time;
    panel.full_year = widened_year(ionogram.time.year);
    for (const Layer layer : layers_upward) {
        const LayerTrace& trace = layer_trace(ionogram, layer);
        PlotLayer& drawn = panel.layers[static_cast<std::size_t>(layer)];
        drawn.critical_frequency = trace.critical_frequency;
        const std::size_t count =
            std::min(static_cast<std::size_t>(std::max(trace.point_count, 0)), trace.points.size());
        drawn.points.assign(trace.points.begin(), trace.points.begin() + static_cast<std::ptrdiff_t>(count));
    }
    panel.predicted_foe = predictions.predicted_foe;
    panel.predicted_fof1 = predictions.predicted_fof1;
    // A nonzero status drops the predicted foF2: the 0 stored instead is refused by
    // predicted_frequency, which leaves out the line and puts a dash in the title.
    panel.predicted_fof2 = predictions.coefficient_status == 0 ? predictions.predicted_fof2 : 0.0f;
    return panel;
}

void write_trace_plot(std::ostream& out, const TracePlot& plot) {
    const std::size_t count = plot.panels.size();
    // At least one column even without panels, because the row count and the panel positions
    // divide by it. Four panels give 3 columns and (4 + 2) / 3 = 2 rows; none give 1 column and 0
    // rows.
    const std::size_t columns = std::clamp<std::size_t>(count, 1, panel_columns);
    const std::size_t rows = (count + columns - 1) / columns;
    const double width =
        2.0 * margin + static_cast<double>(columns) * panel_width + static_cast<double>(columns - 1) * gap;
    // Every row brings its own gap, so two rows take 660 px and the picture is 72 + 660 + 10 = 742
    // px high. Without panels, 40 px hold the one line of text.
    const double body = count == 0 ? 40.0 : static_cast<double>(rows) * (panel_height + gap);
    const double height = heading_height + body + margin;
    const std::size_t heading_characters =
        static_cast<std::size_t>((width - 2.0 * margin) / heading_pixels_per_character);

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svg_pixel(width) << "\" height=\"" << svg_pixel(height)
        << "\" viewBox=\"0 0 " << svg_pixel(width) << " " << svg_pixel(height) << "\" font-family=\"sans-serif\">\n";
    out << "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" << svg_pixel(width) << "\" height=\"" << svg_pixel(height)
        << "\" fill=\"#f4f4f4\"/>\n";
    out << "<g class=\"heading\">\n";
    write_svg_text(out, margin + 4.0, 24.0, "class=\"station-name\" font-size=\"16\" font-weight=\"bold\" fill=\"#111111\"",
               shortened_xml_text(plot.station_name.empty() ? "(no station name)" : plot.station_name,
                                  heading_characters));
    const std::string subtitle = plot.trace_file_name + " \xC2\xB7 " + std::to_string(count) +
                                 (count == 1 ? " ionogram" : " ionograms");
    write_svg_text(out, margin + 4.0, 42.0, "class=\"file\" font-size=\"12\" fill=\"#555555\"",
               shortened_xml_text(subtitle, heading_characters * 3 / 2));
    write_legend(out, 62.0);
    out << "</g>\n";
    if (count == 0) {
        write_svg_text(out, margin + 4.0, heading_height + 24.0, "class=\"empty\" font-size=\"13\" fill=\"#333333\"",
                   "No ionogram to draw.");
    }
    for (std::size_t k = 0; k < count; ++k) {
        // Panels fill each row from left to right. The integer division must happen before the
        // cast, as it gives the row: with 3 columns the fifth panel, k = 4, is in column 1 of row
        // 1, at x = 420 and y = 402.
        const double x = margin + static_cast<double>(k % columns) * (panel_width + gap);
        const double y = heading_height + static_cast<double>(k / columns) * (panel_height + gap);
        write_panel(out, plot.panels[k], plot.station_name, k + 1, x, y);
    }
    out << "</svg>\n";
}

}  // namespace tracekit
