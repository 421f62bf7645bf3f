// Faults of the surroundings, each run as a process with its descriptors or
// pipes arranged so: a reader of standard output that has gone away, closed
// standard descriptors, endless and overlong lines, a kill in the middle of a
// conversion, and a FIFO as the trace data file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/number_layout.hpp"
#include "formats/text_lines.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/screens.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::Descriptor;
using testing::RunOptions;
using testing::RunResult;
using testing::ended_lines;
using testing::joined;
using testing::run_tracekit;

// Far above what a run needs (a few MB, some tens under the sanitizers), far
// below what an input held whole would take.
constexpr long memory_bound_kb = 256 * 1024;

// The resident set of a running process in kB; -1 once it has ended.
long resident_kb(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string key;
    long value = -1;
    std::string state;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) state = line;
        if (line.rfind("VmRSS:", 0) == 0) value = std::stol(line.substr(6));
    }
    if (state.find('Z') != std::string::npos) return -1;
    return value;
}

// Watches a run and kills it once it holds more than memory_bound_kb, so that
// an input held whole fails the test instead of exhausting the machine.
void guard_memory(pid_t process, const fs::path&) {
    for (;;) {
        const long kb = resident_kb(process);
        if (kb < 0) return;
        if (kb > memory_bound_kb) {
            kill(process, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

const std::string example_file =
    ended_lines(joined(testing::example_header_lines, testing::example_ionogram_lines), "\r\n");


// The PRX file of an earlier run, which an unfinished run must leave as it is.
std::string earlier_prx(const std::string& name) { return "the PRX file " + name + " of an earlier run\r\n"; }

// Fails unless each PRX file that a run left is the one before the run
// (`before`, or none) or the complete one, and, unless `partial_may_stay`
// (SIGKILL, which no program can catch), no partial file is left.
// Returns the number of PRX files left as they were before.
int expect_earlier_or_complete(const RunResult& run, const std::map<std::string, std::string>& before,
                               const RunResult& complete, const std::vector<std::string>& prx_names,
                               bool partial_may_stay) {
    int earlier = 0;
    for (const std::string& name : prx_names) {
        SCOPED_TRACE(name);
        const auto left = run.files.find(name);
        const auto old = before.find(name);
        if (left == run.files.end()) {
            EXPECT_TRUE(old == before.end()) << "the earlier file is gone";
            ++earlier;
        } else if (old != before.end() && left->second == old->second) {
            ++earlier;
        } else {
            EXPECT_TRUE(left->second == complete.files.at(name))
                << "a PRX file of " << left->second.size() << " bytes is neither the earlier nor the complete one";
        }
        if (!partial_may_stay) {
            EXPECT_EQ(run.files.count("." + name + ".partial"), 0u);
        }
    }
    return earlier;
}

// Sends `signal` to the run as soon as each of the named files in its
// directory holds at least the given number of bytes, or has been seen and
// is gone again (a partial file put in place: a watcher that a loaded
// machine held back then still kills the run while its other files are
// being written), or the run has ended: watched without a pause, so that the
// signal comes while the file that passed its size last is still being
// written.
std::function<void(pid_t, const fs::path&)> kill_once_written(int signal,
                                                              std::map<std::string, std::uintmax_t> sizes) {
    return [signal, sizes](pid_t process, const fs::path& directory) {
        std::map<std::string, bool> seen;
        const auto written = [&] {
            for (const auto& [name, size] : sizes) {
                std::error_code error;
                const std::uintmax_t held = fs::file_size(directory / name, error);
                if (error) {
                    if (!seen[name]) return false;
                    continue;
                }
                seen[name] = true;
                if (held < size) return false;
            }
            return true;
        };
        const auto ended = [process] {
            siginfo_t end{};
            // Left to be awaited by the one who started it.
            return waitid(P_PID, static_cast<id_t>(process), &end, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                   end.si_pid != 0;
        };
        while (!written() && !ended()) std::this_thread::yield();
        kill(process, signal);
    };
}

const std::string broken_pipe = "tracekit: cannot write to standard output: Broken pipe\n";
const std::string bad_descriptor = "tracekit: cannot write to standard output: Bad file descriptor\n";

TEST(Surroundings, DescriptorsAndPipes) {
    struct Case {
        const char* what;
        std::string input;
        RunOptions options;
        int status;
        std::string standard_error;                // not checked when standard error is closed
        std::map<std::string, std::string> files;  // every file left, with its content
        const char* standard_output = nullptr;     // checked when given
    };
    RunOptions reader_gone;
    reader_gone.standard_output = Descriptor::pipe;
    RunOptions convert_output_closed = testing::run_options({"convert", "EX.DAT"}, {{"EX.DAT", example_file}}, true);
    convert_output_closed.standard_output = Descriptor::closed;
    RunOptions example_reader_gone = reader_gone;
    example_reader_gone.files_before["EX.DAT"] = example_file;
    RunOptions output_closed;
    output_closed.standard_output = Descriptor::closed;
    RunOptions error_closed;
    error_closed.standard_error = Descriptor::closed;
    RunOptions input_closed;
    input_closed.standard_input = Descriptor::closed;
    RunOptions endless_input;
    endless_input.input_path = "/dev/zero";
    RunOptions endless_trace_file;
    endless_trace_file.links_before["ZERO.DAT"] = "/dev/zero";
    RunOptions trace_file_on_standard_input = testing::run_options({"convert", "--dry-run", "/dev/stdin"}, {}, true);

    const std::string endless_file_report =
        "tracekit: line 1 of the trace data file is longer than " + std::to_string(longest_line_length) +
        " characters\n";
    const std::string example_prx =
        run_tracekit(ended_lines({"1", "EX.DAT"}, "\n"), testing::run_options({}, {{"EX.DAT", example_file}}))
            .files.at("EX.PRX");
    const std::string session = ended_lines({"0", "ION1.DAT", "TEST STATION"}, "\n");
    const std::string start_at_end_of_input = testing::start_screen + "\n";
    const Case cases[] = {
        {"OPTION 0, the reader of standard output gone", session, reader_gone, 1, broken_pipe, {}},
        {"OPTION 1, the reader of standard output gone",
         ended_lines({"1", "EX.DAT"}, "\n"),
         example_reader_gone,
         1,
         broken_pipe,
         {{"EX.DAT", example_file}}},
        {"OPTION 0, standard output closed", session, output_closed, 1, bad_descriptor, {}},
        {"convert, standard output closed: the file converts, its report fails",
         "",
         convert_output_closed,
         1,
         bad_descriptor,
         {{"EX.DAT", example_file}, {"EX.PRX", example_prx}}},
        // The end-of-input report must not reach the trace data file.
        {"OPTION 0, standard error closed",
         ended_lines({"0", "ION1.DAT"}, "\n"),
         error_closed,
         1,
         "",
         {{"ION1.DAT", ""}}},
        {"standard input closed",
         "",
         input_closed,
         1,
         "tracekit: the input ended before the answer to \"SELECT 0 or 1:\"\n",
         {},
         start_at_end_of_input.c_str()},
        {"an endless line as input",
         "",
         endless_input,
         1,
         "tracekit: line 1 of the input is longer than 1048576 characters\n",
         {},
         start_at_end_of_input.c_str()},
        {"an endless line as the trace data file",
         ended_lines({"1", "ZERO.DAT"}, "\n"),
         endless_trace_file,
         1,
         endless_file_report,
         {{"ZERO.PRX", ""}}},
        {"a trace data file that is no file on disk",
         example_file,
         trace_file_on_standard_input,
         0,
         "",
         {},
         "/dev/stdin: 1 record checked, nothing written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options = c.options;
        options.while_running = guard_memory;
        const RunResult run = run_tracekit(c.input, options);
        EXPECT_EQ(run.killed_by, 0) << "a signal ended the run";
        EXPECT_LT(run.peak_memory_kb, memory_bound_kb);
        EXPECT_EQ(run.exit_status, c.status);
        if (c.options.standard_error != Descriptor::closed) {
            EXPECT_EQ(run.standard_error, c.standard_error);
        }
        if (c.standard_output != nullptr) {
            EXPECT_EQ(run.standard_output, c.standard_output);
        }
        EXPECT_EQ(run.files, c.files);
    }
}

TEST(Surroundings, ReaderGoneInTheMiddleOfAConversion) {
    // The reader of standard output takes the screen up to the first time
    // echo and goes away; the conversion has written some records by then,
    // to the partial file, which goes with the run.
    const int count = 5000;
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "over an earlier PRX file" : "without a PRX file");
        RunOptions options;
        options.files_before["BIG.DAT"] = testing::generated_trace_file(count);
        if (earlier) options.files_before["BIG.PRX"] = earlier_prx("BIG.PRX");
        options.standard_output = Descriptor::pipe;
        options.reader_leaves_after = "\n1995    6    1    0    0    0\n";
        const RunResult cut = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), options);
        EXPECT_EQ(cut.killed_by, 0) << "killed by signal " << cut.killed_by;
        EXPECT_EQ(cut.exit_status, 1);
        EXPECT_EQ(cut.standard_error, broken_pipe);
        EXPECT_EQ(cut.standard_output.find("has been created"), std::string::npos);
        std::map<std::string, std::string> left = cut.files;
        left.erase("BIG.DAT");
        EXPECT_EQ(left, (earlier ? std::map<std::string, std::string>{{"BIG.PRX", earlier_prx("BIG.PRX")}}
                                 : std::map<std::string, std::string>{}));
    }
}

TEST(Surroundings, KilledInTheMiddleOfAConversion) {
    // Killed as a user kills a run, while the records go to the partial file.
    const int count = 2000;
    const std::string big = testing::generated_trace_file(count);
    RunOptions complete_options;
    complete_options.files_before["BIG.DAT"] = big;
    const RunResult complete = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), complete_options);
    ASSERT_EQ(complete.exit_status, 0) << complete.standard_error;
    EXPECT_EQ(complete.files.size(), 2u) << "BIG.DAT and BIG.PRX, no partial file";

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + (earlier ? " over an earlier PRX file" : ""));
            RunOptions options = complete_options;
            if (earlier) options.files_before["BIG.PRX"] = earlier_prx("BIG.PRX");
            // Sent as soon as the partial file holds anything.
            options.while_running = kill_once_written(signal, {{".BIG.PRX.partial", 1}});
            const RunResult killed = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), options);
            EXPECT_EQ(killed.killed_by, signal);
            EXPECT_EQ(expect_earlier_or_complete(killed, options.files_before, complete, {"BIG.PRX"}, false), 1)
                << "the kill came before the end";
        }
    }
}

