// The lint of a hand-written trace data file: the lines OPTION 1 reads that look like slips.
//
// A trace data file typed in an editor can hold lines that OPTION 1 reads
// without complaint but not as their writer meant: a comma inside a number,
// a height on the line after its frequency, a word that ends a trace early.
// The lint reads the file line by line in the order and manner of OPTION 1
// and names such lines; it changes nothing that OPTION 1 does.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace tracekit {

// A line that OPTION 1 reads without a fatal error but that looks like a slip.
struct TraceLintWarning {
    int line_number = 0;  // the line it concerns, 1 for the first
    std::string message;  // what looks wrong: "a comma between digits separates two values"
    std::string text;     // the line as read, without its line ending
};

// Lints a trace data file, reading it as OPTION 1 reads it, up to the line
// `last_line` (0: to the end), where OPTION 1 stops at a fatal error.
//
//   trace_file  the file, from its beginning
//   last_line   the line of the fatal error that ends the conversion, or 0
//
// Returns the warnings in line order:
//   - a byte order mark at the start of the file, read as part of the name;
//   - a station value outside the range that the dialogue takes;
//   - a trace point whose height stands on the next line, and a frequency
//     whose height never comes (the trace ends at the next line);
//   - a line with more values than its read takes;
//   - a comma between two digits, which separates two values;
//   - a line that ends a trace and is not an end line (END or end);
//   - a height of 0 km, or outside 50 to 1000 km;
//   - an ionogram whose time is earlier than the one before it, or repeats
//     an earlier one;
//   - a line that ends the data (a blank line, or a time of year 0) with
//     more than such lines after it, which the conversion never reads.
// A line that cannot be read (too long, or a failing stream) ends the lint
// there; the conversion reports it.
std::vector<TraceLintWarning> lint_trace_file(std::istream& trace_file, int last_line);

}  // namespace tracekit
