// The trace data file: its lines written byte for byte, and read back by its reading rules.
#include "formats/trace_file.hpp"

#include "checks/grid_snapping.hpp"
#include "checks/rounding.hpp"
#include "formats/number_layout.hpp"
#include "formats/text_lines.hpp"
#include "support/examples.hpp"
#include "support/stream_buffers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::FailingBuffer;
using testing::PiecesBuffer;

// The complete one-ionogram file, line by line, without line endings.
const std::vector<std::string> example_lines =
    testing::joined(testing::example_header_lines, testing::example_ionogram_lines);

// Gives the name as the reader returns it, filled with blanks to station_name_length. The name
// must not be longer than that: the unsigned subtraction would wrap and the string constructor
// would throw.
std::string padded_name(const std::string& name) {
    return name + std::string(station_name_length - name.size(), ' ');
}

// The example's content as the writers take it.
struct ExampleLayer { float critical_frequency; std::vector<TracePoint> points; };
// Returned by value, so a test can change a field of its copy, as SingleLines does with the
// latitude.
StationConstants example_station() { return testing::example_station("TEST STATION"); }
const ObservationTime example_time{1995, 6, 15, 12, 0, 0};
// Must agree with the shared example lines. With the three lines for name, constants and time, and
// one critical frequency line and one end line per layer, this makes 3 + 5 + 4 + 5 = 17 lines.
const std::vector<ExampleLayer> example_layers = {
    {2.95f, {{1.5f, 105.0f}, {2.0f, 108.0f}, {2.95f, 130.0f}}},
    {4.2f, {{3.0f, 180.0f}, {4.2f, 210.0f}}},
    {7.5f, {{4.3f, 215.0f}, {6.0f, 250.0f}, {7.5f, 350.0f}}},
};

// Calls the line writers in file order: name, constants, time, then for each layer its critical
// frequency, its points and an end line. No count of points is written, so the end line is what
// closes a layer.
TEST(TraceFileWriter, ExampleFileByteForByte) {
    std::ostringstream out;
    write_station_name_line(out, example_station().station_name);
    write_station_constants_line(out, example_station());
    write_time_line(out, example_time);
    for (const ExampleLayer& layer : example_layers) {
        write_critical_frequency_line(out, layer.critical_frequency);
        for (const TracePoint& point : layer.points) write_trace_point_line(out, point);
        write_end_line(out);
    }
    EXPECT_EQ(out.str(), ended_lines(example_lines, "\r\n"));
}

