// Reading lines with a bound on their length, at the bound and around it.
#include "formats/text_lines.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/stream_buffers.hpp"

namespace tracekit {
namespace {

using testing::FailingBuffer;

// Runs read_text_line on lines one below, at and one above longest_line_length, with LF, CR LF, a
// cut CR and no ending.
TEST(TextLines, LengthAtTheBound) {
    const std::size_t n = longest_line_length;
    struct Case {
        std::string input;
        LineRead read;
        std::size_t length;  // of the line read, when ok
        const char* what;
    };
    const Case cases[] = {
        {std::string(n - 1, ' ') + "\n", LineRead::ok, n - 1, "one below the bound"},
        {std::string(n, ' ') + "\n", LineRead::ok, n, "at the bound"},
        {std::string(n + 1, ' ') + "\n", LineRead::too_long, 0, "one above the bound"},
        {std::string(n, ' ') + "\r\n", LineRead::ok, n, "the CR of CR LF is not counted"},
        {std::string(n, ' ') + "\r", LineRead::ok, n, "a CR cut from its LF at the end"},
        {std::string(n, ' '), LineRead::ok, n, "at the bound, no ending"},
        {std::string(n + 1, ' '), LineRead::too_long, 0, "above the bound, no ending"},
        {std::string(n, ' ') + "\rx\n", LineRead::too_long, 0, "a lone CR counts"},
        {std::string(n, ' ') + "\r\r\n", LineRead::too_long, 0, "only the CR before the LF is the ending"},
        {std::string(3 * n, '\0'), LineRead::too_long, 0, "an endless line of zero bytes"},
    };
    for (const Case& c : cases) {
        // A line follows wherever the case's own line is ended.
        const bool ended = c.input.back() == '\n';
        // Cases ending in LF get a further line, which shows that the read stopped right behind
        // its own ending. The others must find the end of the input instead.
        std::istringstream in(ended ? c.input + "next\n" : c.input);
        std::string line;
        EXPECT_EQ(read_text_line(in, line), c.read) << c.what;
        // One character beyond the bound is allowed, because a CR after n characters can be judged
        // only once the next character is known.
        EXPECT_LE(line.size(), n + 1) << c.what << ": no more than the bound is held";
        if (c.read != LineRead::ok) continue;
        EXPECT_EQ(line.size(), c.length) << c.what;
        // The cases that read as ok consist of blanks, so any other character here would be a CR
        // left over from the ending.
        EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << c.what;
        ASSERT_EQ(read_text_line(in, line), ended ? LineRead::ok : LineRead::end_of_input) << c.what;
        if (ended) {
            EXPECT_EQ(line, "next") << c.what;
        }
    }
}

TEST(TextLines, EndingsAndTheEnd) {
    // Lone CRs stay inside their line, empty lines count as lines, and the final e is a line
    // although nothing ends it.
    std::istringstream in("a\r\nb\n\r\nc\r\rd\n\ne");
    std::string line;
    for (const std::string expected : {"a", "b", "", "c\r\rd", "", "e"}) {
        ASSERT_EQ(read_text_line(in, line), LineRead::ok) << expected;
        EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(read_text_line(in, line), LineRead::end_of_input);
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(read_text_line(in, line), LineRead::end_of_input) << "and it stays at its end";
}

TEST(TextLines, AFailingDeviceMarksTheStreamBad) {
    FailingBuffer failing;
    std::istream in(&failing);
    std::string line;
    // The result is the same as at a normal end, so a caller has to look at bad() to tell the two
    // apart.
    EXPECT_EQ(read_text_line(in, line), LineRead::end_of_input);
    EXPECT_TRUE(in.bad());
}

TEST(TextLines, Report) {
    EXPECT_EQ(too_long_line_report(7, "the input"), "line 7 of the input is longer than 1048576 characters");
}

}  // namespace
}  // namespace tracekit
