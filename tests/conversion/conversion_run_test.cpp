// OPTION 1 end to end: the built tracekit converting trace data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/trace_conversion.hpp"
#include "formats/number_layout.hpp"
#include "models/prediction.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::joined;
using testing::run_tracekit;

// Output is compared from the end of this prompt on, so the opening dialogue before it has no part
// in the expected texts.
const std::string name_prompt = "ENTER your f-h' data file PATH+NAME: ";

// What the run showed after the file name was answered.
std::string shown_after_name(const testing::RunResult& run) {
    const std::size_t at = run.standard_output.find(name_prompt);
    // Without this return, npos plus the prompt's length would wrap round to a small position and
    // cut out some other text. The note makes the comparison fail with the whole output in view.
    if (at == std::string::npos) return "(no name prompt) " + run.standard_output;
    return run.standard_output.substr(at + name_prompt.size());
}

// The PRX file the run left, or a note that there is none.
std::string prx_file_of(const testing::RunResult& run) {
    const auto found = run.files.find("ION1.PRX");
    // The note keeps a missing file apart from an empty one, which gives "".
    return found == run.files.end() ? std::string("(no ION1.PRX)") : found->second;
}

std::string success_end(const std::string& prx_name, const std::string& trace_name) {
    return "\nThe PRX file \"" + prx_name + "\" has been created\naccording to your trace data file \"" +
           trace_name + "\".\n\n";
}

const std::vector<std::string>& header_lines = testing::example_header_lines;

// The ionogram of the example trace data file: lines 3 to 17 of its file.
const std::vector<std::string>& example_block = testing::example_ionogram_lines;

TEST(ConversionRun, ExampleRecordEndToEnd) {
    const std::vector<std::string> trace_lines = {
        "EXAMPLE STATION",
        "  -30.500   25.000    1.400  -60.000  100.000",
        " 1995    3   21   12   30    0",
        "    3.200", "    1.500  110.000", "    2.000  112.000", "    2.500  115.000", "    3.000  120.000", "   END",
        "   99.000", "   END",
        "    6.000", "    3.400  230.000", "    3.450  232.000", "    3.600  235.000", "    4.000  245.000",
        "    5.000  280.000", "    5.500  320.000", "   END",
    };
    testing::RunOptions options;
    options.with_ursi_maps = true;
    options.files_before["ION1.DAT"] = ended_lines(trace_lines, "\r\n");
    const testing::RunResult run = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(shown_after_name(run), "\n1995    3   21   12   30    0\n" + success_end("ION1.PRX", "ION1.DAT"));

    // The predictions come from the models for this station and time.
    Fof2CoefficientStore store;
    store.primary_directory = TRACEKIT_URSI_TEST_DIR;
    PredictionSet predictions;
    // Calls the models directly with the station's latitude and longitude, the sunspot number 100
    // from the constants line and day 80 of the year: 31 + 28 + 21 for 21 March 1995. These
    // arguments must follow the trace lines above, or the predicted values in the expected record
    // differ from the run's.
    predict_critical_frequencies(-30.5f, 25.0f, 1995, 80, 12, 30, 0, 100.0f, store, predictions);
    EXPECT_GT(predictions.predicted_foe, 2.0f);
    EXPECT_LT(predictions.predicted_foe, 5.0f);
    // no_predicted_fof1 is a marker and not a frequency, so the range checks would mean nothing
    // for it; it is still formatted below and goes into the expected record.
    if (predictions.predicted_fof1 != no_predicted_fof1) {
        EXPECT_GT(predictions.predicted_fof1, predictions.predicted_foe);
        EXPECT_LT(predictions.predicted_fof1, 10.0f);
    }
    const std::string foe = format_fixed(predictions.predicted_foe, 8, 3);
    const std::string fof1 = format_fixed(predictions.predicted_fof1, 8, 3);

    const std::vector<std::string> record = testing::example_prx_record_lines(foe, fof1);
    ASSERT_EQ(run.files.count("ION1.PRX"), 1u);
    EXPECT_EQ(run.files.at("ION1.PRX"), ended_lines(record, "\r\n"));
}

