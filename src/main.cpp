// The executable: command-line arguments select the batch forms; without
// arguments the dialogue runs on standard input and output.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "conversion/run_records.hpp"
#include "dialogue/program.hpp"
#include "models/map_location.hpp"

int main(int argc, char** argv) {
    using namespace tracekit;
    ProgramSettings settings;
    if (const char* directory = std::getenv("TRACEKIT_URSI_DIR")) settings.ursi_fallback_directory = directory;
    settings.ursi_installed_directory = installed_map_directory(running_executable());
    if (argc > 1) {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return run_command_line(arguments, std::cout, std::cerr, settings);
    }
    return run_program(std::cin, std::cout, std::cerr, settings);
}