TEST(TraceFileWriter, SingleLines) {
    struct Case { std::string written; std::string want; };
    // Runs one writer on a fresh stream and returns its text, so that no case sees what another
    // has written.
    const auto written = [](auto write) {
        std::ostringstream out;
        write(out);
        return out.str();
    };
    const std::string long_name(station_name_length, 'N');
    StationConstants south = example_station();
    south.latitude = -33.5f;
    // A name is cut at station_name_length and loses its trailing blanks, but one blank remains of
    // an empty name. Integers take five columns: -9999 fills them and touches its neighbour, while
    // -32768 needs six and becomes five stars. A real below one has no zero before its point, so
    // 0.85 is written as .850.
    const Case cases[] = {
        {written([&](std::ostream& o) { write_station_name_line(o, long_name); }), long_name},
        {written([&](std::ostream& o) { write_station_name_line(o, long_name + "cut"); }), long_name},
        {written([](std::ostream& o) { write_station_name_line(o, padded_name("")); }), " "},
        {written([](std::ostream& o) { write_station_name_line(o, ""); }), " "},
        {written([](std::ostream& o) { write_station_name_line(o, padded_name(" A  B")); }), " A  B"},
        {written([&](std::ostream& o) { write_station_constants_line(o, south); }),
         "  -33.500   25.000    1.400  -60.000  100.000"},
        {written([](std::ostream& o) { write_time_line(o, ObservationTime{95, 6, 15, 12, 0, 0}); }),
         "   95    6   15   12    0    0"},
        {written([](std::ostream& o) { write_time_line(o, ObservationTime{-1, 0, 0, -9999, -32768, 32767}); }),
         "   -1    0    0-9999*****32767"},
        {written([](std::ostream& o) { write_critical_frequency_line(o, no_critical_frequency); }), "   99.000"},
        {written([](std::ostream& o) { write_trace_point_line(o, TracePoint{0.85f, 102.0f}); }),
         "     .850  102.000"},
        {written([](std::ostream& o) { write_end_line(o); }), "   END"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.want + "\r\n");
}

TEST(TraceFileWriter, ValuesThatKeepABlankBeforeThem) {
    // F9.3 fields stand side by side: a value must leave its first column blank.
    for (const float value : {9999.999f, -999.999f, 0.0f, -0.0004f}) EXPECT_TRUE(fits_real_field(value)) << value;
    // The value counts as it is printed, after rounding. -999.9996 rounds to -1000.000, nine
    // characters that leave no blank in a field of nine, whereas 9999.999 takes eight and fits.
    for (const float value : {10000.0f, 9999.9996f, -1000.0f, -999.9996f, 32768.0f}) {
        EXPECT_FALSE(fits_real_field(value)) << value;
    }
    // The same rule for integer fields of five columns: 9999 and -999 take four characters and
    // leave a blank, 10000 and -1000 take all five, and -10000 would not even fit.
    for (const std::int16_t value : {9999, -999, 0}) EXPECT_TRUE(fits_integer_field(value)) << value;
    for (const std::int16_t value : {10000, -1000, -10000}) EXPECT_FALSE(fits_integer_field(value)) << value;
}

// A buffer that counts how often its stream pushed the text to the device.
struct CountingBuffer : std::stringbuf {
    int flushes = 0;
    // Flushing an ostream ends up here by way of pubsync. The result of the base class is passed
    // on, because a return of -1 would set badbit and make the writers report a failure.
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

TEST(TraceFileWriter, EveryLineIsFlushedAtOnce) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    write_time_line(out, example_time);
    // Exactly one flush for one line: none while the line is being put together, and none left
    // waiting for the next line.
    EXPECT_EQ(buffer.flushes, 1);
    write_critical_frequency_line(out, 2.95f);
    write_trace_point_line(out, TracePoint{1.5f, 105.0f});
    write_end_line(out);
    EXPECT_EQ(buffer.flushes, 4);
    // Indexes 2 to 4 are the time line, the first critical frequency and the first point of the
    // example, the same values as written above.
    EXPECT_EQ(buffer.str(), ended_lines({example_lines[2], example_lines[3], example_lines[4], "   END"}, "\r\n"));
}

// A stream buffer whose device refuses every character.
struct RefusingBuffer : std::streambuf {
    // The buffer has no put area, so the first character written already arrives here, and the eof
    // returned puts the stream into a failed state.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(TraceFileWriter, FailedStreamIsReported) {
    RefusingBuffer refusing;
    std::ostream broken(&refusing);
    EXPECT_THROW(write_end_line(broken), TraceFileWriteError);
    std::ostringstream failed;
    // The stream has failed before the writer is called, so nothing gets written. The writer must
    // still throw, or a failure from an earlier step would pass unnoticed.
    failed.setstate(std::ios::failbit);
    EXPECT_THROW(write_trace_point_line(failed, TracePoint{1.5f, 100.0f}), TraceFileWriteError);
    try {
        // This stream still carries the failure of the first write, and each further write on it
        // is expected to throw again.
        write_station_name_line(broken, "X");
        FAIL() << "no error";
    } catch (const TraceFileWriteError& error) {
        EXPECT_STREQ(error.what(), "cannot write to the trace data file");
    }
}

// Reads the example's layout back: critical frequency, points up to the
// unreadable end line, and checks the values and line numbers on the way.
void expect_example_read_back(const std::string& file) {
    // An ASSERT in this function leaves only this function and not the test that calls it. The
    // caller's SCOPED_TRACE tells which kind of line ending was being read.
    std::istringstream in(file);
    TraceFileReader reader{in};
    std::string name;
    ASSERT_TRUE(read_station_name_line(reader, name));
    EXPECT_EQ(name, padded_name("TEST STATION"));
    StationConstants station;
    ASSERT_EQ(read_station_constants_line(reader, station), ValueRead::ok);
    const StationConstants want_station = example_station();
    EXPECT_EQ(station.latitude, want_station.latitude);
    EXPECT_EQ(station.longitude, want_station.longitude);
    EXPECT_EQ(station.gyrofrequency, want_station.gyrofrequency);
    EXPECT_EQ(station.dip_angle, want_station.dip_angle);
    EXPECT_EQ(station.sunspot_number, want_station.sunspot_number);
    ObservationTime time;
    ASSERT_EQ(read_time_line(reader, time), ValueRead::ok);
    EXPECT_EQ(time.year, 1995);
    EXPECT_EQ(time.month, 6);
    EXPECT_EQ(time.day, 15);
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 0);
    EXPECT_EQ(time.second, 0);
    int expected_line = 3;
    for (const ExampleLayer& layer : example_layers) {
        float critical_frequency = 0.0f;
        int value_line = 0;
        ASSERT_EQ(read_critical_frequency(reader, critical_frequency, value_line), ValueRead::ok);
        EXPECT_EQ(critical_frequency, layer.critical_frequency);
        EXPECT_EQ(value_line, ++expected_line);
        for (const TracePoint& want : layer.points) {
            TracePoint point;
            int frequency_line = 0;
            ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
            EXPECT_EQ(point.frequency, want.frequency);
            EXPECT_EQ(point.virtual_height, want.virtual_height);
            EXPECT_EQ(frequency_line, ++expected_line);
            EXPECT_EQ(reader.value_line.text, example_lines[static_cast<std::size_t>(expected_line - 1)]);
        }
        TracePoint point;
        int frequency_line = 0;
        // An end line has no status of its own. It comes back as unreadable because its text is no
        // number, and it is used up by the read, so the next call starts on the following layer.
        // Its text stays in reader.line for the caller to inspect.
        EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
        EXPECT_EQ(frequency_line, ++expected_line);
        EXPECT_EQ(reader.line, "   END");
    }
    EXPECT_EQ(reader.line_number, 17);
    ObservationTime after;
    EXPECT_EQ(read_time_line(reader, after), ValueRead::end_of_input);
    // Meeting the end of the input is not counted as a line, so the number stays that of the last
    // line read.
    EXPECT_EQ(reader.line_number, 17);
}