TEST(Surroundings, KilledInTheMiddleOfABatchConversion) {
    // Four files of different lengths, each written by its own thread, so
    // that a signal sent to the process finds several of them writing; the
    // same files one after another on one thread; one large file whose
    // chunks several threads convert; and two large files side by side,
    // each on its share of the threads. Each run is killed once the first
    // file's partial file has passed a size drawn at random.
    struct Batch {
        const char* jobs;
        std::map<std::string, int> counts;
    };
    const Batch batches[] = {
        {"4", {{"A", 1500}, {"B", 1600}, {"C", 1700}, {"D", 1800}}},
        {"1", {{"A", 1500}, {"B", 1600}, {"C", 1700}, {"D", 1800}}},
        {"4", {{"A", 8000}}},
        {"8", {{"A", 4000}, {"B", 4500}}},
    };
    std::mt19937 random(20);
    std::uniform_int_distribution<std::uintmax_t> kill_size(1, 650'000);
    for (const auto& [jobs, counts] : batches) {
        SCOPED_TRACE(std::string("-j ") + jobs + ", " + std::to_string(counts.size()) + " files");
        std::vector<std::string> prx_names;
        for (const auto& [name, count] : counts) prx_names.push_back(name + ".PRX");
        RunOptions complete_options = testing::run_options({"convert", "-j", jobs}, {}, true);
        for (const auto& [name, count] : counts) {
            complete_options.arguments.push_back(name + ".DAT");
            complete_options.files_before[name + ".DAT"] = testing::generated_trace_file(count);
        }
        const RunResult complete = run_tracekit("", complete_options);
        ASSERT_EQ(complete.exit_status, 0) << complete.standard_error;
        EXPECT_EQ(complete.files.size(), 2 * counts.size()) << "no partial file is left";

        for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
            for (int moment = 0; moment < 7; ++moment) {
                const std::uintmax_t size = kill_size(random);
                SCOPED_TRACE("signal " + std::to_string(signal) + " once .A.PRX.partial holds " +
                             std::to_string(size) + " bytes");
                RunOptions options = complete_options;
                // Every other run over the PRX files of an earlier run.
                if (moment % 2 == 0) {
                    for (const std::string& name : prx_names) options.files_before[name] = earlier_prx(name);
                }
                options.while_running = kill_once_written(signal, {{".A.PRX.partial", size}});
                const RunResult killed = run_tracekit("", options);
                EXPECT_EQ(killed.killed_by, signal);
                EXPECT_EQ(killed.exit_status, -1);
                EXPECT_GT(expect_earlier_or_complete(killed, options.files_before, complete, prx_names,
                                                     signal == SIGKILL),
                          0)
                    << "the kill came before the end";
                if (signal != SIGKILL) continue;
                // A later run over the same names replaces what the kill left.
                RunOptions again = complete_options;
                again.files_before.clear();
                for (const auto& [name, content] : killed.files) again.files_before[name] = content;
                const RunResult rerun = run_tracekit("", again);
                ASSERT_EQ(rerun.exit_status, 0) << rerun.standard_error;
                EXPECT_EQ(rerun.files, complete.files);
            }
        }
    }
}

