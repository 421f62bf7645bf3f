// The conversion loop in process: normal ends, the foE margin, capacities.
#include "conversion/trace_conversion.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "checks/grid_snapping.hpp"
#include "dialogue/option1.hpp"
#include "checks/rounding.hpp"
#include "formats/free_form.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

using testing::ended_lines;
using testing::joined;

// The ionogram of the example trace data file (15 lines).
const std::vector<std::string>& example_block = testing::example_ionogram_lines;

const std::vector<std::string>& header_lines = testing::example_header_lines;

// A frequency or height typed with three decimals, from thousandths.
std::string decimal(int thousandths) {
    std::string digits = std::to_string(thousandths % 1000);
    return std::to_string(thousandths / 1000) + "." + std::string(3 - digits.size(), '0') + digits;
}

struct Converted {
    ConversionOutcome outcome;
    std::string prx;
    std::string screen;
    PrxRecord record;
    float frequency_step = 0.0f;
};

// Converts a trace data file held in memory; no coefficient file can open.
Converted convert(const std::string& file_text) {
    std::istringstream trace_file(file_text);
    std::ostringstream prx_file;
    std::istringstream keyboard;
    std::ostringstream screen;
    Console console{keyboard, screen};
    RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
    Converted converted;
    converted.outcome = convert_trace_stream(trace_file, &prx_file, records, {},
                                             [&console](const ObservationTime& time) { show_time_echo(console, time); });
    converted.record = records.prx_record;
    converted.prx = prx_file.str();
    converted.screen = screen.str();
    converted.frequency_step = records.frequency_step;
    return converted;
}

// Number of PRX records in a file: each begins with two count lines, and no
// other line of this system's records has 120 characters starting "  5  1".
int record_count(const std::string& prx) {
    int count = 0;
    for (std::size_t at = prx.find("  5  1 55 31"); at != std::string::npos; at = prx.find("  5  1 55 31", at + 1)) {
        if (at == 0 || prx[at - 1] == '\n') ++count;
    }
    return count;
}

