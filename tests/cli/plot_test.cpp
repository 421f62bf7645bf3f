// tracekit plot: pictures of trace data files and PRX files, read back by a real XML parser.
//
// The SVG is read by xmllint and by its structure, not compared with a stored copy.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli/batch_files.hpp"
#include "conversion/prx_record.hpp"
#include "conversion/prx_record_content.hpp"
#include "formats/prx_reader.hpp"
#include "pictures/picture_format.hpp"
#include "pictures/picture_rendering.hpp"
#include "pictures/svg_reading.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/shell_command.hpp"
#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::run_tracekit;
using testing::Descriptor;
using testing::RunOptions;
using testing::RunResult;
using testing::run_options;
using testing::count;
using testing::panels;
using testing::xml_complaint;
using testing::attribute;

const std::vector<std::string>& header_lines = testing::example_header_lines;
// Noon: three E, two F1 and three F2 points; an F1 layer is predicted.
const std::vector<std::string>& noon_block = testing::example_ionogram_lines;
// An hour later: two E points, no F1 layer, two F2 points.
const std::vector<std::string>& afternoon_block = testing::later_ionogram_lines;
// Local night: no E or F1 layer, four F2 points; no F1 layer is predicted.
const std::vector<std::string> night_block = {
    " 1995    6   15    0    0    0",
    "   99.000", "   END",
    "   99.000", "   END",
    "    4.000", "    2.500  250.000", "    3.000  260.000", "    3.500  280.000", "    4.000  320.000", "   END",
};
// An ionogram whose second E point lies above foE.
const std::vector<std::string>& faulty_block = testing::faulty_ionogram_lines;

// The noon ionogram with an F2 height that a PRX record cannot hold: lines 18 to 32.
const std::vector<std::string> height_block = [] {
    std::vector<std::string> block = testing::example_ionogram_lines;
    block[12] = "    6.000 1000.000";
    return block;
}();

std::string trace_file(std::initializer_list<std::vector<std::string>> parts,
                       const std::vector<std::string>& header = header_lines) {
    std::vector<std::string> lines = header;
    for (const std::vector<std::string>& part : parts) lines = testing::joined(lines, part);
    return ended_lines(lines, "\r\n");
}

struct PanelCounts {
    std::size_t e, f1, f2;
};

TEST(TracePlot, OnePanelPerIonogramWithItsPointsAndLines) {
    const std::string file = trace_file({noon_block, afternoon_block, night_block, noon_block});
    for (const bool with_maps : {true, false}) {
        const RunResult run = run_tracekit("", run_options({"plot", "ION1.DAT"}, {{"ION1.DAT", file}}, with_maps));
        SCOPED_TRACE(with_maps ? "with the coefficient maps" : "without the coefficient maps");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.standard_output, "ION1.DAT: 4 ionograms drawn in ION1.svg\n");
        EXPECT_EQ(run.standard_error,
                  with_maps ? "" : "tracekit: no URSI map for June (URSI16.ASC, ursi16.asc): foF2 is not predicted\n");
        ASSERT_EQ(run.files.count("ION1.svg"), 1u);
        EXPECT_EQ(xml_complaint(run.directory / "ION1.svg"), "");
        const std::string svg = run.files.at("ION1.svg");
        const std::vector<std::string> drawn = panels(svg);
        ASSERT_EQ(drawn.size(), 4u);

        const PanelCounts points[] = {{3, 2, 3}, {2, 0, 2}, {0, 0, 4}, {3, 2, 3}};
        const PanelCounts critical[] = {{1, 1, 1}, {1, 0, 1}, {0, 0, 1}, {1, 1, 1}};
        const char* times[] = {"1995-06-15 12:00:00 UT", "1995-06-15 13:00:00 UT", "1995-06-15 00:00:00 UT",
                               "1995-06-15 12:00:00 UT"};
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            const std::string& panel = drawn[k];
            SCOPED_TRACE("panel " + std::to_string(k + 1));
            EXPECT_EQ(count(panel, "<circle class=\"point e\""), points[k].e);
            EXPECT_EQ(count(panel, "<circle class=\"point f1\""), points[k].f1);
            EXPECT_EQ(count(panel, "<circle class=\"point f2\""), points[k].f2);
            // Points are joined in order when there are two or more.
            EXPECT_EQ(count(panel, "<polyline class=\"trace e\""), points[k].e > 1 ? 1u : 0u);
            EXPECT_EQ(count(panel, "<polyline class=\"trace f1\""), points[k].f1 > 1 ? 1u : 0u);
            EXPECT_EQ(count(panel, "<polyline class=\"trace f2\""), points[k].f2 > 1 ? 1u : 0u);
            EXPECT_EQ(count(panel, "<line class=\"critical e\""), critical[k].e);
            EXPECT_EQ(count(panel, "<line class=\"critical f1\""), critical[k].f1);
            EXPECT_EQ(count(panel, "<line class=\"critical f2\""), critical[k].f2);
            EXPECT_EQ(count(panel, "<line class=\"predicted e\""), 1u);
            EXPECT_EQ(count(panel, "<line class=\"predicted f2\""), with_maps ? 1u : 0u);
            EXPECT_NE(panel.find(times[k]), std::string::npos);
            EXPECT_EQ(panel.find("TEST STATION"), std::string::npos) << "the heading names the station once";
            EXPECT_NE(panel.find(">Frequency (MHz)<"), std::string::npos);
            EXPECT_NE(panel.find(">Virtual height (km)<"), std::string::npos);
        }
        EXPECT_EQ(count(drawn[0], "<line class=\"predicted f1\""), 1u) << "noon";
        EXPECT_EQ(count(drawn[2], "<line class=\"predicted f1\""), 0u) << "night: 999.9";
        // Four panels take two rows of three.
        EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1240.0\""), std::string::npos);
    }
}

