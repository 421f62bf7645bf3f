// OPTION 0 end to end: a whole session typed at the keyboard, its screen and
// its trace data file byte for byte, ends of input, and the file read back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/trace_file.hpp"
#include "formats/trace_records.hpp"
#include "support/run_tracekit.hpp"
#include "support/screens.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::run_tracekit;
using testing::RunOptions;
using testing::RunResult;

// The screen up to the answered file-name prompt.
const std::string start_screen = testing::start_screen + "\n" + testing::name_prompt;

// Station setup for -30.5 N, 25.0 E, answered at once.
const std::string station_screen =
    "                    INPUT STATION NAME= "
    "\n"
    "INPUT STATION CONSTANTS:\n"
    "  Geographic Latitude(-90.0 ^ 90.0 Deg.)= "
    "Geographic Longitude(0.0 ^ 359.999 Deg.)= " +
    testing::reference_values_screen +
    "NOW CONTINUE TO SPECIFY YOUR STATION CONSTANTS:\n"
    "                   GYRO FREQUENCY(MHz)= "
    "                    DIP ANGLE(Degrees)= "
    "\n"
    "IN ORDER TO GIVE foE & foF1 PREDICTIONS,\n"
    "INPUT 12-MONTH SMOOTHED SUNSPOT NUMBER= ";

const std::string time_question =
    "\n"
    "INPUT Observation Time - the Universal Time.\n"
    "(YEAR,MONTH,DATE,UT-HOUR,MINUTE,SECOND):\n"
    "                   YYYY,MM,DD,HH,MM,SS= ";

const std::string grid_note =
    "\n"
    "   Next you are going to input trace point data\n"
    "with two real numbers which are frequency in MHz\n"
    "& virtual height in km. The scaled trace points\n"
    "need not be evenly spaced.\n"
    "   NOTE that your scaled trace points will be\n"
    "read as if they were located on one of the \n"
    "following three grid lines:\n"
    "  (1) 0.100MHz, 1km\n"
    "  (2) 0.050MHz, 1km\n"
    "  (3) 0.025MHz, 1km\n"
    "For example,if you input a trace point\n"
    "(1.371,95.5), the Program will read it as\n"
    "(1.375,96.0) and the grid (0.025MHz,1km) will\n"
    "be taken for the related ionogram.\n";

const std::string e_start =
    "\n"
    "INPUT E-Trace data:\n"
    "If you can scale, input your scaled foE value; otherwise, input foE=99.0.\n"
    "foE (in MHz) = ";
const std::string f1_start =
    "\n"
    "INPUT F1-Trace data:\n"
    "If no F1 layer observed, input foF1=99.0\n"
    "foF1 (in MHz) = ";
const std::string f2_start =
    "\n"
    "INPUT F2-Trace data:\n"
    "If you cannot scale F2-trace, input foF2=99.0\n"
    "foF2 (in MHz) = ";

const std::string more_question =
    "\n"
    "Do you want to input more ionograms from the same station? (Y/N): ";

const std::string option0_end =
    "\n"
    "The trace data file \"ION1.DAT\" has been created.\n"
    "Now you can type \"tracekit\" to invoke the\n"
    "Program and select OPTION 1 to transform it\n"
    "into PRX format.\n";

// Two ionograms: the first by day, every trace with points, E and F1 ended
// by a point at the critical frequency and F2 by END; the second at night
// with foE and foF1 given as 99.0 and F2 ended by 'end'.
const std::vector<std::string> session_answers = {
    "0", "ION1.DAT", "TEST STATION", "-30.5", "25.0", "1.4", "-60.0", "100",
    "95 6 15 12 0 0",
    "2.95", "1.5 105", "2.0 108", "2.95 130",
    "4.2", "3.0 180", "4.2 210",
    "7.5", "4.3 215", "6.0 250", "END",
    "yes",
    "1995 12 1 0 30 0",
    "99", "99", "5.0", "1.371 250", "4.0,300", "end",
    "n",
};

