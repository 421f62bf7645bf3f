// check of a trace data file: OPTION 1's fatal error and the lint's warnings of lines that look like slips.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/shell_command.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::joined;
using testing::run_options;
using testing::run_tracekit;
using testing::RunResult;

// The example file with some of its lines replaced (by number, from 1) or
// taken out (an empty text), and further lines after it.
std::string example_with(const std::map<int, std::string>& replaced, const std::vector<std::string>& after = {}) {
    const std::vector<std::string> example =
        joined(testing::example_header_lines, testing::example_ionogram_lines);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < example.size(); ++k) {
        // Keys are line numbers of the untouched example, not of the result: once a line is taken
        // out, those after it move up by one. {{17, ""}} gives a file of 16 lines.
        const auto found = replaced.find(static_cast<int>(k) + 1);
        if (found == replaced.end()) {
            lines.push_back(example[k]);
        } else if (!found->second.empty()) {
            // A blank line cannot take another's place, as the empty text already means removal;
            // blank lines come in through `after`.
            lines.push_back(found->second);
        }
    }
    return ended_lines(joined(lines, after), "\r\n");
}

// The example ionogram at another hour, with its first line the time line.
std::vector<std::string> ionogram_at(const std::string& hour) {
    std::vector<std::string> lines = testing::example_ionogram_lines;
    lines[0] = " 1995    6   15   " + hour + "    0    0";
    return lines;
}