TEST(TraceFileReader, ExampleReadsBackWithEveryLineEnding) {
    const std::string crlf = ended_lines(example_lines, "\r\n");
    const std::string lf = ended_lines(example_lines, "\n");
    {
        SCOPED_TRACE("CR LF");
        expect_example_read_back(crlf);
    }
    {
        SCOPED_TRACE("LF");
        expect_example_read_back(lf);
    }
    {
        SCOPED_TRACE("no final ending");
        // Takes away the last two characters, the CR LF, so the final end line is closed by the
        // end of the file alone and must still be read as a line.
        expect_example_read_back(crlf.substr(0, crlf.size() - 2));
    }
}

TEST(TraceFileReader, StationNameLine) {
    const std::string long_line = std::string(station_name_length, 'N') + "MORE";
    // Three lines: one shorter than the name field, one longer, and an empty one. Blanks at both
    // ends of the first are kept. The surplus of the second is dropped with its line, so the third
    // read gets the empty line and not the word MORE.
    std::istringstream in("  Name  \r\n" + long_line + "\n\n");
    TraceFileReader reader{in};
    std::string name;
    ASSERT_TRUE(read_station_name_line(reader, name));
    EXPECT_EQ(name, padded_name("  Name  "));
    ASSERT_TRUE(read_station_name_line(reader, name));
    EXPECT_EQ(name, long_line.substr(0, station_name_length));
    ASSERT_TRUE(read_station_name_line(reader, name));
    // An empty line is a valid name of blanks and returns true; false is kept for the end of the
    // input.
    EXPECT_EQ(name, padded_name(""));
    EXPECT_FALSE(read_station_name_line(reader, name));
    std::istringstream empty("");
    TraceFileReader at_end{empty};
    EXPECT_FALSE(read_station_name_line(at_end, name));
    EXPECT_EQ(at_end.line_number, 0);
}

TEST(TraceFileReader, StationConstantsFixedFields) {
    // Refused lines have no values to compare, so theirs are left empty and are not looked at.
    struct Case { const char* line; bool readable; float values[5]; };
    // Five fields of nine columns. Blanks inside a field are dropped, a field that is blank or
    // missing reads as 0, and text after column 45 is ignored. Without a point the last three
    // digits are decimals, also before an exponent: 12E2 is 0.012 times 100, or 1.2. Columns
    // decide, not gaps: in -30.5 25.0 the first field is -30.5 25. with two points, so the line is
    // refused. 1.E39 is refused because it exceeds the range of a float.
    const Case cases[] = {
        {"     1234       -5  100000        0     .5", true, {1.234f, -0.005f, 100.0f, 0.0f, 0.5f}},
        {" 1 2 . 5 - 3 0 . 5      1.4", true, {12.5f, -30.5f, 1.4f, 0.0f, 0.0f}},
        {"  -30.500", true, {-30.5f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"", true, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"  -30.500   25.000    1.400  -60.000  100.000 trailing words", true, {-30.5f, 25.0f, 1.4f, -60.0f, 100.0f}},
        {"    0.1      1.E1     12E2    -5D-1   2.5D+1", true, {0.1f, 10.0f, 1.2f, -0.0005f, 25.0f}},
        {"        7        .      123", false, {}},
        {"-30.5 25.0 1.4 -60 100", false, {}},
        {"  -30.500   25.000    1.400  -60.000   1.E39", false, {}},
        {"        +", false, {}},
        {"     1,25", false, {}},
        {"\t  -30.50", false, {}},
        {"      END", false, {}},
    };
    for (const Case& c : cases) {
        std::istringstream in(std::string(c.line) + "\r\n");
        TraceFileReader reader{in};
        StationConstants station;
        // A marker no case contains. The line with 1.E39 has a good latitude and fails only in its
        // last field, so the marker survives only if values are stored after all five have been
        // read.
        station.latitude = 77.0f;
        const ValueRead status = read_station_constants_line(reader, station);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(reader.line_number, 1);
        EXPECT_EQ(reader.value_line.number, 1);
        // The line's text is kept for refused lines too, without its CR LF, so that a message can
        // quote it.
        EXPECT_EQ(reader.value_line.text, c.line);
        if (!c.readable) {
            EXPECT_EQ(status, ValueRead::unreadable);
            EXPECT_EQ(station.latitude, 77.0f) << "nothing stored from a refused line";
            continue;
        }
        ASSERT_EQ(status, ValueRead::ok);
        EXPECT_EQ(station.latitude, c.values[0]);
        EXPECT_EQ(station.longitude, c.values[1]);
        EXPECT_EQ(station.gyrofrequency, c.values[2]);
        EXPECT_EQ(station.dip_angle, c.values[3]);
        EXPECT_EQ(station.sunspot_number, c.values[4]);
        // Reading the constants leaves the name as a new StationConstants has it, which is blanks
        // at full length.
        EXPECT_EQ(station.station_name, padded_name(""));
    }
    std::istringstream empty("");
    TraceFileReader at_end{empty};
    StationConstants station;
    EXPECT_EQ(read_station_constants_line(at_end, station), ValueRead::end_of_input);
}

TEST(TraceFileReader, TimeLineFixedFields) {
    struct Case { const char* line; bool readable; int values[6]; };
    // Six fields of five columns, read by position. In 1995 6 15 12 0 0 the second field is 6 15
    // with its blanks dropped, so the month reads as 615 and the next field as 120. -3276932768
    // splits into -3276, 93276 and 8, and is refused because 93276 does not fit 16 bits.
    const Case cases[] = {
        {" 1995    6   15   12    0    0", true, {1995, 6, 15, 12, 0, 0}},
        {"1995 6 15 12 0 0", true, {1995, 615, 120, 0, 0, 0}},
        {"", true, {0, 0, 0, 0, 0, 0}},
        {"                                   ", true, {0, 0, 0, 0, 0, 0}},
        {"   95    3   21", true, {95, 3, 21, 0, 0, 0}},
        {"   95    3   21   12   30    0  ignored 1.5 words", true, {95, 3, 21, 12, 30, 0}},
        {"32767-3276   -1 +  1 - 2 1 2 3", true, {32767, -3276, -1, 1, -2, 123}},
        {"99999    1    1", false, {}},
        {" 1995  6.0   15", false, {}},
        {" 1995    6   15   12    0    x", false, {}},
        {"\t1995", false, {}},
        {"    -    1", false, {}},
        {"  +-5", false, {}},
        {"  5- ", false, {}},
        {"-3276932768", false, {}},
    };
    for (const Case& c : cases) {
        std::istringstream in(std::string(c.line) + "\n");
        TraceFileReader reader{in};
        // Sevens mark fields that were not stored. Several refused lines start with a good year,
        // which must not reach the result.
        ObservationTime time{7, 7, 7, 7, 7, 7};
        const ValueRead status = read_time_line(reader, time);
        SCOPED_TRACE(c.line);
        if (!c.readable) {
            EXPECT_EQ(status, ValueRead::unreadable);
            EXPECT_EQ(time.year, 7) << "nothing stored from a refused line";
            continue;
        }
        ASSERT_EQ(status, ValueRead::ok);
        const int got[6] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], c.values[k]) << "field " << k + 1;
    }
}