TEST(Conversion, NormalEnds) {
    struct Case {
        const char* name;
        std::string file;
        int records;
        std::string screen;
    };
    const std::string echo = "\n1995    6   15   12    0    0\n";
    const Case cases[] = {
        {"empty file", "", 0, ""},
        {"only the station line", ended_lines({"TEST STATION"}, "\r\n"), 0, ""},
        {"station line without a line ending", "TEST STATION", 0, ""},
        {"only the header", ended_lines(header_lines, "\r\n"), 0, ""},
        {"one ionogram", ended_lines(joined(header_lines, example_block), "\r\n"), 1, echo},
        {"one ionogram, LF endings, no final ending",
         [] {
             std::string text = testing::ended_lines(joined(header_lines, example_block), "\n");
             text.pop_back();
             return text;
         }(),
         1, echo},
        {"a trailing blank line", ended_lines(joined(joined(header_lines, example_block), {""}), "\r\n"), 1,
         echo + "\n   0    0    0    0    0    0\n"},
        {"a year-0 line with an invalid date",
         ended_lines(joined(joined(header_lines, example_block), {"    0   13    1    0    0    0", "garbage"}),
                     "\r\n"),
         1, echo + "\n   0   13    1    0    0    0\n"},
        {"two ionograms", ended_lines(joined(joined(header_lines, example_block), example_block), "\r\n"), 2,
         echo + echo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = convert(c.file);
        EXPECT_FALSE(converted.outcome.fault);
        EXPECT_EQ(converted.outcome.records_written, c.records);
        EXPECT_EQ(record_count(converted.prx), c.records);
        EXPECT_EQ(converted.screen, c.screen);
        EXPECT_EQ(testing::fault_message(converted.outcome), "");
    }
}

TEST(Conversion, YearZeroWithAValidDateIsAnIonogramOf2000) {
    std::vector<std::string> block = example_block;
    block[0] = "    0    2   29    0    0    0";
    const Converted converted = convert(ended_lines(joined(header_lines, block), "\r\n"));
    ASSERT_FALSE(converted.outcome.fault);
    EXPECT_EQ(converted.outcome.records_written, 1);
    EXPECT_EQ(converted.screen, "\n   0    2   29    0    0    0\n");
    // Year digits 0 0, day of year 060 (2000 is a leap year).
    const int expected[] = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    for (int p = 0; p < 11; ++p) EXPECT_EQ(converted.record.time_digits[static_cast<std::size_t>(p)], expected[p]) << p;
}

TEST(Conversion, CheckOnlyWritesAndShowsNothing) {
    std::istringstream trace_file(ended_lines(joined(joined(header_lines, example_block), example_block), "\r\n"));
    RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
    const ConversionOutcome outcome = convert_trace_stream(trace_file, nullptr, records);
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(outcome.records_written, 2);
    EXPECT_EQ(records.station.station_name, "TEST STATION" + std::string(108, ' '));
    EXPECT_FLOAT_EQ(records.station.latitude, -30.5f);
    EXPECT_EQ(records.ionogram.f2_layer.point_count, 3);
}

// An ionogram as the entry dialogue writes it: every typed value read as the
// keyboard reads it, foE rounded, the rest snapped, and written with the
// trace data file's own writers.
std::string option0_file(const std::string& foe, const std::vector<std::string>& e_points, const std::string& fof1,
                         const std::vector<std::string>& f1_points, const std::string& fof2,
                         const std::vector<std::string>& f2_points) {
    std::ostringstream out;
    const StationConstants station = testing::example_station("TEST STATION");
    write_station_name_line(out, station.station_name);
    write_station_constants_line(out, station);
    write_time_line(out, ObservationTime{1995, 6, 15, 12, 0, 0});
    float frequency_step = 99.0f;
    float height_step = 99.0f;
    const auto layer = [&](const std::string& critical, const std::vector<std::string>& points, bool snap_critical) {
        float value = *parse_real_item(critical);
        float no_height = 0.0f;
        if (snap_critical) {
            snap_trace_point(value, no_height, frequency_step, height_step);
        } else {
            value = round_to_thousandth(value);
        }
        write_critical_frequency_line(out, value);
        for (const std::string& frequency : points) {
            TracePoint point{*parse_real_item(frequency), 150.0f};
            snap_trace_point(point.frequency, point.virtual_height, frequency_step, height_step);
            write_trace_point_line(out, point);
        }
        write_end_line(out);
    };
    layer(foe, e_points, false);
    layer(fof1, f1_points, true);
    layer(fof2, f2_points, true);
    return out.str();
}

TEST(Conversion, EveryEPointAtFoeOfTheGridConverts) {
    // The snapped 2.1 lies one unit in the last place above the rounded foE
    // 2.1: compared exactly, this point would be refused.
    float snapped = 2.1f;
    float no_height = 0.0f;
    float step = 99.0f;
    float height_step = 99.0f;
    snap_trace_point(snapped, no_height, step, height_step);
    ASSERT_GT(snapped, round_to_thousandth(2.1f));

    for (int thousandths = 300; thousandths <= 6000; thousandths += 25) {
        const std::string foe = decimal(thousandths);
        SCOPED_TRACE("foE " + foe);
        const std::string file = option0_file(foe, {foe}, "99.0", {}, "7.0", {"6.5", "7.0"});
        const Converted converted = convert(file);
        EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome) << testing::fault_line_record(converted.outcome);
        EXPECT_EQ(converted.outcome.records_written, 1);
    }
}

TEST(Conversion, FilesOfTheEntryDialogueConvert) {
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"the example", option0_file("2.95", {"1.5", "2.0", "2.95"}, "4.2", {"3.0", "4.2"}, "7.5",
                                     {"4.3", "6.0", "7.5"})},
        {"foE 2.1 with an E point at 2.1", option0_file("2.1", {"1.05", "2.1"}, "99.0", {}, "5.0", {"3.0", "5.0"})},
        {"foF1 one fine step above foE", option0_file("4.2", {"4.2"}, "4.225", {"4.225"}, "6.0", {"6.0"})},
        {"typed decimals snapped", option0_file("3.0005", {"1.371", "2.99"}, "99.0", {}, "7.7625", {"3.3875"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = convert(c.file);
        EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome) << testing::fault_line_record(converted.outcome);
        EXPECT_EQ(converted.outcome.records_written, 1);
    }
}