TEST(ConversionRun, WhatTheEntryDialogueWritesConverts) {
    // The example ionogram, then one with an E point at foE = 2.1, which the
    // snapping puts one unit in the last place above foE.
    testing::RunOptions entry_options;
    entry_options.with_ursi_maps = true;
    // The answers follow the dialogue: file name, station name and constants, then for each
    // ionogram its time and, layer by layer, the critical frequency and its points. A point at the
    // critical frequency closes the layer: after "2.95 130" comes 4.2, the next critical
    // frequency, with no END between. 99 says that there is no F1 layer, "y" asks for another
    // ionogram and "N" ends the entry.
    const testing::RunResult entry = run_tracekit(
        ended_lines({"0", "ION1.DAT", "TEST STATION", "-30.5", "25.0", "1.4", "-60.0", "100",
                     "1995,6,15,12,0,0", "2.95", "1.5 105", "2.0 108", "2.95 130", "4.2", "3.0 180", "4.2 210",
                     "7.5", "4.3 215", "6.0 250", "7.5 350", "y",
                     "1995,6,15,13,0,0", "2.1", "1.05 100", "2.1 110", "99", "5.0", "3.0 200", "5.0 250", "N"}, "\n"),
        entry_options);
    ASSERT_EQ(entry.exit_status, 0) << entry.standard_error;
    ASSERT_EQ(entry.files.count("ION1.DAT"), 1u);

    testing::RunOptions options;
    options.with_ursi_maps = true;
    // The bytes go in just as the dialogue wrote them, so this also checks that OPTION 1 reads the
    // columns and line ends which OPTION 0 writes.
    options.files_before["ION1.DAT"] = entry.files.at("ION1.DAT");
    const testing::RunResult conversion = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), options);
    EXPECT_EQ(conversion.exit_status, 0);
    EXPECT_EQ(conversion.standard_error, "");
    EXPECT_EQ(shown_after_name(conversion), "\n1995    6   15   12    0    0\n\n1995    6   15   13    0    0\n" +
                                                success_end("ION1.PRX", "ION1.DAT"));
    const std::string prx = prx_file_of(conversion);
    int records = 0;
    // Each record is taken to hold this text once. The search goes on from at + 1, so the loop
    // moves past each match and stops at npos.
    for (std::size_t at = prx.find("  5  1 55 31"); at != std::string::npos; at = prx.find("  5  1 55 31", at + 1)) {
        ++records;
    }
    EXPECT_EQ(records, 2);
}

// The PRX records of a trace data file, as the conversion builds them.
std::string records_of(const std::vector<std::string>& trace_lines) {
    std::istringstream trace_file(ended_lines(trace_lines, "\r\n"));
    std::ostringstream prx_file;
    RunRecords records;
    // A directory that is not expected to exist, so these records are built without coefficient
    // maps. The runs they are compared with must go without maps as well, which is why
    // FatalDataErrors does not set with_ursi_maps.
    records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
    const ConversionOutcome outcome = convert_trace_stream(trace_file, &prx_file, records);
    EXPECT_FALSE(outcome.fault);
    return prx_file.str();
}

// The example block with the lines from `first` (index) on replaced by `lines`
// and `removed` lines dropped there.
std::vector<std::string> example_with(std::size_t first, std::size_t removed, const std::vector<std::string>& lines) {
    std::vector<std::string> block = example_block;
    // Erased before the insertion, both at the same index, so the new lines take the old ones'
    // place even when their number differs. first + removed must not exceed the block's 15 lines.
    // example_with(6, 5, ...) takes out foF1, its two points, their END and foF2.
    block.erase(block.begin() + static_cast<long>(first), block.begin() + static_cast<long>(first + removed));
    block.insert(block.begin() + static_cast<long>(first), lines.begin(), lines.end());
    return block;
}

