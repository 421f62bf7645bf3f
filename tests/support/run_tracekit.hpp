// Running tracekit (or another program of the tests) as an operator or a script would.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temporary_directory.hpp"

namespace tracekit::testing {

struct RunResult {
    std::string standard_output;
    std::string standard_error;
    int exit_status = -1;                       // -1 when killed by a signal
    int killed_by = 0;                          // the signal that ended the run, 0 for none
    long peak_memory_kb = 0;                    // the run's largest resident set
    TemporaryDirectory scratch;                 // the run's working directory, removed with the last copy of the result
    std::filesystem::path directory;            // its path
    std::map<std::string, std::string> files;   // every regular file in it after the run, by name
};

// How a standard descriptor of the run is arranged.
enum class Descriptor {
    file,    // standard input: the input text (or input_path); the others: captured
    closed,  // not open when the program starts
    pipe,    // standard output only: a pipe whose reader goes away (see reader_leaves_after)
};

struct RunOptions {
    std::string executable;                             // the program to run; empty runs tracekit
    std::vector<std::string> arguments;                 // after the program name
    std::map<std::string, std::string> files_before;    // files to create in the directory first
    std::map<std::string, std::string> environment;     // added to a minimal environment
    bool with_ursi_maps = false;                        // sets TRACEKIT_URSI_DIR to the real maps
    bool input_at_terminal = false;                     // standard input is a pseudo-terminal, typed
                                                        // at in canonical mode and ended by Ctrl-D
    std::string input_path;                             // standard input read from this file (such as
                                                        // /dev/zero) instead of the input text
    Descriptor standard_input = Descriptor::file;
    Descriptor standard_output = Descriptor::file;
    Descriptor standard_error = Descriptor::file;
    std::string reader_leaves_after;                    // standard output a pipe: its reader takes what
                                                        // comes until this text has come (nothing when
                                                        // empty), then closes it
    std::map<std::string, std::string> links_before;    // symbolic links to create first: name, target
    std::function<void(const std::filesystem::path&)> before_start;  // called with the run's directory once
                                                        // its files and links are made, before it starts
    std::function<void(pid_t, const std::filesystem::path&)> while_running;  // called with the running
                                                        // program and its directory, before it is awaited
    int deadline_seconds = 120;                         // from the start; then the run's process group is
                                                        // killed and the test fails, named
    long long file_size_limit = 0;                      // bytes: RLIMIT_FSIZE of the run (SIGXFSZ left at its
                                                        // default, as a shell leaves it); 0 none
};

// Runs tracekit with `input` on standard input (closed after it), in a
// process group of its own. A run that outlives options.deadline_seconds is
// killed with its whole group (killed_by SIGKILL), and the current test fails
// with a message that names it; a run outlives the test process in no case.
RunResult run_tracekit(const std::string& input, const RunOptions& options = {});

// In a child between fork and exec: gives the signals by which a user ends a
// run their default actions, unblocked. A suite started in the background by
// a shell without job control inherits SIGINT and SIGQUIT ignored, and the
// kill tests need tracekit to see them as a user's terminal sends them.
void restore_default_signals();

// Joins lines, each followed by `ending`: "\n" as typed at a terminal,
// "\r\n" as the system's files hold them.
std::string ended_lines(const std::vector<std::string>& lines, const std::string& ending);

// Reads a whole file.
std::string read_file(const std::filesystem::path& path);

// Writes a whole file.
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tracekit::testing