// Each time field reads as its characters without their blanks read by
// parse_integer_item (0 when none is left): every field of five characters
// drawn from blanks, signs, digits, a letter and a tab.
TEST(TraceFileReader, TimeFieldIsItsTextWithoutBlanks) {
    // Nine characters in five places give 9 to the power of 5, or 59049 fields, few enough to try
    // them all.
    const std::string alphabet = " +-0379x\t";
    std::string field(5, ' ');
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < field.size(); ++k) combinations *= alphabet.size();
    for (std::size_t n = 0; n < combinations; ++n) {
        std::string kept;
        // Reads n as a number in base nine whose lowest digit picks the first character. For n =
        // 11 the digits are 2, 1, 0, 0, 0, which gives a minus, a plus and three blanks.
        for (std::size_t k = 0, rest = n; k < field.size(); ++k, rest /= alphabet.size()) {
            field[k] = alphabet[rest % alphabet.size()];
            if (field[k] != ' ') kept += field[k];
        }
        // A field with nothing but blanks is settled here as 0, so parse_integer_item is not asked
        // about an empty text.
        const std::optional<std::int16_t> want = kept.empty() ? std::int16_t{0} : parse_integer_item(kept);
        // The first five columns are a good year, so the field under test is the month. The four
        // fields after it are missing and read as 0, which leaves the month alone to decide
        // whether the line is readable.
        std::istringstream in("    1" + field + "\n");
        TraceFileReader reader{in};
        ObservationTime time;
        const ValueRead status = read_time_line(reader, time);
        // Agreement is needed in both directions: a field such as a lone sign must be refused by
        // both, not just read alike where both succeed.
        ASSERT_EQ(status == ValueRead::ok, want.has_value()) << '"' << field << '"';
        if (want) {
            ASSERT_EQ(time.month, *want) << '"' << field << '"';
        }
    }
}

