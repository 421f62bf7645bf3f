// No PRX record holds a field of asterisks: values their fields cannot show are refused.
//
// No PRX record holds a field of asterisks: an ionogram whose record would
// hold a value that its field cannot show is a fatal data error, named by the
// layer the value belongs to and the line it comes from.
#include "conversion/trace_conversion.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/edge_files.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::joined;

const std::vector<std::string>& header_lines = testing::example_header_lines;

constexpr const char* station_error = " STATION CONSTANTS ERROR in your f-h' data file!";
constexpr const char* e_error = " E TRACE DATA ERROR!";
constexpr const char* f1_error = " F1 TRACE DATA ERROR!";
constexpr const char* f2_error = " F2 TRACE DATA ERROR!";
constexpr const char* fof1_error = " foF1 DATA ERROR OR foF1 <= foE!";
constexpr const char* fof2_error = " foF2 DATA ERROR OR foF2 <= foE OR foF2 <= foF1!";

struct Converted {
    ConversionOutcome outcome;
    std::string prx;
    PrxRecord record;  // the last one built
};

// Converts a trace data file held in memory; no coefficient file can open.
Converted convert(const std::vector<std::string>& lines) {
    std::istringstream trace_file(ended_lines(lines, "\r\n"));
    std::ostringstream prx_file;
    RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
    Converted converted;
    converted.outcome = convert_trace_stream(trace_file, &prx_file, records);
    converted.prx = prx_file.str();
    converted.record = records.prx_record;
    return converted;
}

using testing::ionogram_block;

const std::vector<std::string> no_layer = {"   99.000"};

TEST(RecordFields, ValuesThatTheirFieldCannotShowAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::string> ionogram;
        const char* message;
        int line;  // of the file, header included
    };
    const Case cases[] = {
        // Heights (I3 in the record, stored truncated to whole km): a point check in file order.
        {"E height 1000", ionogram_block({"3.0", "1.5 1000", "3.0 120"}, no_layer, no_layer), e_error, 5},
        {"E height 999.6, snapped to 1000",
         ionogram_block({"3.0", "1.5 999.6", "3.0 120"}, no_layer, no_layer), e_error, 5},
        {"height -100, not snapped", ionogram_block({"3.0", "1.5 -100", "3.0 120"}, no_layer, no_layer), e_error, 5},
        {"height 1000 of a point at 0 MHz, not snapped",
         ionogram_block({"3.0", "0 1000", "3.0 120"}, no_layer, no_layer),
         e_error, 5},
        {"height on its own line",
         ionogram_block({"3.0", "1.5 100", "2.0", "1000", "3.0 120"}, no_layer, no_layer), e_error,
         6},
        {"F1 height", ionogram_block({"3.0", "1.5 100"}, {"4.2", "3.5 180", "4.2 1200"}, no_layer), f1_error, 9},
        {"F2 height", ionogram_block(no_layer, no_layer, {"7.5", "4.3 215", "6.0 1000.4", "7.5 350"}), f2_error, 10},
        {"a bad height before a later point above foE",
         ionogram_block({"3.0", "1.5 1000", "3.5 120"}, no_layer, no_layer), e_error, 5},
        {"a point not rising before a later bad height",
         ionogram_block({"3.0", "2.0 110", "1.5 115", "2.5 1000"}, no_layer, no_layer), e_error, 6},
        {"a bad height of a point beyond the E capacity is not reached", [] {
             std::vector<std::string> e = {"9.9"};
             for (int k = 0; k < 51; ++k) e.push_back(std::to_string(4.9 + 0.1 * k) + " 100");
             e.push_back("9.95 1000");
             return ionogram_block(e, no_layer, no_layer);
         }(),
         e_error, 5 + 50},
        // The lowest frequencies of group 4 (F8.3): the point's line.
        {"first E frequency -1000", ionogram_block({"3.0", "-1000 100", "3.0 120"}, no_layer, no_layer), e_error, 5},
        {"first F1 frequency -1000, foE not observed",
         ionogram_block(no_layer, {"4.0", "-1000 150", "4.0 200"}, no_layer),
         f1_error, 7},
        {"first F2 frequency -1000, foF1 not observed",
         ionogram_block({"3.0"}, no_layer, {"7.5", "-1000 215", "7.5 350"}),
         f2_error, 9},
        // Grid frequencies (F6.3): the layer's critical-frequency line.
        {"E trace from -10 MHz", ionogram_block({"3.0", "-10 100", "3.0 120"}, no_layer, no_layer), e_error, 4},
        {"F2 point at -20 MHz under no other layer", ionogram_block(no_layer, no_layer, {"5.0", "-20 100", "5.0 200"}),
         f2_error, 8},
        {"F2 grid above 99.999 MHz", ionogram_block(no_layer, no_layer, {"150", "130 300", "150 400"}), f2_error, 8},
        // Critical frequencies in group 4 (F8.3): the layer's own message and line.
        {"foF1 -1000", ionogram_block(no_layer, {"-1000"}, no_layer), fof1_error, 6},
        {"foF2 -1000", ionogram_block(no_layer, no_layer, {"-1000"}), fof2_error, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good ionogram first: its record stays in the file.
        const std::vector<std::string> good = joined(header_lines, testing::example_ionogram_lines);
        const std::vector<std::string> lines = joined(good, c.ionogram);
        const Converted converted = convert(lines);
        const int line = c.line + static_cast<int>(testing::example_ionogram_lines.size());
        ASSERT_TRUE(converted.outcome.fault);
        EXPECT_EQ(converted.outcome.records_written, 1);
        EXPECT_EQ(testing::fault_message(converted.outcome), c.message);
        EXPECT_EQ(testing::fault_line_record(converted.outcome), " Line " + std::to_string(line) + " of the trace data file: " +
                                                     lines[static_cast<std::size_t>(line - 1)]);
        EXPECT_TRUE(converted.prx == convert(good).prx) << "only the good record is written";
    }
}

