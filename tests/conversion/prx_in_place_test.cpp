// PRX files put in place whole: a full disk, a renamed output or a bad map leaves the earlier file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;
using testing::ended_lines;
using testing::run_options;
using testing::read_file;
using testing::run_tracekit;

const std::string earlier_prx = "the PRX file of an earlier run\r\n";

// The files a run left beside its trace data files (*.DAT).
std::map<std::string, std::string> left_beside_inputs(const RunResult& run) {
    std::map<std::string, std::string> left;
    for (const auto& [name, content] : run.files) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".DAT") != 0) left.emplace(name, content);
    }
    return left;
}

TEST(PrxInPlace, AFullDiskLeavesTheEarlierPrxFile) {
    // About 2.5 MB of records against a limit of 300 kB on every file the run writes.
    const std::string big = testing::generated_trace_file(2000);
    const long long limit = 300 * 1024;
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> arguments;
        std::string standard_error;
    };
    const Case cases[] = {
        {"convert", "", {"convert", "BIG.DAT"},
         "tracekit: BIG.DAT: cannot write to \"BIG.PRX\": File too large\n"},
        {"convert -j 2", "", {"convert", "-j", "2", "BIG.DAT", "TWO.DAT"},
         "tracekit: BIG.DAT: cannot write to \"BIG.PRX\": File too large\n"
         "tracekit: TWO.DAT: cannot write to \"TWO.PRX\": File too large\n"
         "tracekit: 2 of 2 files did not convert\n"},
        {"convert, one file on four threads", "", {"convert", "-j", "4", "BIG.DAT"},
         "tracekit: BIG.DAT: cannot write to \"BIG.PRX\": File too large\n"},
        {"convert, two files on their share of eight threads", "", {"convert", "-j", "8", "BIG.DAT", "TWO.DAT"},
         "tracekit: BIG.DAT: cannot write to \"BIG.PRX\": File too large\n"
         "tracekit: TWO.DAT: cannot write to \"TWO.PRX\": File too large\n"
         "tracekit: 2 of 2 files did not convert\n"},
        {"convert --json", "", {"convert", "--json", "BIG.DAT"},
         "tracekit: BIG.DAT: cannot write to \"BIG.PRX\": File too large\n"},
        {"OPTION 1", ended_lines({"1", "BIG.DAT"}, "\n"), {},
         "tracekit: cannot write to \"BIG.PRX\": File too large\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(earlier ? "over an earlier PRX file" : "without a PRX file");
            RunOptions options = run_options(c.arguments, {{"BIG.DAT", big}, {"TWO.DAT", big}}, true);
            if (earlier) options.files_before["BIG.PRX"] = earlier_prx;
            options.file_size_limit = limit;
            const RunResult run = run_tracekit(c.input, options);
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(run.standard_error, c.standard_error);
            std::map<std::string, std::string> want;
            if (earlier) want["BIG.PRX"] = earlier_prx;
            EXPECT_EQ(left_beside_inputs(run), want) << "no partial file, no part of a PRX file";
            if (std::string(c.name) == "convert --json") {
                EXPECT_EQ(run.standard_output,
                          "{\"input\": \"BIG.DAT\", \"prx\": \"BIG.PRX\", \"ok\": false, \"records\": 0, "
                          "\"message\": \"cannot write to \\\"BIG.PRX\\\": File too large\", \"line\": null, "
                          "\"text\": null}\n")
                    << "the count is what the file holds";
            }
        }
    }
}