TEST(TraceFileReader, FreeFormValuesAndTheirLines) {
    const std::vector<std::string> lines = {
        "",                      // 1
        "   ",                   // 2
        " 2.95  99 extra",       // 3  foE, the rest ignored
        "1.5,105",               // 4  point with a comma
        "\t2.0",                 // 5  point over two lines ...
        "",                      // 6
        "108 7 words",           // 7  ... its height
        "end",                   // 8  ends the trace
        "4.2",                   // 9  foF1
        "3.0 180",               // 10
        "X 1.0 2.0",             // 11 ends the trace, consumed
        "    7.5",               // 12 foF2
        "    4.3",               // 13 frequency, then the file ends
    };
    std::istringstream in(ended_lines(lines, "\r\n"));
    TraceFileReader reader{in};
    float value = 0.0f;
    int value_line = 0;
    TracePoint point;
    int frequency_line = 0;

    ASSERT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::ok);
    EXPECT_EQ(value, 2.95f);
    EXPECT_EQ(value_line, 3);
    EXPECT_EQ(describe_trace_file_line(reader.value_line), "Line 3 of the trace data file:  2.95  99 extra");

    ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
    EXPECT_EQ(point.frequency, 1.5f);
    EXPECT_EQ(point.virtual_height, 105.0f);
    EXPECT_EQ(frequency_line, 4);

    ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
    EXPECT_EQ(point.frequency, 2.0f);
    EXPECT_EQ(point.virtual_height, 108.0f);
    EXPECT_EQ(frequency_line, 5);
    EXPECT_EQ(reader.value_line.text, "\t2.0");
    EXPECT_EQ(reader.line_number, 7);
    EXPECT_EQ(reader.line, "108 7 words");

    // Negative values show whether a read that fails has touched the point.
    point = TracePoint{-1.0f, -1.0f};
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
    EXPECT_EQ(frequency_line, 8);
    EXPECT_EQ(point.frequency, -1.0f);

    ASSERT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::ok);
    EXPECT_EQ(value, 4.2f);
    EXPECT_EQ(value_line, 9);
    ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
    EXPECT_EQ(reader.line_number, 11);

    ASSERT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::ok);
    EXPECT_EQ(value, 7.5f);
    EXPECT_EQ(value_line, 12);
    point = TracePoint{-1.0f, -1.0f};
    // The file stops between the frequency and its height. This counts as the end and not as
    // unreadable; the line of the frequency is still reported, but the frequency itself is not
    // stored in the point.
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::end_of_input);
    EXPECT_EQ(frequency_line, 13);
    EXPECT_EQ(point.frequency, -1.0f);
    EXPECT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::end_of_input);
    // No value was found at all, so the line is set to 0 and does not keep the 12 of the read
    // before.
    EXPECT_EQ(value_line, 0);
    EXPECT_EQ(reader.line_number, 13);
}

TEST(TraceFileReader, HeightUnreadableOnNextLine) {
    std::istringstream in("1.5\n   END\n2.0 100\n");
    TraceFileReader reader{in};
    TracePoint point;
    int frequency_line = 0;
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
    EXPECT_EQ(frequency_line, 1);
    EXPECT_EQ(reader.line_number, 2) << "the refused line is consumed";
    ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
    EXPECT_EQ(point.frequency, 2.0f);
    EXPECT_EQ(frequency_line, 3);
}

TEST(TraceFileReader, OnlyTheCrBeforeTheLfBelongsToTheLineEnd) {
    // Four lines. The first ends in a plain CR LF; the second keeps one CR behind its number; the
    // third has a CR between two numbers; the fourth has a good frequency but a CR attached to its
    // height.
    std::istringstream in("    2.950\r\n    2.950\r\r\n1.5\r105\r\n1.5 105\r\r\n");
    TraceFileReader reader{in};
    float value = 0.0f;
    int value_line = 0;
    ASSERT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::ok);
    EXPECT_EQ(value, 2.95f);
    EXPECT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::unreadable);
    EXPECT_EQ(reader.line, "    2.950\r");
    TracePoint point;
    EXPECT_EQ(read_trace_point(reader, point, value_line), ValueRead::unreadable) << "a CR is no separator";
    EXPECT_EQ(read_trace_point(reader, point, value_line), ValueRead::unreadable);
}

TEST(TraceFileReader, FailedStreamIsNotTakenForTheEnd) {
    FailingBuffer failing;
    std::istream in(&failing);
    TraceFileReader reader{in};
    ObservationTime time;
    // Reporting the end here would make a file on a failing device look like a shorter file. The
    // later read on the same reader must throw as well.
    EXPECT_THROW(read_time_line(reader, time), TraceFileReadError);
    float value = 0.0f;
    int value_line = 0;
    EXPECT_THROW(read_critical_frequency(reader, value, value_line), TraceFileReadError);
}