std::vector<std::string> example_cut(std::size_t kept) {
    // kept may be at most 15: example_cut(4) leaves the time, foE and two E points, so the file
    // ends inside the E trace.
    return std::vector<std::string>(example_block.begin(), example_block.begin() + static_cast<long>(kept));
}

// A block whose only layer is F2, with these point lines under foF2.
std::vector<std::string> f2_block(const std::string& fof2, const std::vector<std::string>& points) {
    std::vector<std::string> block = {" 1995    6   15   12    0    0", "   99.000", "   END", "   99.000", "   END", fof2};
    block.insert(block.end(), points.begin(), points.end());
    block.push_back("   END");
    return block;
}

std::vector<std::string> many_points(int count, int first_thousandths, int step_thousandths) {
    std::vector<std::string> points;
    for (int k = 0; k < count; ++k) {
        // Counted in whole thousandths so that no rounding creeps in; the digits are then picked
        // one by one, which keeps the zeros after the point: 5005 becomes "5.005". The values must
        // not be negative.
        const int f = first_thousandths + k * step_thousandths;
        points.push_back(std::to_string(f / 1000) + "." + std::to_string(f % 1000 / 100) +
                         std::to_string(f % 100 / 10) + std::to_string(f % 10) + " 300");
    }
    return points;
}

