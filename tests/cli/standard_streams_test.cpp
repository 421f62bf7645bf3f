// Standard input and output as files ("-"), PRX files named by -o and --output-dir,
// inputs that can be read only once (FIFOs, devices), and the batch's summary line.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_files.hpp"
#include "formats/trace_file_lock.hpp"
#include "pictures/svg_reading.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::joined;
using testing::read_file;
using testing::run_options;
using testing::run_tracekit;
using testing::RunOptions;
using testing::RunResult;

const std::string example_file =
    ended_lines(joined(testing::example_header_lines, testing::example_ionogram_lines), "\r\n");
const std::string faulty_file = ended_lines(
    joined(joined(testing::example_header_lines, testing::example_ionogram_lines), testing::faulty_ionogram_lines),
    "\r\n");

// The PRX file that convert writes for the example file given by name.
std::string example_prx() {
    const RunResult run = run_tracekit("", run_options({"convert", "A.DAT"}, {{"A.DAT", example_file}}, true));
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    return run.files.count("A.PRX") ? run.files.at("A.PRX") : std::string();
}

// Every form reads "-" as standard input; a PRX file or picture "-" goes to
// standard output, and the line that reports it to standard error.
TEST(StandardStreams, EachFormReadsStandardInput) {
    const std::string prx = example_prx();
    ASSERT_FALSE(prx.empty());
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string standard_output;  // "<svg>": an SVG picture with `panels` panels
        std::string standard_error;
        std::map<std::string, std::string> files;  // after the run, besides A.DAT
        std::size_t panels = 0;
    };
    const Case cases[] = {
        {{"convert", "-"}, example_file, prx, "standard input: 1 record written to standard output\n", {}},
        {{"convert", "-o", "OUT.PRX", "-"}, example_file,
         "standard input: 1 record written to OUT.PRX\n", "", {{"OUT.PRX", prx}}},
        {{"convert", "--dry-run", "-"}, example_file, "standard input: 1 record checked, nothing written\n", "", {}},
        {{"convert", "--json", "-"}, example_file, prx,
         "{\"input\": \"-\", \"prx\": \"-\", \"ok\": true, \"records\": 1}\n", {}},
        {{"convert", "-o", "-", "A.DAT"}, "", prx, "A.DAT: 1 record written to standard output\n", {}},
        {{"convert", "-"}, faulty_file, prx,
         "standard input: E TRACE DATA ERROR! Line 21 of the trace data file:     3.100  120.000\n", {}},
        {{"plot", "-"}, example_file, "<svg>", "standard input: 1 ionogram drawn in standard output\n", {}, 1},
        {{"plot", "-", "-o", "OUT.svg"}, example_file, "standard input: 1 ionogram drawn in OUT.svg\n", "", {}},
        {{"plot", "-"}, prx, "<svg>", "standard input: 1 record drawn in standard output\n", {}, 1},
        {{"plot", "A.DAT", "-o", "-"}, "", "<svg>", "A.DAT: 1 ionogram drawn in standard output\n", {}, 1},
        {{"check", "-"}, prx, "standard input: 1 record, all readable\n", "", {}},
        {{"check", "--json", "-"}, prx, "{\"input\": \"-\", \"problems\": [], \"ok\": true, \"records\": 1}\n", "", {}},
        {{"show", "-"}, prx, "", "", {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        SCOPED_TRACE(shown);
        const RunResult run = run_tracekit(c.input, run_options(c.arguments, {{"A.DAT", example_file}}, true));
        const bool faulty = c.input == faulty_file;
        EXPECT_EQ(run.exit_status, faulty ? 1 : 0) << run.standard_error;
        EXPECT_EQ(run.standard_error, c.standard_error);
        if (c.standard_output == "<svg>") {
            const fs::path picture = run.directory / "picture.svg";
            testing::write_file(picture, run.standard_output);
            EXPECT_EQ(testing::xml_complaint(picture), "");
            EXPECT_EQ(testing::panels(run.standard_output).size(), c.panels);
        } else if (c.arguments.front() == "show") {
            EXPECT_EQ(run.standard_output.rfind("standard input: record 1, lines 1 to ", 0), 0u) << run.standard_output;
            EXPECT_NE(run.standard_output.find("TEST STATION"), std::string::npos);
        } else {
            EXPECT_EQ(run.standard_output, c.standard_output);
        }
        std::map<std::string, std::string> files = c.files;
        files["A.DAT"] = example_file;
        if (c.arguments.back() == "OUT.svg") {
            ASSERT_EQ(run.files.count("OUT.svg"), 1u);
            EXPECT_EQ(testing::panels(run.files.at("OUT.svg")).size(), 1u);
            files["OUT.svg"] = run.files.at("OUT.svg");
        }
        EXPECT_EQ(run.files, files) << "no other file is created";
    }
}

// --output-dir puts every PRX file in one folder under its derived name;
// the PRX files are those written beside the trace data files.
TEST(StandardStreams, OutputDirectoryHoldsEveryPrxFile) {
    const testing::TemporaryDirectory out;
    const std::string prx = example_prx();
    const std::string two = ended_lines(
        joined(joined(testing::example_header_lines, testing::example_ionogram_lines), testing::later_ionogram_lines),
        "\r\n");
    const std::string folder = out.path().string();
    for (const std::vector<std::string>& option :
         {std::vector<std::string>{"--output-dir", folder}, {"-d", folder}, {"--output-dir=" + folder}, {"-d" + folder}}) {
        SCOPED_TRACE(option.front());
        std::vector<std::string> arguments = {"convert"};
        arguments.insert(arguments.end(), option.begin(), option.end());
        arguments.insert(arguments.end(), {"A.DAT", "C.DAT"});
        const RunResult run = run_tracekit("", run_options(arguments, {{"A.DAT", example_file}, {"C.DAT", two}}, true));
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_EQ(run.standard_output, "A.DAT: 1 record written to " + folder + "/A.PRX\nC.DAT: 2 records written to " +
                                           folder + "/C.PRX\n");
        EXPECT_EQ(read_file(out.path() / "A.PRX"), prx);
        EXPECT_EQ(read_file(out.path() / "C.PRX").substr(0, prx.size()), prx);
        EXPECT_EQ(run.files.size(), 2u) << "nothing is written beside the trace data files";
        fs::remove(out.path() / "A.PRX");
        fs::remove(out.path() / "C.PRX");
    }
}

// What cannot name its PRX file or picture is refused before any file is
// touched, with status 2 and a message that says what to give instead.
TEST(StandardStreams, NamesThatCannotHoldAreRefused) {
    const testing::TemporaryDirectory scratch;
    const fs::path fifo = scratch.path() / "FIFO";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path sub = scratch.path() / "sub";
    fs::create_directory(sub);
    testing::write_file(sub / "A.DAT", example_file);
    const std::string folder = scratch.path().string();
    std::string up_to_root;
    for (int k = 0; k < 40; ++k) up_to_root += "../";
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{"convert", "FIFO.DAT"},
         "\"FIFO.DAT\" is not a regular file, and its PRX file would be \"FIFO.PRX\" beside it: name the PRX file "
         "with -o FILE.PRX, or its folder with --output-dir DIR"},
        {{"convert", "/dev/stdin"}, "\"/dev/stdin\" is not a regular file, and its PRX file would be "
                                    "\"/dev/stdin.PRX\" beside it"},
        {{"convert", "/dev/zero"}, "\"/dev/zero\" is not a regular file"},
        // A folder under /dev named from the working directory is read once as well.
        {{"convert", up_to_root + "dev/fd"}, "\"" + up_to_root + "dev/fd\" is not a regular file"},
        {{"plot", "FIFO.DAT"},
         "\"FIFO.DAT\" is not a regular file, and its picture would be \"FIFO.svg\" beside it: name the picture with "
         "-o OUT.svg, or -o - for standard output"},
        {{"convert", "-", "A.DAT"}, "standard input (-) is converted alone, not with other files"},
        {{"convert", "-d", folder, "-"}, "standard input (-) has no name for a PRX file in"},
        {{"check", "-", "-"}, "standard input (-) is named more than once, and it can be read once"},
        {{"convert", "-o", "X.PRX", "-d", folder, "A.DAT"}, "-o names one PRX file and --output-dir a folder"},
        {{"convert", "-d", "MISSING", "A.DAT"}, "the output directory \"MISSING\" is no directory"},
        {{"convert", "-d", "A.DAT", "A.DAT"}, "the output directory \"A.DAT\" is no directory"},
        {{"convert", "-d", folder, "A.DAT", (sub / "A.DAT").string()}, "would both be converted to \"" + folder + "/A.PRX\""},
        {{"convert", "-d", ".", "A.DAT"}, "the PRX file \"./A.PRX\" of \"A.DAT\" would be the trace data file"},
        {{"convert", "-o", "LINK", "A.DAT"}, "the PRX file \"LINK\" of \"A.DAT\" would be the trace data file"},
        {{"convert", "-d"}, "option -d needs the output directory's name"},
        {{"convert", "--output-dir=", "A.DAT"}, "the output directory's name is empty"},
        {{"convert", "-o", "A.PRX", "-oB.PRX", "A.DAT"}, "convert names one PRX file; -o is given twice"},
        {{"plot", "A.DAT", "--with", "-", "-o", "X.svg"}, "--with reads a trace data file by its name"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        SCOPED_TRACE(shown);
        RunOptions options = run_options(c.arguments, {{"A.DAT", example_file}});
        options.links_before["FIFO.DAT"] = fifo.string();
        // The PRX file of the first case with -d . is a link to the trace data file.
        options.links_before["A.PRX"] = "A.DAT";
        options.links_before["LINK"] = "A.DAT";
        const RunResult run = run_tracekit(example_file, options);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_NE(run.standard_error.find(c.said), std::string::npos) << run.standard_error;
        // The links read as the trace data file they reach.
        EXPECT_EQ(run.files, (std::map<std::string, std::string>{
                                 {"A.DAT", example_file}, {"A.PRX", example_file}, {"LINK", example_file}}));
    }
    EXPECT_FALSE(fs::exists("/dev/stdin.PRX"));
    EXPECT_FALSE(fs::exists("/dev/zero.PRX"));
    EXPECT_FALSE(fs::exists(scratch.path() / "A.PRX"));
}

