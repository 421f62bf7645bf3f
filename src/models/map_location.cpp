// Where the installed coefficient maps are: beside the running executable's bin/.
#include "models/map_location.hpp"

#include <system_error>

namespace tracekit {

namespace {

// The installed maps, relative to the directory of the executable.
const char* const installed_maps_from_bin = "../share/tracekit/ursi";

}  // namespace

std::string installed_map_directory(const std::filesystem::path& executable) {
    if (executable.empty()) return {};
    return (executable.parent_path() / installed_maps_from_bin).lexically_normal().string();
}

std::filesystem::path running_executable() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable;
}

}  // namespace tracekit