TEST(TracePlot, FaultyMissingAndEmptyFiles) {
    struct Case {
        const char* name;
        std::string content;
        bool create;          // false: the file does not exist
        int status;
        std::size_t panels;  // in the picture; npos: no picture
        const char* output;
        const char* error;
    };
    const Case cases[] = {
        {"B.DAT", trace_file({noon_block, faulty_block}), true, 1, 1,
         "B.DAT: E TRACE DATA ERROR! Line 21 of the trace data file:     3.100  120.000\n"
         "B.DAT: 1 ionogram drawn in B.svg\n", ""},
        {"H.DAT", trace_file({noon_block, height_block}), true, 1, 1,
         "H.DAT: F2 TRACE DATA ERROR! Line 30 of the trace data file:     6.000 1000.000\n"
         "H.DAT: 1 ionogram drawn in H.svg\n", ""},
        {"E.DAT", "", true, 0, 0, "E.DAT: 0 ionograms drawn in E.svg\n", ""},
        {"M.DAT", "", false, 1, std::string::npos, "",
         "tracekit: M.DAT: cannot open \"M.DAT\": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files;
        if (c.create) files[c.name] = c.content;
        const RunResult run = run_tracekit("", run_options({"plot", c.name}, files, true));
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.standard_output, c.output);
        EXPECT_EQ(run.standard_error, c.error);
        const std::string picture = std::string(c.name, 1) + ".svg";
        if (c.panels == std::string::npos) {
            EXPECT_EQ(run.files.count(picture), 0u);
            continue;
        }
        ASSERT_EQ(run.files.count(picture), 1u);
        EXPECT_EQ(xml_complaint(run.directory / picture), "");
        EXPECT_EQ(panels(run.files.at(picture)).size(), c.panels);
    }
}

TEST(TracePlot, OutputNameAndStationNameThatNeedsEscaping) {
    // Markup characters, a Latin-1 byte and a control character in the name.
    const std::string station = "R&D <North> \"Q\" 'S' caf\xE9 \x01";
    const std::string file = trace_file({noon_block}, {station, header_lines[1]});
    // Every spelling of the option names the same picture.
    const std::vector<std::vector<std::string>> command_lines = {
        {"plot", "-o", "pictures.svg", "--", "ION 7.DAT"},
        {"plot", "-opictures.svg", "--", "ION 7.DAT"},
        {"plot", "--output=pictures.svg", "--", "ION 7.DAT"},
        {"plot", "--", "ION 7.DAT"},
    };
    for (std::vector<std::string> arguments : command_lines) {
        const bool named = arguments.size() > 3;
        const RunResult spelt = run_tracekit("", run_options(arguments, {{"ION 7.DAT", file}}));
        SCOPED_TRACE(arguments[1]);
        EXPECT_EQ(spelt.exit_status, 0);
        EXPECT_EQ(spelt.standard_output,
                  std::string("ION 7.DAT: 1 ionogram drawn in ") + (named ? "pictures.svg" : "ION.svg") + "\n");
        EXPECT_EQ(spelt.files.count("pictures.svg"), named ? 1u : 0u);
        EXPECT_EQ(spelt.files.count("ION.svg"), named ? 0u : 1u);
    }
    const RunResult run =
        run_tracekit("", run_options({"plot", "-o", "pictures.svg", "--", "ION 7.DAT"}, {{"ION 7.DAT", file}}));
    ASSERT_EQ(run.files.count("pictures.svg"), 1u);
    const fs::path picture = run.directory / "pictures.svg";
    EXPECT_EQ(xml_complaint(picture), "");
    std::string text;
    const std::string query = "xmllint --xpath 'string(//*[@class=\"station-name\"])' '" + picture.string() + "'";
    ASSERT_EQ(testing::run_shell_command(query, text), 0) << text;
    if (!text.empty() && text.back() == '\n') text.pop_back();  // some versions end the string with a line feed
    EXPECT_EQ(text, "R&D <North> \"Q\" 'S' caf\xC3\xA9 \xEF\xBF\xBD");
}

// With only June's map at hand, June's ionograms get foF2 and May's does
// not, also where a June ionogram follows the May one whose map was missing.
TEST(TracePlot, PredictedFof2ForEveryIonogramWhoseMonthHasItsMap) {
    std::vector<std::string> may_block = noon_block;
    may_block[0] = " 1995    5   15   12    0    0";
    const std::map<std::string, std::string> files = {
        {"ION1.DAT", trace_file({noon_block, may_block, noon_block})},
        {"URSI16.ASC", testing::read_file(fs::path(TRACEKIT_URSI_TEST_DIR) / "URSI16.ASC")},
    };
    const RunResult run = run_tracekit("", run_options({"plot", "ION1.DAT"}, files));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "tracekit: no URSI map for May (URSI15.ASC, ursi15.asc): foF2 is not predicted\n");
    ASSERT_EQ(run.files.count("ION1.svg"), 1u);
    const std::vector<std::string> drawn = panels(run.files.at("ION1.svg"));
    ASSERT_EQ(drawn.size(), 3u);
    const std::size_t predicted_fof2[] = {1, 0, 1};
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        EXPECT_EQ(count(drawn[k], "<line class=\"predicted f2\""), predicted_fof2[k]) << "panel " << k + 1;
    }
}