// A name is taken against the working directory: a folder under /dev named
// from /dev is read once, the folder /dev named from the root is not.
TEST(StandardStreams, NamesAreReadOnceFromTheWorkingDirectory) {
    struct Case {
        const char* directory;
        const char* name;
        bool once;
    };
    for (const Case& c : {Case{"/dev", "fd", true}, Case{"/dev", "./fd", true}, Case{"/", "dev", false},
                          Case{"/", "dev/fd", true}, Case{"/dev", "..", false}}) {
        SCOPED_TRACE(std::string(c.directory) + " " + c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(::chdir(c.directory) != 0 ? 2 : reads_once(c.name) ? 1 : 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.once ? 1 : 0);
    }
}

// A file of a memory file system under /dev (/dev/shm), or a link there to
// one, is a file like any: converted and drawn beside itself. /dev/stdin,
// whose folder is /dev, and /dev/fd/N, whose folder is under /proc, are read
// once whatever they reach.
TEST(StandardStreams, PlainFilesUnderDevAreFiles) {
    char folder_name[] = "/dev/shm/tracekit-test-XXXXXX";
    if (::access("/dev/shm", W_OK) != 0 || ::mkdtemp(folder_name) == nullptr) {
        GTEST_SKIP() << "no writable /dev/shm here";
    }
    const fs::path folder = folder_name;
    struct Removal {
        fs::path folder;
        ~Removal() { fs::remove_all(folder); }
    } const removal{folder};
    testing::write_file(folder / "A.DAT", example_file);
    fs::create_symlink(folder / "A.DAT", folder / "L.DAT");
    EXPECT_FALSE(reads_once((folder / "A.DAT").string()));
    EXPECT_FALSE(reads_once((folder / "L.DAT").string()));
    EXPECT_TRUE(reads_once("/dev/null"));
    // Standard input on a regular file, named through /dev.
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const int file = ::open((folder / "A.DAT").c_str(), O_RDONLY);
        if (file < 0 || ::dup2(file, 0) != 0) _exit(2);
        _exit(reads_once("/dev/stdin") && reads_once("/dev/fd/0") && reads_once("/proc/self/fd/0") ? 1 : 0);
    }
    int read_status = 0;
    ASSERT_EQ(waitpid(reader, &read_status, 0), reader);
    EXPECT_TRUE(WIFEXITED(read_status) && WEXITSTATUS(read_status) == 1);
    // Named from inside the folder, as from elsewhere.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(::chdir(folder_name) != 0 ? 2 : reads_once("A.DAT") ? 1 : 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string prx = example_prx();
    const RunResult converted =
        run_tracekit("", run_options({"convert", (folder / "A.DAT").string()}, {}, true));
    EXPECT_EQ(converted.exit_status, 0) << converted.standard_error;
    EXPECT_EQ(fs::exists(folder / "A.PRX") ? read_file(folder / "A.PRX") : std::string(), prx);
    const RunResult drawn = run_tracekit("", run_options({"plot", (folder / "A.DAT").string()}, {}, true));
    EXPECT_EQ(drawn.exit_status, 0) << drawn.standard_error;
    EXPECT_TRUE(fs::exists(folder / "A.svg"));
    const RunResult linked = run_tracekit("", run_options({"convert", (folder / "L.DAT").string()}, {}, true));
    EXPECT_EQ(linked.exit_status, 0) << linked.standard_error;
    EXPECT_EQ(fs::exists(folder / "L.PRX") ? read_file(folder / "L.PRX") : std::string(), prx);
}

