// Pictures of the traces as SVG: heading, legend, overview and panels.
#include "pictures/trace_plot.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "checks/calendar.hpp"
#include "conversion/file_names.hpp"
#include "pictures/day_overview.hpp"
#include "pictures/plot_axes.hpp"
#include "pictures/plot_style.hpp"
#include "pictures/svg_writer.hpp"

namespace tracekit {

namespace {

// Picture geometry, in pixels.
constexpr int panel_columns = 3;
constexpr double margin = 10.0;
constexpr double gap = 10.0;
constexpr double panel_width = 400.0;
constexpr double panel_height = 320.0;
// The plot area inside a panel: room above for the title lines, to the left
// and below for tick labels and axis titles.
constexpr double plot_left = 58.0;
constexpr double plot_top = 60.0;
constexpr double plot_width = 322.0;
constexpr double plot_height = 212.0;
constexpr double tick_length = 4.0;
constexpr double point_radius = 2.6;
constexpr double original_radius = 4.2;

// The heading: its lines, from the top, and the legend below them.
constexpr double heading_line_height = 18.0;
constexpr double heading_first_line = 24.0;
constexpr double legend_gap = 20.0;
constexpr double heading_bottom_gap = 12.0;

// Characters that fit a line of text, from an average glyph width.
constexpr double heading_pixels_per_character = 10.0;  // 16 px bold
// The legend's text is 12 px; a generous average glyph width, so that an
// entry never runs into the next or past the picture's edge.
constexpr double legend_pixels_per_character = 7.0;
constexpr double legend_entry_gap = 16.0;

// No text is smaller than 12 px, so that a picture printed across a page
// stays readable. A tick at every MHz needs this much room for its label.
constexpr double frequency_tick_room = 28.0;  // pixels
constexpr double megahertz = 1.0;

constexpr const char* no_value = "\xE2\x80\x93";  // an en dash

// A frequency in MHz as the panel's text shows it, to 0.001.
std::string frequency_text(float value) { return svg_number(value, 3); }

// "1995-06-15 12:00:00 UT".
std::string time_text(const PlotPanel& panel) {
    const ObservationTime& t = panel.time;
    return observation_time_text(panel.full_year, t.month, t.day, t.hour, t.minute, t.second);
}

// Adds a panel's frequencies (MHz: its critical, predicted and trace
// frequencies) and heights (km) to the extents its axes must hold.
void include_panel(const PlotPanel& panel, Extent& frequencies, Extent& heights) {
    frequencies.include(0.0);
    for (int layer = 0; layer < 3; ++layer) {
        const PlotLayer& trace = panel.layers[static_cast<std::size_t>(layer)];
        if (trace.critical_frequency != no_critical_frequency) frequencies.include(trace.critical_frequency);
        float predicted = 0.0f;
        if (predicted_frequency(panel, layer, predicted)) frequencies.include(predicted);
        for (const std::vector<TracePoint>* points : {&trace.points, &trace.original_points}) {
            for (const TracePoint& point : *points) {
                frequencies.include(point.frequency);
                heights.include(point.virtual_height);
            }
        }
    }
}

// The two axes over the extents: frequency (MHz) from 0, or the lowest
// frequency when below 0, to the highest; height (km) over the heights.
void axes_over(Extent frequencies, Extent heights, Axis& frequency_axis, Axis& height_axis) {
    // Without any frequency or height there is still a frame to draw.
    if (frequencies.high <= 0.0) frequencies.include(10.0);
    if (heights.empty()) {
        heights.include(0.0);
        heights.include(600.0);
    }
    frequency_axis =
        with_unit_ticks(round_axis(frequencies.low, frequencies.high), megahertz, plot_width, frequency_tick_room);
    height_axis = round_axis(heights.low, heights.high);
}

// Panel coordinates of a frequency (MHz) and a height (km).
double x_of(const Axis& axis, double frequency) {
    return plot_left + (frequency - axis.low) / (axis.high - axis.low) * plot_width;
}
double y_of(const Axis& axis, double height) {
    return plot_top + plot_height - (height - axis.low) / (axis.high - axis.low) * plot_height;
}

// The grid, the frame, the ticks with their labels and the axis titles.
void write_axes(std::ostream& out, const Axis& frequency_axis, const Axis& height_axis) {
    const double bottom = plot_top + plot_height;
    const double right = plot_left + plot_width;
    out << "<g class=\"axes\" font-size=\"12\" fill=\"#333333\">\n";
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
        write_svg_text(out, plot_left - 7.0, y + 4.0, "class=\"tick-label\" text-anchor=\"end\"",
                   tick_label(height_axis, value));
    }
    out << "<rect class=\"plot-frame\" x=\"" << svg_pixel(plot_left) << "\" y=\"" << svg_pixel(plot_top) << "\" width=\""
        << svg_pixel(plot_width) << "\" height=\"" << svg_pixel(plot_height) << "\" fill=\"none\" stroke=\"#333333\"/>\n";
    write_svg_text(out, plot_left + 0.5 * plot_width, bottom + 32.0, "class=\"axis-title\" text-anchor=\"middle\"",
               "Frequency (MHz)");
    const double middle = plot_top + 0.5 * plot_height;
    out << "<text class=\"axis-title\" x=\"14\" y=\"" << svg_pixel(middle)
        << "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " << svg_pixel(middle) << ")\">"
        << "Virtual height (km)</text>\n";
    out << "</g>\n";
}

// The title lines above the plot: the time, then the observed and the
// predicted critical frequencies.
void write_panel_title(std::ostream& out, const PlotPanel& panel, std::size_t number) {
    write_svg_text(out, 12.0, 19.0, "class=\"title\" font-size=\"13\" font-weight=\"bold\" fill=\"#111111\"",
               time_text(panel));
    const char* names[3] = {"foE ", "foF1 ", "foF2 "};
    // XML folds runs of blanks, so the values are set apart by a middle dot.
    const char* separators[3] = {" ", " \xC2\xB7 ", " \xC2\xB7 "};
    std::string observed = "observed:";
    std::string predicted = "model:";
    for (int layer = 0; layer < 3; ++layer) {
        const float critical = panel.layers[static_cast<std::size_t>(layer)].critical_frequency;
        observed += std::string(separators[layer]) + names[layer] +
                    (critical != no_critical_frequency ? frequency_text(critical) : no_value);
        float value = 0.0f;
        predicted += std::string(separators[layer]) + names[layer] +
                     (predicted_frequency(panel, layer, value) ? frequency_text(value) : no_value);
    }
    write_svg_text(out, 12.0, 36.0, "class=\"observed\" font-size=\"12\" fill=\"#333333\"", observed + " MHz");
    write_svg_text(out, 12.0, 50.0, "class=\"predicted-values\" font-size=\"12\" fill=\"#666666\"", predicted + " MHz");
    write_svg_text(out, panel_width - 12.0, 36.0, "class=\"number\" font-size=\"12\" text-anchor=\"end\" fill=\"#888888\"",
               "#" + std::to_string(number));
}

// One ionogram's panel, its top left corner at (x, y) in the picture, on
// the given axes.
void write_panel(std::ostream& out, const PlotPanel& panel, std::size_t number, double x, double y,
                 const Axis& frequency_axis, const Axis& height_axis) {
    out << "<g class=\"panel\" transform=\"translate(" << svg_pixel(x) << " " << svg_pixel(y) << ")\">\n";
    out << "<title>" << time_text(panel) << "</title>\n";
    out << "<rect class=\"panel-frame\" x=\"0.5\" y=\"0.5\" width=\"" << svg_pixel(panel_width - 1.0) << "\" height=\""
        << svg_pixel(panel_height - 1.0) << "\" fill=\"#ffffff\" stroke=\"#cccccc\"/>\n";
    write_panel_title(out, panel, number);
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
        out << "<g class=\"layer " << layer_classes[layer] << "\" fill=\"" << layer_colours[layer] << "\" stroke=\""
            << layer_colours[layer] << "\">\n";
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
    // The trace points a grid was resampled from, as rings over it.
    for (int layer = 0; layer < 3; ++layer) {
        const std::vector<TracePoint>& originals = panel.layers[static_cast<std::size_t>(layer)].original_points;
        if (originals.empty()) continue;
        out << "<g class=\"originals " << layer_classes[layer] << "\" fill=\"none\" stroke=\"" << layer_colours[layer]
            << "\" stroke-width=\"1.2\">\n";
        for (const TracePoint& point : originals) {
            out << "<circle class=\"original " << layer_classes[layer] << "\" cx=\""
                << svg_pixel(x_of(frequency_axis, point.frequency)) << "\" cy=\""
                << svg_pixel(y_of(height_axis, point.virtual_height)) << "\" r=\"" << svg_pixel(original_radius)
                << "\"/>\n";
        }
        out << "</g>\n";
    }
    out << "</g>\n";
}

// What a legend entry stands for.
enum class LegendMark { layer, observed, predicted, grid_height, original_point };

// One entry of the legend: its mark and its text.
struct LegendEntry {
    LegendMark mark;
    int layer = 0;  // of a layer's entry: 0 E, 1 F1, 2 F2
    std::string text;
};

// The legend's entries, in this order: each layer that a panel draws (its
// points, a critical frequency, a prediction or trace points over a grid),
// the observed and the predicted critical frequencies when any is drawn, and
// over PRX records the heights on their grids and the trace points of a
// trace data file when any is drawn. Nothing that the picture does not draw.
std::vector<LegendEntry> legend_entries(const TracePlot& plot) {
    std::array<bool, 3> layer_drawn{};
    bool observed = false;
    bool predicted = false;
    bool grid_heights = false;
    bool originals = false;
    for (const PlotPanel& panel : plot.panels) {
        for (int layer = 0; layer < 3; ++layer) {
            const PlotLayer& drawn = panel.layers[static_cast<std::size_t>(layer)];
            float value = 0.0f;
            const bool has_critical = drawn.critical_frequency != no_critical_frequency;
            const bool has_predicted = predicted_frequency(panel, layer, value);
            layer_drawn[static_cast<std::size_t>(layer)] = layer_drawn[static_cast<std::size_t>(layer)] ||
                                                           has_critical || has_predicted || !drawn.points.empty() ||
                                                           !drawn.original_points.empty();
            observed = observed || has_critical;
            predicted = predicted || has_predicted;
            grid_heights = grid_heights || (plot.from_prx && !drawn.points.empty());
            originals = originals || !drawn.original_points.empty();
        }
    }
    std::vector<LegendEntry> entries;
    for (int layer = 0; layer < 3; ++layer) {
        if (layer_drawn[static_cast<std::size_t>(layer)]) {
            entries.push_back({LegendMark::layer, layer, layer_fact_table[layer].name});
        }
    }
    if (observed) entries.push_back({LegendMark::observed, 0, "observed"});
    if (predicted) entries.push_back({LegendMark::predicted, 0, "predicted (model)"});
    if (grid_heights) entries.push_back({LegendMark::grid_height, 0, "height on the record's grid"});
    if (originals) entries.push_back({LegendMark::original_point, 0, "trace point of the trace data file"});
    return entries;
}

// The width of a legend entry's mark, before its text, in pixels.
double legend_mark_width(LegendMark mark) {
    switch (mark) {
    case LegendMark::layer: return 25.0;
    case LegendMark::observed:
    case LegendMark::predicted: return 6.0;
    case LegendMark::grid_height:
    case LegendMark::original_point: return 8.0;
    }
    return 0.0;
}

// Where each legend entry stands: its left end and its row, from 0. An
// entry that would run past `right` starts the next row, so that the legend
// keeps within the picture; an entry is as wide as its mark and its text at
// legend_pixels_per_character, with legend_entry_gap after it.
struct LegendPlace {
    double x = 0.0;
    std::size_t row = 0;
};

std::vector<LegendPlace> legend_places(const std::vector<LegendEntry>& entries, double left, double right) {
    std::vector<LegendPlace> places;
    double x = left;
    std::size_t row = 0;
    for (const LegendEntry& entry : entries) {
        const double entry_width = legend_mark_width(entry.mark) +
                                   static_cast<double>(entry.text.size()) * legend_pixels_per_character;
        if (x > left && x + entry_width > right) {
            x = left;
            ++row;
        }
        places.push_back({x, row});
        x += entry_width + legend_entry_gap;
    }
    return places;
}

// The rows the legend takes, at least 1.
std::size_t legend_rows(const std::vector<LegendPlace>& places) {
    return places.empty() ? 1 : places.back().row + 1;
}

// Writes the legend's entries, the first row's text on the line at y.
void write_legend(std::ostream& out, double y, const std::vector<LegendEntry>& entries,
                  const std::vector<LegendPlace>& places) {
    out << "<g class=\"legend\" font-size=\"12\" fill=\"#333333\">\n";
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const LegendEntry& entry = entries[k];
        const double x = places[k].x;
        const double line = y + static_cast<double>(places[k].row) * heading_line_height;
        switch (entry.mark) {
        case LegendMark::layer: {
            const std::string colour = layer_colours[entry.layer];
            write_svg_line(out, "stroke=\"" + colour + "\" stroke-width=\"1.5\"", x, line - 4.0, x + 20.0, line - 4.0);
            out << "<circle cx=\"" << svg_pixel(x + 10.0) << "\" cy=\"" << svg_pixel(line - 4.0) << "\" r=\""
                << svg_pixel(point_radius) << "\" fill=\"" << colour << "\"/>\n";
            break;
        }
        case LegendMark::observed:
            write_svg_line(out, "stroke=\"#555555\" stroke-width=\"1.4\"", x, line - 9.0, x, line + 1.0);
            break;
        case LegendMark::predicted:
            write_svg_line(out,
                           std::string("stroke=\"#555555\" stroke-width=\"1.4\" stroke-dasharray=\"") +
                               predicted_dashes + "\"",
                           x, line - 10.0, x, line + 2.0);
            break;
        case LegendMark::grid_height:
            out << "<circle cx=\"" << svg_pixel(x) << "\" cy=\"" << svg_pixel(line - 4.0) << "\" r=\""
                << svg_pixel(point_radius) << "\" fill=\"#555555\"/>\n";
            break;
        case LegendMark::original_point:
            out << "<circle cx=\"" << svg_pixel(x) << "\" cy=\"" << svg_pixel(line - 4.0) << "\" r=\""
                << svg_pixel(original_radius) << "\" fill=\"none\" stroke=\"#555555\" stroke-width=\"1.2\"/>\n";
            break;
        }
        write_svg_text(out, x + legend_mark_width(entry.mark), line, "class=\"legend-text\"", entry.text);
    }
    out << "</g>\n";
}

