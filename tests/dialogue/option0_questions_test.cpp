// OPTION 0 question by question: refused answers with their messages and the
// repeat that follows, the unreadable-answer message, and what reaches the
// trace data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checks/grid_snapping.hpp"
#include "dialogue/console.hpp"
#include "dialogue/ionogram_entry.hpp"
#include "dialogue/layer_trace_entry.hpp"
#include "dialogue/run_state.hpp"
#include "dialogue/station_setup.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;

const std::string unreadable = "ERROR: Your input cannot be read as the number(s) asked for!\n";

// A run state whose trace data file is a fresh file on disk.
struct DiskRun {
    testing::TemporaryDirectory scratch;
    std::filesystem::path file = scratch.path() / "ION1.DAT";
    RunState state;
    DiskRun() { state.trace_output.open(file, std::ios::out | std::ios::binary); }
    std::string written() {
        state.trace_output.close();
        return testing::read_file(file);
    }
};

// Runs the ionogram entry of a station at -30.5 N, 25.0 E (sunspot number
// 100) on the typed lines. Returns the screen.
std::string enter_ionograms(DiskRun& run, const std::vector<std::string>& lines) {
    std::istringstream in(ended_lines(lines, "\n"));
    std::ostringstream out;
    Console console{in, out};
    run.state.records.station.latitude = -30.5f;
    run.state.records.station.longitude = 25.0f;
    run.state.records.station.sunspot_number = 100.0f;
    run_ionogram_entry(run.state, console);
    return out.str();
}

// ---------------------------------------------------------------- station setup

const std::string latitude_prompt = "  Geographic Latitude(-90.0 ^ 90.0 Deg.)= ";
const std::string longitude_prompt = "Geographic Longitude(0.0 ^ 359.999 Deg.)= ";
const std::string gyrofrequency_question =
    "NOW CONTINUE TO SPECIFY YOUR STATION CONSTANTS:\n"
    "                   GYRO FREQUENCY(MHz)= ";
const std::string dip_prompt = "                    DIP ANGLE(Degrees)= ";
const std::string sunspot_question =
    "\n"
    "IN ORDER TO GIVE foE & foF1 PREDICTIONS,\n"
    "INPUT 12-MONTH SMOOTHED SUNSPOT NUMBER= ";

struct StationQuestion {
    std::string before;  // what precedes its first asking
    std::string asked;   // what one asking shows, repeated after each refusal
    std::string after;   // what follows the accepted answer
};
const StationQuestion station_questions[] = {
    {"INPUT STATION CONSTANTS:\n", latitude_prompt, longitude_prompt},
    {latitude_prompt, longitude_prompt, "\nTHE STATION CONSTANTS FOR YOUR SPECIFIED LOCATION ARE \n"},
    {"(Deg.)         *\n\n", gyrofrequency_question, dip_prompt},
    {"GYRO FREQUENCY(MHz)= ", dip_prompt, "\nIN ORDER TO GIVE"},
    {dip_prompt, sunspot_question, "\nINPUT Observation Time"},
};

