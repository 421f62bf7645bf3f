// Whole replacement of a file: a temporary file beside it, synced, renamed
// over it, and the folder synced.
#include "web/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tracekit {

namespace {

constexpr mode_t new_file_mode = 0666;  // less the umask, as any file the program creates

// "cannot DO "NAME": REASON" for the last failure (errno).
std::string failure(const char* what, const std::string& name) {
    return std::string("cannot ") + what + " \"" + name + "\": " + std::strerror(errno);
}

// Writes all of bytes to an open file. Returns false with errno set.
bool write_all(int descriptor, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count == 0) errno = EIO;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Syncs a folder, so that a rename in it survives a power cut.
std::string sync_folder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return failure("open the folder", folder);
    const bool synced = ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced ? std::string() : failure("sync the folder", folder);
}

}  // namespace

std::string partial_file_name(const std::string& path) {
    const std::filesystem::path file(path);
    return (file.parent_path() / ("." + file.filename().string() + ".partial")).string();
}

FileReplacement replace_file_whole(const std::string& path, const std::string& bytes) {
    const std::string partial = partial_file_name(path);
    struct stat existing{};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // Never through a link that someone put in the temporary file's place.
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
    if (descriptor < 0) return {false, failure("create", partial)};
    std::string problem;
    if (exists && ::fchmod(descriptor, existing.st_mode & 07777) != 0) problem = failure("set the permissions of", partial);
    if (problem.empty() && !write_all(descriptor, bytes)) problem = failure("write", partial);
    if (problem.empty() && ::fsync(descriptor) != 0) problem = failure("sync", partial);
    if (::close(descriptor) != 0 && problem.empty()) problem = failure("write", partial);
    if (problem.empty() && ::rename(partial.c_str(), path.c_str()) != 0) problem = failure("rename over", path);
    if (!problem.empty()) {
        ::unlink(partial.c_str());
        return {false, problem};
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return {true, sync_folder(folder.empty() ? std::string(".") : folder)};
}

}  // namespace tracekit
