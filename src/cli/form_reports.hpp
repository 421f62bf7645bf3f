// The reports that several command-line forms make: counts, fatal error lines, map notices.
#pragma once

#include <array>
#include <ostream>
#include <string>

#include "conversion/run_records.hpp"
#include "conversion/trace_conversion.hpp"
#include "formats/prx_reader.hpp"
#include "models/prediction.hpp"

namespace tracekit {

// Writes out what a form has written to standard output. Throws
// FileFailure ("cannot write to standard output: Broken pipe") when
// the output is refused, which ends the run.
void flush_standard_output(std::ostream& out);

// A count with its noun, singular for one: "1 record", "2 records".
std::string counted(long long count, const std::string& noun);

// What an empty PRX file is told by: "no records, the file is empty".
inline constexpr const char* empty_prx_file = "no records, the file is empty";

// The fatal data error of a conversion as OPTION 1 shows it: the message and
// the line record, each without its line-control character, joined by one
// blank: "E TRACE DATA ERROR! Line 7 of the trace data file:     3.100  120.000".
//
//   outcome   the conversion's outcome, completed false
std::string fatal_error_text(const ConversionOutcome& outcome);

// The line on standard output for a file whose conversion stopped at a fatal
// data error: its name, ": " and fatal_error_text, with control characters
// other than TAB escaped (see escape_control_characters), so that a line of
// the file cannot drive the terminal:
//   ION2.DAT: E TRACE DATA ERROR! Line 7 of the trace data file:     3.100  120.000
//
//   trace_file_name  the file's name as given
//   outcome          the conversion's outcome, with its fault
std::string fatal_error_line(const std::string& trace_file_name, const ConversionOutcome& outcome);

// What a form has told standard error about the coefficient maps, so that
// each month is named once in a run.
struct MapNotices {
    std::ostream& err;
    std::array<bool, months_in_year> month_reported{};
};

// Names, once per run, a month whose coefficient map was found nowhere:
// "tracekit: no URSI map for June (URSI16.ASC, ursi16.asc): foF2 is not predicted".
//
//   month     1 to 12; another month is not named
//   notices   in/out  the months already named, and standard error
void report_missing_map(int month, MapNotices& notices);

// Says on standard error when TRACEKIT_URSI_DIR is set to something that is
// no directory, where a user would expect the maps to be found.
void report_map_directory(const ProgramSettings& settings, MapNotices& notices);

// A PRX file that could not be read, as standard error reports it after
// "tracekit: ": a line too long names the file itself ("line N of FILE is
// longer than 1048576 characters"), any other failure follows the name.
std::string prx_read_failure_report(const std::string& prx_file_name, const PrxReadError& failure);

}  // namespace tracekit
