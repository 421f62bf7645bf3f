// The batch conversion, the dry run, the refused command lines, help and version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "cli/batch_conversion.hpp"
#include "cli/batch_files.hpp"
#include "conversion/file_conversion.hpp"
#include "conversion/file_names.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/shell_command.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::joined;
using testing::read_file;
using testing::run_tracekit;
using testing::RunOptions;
using testing::RunResult;
using testing::run_options;

const std::vector<std::string>& header_lines = testing::example_header_lines;

// The ionogram of the example trace data file, lines 3 to 17 of a file.
const std::vector<std::string>& example_block = testing::example_ionogram_lines;

// The same ionogram an hour later, with two F2 points.
const std::vector<std::string>& later_block = testing::later_ionogram_lines;

// A second ionogram whose second E point lies above foE: lines 18 to 21.
const std::vector<std::string>& faulty_block = testing::faulty_ionogram_lines;

const std::vector<std::string> example_file_lines = joined(header_lines, example_block);

// The trace data files of the batch: good, faulty, good with two ionograms,
// and one cut off inside its F2 trace.
std::map<std::string, std::string> batch_files() {
    // A copy, because the shared lines are const and other tests use them whole. Dropping the last
    // of the 17 lines leaves 16, which is the number D.DAT's message gives.
    std::vector<std::string> truncated = example_file_lines;
    truncated.pop_back();
    return {
        {"A.DAT", ended_lines(example_file_lines, "\r\n")},
        {"B.DAT", ended_lines(joined(example_file_lines, faulty_block), "\r\n")},
        {"C.DAT", ended_lines(joined(example_file_lines, later_block), "\r\n")},
        {"D.DAT", ended_lines(truncated, "\r\n")},
    };
}

// The PRX file that OPTION 1 writes for one of the files.
std::string option1_prx(const std::string& name, const std::string& content) {
    // The stem ends at the first dot, so A.DAT gives A.PRX. This suits plain names; a path such as
    // ./A.DAT would give an empty stem.
    const std::string prx_name = name.substr(0, name.find('.')) + ".PRX";
    // The dialogue gets no arguments and reads its answers from standard input: the option number
    // on one line, the file name on the next.
    const RunResult dialogue =
        run_tracekit(ended_lines({"1", name}, "\n"), run_options({}, {{name, content}}, true));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns a string. The empty string returned below could equal an empty PRX
    // file, as D.DAT's is, so this check is what tells an absent file from an empty one.
    EXPECT_EQ(dialogue.files.count(prx_name), 1u) << name;
    return dialogue.files.count(prx_name) ? dialogue.files.at(prx_name) : std::string();
}

TEST(BatchConversion, ConvertsEveryFileAndReportsEachOnItsLine) {
    const std::map<std::string, std::string> files = batch_files();
    // With true as the third argument, standard error is expected below without a line on URSI
    // maps. The runs of MissingMapsNamedOncePerMonth that leave it out and set no map directory
    // expect such lines, so dropping it here would upset the exact comparison.
    const RunResult run = run_tracekit(
        "", run_options({"convert", "A.DAT", "B.DAT", "MISSING.DAT", "C.DAT", "D.DAT"}, files, true));
    // The lines stand in the order of the arguments, and an error in the data is reported here as
    // the file's result. MISSING.DAT has no line of its own on this stream.
    EXPECT_EQ(run.standard_output,
              "A.DAT: 1 record written to A.PRX\n"
              "B.DAT: E TRACE DATA ERROR! Line 21 of the trace data file:     3.100  120.000\n"
              "C.DAT: 2 records written to C.PRX\n"
              "D.DAT: F2 TRACE DATA ERROR! The trace data file ends after line 16.\n");
    // The 3 are B.DAT, MISSING.DAT and D.DAT. A file with faulty data counts as not converted even
    // though its reason went to standard output; the file that cannot be opened has its reason
    // here.
    EXPECT_EQ(run.standard_error,
              "tracekit: MISSING.DAT: cannot open \"MISSING.DAT\": No such file or directory\n"
              "tracekit: 3 of 5 files did not convert\n");
    EXPECT_EQ(run.exit_status, 1);

    // Every PRX file holds exactly what OPTION 1 writes for the same file,
    // a faulty file the records before its error.
    for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) {
        // The one-character stem is taken from the name, so the files of this loop must keep
        // one-letter names.
        const std::string prx_name = std::string(name, 1) + ".PRX";
        // ASSERT ends the test here when the file is absent; at() on the next line would throw
        // instead.
        ASSERT_EQ(run.files.count(prx_name), 1u) << prx_name;
        EXPECT_EQ(run.files.at(prx_name), option1_prx(name, files.at(name))) << prx_name;
    }
    EXPECT_FALSE(run.files.at("A.PRX").empty());
    // B.DAT begins with the same 17 lines as A.DAT and fails in its second ionogram, so what was
    // written before the error must equal A.PRX byte for byte.
    EXPECT_EQ(run.files.at("B.PRX"), run.files.at("A.PRX")) << "the record before the faulty ionogram";
    // D.DAT fails in its first ionogram: its PRX file exists but holds no record. For the input
    // that cannot be opened, no PRX file is left at all.
    EXPECT_EQ(run.files.at("D.PRX"), "");
    EXPECT_EQ(run.files.count("MISSING.PRX"), 0u);
}

