// OPTION 0, first stage: the station's name and constants.
#pragma once

#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"

namespace tracekit {

// Shows the model's geomagnetic coordinates, modified dip, gyrofrequency and
// dip of the station (latitude in degrees north, longitude in degrees east)
// for the operator's reference, between an empty line before and after.
void show_reference_values(Console& console, float latitude, float longitude);

// Asks for the station name and constants, shows the reference values,
// writes lines 1 and 2 of the trace data file (state.trace_output) and
// continues into the ionogram entry. Returns when the operator ends the entry.
void run_station_setup(RunState& state, Console& console);

}  // namespace tracekit