TEST(Option0Questions, StationConstants) {
    const std::vector<std::string> base = {"-30.5", "25.0", "1.4", "-60.0", "100"};
    struct Case {
        int question;                       // 0 latitude ... 4 sunspot number
        std::vector<std::string> answers;   // typed lines; the last one is accepted
        std::vector<std::string> messages;  // shown after each refused answer
        const char* line2;
    };
    const std::string latitude_error = "   ERROR: /Latitude/ should be no larger than 90.0!\n";
    const std::string longitude_error = "  ERROR: The input is not an EAST LONGITUDE!\n";
    const std::string sunspot_error = "   ERROR: The input value is not valid!\n";
    // One case per question: what a refusal and an unreadable answer repeat.
    // Which values each question refuses is the entry rules' own test.
    const Case cases[] = {
        {0, {"90.01", "nan", "-90"}, {latitude_error, unreadable},
         "  -90.000   25.000    1.400  -60.000  100.000"},
        {1, {"360", "1e999", "359.999"}, {longitude_error, unreadable},
         "  -30.500  359.999    1.400  -60.000  100.000"},
        {2, {"0", "2.51", "fH", "2.5"},
         {"   ERROR: fH<=0.0 is not allowed!\n", "   ERROR: fH is too large!\n", unreadable},
         "  -30.500   25.000    2.500  -60.000  100.000"},
        {3, {"90", "--1", "-89.999"}, {"   ERROR: /DIP/ should be smaller than 90.0!\n", unreadable},
         "  -30.500   25.000    1.400  -89.999  100.000"},
        // An empty line is skipped: the answer is the next line.
        {4, {"250.5", "\n?", "0"}, {sunspot_error, unreadable},
         "  -30.500   25.000    1.400  -60.000     .000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("question " + std::to_string(c.question) + ", first answer '" + c.answers.front() + "'");
        std::vector<std::string> lines = {"TEST STATION"};
        for (int q = 0; q < 5; ++q) {
            if (q == c.question) {
                lines.insert(lines.end(), c.answers.begin(), c.answers.end());
            } else {
                lines.push_back(base[static_cast<std::size_t>(q)]);
            }
        }
        std::istringstream in(ended_lines(lines, "\n"));
        std::ostringstream out;
        Console console{in, out};
        DiskRun run;
        EXPECT_THROW(run_station_setup(run.state, console), EndOfInputError) << "the time question ends the input";

        const StationQuestion& question = station_questions[c.question];
        std::string expected = question.before;
        for (const std::string& message : c.messages) expected += question.asked + message;
        expected += question.asked + question.after;
        EXPECT_NE(out.str().find(expected), std::string::npos) << "want:\n" << expected << "\ngot:\n" << out.str();
        EXPECT_EQ(run.written(), ended_lines({"TEST STATION", c.line2}, "\r\n"));
    }
}

TEST(Option0Questions, StationNameLine) {
    struct Case { std::string typed; std::string line; };
    const Case cases[] = {
        {"TEST STATION   ", "TEST STATION"},
        {"", " "},
        {"  INDENTED", "  INDENTED"},
        {std::string(130, 'N'), std::string(120, 'N')},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.typed + "\n");
        std::ostringstream out;
        Console console{in, out};
        DiskRun run;
        EXPECT_THROW(run_station_setup(run.state, console), EndOfInputError);
        EXPECT_EQ(run.written(), ended_lines({c.line}, "\r\n")) << "'" << c.typed << "'";
        EXPECT_EQ(out.str(),
                  "                    INPUT STATION NAME= \nINPUT STATION CONSTANTS:\n" + latitude_prompt + "\n");
    }
}

TEST(Option0Questions, StationNameWithACarriageReturnIsAskedAgain) {
    std::istringstream in("TEST\rSTATION\nTEST STATION\n");
    std::ostringstream out;
    Console console{in, out};
    DiskRun run;
    EXPECT_THROW(run_station_setup(run.state, console), EndOfInputError);
    EXPECT_EQ(run.written(), ended_lines({"TEST STATION"}, "\r\n"));
    EXPECT_EQ(out.str(),
              "                    INPUT STATION NAME= "
              "ERROR: A PRX record cannot hold a carriage return in the station name!\n"
              "                    INPUT STATION NAME= \nINPUT STATION CONSTANTS:\n" + latitude_prompt + "\n");
}

// ---------------------------------------------------------------- ionogram entry

const std::string time_question =
    "\n"
    "INPUT Observation Time - the Universal Time.\n"
    "(YEAR,MONTH,DATE,UT-HOUR,MINUTE,SECOND):\n"
    "                   YYYY,MM,DD,HH,MM,SS= ";

// Three layers given as 99.0.
const std::vector<std::string> no_layers = {"99", "99", "99"};
const std::string no_layer_lines = "   99.000\r\n   END\r\n   99.000\r\n   END\r\n   99.000\r\n   END\r\n";