TEST(Surroundings, LineLengthLimit) {
    const std::size_t n = longest_line_length;
    // The second E point of the example padded with blanks to a length.
    const auto padded_example = [](std::size_t length) {
        std::vector<std::string> lines = joined(testing::example_header_lines, testing::example_ionogram_lines);
        lines[5].resize(length, ' ');
        return ended_lines(lines, "\r\n");
    };
    const RunResult converted =
        run_tracekit(ended_lines({"1", "EX.DAT"}, "\n"), testing::run_options({}, {{"EX.DAT", example_file}}));
    ASSERT_EQ(converted.exit_status, 0);
    const std::string example_prx = converted.files.at("EX.PRX");

    const RunResult below =
        run_tracekit(ended_lines({"1", "EX.DAT"}, "\n"), testing::run_options({}, {{"EX.DAT", padded_example(n - 1)}}));
    EXPECT_EQ(below.exit_status, 0) << below.standard_error;
    EXPECT_EQ(below.files.at("EX.PRX"), example_prx);

    const RunResult above =
        run_tracekit(ended_lines({"1", "EX.DAT"}, "\n"), testing::run_options({}, {{"EX.DAT", padded_example(n + 1)}}));
    EXPECT_EQ(above.exit_status, 1);
    EXPECT_EQ(above.standard_error, "tracekit: line 6 of the trace data file is longer than 1048576 characters\n");
    EXPECT_EQ(above.files.at("EX.PRX"), "");
    EXPECT_EQ(above.standard_output.find("has been created"), std::string::npos);

    const std::vector<std::string> answers_before_name = {"0", "ION1.DAT"};
    const RunResult name_below = run_tracekit(ended_lines({"0", "ION1.DAT", std::string(n - 1, 'N')}, "\n"));
    EXPECT_EQ(name_below.files.at("ION1.DAT"), ended_lines({std::string(120, 'N')}, "\r\n"));
    EXPECT_EQ(name_below.standard_error,
              "tracekit: the input ended before the answer to \"Geographic Latitude(-90.0 ^ 90.0 Deg.)=\"\n");

    const RunResult name_above = run_tracekit(ended_lines({"0", "ION1.DAT", std::string(n + 1, 'N')}, "\n"));
    EXPECT_EQ(name_above.exit_status, 1);
    EXPECT_EQ(name_above.standard_error, "tracekit: line 3 of the input is longer than 1048576 characters\n");
    EXPECT_EQ(name_above.files.at("ION1.DAT"), "") << "nothing of the refused line is written";
}