TEST(RecordFields, EdgesThatFitConvert) {
    struct Case {
        const char* name;
        std::vector<std::string> ionogram;
        std::function<void(const PrxRecord&)> check;
    };
    const Case cases[] = {
        // 999 is both a height and the mark of a grid frequency without a point.
        {"height 999 from 999.4", ionogram_block({"3.0", "1.5 999.4", "3.0 120"}, no_layer, no_layer),
         [](const PrxRecord& record) { EXPECT_EQ(record.E_heights[0], 999); }},
        {"height -99.9, stored as -99", ionogram_block({"3.0", "1.5 -99.9", "3.0 120"}, no_layer, no_layer),
         [](const PrxRecord& record) { EXPECT_EQ(record.E_heights[0], -99); }},
        {"E trace from -9.999 MHz", ionogram_block({"3.0", "-9.999 100", "3.0 120"}, no_layer, no_layer),
         [](const PrxRecord& record) {
             EXPECT_EQ(record.group_counts[21], 130);
             EXPECT_FLOAT_EQ(record.E_frequencies[0], -9.999f);
         }},
        {"foF2 -999.999", ionogram_block(no_layer, no_layer, {"-999.999"}),
         [](const PrxRecord& record) { EXPECT_FLOAT_EQ(record.scaled_values[0], -999.999f); }},
        // Under an observed foF1 the first F2 frequency is not in the record,
        // and the point, off every grid frequency, blocks the rest of the trace.
        {"first F2 frequency -1000 under foF1", ionogram_block({"3.0"}, {"4.2"}, {"7.5", "-1000 215", "7.5 350"}),
         [](const PrxRecord& record) {
             EXPECT_FLOAT_EQ(record.scaled_values[6], 0.0f);
             EXPECT_EQ(record.F2_heights[32], 999);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = convert(joined(header_lines, c.ionogram));
        EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome) << testing::fault_line_record(converted.outcome);
        EXPECT_EQ(converted.outcome.records_written, 1);
        c.check(converted.record);
        EXPECT_EQ(converted.prx.find('*'), std::string::npos) << converted.prx;
    }
}

TEST(RecordFields, StationValuesAreCheckedWhenTheConstantsLineIsRead) {
    struct Case {
        const char* name;
        const char* constants;
        bool refused;
    };
    const Case cases[] = {
        {"sunspot number 1000", "  -30.500   25.000    1.400  -60.000 1000.000", true},
        {"sunspot number 999.9996", "  -30.500   25.000    1.400  -60.000 999.9996", true},
        {"latitude -100", " -100.000   25.000    1.400  -60.000  100.000", true},
        {"longitude 1000", "  -30.500 1000.000    1.400  -60.000  100.000", true},
        {"gyrofrequency 1000", "  -30.500   25.000 1000.000  -60.000  100.000", true},
        {"dip angle -100", "  -30.500   25.000    1.400 -100.000  100.000", true},
        {"every value at an edge of its field or of the Earth", "  -90.000  999.999  999.999  -90.000  999.999",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before the first time line, which here cannot be read, and with no ionogram at all.
        for (const std::vector<std::string>& rest :
             {std::vector<std::string>{}, std::vector<std::string>{"garbage"}}) {
            const Converted converted = convert(joined({"TEST STATION", c.constants}, rest));
            if (!c.refused) {
                EXPECT_EQ(!converted.outcome.fault, rest.empty());
                continue;
            }
            ASSERT_TRUE(converted.outcome.fault);
            EXPECT_EQ(testing::fault_message(converted.outcome), station_error);
            EXPECT_EQ(testing::fault_line_record(converted.outcome), std::string(" Line 2 of the trace data file: ") + c.constants);
            EXPECT_EQ(converted.prx, "");
        }
    }
}

// Beyond +-90 degrees a latitude or a dip angle is no place on the Earth,
// even where the record's field could hold it; +-90 itself converts, and the
// other values are taken as read.
TEST(RecordFields, StationThatCannotExistIsRefused) {
    struct Case {
        const char* constants;
        bool refused;
    };
    const Case cases[] = {
        {"   90.000   25.000    1.400  -60.000  100.000", false},
        {"  -90.000   25.000    1.400  -60.000  100.000", false},
        {"  -30.500   25.000    1.400   90.000  100.000", false},
        {"  -30.500   25.000    1.400  -90.000  100.000", false},
        {"   90.000   25.000    1.400   90.000  100.000", false},
        {"  -30.500  -75.000    1.400  -60.000  100.000", false},
        {"   90.001   25.000    1.400  -60.000  100.000", true},
        {"  -95.000   25.000    1.400  -60.000  100.000", true},
        {"  -30.500   25.000    1.400   90.001  100.000", true},
        {"  -30.500   25.000    1.400  -95.000  100.000", true},
        {"  -99.999   25.000    1.400  -99.999  100.000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constants);
        const Converted converted = convert(joined({"TEST STATION", c.constants}, testing::example_ionogram_lines));
        if (c.refused) {
            ASSERT_TRUE(converted.outcome.fault);
            EXPECT_EQ(converted.outcome.records_written, 0);
            EXPECT_EQ(testing::fault_message(converted.outcome), station_error);
            EXPECT_EQ(testing::fault_line_record(converted.outcome), std::string(" Line 2 of the trace data file: ") + c.constants);
            EXPECT_EQ(converted.prx, "");
        } else {
            EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome) << testing::fault_line_record(converted.outcome);
            EXPECT_EQ(converted.outcome.records_written, 1);
            EXPECT_EQ(converted.prx.find('*'), std::string::npos) << converted.prx;
        }
    }
}

// A carriage return in the station line would end group 2's line for the
// archive's reader, which then reads the rest of the record out of place.
TEST(RecordFields, StationLineWithACarriageReturnIsRefused) {
    for (const std::string& name : {std::string("TEST\rSTATION"), std::string("TEST STATION\r")}) {
        const Converted converted = convert(joined({name, header_lines[1]}, testing::example_ionogram_lines));
        ASSERT_TRUE(converted.outcome.fault);
        EXPECT_EQ(converted.outcome.records_written, 0);
        EXPECT_EQ(testing::fault_message(converted.outcome), " STATION NAME ERROR in your f-h' data file!");
        EXPECT_EQ(testing::fault_line_record(converted.outcome), " Line 1 of the trace data file: " + name);
        EXPECT_EQ(converted.prx, "");
    }
    // Beyond the 120 characters that the record keeps it does no harm.
    const std::string long_name = std::string(120, 'N') + "\r";
    const Converted converted = convert(joined({long_name, header_lines[1]}, testing::example_ionogram_lines));
    EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome);
    EXPECT_EQ(converted.outcome.records_written, 1);
}

TEST(RecordFields, GeneratedFilesNeverWriteAsterisks) {
    testing::EdgeFileGenerator generator(20240611u);
    int converted_files = 0;
    int written_records = 0;
    const int files = 3000;
    for (int k = 0; k < files; ++k) {
        const std::vector<std::string> lines = generator.file();
        const Converted converted = convert(lines);
        written_records += converted.outcome.records_written;
        if (!converted.outcome.fault) ++converted_files;
        ASSERT_EQ(converted.prx.find('*'), std::string::npos) << "file " << k << ":\n" << ended_lines(lines, "\r\n");
    }
    // The generator must reach both sides of the checks to prove anything.
    EXPECT_GT(converted_files, files / 20);
    EXPECT_GT(written_records, files / 5);
}

}  // namespace
}  // namespace tracekit