// The session's screen; the foF2 predictions show only when the month's
// coefficient map was at hand. The predicted values come from the models.
std::string session_screen(bool with_fof2) {
    return start_screen + station_screen + time_question + grid_note +
           "\n"
           "THE FOLLOWING PREDICTIONS ARE FOR YOUR REFFERENCE ONLY:\n"
           "    * Predicted foE (MHz) =  3.257 *\n"
           "    *           foF1(MHz) =  4.650 *\n" +
           (with_fof2 ? "    *           foF2(MHz) =  9.514 *\n" : "") +
           e_start +
           "Read as: foE=    2.950\n"
           "If no E-trace or all the data have been input, please enter 'END' or 'end'.\n"
           "N=  1,   f(MHz),h'(km) = "
           "     Read as: N=  1,   f(MHz),h'(km) =     1.500  105.000\n"
           "N=  2,   f(MHz),h'(km) = "
           "     Read as: N=  2,   f(MHz),h'(km) =     2.000  108.000\n"
           "N=  3,   f(MHz),h'(km) = "
           "     Read as: N=  3,   f(MHz),h'(km) =     2.950  130.000\n" +
           f1_start +
           "Read as: foF1=    4.200\n"
           "If you have input all the F1-trace data, please enter 'END' or 'end'.\n"
           "N=  1,   f(MHz),h'(km) = "
           "     Read as: N=  1,   f(MHz),h'(km) =     3.000  180.000\n"
           "N=  2,   f(MHz),h'(km) = "
           "     Read as: N=  2,   f(MHz),h'(km) =     4.200  210.000\n" +
           f2_start +
           "Read as: foF2=    7.500\n"
           "If you have input all the F2-trace data, please enter 'END' or 'end'.\n"
           "N=  1,   f(MHz),h'(km) = "
           "     Read as: N=  1,   f(MHz),h'(km) =     4.300  215.000\n"
           "N=  2,   f(MHz),h'(km) = "
           "     Read as: N=  2,   f(MHz),h'(km) =     6.000  250.000\n"
           "N=  3,   f(MHz),h'(km) = " +
           more_question + time_question + grid_note +
           "\n"
           "THE FOLLOWING PREDICTIONS ARE FOR YOUR REFFERENCE ONLY:\n"
           "    * Predicted foE (MHz) =   .499 *\n"
           "    *           foF1(MHz) =  NONE  *\n" +
           (with_fof2 ? "    *           foF2(MHz) =  4.107 *\n" : "") +
           e_start + f1_start + f2_start +
           "Read as: foF2=    5.000\n"
           "If you have input all the F2-trace data, please enter 'END' or 'end'.\n"
           "N=  1,   f(MHz),h'(km) = "
           "     Read as: N=  1,   f(MHz),h'(km) =     1.375  250.000\n"
           "N=  2,   f(MHz),h'(km) = "
           "     Read as: N=  2,   f(MHz),h'(km) =     4.000  300.000\n"
           "N=  3,   f(MHz),h'(km) = " +
           more_question + option0_end;
}

const std::vector<std::string> session_file_lines = {
    "TEST STATION",
    "  -30.500   25.000    1.400  -60.000  100.000",
    "   95    6   15   12    0    0",
    "    2.950", "    1.500  105.000", "    2.000  108.000", "    2.950  130.000", "   END",
    "    4.200", "    3.000  180.000", "    4.200  210.000", "   END",
    "    7.500", "    4.300  215.000", "    6.000  250.000", "   END",
    " 1995   12    1    0   30    0",
    "   99.000", "   END",
    "   99.000", "   END",
    "    5.000", "    1.375  250.000", "    4.000  300.000", "   END",
};

TEST(Option0Session, ScreenAndFileByteForByte) {
    // The same bytes whether the answers come from a file or are typed at a
    // terminal: nothing is written for Enter.
    for (const bool maps : {false, true}) {
      for (const bool terminal : {false, true}) {
        SCOPED_TRACE(std::string(maps ? "with" : "without") + " the coefficient maps, input " +
                     (terminal ? "at a terminal" : "from a file"));
        RunOptions options;
        options.with_ursi_maps = maps;
        options.input_at_terminal = terminal;
        const RunResult run = run_tracekit(ended_lines(session_answers, "\n"), options);
        EXPECT_EQ(run.standard_output, session_screen(maps));
        EXPECT_EQ(run.standard_error, "");
        EXPECT_EQ(run.exit_status, 0);
        ASSERT_EQ(run.files.count("ION1.DAT"), 1u);
        EXPECT_EQ(run.files.at("ION1.DAT"), ended_lines(session_file_lines, "\r\n"));
      }
    }
}

