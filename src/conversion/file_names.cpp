// The naming rule of a run's files: stems, the derived PRX name, trimming.
#include "conversion/file_names.hpp"

namespace tracekit {

std::size_t file_name_stem_length(const std::string& file_name) {
    const std::size_t slash = file_name.rfind('/');
    // The search starts after the last slash, so a dot or blank in a directory name does not end
    // the stem: "runs.d/DATA" gives 11, its full length.
    const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t stop = file_name.find_first_of(". ", component);
    return stop == std::string::npos ? file_name.size() : stop;
}

bool derive_prx_file_name(const std::string& trace_file_name, std::string& prx_file_name) {
    const std::size_t stop = file_name_stem_length(trace_file_name);
    // The stem never exceeds the name, so substr cannot throw; without an extension it yields an
    // empty text. Only four characters count, so "A.PRX.TXT" is refused too.
    const std::string extension = trace_file_name.substr(stop, 4);
    if (extension == ".PRX" || extension == ".prx") return false;
    prx_file_name = trace_file_name.substr(0, stop) + ".PRX";
    return true;
}

std::string trimmed_file_name(const std::string& typed_line) {
    const std::size_t first = typed_line.find_first_not_of(" \t");
    // Past this check a non-blank character exists, so the search for the last one succeeds.
    if (first == std::string::npos) return std::string();
    const std::size_t last = typed_line.find_last_not_of(" \t");
    return typed_line.substr(first, last - first + 1);
}

}  // namespace tracekit
