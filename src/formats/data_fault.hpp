// A fault of the data a run reads: what is wrong, and the line it stands on.
#pragma once

#include <string>

namespace tracekit {

// How every reader of data reports what it refuses: the conversion's fatal
// data errors, the PRX reader's problems and the entry rules' refusals of a
// typed value (which has no line) are DataFaults.
struct DataFault {
    std::string message;          // what is wrong, worded as the reader that found it words it
    int line_number = 0;          // the line at fault, 1 for the first; 0 when none is named
    std::string line_text;        // that line as read; empty when none is at hand
    bool at_end_of_file = false;  // the data ended where a line was needed: line_number is the last line
    // The fault in plain words, worded to follow a colon, where the message
    // alone does not say what is wrong (a trace whose grid needs more
    // frequencies than a record holds); empty otherwise.
    std::string explanation;
};

}  // namespace tracekit
