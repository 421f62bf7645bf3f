// The batch conversion of the command line: `tracekit convert` of many trace data files.
//
// Each file gets one line on standard output that starts with its name as
// given and ": ". A file that stops at a fatal data error shows its fatal
// error line (see fatal_error_line).
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/batch_files.hpp"
#include "conversion/run_records.hpp"

namespace tracekit {

// How convert_trace_files runs.
struct ConvertOptions {
    bool dry_run = false;  // read and check every file, write nothing
    bool json = false;     // one JSON object per file in place of its line
    int jobs = 1;          // threads that convert: files side by side, or a file's chunks (threads_per_file)
    PrxNaming naming;      // where the PRX files go (see prx_file_names)
    std::istream* standard_input = nullptr;  // the trace data file "-"; nullptr: none to read
};

// The cores this process may run on, at least 1: the default number of jobs.
int available_cores();

// The threads that convert each file of a batch: the cores that the jobs
// asked for may take (a thread each, at most one a core), shared evenly among
// the files converted side by side; 1 when there are as many files as those.
//
//   jobs               the jobs asked for (-j), below 1 taken as 1
//   cores              the cores this process may run on, at least 1
//   files_side_by_side the files converted at a time, at least 1
int threads_per_file(int jobs, int cores, std::size_t files_side_by_side);

// Converts each trace data file to its PRX file, in order, and shows one line
// per file on standard output: "FILE: N records written to PRX-FILE" or the
// fatal error line. With dry_run every file is read and checked the same way,
// no file is written, and a file that passes shows "FILE: N records checked,
// nothing written". A file that cannot be opened, read or written is shown on
// standard error instead: "tracekit: FILE: cannot open "NAME": REASON".
//
// With json, each file gets one JSON object on standard output instead of its
// line (JSON Lines): the object of conversion_json. A failure to open, read or
// write is also shown on standard error.
//
// A PRX file "-" is standard output: the records go there, and the file's
// line (or JSON object) to standard error. When more than one file is given
// and any did not convert (or pass), the run ends with one line on standard
// error: "tracekit: 3 of 120 files did not convert".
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
// touches no later file. A single file given with jobs above 1 is converted
// on that many threads, at most one a core (see convert_trace_file_in_parallel),
// with the same file, lines and notices as on one; standard input is read on
// one thread.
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

}  // namespace tracekit