TEST(Option0Questions, ObservationTime) {
    const std::string please = "       Please input again.\n";
    struct Case {
        std::vector<std::string> answers;   // typed lines up to the accepted time
        std::vector<std::string> messages;  // after each refused time
        const char* time_line;
    };
    // The messages of a refused time, each followed by "Please input again."
    // and the whole question; which times are refused is the entry rules' own test.
    const Case cases[] = {
        {{"95 2 29 0 0 0", "95 6 15.5 12 0 0", "1995 6 15 -10000 0 0", "96 2 29 0 0 0"},
         {"ERROR: Wrong DATE of Feburuary for a NON-LEAP year!\n" + please, unreadable,
          "ERROR: This value does not fit the trace data file!\n" + please},
         "   96    2   29    0    0    0"},
        // A value beyond 16 bits cannot be read.
        {{"40000 1 1 0 0 0", "1995 6 15 25 75 99"}, {unreadable}, " 1995    6   15   25   75   99"},
        // Spread over lines; the values after the sixth are ignored.
        {{"95, 6", "", "15\t12 0 0 7 8"}, {}, "   95    6   15   12    0    0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.front());
        std::vector<std::string> lines = c.answers;
        lines.insert(lines.end(), no_layers.begin(), no_layers.end());
        lines.push_back("n");
        DiskRun run;
        const std::string screen = enter_ionograms(run, lines);

        std::string expected;
        for (const std::string& message : c.messages) expected += time_question + message;
        expected += time_question + "\n   Next you are going to input trace point data\n";
        EXPECT_EQ(screen.substr(0, expected.size()), expected);
        EXPECT_EQ(run.written(), std::string(c.time_line) + "\r\n" + no_layer_lines)
            << "nothing is written for a refused time";
    }
}

TEST(Option0Questions, MoreIonograms) {
    struct Case { const char* answer; bool more; };
    const Case cases[] = {{"y", true}, {"Y", true}, {"yes", true}, {"n", false}, {"N", false},
                          {"x", false}, {"", false}, {" y", false}};
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"95 6 15 12 0 0"};
        lines.insert(lines.end(), no_layers.begin(), no_layers.end());
        lines.push_back(c.answer);
        lines.push_back("96 1 2 3 4 5");
        lines.insert(lines.end(), no_layers.begin(), no_layers.end());
        lines.push_back("n");
        std::istringstream in(ended_lines(lines, "\n"));
        std::ostringstream out;
        Console console{in, out};
        DiskRun run;
        run_ionogram_entry(run.state, console);
        const std::string first = "   95    6   15   12    0    0\r\n" + no_layer_lines;
        const std::string second = "   96    1    2    3    4    5\r\n" + no_layer_lines;
        EXPECT_EQ(run.written(), c.more ? first + second : first) << "'" << c.answer << "'";
        const std::string question = "\nDo you want to input more ionograms from the same station? (Y/N): ";
        const std::string screen = out.str();
        EXPECT_EQ(screen.substr(screen.size() - question.size()), question);
    }
}

TEST(Option0Questions, Option1sNoteComesBeforeTheMoreIonogramsQuestion) {
    const std::string note = "NOTE: OPTION 1 cannot convert this ionogram: its F2 grid needs 810 frequencies and a "
                             "PRX record holds 400.";
    DiskRun run;
    const std::string screen = enter_ionograms(
        run, {"1995 6 15 12 0 0", "3.0", "1.5 100", "3.0 120", "99", "84", "4.0 200", "84 400", "n"});
    const std::string more = "\nDo you want to input more ionograms from the same station? (Y/N): ";
    ASSERT_GT(screen.size(), more.size() + note.size());
    EXPECT_EQ(screen.substr(screen.size() - more.size() - note.size() - 1), note + "\n" + more)
        << "the entry goes on as usual";
    // The ionogram stays in the file, to be corrected by hand.
    const std::string block = run.written();
    EXPECT_EQ(block.substr(0, 32), " 1995    6   15   12    0    0\r\n");
    EXPECT_EQ(block.substr(block.size() - 8), "   END\r\n");
}

// ---------------------------------------------------------------- layer traces

const std::string e_start =
    "\n"
    "INPUT E-Trace data:\n";
const std::string e_question =
    "If you can scale, input your scaled foE value; otherwise, input foE=99.0.\n"
    "foE (in MHz) = ";
const std::string e_end_hint = "If no E-trace or all the data have been input, please enter 'END' or 'end'.\n";
const std::string f1_start = "\nINPUT F1-Trace data:\n";
const std::string f1_question = "If no F1 layer observed, input foF1=99.0\nfoF1 (in MHz) = ";
const std::string f1_end_hint = "If you have input all the F1-trace data, please enter 'END' or 'end'.\n";
const std::string f2_start = "\nINPUT F2-Trace data:\n";
const std::string f2_question = "If you cannot scale F2-trace, input foF2=99.0\nfoF2 (in MHz) = ";
const std::string f2_end_hint = "If you have input all the F2-trace data, please enter 'END' or 'end'.\n";

const std::string n1 = "N=  1,   f(MHz),h'(km) = ";
const std::string n2 = "N=  2,   f(MHz),h'(km) = ";
const std::string n3 = "N=  3,   f(MHz),h'(km) = ";
const std::string read_as_1 = "     Read as: N=  1,   f(MHz),h'(km) = ";
const std::string read_as_2 = "     Read as: N=  2,   f(MHz),h'(km) = ";
const std::string read_as_3 = "     Read as: N=  3,   f(MHz),h'(km) = ";
const std::string increasing = "ERROR: Your specified frequency should be increasing!\n";

