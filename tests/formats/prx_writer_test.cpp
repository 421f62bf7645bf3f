// The PRX writer: record layouts, field edges, failed streams and records written some at a time.
#include "formats/prx_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"
#include "support/prx_text.hpp"

namespace tracekit {
namespace {

using testing::format_prx_record;
using testing::write_prx_record;

// The record's lines, each checked to end with CR LF.
std::vector<std::string> written_lines(const PrxRecord& record) {
    std::ostringstream prx_file;
    write_prx_record(prx_file, record);
    const std::string text = prx_file.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated line at " << start;
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A record with the four groups every record has, and no trace.
PrxRecord base_record() {
    PrxRecord record;
    record.group_counts[1] = 5;
    record.group_counts[2] = 1;
    record.group_counts[3] = 55;
    record.group_counts[4] = 31;
    return record;
}

std::vector<std::size_t> lengths(const std::vector<std::string>& lines) {
    std::vector<std::size_t> result;
    for (const std::string& line : lines) result.push_back(line.size());
    return result;
}

TEST(PrxWriter, RecordWithoutTracesHasEightLines) {
    PrxRecord record = base_record();
    record.scaled_values.fill(9999.0f);
    record.scaled_values[1] = 999.9f;
    const std::vector<std::string> lines = written_lines(record);
    EXPECT_EQ(lengths(lines), (std::vector<std::size_t>{120, 120, 35, 120, 55, 120, 120, 8}));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "   .000   .000   .000   .000   .000");
    EXPECT_EQ(lines[3], std::string(120, ' '));
    EXPECT_EQ(lines[4], std::string(55, '0'));
    EXPECT_EQ(lines[5].substr(0, 24), "9999.000 999.9009999.000");
    EXPECT_EQ(lines[7], "9999.000");
}

TEST(PrxWriter, GridLinesBreakAfterFortyHeightsAndTwentyFrequencies) {
    struct Case { int count; std::vector<std::size_t> want_lengths; };
    const Case cases[] = {
        {40, {120, 120, 35, 120, 55, 120, 120, 8, 120, 120, 120}},
        {41, {120, 120, 35, 120, 55, 120, 120, 8, 120, 3, 120, 120, 6}},
        {1, {120, 120, 35, 120, 55, 120, 120, 8, 3, 6}},
    };
    for (const Case& c : cases) {
        // The F1 groups, so that heights and frequencies stand between groups 4 and 17.
        PrxRecord record = base_record();
        record.group_counts[12] = c.count;
        record.group_counts[16] = c.count;
        for (int k = 0; k < c.count; ++k) {
            record.F1_heights[k] = 200 + k;
            record.F1_frequencies[k] = 2.0f + 0.25f * static_cast<float>(k);
        }
        const std::vector<std::string> lines = written_lines(record);
        EXPECT_EQ(lengths(lines), c.want_lengths) << c.count << " grid frequencies";
        ASSERT_GE(lines.size(), 10u);
        EXPECT_EQ(lines[8].substr(0, 3), "200") << c.count;
        EXPECT_EQ(lines.back().substr(lines.back().size() - 6),
                  c.count == 41 ? "12.000" : c.count == 40 ? "11.750" : " 2.000");
    }
}

TEST(PrxWriter, FieldsOfTheTraceGroups) {
    PrxRecord record = base_record();
    record.group_counts[7] = 6;
    record.group_counts[11] = 4;
    record.F2_heights = {999, 1000, 5, -5, -99, -100};
    record.F2_frequencies = {0.9f, 0.0f, 12.5f, 100.0f};
    record.group_counts[17] = 1;
    record.group_counts[21] = 1;
    record.E_heights[0] = 120;
    record.E_frequencies[0] = 1.0f;
    const std::vector<std::string> lines = written_lines(record);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[8], "999***  5 -5-99***");
    EXPECT_EQ(lines[9], "  .900  .00012.500******");
    EXPECT_EQ(lines[10], "120");
    EXPECT_EQ(lines[11], " 1.000");
}

TEST(PrxWriter, CountLines) {
    PrxRecord record;
    record.group_counts[1] = -1;     // a negative count stands in its field, no group follows
    record.group_counts[5] = -100;   // too wide for I3
    record.group_counts[40] = 999;
    record.group_counts[41] = -99;
    record.group_counts[80] = 1000;  // names no group: only the field overflows
    const std::vector<std::string> lines = written_lines(record);
    ASSERT_EQ(lines.size(), 2u + 77u);  // group 40 only: 999 values, 13 per line
    EXPECT_EQ(lines[0].substr(0, 15), " -1  0  0  0***");
    EXPECT_EQ(lines[0].substr(117), "999");
    EXPECT_EQ(lines[1].substr(0, 3), "-99");
    EXPECT_EQ(lines[1].substr(117), "***");
}

TEST(PrxWriter, StationValues) {
    PrxRecord record;
    record.group_counts[1] = 5;
    record.station_values = {0.5f, -60.0f, -90.0f, 359.999f, 1000.0f};
    EXPECT_EQ(written_lines(record).at(2), "   .500-60.000-90.000359.999*******");
}

TEST(PrxWriter, TimeDigitsAreHexDigits) {
    PrxRecord record;
    record.group_counts[3] = 4;
    record.time_digits = {9, 10, -4, 15};
    EXPECT_EQ(written_lines(record).at(2), "9ACF");
}

TEST(PrxWriter, GroupsWithoutArraysOrBeyondThemWriteZeros) {
    PrxRecord record;
    record.group_counts[1] = 7;      // the record holds 5 station values
    record.group_counts[10] = 3;     // I1, never filled
    record.group_counts[33] = 2;     // F6.3, never filled
    record.group_counts[37] = 14;    // E9.4E1, 13 per line
    record.group_counts[7] = 401;    // one past the F2 capacity
    record.station_values.fill(1.0f);
    record.F2_heights.fill(250);
    const std::vector<std::string> lines = written_lines(record);
    ASSERT_EQ(lines.size(), 2u + 1u + 11u + 1u + 1u + 2u);
    EXPECT_EQ(lines[2], "  1.000  1.000  1.000  1.000  1.000   .000   .000");
    EXPECT_EQ(lines[12].substr(117), "250");  // the 400th height
    EXPECT_EQ(lines[13], "  0");
    EXPECT_EQ(lines[14], "000");
    EXPECT_EQ(lines[15], "  .000  .000");
    EXPECT_EQ(lines[16].size(), 117u);
    EXPECT_EQ(lines[16].substr(0, 18), " .0000E+0 .0000E+0");
    EXPECT_EQ(lines[17], " .0000E+0");
}

TEST(PrxWriter, ExponentLayout) {
    struct Case { float value; const char* want; };
    const Case cases[] = {
        {0.0f, " .0000E+0"},
        {1.234f, " .1234E+1"},
        {-0.5f, "-.5000E+0"},
        {0.03125f, " .3125E-1"},
        {10.125f, " .1013E+2"},     // exact half of the last digit: away from zero
        {-10.125f, "-.1013E+2"},
        {99999.0f, " .1000E+6"},    // the rounding carries into the exponent
        {12345.0f, " .1235E+5"},
        {123456792.0f, " .1235E+9"},
        {1e-10f, " .1000E-9"},
        {1e9f, "*********"},
        {1.5e-11f, "*********"},
        {std::numeric_limits<float>::infinity(), "*********"},
        {std::nanf(""), "*********"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_exponent(c.value), c.want) << c.value;
}

TEST(PrxWriter, WhichValuesTheirFieldsShow) {
    struct RealCase { int group; float value; bool shows; };
    const RealCase reals[] = {
        {1, 999.999f, true}, {1, 999.9996f, false}, {1, -99.999f, true}, {1, -100.0f, false},    // F7.3
        {4, 9999.999f, true}, {4, 10000.0f, false}, {4, -999.999f, true}, {4, -999.9996f, false}, // F8.3
        {11, 99.999f, true}, {11, 99.9996f, false}, {21, -9.999f, true}, {21, -10.0f, false},     // F6.3
        {4, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const RealCase& c : reals) {
        EXPECT_EQ(prx_field_holds_real(c.group, c.value), c.shows) << "group " << c.group << ": " << c.value;
    }
    struct IntegerCase { int group; std::int64_t value; bool shows; };
    const IntegerCase integers[] = {
        {7, 999, true}, {7, 1000, false}, {12, -99, true}, {17, -100, false},  // I3
        {3, 1000, true},                                                       // Z1 never overflows
    };
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(prx_field_holds_integer(c.group, c.value), c.shows) << "group " << c.group << ": " << c.value;
    }
    EXPECT_TRUE(prx_count_field_holds(-99));
    EXPECT_FALSE(prx_count_field_holds(-100));
    EXPECT_TRUE(prx_count_field_holds(400));
    EXPECT_THROW(prx_field_holds_real(7, 1.0f), std::logic_error);
    EXPECT_THROW(prx_field_holds_integer(11, 1), std::logic_error);
}

// A record's text by the plain rule of each field, one field at a time.
std::string plain_record_text(const PrxRecord& record) {
    std::string text;
    for (int g = 1; g <= prx_group_count_entries; ++g) {
        text += format_integer(record.group_counts[static_cast<std::size_t>(g)], 3);
        if (g % 40 == 0) text += "\r\n";
    }
    for (int g = 1; g <= prx_data_group_count; ++g) {
        const std::int32_t count = record.group_counts[static_cast<std::size_t>(g)];
        if (count <= 0) continue;
        const PrxGroupLayout& layout = prx_group_layout(g);
        if (layout.kind == PrxFieldKind::text) {
            text += std::string(record.station_line.begin(), record.station_line.end()) + "\r\n";
            continue;
        }
        const PrxConstGroupValues values = prx_group_values(record, g);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            const float real = at < values.reals.size() ? values.reals[at] : 0.0f;
            const std::int32_t integer = at < values.integers.size() ? values.integers[at] : 0;
            switch (layout.kind) {
            case PrxFieldKind::fixed: text += format_fixed(real, layout.width, layout.decimals); break;
            case PrxFieldKind::integer: text += format_integer(integer, layout.width); break;
            case PrxFieldKind::hex: text += format_hex_digit(integer); break;
            case PrxFieldKind::exponent: text += format_exponent(real); break;
            case PrxFieldKind::text: break;
            }
            if ((i + 1) % layout.per_line == 0 || i + 1 == count) text += "\r\n";
        }
    }
    return text;
}

// Records written one after another through one output, whose kept field
// texts and whole-word stores serve the later ones, give the text of the
// plain rules: values at the edges of every field, each met in fields of
// 8, 7 and 6 characters, at the ends of lines and of records.
TEST(PrxWriter, RecordsInTurnGiveThePlainText) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> reals = {
        0.0f, -0.0f, 0.0005f, -0.0005f, 0.0004999f, 0.0015f, 0.9995f, 0.9996f, 1.4f, 4.6f, 4.625f,
        9.9995f, -9.9995f, -9.999f, -10.0f, 99.999f, 99.9995f, 100.0f, -99.999f, 999.9f, 999.999f,
        999.9996f, 9999.0f, 9999.999f, 10000.0f, -999.999f, -1000.0f, 1e-45f, -1e-45f, 1e30f,
        inf, -inf, std::nanf(""), -std::nanf(""), 0.025f * 123.0f, 0.05f * 77.0f, 12.5f, 3.0005f};
    const std::vector<std::int32_t> integers = {
        0, 9, 10, 99, 100, 999, 1000, -1, -9, -10, -99, -100, 2147483647, -2147483647 - 1, 15, 16, 555};
    PrxRecord record = base_record();
    record.station_line[0] = 'S';
    for (const int g : {7, 11, 12, 16, 17, 21}) record.group_counts[static_cast<std::size_t>(g)] = 41;
    record.group_counts[33] = 3;  // no array: zeros
    record.group_counts[37] = 2;
    std::ostringstream prx_file;
    PrxFieldTexts texts;
    PrxOutput output{prx_file, texts};
    std::string expected;
    for (std::size_t r = 0; r < 3 * reals.size(); ++r) {
        const auto real = [&](std::size_t i) { return reals[(i + 7 * r) % reals.size()]; };
        const auto integer = [&](std::size_t i) { return integers[(i + 5 * r) % integers.size()]; };
        for (std::size_t i = 0; i < record.station_values.size(); ++i) record.station_values[i] = real(i + 3);
        for (std::size_t i = 0; i < record.scaled_values.size(); ++i) record.scaled_values[i] = real(i);
        for (std::size_t i = 0; i < record.time_digits.size(); ++i) record.time_digits[i] = integer(i);
        for (std::size_t i = 0; i < 41; ++i) {
            record.F2_heights[i] = record.F1_heights[i] = record.E_heights[i] = integer(i);
            record.F2_frequencies[i] = real(i + 1);
            record.F1_frequencies[i] = real(i + 2);
            record.E_frequencies[i] = real(i);
        }
        append_prx_record(output, record);
        expected += plain_record_text(record);
    }
    flush_prx_output(output);
    EXPECT_EQ(prx_file.str(), expected);
}