TEST(TraceFileRoundTrip, WrittenValuesReadBackUnchanged) {
    // Raw scaled values sweep the grid and its midpoints; after snapping (or
    // rounding, for foE and the constants) the file must give them back exactly.
    std::vector<TracePoint> points;
    // Frequencies run from 0.0125 to 20 in steps of 0.0125, so those with odd k fall halfway
    // between multiples of 0.025.
    for (int k = 1; k <= 1600; ++k) {
        TracePoint point{static_cast<float>(k * 0.0125), static_cast<float>(k * 0.6251 + 50.0)};
        // Both steps start unset for each point, so no point is snapped with a step left over from
        // the one before.
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        snap_trace_point(point.frequency, point.virtual_height, frequency_step, height_step);
        points.push_back(point);
    }
    std::vector<float> critical_frequencies;
    // The raw values drift against the thousandths by 0.0000004 per step, so they also pass the
    // midpoints: k = 1250 gives 1.2505. The range runs from 0 to about 6.002.
    for (int k = 0; k <= 6000; ++k) critical_frequencies.push_back(round_to_thousandth(static_cast<float>(k * 0.0010004)));
    StationConstants station;
    station.station_name = padded_name("ROUND TRIP");
    // The constants are rounded before writing because the file holds three decimals: -12.3456
    // could come back only as -12.346.
    station.latitude = round_to_thousandth(-89.999f);
    station.longitude = round_to_thousandth(359.999f);
    station.gyrofrequency = round_to_thousandth(0.0015f);
    station.dip_angle = round_to_thousandth(-12.3456f);
    station.sunspot_number = round_to_thousandth(249.9995f);
    // -9999 and 32767 fill their five columns and stand side by side without a blank. They can be
    // told apart only because the time line is read by columns.
    const ObservationTime time{-9999, 32767, 0, -1, 59, 60};

    std::ostringstream out;
    write_station_name_line(out, station.station_name);
    write_station_constants_line(out, station);
    write_time_line(out, time);
    for (const float f : critical_frequencies) write_critical_frequency_line(out, f);
    // Closes the run of critical frequencies. The reader below meets this line as an unreadable
    // point before it goes on to the points.
    write_end_line(out);
    for (const TracePoint& point : points) write_trace_point_line(out, point);
    write_end_line(out);

    std::istringstream in(out.str());
    TraceFileReader reader{in};
    std::string name;
    ASSERT_TRUE(read_station_name_line(reader, name));
    EXPECT_EQ(name, station.station_name);
    StationConstants read_station;
    ASSERT_EQ(read_station_constants_line(reader, read_station), ValueRead::ok);
    EXPECT_EQ(read_station.latitude, station.latitude);
    EXPECT_EQ(read_station.longitude, station.longitude);
    EXPECT_EQ(read_station.gyrofrequency, station.gyrofrequency);
    EXPECT_EQ(read_station.dip_angle, station.dip_angle);
    EXPECT_EQ(read_station.sunspot_number, station.sunspot_number);
    ObservationTime read_time;
    ASSERT_EQ(read_time_line(reader, read_time), ValueRead::ok);
    EXPECT_EQ(read_time.year, time.year);
    EXPECT_EQ(read_time.month, time.month);
    EXPECT_EQ(read_time.second, time.second);
    for (const float want : critical_frequencies) {
        float value = 0.0f;
        int value_line = 0;
        ASSERT_EQ(read_critical_frequency(reader, value, value_line), ValueRead::ok);
        EXPECT_EQ(value, want) << reader.line;
        // A value read back is already a rounded thousandth, so rounding it once more must not
        // move it.
        EXPECT_EQ(round_to_thousandth(value), value) << reader.line;
    }
    TracePoint point;
    int frequency_line = 0;
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
    for (const TracePoint& want : points) {
        ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
        // A grid value formed in double can lie one unit in the last place
        // away from the float nearest its three decimals (9 * 0.025f gives
        // 0.22500001, the file says .225, which reads as 0.22499999), so the
        // value read need not equal the one written; snapping it again must.
        EXPECT_EQ(format_fixed(point.frequency, 9, 3), format_fixed(want.frequency, 9, 3));
        // Unlike the frequencies, the heights are expected back exactly, without being snapped
        // first.
        EXPECT_EQ(point.virtual_height, want.virtual_height) << reader.line;
        TracePoint again = point;
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        snap_trace_point(again.frequency, again.virtual_height, frequency_step, height_step);
        EXPECT_EQ(again.frequency, want.frequency) << reader.line;
        EXPECT_EQ(again.virtual_height, want.virtual_height) << reader.line;
    }
    // The closing end line, and then the end: nothing was written beyond what has been read back.
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
    EXPECT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::end_of_input);
}

// What a reader takes from a text, line by line: each line, or how it ended.
std::vector<std::string> lines_taken(std::istream& in, bool read_ahead) {
    TraceFileReader reader{in};
    // Set before the first read, so that the whole text is taken in one mode.
    reader.read_ahead = read_ahead;
    std::vector<std::string> taken;
    std::string name;
    for (;;) {
        try {
            // A name line accepts any text, so no line is refused here and the loop ends only at
            // the end of the input or on an error.
            if (!read_station_name_line(reader, name)) return taken;
        } catch (const TraceFileReadError& error) {
            // The error becomes the last entry of the list, so both modes have to fail after the
            // same lines and with the same message.
            taken.push_back(std::string("error: ") + error.what());
            return taken;
        }
        // The whole line is recorded and not the name, which is cut or padded to a fixed length
        // and would hide differences.
        taken.emplace_back(reader.line);
    }
}