struct LayerCase {
    const char* what;
    Layer layer;
    float foe, fof1, foep;  // the lower layers and the predicted foE
    std::vector<std::string> input;
    std::string screen;
    std::vector<std::string> file;
    float critical_frequency;
    int point_count;
};

void check_layer(const LayerCase& c) {
    SCOPED_TRACE(c.what);
    IonogramRecord ionogram;
    ionogram.e_layer.critical_frequency = c.foe;
    // foF1 is held as the dialogue leaves it: snapped to the grid.
    float fof1 = c.fof1;
    float no_height = 0.0f;
    float unused_step = 99.0f;
    float unused_height_step = 99.0f;
    snap_trace_point(fof1, no_height, unused_step, unused_height_step);
    ionogram.f1_layer.critical_frequency = fof1;
    PredictionSet predictions;
    predictions.predicted_foe = c.foep;
    float frequency_step = 99.0f;
    float height_step = 99.0f;
    std::istringstream in(ended_lines(c.input, "\n") + "not read\n");
    std::ostringstream out;
    std::ostringstream file;
    Console console{in, out};
    enter_layer_trace(c.layer, ionogram, predictions, frequency_step, height_step, console, file);
    EXPECT_EQ(out.str(), c.screen);
    EXPECT_EQ(file.str(), ended_lines(c.file, "\r\n"));
    const LayerTrace& trace = layer_trace(ionogram, c.layer);
    EXPECT_EQ(trace.critical_frequency, c.critical_frequency);
    EXPECT_EQ(trace.point_count, c.point_count);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "not read") << "the layer reads exactly its own answers";
}

// Each layer's questions as the screen shows them: the header once, the hint
// and prompt again after a refusal or an unreadable answer, the echo, the end
// hint once, the point prompt again with the same N after a refused point
// (whose echo comes first), and the operator's word. Which values each rule
// refuses is the entry rules' own test.
TEST(Option0Questions, LayerQuestionsAndEchoes) {
    const std::string above_foe = "ERROR: Your specified frequency should be no larger than foE!\n";
    const LayerCase cases[] = {
        {"foE 99 has no echo and no points", Layer::e, 99.0f, 99.0f, 3.1f, {"99"}, e_start + e_question,
         {"   99.000", "   END"}, 99.0f, 0},
        {"foF2 against foEp", Layer::f2, 99.0f, 99.0f, 3.1f, {"3.1", "y", "3.125", "end"},
         f2_start + f2_question + "ERROR: Your specified foF2 should be larger than foEp!\n" + f2_question +
             unreadable + f2_question + "Read as: foF2=    3.125\n" + f2_end_hint + n1,
         {"    3.125", "   END"}, 3.125f, 0},
        {"E points: snapped, above foE, increasing, ended at foE", Layer::e, 99.0f, 99.0f, 3.1f,
         {"2.95", "1.371 95.5", "3.0 120", "2.0 110", "1.9 115", "2.96 130"},
         e_start + e_question + "Read as: foE=    2.950\n" + e_end_hint + n1 + read_as_1 + "    1.375   96.000\n" +
             n2 + read_as_2 + "    3.000  120.000\n" + above_foe + n2 + read_as_2 + "    2.000  110.000\n" + n3 +
             read_as_3 + "    1.900  115.000\n" + increasing + n3 + read_as_3 + "    2.950  130.000\n",
         {"    2.950", "    1.375   96.000", "    2.000  110.000", "    2.950  130.000", "   END"}, 2.95f, 3},
        {"F1 points: above foE, up to foF1, increasing; height on the next line", Layer::f1, 2.95f, 99.0f, 3.1f,
         {"4.23", "2.95 150", "2.975 150", "4.3 200", "2.975 160", "3.5", "170", "4.225 200"},
         f1_start + f1_question + "Read as: foF1=    4.225\n" + f1_end_hint + n1 + read_as_1 +
             "    2.950  150.000\n" + "ERROR: Your specified frequency should be larger than foE!\n" + n1 +
             read_as_1 + "    2.975  150.000\n" + n2 + read_as_2 + "    4.300  200.000\n" +
             "ERROR: Your specified frequency should be no larger than foF1!\n" + n2 + read_as_2 +
             "    2.975  160.000\n" + increasing + n2 + read_as_2 + "    3.500  170.000\n" + n3 + read_as_3 +
             "    4.225  200.000\n",
         {"    4.225", "    2.975  150.000", "    3.500  170.000", "    4.225  200.000", "   END"}, 4.225f, 3},
        // The two "larger than" messages of F2 are stored with two leading blanks and show with one.
        {"F2 points: above foE and foF1, up to foF2, increasing", Layer::f2, 2.95f, 4.2f, 3.1f,
         {"7.5", "2.9 100", "4.2 200", "7.6 300", "5 250", "5 260", "END"},
         f2_start + f2_question + "Read as: foF2=    7.500\n" + f2_end_hint + n1 + read_as_1 +
             "    2.900  100.000\n" + " ERROR: Your specified frequency should be larger than foE!\n" + n1 +
             read_as_1 + "    4.200  200.000\n" + " ERROR: Your specified frequency should be larger than foF1!\n" +
             n1 + read_as_1 + "    7.600  300.000\n" +
             "ERROR: Your specified frequency should be no larger than foF2!\n" + n1 + read_as_1 +
             "    5.000  250.000\n" + n2 + read_as_2 + "    5.000  260.000\n" + increasing + n2,
         {"    7.500", "    5.000  250.000", "   END"}, 7.5f, 1},
        {"any word ends a trace", Layer::e, 99.0f, 99.0f, 3.1f, {"2.9474", "2.925 125", "stop"},
         e_start + e_question + "Read as: foE=    2.947\n" + e_end_hint + n1 + read_as_1 + "    2.925  125.000\n" + n2,
         {"    2.947", "    2.925  125.000", "   END"}, 2.947f, 1},
    };
    for (const LayerCase& c : cases) check_layer(c);
}

