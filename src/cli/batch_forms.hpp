// The batch forms of the command line: converting many trace data files
// without a dialogue, checking them, and drawing one.
//
// Each file gets one line on standard output that starts with its name as
// given and ": ". A file that stops at a fatal data error shows the message
// and the line record that OPTION 1 shows, each without its line-control
// character, joined by one blank:
//   ION2.DAT: E TRACE DATA ERROR! Line 7 of the trace data file:     3.100  120.000
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "conversion/run_records.hpp"
#include "conversion/trace_conversion.hpp"

namespace tracekit {

// The line for a file whose conversion stopped at a fatal data error.
//
//   trace_file_name  the file's name as given
//   outcome          the conversion's outcome, completed false
std::string fatal_error_line(const std::string& trace_file_name, const ConversionOutcome& outcome);

// Converts each trace data file to its PRX file, in order, and shows one line
// per file: "FILE: N records written to PRX-FILE", the fatal error line, or
// "FILE: cannot open "NAME": REASON". With dry_run every file is read and
// checked the same way, no file is written, and a file that passes shows
// "FILE: N records checked, nothing written".
//
//   trace_file_names  the files as given, at least one
//   dry_run           true: write nothing
//   out               standard output
//   settings          where the coefficient maps are looked for after the
//                     working directory
//
// Returns 0 when every file converted (or passed), 1 when any did not.
// Throws UsageError, before any file is opened, when a name is refused (see
// prx_file_names); lets CoefficientFileError pass, which ends the run.
int convert_trace_files(const std::vector<std::string>& trace_file_names, bool dry_run, std::ostream& out,
                        const ProgramSettings& settings);

// Draws every ionogram of a trace data file that passes its checks into one
// SVG picture and shows "FILE: N ionograms drawn in PICTURE". A file that
// stops at a fatal data error is drawn up to the ionogram before the error,
// and its fatal error line is shown first.
//
//   trace_file_name    the file as given
//   picture_file_name  the SVG file to write
//   out                standard output
//   settings           as for convert_trace_files
//
// Returns 0 when the whole file was drawn, 1 when it stopped at an error or
// could not be opened (then no picture is written). Throws UsageError when the
// picture would be the trace data file itself, and std::runtime_error naming
// the picture when it cannot be written; lets CoefficientFileError pass.
int plot_trace_file(const std::string& trace_file_name, const std::string& picture_file_name, std::ostream& out,
                    const ProgramSettings& settings);

}  // namespace tracekit