TEST(Conversion, MarginIsOnlyForEPoints) {
    // foF1 = foE = 4.2 is refused: the layer must lie above foE by the margin.
    const Converted converted = convert(option0_file("4.2", {"4.2"}, "4.2", {"4.2"}, "6.0", {"6.0"}));
    ASSERT_TRUE(converted.outcome.fault);
    EXPECT_EQ(testing::fault_message(converted.outcome), " foF1 DATA ERROR OR foF1 <= foE!");
    EXPECT_EQ(testing::fault_line_record(converted.outcome), " Line 7 of the trace data file:     4.200");
}

// The text of point k (from 0) of one_layer_file.
std::string point_line(int first, int step, int k) { return decimal(first + k * step) + "  200.0"; }

// A file whose one layer holds `count` points, one per line, from `first`
// thousandths of a MHz on in steps of `step` thousandths, under the critical
// frequency `critical`; the other layers are empty and not observed. The
// layer's critical frequency stands on line 4 (E), 6 (F1) or 8 (F2).
std::string one_layer_file(Layer layer, int count, int first, int step, const std::string& critical) {
    std::vector<std::string> lines = joined(header_lines, {" 1995    6   15   12    0    0"});
    const auto add_layer = [&](Layer which) {
        if (which != layer) {
            lines.push_back("   99.000");
            lines.push_back("   END");
            return;
        }
        lines.push_back(critical);
        for (int k = 0; k < count; ++k) lines.push_back(point_line(first, step, k));
        lines.push_back("   END");
    };
    add_layer(Layer::e);
    add_layer(Layer::f1);
    add_layer(Layer::f2);
    return ended_lines(lines, "\r\n");
}

TEST(Conversion, PointCapacities) {
    struct Case {
        Layer layer;
        int count;
        const char* message;  // empty: converts
        int first_refused;    // the point named, from 0
    };
    const Case cases[] = {
        {Layer::e, 50, "", 0},
        {Layer::e, 51, " E TRACE DATA ERROR!", 50},
        {Layer::f1, 100, "", 0},
        {Layer::f1, 101, " F1 TRACE DATA ERROR!", 100},
        {Layer::f2, 200, "", 0},
        {Layer::f2, 201, " F2 TRACE DATA ERROR!", 200},
        {Layer::f2, 260, " F2 TRACE DATA ERROR!", 200},
    };
    const int critical_line[] = {4, 6, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " points in layer " + std::to_string(static_cast<int>(c.layer)));
        // Points 0.1 MHz apart from 0.5 MHz, the last at the critical frequency,
        // so that nothing but their number can be refused.
        const std::string critical = decimal(500 + (c.count - 1) * 100);
        const Converted converted = convert(one_layer_file(c.layer, c.count, 500, 100, critical));
        if (std::string(c.message).empty()) {
            EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome) << testing::fault_line_record(converted.outcome);
            EXPECT_EQ(converted.outcome.records_written, 1);
            continue;
        }
        const int line = critical_line[static_cast<int>(c.layer)] + c.first_refused + 1;
        ASSERT_TRUE(converted.outcome.fault);
        EXPECT_EQ(testing::fault_message(converted.outcome), c.message);
        EXPECT_EQ(testing::fault_line_record(converted.outcome), " Line " + std::to_string(line) + " of the trace data file: " +
                                                     point_line(500, 100, c.first_refused));
        EXPECT_EQ(converted.prx, "");
    }
}

