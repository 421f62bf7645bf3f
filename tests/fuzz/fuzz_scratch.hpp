// A scratch directory on disk for the fuzz targets that need files.
//
// A scratch directory for a fuzz target that needs files on disk: made once
// per fuzzing process under the system's temporary directory and removed
// with all it holds when the process exits.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tracekit::fuzzing {

inline std::filesystem::path& scratch_path() {
    static std::filesystem::path path;
    return path;
}

inline void remove_scratch_directory() {
    std::error_code error;
    std::filesystem::remove_all(scratch_path(), error);
}

// The process's scratch directory, made at the first call.
inline const std::filesystem::path& scratch_directory(const char* purpose) {
    if (scratch_path().empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string("tracekit-fuzz-") + purpose + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        scratch_path() = pattern;
        std::atexit(remove_scratch_directory);
    }
    return scratch_path();
}

// Writes a whole file, or aborts: a harness that cannot set up its input
// would fuzz nothing.
inline void write_scratch_file(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data, static_cast<std::streamsize>(size));
    file.close();
    if (!file) std::abort();
}

}  // namespace tracekit::fuzzing
