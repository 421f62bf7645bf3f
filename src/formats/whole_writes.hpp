// Whole writes: termination signals held back while a file takes a write, on any thread.
#pragma once

#include <signal.h>

#include <thread>

namespace tracekit {

// Holds back the signals by which a user ends a run (Ctrl-C, Ctrl-\, kill, a
// closed terminal) for as long as it lives, on the thread that made it, and
// keeps a TerminationWatch from ending the process meanwhile. A write made
// under it is never cut short by such a signal; a signal that comes during it
// ends the run just after it.
class WholeWriteHold {
public:
    WholeWriteHold();
    ~WholeWriteHold();
    WholeWriteHold(const WholeWriteHold&) = delete;
    WholeWriteHold& operator=(const WholeWriteHold&) = delete;

private:
    sigset_t previous_mask_{};  // given back at the end
};

// Makes the termination signals that a WholeWriteHold holds back wait for
// every thread's writes, for a run whose files are written on several
// threads, where a signal sent to the process may come to any of them.
// Made on the thread that starts those threads, before it starts them, and
// ended after they have ended. While it lives the signals are blocked in
// every thread, and a thread of its own waits for them: on one it waits until
// no thread holds a write, lets none start again, and ends the process by
// the signal's default action, so the signal is the one that ended the run.
// A signal that is ignored or has a handler is left alone.
struct TerminationWatch {
    TerminationWatch();
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

    sigset_t watched{};
    sigset_t previous_mask{};  // given back at the end
    int wake_signal = 0;       // queued to the watcher to end the watch; 0 when none is watched
    std::thread watcher;
};

}  // namespace tracekit
