// The plot forms of the command line: `tracekit plot` of a trace data file or a PRX file.
//
// The forms read the file, hand what it holds to the pictures and write the
// picture; each says in one line on standard output what it drew, after the
// line of a data error that cut the drawing short.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "conversion/run_records.hpp"

namespace tracekit {

// How plot draws a file.
struct PlotOptions {
    bool own_axes = false;        // each panel on its own scales, not on shared ones
    std::string with_trace_file;  // a PRX file only: a trace data file whose trace points are drawn over it
    const std::string* held_input = nullptr;  // the file's whole content, read once before (see
                                              // hold_input); nullptr: the file is opened by its name
};


// Draws every ionogram of a trace data file that passes its checks into one
// picture and shows "FILE: N ionograms drawn in PICTURE". A file that
// stops at a fatal data error is drawn up to the ionogram before the error,
// and its fatal error line is shown first. A file that cannot be opened and a
// picture that cannot be written are shown on standard error, as
// convert_trace_files shows them, and so are missing coefficient maps.
//
//   trace_file_name    the file as given
//   picture_file_name  the picture file to write, put in place whole (see
//                      open_partial_file): SVG, or PDF or PNG rendered from
//                      the SVG for a name ending in .pdf or .png (see
//                      picture_format)
//   options            own_axes (with_trace_file is for PRX files only)
//   out, err           standard output and standard error
//   settings           where the coefficient maps are looked for after the
//                      working directory
//
// A picture named "-" goes to standard output, and the line that says what
// was drawn to standard error.
//
// Returns 0 when the whole file was drawn, 1 when it stopped at an error, or
// could not be opened (then no picture is written), or the picture could not
// be rendered or written, or is a PDF or PNG that this tracekit cannot
// render (see rendering_refusal; then nothing is read). Throws UsageError
// when the trace data file is named like a PRX file or the picture would be
// the trace data file itself; lets CoefficientFileError pass.
int plot_trace_file(const std::string& trace_file_name, const std::string& picture_file_name,
                    const PlotOptions& options, std::ostream& out, std::ostream& err,
                    const ProgramSettings& settings);

// Draws every record of a PRX file into one picture (see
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
//   picture_file_name  the picture file to write, as for plot_trace_file
//   options            own_axes; with_trace_file: empty, or a trace data file
//                      whose ionograms' trace points are drawn over the
//                      records of the same time (year, day of the year, hour,
//                      minute and second); a fatal data error in it is shown
//                      and its ionograms before the error are used
//   out, err           standard output and standard error
//   settings           where the coefficient maps are looked for after the
//                      working directory
//
// Returns 0 when every record was drawn and the trace data file converted
// whole, 1 otherwise; a file that cannot be opened gives no picture, nor
// does a picture format that cannot be rendered, and neither does a file
// without records, which shows "FILE: no records, the file is empty". Throws
// UsageError when the picture would be one of the two files; lets
// CoefficientFileError pass.
int plot_prx_file(const std::string& prx_file_name, const std::string& picture_file_name, const PlotOptions& options,
                  std::ostream& out, std::ostream& err, const ProgramSettings& settings);

}  // namespace tracekit
