// OPTION 1 in the dialogue: the conversion of the open trace data file, with
// the time echo of each ionogram and the texts of a fatal end.
#pragma once

#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

// Shows the echo of an ionogram's time: an empty line, then its time line
// (six I5 values) as one record whose first character is its line control.
void show_time_echo(Console& console, const ObservationTime& time);

// Converts the open trace data file (state.trace_input) into records of the
// open PRX file (state.prx_file), ionogram by ionogram, echoing each time.
// Returns true at the end of the data; false after a fatal data error, once
// both files are closed and its message, line record and "Stop - Program
// terminated." have been shown. Throws PrxWriteError, naming the PRX file,
// when a record cannot be written.
bool convert_trace_file(RunState& state, Console& console);

}  // namespace tracekit