TEST(Option0Session, FileReadsBackAndConverts) {
    const RunResult run = run_tracekit(ended_lines(session_answers, "\n"));
    ASSERT_EQ(run.exit_status, 0);
    std::istringstream file(run.files.at("ION1.DAT"));
    TraceFileReader reader{file};

    std::string name;
    ASSERT_TRUE(read_station_name_line(reader, name));
    EXPECT_EQ(name, "TEST STATION" + std::string(108, ' '));
    StationConstants station;
    ASSERT_EQ(read_station_constants_line(reader, station), ValueRead::ok);
    EXPECT_EQ(station.latitude, -30.5f);
    EXPECT_EQ(station.longitude, 25.0f);
    EXPECT_EQ(station.gyrofrequency, 1.4f);
    EXPECT_EQ(station.dip_angle, -60.0f);
    EXPECT_EQ(station.sunspot_number, 100.0f);

    struct Ionogram {
        std::vector<std::int16_t> time;
        float critical[3];
        std::vector<std::vector<TracePoint>> points;
    };
    const Ionogram ionograms[] = {
        {{95, 6, 15, 12, 0, 0},
         {2.95f, 4.2f, 7.5f},
         {{{1.5f, 105.0f}, {2.0f, 108.0f}, {2.95f, 130.0f}},
          {{3.0f, 180.0f}, {4.2f, 210.0f}},
          {{4.3f, 215.0f}, {6.0f, 250.0f}}}},
        {{1995, 12, 1, 0, 30, 0}, {99.0f, 99.0f, 5.0f}, {{}, {}, {{1.375f, 250.0f}, {4.0f, 300.0f}}}},
    };
    for (const Ionogram& expected : ionograms) {
        ObservationTime time;
        ASSERT_EQ(read_time_line(reader, time), ValueRead::ok);
        EXPECT_EQ((std::vector<std::int16_t>{time.year, time.month, time.day, time.hour, time.minute, time.second}),
                  expected.time);
        for (int layer = 0; layer < 3; ++layer) {
            SCOPED_TRACE("layer " + std::to_string(layer) + " of the ionogram of year " +
                         std::to_string(expected.time[0]));
            float critical = 0.0f;
            int line = 0;
            ASSERT_EQ(read_critical_frequency(reader, critical, line), ValueRead::ok);
            // The written values are the snapped and rounded ones: exactly the
            // single-precision values of their decimals.
            EXPECT_EQ(critical, expected.critical[layer]);
            TracePoint point;
            for (const TracePoint& want : expected.points[static_cast<std::size_t>(layer)]) {
                ASSERT_EQ(read_trace_point(reader, point, line), ValueRead::ok);
                EXPECT_EQ(point.frequency, want.frequency);
                EXPECT_EQ(point.virtual_height, want.virtual_height);
            }
            EXPECT_EQ(read_trace_point(reader, point, line), ValueRead::unreadable) << "the end line follows";
        }
    }
    ObservationTime after;
    EXPECT_EQ(read_time_line(reader, after), ValueRead::end_of_input);

    RunOptions convert;
    convert.files_before["ION1.DAT"] = run.files.at("ION1.DAT");
    const RunResult converted = run_tracekit(ended_lines({"1", "ION1.DAT"}, "\n"), convert);
    EXPECT_EQ(converted.exit_status, 0) << converted.standard_output;
    EXPECT_EQ(converted.standard_error, "");
    EXPECT_NE(converted.standard_output.find("The PRX file \"ION1.PRX\" has been created"), std::string::npos)
        << converted.standard_output;
}

// The answers of session_answers up to (not including) answer `count`.
std::vector<std::string> first_answers(std::size_t count) {
    return std::vector<std::string>(session_answers.begin(),
                                    session_answers.begin() + static_cast<std::ptrdiff_t>(count));
}

TEST(Option0Session, EndOfInputKeepsWhatWasAccepted) {
    struct Case {
        std::size_t answers;        // how many of session_answers are typed
        std::size_t file_lines;     // how many of session_file_lines are then in the file
        const char* question;       // the question the input ended at
        const char* screen_end;     // how the screen ends
    };
    const Case cases[] = {
        {6, 1, "DIP ANGLE(Degrees)=", "                    DIP ANGLE(Degrees)= \n"},
        {21, 16, "YYYY,MM,DD,HH,MM,SS=", "                   YYYY,MM,DD,HH,MM,SS= \n"},
        {2, 0, "INPUT STATION NAME=", "                    INPUT STATION NAME= \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const RunResult run = run_tracekit(ended_lines(first_answers(c.answers), "\n"));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_error,
                  std::string("tracekit: the input ended before the answer to \"") + c.question + "\"\n");
        const std::vector<std::string> expected_file(
            session_file_lines.begin(), session_file_lines.begin() + static_cast<std::ptrdiff_t>(c.file_lines));
        EXPECT_EQ(run.files.at("ION1.DAT"), ended_lines(expected_file, "\r\n"));
        const std::string end = c.screen_end;
        ASSERT_GE(run.standard_output.size(), end.size());
        EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - end.size()), end);
        EXPECT_EQ(run.standard_output.find("has been created"), std::string::npos);
    }
}