// Standard input that cannot be read (here a folder: EISDIR) is a failure,
// reported with status 1 by every form, never an empty input read whole.
TEST(StandardStreams, StandardInputThatCannotBeReadIsReported) {
    const testing::TemporaryDirectory scratch;
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{"convert", "-o", "OUT.PRX", "-"}, "tracekit: standard input: cannot read line 1 of the trace data file\n"},
        {{"convert", "-"}, "tracekit: standard input: cannot read line 1 of the trace data file\n"},
        {{"check", "-"}, "tracekit: standard input: cannot read \"standard input\": Is a directory\n"},
        {{"plot", "-", "-o", "OUT.svg"}, "tracekit: standard input: cannot read \"standard input\": Is a directory\n"},
        {{"show", "-"}, "tracekit: standard input: cannot read line 1 of the PRX file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        RunOptions options = run_options(c.arguments);
        options.input_path = scratch.path().string();
        const RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, c.said);
        EXPECT_EQ(run.files.count("OUT.svg"), 0u);
    }
}

// A PRX file or picture named over a trace data file that another tracekit
// is writing (it holds the file's lock) is refused before anything is
// written, and the file is left to its writer.
TEST(StandardStreams, AnOutputThatAnotherTracekitWritesIsRefused) {
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Case cases[] = {
        {{"convert", "-o", "T.DAT", "A.DAT"},
         "tracekit: the PRX file \"T.DAT\" of \"A.DAT\" is a trace data file that another tracekit is writing"},
        {{"plot", "A.DAT", "-o", "T.DAT"},
         "tracekit: the picture \"T.DAT\" is a trace data file that another tracekit is writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        RunOptions options = run_options(c.arguments, {{"A.DAT", example_file}, {"T.DAT", "TEST STATION\r\n"}});
        TraceFileLockAttempt writer;
        options.before_start = [&writer](const fs::path& directory) {
            writer = try_lock_trace_file((directory / "T.DAT").string());
            ASSERT_EQ(writer.outcome, TraceFileLockOutcome::taken) << writer.reason;
        };
        const RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.standard_error.rfind(c.said, 0), 0u) << run.standard_error;
        EXPECT_EQ(run.files.at("T.DAT"), "TEST STATION\r\n");
    }
}