// A file's line is on standard output as soon as the file is done, not held
// back behind the files after it: here the next file is a FIFO that is
// written only once the line of the file before has come.
TEST(BatchConversion, EachLineComesAsSoonAsItsFileIsDone) {
    // The option -d . is why the PRX name appears as ./A.PRX and not as A.PRX. The polling below
    // compares the whole output with this text, so the two must agree to the last character.
    const std::string a_line = "A.DAT: 1 record written to ./A.PRX\n";
    const std::string content = ended_lines(example_file_lines, "\r\n");
    bool line_came_first = false;
    // A FIFO's PRX file is named: here it goes into the working directory.
    RunOptions options = run_options({"convert", "-j", "1", "-d", ".", "A.DAT", "LATER.DAT"}, {{"A.DAT", content}});
    // Called while the program runs, with the run's directory. It polls the captured standard
    // output up to 500 times at 10 ms, so about 5 seconds at most, and stops early once A.DAT's
    // line is there. A line held back until LATER.DAT is read could never come in that time,
    // because the FIFO gets its content after the loop.
    options.while_running = [&](pid_t, const fs::path& directory) {
        for (int wait = 0; wait < 500 && !line_came_first; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            line_came_first = read_file(directory / ".stdout") == a_line;
        }
        // Written whatever came, so that the run ends.
        const int writer = open((directory / "LATER.DAT").c_str(), O_WRONLY);
        // Opening a FIFO for writing waits until a reader has it open, so by this point the
        // program has reached LATER.DAT.
        ASSERT_GE(writer, 0);
        EXPECT_EQ(write(writer, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        // Closing the last writer gives the reader its end of file; without it the program would
        // go on waiting for more lines and the run would not end.
        close(writer);
    };
    // The FIFO lies in a directory of its own and is linked into the run's directory as LATER.DAT,
    // since the run's files are given as names with contents. The directory object has to outlive
    // the run, or the link would point to nothing.
    const testing::TemporaryDirectory scratch;
    const fs::path fifo = scratch.path() / "FIFO";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    options.links_before["LATER.DAT"] = fifo.string();
    const RunResult run = run_tracekit("", options);
    EXPECT_TRUE(line_came_first) << "A.DAT's line waited for the next file";
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    // The file read through the FIFO holds the same content as A.DAT, so it too must yield 1
    // record.
    EXPECT_EQ(run.standard_output, a_line + "LATER.DAT: 1 record written to ./LATER.PRX\n");
}

TEST(BatchConversion, ExitStatusIsZeroOnlyWhenEveryFileConverted) {
    const std::map<std::string, std::string> files = batch_files();
    const RunResult good = run_tracekit("", run_options({"convert", "A.DAT", "C.DAT"}, files));
    EXPECT_EQ(good.exit_status, 0);
    EXPECT_EQ(good.standard_output, "A.DAT: 1 record written to A.PRX\nC.DAT: 2 records written to C.PRX\n");
    // The same two good files with the truncated one added: a single failure is enough to turn the
    // status from 0 to 1.
    const RunResult one_bad = run_tracekit("", run_options({"convert", "A.DAT", "C.DAT", "D.DAT"}, files));
    EXPECT_EQ(one_bad.exit_status, 1);
}

TEST(BatchConversion, DryRunChecksTheSameWayAndWritesNothing) {
    std::map<std::string, std::string> files = batch_files();
    // An older PRX file under the name a real conversion of A.DAT would use. Merely opening it for
    // writing would empty it, and the comparison of all files below would show that.
    files["A.PRX"] = "an earlier conversion\r\n";
    const RunResult run =
        run_tracekit("", run_options({"convert", "--dry-run", "A.DAT", "B.DAT", "C.DAT"}, files));
    EXPECT_EQ(run.standard_output,
              "A.DAT: 1 record checked, nothing written\n"
              "B.DAT: E TRACE DATA ERROR! Line 21 of the trace data file:     3.100  120.000\n"
              "C.DAT: 2 records checked, nothing written\n");
    EXPECT_EQ(run.exit_status, 1);
    // Both maps are compared whole, names and contents, so a new B.PRX, a changed A.PRX and a
    // deleted input would each fail here.
    EXPECT_EQ(run.files, files) << "no file is created or changed";

    // The option stands after the file name this time, and must work there as well as before it.
    const RunResult good = run_tracekit("", run_options({"convert", "A.DAT", "--dry-run"}, files));
    EXPECT_EQ(good.exit_status, 0);
    EXPECT_EQ(good.files, files);

    // A station value that the PRX record cannot hold, with no ionogram at all.
    const RunResult station = run_tracekit(
        "", run_options(
                {"convert", "--dry-run", "S.DAT"},
                {{"S.DAT", ended_lines({"TEST STATION", "  -30.500   25.000    1.400  -60.000 1000.000"}, "\r\n")}}));
    EXPECT_EQ(station.standard_output,
              "S.DAT: STATION CONSTANTS ERROR in your f-h' data file! "
              "Line 2 of the trace data file:   -30.500   25.000    1.400  -60.000 1000.000\n");
    EXPECT_EQ(station.exit_status, 1);
}

// A latitude or a dip angle beyond +-90 degrees stops a file at its line 2;
// +-90 converts. plot stops there too, with nothing to draw.
TEST(BatchConversion, StationThatCannotExistStopsAtItsConstantsLine) {
    struct Case {
        const char* name;
        const char* constants;
        bool refused;
    };
    // Each limit is tried from both sides: 90.000 and -90.000 must convert, 90.500 and -95.000
    // must not, first for the first value of the line and then for the fourth. The other values
    // stay the same, so a refusal can come from the value under test alone.
    const Case cases[] = {
        {"N90.DAT", "   90.000   25.000    1.400  -60.000  100.000", false},
        {"S90.DAT", "  -90.000   25.000    1.400  -60.000  100.000", false},
        {"D90.DAT", "  -30.500   25.000    1.400   90.000  100.000", false},
        {"DS90.DAT", "  -30.500   25.000    1.400  -90.000  100.000", false},
        {"S95.DAT", "  -95.000   25.000    1.400  -60.000  100.000", true},
        {"N91.DAT", "   90.500   25.000    1.400  -60.000  100.000", true},
        {"D91.DAT", "  -30.500   25.000    1.400   90.500  100.000", true},
        {"DS95.DAT", "  -30.500   25.000    1.400  -95.000  100.000", true},
    };
    std::vector<std::string> arguments = {"convert"};
    std::map<std::string, std::string> files;
    std::string expected;
    // One pass builds the command line, the files and the expected output, which keeps the
    // expected lines in the order of the arguments. The constants line of a refused case is
    // repeated unchanged at the end of its message.
    for (const Case& c : cases) {
        arguments.push_back(c.name);
        files[c.name] = ended_lines(joined({"TEST STATION", c.constants}, example_block), "\r\n");
        const std::string base = std::string(c.name).substr(0, std::string(c.name).find('.'));
        expected += std::string(c.name) + ": " +
                    (c.refused ? std::string("STATION CONSTANTS ERROR in your f-h' data file! "
                                             "Line 2 of the trace data file: ") + c.constants
                               : "1 record written to " + base + ".PRX") +
                    "\n";
    }
    const RunResult run = run_tracekit("", run_options(arguments, files, true));
    EXPECT_EQ(run.standard_output, expected);
    // Four of the eight cases are marked refused; a case added to the table changes these numbers.
    EXPECT_EQ(run.standard_error, "tracekit: 4 of 8 files did not convert\n");
    EXPECT_EQ(run.exit_status, 1);
    for (const Case& c : cases) {
        const std::string prx = std::string(c.name).substr(0, std::string(c.name).find('.')) + ".PRX";
        ASSERT_EQ(run.files.count(prx), 1u) << prx;
        // A refused station still leaves a PRX file, with nothing in it, so the test asks for an
        // existing file that is empty exactly when the case is refused.
        EXPECT_EQ(run.files.at(prx).empty(), c.refused) << prx;
    }

    const RunResult plot = run_tracekit("", run_options({"plot", "S95.DAT"}, files, true));
    // plot puts the error on standard output too and still adds its closing line with a count of
    // 0, so the two lines come together with exit status 1.
    EXPECT_EQ(plot.standard_output,
              "S95.DAT: STATION CONSTANTS ERROR in your f-h' data file! Line 2 of the trace data file: "
              "  -95.000   25.000    1.400  -60.000  100.000\n"
              "S95.DAT: 0 ionograms drawn in S95.svg\n");
    EXPECT_EQ(plot.exit_status, 1);
}

// A line of a trace data file shown in a fatal error cannot drive the
// terminal: convert and plot show its control characters escaped, C0, DEL
// and C1 (as UTF-8 and as a byte alone), and keep its TAB, its UTF-8 and a
// Latin-1 letter as they are.
TEST(BatchConversion, ControlCharactersOfAFaultyLineAreShownEscaped) {
    // A hex escape in C++ takes in all hex digits that follow it, so each one here is followed by
    // a backslash, by a character that is no hex digit or by the end of the text. An edit that
    // puts a letter from a to f or a digit right after one changes the byte.
    const std::string line = " 1995\x1B]0;owned\x07\x1B[2J\x7F\tcaf\xC3\xA9 caf\xE9 \xC2\x9B\x9B";
    // The bytes C3 A9 and the lone E9 are letters and stay. C2 9B is the UTF-8 form of the control
    // character U+009B, so both its bytes are shown as \xC2\x9B, and the lone 9B after it as \x9B.
    const std::string shown = " 1995\\x1B]0;owned\\x07\\x1B[2J\\x7F\tcaf\xC3\xA9 caf\xE9 \\xC2\\x9B\\x9B";
    const std::map<std::string, std::string> files = {
        {"CTL.DAT", ended_lines({header_lines[0], header_lines[1], line}, "\r\n")}};
    const std::string fatal_line =
        "CTL.DAT: DATE OR TIME ERROR in your f-h' data file! Line 3 of the trace data file: " + shown + "\n";
    const RunResult convert = run_tracekit("", run_options({"convert", "CTL.DAT"}, files, true));
    EXPECT_EQ(convert.exit_status, 1);
    EXPECT_EQ(convert.standard_output, fatal_line);
    const RunResult plot = run_tracekit("", run_options({"plot", "CTL.DAT"}, files, true));
    EXPECT_EQ(plot.exit_status, 1);
    // plot shows the same line as convert and then its own count, so both commands are held to one
    // escaped form.
    EXPECT_EQ(plot.standard_output, fatal_line + "CTL.DAT: 0 ionograms drawn in CTL.svg\n");
    // JSON has escapes of its own, and keeps the text whole.
    const RunResult json = run_tracekit("", run_options({"convert", "--json", "CTL.DAT"}, files, true));
    EXPECT_NE(json.standard_output.find("\"text\": \" 1995\\u001B]0;owned\\u0007\\u001B[2J\\u007F\\u0009"),
              std::string::npos)
        << json.standard_output;
}

TEST(BatchConversion, CommandLineErrorsTouchNoFile) {
    std::map<std::string, std::string> files = batch_files();
    // A.TXT and A.DAT share a stem and so a PRX name, which makes the clash cases possible. A.svg
    // is an input whose default picture name is its own name. OLD.PRX and run.prx are not among
    // the files: those refusals must come from the name alone.
    files["A.TXT"] = files["A.DAT"];
    files["A.svg"] = "<svg/>";
    struct Case { std::vector<std::string> arguments; const char* said; };
    // The spellings of one file differ on purpose, as in A.DAT against ./A.DAT, and so do the
    // forms of the output option: apart, attached as in -o./A.DAT, and with an equals sign. A
    // check that compared the texts of the names would let ./A.DAT overwrite A.DAT.
    const Case cases[] = {
        {{"convert"}, "convert needs at least one trace data file"},
        {{"convert", "--dry-run"}, "convert needs at least one trace data file"},
        {{"convert", "--bogus", "A.DAT"}, "unknown option \"--bogus\""},
        {{"convert", "-o", "X", "A.DAT", "C.DAT"}, "-o names the PRX file of one trace data file, and 2 are given"},
        {{"convert", "A.DAT", "OLD.PRX"}, "\"OLD.PRX\" is named like a PRX file"},
        {{"convert", "A.DAT", "run.prx"}, "\"run.prx\" is named like a PRX file"},
        {{"convert", "A.DAT", "A.TXT"}, "\"A.DAT\" and \"A.TXT\" would both be converted to \"A.PRX\""},
        {{"convert", "A.DAT", "./A.TXT"}, "would both be converted"},
        {{"plot"}, "plot needs a trace data file"},
        {{"plot", "A.DAT", "C.DAT"}, "plot draws one trace data file"},
        {{"plot", "A.DAT", "-o"}, "option -o needs the picture's file name"},
        {{"plot", "A.DAT", "-o", "A.DAT"}, "the picture \"A.DAT\" would be the trace data file itself"},
        {{"plot", "A.DAT", "-o./A.DAT"}, "the picture \"./A.DAT\" would be the trace data file itself"},
        {{"plot", "A.DAT", "--output=A.DAT"}, "the picture \"A.DAT\" would be the trace data file itself"},
        {{"plot", "A.DAT", "--output"}, "option --output needs the picture's file name"},
        {{"plot", "A.DAT", "--output="}, "the picture's file name is empty"},
        {{"plot", "A.DAT", "-oX.svg", "--output=Y.svg"}, "--output is given twice"},
        {{"plot", "OLD.PRX", "-o", "OLD.PRX"}, "the picture \"OLD.PRX\" would be the PRX file itself"},
        {{"plot", "run.prx", "--with", "A.DAT", "-o", "A.DAT"},
         "the picture \"A.DAT\" would be the trace data file itself"},
        {{"plot", "A.DAT", "--with", "C.DAT"}, "--with draws a trace data file over a PRX file"},
        {{"convert", "--output=./A.DAT", "A.DAT"}, "the PRX file \"./A.DAT\" of \"A.DAT\" would be the trace data file"},
        {{"plot", "A.svg"}, "the picture \"A.svg\" would be the trace data file itself"},
        {{"plot", "--dry-run", "A.DAT"}, "unknown option \"--dry-run\" for plot"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--version", "A.DAT"}, "--version takes no arguments"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += " " + a;
        const RunResult run = run_tracekit("", run_options(c.arguments, files));
        // Status 2 stands for a refused command line, apart from the 1 of a run in which a file
        // failed.
        EXPECT_EQ(run.exit_status, 2) << shown;
        EXPECT_EQ(run.standard_output, "") << shown;
        // rfind with position 0 can match at the start only, so this is a test for the prefix.
        EXPECT_EQ(run.standard_error.rfind("tracekit: ", 0), 0u) << shown << ": " << run.standard_error;
        EXPECT_NE(run.standard_error.find(c.said), std::string::npos) << shown << ": " << run.standard_error;
        // The first newline must be the last character, which means one line. An empty text would
        // pass this check by itself, as npos equals 0 - 1 in an unsigned size, but it fails the
        // prefix check above.
        EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << shown << ": one line";
        EXPECT_EQ(run.files, files) << shown << ": refused before any file is touched";
    }
}

// Each object is read back by Python's json module from strict UTF-8, its
// members in the order written, and shown again as ASCII JSON.
TEST(BatchConversion, JsonLinesReadByARealParser) {
    std::map<std::string, std::string> files = batch_files();
    files["T.DAT"] = ended_lines({header_lines[0], header_lines[1], " 1995 \"x\" \\y\t"}, "\r\n");
    files["caf\xE9.DAT"] = files["A.DAT"];  // a Latin-1 byte in the name
    const std::vector<std::string> arguments = {"convert", "--json", "A.DAT", "B.DAT", "MISSING.DAT",
                                                "D.DAT",   "T.DAT",  "caf\xE9.DAT"};
    struct Case {
        bool dry_run;
        const char* objects;
    };
    // Successful objects end after records; failed ones add message, line and text. Both line and
    // text are null when the file cannot be opened. For D.DAT the line is 16 but the text null, as
    // the file ended and there is no faulty line to quote. In a dry run the prx member is null and
    // the rest is the same.
    const Case cases[] = {
        {false,
         R"([["input", "A.DAT"], ["prx", "A.PRX"], ["ok", true], ["records", 1]]
[["input", "B.DAT"], ["prx", "B.PRX"], ["ok", false], ["records", 1], ["message", "E TRACE DATA ERROR!"], ["line", 21], ["text", "    3.100  120.000"]]
[["input", "MISSING.DAT"], ["prx", "MISSING.PRX"], ["ok", false], ["records", 0], ["message", "cannot open \"MISSING.DAT\": No such file or directory"], ["line", null], ["text", null]]
[["input", "D.DAT"], ["prx", "D.PRX"], ["ok", false], ["records", 0], ["message", "F2 TRACE DATA ERROR! The trace data file ends after line 16."], ["line", 16], ["text", null]]
[["input", "T.DAT"], ["prx", "T.PRX"], ["ok", false], ["records", 0], ["message", "DATE OR TIME ERROR in your f-h' data file!"], ["line", 3], ["text", " 1995 \"x\" \\y\t"]]
[["input", "caf\u00e9.DAT"], ["prx", "caf\u00e9.PRX"], ["ok", true], ["records", 1]]
)"},
        {true,
         R"([["input", "A.DAT"], ["prx", null], ["ok", true], ["records", 1]]
[["input", "B.DAT"], ["prx", null], ["ok", false], ["records", 1], ["message", "E TRACE DATA ERROR!"], ["line", 21], ["text", "    3.100  120.000"]]
[["input", "MISSING.DAT"], ["prx", null], ["ok", false], ["records", 0], ["message", "cannot open \"MISSING.DAT\": No such file or directory"], ["line", null], ["text", null]]
[["input", "D.DAT"], ["prx", null], ["ok", false], ["records", 0], ["message", "F2 TRACE DATA ERROR! The trace data file ends after line 16."], ["line", 16], ["text", null]]
[["input", "T.DAT"], ["prx", null], ["ok", false], ["records", 0], ["message", "DATE OR TIME ERROR in your f-h' data file!"], ["line", 3], ["text", " 1995 \"x\" \\y\t"]]
[["input", "caf\u00e9.DAT"], ["prx", null], ["ok", true], ["records", 1]]
)"},
    };
    // split leaves an empty piece after the final newline and [:-1] drops it; output without that
    // newline would lose its last object and fail the comparison. With list as the pairs hook an
    // object becomes a list of pairs, which keeps order and repeated names that a dict would hide.
    // The script sits in single quotes for the shell, so it can use double quotes only.
    const std::string reader =
        "python3 -c 'import json, sys\n"
        "for line in sys.stdin.buffer.read().decode(\"utf-8\").split(\"\\n\")[:-1]:\n"
        "    print(json.dumps(json.loads(line, object_pairs_hook=list)))' < ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dry_run ? "dry run" : "conversion");
        std::vector<std::string> command_line = arguments;
        // Inserted at index 1, right after the command word, since the first argument has to
        // remain convert.
        if (c.dry_run) command_line.insert(command_line.begin() + 1, "--dry-run");
        const RunResult run = run_tracekit("", run_options(command_line, files, true));
        EXPECT_EQ(run.exit_status, 1);
        // B.DAT, MISSING.DAT, D.DAT and T.DAT are the 4 of 6. With --json the file that cannot be
        // opened is reported twice: here in plain text, and as an object on standard output.
        EXPECT_EQ(run.standard_error,
                  "tracekit: MISSING.DAT: cannot open \"MISSING.DAT\": No such file or directory\n"
                  "tracekit: 4 of 6 files did not convert\n");
        const fs::path lines = run.directory / "lines.json";
        testing::write_file(lines, run.standard_output);
        std::string objects;
        EXPECT_EQ(testing::run_shell_command(reader + "'" + lines.string() + "'", objects), 0) << objects;
        EXPECT_EQ(objects, c.objects);
        // The prx member is null in a dry run, and in step with that no A.PRX may exist after it.
        EXPECT_EQ(run.files.count("A.PRX"), c.dry_run ? 0u : 1u);
    }
}

// The conversion of one file, called without the command line, writes the
// PRX file that convert writes and reports it with the object that convert
// --json shows, for files that convert, stop at an error or cannot be opened.
TEST(BatchConversion, OneFileConvertedWithoutTheCommandLine) {
    std::map<std::string, std::string> files = batch_files();
    files["T.DAT"] = ended_lines({header_lines[0], header_lines[1], " 1995 \"x\" \\y\t"}, "\r\n");
    const testing::TemporaryDirectory scratch;
    std::vector<std::string> arguments = {"convert", "--json"};
    // The files are named by their full paths, so the PRX names derived from them lie in the
    // scratch directory as well, where the direct call below can find and replace them.
    for (const auto& [name, content] : files) {
        testing::write_file(scratch.path() / name, content);
        arguments.push_back((scratch.path() / name).string());
    }
    // Added last and never written, so the loop also covers a file that cannot be opened.
    arguments.push_back((scratch.path() / "MISSING.DAT").string());
    const RunResult run = run_tracekit("", run_options(arguments, {}, true));
    EXPECT_EQ(run.exit_status, 1);
    std::istringstream lines(run.standard_output);
    // Index 2 skips convert and --json. Each remaining argument takes one line of the output, so
    // the pairing relies on the objects coming in argument order.
    for (std::size_t k = 2; k < arguments.size(); ++k) {
        const std::string& name = arguments[k];
        SCOPED_TRACE(name);
        std::string prx_name;
        ASSERT_TRUE(derive_prx_file_name(name, prx_name));
        const bool written = fs::exists(prx_name);
        // The command's PRX file is read and then removed before the direct call. Left in place,
        // it would make the checks below pass even if the call wrote nothing.
        const std::string written_prx = written ? read_file(prx_name) : std::string();
        fs::remove(prx_name);
        CoefficientsAndFieldTexts kept;
        // A new map cache and a new kept object are made for each file, so no result can lean on a
        // file converted earlier in the loop.
        const FileConversion result = convert_trace_file(name, prx_name, false, ProgramSettings{TRACEKIT_URSI_TEST_DIR, ""},
                                                         std::make_shared<Fof2MapCache>(), kept);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(conversion_json(name, prx_name, false, result), line);
        // An input that fails in its data leaves a PRX file and one that cannot be opened leaves
        // none; both ways of converting must agree on this.
        EXPECT_EQ(fs::exists(prx_name), written);
        if (written) {
            // Compared inside EXPECT_TRUE, so a mismatch reports a failure without printing both
            // PRX files.
            EXPECT_TRUE(read_file(prx_name) == written_prx);
        }
    }
}

// convert and plot name each month whose map is found nowhere once per run on
// standard error; the dialogue stays silent.
TEST(BatchConversion, MissingMapsNamedOncePerMonth) {
    // The example ionogram with its first line replaced by one whose month is 5. The rest of the
    // block is unchanged, so the month decides which map is looked for.
    std::vector<std::string> may_block = example_block;
    may_block[0] = " 1995    5   15   12    0    0";
    // MJ.DAT holds May, June and May again, and J.DAT and J2.DAT hold June, so both months recur
    // within the run and a notice given per ionogram or per file would show up as a repeated line.
    std::map<std::string, std::string> files = {
        {"J.DAT", ended_lines(example_file_lines, "\r\n")},
        {"MJ.DAT", ended_lines(joined(joined(joined(header_lines, may_block), example_block), may_block), "\r\n")},
        {"J2.DAT", ended_lines(example_file_lines, "\r\n")},
        {"A.TXT", "not a directory\r\n"},
    };
    // The number in the file name is the month plus 10: 16 for June, 15 for May. Both the
    // upper-case and the lower-case name are given, as either may be the one on disk.
    const std::string june = "tracekit: no URSI map for June (URSI16.ASC, ursi16.asc): foF2 is not predicted\n";
    const std::string may = "tracekit: no URSI map for May (URSI15.ASC, ursi15.asc): foF2 is not predicted\n";
    const std::vector<std::string> convert = {"convert", "J.DAT", "MJ.DAT", "J2.DAT"};
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // empty: the dialogue's OPTION 1 on MJ.DAT
        std::string map_directory;           // TRACEKIT_URSI_DIR, unset when empty
        bool june_map_here;                  // URSI16.ASC in the working directory
        std::string said;
    };
    // Notices come in the order in which the months are first met: J.DAT first gives June then
    // May, while MJ.DAT first gives May then June. A directory that does not exist is named once,
    // before the months, and a plain file in its place is treated alike.
    const Case cases[] = {
        {"no maps", convert, "", false, june + may},
        {"all maps", convert, TRACEKIT_URSI_TEST_DIR, false, ""},
        {"June's map only", convert, "", true, may},
        {"a dry run", {"convert", "--dry-run", "MJ.DAT", "J.DAT"}, "", false, may + june},
        {"a plot", {"plot", "MJ.DAT"}, "", true, may},
        {"a directory that is not there", convert, "/nonexistent/ursi", false,
         "tracekit: TRACEKIT_URSI_DIR names no directory: \"/nonexistent/ursi\"\n" + june + may},
        {"a file in place of the directory", {"plot", "J.DAT"}, "A.TXT", false,
         "tracekit: TRACEKIT_URSI_DIR names no directory: \"A.TXT\"\n" + june},
        {"the dialogue", {}, "/nonexistent/ursi", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> here = files;
        if (c.june_map_here) here["URSI16.ASC"] = read_file(fs::path(TRACEKIT_URSI_TEST_DIR) / "URSI16.ASC");
        RunOptions options = run_options(c.arguments, here);
        if (!c.map_directory.empty()) options.environment["TRACEKIT_URSI_DIR"] = c.map_directory;
        // Standard input is filled for the dialogue case alone; the commands get an empty one.
        const RunResult run = run_tracekit(c.arguments.empty() ? ended_lines({"1", "MJ.DAT"}, "\n") : "", options);
        // A month without a map is no failure: its ionograms still convert or are drawn, and the
        // status stays 0.
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.standard_error, c.said);
    }
}

TEST(BatchConversion, MalformedCoefficientMapEndsTheRun) {
    std::map<std::string, std::string> files = batch_files();
    // The example ionogram is from June, so A.DAT asks for this map. Unlike an absent map, which
    // costs a notice, one that is there but cannot be read whole must stop the run: no result
    // lines, status 1 and the map's name in the error.
    files["URSI16.ASC"] = " 1.00000000E+00\r\n";  // June's map, cut after one value
    const RunResult run = run_tracekit("", run_options({"convert", "A.DAT", "C.DAT"}, files));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error.rfind("tracekit: ", 0), 0u) << run.standard_error;
    EXPECT_NE(run.standard_error.find("URSI16.ASC"), std::string::npos) << run.standard_error;
    EXPECT_EQ(run.files.count("C.PRX"), 0u) << "the run ended at the first file";
}

