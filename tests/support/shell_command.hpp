// Running the real clients of the program's output (an XML or a JSON parser) as shell commands.
#pragma once

#include <string>

namespace tracekit::testing {

// Runs a shell command; returns its exit status (-1 when it did not end
// normally) and sets `output` to what it wrote on standard output and
// standard error.
int run_shell_command(const std::string& command, std::string& output);

}  // namespace tracekit::testing
