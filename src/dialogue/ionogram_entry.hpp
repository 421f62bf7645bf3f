// OPTION 0, second stage: the ionograms of the station, one after the other.
#pragma once

#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"

namespace tracekit {

// Enters ionograms until the operator answers anything but Y or y to the
// more-ionograms question. For each: the observation time (asked until its
// date is valid and its values fit the time line), its time line, the
// predictions and the grid note, then the E, F1 and F2 traces. Then OPTION
// 1's own checks of one ionogram run on the lines just written; should they
// refuse it, a note says why, and the ionogram stays in the file.
//
//   state  in/out  station: the constants of lines 1 and 2, already written;
//                  ionogram, frequency_step, height_step, predictions and
//                  coefficients are overwritten ionogram by ionogram;
//                  trace_output receives every line at once
//
// Throws EndOfInputError at the end of the input, TraceFileWriteError when a
// line cannot be written and CoefficientFileError for a malformed
// coefficient file.
void run_ionogram_entry(RunState& state, Console& console);

}  // namespace tracekit
