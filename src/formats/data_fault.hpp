// A fault of the data a run reads: what is wrong, and the line it stands on.
#pragma once

#include <string>

namespace tracekit {

// How every reader of data reports what it refuses: the conversion's fatal
// data errors and the PRX reader's problems are DataFaults, with what each
// adds of its own.
struct DataFault {
    std::string message;          // what is wrong, worded as the reader that found it words it
    int line_number = 0;          // the line at fault, 1 for the first; 0 when none is named
    std::string line_text;        // that line as read; empty when none is at hand
    bool at_end_of_file = false;  // the data ended where a line was needed: line_number is the last line
};

}  // namespace tracekit
