// The PRX reader: damage found where it is, later records still read, bounded memory.
#include "formats/prx_reader.hpp"
#include "formats/text_lines.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "support/examples.hpp"
#include "support/run_tracekit.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;

// The example record (16 lines): counts 1-2, station values 3, station line
// 4, time digits 5, scaled values 6-8, F2 heights 9-10, F2 frequencies 11-13,
// E heights 14, E frequencies 15-16.
std::vector<std::string> example_record() { return testing::example_prx_record_lines("   3.316", "   4.512"); }

// Every record of a PRX file held in memory.
std::vector<PrxRecordRead> read_all(const std::string& text) {
    std::istringstream in(text);
    PrxReader reader{in};
    std::vector<PrxRecordRead> records;
    // One PrxRecordRead serves every call and is copied into the list, so each call must clear
    // what the record before left in it. read_prx_record returns false once no further record is
    // there, which ends the loop; an empty text gives an empty list.
    PrxRecordRead record;
    while (read_prx_record(reader, record)) records.push_back(record);
    return records;
}

// "record K (line L): WHAT", as check shows a problem.
std::string shown(const PrxProblem& problem) {
    return "record " + std::to_string(problem.record) + " (line " + std::to_string(problem.line_number) +
           "): " + describe_prx_problem(problem);
}

// Line n (from 1) of lines, to change in place.
std::string& line(std::vector<std::string>& lines, std::size_t number) { return lines.at(number - 1); }

TEST(PrxReader, ReadsTheExampleRecordWithEitherLineEnding) {
    for (const char* ending : {"\r\n", "\n"}) {
        std::string text;
        for (const std::string& l : example_record()) text += l + ending;
        text += text;
        // Takes off two characters for CR LF or one for LF: the end of the file must close the
        // last line as a line ending would.
        text.erase(text.size() - std::string(ending).size());  // the last line without its ending
        const std::vector<PrxRecordRead> records = read_all(text);
        ASSERT_EQ(records.size(), 2u) << (ending[0] == '\r' ? "CR LF" : "LF");
        for (const PrxRecordRead& read : records) {
            EXPECT_TRUE(read.problems.empty()) << shown(read.problems.front());
            EXPECT_TRUE(read.counts_read);
            EXPECT_EQ(read.first_line, read.number == 1 ? 1 : 17);
            EXPECT_EQ(read.last_line, read.number == 1 ? 16 : 32);
            const PrxRecord& r = read.record;
            EXPECT_EQ(r.group_counts[7], 56);
            EXPECT_EQ(r.group_counts[17], 35);
            EXPECT_EQ(r.station_values[1], -60.0f);
            EXPECT_EQ(std::string(r.station_line.data(), 15), "EXAMPLE STATION");
            EXPECT_EQ(r.time_digits[34], 2);
            EXPECT_EQ(r.scaled_values[27], 3.316f);
            EXPECT_EQ(r.F2_heights[3], 230);
            EXPECT_EQ(r.F2_frequencies[55], 6.0f);
            EXPECT_EQ(r.E_heights[30], 120);
            EXPECT_EQ(r.E_frequencies[0], 1.5f);
            struct GroupLine { int group, line; };
            const int offset = read.number == 1 ? 0 : 16;
            for (const GroupLine& g : {GroupLine{1, 3}, {2, 4}, {3, 5}, {4, 6}, {7, 9}, {11, 11}, {12, 0}, {17, 14},
                                       {21, 15}}) {
                // Each entry of group_lines is the file line where the group starts, so the second
                // record's entries lie 16 higher. Group 12 has no lines in this record, and its
                // entry stays 0 without the offset.
                EXPECT_EQ(read.group_lines[static_cast<std::size_t>(g.group)], g.line == 0 ? 0 : g.line + offset)
                    << "group " << g.group;
            }
        }
    }
}