// A FIFO is read once and drawn as a file would be, when its picture is
// named; its PRX file too.
TEST(StandardStreams, FifoIsReadOnceAndDrawn) {
    struct Case {
        std::vector<std::string> arguments;
        std::string standard_output;
        std::string output_file;
    };
    const Case cases[] = {
        {{"plot", "FIFO.DAT", "-o", "OUT.svg"}, "FIFO.DAT: 1 ionogram drawn in OUT.svg\n", "OUT.svg"},
        {{"convert", "-o", "OUT.PRX", "FIFO.DAT"}, "FIFO.DAT: 1 record written to OUT.PRX\n", "OUT.PRX"},
    };
    const std::string prx = example_prx();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const testing::TemporaryDirectory scratch;
        const fs::path fifo = scratch.path() / "FIFO";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        RunOptions options = run_options(c.arguments, {}, true);
        options.links_before["FIFO.DAT"] = fifo.string();
        options.while_running = [&](pid_t, const fs::path&) {
            const int writer = open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(writer, 0);
            EXPECT_EQ(write(writer, example_file.data(), example_file.size()),
                      static_cast<ssize_t>(example_file.size()));
            close(writer);
        };
        const RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_EQ(run.standard_output, c.standard_output);
        ASSERT_EQ(run.files.count(c.output_file), 1u);
        if (c.output_file == "OUT.svg") {
            EXPECT_EQ(testing::panels(run.files.at("OUT.svg")).size(), 1u);
        } else {
            EXPECT_EQ(run.files.at("OUT.PRX"), prx);
        }
    }
}

// One summary line after a batch of more than one file in which any failed;
// none for a single file, nor when every file converted.
TEST(StandardStreams, BatchEndsWithTheCountOfFilesThatDidNotConvert) {
    const std::map<std::string, std::string> files = {{"A.DAT", example_file}, {"B.DAT", faulty_file}};
    struct Case {
        std::vector<std::string> arguments;
        std::string standard_error;
        int status;
    };
    const Case cases[] = {
        {{"convert", "A.DAT", "B.DAT", "NONE.DAT", "A.DAT"},
         "tracekit: NONE.DAT: cannot open \"NONE.DAT\": No such file or directory\n"
         "tracekit: 2 of 4 files did not convert\n",
         1},
        {{"convert", "--dry-run", "--json", "B.DAT", "A.DAT"}, "tracekit: 1 of 2 files did not convert\n", 1},
        {{"convert", "B.DAT"}, "", 1},
        {{"convert", "A.DAT", "A.DAT"}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const RunResult run = run_tracekit("", run_options(c.arguments, files, true));
        EXPECT_EQ(run.standard_error, c.standard_error);
        EXPECT_EQ(run.exit_status, c.status);
    }
}

}  // namespace
}  // namespace tracekit
