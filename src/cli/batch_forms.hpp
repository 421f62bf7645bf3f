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

// Writes out what a form has written to standard output. Throws
// std::runtime_error ("cannot write to standard output: Broken pipe") when
// the output is refused, which ends the run.
void flush_standard_output(std::ostream& out);

// The line for a file whose conversion stopped at a fatal data error.
//
//   trace_file_name  the file's name as given
//   outcome          the conversion's outcome, completed false
std::string fatal_error_line(const std::string& trace_file_name, const ConversionOutcome& outcome);

// How convert_trace_files runs.
struct ConvertOptions {
    bool dry_run = false;  // read and check every file, write nothing
    bool json = false;     // one JSON object per file in place of its line
    int jobs = 1;          // files converted at a time, each on its own thread
};

// The cores this process may run on, at least 1: the default number of jobs.
int available_cores();
// How plot draws a file.
struct PlotOptions {
    bool own_axes = false;        // each panel on its own scales, not on shared ones
    std::string with_trace_file;  // a PRX file only: a trace data file whose trace points are drawn over it
};

// A count with its noun, singular for one: "1 record", "2 records".
std::string counted(long long count, const std::string& noun);

// Converts each trace data file to its PRX file, in order, and shows one line
// per file on standard output: "FILE: N records written to PRX-FILE" or the
// fatal error line. With dry_run every file is read and checked the same way,
// no file is written, and a file that passes shows "FILE: N records checked,
// nothing written". A file that cannot be opened, read or written is shown on
// standard error instead: "tracekit: FILE: cannot open "NAME": REASON".
//
// With json, each file gets one JSON object on standard output instead of its
// line (JSON Lines), the members in this order:
//   "input"    the trace data file as given
//   "prx"      the PRX file, null in a dry run
//   "ok"       true when the whole file converted (or passed)
//   "records"  the records written (or checked)
// and, when "ok" is false:
//   "message"  the fatal message, or what failed ("cannot open ...")
//   "line"     the number of the line at fault, null for a failure to open,
//              read or write; at the end of the file, its last line
//   "text"     that line's text; null at the end of the file and for a
//              failure to open, read or write
// A failure to open, read or write is also shown on standard error.
//
// The month of an ionogram whose coefficient map is found nowhere is named
// once per run on standard error, as is a TRACEKIT_URSI_DIR that names no
// directory.
//
// With jobs above 1, that many files convert at a time, each on a thread of
// its own with its own records; they share only the coefficient maps, each
// read once and then only read. Lines, JSON objects and notices still come
// in the order of the files, each as soon as its file and all before it are
// done. When a coefficient map is malformed the files convert one after
// another, so that the run ends at the first file that needs the map and
// touches no later file.
//
//   trace_file_names  the files as given, at least one
//   options           dry run, JSON, jobs
//   out, err          standard output and standard error
//   settings          where the coefficient maps are looked for after the
//                     working directory
//
// Returns 0 when every file converted (or passed), 1 when any did not.
// Throws UsageError, before any file is opened, when a name is refused (see
// prx_file_names); lets CoefficientFileError pass, which ends the run.
int convert_trace_files(const std::vector<std::string>& trace_file_names, const ConvertOptions& options,
                        std::ostream& out, std::ostream& err, const ProgramSettings& settings);

// Draws every ionogram of a trace data file that passes its checks into one
// SVG picture and shows "FILE: N ionograms drawn in PICTURE". A file that
// stops at a fatal data error is drawn up to the ionogram before the error,
// and its fatal error line is shown first. A file that cannot be opened and a
// picture that cannot be written are shown on standard error, as
// convert_trace_files shows them, and so are missing coefficient maps.
//
//   trace_file_name    the file as given
//   picture_file_name  the SVG file to write
//   options            own_axes (with_trace_file is for PRX files only)
//   out, err           standard output and standard error
//   settings           as for convert_trace_files
//
// Returns 0 when the whole file was drawn, 1 when it stopped at an error, or
// could not be opened (then no picture is written), or the picture could not
// be written. Throws UsageError when the trace data file is named like a PRX
// file or the picture would be the trace data file itself; lets
// CoefficientFileError pass.
int plot_trace_file(const std::string& trace_file_name, const std::string& picture_file_name,
                    const PlotOptions& options, std::ostream& out, std::ostream& err,
                    const ProgramSettings& settings);

// Draws every record of a PRX file into one SVG picture (see
// write_trace_plot): each layer's heights on the record's grid, the
// critical frequencies and predicted foE and foF1 that the record holds, and
// the foF2 that the models predict for its station and time. Drawing stops
// at the first record with a problem, whose check line is shown first and
// noted in the picture's heading. Shows "FILE: N records drawn in PICTURE",
// with ", M of them with the trace points of DAT" when a trace data file is
// given; failures to open, read or write go to standard error, as for
// plot_trace_file.
//
//   prx_file_name      the file as given
//   picture_file_name  the SVG file to write
//   options            own_axes; with_trace_file: empty, or a trace data file
//                      whose ionograms' trace points are drawn over the
//                      records of the same time (year, day of the year, hour,
//                      minute and second); a fatal data error in it is shown
//                      and its ionograms before the error are used
//   out, err           standard output and standard error
//   settings           as for convert_trace_files
//
// Returns 0 when every record was drawn and the trace data file converted
// whole, 1 otherwise; a file that cannot be opened gives no picture. Throws
// UsageError when the picture would be one of the two files; lets
// CoefficientFileError pass.
int plot_prx_file(const std::string& prx_file_name, const std::string& picture_file_name, const PlotOptions& options,
                  std::ostream& out, std::ostream& err, const ProgramSettings& settings);

}  // namespace tracekit
