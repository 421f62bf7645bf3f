// The executable: command-line arguments select the batch forms or the
// scaling service; without arguments the dialogue runs on standard input and
// output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "conversion/run_records.hpp"
#include "dialogue/program.hpp"
#include "formats/descriptor_input.hpp"
#include "models/map_location.hpp"
#include "web/scale_command.hpp"

namespace {

constexpr int standard_descriptors = 3;  // standard input, output and error

// Opens each of the descriptors 0, 1 and 2 that the program was started
// without on /dev/null, so that no file the program opens later can take its
// number: a trace data file opened as descriptor 2 would receive the error
// reports. Standard input reads as empty; standard output is opened for
// reading only, so that writing to it still fails and the run reports that
// instead of talking to nobody; standard error swallows its reports.
//
// Returns false when /dev/null cannot be opened.
bool open_missing_standard_descriptors() {
    for (int descriptor = 0; descriptor < standard_descriptors; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is taken, and every lower one is open.
        const int opened = open("/dev/null", descriptor == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != descriptor) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tracekit;
    if (!open_missing_standard_descriptors()) return 1;
    // A reader of standard output that has gone away makes a write fail with
    // EPIPE, which ends the run with a report, instead of killing the program
    // in the middle of a PRX record.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit (ulimit -f) fails with EFBIG, which
    // is reported like a full disk, instead of killing the run with its
    // partial files left and no word of what was written.
    std::signal(SIGXFSZ, SIG_IGN);
    ProgramSettings settings;
    if (const char* directory = std::getenv("TRACEKIT_URSI_DIR")) settings.ursi_fallback_directory = directory;
    settings.ursi_installed_directory = installed_map_directory(running_executable());
    if (argc > 1 && std::string(argv[1]) == "scale") {
        return run_scale_command(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr, settings);
    }
    if (argc > 1) {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        // A command reads standard input whole, as a file (convert -, plot -):
        // a read that fails there is reported, not taken for its end.
        DescriptorInputBuffer standard_input_buffer(STDIN_FILENO);
        std::istream standard_input(&standard_input_buffer);
        return run_command_line(arguments, standard_input, std::cout, std::cerr, settings);
    }
    return run_program(std::cin, std::cout, std::cerr, settings);
}