// A PRX name that is a link to no file yet: the file is made where the link
// leads, and the link stays, as for a link to a file that exists.
TEST(PrxInPlace, APrxNameThatIsALinkToNoFileYet) {
    const std::string example = ended_lines(testing::joined(testing::example_header_lines,
                                                            testing::example_ionogram_lines),
                                            "\r\n");
    const RunResult direct = run_tracekit("", run_options({"convert", "A.DAT"}, {{"A.DAT", example}}, true));
    ASSERT_EQ(direct.exit_status, 0) << direct.standard_error;
    const testing::TemporaryDirectory elsewhere;
    RunOptions options = run_options({"convert", "-o", "LINK.PRX", "A.DAT"}, {{"A.DAT", example}}, true);
    options.links_before["LINK.PRX"] = (elsewhere.path() / "NEW.PRX").string();
    const RunResult run = run_tracekit("", options);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_TRUE(fs::is_symlink(run.directory / "LINK.PRX"));
    EXPECT_EQ(fs::exists(elsewhere.path() / "NEW.PRX") ? read_file(elsewhere.path() / "NEW.PRX") : std::string(),
              direct.files.at("A.PRX"));

    // A link that cannot be followed is refused as writing through it is, and stays.
    struct Case {
        std::map<std::string, std::string> links;
        std::string reason;
    };
    const Case cases[] = {
        {{{"LINK.PRX", (elsewhere.path() / "NO FOLDER" / "NEW.PRX").string()}}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RunOptions refused = run_options({"convert", "-o", "LINK.PRX", "A.DAT"}, {{"A.DAT", example}}, true);
        refused.links_before = c.links;
        const RunResult failed = run_tracekit("", refused);
        EXPECT_EQ(failed.exit_status, 1);
        EXPECT_EQ(failed.standard_error, "tracekit: A.DAT: cannot open \"LINK.PRX\": " + c.reason + "\n");
        EXPECT_TRUE(fs::is_symlink(failed.directory / "LINK.PRX"));
        EXPECT_FALSE(fs::exists(elsewhere.path() / "NO FOLDER"));
    }
}

// A partial file that another run is writing (it holds its lock) does not
// give way, as one a killed run left does: the run that finds it refuses
// the PRX file, and the other's work is left whole.
TEST(PrxInPlace, APartialFileAnotherRunWritesIsLeftToIt) {
    const std::string example = ended_lines(testing::joined(testing::example_header_lines,
                                                            testing::example_ionogram_lines),
                                            "\r\n");
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by another run" : "left by a killed run");
        RunOptions options = run_options({"convert", "A.DAT"}, {{"A.DAT", example}, {".A.PRX.partial", "half"}}, true);
        int holder = -1;
        // The lock is taken on the file the run will find, before it starts.
        options.before_start = [&holder, held](const fs::path& directory) {
            if (!held) return;
            holder = ::open((directory / ".A.PRX.partial").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        };
        const RunResult run = run_tracekit("", options);
        if (holder >= 0) ::close(holder);
        if (held) {
            EXPECT_EQ(run.exit_status, 1);
            EXPECT_EQ(run.standard_error, "tracekit: A.DAT: cannot open \"A.PRX\": another tracekit is writing it\n");
            EXPECT_EQ(run.files.count(".A.PRX.partial") ? run.files.at(".A.PRX.partial") : "", "half");
            EXPECT_EQ(run.files.count("A.PRX"), 0u);
        } else {
            EXPECT_EQ(run.exit_status, 0) << run.standard_error;
            EXPECT_EQ(run.files.count(".A.PRX.partial"), 0u);
            EXPECT_EQ(run.files.count("A.PRX"), 1u);
        }
    }
}

TEST(PrxInPlace, APrxNameMadeALinkToTheInputAfterTheChecks) {
    // The run waits on a FIFO for its first file; meanwhile the second
    // file's PRX name becomes a link to that file itself. (A FIFO's PRX file
    // needs its folder named.)
    const testing::TemporaryDirectory scratch;
    const fs::path fifo = scratch.path() / "FIFO";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string example = ended_lines(testing::joined(testing::example_header_lines,
                                                            testing::example_ionogram_lines),
                                            "\r\n");
    RunOptions options = run_options({"convert", "-j", "1", "-d", ".", "A1.DAT", "Z.DAT"}, {{"Z.DAT", example}}, true);
    options.links_before["A1.DAT"] = fifo.string();
    options.deadline_seconds = 60;
    options.while_running = [&example](pid_t, const fs::path& directory) {
        // A writer opens the FIFO without waiting only once the run is
        // opening it to read: then the checks at the start are behind it.
        int writer = -1;
        for (int tries = 0; tries < 2000 && writer < 0; ++tries) {
            writer = open((directory / "A1.DAT").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(writer, 0) << "the run never opened its first file";
        fs::create_symlink("Z.DAT", directory / "Z.PRX");
        fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
        EXPECT_EQ(write(writer, example.data(), example.size()), static_cast<ssize_t>(example.size()));
        close(writer);
    };
    const RunResult run = run_tracekit("", options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "A1.DAT: 1 record written to ./A1.PRX\n");
    EXPECT_EQ(run.standard_error, "tracekit: Z.DAT: cannot open \"./Z.PRX\": it is the file being read\n"
                                  "tracekit: 1 of 2 files did not convert\n");
    EXPECT_EQ(run.files.at("Z.DAT"), example) << "the input is never the output";
    EXPECT_TRUE(fs::is_symlink(run.directory / "Z.PRX"));
    EXPECT_FALSE(fs::exists(run.directory / ".Z.DAT.partial"));
}

TEST(PrxInPlace, AMapThatEndsTheRunLeavesNoPrxFile) {
    const std::string example = ended_lines(testing::joined(testing::example_header_lines,
                                                            testing::example_ionogram_lines),
                                            "\r\n");
    struct Case {
        const char* name;
        bool map_is_directory;
        std::string input;
        std::vector<std::string> arguments;
        std::string standard_error;  // empty: checked only to name the map
    };
    const Case cases[] = {
        {"convert, a malformed map", false, "", {"convert", "EX.DAT"}, ""},
        {"OPTION 1, a malformed map", false, ended_lines({"1", "EX.DAT"}, "\n"), {}, ""},
        {"convert, a map that is a directory", true, "", {"convert", "EX.DAT"},
         "tracekit: cannot read \"URSI16.ASC\": Is a directory\n"},
        {"OPTION 1, a map that is a directory", true, ended_lines({"1", "EX.DAT"}, "\n"), {},
         "tracekit: cannot read \"URSI16.ASC\": Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(earlier ? "over an earlier PRX file" : "without a PRX file");
            RunOptions options = run_options(c.arguments, {{"EX.DAT", example}});
            if (!c.map_is_directory) options.files_before["URSI16.ASC"] = " 1.00000000E+00\r\n";
            if (earlier) options.files_before["EX.PRX"] = earlier_prx;
            // A link to a directory, which the run's directory cannot hold itself.
            const testing::TemporaryDirectory directory_map;
            if (c.map_is_directory) options.links_before["URSI16.ASC"] = directory_map.path().string();
            const RunResult run = run_tracekit(c.input, options);
            EXPECT_EQ(run.exit_status, 1);
            if (c.standard_error.empty()) {
                EXPECT_NE(run.standard_error.find("URSI16.ASC"), std::string::npos) << run.standard_error;
            } else {
                EXPECT_EQ(run.standard_error, c.standard_error);
            }
            std::map<std::string, std::string> left = left_beside_inputs(run);
            left.erase("URSI16.ASC");
            std::map<std::string, std::string> want;
            if (earlier) want["EX.PRX"] = earlier_prx;
            EXPECT_EQ(left, want);
        }
    }
}

}  // namespace
}  // namespace tracekit