// "latitude -30.500° · longitude 25.000° E · sunspot number 100.0".
std::string station_values_text(const TracePlot& plot) {
    const std::string degree = "\xC2\xB0";
    const std::string dot = " \xC2\xB7 ";
    return "latitude " + svg_number(plot.latitude, 3) + degree + dot + "longitude " + svg_number(plot.longitude, 3) +
           degree + " E" + dot + "sunspot number " + svg_number(plot.sunspot_number, 1);
}

// A line of the heading: its attributes and its rows of text (already XML),
// more than one row when a long note is wrapped.
struct HeadingLine {
    const char* attributes;
    std::vector<std::string> rows;
};

// Plain text broken at blanks into rows of at most `characters` characters
// (a longer word stands alone), each made safe as XML; a row ends with the
// blank it was broken at, so that the rows read as the whole text.
std::vector<std::string> wrapped_xml_rows(const std::string& text, std::size_t characters) {
    std::vector<std::string> rows;
    std::string row;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!row.empty() && row.size() + word.size() > characters) {
            rows.push_back(escape_xml_text(row));
            row.clear();
        }
        row += word + (end < text.size() ? " " : "");
        start = end + 1;
    }
    if (!row.empty() || rows.empty()) rows.push_back(escape_xml_text(row));
    return rows;
}

