// OPTION 1: the conversion of a trace data file into PRX records.
//
// The conversion streams: it holds the station header and one ionogram at a
// time, whatever the size of the file, and appends each ionogram's record as
// soon as all its checks have passed, so the PRX file always ends on a
// complete record.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "dialogue/console.hpp"
#include "dialogue/run_state.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// How a conversion ended.
struct ConversionOutcome {
    bool completed = true;    // false after a fatal data error
    int records_written = 0;  // records of ionograms that passed every check
    std::string message;      // the fatal message as stored, e.g. " E TRACE DATA ERROR!"
    std::string line_record;  // " Line N of the trace data file: TEXT" or
                              // " The trace data file ends after line N."
};

// Converts a trace data file into PRX records, ionogram by ionogram, until the
// data end or the first fatal data error.
//
//   trace_file      in      the trace data file, read from its current position
//   prx_file        out     each passed ionogram's record is appended; nullptr
//                           checks the file and writes nothing
//   console         out     for every ionogram reached, an empty line and the
//                           time echo (six I5 values); nullptr shows nothing
//   records         in/out  station: the file's station name and constants;
//                           ionogram: the last ionogram read (MHz, km; foE
//                           rounded to 0.001, all other frequencies snapped)
//                           with its grid steps; predictions: its predicted
//                           foE and foF1, MHz; coefficients: the foF2 store
//                           of the run; prx_record: the last record built
//   on_ionogram     in      when set, called with each ionogram and its
//                           predictions once all its checks have passed,
//                           before its record is built and written
//
// Returns the outcome: at a fatal data error its message and the record
// naming the line at fault, nothing else shown. Throws TraceFileReadError when
// the file itself cannot be read, PrxWriteError when the PRX file refuses a
// record, and lets CoefficientFileError of the predictions pass.
ConversionOutcome convert_trace_stream(std::istream& trace_file, std::ostream* prx_file, Console* console,
                                       RunRecords& records,
                                       const std::function<void(const IonogramRecord&, const PredictionSet&)>&
                                           on_ionogram = {});

// Converts the open trace data file (state.trace_input) into records of the
// open PRX file (state.prx_file), ionogram by ionogram. Returns true at the end
// of the data; false after a fatal data error, once both files are closed and
// its message, line record and "Stop - Program terminated." have been shown.
// Throws PrxWriteError, naming the PRX file, when a record cannot be written.
bool convert_trace_file(RunState& state, Console& console);

}  // namespace tracekit
