// The operating system's side of a run's files: opening, identity on disk, reasons.
#include "formats/system_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tracekit {

namespace {

// Opens a file for reading; see open_trace_input. The status taken after the
// open refuses a directory, which opens as a stream on some systems and only
// fails at the first read, and gives the identity of the file opened.
//
//   identity  out  when not null, the file's identity, or none when it cannot be taken
void open_input(std::ifstream& file, const std::string& name, FileIdentity* identity) {
    errno = 0;
    file.open(name, std::ios::in | std::ios::binary);
    if (!file.is_open()) throw FileOpenError(name, system_reason("cannot be opened"));
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        if (identity != nullptr) *identity = FileIdentity{};
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        file.close();
        throw FileOpenError(name, std::strerror(EISDIR));
    }
    if (identity != nullptr) *identity = identity_of(status);
}

}  // namespace

FileIdentity identity_of(const struct ::stat& status) {
    return FileIdentity{static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

bool identify_file(const std::string& name, FileIdentity& identity) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return false;
    identity = identity_of(status);
    return true;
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

void open_trace_input(std::ifstream& file, const std::string& name) { open_input(file, name, nullptr); }

void open_trace_input(std::ifstream& file, const std::string& name, FileIdentity& identity) {
    open_input(file, name, &identity);
}

void open_prx_input(std::ifstream& file, const std::string& name) { open_input(file, name, nullptr); }

void open_output(std::ofstream& file, const std::string& name) {
    errno = 0;
    file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open()) throw FileOpenError(name, system_reason("cannot be created"));
}

void open_output_appending(std::ofstream& file, const std::string& name) {
    errno = 0;
    file.open(name, std::ios::out | std::ios::app | std::ios::binary);
    if (!file.is_open()) throw FileOpenError(name, system_reason("cannot be opened for writing"));
    // So that the position reported before the first write is the file's end.
    file.seekp(0, std::ios::end);
}

namespace {

// As many links as the system follows in one name before it gives up (ELOOP).
constexpr int most_links_followed = 40;

}  // namespace

bool name_leads_to(const std::string& name, int descriptor) {
    struct stat by_name {};
    struct stat by_descriptor {};
    if (::stat(name.c_str(), &by_name) != 0 || ::fstat(descriptor, &by_descriptor) != 0) return false;
    return identity_of(by_name) == identity_of(by_descriptor);
}

bool locked_by_another(const std::string& name) {
    // Not blocking: the open of a FIFO with no writer would wait for one.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return locked;
}

std::string followed_name(const std::string& name) {
    namespace fs = std::filesystem;
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) != nullptr) return resolved;
    // A link whose file does not exist yet: its target, link by link.
    fs::path place = name;
    for (int links = 0; links < most_links_followed; ++links) {
        struct stat status {};
        if (::lstat(place.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(place.c_str(), target, sizeof target - 1);
        if (length < 0) return name;
        const fs::path next(std::string(target, static_cast<std::size_t>(length)));
        place = next.is_absolute() ? next : place.parent_path() / next;
        if (links + 1 == most_links_followed) return name;
    }
    const fs::path folder = place.parent_path().empty() ? fs::path(".") : place.parent_path();
    if (::realpath(folder.c_str(), resolved) == nullptr) return name;
    return (fs::path(resolved) / place.filename()).string();
}

}  // namespace tracekit