TEST(TracePlot, PictureThatCannotBeWrittenIsReportedOnStandardError) {
    struct Case { const char* picture; const char* said; };
    const Case cases[] = {
        {"no/such/dir/ION1.svg",
         "tracekit: ION1.DAT: cannot open \"no/such/dir/ION1.svg\": No such file or directory\n"},
        {"/dev/full", "tracekit: ION1.DAT: cannot write to \"/dev/full\": No space left on device\n"},
    };
    for (const Case& c : cases) {
        const std::map<std::string, std::string> files = {{"ION1.DAT", trace_file({noon_block})}};
        const RunResult run = run_tracekit("", run_options({"plot", "ION1.DAT", "-o", c.picture}, files, true));
        EXPECT_EQ(run.exit_status, 1) << c.picture;
        EXPECT_EQ(run.standard_output, "") << c.picture;
        EXPECT_EQ(run.standard_error, c.said);
    }
    // A picture on standard output that is refused is not said to be drawn.
    for (const char* input : {"ION1.DAT", "ION1.PRX"}) {
        SCOPED_TRACE(input);
        const std::string trace = trace_file({noon_block});
        const RunResult converted = run_tracekit("", run_options({"convert", "ION1.DAT"}, {{"ION1.DAT", trace}}, true));
        ASSERT_EQ(converted.exit_status, 0);
        RunOptions options = run_options({"plot", input, "-o", "-"}, converted.files, true);
        options.standard_output = Descriptor::closed;
        const RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_error, "tracekit: cannot write to standard output: Bad file descriptor\n");
    }
}

// What a run under a file size limit did.
struct LimitedRun {
    int exit_status = -1;  // -1 when it did not exit
    std::string standard_output;
    std::string standard_error;
};

// Runs tracekit in `directory` with every file it writes limited to `limit`
// bytes, as on a disk that fills, SIGXFSZ at its default as in a shell: a
// write beyond the limit fails (EFBIG) instead of ending the run. Standard
// output and error go to files outside the directory.
LimitedRun run_with_file_size_limit(const fs::path& directory, std::vector<std::string> arguments, rlim_t limit) {
    const testing::TemporaryDirectory outputs;
    const std::string output = (outputs.path() / "stdout").string();
    const std::string errors = (outputs.path() / "stderr").string();
    std::string binary = TRACEKIT_BINARY;
    std::vector<char*> argv = {binary.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        setenv("TRACEKIT_URSI_DIR", TRACEKIT_URSI_TEST_DIR, 1);
        testing::restore_default_signals();
        const rlimit file_size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &file_size);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_file(output), testing::read_file(errors)};
}

// The names of the files in a folder, sorted.
std::vector<std::string> file_names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that fills while a picture is written leaves no part of it: the
// picture of an earlier run stays as it was, or there is none, and nothing
// else is left behind.
TEST(TracePlot, FullDiskLeavesNoHalfPicture) {
    constexpr rlim_t limit = 8192;  // bytes; the picture of four ionograms takes more
    const std::string earlier = "<svg>an earlier picture</svg>\n";
    for (const bool picture_before : {true, false}) {
        SCOPED_TRACE(picture_before ? "over an earlier picture" : "without an earlier picture");
        const testing::TemporaryDirectory scratch;
        testing::write_file(scratch.path() / "ION1.DAT", trace_file({noon_block, afternoon_block, night_block, noon_block}));
        if (picture_before) testing::write_file(scratch.path() / "ION1.svg", earlier);
        const LimitedRun run = run_with_file_size_limit(scratch.path(), {"plot", "ION1.DAT"}, limit);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, "tracekit: ION1.DAT: cannot write to \"ION1.svg\": File too large\n");
        if (picture_before) {
            EXPECT_EQ(file_names(scratch.path()), (std::vector<std::string>{"ION1.DAT", "ION1.svg"}));
            EXPECT_EQ(testing::read_file(scratch.path() / "ION1.svg"), earlier);
        } else {
            EXPECT_EQ(file_names(scratch.path()), (std::vector<std::string>{"ION1.DAT"}));
        }
        // With room, the picture takes its name whole.
        const LimitedRun roomy = run_with_file_size_limit(scratch.path(), {"plot", "ION1.DAT"}, RLIM_INFINITY);
        EXPECT_EQ(roomy.exit_status, 0) << roomy.standard_error;
        EXPECT_EQ(file_names(scratch.path()), (std::vector<std::string>{"ION1.DAT", "ION1.svg"}));
        EXPECT_EQ(xml_complaint(scratch.path() / "ION1.svg"), "");
        EXPECT_EQ(panels(testing::read_file(scratch.path() / "ION1.svg")).size(), 4u);
    }
}

TEST(TracePlot, PictureNames) {
    struct Case { const char* trace; const char* picture; };
    const Case cases[] = {
        {"ION1.DAT", "ION1.svg"}, {"./data/M0115", "./data/M0115.svg"}, {"MY FILE", "MY.svg"},
        {"A.B.C", "A.svg"},       {"dir.v2/ION1.DAT", "dir.v2/ION1.svg"}, {"OLD.PRX", "OLD.svg"},
    };
    for (const Case& c : cases) EXPECT_EQ(derive_picture_file_name(c.trace), c.picture) << c.trace;
}

// ---------------------------------------------------------------- PRX files and the overview

