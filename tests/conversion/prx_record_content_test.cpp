// What a record read back means: its time, grid step, and the checks of its meaning.
#include "conversion/prx_record_content.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit {
namespace {

// The example record: counts 1-2, station values 3, station line 4, time
// digits 5, scaled values 6-8 (foF2 at columns 1-8 of line 6, foF1 at 9-16,
// foE at 65-72), F2 heights 9-10, F2 frequencies 11-13, E heights 14, E
// frequencies 15-16.
std::vector<std::string> example_record() { return testing::example_prx_record_lines("   3.316", "   4.512"); }

// The lines are joined with CRLF ends and read as one record, then the checks of meaning run on
// the same result, so its problems hold the findings of the reading first and those of the checks
// after them. A failed read is reported, but the checks still run.
PrxRecordRead read_checked(const std::vector<std::string>& lines) {
    std::istringstream in(testing::ended_lines(lines, "\r\n"));
    PrxReader reader{in};
    PrxRecordRead read;
    EXPECT_TRUE(read_prx_record(reader, read));
    check_prx_record_content(read);
    return read;
}

std::string shown(const PrxProblem& problem) {
    return "record " + std::to_string(problem.record) + " (line " + std::to_string(problem.line_number) +
           "): " + describe_prx_problem(problem);
}

TEST(PrxRecordContent, TimeAndGridStepOfTheExample) {
    const PrxRecordRead read = read_checked(example_record());
    // gtest evaluates the streamed message only when the expectation fails, so front() is not
    // called on an empty vector.
    EXPECT_TRUE(read.problems.empty()) << shown(read.problems.front());
    const PrxRecordTime time = read_prx_record_time(read.record);
    EXPECT_TRUE(time.digits_read);
    EXPECT_TRUE(time.date_valid);
    EXPECT_EQ(time.full_year, 1995);
    // January and February take 59 days in 1995, a common year, so day 80 is March 21.
    EXPECT_EQ(time.day_of_year, 80);
    EXPECT_EQ(time.month, 3);
    EXPECT_EQ(time.day, 21);
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 30);
    EXPECT_EQ(time.second, 0);
    // The comparison is exact, so the step must come back as the very float 0.05f and not merely
    // close to it.
    EXPECT_EQ(prx_frequency_step(read.record), 0.05f);
    // The F2 grid starts one step above foE 3.2 and ends at foF2 6.0: (6.0 - 3.2) / 0.05 = 56
    // frequencies.
    EXPECT_EQ(prx_layer_values(read.record, Layer::f2).frequencies.size(), 56u);
    EXPECT_EQ(prx_layer_values(read.record, Layer::f1).heights.size(), 0u);
    // The E grid starts at 1.5 MHz, so index 30 stands for 1.5 + 30 * 0.05 = 3.0 MHz.
    EXPECT_EQ(prx_layer_values(read.record, Layer::e).heights[30], 120);
}