TEST(BatchConversion, HelpAndVersion) {
    const RunResult version = run_tracekit("", run_options({"--version"}));
    EXPECT_EQ(version.standard_output, std::string("tracekit ") + TRACEKIT_VERSION + "\n");
    EXPECT_EQ(version.exit_status, 0);
    // The first element spells out its type because the type of the list is deduced from it; the
    // plain braces after it could not settle it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"convert", "--help"}, {"plot", "-h"}}) {
        const RunResult help = run_tracekit("", run_options(arguments));
        EXPECT_EQ(help.exit_status, 0) << arguments.back();
        EXPECT_EQ(help.standard_error, "");
        for (const char* part : {"tracekit convert FILE...", "tracekit convert --dry-run FILE...",
                                 "tracekit plot FILE [-o OUT.svg]", "tracekit --version", "OPTION 0", "OPTION 1",
                                 "URSI11.ASC", "TRACEKIT_URSI_DIR"}) {
            EXPECT_NE(help.standard_output.find(part), std::string::npos) << part;
        }
    }
}

// The lines of a text that begin with `prefix`.
std::vector<std::string> lines_beginning(const std::string& text, const std::string& prefix) {
    // getline drops the newlines, so the lines returned can be compared directly, and a last line
    // without a newline is still found. The order of the text is kept.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// tracekit help shows the whole help, tracekit help COMMAND the command's
// summary lines, its entry and its options, and nothing of the others.
TEST(BatchConversion, HelpOfEachCommand) {
    // The whole help is the reference for what follows: the summary lines of each command are
    // compared with the ones found here, not with a copy in the test.
    const RunResult whole = run_tracekit("", run_options({"--help"}));
    for (const char* part : {"  tracekit check --json FILE.PRX...", "  tracekit show --json FILE.PRX",
                             "  tracekit help [COMMAND]"}) {
        EXPECT_NE(whole.standard_output.find(part), std::string::npos) << part;
    }
    const RunResult help = run_tracekit("", run_options({"help"}));
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.standard_output, whole.standard_output);

    struct Case {
        const char* command;
        std::vector<std::string> options;  // that its part lists
        std::vector<std::string> not_options;
    };
    const Case cases[] = {
        {"convert", {"--dry-run", "--json", "--jobs", "--output", "--output-dir", "--help", "ends the options"},
         {"--with", "--own-axes", "--version"}},
        {"plot", {"--output", "--with", "--own-axes", "--help"}, {"--json", "--dry-run", "--jobs"}},
        {"check", {"--json", "--help"}, {"--dry-run", "--output", "--with"}},
        {"show", {"--json", "--help"}, {"--dry-run", "--jobs", "--own-axes"}},
        // help takes no FILE, so no -- that ends the options before one.
        {"help", {"--help"}, {"--json", "--output", "ends the options"}},
    };
    const std::vector<std::string> commands = {"convert", "plot", "check", "show", "help"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const RunResult part = run_tracekit("", run_options({"help", c.command}));
        EXPECT_EQ(part.exit_status, 0);
        EXPECT_EQ(part.standard_error, "");
        const std::string& text = part.standard_output;
        for (const std::string& command : commands) {
            // The space at the end closes the command's name, so a longer name that starts the
            // same way does not match. With tracekit in front it marks a summary line; two spaces
            // and the command alone, as used below, mark its entry.
            const std::string summary = std::string("  tracekit ") + command + " ";
            const std::vector<std::string> lines = lines_beginning(text, summary);
            if (command == c.command) {
                EXPECT_EQ(lines, lines_beginning(whole.standard_output, summary));
                EXPECT_FALSE(lines.empty());
                EXPECT_EQ(lines_beginning(text, "  " + command + " ").size(), 1u) << "its entry";
            } else {
                // Both the summary lines and the entry of the four other commands must be absent,
                // or the part would show more than was asked for.
                EXPECT_TRUE(lines.empty()) << command;
                EXPECT_TRUE(lines_beginning(text, "  " + command + " ").empty()) << command;
            }
        }
        // If the heading is not found, find gives npos, which substr would reject with an
        // exception. The smaller of npos and the size yields an empty text instead, and the
        // options looked for next are then reported as not found. Cutting at the heading also
        // keeps option names in the summary lines from counting.
        const std::string options = text.substr(std::min(text.find("\nOptions:\n"), text.size()));
        for (const std::string& option : c.options) EXPECT_NE(options.find(option), std::string::npos) << option;
        for (const std::string& option : c.not_options) EXPECT_EQ(options.find(option), std::string::npos) << option;
    }

    struct Refused {
        std::vector<std::string> arguments;
        const char* said;
    };
    const Refused refused[] = {
        {{"help", "scribble"}, "tracekit: unknown command \"scribble\" (tracekit --help shows the usage)\n"},
        {{"help", "convert", "plot"}, "tracekit: help shows one command, not 2 (tracekit --help shows the usage)\n"},
    };
    // These errors are compared whole, including the hint to --help, and carry the same status 2
    // as the other refused command lines.
    for (const Refused& r : refused) {
        const RunResult run = run_tracekit("", run_options(r.arguments));
        EXPECT_EQ(run.exit_status, 2) << r.said;
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, r.said);
    }
}