TEST(ConversionRun, FatalDataErrors) {
    // Two good ionograms (lines 1 to 32), then the faulty one from line 33.
    const std::vector<std::string> good = joined(joined(header_lines, example_block), example_block);
    const std::string good_records = records_of(good);
    const std::string good_echoes = "\n1995    6   15   12    0    0\n\n1995    6   15   12    0    0\n";
    struct Case {
        const char* name;
        std::vector<std::string> block;
        // False when the time line cannot be read, as there is then no time to show; month 13 can
        // be read and is refused only after it was shown.
        bool echoed;          // the faulty ionogram's time was shown
        const char* message;  // as shown
        int line;             // the line named; 0: the file's end after its last line
    };
    const char* date_error = "DATE OR TIME ERROR in your f-h' data file!";
    const char* foe_error = "foE DATA ERROR OR foE IS TOO SMALL!";
    const char* e_error = "E TRACE DATA ERROR!";
    const char* fof1_error = "foF1 DATA ERROR OR foF1 <= foE!";
    const char* f1_error = "F1 TRACE DATA ERROR!";
    const char* fof2_error = "foF2 DATA ERROR OR foF2 <= foE OR foF2 <= foF1!";
    const char* f2_error = "F2 TRACE DATA ERROR!";
    // A point over two lines is named by its first, 36, while foE 0.299 and the F2 grid are blamed
    // on the critical frequency's line, 34 and 38. The long point lists end exactly at the
    // critical frequency, 4.900 + 50 * 0.100 = 9.900 and 5.000 + 200 * 0.100 = 25.000, so their
    // number is their one fault; the first point too many, the 51st or the 201st, is named. 1.510
    // as written lies above the 1.500 before it; the two become equal only by snapping.
    const Case cases[] = {
        {"time line unreadable", example_with(0, 1, {" 1995    x   15   12    0    0"}), false, date_error, 33},
        {"time field beyond 16 bits", example_with(0, 1, {"99999    6   15   12    0    0"}), false, date_error, 33},
        {"month 13", example_with(0, 1, {" 1995   13   15   12    0    0"}), true, date_error, 33},
        {"29 February 1995", example_with(0, 1, {"   95    2   29   12    0    0"}), true, date_error, 33},
        {"foE unreadable", example_with(1, 1, {"   abc"}), true, foe_error, 34},
        {"foE missing at the end", example_cut(1), true, foe_error, 0},
        {"foE missing after blank lines", joined(example_cut(1), {"", "  "}), true, foe_error, 0},
        {"foE 0.299, after its points", example_with(1, 1, {"    0.299"}), true, foe_error, 34},
        {"E point above foE", example_with(4, 1, {"    3.000  130.000"}), true, e_error, 37},
        {"E points equal once snapped", example_with(3, 1, {"    1.510  108.000"}), true, e_error, 36},
        {"E point over two lines, not rising", example_with(3, 1, {"    1.000", "  108.000"}), true, e_error, 36},
        {"end inside the E points", example_cut(4), true, e_error, 0},
        {"51 E points",
         joined(joined({" 1995    6   15   12    0    0", "    9.900"}, many_points(51, 4900, 100)),
                {"   END", "   99.000", "   END", "   99.000", "   END"}),
         true, e_error, 35 + 50},
        {"E points under foE 99.0", example_with(1, 1, {"   99.000"}), true, e_error, 34},
        {"foF1 unreadable", example_with(6, 1, {"   END"}), true, fof1_error, 39},
        {"foF1 equal to foE", example_with(6, 1, {"    2.950"}), true, fof1_error, 39},
        {"foF1 below foE after a blank line", example_with(6, 1, {"", "    2.000"}), true, fof1_error, 40},
        {"end at foF1", example_cut(6), true, fof1_error, 0},
        {"F1 point above foF1", example_with(8, 1, {"    4.300  210.000"}), true, f1_error, 41},
        {"end inside the F1 points", example_cut(8), true, f1_error, 0},
        {"foF2 unreadable", example_with(10, 1, {"    x"}), true, fof2_error, 43},
        {"foF2 equal to foF1", example_with(10, 1, {"    4.200"}), true, fof2_error, 43},
        {"foF2 below foE, no F1", example_with(6, 5, {"   99.000", "   END", "    2.900"}), true, fof2_error, 41},
        {"end at foF2", example_cut(10), true, fof2_error, 0},
        {"F2 points not rising", example_with(12, 1, {"    4.300  250.000"}), true, f2_error, 45},
        {"end inside the F2 points", example_cut(14), true, f2_error, 0},
        {"201 F2 points", f2_block("   25.000", many_points(201, 5000, 100)), true, f2_error, 38 + 201},
        {"F2 grid of 440 frequencies", f2_block("   12.000", {"1.0 300", "1.025 301", "12.0 400"}), true, f2_error,
         38},
        // A PRX record never holds a field of asterisks.
        {"E height of 1000 km", example_with(3, 1, {"    2.000 1000.000"}), true, e_error, 36},
        {"E grid from -10 MHz", example_with(2, 1, {"  -10.000  105.000"}), true, e_error, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> trace_lines = joined(good, c.block);
        testing::RunOptions options;
        options.files_before["ION1.DAT"] = ended_lines(trace_lines, "\r\n");
        const testing::RunResult run = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), options);
        const int line = c.line == 0 ? static_cast<int>(trace_lines.size()) : c.line;
        const std::string line_record =
            c.line == 0 ? "The trace data file ends after line " + std::to_string(line) + "."
                        : "Line " + std::to_string(line) + " of the trace data file: " +
                              trace_lines[static_cast<std::size_t>(line - 1)];
        // The time is shown without the leading blank of its line, so the block of an echoed case
        // has to start with one.
        const std::string echo = c.echoed ? "\n" + c.block[0].substr(1) + "\n" : "";
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_error, "");
        EXPECT_EQ(shown_after_name(run),
                  good_echoes + echo + c.message + "\n" + line_record + "\nStop - Program terminated.\n");
        // The file must hold the two good records, byte for byte as the in-process conversion
        // builds them: what came before the error stays, and nothing of the faulty ionogram is
        // written.
        EXPECT_EQ(prx_file_of(run), good_records);
    }
}

