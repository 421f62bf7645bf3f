// The command-line forms beside the dialogue: batch conversion, dry runs,
// pictures of the traces, help and version.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/run_records.hpp"

namespace tracekit {

// Runs the command line `arguments` (without the program name), which is not
// empty, with `in` as the standard input that a file named "-" reads.
// Returns the exit status: 0 success, 1 a file failed, 2 a usage error.
int run_command_line(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                     std::ostream& err, const ProgramSettings& settings);

}  // namespace tracekit
