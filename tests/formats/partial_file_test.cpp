// Partial files: the name keeps its old file until the new one is put in place whole.
#include "formats/partial_file.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The names in a folder.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    // The order in which a directory is iterated is unspecified, so the names are sorted before a
    // test compares them with a list. Names with a leading dot are listed too, so a comparison
    // with "A.PRX" alone also proves that no ".A.PRX.partial" is left.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartialFile, TheNameKeepsItsFileUntilTheNewOneIsInPlace) {
    const testing::TemporaryDirectory scratch;
    const fs::path name = scratch.path() / "A.PRX";
    write_file(name, "old");
    ::chmod(name.c_str(), 0640);
    {
        PartialFile file;
        ASSERT_NO_THROW(open_prx_output(file, name.string()));
        EXPECT_EQ(file.partial_name(), (scratch.path() / ".A.PRX.partial").string());
        file.stream() << "new";
        EXPECT_EQ(read_file(name), "old");
        // The test does not flush, so the text must already have reached the partial file when it
        // is read back, while the old file still stands under the name.
        EXPECT_EQ(read_file(file.partial_name()), "new");
        ASSERT_NO_THROW(put_partial_file_in_place(file));
        EXPECT_FALSE(file.is_open());
    }
    EXPECT_EQ(read_file(name), "new");
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"A.PRX"});
    struct stat status {};
    ASSERT_EQ(::stat(name.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-ID and sticky
    // bits, so a regular file with mode 0640 gives exactly 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the new file keeps the permissions of the old";
}

// A file handed to the disk in steps while it is written is still the file
// written, byte for byte, and only under its name once put in place.
TEST(PartialFile, AFileOfSeveralWritebackStepsIsWrittenWhole) {
    const testing::TemporaryDirectory scratch;
    const fs::path name = scratch.path() / "LARGE.PRX";
    write_file(name, "old");
    // Two and a half steps: two whole ones and a rest, so both the hand-over at a step and the
    // remainder at the end are met.
    std::string content(static_cast<std::size_t>(5 * writeback_step / 2), '\0');
    // The letters A to W repeat every 23 bytes, so a piece displaced by a distance that is not a
    // multiple of 23 shows in the comparison at the end.
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>('A' + k % 23);
    {
        PartialFile file;
        ASSERT_NO_THROW(open_prx_output(file, name.string()));
        constexpr std::size_t piece = 999'983;  // pieces that straddle every step
        for (std::size_t at = 0; at < content.size(); at += piece) {
            file.stream().write(content.data() + at,
                                static_cast<std::streamsize>(std::min(piece, content.size() - at)));
        }
        ASSERT_TRUE(file.stream());
        EXPECT_EQ(read_file(name), "old");
        ASSERT_NO_THROW(put_partial_file_in_place(file));
    }
    // Compared inside EXPECT_TRUE so that a mismatch prints the sentence and not both whole
    // contents.
    EXPECT_TRUE(read_file(name) == content) << "the file put in place differs from what was written";
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"LARGE.PRX"});
}

TEST(PartialFile, AFileNotPutInPlaceLeavesTheNameAsItWas) {
    const testing::TemporaryDirectory scratch;
    const fs::path name = scratch.path() / "A.PRX";
    write_file(name, "old");
    {
        PartialFile file;
        ASSERT_NO_THROW(open_prx_output(file, name.string()));
        file.stream() << "new";
        // Gives the file up by hand: its partial file must be gone at once, and the same object
        // must then be able to open another name.
        remove_partial_file(file);
        EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"A.PRX"});
        ASSERT_NO_THROW(open_prx_output(file, (scratch.path() / "B.PRX").string()));
        // The object goes out of scope with B.PRX still open, so its destruction has to remove the
        // partial file: neither B.PRX nor .B.PRX.partial may remain.
        file.stream() << "never in place";
    }
    EXPECT_EQ(read_file(name), "old");
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"A.PRX"}) << "a new name never appears";

    // A failed write is never put in place.
    PartialFile failed;
    ASSERT_NO_THROW(open_prx_output(failed, name.string()));
    failed.stream().setstate(std::ios::badbit);
    EXPECT_THROW(put_partial_file_in_place(failed), FileWriteError);
    EXPECT_EQ(read_file(name), "old");
    // The object is still alive here, so the partial file must be gone once the call has thrown,
    // without waiting for the destructor.
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"A.PRX"});
}

TEST(PartialFile, WhatAKilledRunLeftIsReplaced) {
    const testing::TemporaryDirectory scratch;
    const fs::path name = scratch.path() / "A.PRX";
    // A partial file of a run killed by SIGKILL, and in another folder a
    // partial name made a link to a file that must stay as it is.
    write_file(scratch.path() / ".A.PRX.partial", "cut short");
    fs::create_directory(scratch.path() / "sub");
    write_file(scratch.path() / "victim", "keep");
    // Opening this partial name through the link would send the new text into victim, so the link
    // has to give way to a file of its own.
    fs::create_symlink(scratch.path() / "victim", scratch.path() / "sub" / ".B.PRX.partial");
    for (const fs::path& target : {name, scratch.path() / "sub" / "B.PRX"}) {
        PartialFile file;
        ASSERT_NO_THROW(open_prx_output(file, target.string())) << target;
        file.stream() << "whole";
        ASSERT_NO_THROW(put_partial_file_in_place(file));
        // The leftover in the first folder is longer than the new text, so it must be emptied or
        // replaced: writing "whole" over the start of "cut short" would read back as "wholehort".
        EXPECT_EQ(read_file(target), "whole");
    }
    EXPECT_EQ(read_file(scratch.path() / "victim"), "keep");
    EXPECT_EQ(names_in(scratch.path()), (std::vector<std::string>{"A.PRX", "sub", "victim"}));
    EXPECT_EQ(names_in(scratch.path() / "sub"), std::vector<std::string>{"B.PRX"});
}

