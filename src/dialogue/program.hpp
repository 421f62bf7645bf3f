// Program entry: banner, mode and file-name questions, hand-over, end of run.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "conversion/run_records.hpp"
#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"

namespace tracekit {

// Runs the whole dialogue: banner, mode question, file name, the chosen mode
// and the end-of-run messages. Abnormal ends write one line starting with
// "tracekit: " to `err`. Returns the exit status: 0 at a normal end, 1 otherwise.
int run_program(std::istream& in, std::ostream& out, std::ostream& err, const ProgramSettings& settings);

// Shows the mode prompt until the answer is 0 or 1 and returns it.
// Throws EndOfInputError at the end of the input.
int ask_run_mode(Console& console);

// Asks for the trace data file name until one is acceptable and its files
// open: sets state.trace_file_name and prx_file_name and opens the trace data
// file (and in OPTION 1 the PRX file).
void ask_trace_file_name(Console& console, RunState& state);

// Closes both files and shows the end-of-run messages of state.run_mode.
// Throws when a file cannot be completed, before anything is shown.
void report_end_of_run(Console& console, RunState& state);

}  // namespace tracekit
