// The overview of a sequence of ionograms: critical frequencies against UT, nights shaded.
//
// foE, foF1 and foF2 observed (points) and predicted (lines) against
// Universal Time, with the stretches that the prediction driver calls night
// shaded.
//
// It is one <g class="overview">: a <rect class="night"> for each night, and
// for each layer a <g class="series observed e|f1|f2"> holding one
// <circle class="observed ..."> per ionogram in which the layer was observed,
// and a <path class="series predicted e|f1|f2"> through its predictions in
// time order, broken where none was made.
#pragma once

#include <ostream>

#include "models/prediction.hpp"
#include "pictures/plot_axes.hpp"
#include "pictures/plot_content.hpp"

namespace tracekit {

constexpr double day_overview_height = 300.0;  // pixels

// The time axis of the overview, in hours from 00:00 UT of the day of the
// earliest panel; the panels must not be empty.
Axis overview_time_axis(const TracePlot& plot);

// Finds the nights over the overview's time axis at the plot's station: the
// prediction driver is asked for its night flag every few minutes (every ten
// over a day), and each run of night answers becomes one span, from halfway
// to the answer before to halfway to the answer after. Leaves plot.nights
// empty when there is no overview or no station values.
//
//   plot   in/out  its panels and station values; nights set
//   store  in/out  the coefficient store of the run, as the driver needs it
//
// Lets CoefficientFileError of a malformed map pass.
void add_night_spans(TracePlot& plot, Fof2CoefficientStore& store);

// Writes the overview with its top left corner at (x, y), `width` pixels
// wide and day_overview_height high.
void write_day_overview(std::ostream& out, const TracePlot& plot, double x, double y, double width);

}  // namespace tracekit