// What xmllint's XPath gives for an expression on a picture, without a
// trailing line feed.
std::string xpath(const fs::path& picture, const std::string& expression) {
    std::string output;
    const int status =
        testing::run_shell_command("xmllint --xpath '" + expression + "' '" + picture.string() + "'", output);
    EXPECT_EQ(status, 0) << expression << ": " << output;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// The number of elements an XPath expression selects.
int element_count(const fs::path& picture, const std::string& expression) {
    return std::stoi(xpath(picture, "count(" + expression + ")"));
}

// Each layer's heights on the grid of every record of a PRX file: the
// points a PRX panel draws.
std::vector<PanelCounts> grid_points(const std::string& prx) {
    std::istringstream in(prx);
    PrxReader reader{in};
    PrxRecordRead read;
    std::vector<PanelCounts> counts;
    while (read_prx_record(reader, read)) {
        std::size_t layers[3] = {};
        for (const Layer layer : layers_upward) {
            for (const std::int32_t height : prx_layer_values(read.record, layer).heights) {
                if (height != missing_height) ++layers[static_cast<std::size_t>(layer)];
            }
        }
        counts.push_back({layers[0], layers[1], layers[2]});
    }
    return counts;
}

// The noon, afternoon and night ionograms, and their PRX file as convert writes it.
struct DayFiles {
    std::string trace_file;
    std::string prx;
};

DayFiles day_files() {
    DayFiles files;
    files.trace_file = trace_file({noon_block, afternoon_block, night_block});
    const RunResult run = run_tracekit("", run_options({"convert", "ION1.DAT"}, {{"ION1.DAT", files.trace_file}}, true));
    EXPECT_EQ(run.exit_status, 0) << run.standard_output;
    files.prx = run.files.count("ION1.PRX") ? run.files.at("ION1.PRX") : std::string();
    return files;
}

TEST(TracePlot, PrxFileDrawsEachRecordsGridWithTheTracePointsOverIt) {
    const DayFiles files = day_files();
    const RunResult run = run_tracekit(
        "", run_options({"plot", "ION1.PRX", "--with", "ION1.DAT"}, {{"ION1.DAT", files.trace_file}, {"ION1.PRX", files.prx}},
                        true));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, "ION1.PRX: 3 records drawn in ION1.svg, 3 of them with the trace points of ION1.DAT\n");
    EXPECT_EQ(run.standard_error, "");
    const fs::path picture = run.directory / "ION1.svg";
    ASSERT_TRUE(fs::exists(picture));
    EXPECT_EQ(xml_complaint(picture), "");

    const std::vector<PanelCounts> grids = grid_points(files.prx);
    ASSERT_EQ(grids.size(), 3u);
    const PanelCounts originals[] = {{3, 2, 3}, {2, 0, 2}, {0, 0, 4}};
    ASSERT_EQ(element_count(picture, "//*[@class=\"panel\"]"), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("panel " + std::to_string(k + 1));
        const std::string panel = "(//*[@class=\"panel\"])[" + std::to_string(k + 1) + "]";
        const std::size_t grid[3] = {grids[k].e, grids[k].f1, grids[k].f2};
        const std::size_t original[3] = {originals[k].e, originals[k].f1, originals[k].f2};
        for (const char* layer : {"e", "f1", "f2"}) {
            const std::size_t index = std::string(layer) == "e" ? 0 : std::string(layer) == "f1" ? 1 : 2;
            EXPECT_EQ(element_count(picture, panel + "//*[@class=\"point " + layer + "\"]"), static_cast<int>(grid[index]))
                << layer;
            EXPECT_EQ(element_count(picture, panel + "//*[@class=\"original " + layer + "\"]"),
                      static_cast<int>(original[index]))
                << layer;
        }
        EXPECT_EQ(element_count(picture, panel + "//*[contains(., \"TEST STATION\")]"), 0);
    }
    EXPECT_GT(grids[0].f2, 0u);

    // One overview: three observed and three predicted series; a point for
    // each ionogram that observed the layer.
    EXPECT_EQ(element_count(picture, "//*[@class=\"overview\"]"), 1);
    for (const char* kind : {"observed", "predicted"}) {
        for (const char* layer : {"e", "f1", "f2"}) {
            EXPECT_EQ(element_count(picture, "//*[@class=\"overview\"]/*[@class=\"series " + std::string(kind) + " " +
                                                 layer + "\"]"),
                      1)
                << kind << " " << layer;
        }
    }
    EXPECT_EQ(element_count(picture, "//*[@class=\"series observed e\"]/*[@class=\"observed e\"]"), 2);
    EXPECT_EQ(element_count(picture, "//*[@class=\"series observed f1\"]/*[@class=\"observed f1\"]"), 1);
    EXPECT_EQ(element_count(picture, "//*[@class=\"series observed f2\"]/*[@class=\"observed f2\"]"), 3);
    EXPECT_NE(xpath(picture, "string(//*[@class=\"series predicted f2\"]/@d)"), "") << "the maps were found";
    EXPECT_EQ(xpath(picture, "string(//*[@class=\"station-values\"])"),
              "latitude -30.500\xC2\xB0 \xC2\xB7 longitude 25.000\xC2\xB0 E \xC2\xB7 sunspot number 100.0");
    EXPECT_EQ(element_count(picture, "//*[@class=\"station-name\"]"), 1);

    // The ionogram at 00:00 UT (01:40 local time) lies in a night, the one at
    // 12:00 UT in none.
    const std::string svg = run.files.at("ION1.svg");
    const std::size_t overview = svg.find("<g class=\"overview\"");
    std::vector<std::pair<double, double>> nights;
    for (std::size_t at = svg.find("<rect class=\"night\"", overview); at != std::string::npos;
         at = svg.find("<rect class=\"night\"", at + 1)) {
        nights.emplace_back(attribute(svg, at, "x"), attribute(svg, at, "x") + attribute(svg, at, "width"));
    }
    ASSERT_FALSE(nights.empty());
    const auto in_night = [&nights](double x) {
        for (const auto& [left, right] : nights) {
            if (x >= left && x <= right) return true;
        }
        return false;
    };
    std::vector<double> f2_times;
    for (std::size_t at = svg.find("<circle class=\"observed f2\"", overview); at != std::string::npos;
         at = svg.find("<circle class=\"observed f2\"", at + 1)) {
        f2_times.push_back(attribute(svg, at, "cx"));
    }
    ASSERT_EQ(f2_times.size(), 3u);  // in time order: 00:00, 12:00, 13:00 UT
    EXPECT_TRUE(in_night(f2_times[0]));
    EXPECT_FALSE(in_night(f2_times[1]));
    EXPECT_FALSE(in_night(f2_times[2]));
}

// The tick labels of each panel's frequency and height axes, in order.
std::vector<std::string> panel_ticks(const fs::path& picture) {
    std::vector<std::string> ticks;
    const int count = element_count(picture, "//*[@class=\"panel\"]");
    for (int k = 1; k <= count; ++k) {
        std::string labels;
        const std::string panel = "(//*[@class=\"panel\"])[" + std::to_string(k) + "]";
        const int label_count = element_count(picture, panel + "//*[@class=\"tick-label\"]");
        for (int j = 1; j <= label_count; ++j) {
            labels += xpath(picture, "string((" + panel + "//*[@class=\"tick-label\"])[" + std::to_string(j) + "])") + " ";
        }
        ticks.push_back(labels);
    }
    return ticks;
}