// A station line shortened by an editor, lower-case hexadecimal digits and
// blanks after the last value are read as the writer's text would be.
TEST(PrxReader, AcceptsWhatAnEditorChangesHarmlessly) {
    std::vector<std::string> lines = example_record();
    line(lines, 4) = "EXAMPLE STATION";
    line(lines, 5)[34] = 'b';
    // Five blanks after the 35 characters of the five F7.3 values are passed over, whereas other
    // text in the same place is damage, as a case of DamagedRecords shows.
    line(lines, 3) += "     ";
    const std::vector<PrxRecordRead> records = read_all(ended_lines(lines, "\r\n"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].problems.empty()) << shown(records[0].problems.front());
    // Only 15 of the 120 characters stand in the file; the reader has to fill the other 105 with
    // blanks.
    EXPECT_EQ(std::string(records[0].record.station_line.data(), 120), "EXAMPLE STATION" + std::string(105, ' '));
    EXPECT_EQ(records[0].record.time_digits[34], 11);
}

// One row per kind of damage, each to the first of two example records: the
// first problem as check shows it, and whether the second record still reads
// without a problem.
TEST(PrxReader, DamagedRecords) {
    struct Case {
        const char* damage;
        std::function<void(std::vector<std::string>&)> apply;
        std::string first_problem;
        int records;              // records read
        bool last_record_clean;   // the last record read has no problem
    };
    // Overwrites text.size() characters from a column counted from 1, so the line keeps its length
    // and later fields stay in their columns. The returned lambda copies number, column and text
    // because these parameters are gone when it is called.
    const auto set_field = [](std::size_t number, std::size_t column, std::string text) {
        return [=](std::vector<std::string>& lines) { line(lines, number).replace(column - 1, text.size(), text); };
    };
    const auto erase_line = [](std::size_t number) {
        return [=](std::vector<std::string>& lines) { lines.erase(lines.begin() + static_cast<long>(number - 1)); };
    };
    const auto keep_lines = [](std::size_t count) {
        return [=](std::vector<std::string>& lines) { lines.resize(count); };
    };
    // The count of entry g, up to 40, stands in columns 3g - 2 to 3g of the first line, so column
    // 19 begins the count of group 7 and column 49 that of group 17. The second line starts with
    // entry 41, which puts entry 43 at column 7. The negative count case rewrites entries 17 to 21
    // in one go, making the counts of both E groups negative.
    const Case cases[] = {
        {"short line", [](std::vector<std::string>& lines) { line(lines, 10).resize(45); },
         "record 1 (line 10): group 7 (F2 heights): line 2 of 2 has 45 characters, where its 16 values take 48",
         2, true},
        {"asterisks", set_field(11, 1, "******"),
         "record 1 (line 11): group 11 (F2 frequencies): line 1 of 3, value 1 (columns 1-6) is \"******\", "
         "a value too wide for its field when it was written",
         2, true},
        {"letters", set_field(3, 8, "-6O.000"),
         "record 1 (line 3): group 1 (station values): the line, value 2 (columns 8-14) \"-6O.000\" cannot be "
         "read as F7.3",
         2, true},
        {"exponent in a fixed field", set_field(3, 1, " 1.4E+0"),
         "record 1 (line 3): group 1 (station values): the line, value 1 (columns 1-7) \" 1.4E+0\" cannot be read "
         "as F7.3",
         2, true},
        {"no decimal point", set_field(15, 1, "  1500"),
         "record 1 (line 15): group 21 (E frequencies): line 1 of 2, value 1 (columns 1-6) \"  1500\" has no "
         "decimal point",
         2, true},
        {"a carriage return in the station line", set_field(4, 5, "\r"),
         "record 1 (line 4): group 2 (station line): the line holds a carriage return at column 5, which ends the "
         "line for a reader of the archive",
         2, true},
        {"blank field", set_field(9, 1, "   "),
         "record 1 (line 9): group 7 (F2 heights): line 1 of 2, value 1 (columns 1-3) is blank", 2, true},
        {"binary byte", set_field(14, 2, std::string(1, '\0')),
         "record 1 (line 14): group 17 (E heights): the line, value 1 (columns 1-3) \"1\\x000\" cannot be read "
         "as I3",
         2, true},
        {"count above capacity", set_field(1, 19, "401"),
         "record 1 (line 1): group 7 (F2 heights): count 401 is more than the 400 values the group holds", 2, true},
        {"station line count above 1", set_field(1, 4, "  2"),
         "record 1 (line 1): group 2 (station line): count 2 is more than the 1 line the group holds", 2, true},
        {"negative count", set_field(1, 49, "-35  0  0  0-35"),
         "record 1 (line 1): group 17 (E heights): count -35 is below 0", 2, true},
        {"count of the first entry that names no group", set_field(2, 7, "  7"),
         "record 1 (line 2): group counts: entry 43 is 7, but entries 43 to 80 name no group and are 0", 2, true},
        {"count of no group", set_field(2, 10, "  7"),
         "record 1 (line 2): group counts: entry 44 is 7, but entries 43 to 80 name no group and are 0", 2, true},
        {"unreadable count", set_field(1, 4, "  X"),
         "record 1 (line 1): group counts: line 1 of 2, count 2 (columns 4-6) \"  X\" cannot be read as I3", 2,
         true},
        {"short count line", [](std::vector<std::string>& lines) { line(lines, 2).resize(117); },
         "record 1 (line 2): group counts: line 2 of 2 has 117 characters, where its 40 counts take 120", 2, true},
        {"missing group line", erase_line(13),
         "record 1 (line 13): group 11 (F2 frequencies): line 3 of 3 is missing", 2, true},
        {"missing group lines", [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 10, lines.begin() + 13); },
         "record 1 (line 11): group 11 (F2 frequencies): lines 1 to 3 of 3 are missing", 2, true},
        {"missing last line", erase_line(16),
         "record 1 (line 16): group 21 (E frequencies): line 2 of 2 is missing", 2, true},
        {"missing one-line group", erase_line(5),
         "record 1 (line 5): group 3 (time digits): the line is missing", 2, true},
        {"text after the last value", [](std::vector<std::string>& lines) { line(lines, 3) += "  7.5"; },
         "record 1 (line 3): group 1 (station values): the line has text after its 5 values, from column 38: "
         "\"7.5\"",
         2, true},
        {"line of 2000 characters", [](std::vector<std::string>& lines) { line(lines, 4) = std::string(2000, 'A'); },
         "record 1 (line 4): group 2 (station line): the line is 2000 characters long, where its text takes 120 "
         "characters",
         2, true},
        {"not a hexadecimal digit", set_field(5, 3, "G"),
         "record 1 (line 5): group 3 (time digits): the line, value 3 (column 3) \"G\" is not a hexadecimal digit",
         2, true},
        {"blank line between records",
         [](std::vector<std::string>& lines) { lines.insert(lines.begin() + 16, ""); },
         "record 2 (line 17): group counts: a blank line stands where a record's count lines should begin", 3,
         true},
        {"file ends inside a group", keep_lines(16 + 11),
         "record 2 (line 28): group 11 (F2 frequencies): the file ends before line 2 of 3", 2, false},
        {"file ends before a group", keep_lines(16 + 10),
         "record 2 (line 27): group 11 (F2 frequencies): the file ends before line 1 of 3", 2, false},
        {"file ends after the first count line", keep_lines(16 + 1),
         "record 2 (line 18): group counts: the file ends before line 2 of 2", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::vector<std::string> lines = testing::joined(example_record(), example_record());
        c.apply(lines);
        const std::vector<PrxRecordRead> records = read_all(ended_lines(lines, "\r\n"));
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.records));
        // rfind with position 0 can match only at the beginning, so this tests the prefix of the
        // expected text. It selects the second entry where the first record stays whole: for a
        // blank line between records and for a file that ends early.
        const PrxRecordRead& damaged = records[c.first_problem.rfind("record 2", 0) == 0 ? 1 : 0];
        ASSERT_FALSE(damaged.problems.empty());
        EXPECT_EQ(shown(damaged.problems.front()), c.first_problem);
        if (c.last_record_clean) {
            EXPECT_TRUE(records.back().problems.empty()) << shown(records.back().problems.front());
            EXPECT_EQ(records.back().last_line, static_cast<int>(lines.size()));
        }
    }
}