// The cases that need more than plain files: links, directories and a full disk.
class BatchFilesOnDisk : public ::testing::Test {
protected:
    // Run before each test on a new fixture object, so a test starts with A.DAT alone and may
    // leave links or directories behind.
    void SetUp() override {
        testing::write_file(directory / "A.DAT", ended_lines(example_file_lines, "\r\n"));
    }
    std::string path(const char* name) const { return (directory / name).string(); }
    // Must be declared before directory: members are initialised in the order of declaration, and
    // directory is taken from scratch.path().
    testing::TemporaryDirectory scratch;
    fs::path directory = scratch.path();
};

TEST_F(BatchFilesOnDisk, PrxFileThatIsTheInputIsRefused) {
    // A link to it, and another name of the same file.
    fs::create_symlink(directory / "A.DAT", directory / "A.PRX");
    // The link leads to A.DAT, so writing A.PRX would overwrite the input. remove then deletes the
    // link and not its target, which the hard link below still needs.
    EXPECT_THROW(prx_file_names({path("A.DAT")}), UsageError);
    fs::remove(directory / "A.PRX");
    fs::create_hard_link(directory / "A.DAT", directory / "A.PRX");
    // A hard link has no target to follow, and its path resolves to A.PRX itself. Comparing
    // resolved paths would miss it; the two names have to be recognised as one file.
    EXPECT_THROW(prx_file_names({path("A.DAT")}), UsageError);
    fs::remove(directory / "A.PRX");
    // The same file named twice writes the same PRX file twice: allowed,
    // under the name it was given first, whatever the spelling.
    fs::create_directory_symlink(directory, directory / "LINK");
    // LINK leads back to the directory it lies in, so the third name reaches the same A.DAT. Two
    // different inputs with one PRX name are refused, but here all three are one file, and each
    // gets the PRX name derived from the first spelling.
    EXPECT_EQ(prx_file_names({path("A.DAT"), (directory / "." / "A.DAT").string(), path("LINK/A.DAT")}),
              (std::vector<std::string>{path("A.PRX"), path("A.PRX"), path("A.PRX")}));
}