TEST(TracePlot, PanelsShareTheirAxesUnlessEachHasItsOwn) {
    const std::string file = trace_file({noon_block, night_block});
    const RunResult shared = run_tracekit("", run_options({"plot", "ION1.DAT"}, {{"ION1.DAT", file}}));
    const RunResult own = run_tracekit("", run_options({"plot", "--own-axes", "ION1.DAT"}, {{"ION1.DAT", file}}));
    for (const RunResult* run : {&shared, &own}) {
        EXPECT_EQ(run->exit_status, 0);
        EXPECT_EQ(xml_complaint(run->directory / "ION1.svg"), "");
    }
    const std::vector<std::string> shared_ticks = panel_ticks(shared.directory / "ION1.svg");
    const std::vector<std::string> own_ticks = panel_ticks(own.directory / "ION1.svg");
    ASSERT_EQ(shared_ticks.size(), 2u);
    ASSERT_EQ(own_ticks.size(), 2u);
    EXPECT_EQ(shared_ticks[0], shared_ticks[1]);
    // Round limits that hold both: 0 to 8 MHz, a tick at every MHz, 100 to 350 km.
    EXPECT_EQ(shared_ticks[0].rfind("0 1 2 3 4 5 6 7 8 100 150 200 250 300 350 ", 0), 0u) << shared_ticks[0];
    EXPECT_NE(own_ticks[0], own_ticks[1]);
    EXPECT_EQ(own_ticks[0], shared_ticks[0]) << "the noon panel holds the widest values";
}