// After count lines that cannot be read, every line up to the next record
// belongs to the damaged record.
TEST(PrxReader, LinesBeforeTheNextRecordBelongToTheDamagedOne) {
    std::vector<std::string> lines = testing::joined(example_record(), example_record());
    line(lines, 1) = "TEST STATION";
    lines.insert(lines.begin() + 16, "stray text");
    const std::vector<PrxRecordRead> records = read_all(ended_lines(lines, "\r\n"));
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].problems.size(), 2u);
    EXPECT_EQ(shown(records[0].problems[0]),
              "record 1 (line 1): group counts: line 1 of 2 has 12 characters, where its 40 counts take 120");
    EXPECT_EQ(shown(records[0].problems[1]),
              "record 1 (line 2): group counts: lines 2 to 17 belong to no record; the next record begins at line 18");
    EXPECT_EQ(records[0].last_line, 17);
    EXPECT_FALSE(records[0].counts_read);
    EXPECT_EQ(records[1].first_line, 18);
    EXPECT_TRUE(records[1].problems.empty());
}

// A record cut short after any of its lines ends where the next record's
// count lines begin, though they read as a station line or as heights too:
// the record after it is read whole, under its own number.
TEST(PrxReader, ARecordCutShortEndsWhereTheNextBegins) {
    const std::vector<std::string> whole = example_record();
    // The loop stops at 15 lines kept, so the middle record lacks at least its last line. With one
    // line kept, the next record's first count line stands where the second count line is due, and
    // both consist of 40 fields of three characters.
    for (std::size_t kept = 1; kept < whole.size(); ++kept) {
        SCOPED_TRACE(std::to_string(kept) + " lines kept");
        const std::vector<std::string> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
        const std::vector<PrxRecordRead> records =
            read_all(ended_lines(testing::joined(testing::joined(whole, cut), whole), "\r\n"));
        ASSERT_EQ(records.size(), 3u);
        EXPECT_TRUE(records[0].problems.empty());
        EXPECT_FALSE(records[1].problems.empty());
        EXPECT_EQ(records[1].last_line, static_cast<int>(whole.size() + kept));
        EXPECT_TRUE(records[2].problems.empty()) << shown(records[2].problems.front());
        EXPECT_EQ(records[2].number, 3);
        EXPECT_EQ(records[2].first_line, static_cast<int>(whole.size() + kept + 1));
    }
}