// One file named in three spellings converts three times on every thread
// count: the writers of its PRX file take their turns.
TEST(BatchConversion, OneFileInSeveralSpellingsConvertsOnEveryThreadCount) {
    const std::string input = ended_lines(example_file_lines, "\r\n");
    // A single plain conversion supplies the PRX content that the runs with three spellings must
    // reproduce.
    const RunResult one = run_tracekit("", run_options({"convert", "A.DAT"}, {{"A.DAT", input}}, true));
    ASSERT_EQ(one.exit_status, 0) << one.standard_error;
    // One thread converts the three names in turn; with three, all of them can be at work on A.PRX
    // at once. Whether they overlap depends on timing, hence the repeated rounds.
    for (const char* threads : {"1", "3"}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string("-j ") + threads + ", round " + std::to_string(round));
            RunOptions options =
                run_options({"convert", "-j", threads, "A.DAT", "./A.DAT", "LINK/A.DAT"}, {{"A.DAT", input}}, true);
            // The target is relative, so LINK means the run's own working directory and LINK/A.DAT
            // the same file as A.DAT.
            options.links_before["LINK"] = ".";
            const RunResult run = run_tracekit("", options);
            EXPECT_EQ(run.exit_status, 0) << run.standard_error;
            EXPECT_EQ(run.standard_error, "");
            // Each line begins with the spelling that was given but names the one shared A.PRX,
            // and the lines keep the order of the arguments on either thread count.
            EXPECT_EQ(run.standard_output,
                      "A.DAT: 1 record written to A.PRX\n./A.DAT: 1 record written to A.PRX\n"
                      "LINK/A.DAT: 1 record written to A.PRX\n");
            // Lines from two writers mixed together, or records written three times over, would
            // differ from the single conversion. An absent file is compared as an empty text, so
            // at() does not throw.
            EXPECT_EQ(run.files.count("A.PRX") ? run.files.at("A.PRX") : "", one.files.at("A.PRX"));
        }
    }
}