TEST(ConversionRun, UnreadableStationConstants) {
    testing::RunOptions options;
    // These are the five numbers of the end-to-end example's constants line, but not in its
    // columns: the layout alone makes them unreadable.
    options.files_before["ION1.DAT"] =
        ended_lines(joined({"TEST STATION", "-30.5 25.0 1.4 -60 100"}, example_block), "\r\n");
    const testing::RunResult run = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(shown_after_name(run),
              "STATION CONSTANTS ERROR in your f-h' data file!\n"
              "Line 2 of the trace data file: -30.5 25.0 1.4 -60 100\n"
              "Stop - Program terminated.\n");
    // Empty, and not missing: the PRX file is already there when the constants are refused.
    EXPECT_EQ(prx_file_of(run), "");
}

TEST(ConversionRun, ControlBytesOfAFaultyLineAreShownEscaped) {
    // An escape sequence that would retitle and clear a terminal, and a TAB, which stays.
    testing::RunOptions options;
    options.files_before["ION1.DAT"] = ended_lines(
        joined({"TEST STATION", "-30.5 25.0 1.4 -60\t\x1b]0;x\x07\x1b[2J"}, example_block), "\r\n");
    const testing::RunResult run = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), options);
    EXPECT_EQ(run.exit_status, 1);
    // Each control byte becomes a backslash, an x and two upper-case hex digits, four visible
    // characters; the printable bytes between them, such as ]0;x, appear unchanged.
    EXPECT_EQ(shown_after_name(run),
              "STATION CONSTANTS ERROR in your f-h' data file!\n"
              "Line 2 of the trace data file: -30.5 25.0 1.4 -60\t\\x1B]0;x\\x07\\x1B[2J\n"
              "Stop - Program terminated.\n");
}

TEST(ConversionRun, EmptyTraceFileGivesAnEmptyPrxFile) {
    testing::RunOptions options;
    options.files_before["ION1.DAT"] = "";
    const testing::RunResult run = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), options);
    EXPECT_EQ(run.exit_status, 0);
    // Lacking even a station name is no error here: the closing message follows the prompt at
    // once, with no time shown before it.
    EXPECT_EQ(shown_after_name(run), success_end("ION1.PRX", "ION1.DAT"));
    EXPECT_EQ(prx_file_of(run), "");
}

TEST(ConversionRun, RefusedWritesEndTheRun) {
    struct Case {
        const char* name;
        int ionograms;
        bool fatal_error_after;
    };
    // One record stays in the stream's buffer until the file is closed; many
    // records overflow it while they are written.
    const Case cases[] = {{"one record", 1, false}, {"many records", 300, false}, {"a data error after", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> trace_lines = header_lines;
        for (int k = 0; k < c.ionograms; ++k) trace_lines = joined(trace_lines, example_block);
        if (c.fatal_error_after) trace_lines.push_back(" 1995   13    1    0    0    0");
        // Made anew for each case, since create_symlink throws when ION1.PRX already exists.
        const testing::TemporaryDirectory scratch;
        const fs::path& directory = scratch.path();
        testing::write_file(directory / "ION1.DAT", ended_lines(trace_lines, "\r\n"));
        // /dev/full can be opened like a file but refuses every write for want of space, so the
        // run fails while writing or closing and not on opening. The conversion puts the PRX file
        // beside the trace data file, under the same name with another ending, and so follows this
        // link.
        fs::create_symlink("/dev/full", directory / "ION1.PRX");
        const std::string trace_name = (directory / "ION1.DAT").string();
        const testing::RunResult run = run_tracekit(ended_lines({"1", trace_name}, "\n"));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_error.rfind("tracekit: ", 0), 0u) << run.standard_error;
        EXPECT_NE(run.standard_error.find((directory / "ION1.PRX").string()), std::string::npos) << run.standard_error;
        // The success message has to wait until the file is closed: with one record the failure
        // does not show before that.
        EXPECT_EQ(run.standard_output.find("has been created"), std::string::npos);
        EXPECT_EQ(run.standard_output.find("Stop - Program terminated."), std::string::npos);
    }
}

}  // namespace
}  // namespace tracekit
