// Runs the built tracekit executable (or another program of the tests) the way
// an operator or a script would: in a fresh temporary directory, with given
// standard input, arguments and environment, and collects what it wrote.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temporary_directory.hpp"

namespace tracekit::testing {

struct RunResult {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;                       // -1 when killed by a signal
    TemporaryDirectory scratch;                 // the run's working directory, removed with the last copy of the result
    std::filesystem::path directory;            // its path
    std::map<std::string, std::string> files;   // every regular file in it after the run, by name
};

struct RunOptions {
    std::string executable;                             // the program to run; empty runs tracekit
    std::vector<std::string> arguments;                 // after the program name
    std::map<std::string, std::string> files_before;    // files to create in the directory first
    std::map<std::string, std::string> environment;     // added to a minimal environment
    bool with_ursi_maps = false;                        // sets TRACEKIT_URSI_DIR to the real maps
    bool input_at_terminal = false;                     // standard input is a pseudo-terminal, typed
                                                        // at in canonical mode and ended by Ctrl-D
};

// Runs tracekit with `input` on standard input (closed after it).
RunResult run_tracekit(const std::string& input, const RunOptions& options = {});

// Joins lines, each followed by `ending`.
std::string ended_lines(const std::vector<std::string>& lines, const std::string& ending);

// The lines as typed at a terminal, each followed by "\n".
inline std::string typed(const std::vector<std::string>& lines) { return ended_lines(lines, "\n"); }

// The lines as the system's files hold them, each followed by "\r\n".
inline std::string crlf_lines(const std::vector<std::string>& lines) { return ended_lines(lines, "\r\n"); }

// Reads a whole file.
std::string read_file(const std::filesystem::path& path);

// Writes a whole file.
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tracekit::testing