TEST(PrxRecordContent, DatesOfTheTimeDigits) {
    struct Case { const char* digits; bool valid; int year, month, day; };
    // Two-digit years up to 39 fall in the 2000s and from 40 on in the 1900s. Day 60 is February
    // 29 in 1996 but March 1 in 1995. A day the year does not have leaves month and day at 0,
    // while the full year is still given.
    const Case cases[] = {
        {"96366", true, 1996, 12, 31}, {"96060", true, 1996, 2, 29}, {"95060", true, 1995, 3, 1},
        {"39001", true, 2039, 1, 1},   {"40365", true, 1940, 12, 30}, {"00366", true, 2000, 12, 31},
        {"95366", false, 1995, 0, 0},  {"95000", false, 1995, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = example_record();
        lines[4].replace(0, 5, c.digits);
        const PrxRecordTime time = read_prx_record_time(read_checked(lines).record);
        EXPECT_EQ(time.date_valid, c.valid) << c.digits;
        EXPECT_EQ(time.full_year, c.year) << c.digits;
        EXPECT_EQ(time.month, c.month) << c.digits;
        EXPECT_EQ(time.day, c.day) << c.digits;
    }
}

// One row per finding, each in the example record: the first problem as
// check shows it.
TEST(PrxRecordContent, FindingsOfTheChecks) {
    struct Case {
        const char* finding;
        std::function<void(std::vector<std::string>&)> apply;
        std::string first_problem;
    };
    // Line number and column count from 1, as in the messages. The text overwrites as many
    // characters as it has, so the later fields of the line stay in their columns. The returned
    // lambda captures by value because it runs long after this call has ended.
    const auto set_field = [](std::size_t number, std::size_t column, std::string text) {
        return [=](std::vector<std::string>& lines) { lines.at(number - 1).replace(column - 1, text.size(), text); };
    };
    const Case cases[] = {
        {"day after the year's end", set_field(5, 1, "95366"),
         "record 1 (line 5): group 3 (time digits): day 366 of 1995 does not exist (the year has 365 days)"},
        {"day 0", set_field(5, 3, "000"),
         "record 1 (line 5): group 3 (time digits): day 0 of 1995 does not exist (the year has 365 days)"},
        {"hexadecimal digit in the date", set_field(5, 4, "A"),
         "record 1 (line 5): group 3 (time digits): digit 4 is A, not a decimal digit"},
        {"too few time digits",
         [](std::vector<std::string>& lines) {
             lines[0].replace(6, 3, "  5");
             lines[4].resize(5);
         },
         "record 1 (line 5): group 3 (time digits): count 5 leaves out the date and time, which take 11 digits"},
        {"frequencies that fall", set_field(15, 1, " 1.550 1.500"),
         "record 1 (line 15): group 21 (E frequencies): frequency 2 (1.500 MHz) is not above frequency 1 (1.550 "
         "MHz)"},
        {"frequency repeated on a later line", set_field(12, 1, " 4.200"),
         "record 1 (line 12): group 11 (F2 frequencies): frequency 21 (4.200 MHz) is not above frequency 20 (4.200 "
         "MHz)"},
        {"counts that disagree",
         [](std::vector<std::string>& lines) {
             lines[0].replace(60, 3, " 34");
             lines[15].resize(84);
         },
         "record 1 (line 1): group 21 (E frequencies): count 34 differs from the count 35 of group 17 (E heights)"},
        {"foE too high", set_field(6, 65, "   7.200"),
         "record 1 (line 6): group 4 (scaled values): foE 7.200 MHz lies outside 0.300 to 6.000 MHz"},
        {"foE too low", set_field(6, 65, "    .200"),
         "record 1 (line 6): group 4 (scaled values): foE 0.200 MHz lies outside 0.300 to 6.000 MHz"},
        {"foF1 below foE", set_field(6, 9, "   3.000"),
         "record 1 (line 6): group 4 (scaled values): foF1 3.000 MHz is not above foE 3.200 MHz"},
        {"foF1 too high", set_field(6, 9, "  10.500"),
         "record 1 (line 6): group 4 (scaled values): foF1 10.500 MHz is not below 10.000 MHz"},
        {"foF2 below foF1", set_field(6, 9, "   6.500"),
         "record 1 (line 6): group 4 (scaled values): foF2 6.000 MHz is not above foF1 6.500 MHz"},
        {"foF2 below foE", set_field(6, 1, "   3.000"),
         "record 1 (line 6): group 4 (scaled values): foF2 3.000 MHz is not above foE 3.200 MHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finding);
        std::vector<std::string> lines = example_record();
        c.apply(lines);
        const PrxRecordRead read = read_checked(lines);
        // The assertion ends the test here when nothing was found, since front() needs at least
        // one problem.
        ASSERT_FALSE(read.problems.empty());
        EXPECT_EQ(shown(read.problems.front()), c.first_problem);
    }
}

// A group that could not be read is not checked for what it means.
TEST(PrxRecordContent, DamagedGroupsAreNotCheckedAgain) {
    std::vector<std::string> lines = example_record();
    // Asterisks in the first E frequency make the field unreadable. The one problem expected is
    // that of the reading; a second one would mean that the order of the frequencies had been
    // checked on a damaged group.
    lines[14].replace(0, 6, "  ****");
    const PrxRecordRead read = read_checked(lines);
    ASSERT_EQ(read.problems.size(), 1u) << shown(read.problems.back());
    EXPECT_EQ(read.problems.front().group, 21);
}

}  // namespace
}  // namespace tracekit
