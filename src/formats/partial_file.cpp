// Partial files: written beside their name, put in place by rename, removed by a termination signal.
#include "formats/partial_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace tracekit {

namespace {

// ------------------------------------------------ removal at a termination signal

// The signals by which a user ends a run: Ctrl-C, Ctrl-\, kill, a closed
// terminal. SIGKILL cannot be caught; what it leaves the next run replaces.
constexpr int termination_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Room for the partial files open at once: one per job, and jobs are at most 4096.
constexpr std::size_t removal_slot_count = 8192;

// The partial files that a termination signal removes, each name held in a
// slot while its file may exist. They belong to the process, as its signals
// do; the handler reads them, so they are atomics that never block.
std::atomic<char*> removal_slots[removal_slot_count];
// Set by the handler before it reads a slot: a name taken out of its slot
// afterwards is not freed, as the handler may be reading it, and no partial
// file is created any more.
std::atomic<bool> ending{false};
// Threads between registering a partial file and creating it, which the
// handler waits for, so that no file is made after it has removed them all.
std::atomic<int> creating{0};

extern "C" void remove_partial_files_and_end(int signal) {
    ending.store(true);
    // A creating thread has these signals blocked, so it is never this one.
    const timespec pause{0, 1'000'000};
    for (int waited = 0; creating.load() > 0 && waited < 1000; ++waited) nanosleep(&pause, nullptr);
    for (std::atomic<char*>& slot : removal_slots) {
        if (const char* name = slot.load()) unlink(name);
    }
    // The signal's own action ends the process as soon as the handler
    // returns, so that the signal is the one that ended the run.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    raise(signal);
}

// Gives each termination signal that has its default action the handler
// that removes the partial files first; a signal that is ignored or has a
// handler of its own is left alone. Made at every registration, so that a
// signal given back its default action meanwhile is caught again.
void install_removal_handler() {
    struct sigaction removal {};
    removal.sa_handler = remove_partial_files_and_end;
    removal.sa_flags = SA_RESTART;
    // A second signal waits until the first has removed everything.
    sigemptyset(&removal.sa_mask);
    for (const int signal : termination_signals) sigaddset(&removal.sa_mask, signal);
    for (const int signal : termination_signals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        sigaction(signal, &removal, nullptr);
    }
}

// The registrations of the process. A file written twice in one run (a
// batch that names it twice) is written by one writer after the other, each
// with the partial file to itself: a registration waits while its name is
// held. Registrations look only below the high-water mark, the end of the
// slots in use, so that a batch of many files does not read every slot
// for each; the handler, which is rare and must not lock, reads them all.
struct Registrations {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t slots_in_use_end = 0;  // no slot from here on holds a name; under mutex
};

Registrations& registrations() {
    static Registrations kept;
    return kept;
}

// True when a slot holds the name; under the registrations' mutex.
bool registered(const Registrations& held, const std::string& partial_name) {
    for (std::size_t k = 0; k < held.slots_in_use_end; ++k) {
        const char* const name = removal_slots[k].load();
        if (name != nullptr && partial_name == name) return true;
    }
    return false;
}

}  // namespace

// A file written twice in one run is written by one writer after the other.
int remove_at_termination(const std::string& partial_name) {
    install_removal_handler();
    char* const name = strdup(partial_name.c_str());
    if (name == nullptr) throw std::bad_alloc();
    Registrations& held = registrations();
    std::unique_lock lock(held.mutex);
    held.ended.wait(lock, [&] { return !registered(held, partial_name); });
    // The first free slot: below the mark where one was given back, else the mark itself.
    std::size_t k = 0;
    while (k < held.slots_in_use_end && removal_slots[k].load() != nullptr) ++k;
    if (k == removal_slot_count) {
        std::free(name);
        throw std::logic_error("more partial files open at once than " + std::to_string(removal_slot_count));
    }
    // Slots change only under the mutex; the store is atomic for the handler.
    removal_slots[k].store(name);
    if (k == held.slots_in_use_end) held.slots_in_use_end = k + 1;
    return static_cast<int>(k);
}

