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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/number_layout.hpp"
#include "formats/prx_reader.hpp"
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

// A trace data file of `count` (at most 8000) copies of the example
// ionogram, 5 minutes apart from 1 June 1995 on. Every record of it has the
// same length.
std::string generated_file(int count) {
    std::vector<std::string> lines = testing::example_header_lines;
    for (int k = 0; k < count; ++k) {
        const int minutes = 5 * k;
        std::vector<std::string> ionogram = testing::example_ionogram_lines;
        ionogram[0] = format_integer(1995, 5) + format_integer(6, 5) + format_integer(1 + minutes / 1440, 5) +
                      format_integer(minutes / 60 % 24, 5) + format_integer(minutes % 60, 5) + format_integer(0, 5);
        lines.insert(lines.end(), ionogram.begin(), ionogram.end());
    }
    return ended_lines(lines, "\r\n");
}

// Fails unless `cut` is `whole` up to a record boundary, all records of
// `whole` being `count` records of one length, and unless the PRX reader
// reads the last `read_back` records of `cut` (every record unless told)
// without a problem; the records before them are those of a complete run.
void expect_whole_records(const std::string& cut, const std::string& whole, int count,
                          std::size_t read_back = std::string::npos) {
    ASSERT_GT(count, 0);
    ASSERT_EQ(whole.size() % static_cast<std::size_t>(count), 0u);
    const std::size_t record_length = whole.size() / static_cast<std::size_t>(count);
    EXPECT_EQ(cut.size() % record_length, 0u) << cut.size() << " bytes are no whole number of records of "
                                              << record_length;
    EXPECT_TRUE(whole.compare(0, cut.size(), cut) == 0) << "the records written are those of a complete run";

    const std::size_t cut_records = cut.size() / record_length;
    const std::size_t skipped = cut_records - std::min(read_back, cut_records);
    std::istringstream file(cut.substr(skipped * record_length));
    PrxReader reader{file};
    PrxRecordRead read;
    std::size_t records = 0;
    while (read_prx_record(reader, read)) {
        ++records;
        for (const PrxProblem& problem : read.problems) {
            ADD_FAILURE() << "record " << skipped + static_cast<std::size_t>(problem.record) << ": "
                          << describe_prx_problem(problem);
        }
    }
    EXPECT_EQ(records, cut_records - skipped);
}

// Sends `signal` to the run as soon as each of the named files in its
// directory holds at least the given number of bytes (or the run has ended):
// watched without a pause, so that the signal comes while the file that
// passed its size last is still being written.
std::function<void(pid_t, const fs::path&)> kill_once_written(int signal,
                                                              std::map<std::string, std::uintmax_t> sizes) {
    return [signal, sizes](pid_t process, const fs::path& directory) {
        const auto written = [&] {
            for (const auto& [name, size] : sizes) {
                std::error_code error;
                const std::uintmax_t held = fs::file_size(directory / name, error);
                if (error || held < size) return false;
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
    // echo and goes away; the conversion has written some records by then.
    const int count = 5000;
    const std::string big = generated_file(count);
    RunOptions options;
    options.files_before["BIG.DAT"] = big;
    options.standard_output = Descriptor::pipe;
    options.reader_leaves_after = "\n1995    6    1    0    0    0\n";
    const RunResult cut = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), options);
    EXPECT_EQ(cut.killed_by, 0) << "killed by signal " << cut.killed_by;
    EXPECT_EQ(cut.exit_status, 1);
    EXPECT_EQ(cut.standard_error, broken_pipe);
    EXPECT_EQ(cut.standard_output.find("has been created"), std::string::npos);

    RunOptions complete_options;
    complete_options.files_before["BIG.DAT"] = big;
    const RunResult complete = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), complete_options);
    ASSERT_EQ(complete.exit_status, 0) << complete.standard_error;
    const std::string& cut_prx = cut.files.at("BIG.PRX");
    EXPECT_LT(cut_prx.size(), complete.files.at("BIG.PRX").size()) << "the run ended before the data did";
    expect_whole_records(cut_prx, complete.files.at("BIG.PRX"), count);
}

TEST(Surroundings, KilledInTheMiddleOfAConversion) {
    // Killed as a user kills a run (SIGKILL, which no program can hold back
    // while it writes, may still cut a record at a page boundary).
    const int count = 2000;
    const std::string big = generated_file(count);
    RunOptions complete_options;
    complete_options.files_before["BIG.DAT"] = big;
    const RunResult complete = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), complete_options);
    ASSERT_EQ(complete.exit_status, 0) << complete.standard_error;
    const std::string& complete_prx = complete.files.at("BIG.PRX");

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        RunOptions options = complete_options;
        // Sent as soon as the PRX file holds anything.
        options.while_running = kill_once_written(signal, {{"BIG.PRX", 1}});
        const RunResult killed = run_tracekit(ended_lines({"1", "BIG.DAT"}, "\n"), options);
        EXPECT_EQ(killed.killed_by, signal);
        const std::string& killed_prx = killed.files.at("BIG.PRX");
        EXPECT_GT(killed_prx.size(), 0u);
        EXPECT_LT(killed_prx.size(), complete_prx.size()) << "the kill came before the end";
        expect_whole_records(killed_prx, complete_prx, count);
    }
}

TEST(Surroundings, KilledInTheMiddleOfABatchConversion) {
    // Four files of different lengths, each written by its own thread, so
    // that a signal sent to the process finds several of them writing; and
    // the same files one after another on one thread.
    const std::map<std::string, int> counts = {{"A", 1500}, {"B", 1600}, {"C", 1700}, {"D", 1800}};
    for (const char* jobs : {"4", "1"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        RunOptions complete_options = testing::run_options({"convert", "-j", jobs}, {}, true);
        for (const auto& [name, count] : counts) {
            complete_options.arguments.push_back(name + ".DAT");
            complete_options.files_before[name + ".DAT"] = generated_file(count);
        }
        const RunResult complete = run_tracekit("", complete_options);
        ASSERT_EQ(complete.exit_status, 0) << complete.standard_error;

        for (const int signal : {SIGTERM, SIGINT}) {
            // Killed at many moments early in the run (a write lasts only a
            // moment), while the first file passes a size within its writes.
            for (std::uintmax_t size = 20'000; size < 650'000; size += 30'000) {
                SCOPED_TRACE("signal " + std::to_string(signal) + " once A.PRX holds " + std::to_string(size) +
                             " bytes");
                RunOptions options = complete_options;
                options.while_running = kill_once_written(signal, {{"A.PRX", size}});
                const RunResult killed = run_tracekit("", options);
                EXPECT_EQ(killed.killed_by, signal);
                EXPECT_EQ(killed.exit_status, -1);
                bool cut_short = false;
                for (const auto& [name, count] : counts) {
                    SCOPED_TRACE(name + ".PRX");
                    const std::string& whole = complete.files.at(name + ".PRX");
                    const auto found = killed.files.find(name + ".PRX");
                    if (found == killed.files.end()) continue;  // its thread had not started
                    cut_short = cut_short || found->second.size() < whole.size();
                    // Reading back the records at the cut is enough: those before are the complete run's.
                    expect_whole_records(found->second, whole, count, 2);
                }
                EXPECT_TRUE(cut_short) << "the kill came before the end";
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
