// Pictures of the traces: one SVG panel per ionogram, virtual height against
// frequency, in a grid, after an overview of the whole sequence when there is
// more than one ionogram.
//
// The picture's parts carry classes so that its structure can be read back:
// every ionogram is a <g class="panel">; in it each layer's points are
// <circle class="point e|f1|f2"> joined by a <polyline class="trace ...">, an
// observed critical frequency is a <line class="critical ...">, a predicted one
// a dashed <line class="predicted ...">, and the trace points of a trace data
// file drawn over a PRX record's grid are <circle class="original ...">. The
// overview is one <g class="overview"> (see write_day_overview).
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "formats/prx_writer.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// One layer as drawn.
struct PlotLayer {
    float critical_frequency = no_critical_frequency;  // MHz; 99.0 not observed
    std::vector<TracePoint> points;           // MHz and km: the trace as snapped, or the heights of
                                              // a PRX record's grid where a trace point lies
    std::vector<TracePoint> original_points;  // over a PRX record's grid: the trace points of its
                                              // ionogram in a trace data file, as snapped
};

// One ionogram as drawn.
struct PlotPanel {
    ObservationTime time;                       // as read, year as written
    std::int16_t full_year = 0;                 // the year widened to four digits
    std::int16_t day_of_year = 0;               // 1 for 1 January
    std::array<PlotLayer, 3> layers;            // E, F1, F2
    float predicted_foe = 0.0f;                 // MHz
    float predicted_fof1 = no_predicted_fof1;   // MHz; 999.9 no F1 layer predicted
    float predicted_fof2 = 0.0f;                // MHz; 0.0 when the month's maps were not found
};

// A stretch of time that the prediction driver calls night at the station,
// in hours from the overview's origin (see day_overview.hpp).
struct NightSpan {
    double start = 0.0;
    double end = 0.0;
};

// A whole picture: the panels of one trace data file or PRX file, in file order.
struct TracePlot {
    std::string trace_file_name;  // the file drawn, as given
    bool from_prx = false;        // the panels hold the grids of PRX records
    std::string station_name;     // without leading and trailing blanks
    bool has_station_values = false;
    float latitude = 0.0f;        // degrees north
    float longitude = 0.0f;       // degrees east
    float sunspot_number = 0.0f;
    std::string cut_short;        // the data error that ended the drawing; empty when none
    std::string originals_note;   // where the original trace points came from; empty when none
    bool own_axes = false;        // each panel on its own scales, not on shared ones
    std::vector<PlotPanel> panels;
    std::vector<NightSpan> nights;  // for the overview, in time order
};

// The predicted critical frequency that a panel draws for a layer (0 E, 1 F1,
// 2 F2), MHz; false when none was predicted (foF1 999.9, or 0.0).
bool predicted_frequency(const PlotPanel& panel, int layer, float& frequency);

// The panel of an ionogram that passed its checks.
//
//   ionogram     the ionogram, frequencies in MHz and heights in km, its date valid
//   predictions  its predictions; predicted foF2 is kept only when the month's
//                coefficient file opened (coefficient_status 0) and gave a value
PlotPanel make_plot_panel(const IonogramRecord& ionogram, const PredictionSet& predictions);

// The panel of a PRX record: its critical frequencies and predicted foE and
// foF1 as the record holds them (999.9 drawn as none), and for each layer the
// grid frequencies at which a height stands (not missing_height).
//
//   record       a record read without problems; its date is valid
//   predictions  the predicted foF2 for the record's station and time, kept
//                only when the month's coefficient file opened
PlotPanel make_prx_plot_panel(const PrxRecord& record, const PredictionSet& predictions);

// Writes the picture as one SVG document (UTF-8): a heading with the station,
// its latitude, longitude and sunspot number, the file, a note when the
// drawing was cut short, and a legend; the overview when there is more than
// one panel; then the panels, three to a row (fewer when there are fewer
// panels). The panels share one frequency axis, from 0 MHz (or the lowest
// frequency, when below 0) to the highest frequency drawn, and one height
// axis over all their points, with round ticks; with own_axes each panel has
// axes over its own values.
void write_trace_plot(std::ostream& out, const TracePlot& plot);

}  // namespace tracekit