TEST(PartialFile, DestinationsThatAreNoPlainFile) {
    const testing::TemporaryDirectory scratch;
    const fs::path& folder = scratch.path();
    // A link is followed: the file it reaches is replaced and the link stays.
    write_file(folder / "target", "old");
    fs::create_symlink(folder / "target", folder / "LINK.PRX");
    {
        PartialFile file;
        ASSERT_NO_THROW(open_prx_output(file, (folder / "LINK.PRX").string()));
        // The partial file stands beside the file the link reaches and takes its name from that
        // file, so putting it in place replaces target and not the link.
        EXPECT_EQ(file.partial_name(), (folder / ".target.partial").string());
        file.stream() << "new";
        ASSERT_NO_THROW(put_partial_file_in_place(file));
    }
    EXPECT_TRUE(fs::is_symlink(folder / "LINK.PRX"));
    EXPECT_EQ(read_file(folder / "target"), "new");

    // A device is written as it is, and nothing is made beside it.
    fs::create_symlink("/dev/null", folder / "NULL.PRX");
    {
        PartialFile file;
        ASSERT_NO_THROW(open_prx_output(file, (folder / "NULL.PRX").string()));
        EXPECT_EQ(file.partial_name(), "");
        file.stream() << "gone";
        EXPECT_NO_THROW(put_partial_file_in_place(file));
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("/dev/.null.partial"));

    PartialFile file;
    fs::create_directory(folder / "DIR.PRX");
    // Returns the message of the failure, or "opened" when nothing was thrown, so a destination
    // wrongly accepted shows up as a text that differs. The failure must carry the name as it was
    // given, not the one a link leads to.
    const auto open_failure = [&file](const fs::path& name, const FileIdentity* input) {
        try {
            open_prx_output(file, name.string(), input);
        } catch (const FileOpenError& failure) {
            EXPECT_EQ(failure.file(), name.string());
            return std::string(failure.what());
        }
        return std::string("opened");
    };
    EXPECT_EQ(open_failure(folder / "DIR.PRX", nullptr), "cannot open \"" + (folder / "DIR.PRX").string() + "\": Is a directory");
    FileIdentity input;
    ASSERT_TRUE(identify_file((folder / "target").string(), input));
    // The identity was taken through the name target and the destination is given as LINK.PRX, so
    // the refusal depends on which file is reached and not on the spelling of the path.
    EXPECT_EQ(open_failure(folder / "LINK.PRX", &input),
              "cannot open \"" + (folder / "LINK.PRX").string() + "\": it is the file being read");
    EXPECT_EQ(read_file(folder / "target"), "new");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"DIR.PRX", "LINK.PRX", "NULL.PRX", "target"}));
}

TEST(PartialFile, ATerminationSignalRemovesThePartialFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        const testing::TemporaryDirectory scratch;
        write_file(scratch.path() / "A.PRX", "old");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testing::restore_default_signals();
            // Files given back below and at the top of those open, and one
            // opened after them in a place given back, are all the handler's.
            PartialFile first, second, third, fourth, fifth;
            try {
                open_prx_output(first, (scratch.path() / "A.PRX").string());
                open_prx_output(second, (scratch.path() / "B.PRX").string());
                open_prx_output(third, (scratch.path() / "C.PRX").string());
                open_prx_output(fourth, (scratch.path() / "D.PRX").string());
                // After the four calls from here on, A, C, E and F are open, E and F having been
                // opened once B and D were given back. The partial files of these four must vanish
                // at the signal.
                remove_partial_file(second);
                remove_partial_file(fourth);
                open_prx_output(fifth, (scratch.path() / "E.PRX").string());
                open_prx_output(fourth, (scratch.path() / "F.PRX").string());
            } catch (const FileOpenError&) {
                // _exit leaves the forked child at once, without running destructors or going on
                // with the test run, which belongs to the parent. Status 2 means an open failed, 3
                // that the signal did not end the process.
                _exit(2);
            }
            first.stream() << "half";
            // A signal that a single-threaded process sends itself, if not blocked, is delivered
            // before kill returns. No destructor runs on this path, so only the handling of the
            // signal can remove the partial files.
            kill(getpid(), signal);
            _exit(3);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The process must die of the signal itself, not exit normally after cleaning up, so that
        // whoever waits for it sees the true cause.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"A.PRX"});
        EXPECT_EQ(read_file(scratch.path() / "A.PRX"), "old");
    }
}

TEST(PartialFile, ASecondWriterOfOneNameWaitsForTheFirst) {
    const testing::TemporaryDirectory scratch;
    const std::string name = (scratch.path() / "B.PRX").string();
    // The first writer holds its name above a place given back.
    PartialFile given_back, first;
    ASSERT_NO_THROW(open_prx_output(given_back, (scratch.path() / "A.PRX").string()));
    ASSERT_NO_THROW(open_prx_output(first, name));
    remove_partial_file(given_back);
    first.stream() << "first";
    std::atomic<bool> second_opened{false};
    std::thread second_writer([&] {
        PartialFile second;
        // Has to wait until the first writer has put its file in place, because both writers would
        // use the same partial name.
        open_prx_output(second, name);
        second_opened.store(true);
        second.stream() << "second";
        put_partial_file_in_place(second);
    });
    // Gives the second thread time to reach its open and to get past it if nothing held it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second_opened.load()) << "the second writer opened the partial file of the first";
    ASSERT_NO_THROW(put_partial_file_in_place(first));
    second_writer.join();
    EXPECT_TRUE(second_opened.load());
    EXPECT_EQ(read_file(name), "second");
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"B.PRX"});
}

}  // namespace
}  // namespace tracekit
