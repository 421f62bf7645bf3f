// What a picture draws, before it is drawn: its panels and its heading values.
//
// The panel of an ionogram or of a PRX record, and the panels and heading
// values of a whole picture.
#pragma once

#include <array>
#include <cstdint>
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
//   predictions  its predictions; predicted foF2 is drawn only when the
//                prediction holds one (the map of its month was found)
PlotPanel make_plot_panel(const IonogramRecord& ionogram, const PredictionSet& predictions);

// The panel of a PRX record: its critical frequencies and predicted foE and
// foF1 as the record holds them (999.9 drawn as none), and for each layer the
// grid frequencies at which a height stands (not missing_height).
//
//   record       a record read without problems; its date is valid
//   predictions  the predicted foF2 for the record's station and time, drawn
//                only when the prediction holds one
PlotPanel make_prx_plot_panel(const PrxRecord& record, const PredictionSet& predictions);

}  // namespace tracekit
