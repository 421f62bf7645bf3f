#include "conversion/file_names.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace tracekit {

bool identify_file(const std::string& name, FileIdentity& identity) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return false;
    identity = FileIdentity{static_cast<unsigned long long>(status.st_dev),
                            static_cast<unsigned long long>(status.st_ino)};
    return true;
}

std::size_t file_name_stem_length(const std::string& file_name) {
    const std::size_t slash = file_name.rfind('/');
    const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t stop = file_name.find_first_of(". ", component);
    return stop == std::string::npos ? file_name.size() : stop;
}

bool derive_prx_file_name(const std::string& trace_file_name, std::string& prx_file_name) {
    const std::size_t stop = file_name_stem_length(trace_file_name);
    const std::string extension = trace_file_name.substr(stop, 4);
    if (extension == ".PRX" || extension == ".prx") return false;
    prx_file_name = trace_file_name.substr(0, stop) + ".PRX";
    return true;
}

std::string trimmed_file_name(const std::string& typed_line) {
    const std::size_t first = typed_line.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = typed_line.find_last_not_of(" \t");
    return typed_line.substr(first, last - first + 1);
}

bool same_file(const std::string& first, const std::string& second) {
    if (first == second) return true;
    FileIdentity first_identity;
    FileIdentity second_identity;
    return identify_file(first, first_identity) && identify_file(second, second_identity) &&
           first_identity == second_identity;
}

std::string system_reason(const char* otherwise) {
    return errno != 0 ? std::string(std::strerror(errno)) : std::string(otherwise);
}

std::string write_failure_reason() { return system_reason("the file refused the output"); }

std::string open_trace_input(std::ifstream& file, const std::string& name) {
    // A directory opens as a stream on some systems and only fails at the first read.
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    errno = 0;
    file.open(name, std::ios::in | std::ios::binary);
    return file.is_open() ? std::string() : system_reason("cannot be opened");
}

std::string open_output(std::ofstream& file, const std::string& name) {
    errno = 0;
    file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    return file.is_open() ? std::string() : system_reason("cannot be created");
}

std::string open_output_appending(std::ofstream& file, const std::string& name) {
    errno = 0;
    file.open(name, std::ios::out | std::ios::app | std::ios::binary);
    if (!file.is_open()) return system_reason("cannot be opened for writing");
    // So that the position reported before the first write is the file's end.
    file.seekp(0, std::ios::end);
    return std::string();
}

}  // namespace tracekit
