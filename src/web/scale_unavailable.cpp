// `tracekit scale` in a tracekit built without the libraries of the service.
#include "web/scale_command.hpp"

namespace tracekit {

int run_scale_command(const std::vector<std::string>&, std::ostream&, std::ostream& err, const ProgramSettings&) {
    err << "tracekit: this tracekit was built without 'scale': install the Debian packages libcpp-httplib-dev, "
           "nlohmann-json3-dev and pkgconf, and build it again\n";
    return 1;
}

}  // namespace tracekit