TEST(PrxWriter, FailedStreamThrows) {
    std::ostringstream prx_file;
    prx_file.setstate(std::ios::badbit);
    EXPECT_THROW(write_prx_record(prx_file, base_record()), PrxWriteError);
}

// Records of one file wait in its output and go to the file whole: none
// before prx_write_size bytes wait, all of them at the flush. Groups 1 and 2,
// made once, are made again for a record whose station differs.
TEST(PrxWriter, OutputWritesWholeRecordsSomeAtATime) {
    PrxRecord first = base_record();
    first.station_values = {1.4f, -60.0f, -30.5f, 25.0f, 100.0f};
    PrxRecord other_station = first;
    other_station.station_values[4] = 0.0f;
    other_station.station_line[0] = 'X';
    PrxRecord negative_zero = first;
    negative_zero.station_values[0] = -0.0f;
    negative_zero.station_values[1] = 0.0f;
    PrxRecord no_line = first;
    no_line.group_counts[2] = 0;

    std::ostringstream prx_file;
    PrxFieldTexts texts;
    PrxOutput output{prx_file, texts};
    std::string expected;
    for (const PrxRecord* record : {&first, &first, &other_station, &negative_zero, &no_line, &first}) {
        append_prx_record(output, *record);
        expected += format_prx_record(*record);
    }
    EXPECT_EQ(prx_file.str(), "") << "fewer than prx_write_size bytes wait";
    flush_prx_output(output);
    EXPECT_EQ(prx_file.str(), expected);

    // Field texts kept from record to record and from the file before, many
    // values to a slot, the same values in fields of 8 and of 6 characters.
    std::ostringstream many_file;
    PrxOutput many{many_file, texts};
    std::string many_expected;
    for (int r = 0; r < 400; ++r) {
        PrxRecord record = first;
        record.group_counts[17] = record.group_counts[21] = 31;
        for (std::size_t i = 0; i < record.scaled_values.size(); ++i) {
            record.scaled_values[i] = static_cast<float>((r * 31 + int(i)) % 977) * 0.025f - 5.0f;
            record.E_frequencies[i] = record.scaled_values[i];
        }
        append_prx_record(many, record);
        const std::size_t start = many_expected.size();
        many_expected += format_prx_record(record);
        // The kept texts are those of the plain rule: the first line of
        // group 4 (F8.3) and of group 21 (F6.3), field by field.
        std::string scaled_line;
        std::string e_line;
        for (std::size_t i = 0; i < 20; ++i) {
            if (i < 15) scaled_line += format_fixed(record.scaled_values[i], 8, 3);
            e_line += format_fixed(record.E_frequencies[i], 6, 3);
        }
        const std::size_t at = many_expected.find("\r\n" + scaled_line + "\r\n", start);
        EXPECT_NE(at, std::string::npos) << "record " << r;
        EXPECT_NE(many_expected.find("\r\n" + e_line + "\r\n", at), std::string::npos) << "record " << r;
    }
    flush_prx_output(many);
    EXPECT_EQ(many_file.str(), many_expected);

    // Once enough waits, what waits is written, ending on a record's end.
    const std::string one = format_prx_record(first);
    std::size_t appended = 0;
    while (prx_file.str().size() == expected.size()) {
        append_prx_record(output, first);
        ++appended;
    }
    EXPECT_EQ(appended, (prx_write_size + one.size() - 1) / one.size());
    EXPECT_EQ(prx_file.str().size(), expected.size() + appended * one.size());
    EXPECT_TRUE(output.pending.empty());
}

}  // namespace
}  // namespace tracekit
