// The test runner's deadline: a hanging run is killed with its process group, the test named.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;
using testing::run_tracekit;

TEST(RunDeadline, AHangingConversionIsKilledAndNamed) {
    // A FIFO that nobody opens for writing: opening it never returns. A dry
    // run reads it without a PRX file to name.
    const testing::TemporaryDirectory scratch;
    const fs::path fifo = scratch.path() / "FIFO";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunOptions options = testing::run_options({"convert", "--dry-run", "FIFO.DAT"});
    options.links_before["FIFO.DAT"] = fifo.string();
    options.deadline_seconds = 1;
    RunResult run;
    EXPECT_NONFATAL_FAILURE(run = run_tracekit("", options),
                            "RunDeadline.AHangingConversionIsKilledAndNamed: " TRACEKIT_BINARY
                            " was still running after 1 s; its process group was killed");
    EXPECT_EQ(run.killed_by, SIGKILL);
}

TEST(RunDeadline, EveryProcessOfTheGroupIsKilled) {
    // The shell leaves a process of its own that would outlive it.
    RunOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", "sleep 100 & echo $! > SLEEPER; wait"};
    options.deadline_seconds = 1;
    RunResult run;
    EXPECT_NONFATAL_FAILURE(run = run_tracekit("", options), "its process group was killed");
    const pid_t sleeper = static_cast<pid_t>(std::stol(run.files.at("SLEEPER")));
    // Ended: gone, or a zombie that whoever took it over has not reaped yet.
    const auto ended = [sleeper] {
        std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    bool gone = false;
    for (int tries = 0; tries < 200 && !gone; ++tries) {
        gone = ended();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "process " << sleeper << " outlived its group's deadline";
}

}  // namespace
}  // namespace tracekit