void forget_at_termination(int& slot) {
    if (slot < 0) return;
    char* name = nullptr;
    Registrations& held = registrations();
    {
        const std::lock_guard lock(held.mutex);
        name = removal_slots[static_cast<std::size_t>(slot)].exchange(nullptr);
        while (held.slots_in_use_end > 0 && removal_slots[held.slots_in_use_end - 1].load() == nullptr) {
            --held.slots_in_use_end;
        }
    }
    slot = -1;
    held.ended.notify_all();
    if (!ending.load()) std::free(name);
}

namespace {

// Creates a registered partial file, a new file that is this run's alone,
// locked while it is written: a partial file left by a killed run, or
// anything else under its name, gives way, but not one that another process
// is writing (EBUSY). Not while a termination signal is removing the partial
// files: the signals wait on this thread meanwhile, and a signal being
// handled on another thread waits for the creation, or prevents it.
//
// Returns the open descriptor, or -1 with errno set.
int create_partial_file(const std::string& partial_name) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : termination_signals) sigaddset(&held, signal);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    creating.fetch_add(1);
    int descriptor = -1;
    int error = EINTR;  // the run is ending
    // Created and locked; another writer that removed it before the lock
    // was taken has its own under the name then, and this one is dropped.
    const auto create = [&partial_name] {
        const int made = ::open(partial_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made < 0) return made;
        if (::flock(made, LOCK_EX | LOCK_NB) == 0 && name_leads_to(partial_name, made)) return made;
        ::close(made);
        errno = EEXIST;
        return -1;
    };
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts && descriptor < 0 && !ending.load(); ++attempt) {
        descriptor = create();
        error = errno;
        if (descriptor >= 0 || error != EEXIST) break;
        // Only a name that is taken is removed first: a file seldom is. A
        // partial file that another process writes holds its lock; one a
        // killed run left holds none.
        if (locked_by_another(partial_name)) {
            error = EBUSY;
            break;
        }
        if (::unlink(partial_name.c_str()) != 0 && errno != ENOENT && errno != EISDIR) {
            error = errno;
            break;
        }
    }
    creating.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return descriptor;
}

// ------------------------------------------------ files

std::string reason_of(int error) { return std::strerror(error); }

// The folder of a name, for its sync: "." when it has none.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

// The name with a last link followed, so that the file it reaches is the
// one replaced and the link stays (a link to no file yet leads to where the
// file is made), and the status of what it reaches. Returns false when it
// reaches nothing.
//
//   name         in   the name as given
//   destination  out  the name, or the file its last link reaches
//   status       out  the status of destination, when it exists
bool follow_destination(const std::string& name, std::string& destination, struct stat& status) {
    destination = name;
    // One look at the name serves a name that is no link.
    if (::lstat(name.c_str(), &status) != 0) return false;
    if (!S_ISLNK(status.st_mode)) return true;
    // A link to no file yet is followed too: the file is made where it leads.
    destination = followed_name(name);
    return ::stat(destination.c_str(), &status) == 0;
}

}  // namespace