// Every point of a layer's capacity beyond those read is 0.0, whatever the
// ionogram before held there.
TEST(Conversion, PointsBeyondTheCountAreZero) {
    const std::vector<std::string> fewer_points = {" 1995    3   21   12   45    0", "   99.000", "   END",
                                                   "   99.000", "   END", "    6.000", "    3.400  230.000",
                                                   "   END"};
    std::istringstream trace_file(
        ended_lines(joined(joined(header_lines, example_block), fewer_points), "\r\n"));
    RunRecords records;
    records.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
    std::vector<int> counts;
    const auto check_points = [&counts](const IonogramRecord& ionogram, const PredictionSet&) {
        for (const Layer layer : layers_upward) {
            const LayerTrace& trace = layer_trace(ionogram, layer);
            counts.push_back(trace.point_count);
            ASSERT_EQ(trace.points.size(), std::size_t(layer_facts(layer).capacity));
            for (std::size_t k = std::size_t(trace.point_count); k < trace.points.size(); ++k) {
                EXPECT_EQ(trace.points[k].frequency, 0.0f) << k;
                EXPECT_EQ(trace.points[k].virtual_height, 0.0f) << k;
            }
        }
    };
    const ConversionOutcome outcome = convert_trace_stream(trace_file, nullptr, records, check_points);
    EXPECT_FALSE(outcome.fault) << testing::fault_message(outcome) << testing::fault_line_record(outcome);
    EXPECT_EQ(counts, (std::vector<int>{3, 2, 3, 0, 0, 1}));
}

TEST(Conversion, GridCapacities) {
    struct Case {
        const char* name;
        Layer layer;
        int first;             // first point, thousandths of a MHz; the second lies 0.025 above
        const char* critical;  // the layer's critical frequency
        const char* message;   // empty: converts
    };
    // On the 0.025 grid: E from 0.5 holds foE 4.225 (150 frequencies), not 4.25;
    // F1 from 1.0 (grid from 0.975, foE not observed) holds 4.725, not 4.75;
    // F2 from 1.0 holds 10.975 (400), not 11.0, nor the 440 of 1.0 to 12.0.
    const Case cases[] = {
        {"E 150", Layer::e, 500, "4.225", ""},
        {"E 151", Layer::e, 500, "4.25", " E TRACE DATA ERROR!"},
        {"F1 150", Layer::f1, 1000, "4.725", ""},
        {"F1 151", Layer::f1, 1000, "4.75", " F1 TRACE DATA ERROR!"},
        {"F2 400", Layer::f2, 1000, "10.975", ""},
        {"F2 401", Layer::f2, 1000, "11.0", " F2 TRACE DATA ERROR!"},
        {"F2 1.0 to 12.0", Layer::f2, 1000, "12.0", " F2 TRACE DATA ERROR!"},
        {"E points under foE 99.0", Layer::e, 1500, "99.0", " E TRACE DATA ERROR!"},
        {"F1 points under foF1 99.0", Layer::f1, 3000, "99.0", " F1 TRACE DATA ERROR!"},
        // A grid from 89.975 to 99.0 would fit, but it belongs to no layer.
        {"F2 points near 90 MHz under foF2 99.0", Layer::f2, 90000, "99.0", " F2 TRACE DATA ERROR!"},
    };
    const int critical_line[] = {4, 6, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted converted = convert(one_layer_file(c.layer, 2, c.first, 25, c.critical));
        if (std::string(c.message).empty()) {
            EXPECT_FALSE(converted.outcome.fault) << testing::fault_message(converted.outcome) << testing::fault_line_record(converted.outcome);
            EXPECT_FLOAT_EQ(converted.frequency_step, 0.025f);
            continue;
        }
        const int line = critical_line[static_cast<int>(c.layer)];
        ASSERT_TRUE(converted.outcome.fault);
        EXPECT_EQ(testing::fault_message(converted.outcome), c.message);
        EXPECT_EQ(testing::fault_line_record(converted.outcome), " Line " + std::to_string(line) + " of the trace data file: " +
                                                     std::string(c.critical));
    }
}

}  // namespace
}  // namespace tracekit
