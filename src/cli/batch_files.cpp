#include "cli/batch_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "dialogue/file_names.hpp"

namespace tracekit {

namespace {

namespace fs = std::filesystem;

// Where a file lives on disk: device and inode, the same for every name that
// reaches it.
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

// The identity of an existing file; false when the name reaches none.
bool identify_file(const std::string& name, FileIdentity& identity) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return false;
    identity = FileIdentity{static_cast<unsigned long long>(status.st_dev),
                            static_cast<unsigned long long>(status.st_ino)};
    return true;
}

// A name in one spelling per place, so that "A.PRX" and "./A.PRX" compare
// equal before either file exists.
std::string normal_path(const std::string& name) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(fs::absolute(name, error), error);
    return error ? name : path.lexically_normal().string();
}

}  // namespace

std::string derive_picture_file_name(const std::string& trace_file_name) {
    const std::size_t slash = trace_file_name.rfind('/');
    const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t stop = trace_file_name.find_first_of(". ", component);
    return trace_file_name.substr(0, stop) + ".svg";
}

bool same_file(const std::string& first, const std::string& second) {
    if (first == second) return true;
    FileIdentity first_identity;
    FileIdentity second_identity;
    return identify_file(first, first_identity) && identify_file(second, second_identity) &&
           first_identity == second_identity;
}

std::vector<std::string> prx_file_names(const std::vector<std::string>& trace_file_names) {
    std::map<FileIdentity, std::string> inputs_on_disk;
    for (const std::string& name : trace_file_names) {
        FileIdentity identity;
        if (identify_file(name, identity)) inputs_on_disk.emplace(identity, name);
    }
    std::vector<std::string> prx_names;
    std::map<std::string, std::string> writer_of;  // normal PRX path -> the trace data file writing it
    for (const std::string& name : trace_file_names) {
        std::string prx_name;
        if (!derive_prx_file_name(name, prx_name)) {
            throw UsageError("\"" + name + "\" is named like a PRX file; a trace data file is not named XXXX.PRX");
        }
        FileIdentity identity;
        if (identify_file(prx_name, identity) && inputs_on_disk.count(identity) != 0) {
            throw UsageError("the PRX file \"" + prx_name + "\" of \"" + name + "\" would be the trace data file \"" +
                             inputs_on_disk[identity] + "\"");
        }
        const auto [entry, added] = writer_of.emplace(normal_path(prx_name), name);
        if (!added && !same_file(entry->second, name)) {
            throw UsageError("\"" + entry->second + "\" and \"" + name + "\" would both be converted to \"" +
                             prx_name + "\"");
        }
        prx_names.push_back(prx_name);
    }
    return prx_names;
}

std::string system_reason(const char* otherwise) {
    return errno != 0 ? std::string(std::strerror(errno)) : std::string(otherwise);
}

std::string open_trace_input(std::ifstream& file, const std::string& name) {
    std::error_code error;
    // A directory opens as a stream on some systems and only fails at the first read.
    if (fs::is_directory(name, error)) return std::strerror(EISDIR);
    errno = 0;
    file.open(name, std::ios::in | std::ios::binary);
    return file.is_open() ? std::string() : system_reason("cannot be opened");
}

std::string open_output(std::ofstream& file, const std::string& name) {
    errno = 0;
    file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    return file.is_open() ? std::string() : system_reason("cannot be created");
}

}  // namespace tracekit
