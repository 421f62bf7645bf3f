#include "cli/command_line.hpp"

namespace tracekit {

int run_command_line(const std::vector<std::string>&, std::ostream&, std::ostream& err, const ProgramSettings&) {
    err << "tracekit: command-line forms are not available yet\n";
    return 2;
}

}  // namespace tracekit