TEST(Option0Questions, FullTraceEndsAtCapacity) {
    const std::string note = "NOTE: No more points fit into this trace; it ends here.\n";
    struct Case { Layer layer; const char* critical; int capacity; };
    for (const Case& c : {Case{Layer::e, "6", 50}, Case{Layer::f1, "9.9", 100}, Case{Layer::f2, "25", 200}}) {
        SCOPED_TRACE(c.capacity);
        std::string input = std::string(c.critical) + "\n";
        // Points at 0.04 MHz steps (snapped to 0.05 or 0.025 steps, all distinct) below the critical frequency.
        for (int k = 1; k <= c.capacity; ++k) input += std::to_string(k * 0.04) + " " + std::to_string(100 + k) + "\n";
        input += "0.01 999\n";
        IonogramRecord ionogram;
        PredictionSet predictions;  // foE 99.0, predicted foE 0.0
        float frequency_step = 99.0f;
        float height_step = 99.0f;
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream file;
        Console console{in, out};
        enter_layer_trace(c.layer, ionogram, predictions, frequency_step, height_step, console, file);
        const LayerTrace& trace = layer_trace(ionogram, c.layer);
        EXPECT_EQ(trace.point_count, c.capacity);
        const std::string screen = out.str();
        ASSERT_GT(screen.size(), note.size());
        EXPECT_EQ(screen.substr(screen.size() - note.size()), note);
        EXPECT_EQ(screen.find("ERROR"), std::string::npos) << "no point refused";
        const std::string lines = file.str();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), c.capacity + 2);
        EXPECT_EQ(lines.substr(lines.size() - 10), "\r\n   END\r\n");
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "0.01 999") << "no further point is asked for";
    }
}

TEST(Option0Questions, EndOfInputAtTheCriticalFrequency) {
    IonogramRecord ionogram;
    PredictionSet predictions;
    float frequency_step = 99.0f;
    float height_step = 99.0f;
    std::istringstream in("x\n");
    std::ostringstream out;
    std::ostringstream file;
    Console console{in, out};
    try {
        enter_layer_trace(Layer::f1, ionogram, predictions, frequency_step, height_step, console, file);
        ADD_FAILURE() << "the end of input must end the run";
    } catch (const EndOfInputError& end) {
        EXPECT_STREQ(end.what(), "the input ended before the answer to \"foF1 (in MHz) =\"");
    }
    EXPECT_EQ(out.str(), f1_start + f1_question + unreadable + f1_question + "\n")
        << "the line end at the end of the input";
    EXPECT_EQ(file.str(), "");
}

}  // namespace
}  // namespace tracekit