// Each slip, its warnings as check shows them, and the lines after them;
// the clean file has none. Warnings never change the exit status: only
// OPTION 1's fatal error does.
TEST(TraceLint, EachSlipIsNamedWithItsLine) {
    struct Case {
        const char* what;
        std::string file;
        // Only the first expected line goes without its "F.DAT: ", since the test puts one in
        // front of the whole text; later lines have to carry their own.
        std::string output;  // after "F.DAT: "
        int status;
    };
    const Case cases[] = {
        {"a clean file", example_with({}), "1 ionogram, no warnings\n", 0},
        {"a comma inside a number", example_with({{6, "    2,000 108.000"}}),
         "line 6: warning: a comma between digits separates two values: \"    2,000 108.000\"\n"
         "F.DAT: line 6: warning: a height of 0 km: \"    2,000 108.000\"\n"
         "F.DAT: 1 ionogram, 2 warnings\n",
         0},
        {"a height on the next line", example_with({{6, "    2.000"}}),
         "line 6: warning: the height of the point stands on line 7: \"    2.000\"\n"
         "F.DAT: line 7: warning: 2 values on the line, of which the height of the point on line 6 takes the "
         "first: \"    2.950  130.000\"\n"
         "F.DAT: line 7: warning: a height of 2.950 km, outside 50 to 1000 km: \"    2.950  130.000\"\n"
         "F.DAT: 1 ionogram, 3 warnings\n",
         0},
        {"a letter O in a number ends the trace, and OPTION 1 blames the next line",
         example_with({{6, "    2.000  1O8.000"}}),
         "line 6: warning: the line ends the E trace, and it is no end line (END): \"    2.000  1O8.000\"\n"
         "F.DAT: line 7: warning: 2 values on the line, of which the critical frequency takes the first: "
         "\"    2.950  130.000\"\n"
         "F.DAT: foF1 DATA ERROR OR foF1 <= foE! Line 7 of the trace data file:     2.950  130.000\n"
         "F.DAT: 0 ionograms before its data error, 2 warnings\n",
         1},
        {"another word ends a trace", example_with({{8, "   STOP"}}),
         "line 8: warning: the line ends the E trace, and it is no end line (END): \"   STOP\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"end in lower case and blanks around END are end lines",
         example_with({{8, "end"}, {12, "\tEND  "}}), "1 ionogram, no warnings\n", 0},
        {"a frequency without its height", example_with({{7, "    2.950"}}),
         "line 7: warning: a frequency without its height: the E trace ends at line 8: \"    2.950\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"more values than a point takes", example_with({{11, "    4.200  210.000  5"}}),
         "line 11: warning: 3 values on the line, of which the point takes the first 2: \"    4.200  210.000  5\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"more values than a critical frequency takes", example_with({{9, "    4.200  4.5"}}),
         "line 9: warning: 2 values on the line, of which the critical frequency takes the first: "
         "\"    4.200  4.5\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"heights of 0 km and below 50 km", example_with({{11, "    4.200    0.000"}, {14, "    4.300   30.000"}}),
         "line 11: warning: a height of 0 km: \"    4.200    0.000\"\n"
         "F.DAT: line 14: warning: a height of 30.000 km, outside 50 to 1000 km: \"    4.300   30.000\"\n"
         "F.DAT: 1 ionogram, 2 warnings\n",
         0},
        {"times that go back and repeat", example_with({}, joined(ionogram_at("11"), ionogram_at("11"))),
         "line 18: warning: earlier than the ionogram before it, at line 3: \" 1995    6   15   11    0    0\"\n"
         "F.DAT: line 33: warning: the time of the ionogram at line 18 again: \" 1995    6   15   11    0    0\"\n"
         "F.DAT: 3 ionograms, 2 warnings\n",
         0},
        {"station values outside the dialogue's ranges",
         example_with({{2, "  -30.500  -75.000    1.400  -90.000  300.000"}}),
         "line 2: warning: the longitude -75.000 lies outside what the dialogue takes (0 to 359.999 degrees "
         "east); its eastern equivalent is 285.000: \"  -30.500  -75.000    1.400  -90.000  300.000\"\n"
         "F.DAT: line 2: warning: the dip angle -90.000 lies outside what the dialogue takes (of a magnitude "
         "below 90): \"  -30.500  -75.000    1.400  -90.000  300.000\"\n"
         "F.DAT: line 2: warning: the sunspot number 300.000 lies outside what the dialogue takes (0 to 250): "
         "\"  -30.500  -75.000    1.400  -90.000  300.000\"\n"
         "F.DAT: 1 ionogram, 3 warnings\n",
         0},
        {"a byte order mark before the station name", "\xEF\xBB\xBF" + example_with({}),
         "line 1: warning: the line begins with a byte order mark (EF BB BF), which becomes part of the station "
         "name: \"\xEF\xBB\xBFTEST STATION\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"ionograms after a blank line, which ends the data", example_with({}, joined({""}, ionogram_at("13"))),
         "line 18: warning: the data end at this line (a blank line, or a time of year 0), and the 15 lines after "
         "it are never converted: \"\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"a line after an all-zero time line", example_with({}, {"    0    0    0    0    0    0", "x"}),
         "line 18: warning: the data end at this line (a blank line, or a time of year 0), and the line after it "
         "is never converted: \"    0    0    0    0    0    0\"\n"
         "F.DAT: 1 ionogram, 1 warning\n",
         0},
        {"end markers alone after the last ionogram", example_with({}, {"", "    0    0    0    0    0    0", ""}),
         "1 ionogram, no warnings\n", 0},
        {"nothing after the line OPTION 1 stops at", example_with({{11, "    9.000  210.000"}, {14, "2,5 1"}}),
         "F1 TRACE DATA ERROR! Line 11 of the trace data file:     9.000  210.000\n"
         "F.DAT: 0 ionograms before its data error, no warnings\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = run_tracekit("", run_options({"check", "F.DAT"}, {{"F.DAT", c.file}}));
        // The whole output is compared, so a warning too many, or the warnings in another order,
        // fails the case just as a missing one does.
        EXPECT_EQ(run.standard_output, "F.DAT: " + c.output);
        EXPECT_EQ(run.standard_error, "");
        EXPECT_EQ(run.exit_status, c.status);
        // The one file left is F.DAT itself; a second would mean that the check had made a PRX
        // file as a conversion does.
        EXPECT_EQ(run.files.size(), 1u) << "check writes nothing";
    }
}

// check --json: the warnings with "severity": "warning", OPTION 1's error
// with "severity": "error", read by a real JSON parser.
TEST(TraceLint, JsonObjectsHoldEveryProblemWithItsSeverity) {
    // One file for each outcome: F.DAT has warnings and an error, G.DAT warnings alone, E.DAT an
    // error alone. The map sorts by name, but the objects are expected in the order of the
    // command's arguments.
    const std::map<std::string, std::string> files = {
        {"F.DAT", example_with({{6, "    2.000  1O8.000"}})},
        {"G.DAT", example_with({{6, "    2,000 108.000"}})},
        {"E.DAT", example_with({{17, ""}})},  // ends inside the F2 trace
    };
    const RunResult run = run_tracekit("", run_options({"check", "--json", "F.DAT", "G.DAT", "E.DAT"}, files));
    // G.DAT passes, yet the status is 1: one failing file is enough. F.DAT fails first, and the
    // files after it are still checked.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_error, "");
    const testing::TemporaryDirectory scratch;
    const fs::path lines = scratch.path() / "lines.json";
    testing::write_file(lines, run.standard_output);
    std::string output;
    // Each line is parsed on its own, so an object spread over several lines would make json.loads
    // fail. The script stands in single quotes for the shell and therefore holds double quotes
    // alone; the path, quoted the same way, must hold no single quote. A status other than 0 ends
    // the test here and shows the collected output.
    ASSERT_EQ(testing::run_shell_command("python3 -c 'import json, sys\n"
                                         "for line in sys.stdin:\n"
                                         "    o = json.loads(line)\n"
                                         "    print(o[\"input\"], o[\"ok\"], o[\"ionograms\"], "
                                         "[(p[\"line\"], p[\"severity\"], p[\"message\"], p[\"text\"]) "
                                         "for p in o[\"problems\"]])' < '" +
                                             lines.string() + "'",
                                         output),
              0)
        << output;
    EXPECT_EQ(output,
              "F.DAT False 0 [(6, 'warning', 'the line ends the E trace, and it is no end line (END)', "
              "'    2.000  1O8.000'), (7, 'warning', '2 values on the line, of which the critical frequency takes the "
              "first', '    2.950  130.000'), (7, 'error', 'foF1 DATA ERROR OR foF1 <= foE!', '    2.950  130.000')]\n"
              "G.DAT True 1 [(6, 'warning', 'a comma between digits separates two values', '    2,000 108.000'), "
              "(6, 'warning', 'a height of 0 km', '    2,000 108.000')]\n"
              "E.DAT False 0 [(16, 'error', 'F2 TRACE DATA ERROR! The trace data file ends after line 16.', "
              "None)]\n");
}

// A file that cannot be read to its end still counts the ionograms checked
// before the line that cannot be read.
TEST(TraceLint, AReadFailureKeepsTheCountOfIonogramsBeforeIt) {
    const std::string file = example_with({}, joined(ionogram_at("13"), {std::string(2 * 1048576, '9')}));
    const RunResult run = run_tracekit("", run_options({"check", "--json", "LONG.DAT"}, {{"LONG.DAT", file}}));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.standard_output.find("\"ok\": false, \"ionograms\": 2, "), std::string::npos) << run.standard_output;
    EXPECT_NE(run.standard_error.find("LONG.DAT"), std::string::npos) << run.standard_error;
}

// A trace data file is told from a PRX file by its content, whatever its
// name, and read once from standard input.
TEST(TraceLint, TraceDataFilesByContentAndFromStandardInput) {
    const std::string file = example_with({{6, "    2,000 108.000"}});
    const std::string comma = ": line 6: warning: a comma between digits separates two values: \"    2,000 108.000\"\n";
    const RunResult named = run_tracekit("", run_options({"check", "TRACES.TXT"}, {{"TRACES.TXT", file}}));
    // rfind with position 0 can match only at the start, so a result of 0 means that the output
    // begins with this text.
    EXPECT_EQ(named.standard_output.rfind("TRACES.TXT" + comma, 0), 0u) << named.standard_output;
    EXPECT_EQ(named.exit_status, 0);
    const RunResult piped = run_tracekit(file, run_options({"check", "-"}));
    EXPECT_EQ(piped.standard_output.rfind("standard input" + comma, 0), 0u) << piped.standard_output;
    EXPECT_NE(piped.standard_output.find("standard input: 1 ionogram, 2 warnings\n"), std::string::npos);
    EXPECT_EQ(piped.exit_status, 0);
}

}  // namespace
}  // namespace tracekit
