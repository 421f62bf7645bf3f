// The service's hold of an existing trace data file: what it reads and what it writes after it.
#include <gtest/gtest.h>

#include <string>

#include "support/examples.hpp"
#include "web/scaled_file.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::joined;

// A file saved without a line ending after its last end line holds that
// ionogram whole; what is appended after it starts on a line of its own.
TEST(ScaledFile, ALastEndLineWithoutItsLineEndingEndsItsIonogram) {
    struct Case {
        std::string line_end;
        std::size_t cut;  // characters of the last line ending left out
    };
    for (const Case& c : {Case{"\r\n", 2}, Case{"\r\n", 1}, Case{"\n", 1}}) {
        const std::string& line_end = c.line_end;
        SCOPED_TRACE((line_end == "\n" ? "LF, " : "CR LF, ") + std::to_string(c.cut) + " cut");
        const std::string whole = ended_lines(joined(testing::example_header_lines, testing::example_ionogram_lines),
                                              line_end);
        const std::string saved = whole.substr(0, whole.size() - c.cut);
        ScaledFile file;
        const std::optional<DataFault> fault = read_scaled_file(saved, file);
        ASSERT_FALSE(fault) << fault->message;
        ASSERT_EQ(file.ionograms.size(), 1u);
        EXPECT_TRUE(file.ionograms[0].complete);
        EXPECT_FALSE(file.ionograms[0].verdict);
        FileChange change;
        change.lines = with_line_end(ended_lines(testing::later_ionogram_lines, "\r\n"), file.line_end);
        EXPECT_EQ(file_bytes_after(file, change), whole + ended_lines(testing::later_ionogram_lines, line_end));
    }
}

}  // namespace
}  // namespace tracekit