std::streamsize DescriptorBuffer::xsputn(const char* text, std::streamsize count) {
    std::streamsize written = 0;
    while (written < count) {
        const ssize_t part = ::write(descriptor, text + written, static_cast<std::size_t>(count - written));
        if (part < 0 && errno == EINTR) continue;
        // errno keeps the reason of the refusal; a write of nothing is a refusal too.
        if (part <= 0) {
            if (part == 0) errno = ENOSPC;
            // Kept, so that the failure reported when the file is put in
            // place gives the system's reason, whatever errno holds by then.
            if (write_error == 0) write_error = errno;
            break;
        }
        written += part;
    }
    bytes_written += written;
    if (early_writeback && bytes_written - handed_over >= writeback_step) {
        // Only starts the writeback: a refusal here changes nothing, and the
        // sync before the rename still reports any failure to write.
        const int kept_errno = errno;
        ::sync_file_range(descriptor, handed_over, bytes_written - handed_over, SYNC_FILE_RANGE_WRITE);
        handed_over = bytes_written;
        errno = kept_errno;
    }
    return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

PartialFile::~PartialFile() { remove_partial_file(*this); }

std::string partial_file_name(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
    return name.substr(0, component) + "." + name.substr(component) + ".partial";
}

void open_partial_file(PartialFile& file, const std::string& name, const FileIdentity* input) {
    remove_partial_file(file);
    file.stream_.clear();
    file.name_ = name;
    file.partial_name_.clear();

    struct stat status {};
    const bool exists = follow_destination(name, file.destination_, status);
    // A link that cannot be followed (into a folder that does not exist, or
    // in a loop) is refused with the system's reason, as writing through it
    // is, and stays as it is.
    struct stat own {};
    if (!exists && file.destination_ == name && ::lstat(name.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        ::stat(name.c_str(), &own);
        throw FileOpenError(name, reason_of(errno));
    }
    if (exists && S_ISDIR(status.st_mode)) throw FileOpenError(name, reason_of(EISDIR));
    if (exists && input != nullptr && identity_of(status) == *input) {
        throw FileOpenError(name, "it is the file being read");
    }
    if (exists && !S_ISREG(status.st_mode)) {
        // A device or a FIFO cannot be replaced: it is written as it is.
        const int descriptor = ::open(file.destination_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor < 0) throw FileOpenError(name, reason_of(errno));
        file.buffer_.descriptor = descriptor;
        file.buffer_.early_writeback = false;
        file.buffer_.bytes_written = file.buffer_.handed_over = 0;
        file.buffer_.write_error = 0;
        return;
    }
    // Replacing a file is the folder's matter; that it is kept from writing still counts.
    if (exists && ::access(file.destination_.c_str(), W_OK) != 0) throw FileOpenError(name, reason_of(errno));

    file.partial_name_ = partial_file_name(file.destination_);
    file.registration_ = remove_at_termination(file.partial_name_);
    const int descriptor = create_partial_file(file.partial_name_);
    if (descriptor < 0) {
        const std::string reason = errno == EBUSY ? "another tracekit is writing it" : reason_of(errno);
        forget_at_termination(file.registration_);
        file.partial_name_.clear();
        throw FileOpenError(name, reason);
    }
    // The new file keeps the permissions of the one it replaces.
    if (exists) ::fchmod(descriptor, status.st_mode & 07777);
    file.buffer_.descriptor = descriptor;
    file.buffer_.early_writeback = true;
    file.buffer_.bytes_written = file.buffer_.handed_over = 0;
    file.buffer_.write_error = 0;
}

void open_prx_output(PartialFile& file, const std::string& name, const FileIdentity* input) {
    open_partial_file(file, name, input);
}

void put_partial_file_in_place(PartialFile& file) {
    if (!file.is_open()) return;
    // A file whose write failed is never put in place.
    if (!file.stream_) {
        remove_partial_file(file);
        const int error = file.buffer_.write_error;
        throw FileWriteError(file.name_, error != 0 ? reason_of(error) : "the file refused the output");
    }
    const int descriptor = file.buffer_.descriptor;
    file.buffer_.descriptor = -1;
    if (file.partial_name_.empty()) {
        if (::close(descriptor) != 0) throw FileWriteError(file.name_, reason_of(errno));
        return;
    }
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(file.partial_name_.c_str(), file.destination_.c_str()) != 0) error = errno;
    if (error != 0) {
        remove_partial_file(file);
        throw FileWriteError(file.name_, reason_of(error));
    }
    forget_at_termination(file.registration_);
    // The rename itself reaches the disk with its folder. A folder that
    // cannot be synced leaves the file in place all the same.
    const int folder = ::open(folder_of(file.destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void remove_partial_file(PartialFile& file) {
    if (file.buffer_.descriptor >= 0) {
        ::close(file.buffer_.descriptor);
        file.buffer_.descriptor = -1;
    }
    if (file.registration_ >= 0) {
        ::unlink(file.partial_name_.c_str());
        forget_at_termination(file.registration_);
    }
}

}  // namespace tracekit