TEST(Option0Session, EndOfInputAtAPointQuestionEndsTheTrace) {
    // The end of the input at a point question ends the layer as a word
    // does, with its end line; the next question then ends the run. A file
    // whose last ionogram lacks layers is cut back to it when continued; one
    // whose F2 trace was ended so holds that ionogram whole.
    const std::string exists = "NOTE: The file \"ION1.DAT\" already exists.\n";
    const std::string question = "Continue it (C), overwrite it (Y) or give another name (N)? ";
    const std::string first_incomplete =
        "It holds the station \"TEST STATION\" and 0 ionograms.\n"
        "NOTE: The last ionogram (1995-06-15 12:00:00 UT) is incomplete; continuing will enter it again.\n";
    struct Case {
        const char* what;
        std::size_t answers;          // how many of session_answers are typed
        std::size_t file_lines;       // how many of session_file_lines are then in the file, before
        bool end_line_added;          //   the end line that the end of the input wrote
        const char* next_question;    // the question that ends the run
        std::string screen_end;       // how the screen ends
        std::size_t resumed_from;     // the answer from which the continued session is typed
        std::string holds;            // what the continued session says the file holds
    };
    const std::string more = "Do you want to input more ionograms from the same station? (Y/N):";
    const Case cases[] = {
        {"the third E point", 12, 6, true, "foF1 (in MHz) =",
         "     Read as: N=  2,   f(MHz),h'(km) =     2.000  108.000\nN=  3,   f(MHz),h'(km) = \n" + f1_start + "\n",
         8, first_incomplete},
        {"the second F1 point", 15, 10, true, "foF2 (in MHz) =",
         "     Read as: N=  1,   f(MHz),h'(km) =     3.000  180.000\nN=  2,   f(MHz),h'(km) = \n" + f2_start + "\n",
         8, first_incomplete},
        {"the third F2 point", 19, 16, false, more.c_str(),
         "     Read as: N=  2,   f(MHz),h'(km) =     6.000  250.000\nN=  3,   f(MHz),h'(km) = \n" + more_question +
             "\n",
         21, "It holds the station \"TEST STATION\" and 1 ionogram, the last at 1995-06-15 12:00:00 UT.\n"},
        {"the third F2 point of the last ionogram", 27, 25, false, more.c_str(),
         "     Read as: N=  2,   f(MHz),h'(km) =     4.000  300.000\nN=  3,   f(MHz),h'(km) = \n" + more_question +
             "\n",
         session_answers.size(),
         "It holds the station \"TEST STATION\" and 2 ionograms, the last at 1995-12-01 00:30:00 UT.\n"},
    };
    const std::string whole_file = ended_lines(session_file_lines, "\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = run_tracekit(ended_lines(first_answers(c.answers), "\n"));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.standard_error,
                  std::string("tracekit: the input ended before the answer to \"") + c.next_question + "\"\n");
        std::vector<std::string> expected_file(
            session_file_lines.begin(), session_file_lines.begin() + static_cast<std::ptrdiff_t>(c.file_lines));
        if (c.end_line_added) expected_file.push_back("   END");
        const std::string file = run.files.at("ION1.DAT");
        EXPECT_EQ(file, ended_lines(expected_file, "\r\n"));
        ASSERT_GE(run.standard_output.size(), c.screen_end.size());
        EXPECT_EQ(run.standard_output.substr(run.standard_output.size() - c.screen_end.size()), c.screen_end);

        // Continued, the session typed from there gives the file of the whole session.
        std::vector<std::string> resumed = {"0", "ION1.DAT", "C"};
        resumed.insert(resumed.end(), session_answers.begin() + static_cast<std::ptrdiff_t>(c.resumed_from),
                       session_answers.end());
        RunOptions options;
        options.files_before["ION1.DAT"] = file;
        const RunResult continued = run_tracekit(ended_lines(resumed, "\n"), options);
        EXPECT_NE(continued.standard_output.find(exists + c.holds + question), std::string::npos)
            << continued.standard_output;
        EXPECT_EQ(continued.files.at("ION1.DAT"), whole_file);
        const bool nothing_left = c.resumed_from == session_answers.size();
        EXPECT_EQ(continued.exit_status, nothing_left ? 1 : 0) << continued.standard_error;
    }
}

}  // namespace
}  // namespace tracekit