TEST(TracePlot, PicturesCutShortSaySoInTheirHeading) {
    const DayFiles files = day_files();
    // The second record's time digits hold no date.
    std::string damaged = files.prx;
    const std::size_t second = damaged.find("  5  1 55 31", 10);
    ASSERT_NE(second, std::string::npos);
    // Its fifth line: two count lines, the station values and the station line come first.
    std::size_t digits = second;
    for (int line = 0; line < 4; ++line) digits = damaged.find("\r\n", digits) + 2;
    damaged.replace(digits, 5, "95366");
    struct Case {
        const char* file;
        std::string content;
        std::string output;
        int panels;
        std::string note;
    };
    const Case cases[] = {
        {"ION1.PRX", damaged,
         "ION1.PRX: record 2 (line 25): group 3 (time digits): day 366 of 1995 does not exist (the year has 365 "
         "days)\nION1.PRX: 1 record drawn in ION1.svg\n",
         1, "Cut short: record 2 (line 25): group 3 (time digits): day 366 of 1995 does not exist (the year has 365 days)"},
        {"ION2.DAT", trace_file({noon_block, faulty_block}),
         "ION2.DAT: E TRACE DATA ERROR! Line 21 of the trace data file:     3.100  120.000\n"
         "ION2.DAT: 1 ionogram drawn in ION2.svg\n",
         1, "Cut short: E TRACE DATA ERROR! Line 21 of the trace data file: 3.100 120.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult run = run_tracekit("", run_options({"plot", c.file}, {{c.file, c.content}}));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_output, c.output);
        const fs::path picture = run.directory / (std::string(c.file, 4) + ".svg");
        ASSERT_TRUE(fs::exists(picture));
        EXPECT_EQ(xml_complaint(picture), "");
        EXPECT_EQ(element_count(picture, "//*[@class=\"panel\"]"), c.panels);
        EXPECT_EQ(element_count(picture, "//*[@class=\"overview\"]"), 0) << "one ionogram has no overview";
        std::string note = xpath(picture, "normalize-space(//*[@class=\"cut-short\"])");
        EXPECT_EQ(note, c.note);
    }
}

// Pictures for a report: the legend lists only what the picture draws and
// keeps within its width, one row after another; no text is smaller than
// 12 px; the frequency axis of a panel has a tick at every MHz.
TEST(TracePlot, PicturesForAReport) {
    const DayFiles day = day_files();
    std::string one_record = day.prx.substr(0, day.prx.find("  5  1 55 31", 10));
    const std::map<std::string, std::string> inputs = {{"ION1.DAT", trace_file({noon_block})},
                                                       {"NIGHT.DAT", trace_file({night_block})},
                                                       {"ONE.PRX", one_record}};
    const std::vector<std::string> all_entries = {"E", "F1", "F2", "observed", "predicted (model)",
                                                  "height on the record's grid",
                                                  "trace point of the trace data file"};
    struct Case {
        std::vector<std::string> arguments;
        const char* picture;
        std::vector<std::size_t> entries;  // of all_entries
        const char* frequency_ticks;       // how the first panel's tick labels begin (the heights follow)
    };
    const Case cases[] = {
        {{"plot", "ION1.DAT"}, "ION1.svg", {0, 1, 2, 3, 4}, "0 1 2 3 4 5 6 7 8 9 10 "},
        {{"plot", "NIGHT.DAT"}, "NIGHT.svg", {0, 2, 3, 4}, "0 1 2 3 4 2"},
        {{"plot", "ONE.PRX"}, "ONE.svg", {0, 1, 2, 3, 4, 5}, "0 1 2 3 4 5 6 7 8 9 10 "},
        {{"plot", "ONE.PRX", "--with", "ION1.DAT", "-o", "WITH.svg"}, "WITH.svg", {0, 1, 2, 3, 4, 5, 6},
         "0 1 2 3 4 5 6 7 8 9 10 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const RunResult run = run_tracekit("", run_options(c.arguments, inputs, true));
        ASSERT_EQ(run.exit_status, 0) << run.standard_output << run.standard_error;
        const fs::path picture = run.directory / c.picture;
        ASSERT_EQ(xml_complaint(picture), "");
        const std::string svg = run.files.at(c.picture);
        const double width = attribute(svg, svg.find("<svg "), "width");

        std::vector<std::string> wanted;
        for (const std::size_t k : c.entries) wanted.push_back(all_entries[k]);
        std::vector<std::string> listed;
        const std::string tag = "<text x=\"";
        for (std::size_t at = svg.find("class=\"legend-text\""); at != std::string::npos;
             at = svg.find("class=\"legend-text\"", at + 1)) {
            const std::size_t start = svg.rfind(tag, at);
            const std::size_t text = svg.find('>', at) + 1;
            listed.push_back(svg.substr(text, svg.find('<', text) - text));
            // At an average glyph of 0.6 em, the entry's text ends inside the picture.
            const double x = attribute(svg, start, "x");
            EXPECT_LE(x + 0.6 * 12.0 * static_cast<double>(listed.back().size()), width - 10.0) << listed.back();
        }
        EXPECT_EQ(listed, wanted);

        std::string sizes;
        ASSERT_EQ(testing::run_shell_command("xmllint --xpath '//@font-size' '" + picture.string() + "'", sizes), 0);
        std::istringstream found(sizes);
        std::size_t counted = 0;
        for (std::string size; found >> size; ++counted) {
            EXPECT_GE(std::stod(size.substr(size.find('"') + 1)), 12.0) << size;
        }
        EXPECT_GT(counted, 3u);
        EXPECT_EQ(panel_ticks(picture).front().rfind(c.frequency_ticks, 0), 0u) << panel_ticks(picture).front();
    }
}

// A PRX file known by its content; the trace data file given with it
// missing, or stopping at a data error after its first ionogram.
TEST(TracePlot, PrxFilesByContentAndTheirTraceDataFiles) {
    const DayFiles files = day_files();
    const std::map<std::string, std::string> inputs = {{"ION1.PRX", files.prx},
                                                       {"RECORDS.TXT", files.prx},
                                                       {"EMPTY.PRX", ""},
                                                       {"FAULTY.DAT", trace_file({noon_block, faulty_block})}};
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;
        std::string error;
        const char* picture;  // written, or nullptr
        int originals;        // rings drawn
    };
    const Case cases[] = {
        {{"plot", "RECORDS.TXT"}, 0, "RECORDS.TXT: 3 records drawn in RECORDS.svg\n", "", "RECORDS.svg", 0},
        // No record: nothing drawn, and a failure, as for check and show.
        {{"plot", "EMPTY.PRX"}, 1, "EMPTY.PRX: no records, the file is empty\n", "", nullptr, 0},
        {{"plot", "ION1.PRX", "--with", "MISSING.DAT"}, 1, "",
         "tracekit: MISSING.DAT: cannot open \"MISSING.DAT\": No such file or directory\n", nullptr, 0},
        {{"plot", "ION1.PRX", "--with=FAULTY.DAT"}, 1,
         "FAULTY.DAT: E TRACE DATA ERROR! Line 21 of the trace data file:     3.100  120.000\n"
         "ION1.PRX: 3 records drawn in ION1.svg, 1 of them with the trace points of FAULTY.DAT\n",
         "", "ION1.svg", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RunResult run = run_tracekit("", run_options(c.arguments, inputs, true));
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(run.standard_output, c.output);
        EXPECT_EQ(run.standard_error, c.error);
        EXPECT_EQ(run.files.size(), inputs.size() + (c.picture != nullptr ? 1u : 0u));
        if (c.picture == nullptr) continue;
        const fs::path picture = run.directory / c.picture;
        EXPECT_EQ(xml_complaint(picture), "");
        EXPECT_EQ(element_count(picture, "//*[@class=\"panel\"]"), 3);
        EXPECT_EQ(element_count(picture, "//*[starts-with(@class, \"original \")]"), c.originals);
    }
}

// The day kept under examples/ is what its generator writes, and draws as
// the README shows it: 24 panels after one overview whose nights hold the
// first and the last ionograms of the day, and none of the noon ones.
TEST(TracePlot, TheGeneratedDayOfTheExamples) {
    const std::string kept = testing::read_file(fs::path(TRACEKIT_SOURCE_DIR) / "examples" / "DAY.DAT");
    const testing::TemporaryDirectory scratch;
    std::string output;
    ASSERT_EQ(testing::run_shell_command(std::string("python3 '") + TRACEKIT_SOURCE_DIR + "/tools/make_day_file.py' '" +
                                             (scratch.path() / "DAY.DAT").string() + "'",
                                         output),
              0)
        << output;
    EXPECT_TRUE(testing::read_file(scratch.path() / "DAY.DAT") == kept) << "run tools/make_day_file.py examples/DAY.DAT";

    const RunResult run = run_tracekit("", run_options({"plot", "DAY.DAT"}, {{"DAY.DAT", kept}}, true));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_output, "DAY.DAT: 24 ionograms drawn in DAY.svg\n");
    EXPECT_EQ(run.standard_error, "");
    const fs::path picture = run.directory / "DAY.svg";
    EXPECT_EQ(xml_complaint(picture), "");
    EXPECT_EQ(element_count(picture, "//*[@class=\"panel\"]"), 24);
    EXPECT_EQ(element_count(picture, "//*[@class=\"overview\"]"), 1);
    EXPECT_EQ(element_count(picture, "//*[@class=\"observed f2\"]"), 24);
    EXPECT_GT(element_count(picture, "//*[@class=\"observed f1\"]"), 0);
    EXPECT_LT(element_count(picture, "//*[@class=\"observed e\"]"), 24) << "no E layer by night";
    EXPECT_EQ(element_count(picture, "//*[@class=\"night\"]"), 2) << "before dawn and after dusk";
}


// ---------------------------------------------------------------- PDF and PNG pictures

// A picture's size in whole pixels.
struct PixelSize {
    long width = 0;
    long height = 0;
};

// The width and height of an SVG picture's <svg> element, rounded up.
PixelSize svg_size(const std::string& svg) {
    const std::size_t at = svg.find("<svg ");
    return {std::lround(std::ceil(attribute(svg, at, "width"))), std::lround(std::ceil(attribute(svg, at, "height")))};
}

// The big-endian 32-bit number at `at`.
long big_endian_number(const std::string& bytes, std::size_t at) {
    long value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = value * 256 + static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// The size in a PNG file's header (its IHDR chunk, first after the
// signature); {0, 0} when the bytes are no PNG.
PixelSize png_size(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return {};
    }
    return {big_endian_number(bytes, 16), big_endian_number(bytes, 20)};
}

// A binary PPM image (P6, as pdftoppm writes it): its size and its RGB
// bytes, row after row; empty pixels when the bytes are no such image.
struct PpmImage {
    PixelSize size;
    std::string pixels;
};

PpmImage read_ppm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    PpmImage image;
    in >> magic >> image.size.width >> image.size.height >> maximum;
    in.get();  // the one blank before the pixels
    if (!in || magic != "P6" || maximum != 255) return {};
    image.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    if (image.pixels.size() != static_cast<std::size_t>(3 * image.size.width * image.size.height)) return {};
    return image;
}