// Reading ahead gives the same lines as reading line by line: both endings,
// lone CRs, a CR at the very end, lines at the bound and one beyond it,
// lines across the blocks read ahead, an empty text, a stream that fails.
TEST(TraceFileReader, ReadingAheadTakesTheSameLines) {
    const std::size_t n = longest_line_length;
    std::string across_blocks;
    // Lengths run from 0 to 22 and every third line ends in LF alone, about 253,000 characters in
    // all. As the lengths keep changing, block ends fall at many different places within the
    // lines.
    for (int k = 0; k < 20000; ++k) across_blocks += std::string(std::size_t(k % 23), 'x') + (k % 3 ? "\r\n" : "\n");
    // The text after the overlong line must stay unread, since the error ends the list. In the
    // text with CR CR LF the first CR counts as a character, which makes that line n + 1 long and
    // too long.
    const std::string texts[] = {
        "",
        "a\r\nb\n\r\nc\r\rd\n\ne",
        "last line without ending\r",
        "\n\n\r\n",
        std::string(n, ' ') + "\r\n" + std::string(n - 1, 'y') + "\nafter",
        std::string(n, ' ') + "\r",
        "first\n" + std::string(n + 1, ' ') + "\nnever read",
        "first\n" + std::string(n, ' ') + "\r\r\n",
        std::string(3 * n, '\0'),
        across_blocks,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::istringstream by_lines(text);
        std::istringstream ahead(text);
        EXPECT_EQ(lines_taken(ahead, true), lines_taken(by_lines, false));
        // Hands out the text three characters at a time, so that nearly all lines and many CR LF
        // pairs arrive in separate pieces.
        PiecesBuffer trickling(text, 3);
        std::istream trickled(&trickling);
        std::istringstream again(text);
        EXPECT_EQ(lines_taken(trickled, true), lines_taken(again, false));
    }
    // Blocks that end exactly at a line's end, between a CR and its LF, and
    // just after the LF; the longest line allowed and one beyond it across
    // blocks of the read-ahead size.
    const std::string at_block_ends[] = {
        "1234567\n1234567\n1234567",
        "123456\r\n123456\r\n123456\r",
        "12345\r\n\n12345\r\r\n",
        std::string(n, 'z') + "\r\n" + std::string(n, 'z') + "\n",
        std::string(n - 1, 'z') + "\r\r\n" + std::string(n + 1, 'z') + "\r\n",
    };
    for (const std::string& text : at_block_ends) {
        for (const std::size_t block : {std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{65536}}) {
            SCOPED_TRACE(text.substr(0, 20) + " in blocks of " + std::to_string(block));
            PiecesBuffer blocks(text, block);
            std::istream in(&blocks);
            std::istringstream by_lines(text);
            EXPECT_EQ(lines_taken(in, true), lines_taken(by_lines, false));
        }
    }
    FailingBuffer failing;
    std::istream failed(&failing);
    const std::vector<std::string> taken = lines_taken(failed, true);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], "error: cannot read line 1 of the trace data file");
}

// What a reader finds reading trace points to the end: for each read its
// status, values, first value's line and last line.
std::vector<std::string> points_read(std::istream& in, bool read_ahead) {
    TraceFileReader reader{in};
    reader.read_ahead = read_ahead;
    std::vector<std::string> found;
    for (;;) {
        // A new point for each read, so a refused one is recorded with its initial values and not
        // with those of the point before.
        TracePoint point;
        int frequency_line = 0;
        // Errors are not caught here, so a text that makes the reader throw would fail the test
        // instead of ending the list.
        const ValueRead status = read_trace_point(reader, point, frequency_line);
        // The end adds no entry, so a frequency left without a height at the end of the text does
        // not show in the list.
        if (status == ValueRead::end_of_input) return found;
        found.push_back(std::to_string(static_cast<int>(status)) + " " + std::to_string(point.frequency) + " " +
                        std::to_string(point.virtual_height) + " | " + describe_trace_file_line(reader.value_line) +
                        " | " + std::to_string(reader.line_number) + ": " + std::string(reader.line));
    }
}

// What a reader finds reading critical frequencies and trace points in turn
// (every third read a critical frequency) to the end or to a read error: for
// each read its status, values, first value's line and last line.
std::vector<std::string> values_read(std::istream& in, bool read_ahead) {
    TraceFileReader reader{in};
    reader.read_ahead = read_ahead;
    std::vector<std::string> found;
    // k counts refused reads too, so the kind of value asked for depends only on the number of
    // reads and is the same in both modes.
    for (int k = 0;; ++k) {
        // Stays at -1 where nothing is stored, which shows up in the record. A critical frequency
        // leaves the second value at -1.
        float values[2] = {-1.0f, -1.0f};
        int value_line = 0;
        ValueRead status = ValueRead::ok;
        try {
            if (k % 3 == 0) {
                status = read_critical_frequency(reader, values[0], value_line);
            } else {
                TracePoint point{-1.0f, -1.0f};
                status = read_trace_point(reader, point, value_line);
                values[0] = point.frequency;
                values[1] = point.virtual_height;
            }
        } catch (const TraceFileReadError& error) {
            found.push_back(std::string("error: ") + error.what());
            return found;
        }
        if (status == ValueRead::end_of_input) return found;
        char text[64];
        // The %a format prints a float exactly in hexadecimal, so values that differ in their last
        // bit give different records. A fixed number of decimals could make them look equal.
        std::snprintf(text, sizeof text, "%d %a %a %d | ", static_cast<int>(status), values[0], values[1], value_line);
        found.push_back(text + describe_trace_file_line(reader.value_line) + " | " +
                        std::to_string(reader.line_number) + ": " + std::string(reader.line));
    }
}

