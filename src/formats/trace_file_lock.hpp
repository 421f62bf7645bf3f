// The lock that keeps a trace data file to one writer at a time.
//
// Every writer of a trace data file NAME (the entry dialogue, the scaling
// service) takes an advisory flock on the sibling lock file .NAME.lock in
// the same folder, for as long as it writes. The lock is on that file and not
// on NAME itself because a writer may replace NAME by renaming a new file
// over it: a lock on NAME's inode would stay with the old inode, and the next
// writer would lock the new one. The lock file is never renamed, so all
// writers meet on one inode. flock (not fcntl) is used because its lock
// belongs to one open file, so two opens in one process exclude each other
// too, and it ends with the process however the process ends.
//
// The holder removes the lock file when it lets go; a writer that took the
// lock on a file removed meanwhile sees that the name no longer leads to it
// and takes the lock again on the file now there. A lock file left by a
// killed process holds no lock and is simply taken over.
//
// The lock file stands beside the file that NAME reaches, not beside NAME:
// a NAME that is a link, or whose folder is reached through one, is
// followed first, so that every name of one file meets on one lock.
#pragma once

#include <string>

namespace tracekit {

// The name of the lock file of a trace data file: .NAME.lock beside the name,
// taken as it is (try_lock_trace_file gives it the name with its links
// followed).
std::string trace_file_lock_name(const std::string& trace_file_name);

// A lock held on a trace data file, let go when destroyed or released.
class TraceFileLock {
public:
    TraceFileLock() = default;
    TraceFileLock(const TraceFileLock&) = delete;
    TraceFileLock& operator=(const TraceFileLock&) = delete;
    TraceFileLock(TraceFileLock&& other) noexcept;
    TraceFileLock& operator=(TraceFileLock&& other) noexcept;
    ~TraceFileLock();

    // True while the lock is held.
    bool held() const { return descriptor_ >= 0; }

    // Removes the lock file and lets go of the lock; nothing when none is held.
    void release();

private:
    friend struct TraceFileLockAttempt try_lock_trace_file(const std::string& trace_file_name);

// True when another writer (a dialogue, a service) holds the lock of the
// trace data file a name reaches, so that nothing else may write over it.
// Looks without taking the lock: a name with no lock file beside it costs
// one look.
bool trace_file_being_written(const std::string& trace_file_name);
    int descriptor_ = -1;
    std::string lock_name_;
    int removal_slot_ = -1;  // remove_at_termination's, while held
};

// How an attempt to lock a trace data file went.
enum class TraceFileLockOutcome {
    taken,         // the lock is held
    held_by_other, // another writer holds it (another process, or another open here)
    failed,        // the lock file cannot be made or locked; reason says why
};

struct TraceFileLockAttempt {
    TraceFileLockOutcome outcome = TraceFileLockOutcome::failed;
    TraceFileLock lock;  // held when taken
    std::string reason;  // when failed: the system's reason, as "Permission denied"
};

// Takes the lock of a trace data file at once, without waiting.
//
//   trace_file_name  in  the file's name as typed (it need not exist); the
//                        lock is taken beside the file it reaches
TraceFileLockAttempt try_lock_trace_file(const std::string& trace_file_name);

// True when another writer (a dialogue, a service) holds the lock of the
// trace data file a name reaches, so that nothing else may write over it.
// Looks without taking the lock: a name with no lock file beside it costs
// one look.
bool trace_file_being_written(const std::string& trace_file_name);

}  // namespace tracekit
