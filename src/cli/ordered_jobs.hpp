// An ordered pool of threads: jobs run side by side, their results reported in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace tracekit {

// Runs work(k, state) for k = 0 to count - 1, on `jobs` threads that each
// take the next k not yet taken, each with a State of its own that lives
// from its first k to its last, and hands each result to report(k, result)
// on the calling thread in the order of k, as soon as it and every one
// before it are done. With one job everything runs on the calling thread.
// What work throws is thrown from its place in that order; an exception of
// report ends the run the same way: no further k is started, and the threads
// finish the ones they hold before it leaves.
template <typename State, typename Work, typename Report>
void run_in_order(std::size_t count, std::size_t jobs, const Work& work, const Report& report) {
    if (jobs <= 1) {
        State state{};
        for (std::size_t k = 0; k < count; ++k) report(k, work(k, state));
        return;
    }
    using Result = decltype(work(std::size_t{0}, std::declval<State&>()));
    std::vector<std::promise<Result>> results(count);
    std::vector<std::future<Result>> waiting;
    for (std::promise<Result>& result : results) waiting.push_back(result.get_future());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    {
        std::vector<std::jthread> threads;
        // Declared after the threads, so it stops them before they are joined.
        struct StopOnExit {
            std::atomic<bool>& stopped;
            ~StopOnExit() { stopped = true; }
        } stop_on_exit{stopped};
        for (std::size_t t = 0; t < jobs; ++t) {
            threads.emplace_back([&] {
                State state{};
                for (std::size_t k = next++; k < count && !stopped; k = next++) {
                    try {
                        results[k].set_value(work(k, state));
                    } catch (...) {
                        results[k].set_exception(std::current_exception());
                    }
                }
            });
        }
        for (std::size_t k = 0; k < count; ++k) report(k, waiting[k].get());
    }
}

}  // namespace tracekit
