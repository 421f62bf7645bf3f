// The one-writer lock of a trace data file: flock on a sibling lock file.
#include "formats/trace_file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "formats/partial_file.hpp"
#include "formats/system_files.hpp"

namespace tracekit {

namespace {

constexpr mode_t lock_file_mode = 0666;  // as the trace data file itself, less the umask



}  // namespace

std::string trace_file_lock_name(const std::string& trace_file_name) {
    const std::filesystem::path path(trace_file_name);
    return (path.parent_path() / ("." + path.filename().string() + ".lock")).string();
}

TraceFileLock::TraceFileLock(TraceFileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      lock_name_(std::move(other.lock_name_)),
      removal_slot_(std::exchange(other.removal_slot_, -1)) {}

TraceFileLock& TraceFileLock::operator=(TraceFileLock&& other) noexcept {
    if (this != &other) {
        release();
        descriptor_ = std::exchange(other.descriptor_, -1);
        lock_name_ = std::move(other.lock_name_);
        removal_slot_ = std::exchange(other.removal_slot_, -1);
    }
    return *this;
}

TraceFileLock::~TraceFileLock() { release(); }

void TraceFileLock::release() {
    if (descriptor_ < 0) return;
    // Given back before the removal: once the name is free, another writer's
    // new lock file may take it, which a signal must not remove.
    forget_at_termination(removal_slot_);
    // Removed while still locked, so that no other writer can lock it and
    // then lose it to the removal.
    ::unlink(lock_name_.c_str());
    ::close(descriptor_);
    descriptor_ = -1;
}

TraceFileLockAttempt try_lock_trace_file(const std::string& trace_file_name) {
    TraceFileLockAttempt attempt;
    const std::string lock_name = trace_file_lock_name(followed_name(trace_file_name));
    for (;;) {
        const int descriptor = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, lock_file_mode);
        if (descriptor < 0) {
            attempt.reason = std::strerror(errno);
            return attempt;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK) {
                attempt.outcome = TraceFileLockOutcome::held_by_other;
            } else {
                attempt.reason = std::strerror(error);
            }
            return attempt;
        }
        // A holder that let go meanwhile removed the file locked here, and a
        // new lock file may stand under the name now.
        if (name_leads_to(lock_name, descriptor)) {
            attempt.outcome = TraceFileLockOutcome::taken;
            attempt.lock.descriptor_ = descriptor;
            attempt.lock.lock_name_ = lock_name;
            // A run ended by Ctrl-C, kill or a closed terminal removes it
            // too, while the lock is still held.
            attempt.lock.removal_slot_ = remove_at_termination(lock_name);
            return attempt;
        }
        ::close(descriptor);
    }
}

bool trace_file_being_written(const std::string& trace_file_name) {
    struct stat status {};
    const bool link = ::lstat(trace_file_name.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
    return locked_by_another(trace_file_lock_name(link ? followed_name(trace_file_name) : trace_file_name));
}

}  // namespace tracekit
