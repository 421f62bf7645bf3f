// One trace data file converted to its PRX file, and the JSON object that reports it.
//
// This is the conversion that `tracekit convert` runs for each of its files,
// free of the command line, so that any front end converts a file the same
// way and reports it with the same object as `convert --json`.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/parallel_conversion.hpp"
#include "conversion/run_records.hpp"
#include "conversion/trace_conversion.hpp"
#include "formats/prx_writer.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction.hpp"
#include "models/prediction_set.hpp"

namespace tracekit {

// A stored text as the console shows it: without its first character, the
// line-control blank. An empty text stays empty.
std::string without_line_control(const std::string& stored_text);

// Called with each ionogram that passed its checks, its predictions, and
// whether the coefficient map of its month was found.
using PassedIonogramObserver = std::function<void(const IonogramRecord&, const PredictionSet&, bool map_found)>;

// Runs the conversion of one open trace data file.
//
//   trace_file    the open file
//   prx_file      where records go; nullptr writes nothing
//   settings      the directories of the coefficient maps
//   maps          the run's coefficient maps
//   conversion    out  the station and the last ionogram, as read
//   missing_maps  out  the months whose map was found nowhere, in the order
//                 met, also when the conversion ends by throwing
//   records       out  the records written (or built, without a PRX file) so
//                 far, also when the conversion ends by throwing
//   on_ionogram   called for each ionogram that passed its checks, or empty
//
// Returns and throws as convert_trace_stream does.
ConversionOutcome convert_open_trace_file(std::istream& trace_file, std::ostream* prx_file,
                                          const ProgramSettings& settings, const std::shared_ptr<Fof2MapCache>& maps,
                                          RunRecords& conversion, std::vector<int>& missing_maps, int& records,
                                          const PassedIonogramObserver& on_ionogram);

// What became of the conversion of one trace data file.
struct FileConversion {
    std::string failure;            // what could not be opened, read or written
                                    // ("cannot open ..."); empty when nothing failed
    ConversionOutcome outcome;      // how the conversion ended, when failure is empty
    int records = 0;                // records written (or checked)
    std::vector<int> missing_maps;  // months whose map was found nowhere, in the order met
    std::optional<CoefficientFileError> map_error;  // a malformed map that ended the conversion
};

// The coefficient store and the PRX field texts that the conversion of one
// file leaves and the next file's conversion can use again: the blend, the
// main field and the noon sun of a station are computed again only for
// another month, sunspot number or station, and each field text depends on
// its value and layout alone. They are kept where a conversion uses them, in
// the records of the last conversion, so that they pass from file to file
// without a copy; every other record is made fresh for each file.
struct CoefficientsAndFieldTexts {
    RunRecords records;  // records.coefficients and records.prx_field_texts
};

// Streams that a conversion uses in place of opening its files by name:
// standard input and standard output, for a front end that has them.
struct ConversionStreams {
    std::istream* trace_input = nullptr;  // read instead of the trace data file; nullptr: opened
    std::ostream* prx_output = nullptr;   // written instead of the PRX file; nullptr: opened
};

// Converts (or, with dry_run, only reads and checks) one trace data file, as
// OPTION 1 converts it when run on that file alone. Touches nothing but its
// two files and `kept`, so that files convert side by side, each thread with
// a `kept` of its own. A front end that converts a single file passes a fresh
// `kept` and a fresh cache.
//
//   trace_file_name  the file as given
//   prx_file_name    its PRX file, created or replaced; unused with dry_run
//   dry_run          read and check the file, write nothing
//   settings         the directories of the coefficient maps
//   maps             the coefficient maps of the run, shared by its files
//   kept             in/out  what the files converted before with it left
//   streams          read or written in place of the named files; the names
//                    then only name them in the reports
//   parallel         with threads above 1, the file is converted on that
//                    many threads (convert_trace_file_in_parallel), with
//                    the same result; a trace data file read from a stream,
//                    one that is no regular file (a FIFO, which a reader
//                    must not wait on once the conversion has ended), one
//                    no larger than a chunk, and a run whose maps hold a
//                    malformed one, are converted on one thread all the same
//
// Returns what became of the file; throws nothing of its own (a malformed
// map is in map_error, a failure to open, read or write in failure).
FileConversion convert_trace_file(const std::string& trace_file_name, const std::string& prx_file_name,
                                  bool dry_run, const ProgramSettings& settings,
                                  const std::shared_ptr<Fof2MapCache>& maps, CoefficientsAndFieldTexts& kept,
                                  const ConversionStreams& streams = {}, const ParallelConversion& parallel = {});

// The JSON object that `convert --json` shows for a file, on one line and
// without its line end, the members in this order:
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
//
//   result   a file's conversion without a map_error
std::string conversion_json(const std::string& trace_file_name, const std::string& prx_file_name, bool dry_run,
                            const FileConversion& result);

}  // namespace tracekit