// Bytes without any record: one damaged record, every message plain ASCII.
TEST(PrxReader, BinaryJunkAndEmptyInput) {
    EXPECT_TRUE(read_all("").empty());
    // The fixed seed gives the same bytes in every run, because the C++ standard lays down the
    // output of mt19937.
    std::mt19937 random(13);
    std::string junk(1 << 20, '\0');
    // About one byte in 256 is a line feed, so the junk falls into many lines far shorter than the
    // line limit.
    for (char& c : junk) c = static_cast<char>(random() & 0xFF);
    const std::vector<PrxRecordRead> records = read_all(junk);
    ASSERT_FALSE(records.empty());
    for (const PrxRecordRead& read : records) {
        ASSERT_FALSE(read.problems.empty());
        for (const PrxProblem& problem : read.problems) {
            // Unprintable bytes from the input must be escaped before they enter a message, like
            // the \x00 of the binary byte case above. Bytes from 0x80 up fail one half of this
            // test or the other, whether char is signed or not.
            for (const char c : shown(problem)) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << shown(problem);
        }
    }
    EXPECT_NE(records.back().problems.back().message.find("no record begins after it"), std::string::npos);
}

// Bytes made on demand: `length` characters of `fill`, then a line feed and
// the text `after`, never held whole.
class GeneratedBytes : public std::streambuf {
public:
    // The chunk holds 65,536 copies of fill and is handed out again and again, so a line of a
    // gigabyte needs no more memory than a short one.
    GeneratedBytes(std::int64_t length, char fill, std::string after)
        : length_(length), remaining_(length), after_(std::move(after)), chunk_(1 << 16, fill) {}

