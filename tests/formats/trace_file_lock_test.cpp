// The one-writer lock of a trace data file: refused while held, taken over after a kill.
//
// The one-writer lock of a trace data file: refused at once while held, by
// another open or another process, whatever is renamed over the file, and
// taken over from a holder that was killed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "formats/trace_file_lock.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;

TEST(TraceFileLock, LockFileName) {
    EXPECT_EQ(trace_file_lock_name("ION1.DAT"), ".ION1.DAT.lock");
    EXPECT_EQ(trace_file_lock_name("data/day 1/ION1.DAT"), "data/day 1/.ION1.DAT.lock");
    EXPECT_EQ(trace_file_lock_name("/tmp/ION1"), "/tmp/.ION1.lock");
}

TEST(TraceFileLock, ASecondOpenIsRefusedUntilTheFirstLetsGo) {
    const testing::TemporaryDirectory scratch;
    const std::string name = (scratch.path() / "ION1.DAT").string();
    TraceFileLockAttempt first = try_lock_trace_file(name);
    ASSERT_EQ(first.outcome, TraceFileLockOutcome::taken) << first.reason;
    EXPECT_TRUE(first.lock.held());
    EXPECT_TRUE(fs::exists(trace_file_lock_name(name)));
    EXPECT_FALSE(fs::exists(name)) << "the data file itself is not made";

    const TraceFileLockAttempt second = try_lock_trace_file(name);
    EXPECT_EQ(second.outcome, TraceFileLockOutcome::held_by_other);
    EXPECT_FALSE(second.lock.held());

    // A writer that puts a new file in place by renaming it over the name.
    testing::write_file(scratch.path() / "ION1.DAT.new", "TEST STATION\r\n");
    fs::rename(scratch.path() / "ION1.DAT.new", name);
    EXPECT_EQ(try_lock_trace_file(name).outcome, TraceFileLockOutcome::held_by_other)
        << "the lock stays with the name, not with a file renamed away";

    TraceFileLock moved = std::move(first.lock);
    EXPECT_FALSE(first.lock.held());
    EXPECT_EQ(try_lock_trace_file(name).outcome, TraceFileLockOutcome::held_by_other) << "a moved lock is held";
    moved.release();
    EXPECT_FALSE(fs::exists(trace_file_lock_name(name))) << "the lock file goes with the lock";
    TraceFileLockAttempt again = try_lock_trace_file(name);
    EXPECT_EQ(again.outcome, TraceFileLockOutcome::taken);
}

TEST(TraceFileLock, EveryNameOfOneFileMeetsOnOneLockBesideIt) {
    const testing::TemporaryDirectory scratch;
    const fs::path real = scratch.path() / "real";
    fs::create_directory(real);
    testing::write_file(real / "R.DAT", "TEST STATION\r\n");
    fs::create_symlink("real/R.DAT", scratch.path() / "link.DAT");
    fs::create_symlink("link.DAT", scratch.path() / "link of link.DAT");
    fs::create_symlink("real", scratch.path() / "linked folder");
    fs::create_symlink("real/LATER.DAT", scratch.path() / "link to no file yet.DAT");
    struct Case {
        const char* held;   // the name the first writer gives
        const char* tried;  // the name the second writer gives
        const char* lock;   // where the lock file stands
    };
    const Case cases[] = {
        {"link.DAT", "real/R.DAT", "real/.R.DAT.lock"},
        {"real/R.DAT", "link.DAT", "real/.R.DAT.lock"},
        {"link of link.DAT", "real/R.DAT", "real/.R.DAT.lock"},
        {"linked folder/R.DAT", "real/R.DAT", "real/.R.DAT.lock"},
        {"linked folder/NEW.DAT", "real/NEW.DAT", "real/.NEW.DAT.lock"},
        {"real/../real/R.DAT", "link.DAT", "real/.R.DAT.lock"},
        // A link made before the file it leads to.
        {"link to no file yet.DAT", "real/LATER.DAT", "real/.LATER.DAT.lock"},
        {"real/LATER.DAT", "link to no file yet.DAT", "real/.LATER.DAT.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " then " + c.tried);
        TraceFileLockAttempt first = try_lock_trace_file((scratch.path() / c.held).string());
        ASSERT_EQ(first.outcome, TraceFileLockOutcome::taken) << first.reason;
        EXPECT_EQ(try_lock_trace_file((scratch.path() / c.tried).string()).outcome,
                  TraceFileLockOutcome::held_by_other);
        EXPECT_TRUE(fs::exists(scratch.path() / c.lock));
        first.lock.release();
        EXPECT_FALSE(fs::exists(scratch.path() / c.lock));
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "real" / "NEW.DAT")) << "no data file is made";
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".lock"), std::string::npos) << entry.path();
    }
}

TEST(TraceFileLock, AnotherProcessHoldsItUntilItIsKilled) {
    const testing::TemporaryDirectory scratch;
    const std::string name = (scratch.path() / "ION1.DAT").string();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        TraceFileLockAttempt attempt = try_lock_trace_file(name);
        const char taken = attempt.outcome == TraceFileLockOutcome::taken ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    EXPECT_EQ(taken, 'y');
    EXPECT_EQ(try_lock_trace_file(name).outcome, TraceFileLockOutcome::held_by_other);

    // Killed, the holder cannot remove its lock file; the lock ends with it.
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(fs::exists(trace_file_lock_name(name)));
    const TraceFileLockAttempt after = try_lock_trace_file(name);
    EXPECT_EQ(after.outcome, TraceFileLockOutcome::taken) << after.reason;
}

TEST(TraceFileLock, AFolderThatCannotHoldTheLockFileIsAFailure) {
    const testing::TemporaryDirectory scratch;
    const TraceFileLockAttempt attempt = try_lock_trace_file((scratch.path() / "no" / "ION1.DAT").string());
    EXPECT_EQ(attempt.outcome, TraceFileLockOutcome::failed);
    EXPECT_EQ(attempt.reason, "No such file or directory");
}

}  // namespace
}  // namespace tracekit