// The inputs of the PDF and PNG tests, and the SVG pictures that plot draws
// of them (on standard output).
struct PictureInputs {
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> svg;  // by input
};

PictureInputs picture_inputs() {
    PictureInputs inputs;
    const DayFiles day = day_files();
    inputs.files = {{"ION1.DAT", trace_file({noon_block})}, {"DAY.PRX", day.prx}};
    for (const auto& [name, content] : inputs.files) {
        const RunResult run = run_tracekit("", run_options({"plot", name, "-o", "-"}, inputs.files, true));
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        inputs.svg[name] = run.standard_output;
    }
    return inputs;
}

// What a tracekit built without librsvg says when asked for a PDF or PNG picture.
std::string svg_only_refusal(const std::string& picture, const char* format) {
    return "tracekit: \"" + picture + "\": this tracekit writes pictures as SVG only and cannot write " + format +
           ": install the Debian package librsvg2-dev and build tracekit again to write PDF and PNG\n";
}

const std::string earlier_picture = "an earlier picture\n";

// One run of plot to a PDF or PNG picture over an earlier file of its name:
// the picture replaces it whole, and nothing else is left. A tracekit built
// without librsvg refuses it and leaves the earlier file as it was.
//
// Returns the picture's bytes; empty when it was refused.
std::string plotted_picture(const PictureInputs& inputs, const std::string& input, const std::string& picture,
                            const char* format) {
    std::map<std::string, std::string> files = inputs.files;
    files[picture] = earlier_picture;
    const RunResult run = run_tracekit("", run_options({"plot", input, "-o", picture}, files, true));
    std::vector<std::string> names;
    for (const auto& [name, content] : run.files) names.push_back(name);
    EXPECT_EQ(names, file_names(run.directory)) << "no partial file is left";
    EXPECT_EQ(run.files.size(), files.size());
    if (!TRACEKIT_RENDERS_PICTURES) {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, svg_only_refusal(picture, format));
        EXPECT_EQ(run.files.at(picture), earlier_picture);
        return {};
    }
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    const bool prx = input.find(".PRX") != std::string::npos;
    EXPECT_EQ(run.standard_output, input + ": " + (prx ? "3 records" : "1 ionogram") + " drawn in " + picture + "\n");
    return run.files.at(picture);
}

