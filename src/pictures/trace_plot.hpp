// Pictures of the traces as SVG: heading, legend, overview and one panel per ionogram.
//
// One SVG panel per ionogram, virtual height against frequency, in a grid,
// after an overview of the whole sequence when there is more than one
// ionogram.
//
// The picture's parts carry classes so that its structure can be read back:
// every ionogram is a <g class="panel">; in it each layer's points are
// <circle class="point e|f1|f2"> joined by a <polyline class="trace ...">, an
// observed critical frequency is a <line class="critical ...">, a predicted one
// a dashed <line class="predicted ...">, and the trace points of a trace data
// file drawn over a PRX record's grid are <circle class="original ...">. The
// overview is one <g class="overview"> (see write_day_overview).
#pragma once

#include <ostream>
#include <string>

#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"
#include "pictures/plot_content.hpp"

namespace tracekit {

// Writes the picture as one SVG document (UTF-8): a heading with the station,
// its latitude, longitude and sunspot number, the file, a note when the
// drawing was cut short, and a legend; the overview when there is more than
// one panel; then the panels, three to a row (fewer when there are fewer
// panels). The panels share one frequency axis, from 0 MHz (or the lowest
// frequency, when below 0) to the highest frequency drawn, and one height
// axis over all their points, with round ticks; with own_axes each panel has
// axes over its own values.
void write_trace_plot(std::ostream& out, const TracePlot& plot);

// Gives the picture of a trace data file the station of its heading.
//
//   plot         out  station_name (without leading and trailing blanks),
//                     has_station_values, latitude, longitude, sunspot_number
//   station      the file's station as read
//   values_read  true once the station constants were read (any ionogram
//                drawn means they were)
void take_trace_file_station(TracePlot& plot, const StationConstants& station, bool values_read);

// The picture that `tracekit plot` draws of a trace data file that holds
// this station and this one ionogram: the heading (station, its values, the
// file, the legend) and the ionogram's panel, as one SVG document (UTF-8).
//
//   file_name    the trace data file as the heading names it
//   station      its station as read
//   ionogram     an ionogram that passed its checks (MHz, km, snapped)
//   predictions  its predictions; foF2 is drawn only when they hold one (the
//                map of the ionogram's month was found)
std::string one_ionogram_picture(const std::string& file_name, const StationConstants& station,
                                 const IonogramRecord& ionogram, const PredictionSet& predictions);

}  // namespace tracekit
