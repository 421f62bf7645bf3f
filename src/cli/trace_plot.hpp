// Pictures of the traces: one SVG panel per ionogram, virtual height against
// frequency, in a grid.
//
// The picture's parts carry classes so that its structure can be read back:
// every ionogram is a <g class="panel">; in it each layer's snapped points are
// <circle class="point e|f1|f2"> joined by a <polyline class="trace ...">, an
// observed critical frequency is a <line class="critical ...">, a predicted one
// a dashed <line class="predicted ...">.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// One layer as drawn.
struct PlotLayer {
    float critical_frequency = no_critical_frequency;  // MHz; 99.0 not observed
    std::vector<TracePoint> points;                    // the trace as snapped, MHz and km
};

// One ionogram as drawn.
struct PlotPanel {
    ObservationTime time;                       // as read, year as written
    std::int16_t full_year = 0;                 // the year widened to four digits
    std::array<PlotLayer, 3> layers;            // E, F1, F2
    float predicted_foe = 0.0f;                 // MHz
    float predicted_fof1 = no_predicted_fof1;   // MHz; 999.9 no F1 layer predicted
    float predicted_fof2 = 0.0f;                // MHz; 0.0 when the month's maps were not found
};

// A whole picture: the panels of one trace data file, in file order.
struct TracePlot {
    std::string trace_file_name;  // as given
    std::string station_name;     // without leading and trailing blanks
    std::vector<PlotPanel> panels;
};

// The panel of an ionogram that passed its checks.
//
//   ionogram     the ionogram, frequencies in MHz and heights in km, its date valid
//   predictions  its predictions; predicted foF2 is kept only when the month's
//                coefficient file opened (coefficient_status 0) and gave a value
PlotPanel make_plot_panel(const IonogramRecord& ionogram, const PredictionSet& predictions);

// Writes the picture as one SVG document (UTF-8): a heading with the station,
// the file and a legend, then the panels, three to a row (fewer when there are
// fewer panels). Each panel has its own axes, from 0 MHz (or the lowest
// frequency, when below 0) to its highest frequency drawn, and over the
// heights of its points, with round ticks.
void write_trace_plot(std::ostream& out, const TracePlot& plot);

}  // namespace tracekit
