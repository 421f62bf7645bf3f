// The blocks that the survey of a trace data file shows: where each lies in
// the file and what it holds, an incomplete last block included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "entry/trace_file_survey.hpp"
#include "support/examples.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;

TEST(TraceFileSurvey, ShowsEachBlockWithItsBytesAndValues) {
    // The expected offsets below are sums of these strings' sizes, so both bytes of each CR LF
    // count.
    const std::string header = ended_lines(testing::example_header_lines, "\r\n");
    const std::string first = ended_lines(testing::example_ionogram_lines, "\r\n");
    const std::string second = ended_lines(testing::later_ionogram_lines, "\r\n");
    // The third is cut inside its F1 trace, its last line unfinished.
    const std::string cut = " 1995    6   15   14    0    0\r\n    2.950\r\n   END\r\n    4.200\r\n    3.000  18";
    std::istringstream file(header + first + second + cut);
    std::vector<SurveyedBlock> blocks;
    // The callback receives one block at a time, and the copies put in the vector let the blocks
    // be compared after the survey has returned.
    const TraceFileSurvey survey = survey_trace_file(file, [&blocks](const SurveyedBlock& b) { blocks.push_back(b); });
    // A cut last block does not stop the survey: the file still counts as continuable.
    ASSERT_TRUE(survey.continuable) << survey.reason;
    // The checks below index three blocks, so a smaller count must end the test here.
    ASSERT_EQ(blocks.size(), 3u);

    EXPECT_EQ(blocks[0].start, header.size());
    EXPECT_EQ(blocks[1].start, blocks[0].end);
    EXPECT_EQ(blocks[1].end, header.size() + first.size() + second.size());
    EXPECT_EQ(blocks[2].start, blocks[1].end);
    // The incomplete block reaches to the end of the file, its unfinished line included.
    EXPECT_EQ(blocks[2].end, survey.point.file_size);
    EXPECT_TRUE(blocks[0].complete && blocks[1].complete);
    EXPECT_FALSE(blocks[2].complete);
    // The time line of this block ended before the cut, so its time is known although the block is
    // incomplete.
    EXPECT_TRUE(blocks[2].time_known);

    const IonogramRecord& later = blocks[1].values;
    EXPECT_EQ(later.time.hour, 13);
    EXPECT_EQ(later.e_layer.critical_frequency, 3.0f);
    ASSERT_EQ(later.e_layer.point_count, 2);
    EXPECT_EQ(later.e_layer.points[1].virtual_height, 131.0f);
    // A layer without a trace is told by the no_critical_frequency value together with a point
    // count of 0.
    EXPECT_EQ(later.f1_layer.critical_frequency, no_critical_frequency);
    EXPECT_EQ(later.f1_layer.point_count, 0);
    EXPECT_EQ(later.f2_layer.points[0].frequency, 4.3f);

    // The cut block holds what was read before the unfinished line.
    const IonogramRecord& partial = blocks[2].values;
    EXPECT_EQ(partial.e_layer.critical_frequency, 2.95f);
    EXPECT_EQ(partial.e_layer.point_count, 0);
    EXPECT_EQ(partial.f1_layer.critical_frequency, 4.2f);
    // The last line, 3.000 and 18, would read as a frequency and a height, but without its line
    // ending the 18 may be the start of a longer number. It must not become a point.
    EXPECT_EQ(partial.f1_layer.point_count, 0);
    EXPECT_EQ(partial.f2_layer.critical_frequency, no_critical_frequency);
}

TEST(TraceFileSurvey, NamesTheLineThatStopsIt) {
    std::istringstream damaged(ended_lines(testing::joined(testing::example_header_lines, {" 1995   13    1    0    0    0"}),
                                           "\r\n"));
    // Month 13 stands in the first line after the station lines, and line numbers count from 1
    // over the whole file.
    EXPECT_EQ(survey_trace_file(damaged).line_number, 3);
    std::istringstream name_only("TEST STATION\r\n");
    const TraceFileSurvey no_constants = survey_trace_file(name_only);
    EXPECT_FALSE(no_constants.continuable);
    // Here the input ends before the constants, so there is no line to name and the number is 0.
    EXPECT_EQ(no_constants.line_number, 0);
}

TEST(TraceFileSurvey, EndMarkersAfterTheLastIonogram) {
    // A line that ends the data for the conversion, after the last block and
    // with nothing but such lines after it, is cut off by continuing.
    const std::string header = ended_lines(testing::example_header_lines, "\r\n");
    const std::string complete = header + ended_lines(testing::example_ionogram_lines, "\r\n");
    const std::string zeros = "    0    0    0    0    0    0";
    struct Case {
        const char* what;
        std::string content;
        // The 18 expected below depends on how many lines the example header and ionogram have, so
        // adding a line to either moves it.
        int stopped_at;              // 0: continuable
        int complete_ionograms;
        // This is the offset just after the last complete ionogram, or after the station lines
        // when there is none, as in the header-only case.
        std::size_t complete_end;
        // Year 0 alone does not make a marker: with month 13 the line is one, but with 15 June it
        // starts an ionogram. That ionogram is incomplete, so the count stays 1 and complete_end
        // does not move.
        bool end_marker;
    };
    const Case cases[] = {
        {"a blank line", complete + "\r\n", 0, 1, complete.size(), true},
        {"an all-zero time line", complete + zeros + "\r\n", 0, 1, complete.size(), true},
        {"a time line of year 0 whose month fails", complete + "    0   13    1    0    0    0\r\n", 0, 1,
         complete.size(), true},
        {"several, the last without its line ending", complete + "\r\n" + zeros + "\r\n\r\n" + zeros, 0, 1,
         complete.size(), true},
        {"a blank line after the station lines", header + "\n", 0, 0, header.size(), true},
        {"an ionogram after a blank line, which the conversion never reaches",
         complete + "\r\n" + ended_lines(testing::later_ionogram_lines, "\r\n"), 18, 0, 0, false},
        {"an unreadable line after a blank line", complete + "\r\nx\r\n", 18, 0, 0, false},
        {"a time of year 0 with a valid date is an ionogram", complete + "    0    6   15   12    0    0\r\n", 0, 1,
         complete.size(), false},
        {"no marker", complete, 0, 1, complete.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream file(c.content);
        const TraceFileSurvey survey = survey_trace_file(file);
        EXPECT_EQ(survey.continuable, c.stopped_at == 0) << survey.reason;
        EXPECT_EQ(survey.line_number, c.stopped_at);
        // For a file that cannot be continued the point is not compared, so the zeros in those
        // rows state no expectation.
        if (!survey.continuable) continue;
        EXPECT_EQ(survey.point.complete_ionograms, c.complete_ionograms);
        EXPECT_EQ(survey.point.complete_end, c.complete_end);
        // The size includes the markers that complete_end leaves out: with one blank line after
        // the ionogram it is complete_end plus the 2 bytes of CR LF.
        EXPECT_EQ(survey.point.file_size, c.content.size());
        EXPECT_EQ(survey.point.end_marker, c.end_marker);
    }
}

}  // namespace
}  // namespace tracekit
