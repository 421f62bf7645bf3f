/*
 * Cuts the operator's typed line down to a file name and derives from that name the PRX file
 * written beside it.
 */
#include "dialogue/file_names.hpp"

namespace tracekit {

bool derive_prx_file_name(const std::string& trace_file_name, std::string& prx_file_name) {
    const std::size_t slash = trace_file_name.rfind('/');
    const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    // The search starts behind the last slash, so a dot in a directory name is passed over:
    // "a.b/x1.dat" gives "a.b/x1.PRX".
    const std::size_t stop = trace_file_name.find_first_of(". ", component);
    if (stop != std::string::npos) {
        const std::string extension = trace_file_name.substr(stop, 4);
        if (extension == ".PRX" || extension == ".prx") return false;
    }
    prx_file_name = trace_file_name.substr(0, stop) + ".PRX";
    return true;
}

std::string trimmed_file_name(const std::string& typed_line) {
    const std::size_t first = typed_line.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = typed_line.find_last_not_of(" \t");
    return typed_line.substr(first, last - first + 1);
}

}  // namespace tracekit