TEST_F(BatchFilesOnDisk, PrxFileThatCannotBeOpenedOrWritten) {
    // Each failure goes to standard error with the program's name; standard
    // output has no line for the file.
    enum class Prx { absent, directory, full_disk };
    struct Case {
        const char* name;
        std::string input;
        Prx prx;
        std::string said;
    };
    const Case cases[] = {
        {"the PRX file is a directory", path("A.DAT"), Prx::directory,
         path("A.DAT") + ": cannot open \"" + path("A.PRX") + "\": Is a directory"},
        {"the disk is full", path("A.DAT"), Prx::full_disk,
         path("A.DAT") + ": cannot write to \"" + path("A.PRX") + "\": No space left on device"},
        {"the input is a directory", directory.string(), Prx::absent,
         directory.string() + ": cannot open \"" + directory.string() + "\": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before put there, an empty directory or a link; when nothing is
        // there, remove does nothing and does not throw.
        fs::remove(directory / "A.PRX");
        if (c.prx == Prx::directory) fs::create_directory(directory / "A.PRX");
        // On Linux /dev/full can be opened, but writes to it fail with "No space left on device".
        // This reaches the failure of the write, while the directory case fails already at
        // opening.
        if (c.prx == Prx::full_disk) fs::create_symlink("/dev/full", directory / "A.PRX");
        std::ostringstream out;
        std::ostringstream err;
        // Called directly with string streams in place of the program's own, so both texts can be
        // compared whole and the return value, 1, takes the place of the exit status.
        EXPECT_EQ(convert_trace_files({c.input}, ConvertOptions{}, out, err, ProgramSettings{TRACEKIT_URSI_TEST_DIR, ""}),
                  1);
        EXPECT_EQ(out.str(), "");
        // Exactly one line: with a single input there is no closing count of the files that did
        // not convert, as there is in the runs with several files above.
        EXPECT_EQ(err.str(), "tracekit: " + c.said + "\n");
    }
}

}  // namespace
}  // namespace tracekit
