// Where the coefficient maps installed with the program are.
#pragma once

#include <filesystem>
#include <string>

namespace tracekit {

// The directory of the installed maps for an executable: share/tracekit/ursi
// beside the bin/ that holds it, so that an install under any prefix, or a
// package unpacked anywhere, finds its own maps.
//
//   executable   in  the executable's full path, e.g. /usr/bin/tracekit
//
// Returns the directory, e.g. /usr/share/tracekit/ursi; empty when
// executable is empty.
std::string installed_map_directory(const std::filesystem::path& executable);

// The running program's own executable, from /proc/self/exe; empty where it
// cannot be read.
std::filesystem::path running_executable();

}  // namespace tracekit