// Reading ahead, the commonest lines are read in one pass, their line ending
// found where their values end; every line reads as it does line by line:
// items that are short decimals or not, separators, further items, both line
// endings and lone CRs, a last line without one, lines cut between the
// blocks the stream gives, and a line beyond the length bound.
TEST(TraceFileReader, ReadingAheadReadsValuesAsLineByLine) {
    // Plain decimals of few and of many digits, exponents with E and D, words, signs and points
    // without digits, and bytes outside ASCII.
    const char* const items[] = {"1.500", "  100.000", "-2.5", "+.5", "7.", "1234567", "12345678", "0.0000001",
                                 "1.5e2", "2.5D-1",    "END",  "x",   "-",  ".",       "1.5x",     "99999.99",
                                 ".5",    "E5",        "\xC3\xA9"};
    // The empty separator joins neighbours into one item, such as 1.500-2.5, so a number is not
    // always followed by a blank or a comma.
    const char* const separators[] = {" ", "  ", "\t", ",", " , ", ""};
    // CR LF is listed twice to come up more often. The lone CR ends no line, so the items drawn
    // next carry on in the same line.
    const char* const endings[] = {"\r\n", "\n", "\r\n", "\r\r\n", "\r", "  \r\n", " extra\n"};
    // A fixed seed, with the numbers reduced by remainder and not by a library distribution, gives
    // the same text in every run and with every standard library.
    std::mt19937 random(1995);
    std::string text;
    for (int k = 0; k < 4000; ++k) {
        // Draws up to three items. A line with none can be blank, and one with three has an item
        // too many for a point.
        for (int n = static_cast<int>(random() % 4); n > 0; --n) {
            text += items[random() % std::size(items)];
            text += separators[random() % std::size(separators)];
        }
        text += endings[random() % std::size(endings)];
    }
    const std::string written = "    1.500  100.000\r\n    3.200\r\n   END\r\n";
    // The drawn text alone, then followed by a line without an ending; regular lines closed by a
    // frequency that has no height; and regular lines with one made too long by blanks. That last
    // one must give the same error in both modes, and the lines behind it are not reached.
    const std::string texts[] = {
        text,
        text + "    1.5  100",
        written + written + "    4.500",
        written + "    1.500  100.000" + std::string(longest_line_length, ' ') + "\r\n" + written,
    };
    for (const std::string& each : texts) {
        // A block of one character cuts at every possible place, while 65536 holds the short texts
        // whole.
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{65536}}) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            PiecesBuffer blocks(each, block);
            std::istream in(&blocks);
            std::istringstream by_lines(each);
            EXPECT_EQ(values_read(in, true), values_read(by_lines, false));
        }
    }
}

// The line of a point's frequency is kept whole when its height stands on a
// later line, also where the reader has read more of the file since.
TEST(TraceFileReader, ReadingAheadKeepsTheLineOfTheFirstValue) {
    std::string text;
    for (int k = 0; k < 3000; ++k) {
        text += std::to_string(k % 97) + "." + std::to_string(k % 10) + (k % 4 ? "  " : "\r\n\r\n  \t\n") +
                std::to_string(100 + k % 300) + (k % 5 ? " more\r\n" : "\n");
        if (k % 50 == 49) text += "   END\r\n";
        // The frequency 2.5 is good but its height is refused, so value_line and the reader's line
        // are also compared for a failed point.
        if (k % 70 == 69) text += "  2.5,x\r\n \t \r\n";
    }
    // Ends in a frequency with neither height nor line ending, so the last read has to look for
    // more text and find the end.
    text += "    2.5";
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{16}, std::size_t{65536}}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        PiecesBuffer blocks(text, block);
        std::istream in(&blocks);
        std::istringstream by_lines(text);
        EXPECT_EQ(points_read(in, true), points_read(by_lines, false));
    }
    std::istringstream split("x\n    2.950\r\n\r\n  130.000\r\n");
    PiecesBuffer trickled(split.str(), 2);
    std::istream in(&trickled);
    TraceFileReader reader{in};
    reader.read_ahead = true;
    TracePoint point;
    int frequency_line = 0;
    ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::unreadable);
    ASSERT_EQ(read_trace_point(reader, point, frequency_line), ValueRead::ok);
    // Five blanks follow the colon: one from the message and four from the line itself, which is
    // quoted unchanged.
    EXPECT_EQ(describe_trace_file_line(reader.value_line), "Line 2 of the trace data file:     2.950");
    EXPECT_EQ(reader.line, "  130.000");
    EXPECT_EQ(reader.line_number, 4);
}

}  // namespace
}  // namespace tracekit