// A PNG picture has the SVG picture's size in pixels.
TEST(TracePlot, PngPictureOfTheSvgsSize) {
    const PictureInputs inputs = picture_inputs();
    struct Case { const char* input; const char* picture; };
    const Case cases[] = {{"ION1.DAT", "ION1.png"}, {"DAY.PRX", "DAY.PNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string png = plotted_picture(inputs, c.input, c.picture, "PNG");
        if (!TRACEKIT_RENDERS_PICTURES) continue;
        const PixelSize wanted = svg_size(inputs.svg.at(c.input));
        const PixelSize found = png_size(png);
        EXPECT_EQ(found.width, wanted.width);
        EXPECT_EQ(found.height, wanted.height);
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << "the last chunk";
    }
}

// A PDF picture is one page of the SVG picture's size at 96 pixels per inch,
// which pdftoppm renders: the background in the corner, and dark text and
// lines on it.
TEST(TracePlot, PdfPictureThatPdftoppmRenders) {
    std::string found_tool;
    if (TRACEKIT_RENDERS_PICTURES && testing::run_shell_command("command -v pdftoppm", found_tool) != 0) {
        GTEST_SKIP() << "pdftoppm not found: install the Debian package poppler-utils (tools/install_test_tools.sh)";
    }
    const PictureInputs inputs = picture_inputs();
    struct Case { const char* input; const char* picture; };
    const Case cases[] = {{"ION1.DAT", "ION1.pdf"}, {"DAY.PRX", "day.Pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string pdf = plotted_picture(inputs, c.input, c.picture, "PDF");
        if (!TRACEKIT_RENDERS_PICTURES) continue;
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
        const testing::TemporaryDirectory scratch;
        testing::write_file(scratch.path() / "picture.pdf", pdf);
        std::string said;
        ASSERT_EQ(testing::run_shell_command("pdftoppm -r 96 -singlefile '" + (scratch.path() / "picture.pdf").string() +
                                                 "' '" + (scratch.path() / "page").string() + "'",
                                             said),
                  0)
            << said;
        const PpmImage page = read_ppm(testing::read_file(scratch.path() / "page.ppm"));
        ASSERT_FALSE(page.pixels.empty()) << "pdftoppm wrote no page";
        const PixelSize wanted = svg_size(inputs.svg.at(c.input));
        EXPECT_NEAR(page.size.width, wanted.width, 1);
        EXPECT_NEAR(page.size.height, wanted.height, 1);
        EXPECT_EQ(page.pixels.substr(0, 3), "\xf4\xf4\xf4") << "the background in the top left corner";
        std::size_t dark = 0;
        for (std::size_t k = 0; k + 2 < page.pixels.size(); k += 3) {
            if (static_cast<unsigned char>(page.pixels[k]) < 0x60 && static_cast<unsigned char>(page.pixels[k + 1]) < 0x60 &&
                static_cast<unsigned char>(page.pixels[k + 2]) < 0x60) {
                ++dark;
            }
        }
        EXPECT_GT(dark, 1000u) << "text and axes";
    }
}

// A PDF or PNG picture that cannot be rendered or written leaves the earlier
// file of its name as it was and nothing else, and says what and where.
TEST(TracePlot, PdfOrPngThatCannotBeRenderedOrWrittenLeavesNothing) {
    struct Case {
        const char* input;
        std::string content;
        const char* picture;
        long long file_size_limit;  // bytes, 0 for none
        const char* format;
        std::string said;  // after "tracekit: INPUT: "
    };
    const std::string one = trace_file({noon_block});
    const Case cases[] = {
        {"ION1.DAT", one, "no/such/dir/ION1.png", 0, "PNG",
         "cannot open \"no/such/dir/ION1.png\": No such file or directory"},
        {"ION1.DAT", one, "ION1.pdf", 2048, "PDF", "cannot write to \"ION1.pdf\": File too large"},
        {"ION1.DAT", one, "ION1.png", 2048, "PNG", "cannot write to \"ION1.png\": File too large"},
        // 300 ionograms take 100 rows of panels, higher than an image can be.
        {"BIG.DAT", testing::generated_trace_file(300), "BIG.png", 0, "PNG",
         "cannot render the PNG picture \"BIG.png\": the picture of 1240 x 33412 pixels is too large for a PNG "
         "image (at most 32767 pixels a side)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        std::map<std::string, std::string> files = {{c.input, c.content}};
        const bool in_place = std::string(c.picture).find('/') == std::string::npos;
        if (in_place) files[c.picture] = earlier_picture;
        RunOptions options = run_options({"plot", c.input, "-o", c.picture}, files, true);
        options.file_size_limit = c.file_size_limit;
        const RunResult run = run_tracekit("", options);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_output, "");
        EXPECT_EQ(run.standard_error, TRACEKIT_RENDERS_PICTURES
                                          ? "tracekit: " + std::string(c.input) + ": " + c.said + "\n"
                                          : svg_only_refusal(c.picture, c.format));
        EXPECT_EQ(file_names(run.directory).size(), files.size()) << "no partial file is left";
        if (in_place) {
            EXPECT_EQ(run.files.at(c.picture), earlier_picture);
        }
    }
}

// Where librsvg cannot be loaded, a PDF or PNG picture is refused in the
// dynamic loader's words, with the package to install: status 1, nothing
// drawn, and the earlier file of its name left as it was. The library is
// hidden from one run of tracekit by an empty file mounted over it in a mount
// namespace of that run's own, where the machine lets a user make one.
TEST(TracePlot, PdfOrPngWithoutLibrsvgIsRefusedAndWritesNothing) {
    if (!TRACEKIT_RENDERS_PICTURES) GTEST_SKIP() << "built without librsvg: PDF and PNG are refused as SVG only";
    // This process loads the libraries, and so tells where librsvg is.
    ASSERT_EQ(rendering_refusal(PictureFormat::png), "");
    std::string library;
    std::istringstream maps(testing::read_file("/proc/self/maps"));
    for (std::string line; library.empty() && std::getline(maps, line);) {
        const std::size_t at = line.find('/');
        if (at != std::string::npos && line.find("/librsvg-2.so", at) != std::string::npos) library = line.substr(at);
    }
    ASSERT_FALSE(library.empty()) << "librsvg is not among the libraries mapped";
    const std::string hide = "unshare -rm sh -c 'mount --bind /dev/null \"$0\" && exec \"$@\"' '" + library + "' ";
    std::string said;
    if (testing::run_shell_command(hide + "true", said) != 0) {
        GTEST_SKIP() << "no mount namespace can be made here (unshare -rm): " << said;
    }
    for (const char* picture : {"ION1.pdf", "ION1.PNG"}) {
        SCOPED_TRACE(picture);
        const testing::TemporaryDirectory scratch;
        testing::write_file(scratch.path() / "ION1.DAT", trace_file({noon_block}));
        testing::write_file(scratch.path() / picture, earlier_picture);
        const std::string directory = scratch.path().string();
        const int status = testing::run_shell_command(
            "{ cd '" + directory + "' && " + hide + "'" TRACEKIT_BINARY "' plot ION1.DAT -o " + picture + " >'" +
                directory + ".out' 2>'" + directory + ".err'; }",
            said);
        const std::string output = testing::read_file(directory + ".out");
        const std::string errors = testing::read_file(directory + ".err");
        fs::remove(directory + ".out");
        fs::remove(directory + ".err");
        EXPECT_EQ(status, 1) << said;
        EXPECT_EQ(output, "");
        const std::string format = picture_format_name(picture_format(picture));
        const std::string before = "tracekit: \"" + std::string(picture) + "\": this tracekit writes " + format +
                                   " through librsvg and cairo, which cannot be loaded (";
        const std::string after = "): install the Debian package librsvg2-2 to write PDF and PNG\n";
        EXPECT_EQ(errors.rfind(before, 0), 0u) << errors;
        EXPECT_NE(errors.find("librsvg-2.so.2: "), std::string::npos) << errors;
        ASSERT_GE(errors.size(), after.size()) << errors;
        EXPECT_EQ(errors.substr(errors.size() - after.size()), after) << errors;
        EXPECT_EQ(file_names(scratch.path()), (std::vector<std::string>{"ION1.DAT", picture}));
        EXPECT_EQ(testing::read_file(scratch.path() / picture), earlier_picture);
    }
}

}  // namespace
}  // namespace tracekit