std::vector<HeadingLine> heading_lines(const TracePlot& plot, std::size_t characters) {
    std::vector<HeadingLine> lines;
    const std::size_t note_characters = characters * 3 / 2;
    lines.push_back({"class=\"station-name\" font-size=\"16\" font-weight=\"bold\" fill=\"#111111\"",
                     {shortened_xml_text(plot.station_name.empty() ? "(no station name)" : plot.station_name,
                                         characters)}});
    if (plot.has_station_values) {
        lines.push_back({"class=\"station-values\" font-size=\"12\" fill=\"#333333\"",
                         {escape_xml_text(station_values_text(plot))}});
    }
    const std::size_t count = plot.panels.size();
    const char* noun = plot.from_prx ? (count == 1 ? " record" : " records") : (count == 1 ? " ionogram" : " ionograms");
    lines.push_back({"class=\"file\" font-size=\"12\" fill=\"#555555\"",
                     {shortened_xml_text(plot.trace_file_name + " \xC2\xB7 " + std::to_string(count) + noun,
                                         note_characters)}});
    if (!plot.originals_note.empty()) {
        lines.push_back({"class=\"originals-note\" font-size=\"12\" fill=\"#555555\"",
                         wrapped_xml_rows(plot.originals_note, note_characters)});
    }
    if (!plot.cut_short.empty()) {
        lines.push_back({"class=\"cut-short\" font-size=\"12\" font-weight=\"bold\" fill=\"#b00020\"",
                         wrapped_xml_rows("Cut short: " + plot.cut_short, note_characters)});
    }
    return lines;
}