    // Characters of the line given to the reader so far.
    std::int64_t given() const { return length_ - remaining_; }

protected:
    // Called when the characters handed out before are used up. It sets up the next stretch with
    // setg and returns its first character without consuming it: the filler while some remains,
    // then the tail once, then end of file.
    int_type underflow() override {
        if (remaining_ > 0) {
            const std::int64_t size = std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(chunk_.size()));
            // The whole stretch counts as given when it is handed over, so given() can run ahead
            // of what the reader has consumed by up to one chunk.
            remaining_ -= size;
            setg(chunk_.data(), chunk_.data(), chunk_.data() + size);
            return traits_type::to_int_type(chunk_[0]);
        }
        if (!tail_given_) {
            tail_given_ = true;
            // Kept in a member because the pointers passed to setg must stay valid after this call
            // returns.
            tail_ = "\n" + after_;
            setg(tail_.data(), tail_.data(), tail_.data() + tail_.size());
            return traits_type::to_int_type(tail_[0]);
        }
        return traits_type::eof();
    }

private:
    std::int64_t length_;
    std::int64_t remaining_;
    std::string after_;
    std::string chunk_;
    std::string tail_;
    bool tail_given_ = false;
};

// A line up to the limit of every reader is a problem of its record, and
// the records after it are read; a longer one, up to one of a gigabyte, ends
// the reading as soon as the limit is passed, naming the file.
TEST(PrxReader, LinesAtAndBeyondTheLineLimit) {
    const std::int64_t limit = static_cast<std::int64_t>(longest_line_length);
    {
        GeneratedBytes bytes(limit, 'x', ended_lines(example_record(), "\r\n"));
        std::istream in(&bytes);
        PrxReader reader{in};
        PrxRecordRead first;
        ASSERT_TRUE(read_prx_record(reader, first));
        ASSERT_FALSE(first.problems.empty());
        EXPECT_EQ(shown(first.problems.front()),
                  "record 1 (line 1): group counts: line 1 of 2 is 1048576 characters long, where its 40 counts take "
                  "120");
        EXPECT_EQ(first.last_line, 1);
        PrxRecordRead second;
        ASSERT_TRUE(read_prx_record(reader, second));
        EXPECT_TRUE(second.problems.empty());
        EXPECT_EQ(second.first_line, 2);
        EXPECT_FALSE(read_prx_record(reader, second));
    }
    // The first length is the shortest that must be refused; the second, 1,073,741,824 characters,
    // must be refused without being read through.
    for (const std::int64_t length : {limit + 1, std::int64_t{1} << 30}) {
        SCOPED_TRACE(length);
        GeneratedBytes bytes(length, 'x', ended_lines(example_record(), "\r\n"));
        std::istream in(&bytes);
        PrxReader reader{in, "BIG.PRX"};
        PrxRecordRead first;
        try {
            read_prx_record(reader, first);
            ADD_FAILURE() << "the line was read";
        } catch (const PrxLineTooLongError& failure) {
            EXPECT_STREQ(failure.what(), "line 1 of BIG.PRX is longer than 1048576 characters");
        }
        // The limit equals 16 chunks of 65,536 characters. A reader that stops as soon as it is
        // passed has taken at most a 17th, 1,114,112 characters in all, which is well under twice
        // the limit.
        EXPECT_LT(bytes.given(), 2 * limit) << "read no further than the limit";
    }
}

}  // namespace
}  // namespace tracekit
