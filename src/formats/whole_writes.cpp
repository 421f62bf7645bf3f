// Whole writes: the signal hold around a write and the watch for runs of several threads.
#include "formats/whole_writes.hpp"

#include <unistd.h>

#include <shared_mutex>

namespace tracekit {

namespace {

// The signals by which a user ends a run: Ctrl-C, Ctrl-\, kill, a closed
// terminal. SIGKILL cannot be held.
constexpr int termination_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Held shared by every thread while it writes, and taken whole, for good, by
// a TerminationWatch that ends the process. It is the process's own, as the
// signals are.
std::shared_mutex& whole_writes() {
    static std::shared_mutex writes;
    return writes;
}

// Ends the process by `signal` once no thread holds a write, and keeps any
// from starting again: the signal's default action, taken on this thread,
// which has the signal blocked, so that it ends the process as the signal
// itself would have.
[[noreturn]] void end_by_signal(int signal) {
    whole_writes().lock();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_kill(pthread_self(), signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // The pending signal ends the process as soon as it is unblocked.
    for (;;) pause();
}

// The watching thread of a TerminationWatch: waits for the watched signals
// until the watch itself queues one to this thread (see ~TerminationWatch).
void watch_termination_signals(sigset_t watched) {
    for (;;) {
        siginfo_t info{};
        const int signal = sigwaitinfo(&watched, &info);
        if (signal < 0) continue;  // interrupted
        if (info.si_code == SI_QUEUE && info.si_pid == getpid()) return;
        end_by_signal(signal);
    }
}

}  // namespace

WholeWriteHold::WholeWriteHold() {
    // The system cuts a write short at a page boundary when such a signal
    // arrives during it, whereas a held signal ends the run just after it.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : termination_signals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_mask_);
    whole_writes().lock_shared();
}

WholeWriteHold::~WholeWriteHold() {
    whole_writes().unlock_shared();
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

TerminationWatch::TerminationWatch() {
    // A signal that is ignored, or has a handler, is left as it is.
    sigemptyset(&watched);
    for (const int signal : termination_signals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        sigaddset(&watched, signal);
        if (wake_signal == 0) wake_signal = signal;
    }
    pthread_sigmask(SIG_BLOCK, &watched, &previous_mask);
    if (wake_signal == 0) return;
    try {
        watcher = std::thread(watch_termination_signals, watched);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
        throw;
    }
}

TerminationWatch::~TerminationWatch() {
    if (watcher.joinable()) {
        // Queued by the process itself, which queues no other signal; a
        // user's signal that comes meanwhile stays pending for the process.
        pthread_sigqueue(watcher.native_handle(), wake_signal, sigval{});
        watcher.join();
    }
    // A signal that came after the watcher left ends the run here.
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace tracekit