// Writes the heading's lines from its first line down, a row below the other.
void write_heading_lines(std::ostream& out, const std::vector<HeadingLine>& lines) {
    std::size_t row = 0;
    for (const HeadingLine& line : lines) {
        const double y = heading_first_line + static_cast<double>(row) * heading_line_height;
        if (line.rows.size() == 1) {
            write_svg_text(out, margin + 4.0, y, line.attributes, line.rows.front());
        } else {
            out << "<text x=\"" << svg_pixel(margin + 4.0) << "\" y=\"" << svg_pixel(y) << "\" " << line.attributes
                << ">";
            for (std::size_t k = 0; k < line.rows.size(); ++k) {
                out << "<tspan x=\"" << svg_pixel(margin + 4.0) << "\" dy=\""
                    << svg_pixel(k == 0 ? 0.0 : heading_line_height) << "\">" << line.rows[k] << "</tspan>";
            }
            out << "</text>\n";
        }
        row += line.rows.size();
    }
}

}  // namespace

void write_trace_plot(std::ostream& out, const TracePlot& plot) {
    const std::size_t count = plot.panels.size();
    const std::size_t columns = std::clamp<std::size_t>(count, 1, panel_columns);
    const std::size_t rows = (count + columns - 1) / columns;
    const double width =
        2.0 * margin + static_cast<double>(columns) * panel_width + static_cast<double>(columns - 1) * gap;
    const std::size_t heading_characters =
        static_cast<std::size_t>((width - 2.0 * margin) / heading_pixels_per_character);
    const std::vector<HeadingLine> lines = heading_lines(plot, heading_characters);
    std::size_t rows_of_text = 0;
    for (const HeadingLine& line : lines) rows_of_text += line.rows.size();
    const double legend_y =
        heading_first_line + static_cast<double>(rows_of_text - 1) * heading_line_height + legend_gap;
    const std::vector<LegendEntry> legend = legend_entries(plot);
    const std::vector<LegendPlace> places = legend_places(legend, margin + 4.0, width - margin);
    const double heading_height =
        legend_y + static_cast<double>(legend_rows(places) - 1) * heading_line_height + heading_bottom_gap;
    const bool overview = count > 1;
    const double overview_height = overview ? day_overview_height + gap : 0.0;
    const double body = count == 0 ? 40.0 : static_cast<double>(rows) * (panel_height + gap);
    const double height = heading_height + overview_height + body + margin;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svg_pixel(width) << "\" height=\"" << svg_pixel(height)
        << "\" viewBox=\"0 0 " << svg_pixel(width) << " " << svg_pixel(height) << "\" font-family=\"sans-serif\">\n";
    out << "<rect class=\"background\" x=\"0\" y=\"0\" width=\"" << svg_pixel(width) << "\" height=\"" << svg_pixel(height)
        << "\" fill=\"#f4f4f4\"/>\n";
    out << "<g class=\"heading\">\n";
    write_heading_lines(out, lines);
    write_legend(out, legend_y, legend, places);
    out << "</g>\n";
    if (count == 0) {
        write_svg_text(out, margin + 4.0, heading_height + 24.0, "class=\"empty\" font-size=\"13\" fill=\"#333333\"",
                   "No ionogram to draw.");
    }
    if (overview) write_day_overview(out, plot, margin, heading_height, width - 2.0 * margin);

    Extent shared_frequencies;
    Extent shared_heights;
    for (const PlotPanel& panel : plot.panels) include_panel(panel, shared_frequencies, shared_heights);
    for (std::size_t k = 0; k < count; ++k) {
        const double x = margin + static_cast<double>(k % columns) * (panel_width + gap);
        const double y = heading_height + overview_height + static_cast<double>(k / columns) * (panel_height + gap);
        Extent frequencies = shared_frequencies;
        Extent heights = shared_heights;
        if (plot.own_axes) {
            frequencies = Extent{};
            heights = Extent{};
            include_panel(plot.panels[k], frequencies, heights);
        }
        Axis frequency_axis;
        Axis height_axis;
        axes_over(frequencies, heights, frequency_axis, height_axis);
        write_panel(out, plot.panels[k], k + 1, x, y, frequency_axis, height_axis);
    }
    out << "</svg>\n";
}

void take_trace_file_station(TracePlot& plot, const StationConstants& station, bool values_read) {
    plot.station_name = trimmed_file_name(station.station_name);
    plot.has_station_values = values_read;
    plot.latitude = station.latitude;
    plot.longitude = station.longitude;
    plot.sunspot_number = station.sunspot_number;
}

std::string one_ionogram_picture(const std::string& file_name, const StationConstants& station,
                                 const IonogramRecord& ionogram, const PredictionSet& predictions) {
    TracePlot plot;
    plot.trace_file_name = file_name;
    take_trace_file_station(plot, station, true);
    plot.panels.push_back(make_plot_panel(ionogram, predictions));
    std::ostringstream picture;
    write_trace_plot(picture, plot);
    return picture.str();
}

}  // namespace tracekit