TEST(Surroundings, FifoAsTheTraceDataFile) {
    const RunResult regular =
        run_tracekit(ended_lines({"1", "EX.DAT"}, "\n"), testing::run_options({}, {{"EX.DAT", example_file}}));
    ASSERT_EQ(regular.exit_status, 0);

    RunOptions options;
    options.while_running = [](pid_t, const fs::path& directory) {
        // The program waits for the writer, and for each part it writes.
        const int writer = open((directory / "FIFO.DAT").c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        const std::size_t half = example_file.size() / 2;
        EXPECT_EQ(write(writer, example_file.data(), half), static_cast<ssize_t>(half));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(writer, example_file.data() + half, example_file.size() - half),
                  static_cast<ssize_t>(example_file.size() - half));
        close(writer);
    };
    const testing::TemporaryDirectory scratch;
    const fs::path& directory = scratch.path();
    // The FIFO is made by the test run's own directory set-up: a link to one
    // made here.
    const fs::path fifo = directory / "FIFO";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    options.links_before["FIFO.DAT"] = fifo.string();
    const RunResult piped = run_tracekit(ended_lines({"1", "FIFO.DAT"}, "\n"), options);
    EXPECT_EQ(piped.exit_status, 0) << piped.standard_error;
    EXPECT_EQ(piped.files.at("FIFO.PRX"), regular.files.at("EX.PRX"));
}

}  // namespace
}  // namespace tracekit
