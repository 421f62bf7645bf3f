// The records that live for a whole run of the dialogue.
#pragma once

#include <fstream>
#include <string>

#include "conversion/run_records.hpp"
#include "formats/partial_file.hpp"
#include "formats/trace_file_lock.hpp"

namespace tracekit {

struct RunState {
    int run_mode = 0;                // 0 for OPTION 0, 1 for OPTION 1
    std::string trace_file_name;     // as typed, without leading and trailing blanks
    std::string prx_file_name;       // derived from trace_file_name
    TraceFileLock trace_lock;        // OPTION 0: held while trace_output writes the file
    std::ofstream trace_output;      // OPTION 0: the trace data file being written
    bool continues_file = false;     // OPTION 0: trace_output appends to an interrupted session's file
    std::ifstream trace_input;       // OPTION 1: the trace data file being read
    PartialFile prx_file;            // OPTION 1 only: put in place whole when the conversion ends
    RunRecords records;
};

}  // namespace tracekit
