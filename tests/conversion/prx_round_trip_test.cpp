// Records the conversion writes, read back: the same values, the same bytes, no findings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/prx_record_content.hpp"
#include "conversion/trace_conversion.hpp"
#include "formats/free_form.hpp"
#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"
#include "formats/prx_reader.hpp"
#include "support/examples.hpp"
#include "support/prx_text.hpp"
#include "support/run_tracekit.hpp"
#include "support/temporary_directory.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;
using testing::ended_lines;
using testing::write_prx_record;

struct Conversion {
    std::string prx;                  // the PRX file written
    std::vector<PrxRecord> records;   // every record as built, in order
};

// Converts a trace data file held in memory and keeps every record built.
Conversion convert_keeping_records(const std::string& trace_text, bool with_maps) {
    std::istringstream trace_file(trace_text);
    std::ostringstream prx_file;
    RunRecords records;
    records.coefficients.primary_directory = with_maps ? TRACEKIT_URSI_TEST_DIR : "/nonexistent/tracekit-ursi";
    Conversion conversion;
    // Before each ionogram's record is built, the record of the one before
    // it is still the run's last record.
    bool built = false;
    const auto keep_previous = [&](const IonogramRecord&, const PredictionSet&) {
        if (built) conversion.records.push_back(records.prx_record);
    };
    const ConversionOutcome outcome = convert_trace_stream(trace_file, &prx_file, records, keep_previous, {},
                                                           [&built](const PrxRecord&) { built = true; });
    EXPECT_FALSE(outcome.fault) << testing::fault_message(outcome) << testing::fault_line_record(outcome);
    if (outcome.records_written > 0) conversion.records.push_back(records.prx_record);
    EXPECT_EQ(conversion.records.size(), static_cast<std::size_t>(outcome.records_written));
    conversion.prx = prx_file.str();
    return conversion;
}

// A generated trace data file of `count` ionograms (all three grids, with
// and without an F1 layer), made by the benchmark's generator.
std::string generated_trace_file(int count) {
    const testing::TemporaryDirectory directory;
    const fs::path file = directory.path() / "GENERATED.DAT";
    const std::string command = std::string("python3 '") + TRACEKIT_SOURCE_DIR + "/tools/make_benchmark_file.py' " +
                                std::to_string(count) + " '" + file.string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return testing::read_file(file);
}

std::string written(const PrxRecord& record) {
    std::ostringstream out;
    write_prx_record(out, record);
    return out.str();
}

// Group g of `read` holds the values of group g of `built`, counts, station
// line and every value the counts reach. A real is the same value as far as
// its layout shows it: the single-precision number nearest to its decimals
// (a grid frequency formed as start + k x step may lie a unit in the last
// place away from it).
void expect_same_values(const PrxRecord& read, const PrxRecord& built, int number) {
    SCOPED_TRACE("record " + std::to_string(number));
    ASSERT_EQ(read.group_counts, built.group_counts);
    EXPECT_EQ(read.station_line, built.station_line);
    for (int g = 1; g <= prx_data_group_count; ++g) {
        const std::size_t count = static_cast<std::size_t>(std::max(built.group_counts[static_cast<std::size_t>(g)], 0));
        const PrxConstGroupValues got = prx_group_values(read, g);
        const PrxConstGroupValues want = prx_group_values(built, g);
        const PrxGroupLayout& layout = prx_group_layout(g);
        for (std::size_t k = 0; k < std::min(count, want.reals.size()); ++k) {
            const std::string decimals = format_fixed(want.reals[k], layout.width, layout.decimals);
            const std::optional<float> nearest = parse_real_item(decimals.substr(decimals.find_first_not_of(' ')));
            ASSERT_TRUE(nearest.has_value()) << decimals;
            EXPECT_EQ(got.reals[k], *nearest) << "group " << g << " value " << k + 1 << ": " << decimals;
            EXPECT_LE(std::fabs(double(got.reals[k]) - double(want.reals[k])), 0.0005);
        }
        for (std::size_t k = 0; k < std::min(count, want.integers.size()); ++k) {
            EXPECT_EQ(got.integers[k], want.integers[k]) << "group " << g << " value " << k + 1;
        }
    }
}

// Reads every record of conversion.prx back and compares it with the record built.
void expect_round_trip(const Conversion& conversion) {
    for (const bool lf_only : {false, true}) {
        SCOPED_TRACE(lf_only ? "LF line endings" : "CR LF line endings");
        std::string text = conversion.prx;
        if (lf_only) {
            std::string stripped;
            for (const char c : text) if (c != '\r') stripped += c;
            text = stripped;
        }
        std::istringstream in(text);
        PrxReader reader{in};
        PrxRecordRead read;
        std::string written_again;
        std::size_t count = 0;
        while (read_prx_record(reader, read)) {
            ASSERT_LT(count, conversion.records.size());
            check_prx_record_content(read);
            EXPECT_TRUE(read.problems.empty()) << describe_prx_problem(read.problems.front());
            expect_same_values(read.record, conversion.records[count], read.number);
            written_again += written(read.record);
            ++count;
        }
        EXPECT_EQ(count, conversion.records.size());
        EXPECT_TRUE(written_again == conversion.prx) << "the records written again differ";
    }
}

TEST(PrxRoundTrip, GeneratedFiles) {
    for (const bool with_maps : {false, true}) {
        const Conversion conversion = convert_keeping_records(generated_trace_file(400), with_maps);
        ASSERT_EQ(conversion.records.size(), 400u);
        expect_round_trip(conversion);
    }
}

// The example file, ionograms without traces or without an E layer, a
// trace below 1 MHz and the widest grid a record holds.
TEST(PrxRoundTrip, RecordsAtTheEdgesOfTheirLayouts) {
    const std::vector<std::string> ionograms = {
        " 1995    6   15    0    0    0", "   99.000", "   END", "   99.000", "   END", "   99.000", "   END",
        " 2005   12   31   23   59   59", "   99.000", "   END", "   99.000", "   END", "    4.000",
        "     .500  250.000", "     .900  255.000", "    4.000  320.000", "   END",
        " 1996    2   29    6    5    4", "    1.000", "     .500   99.000", "    1.000  999.000", "   END",
        "   99.000", "   END", "   11.000", "    1.025  999.000", "   11.000  400.000", "   END",
    };
    const std::string file = ended_lines(
        testing::joined(testing::example_header_lines, testing::joined(testing::example_ionogram_lines, ionograms)),
        "\r\n");
    const Conversion conversion = convert_keeping_records(file, false);
    ASSERT_EQ(conversion.records.size(), 4u);
    EXPECT_EQ(conversion.records[3].group_counts[7], 400) << "the widest grid";
    EXPECT_EQ(conversion.records[1].group_counts[17], 0) << "no E layer";
    expect_round_trip(conversion);
}

}  // namespace
}  // namespace tracekit
