// The PRX records as the archive reads them: a Fortran reader run on converted files.
//
// The PRX records as the archive reads them: a Fortran program with plain
// formatted READs in each group's layout (tests/fortran/list_prx.f90) reads
// every record the conversion writes, and every value it reads is the value
// the record holds, at the decimals of its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/trace_conversion.hpp"
#include "formats/trace_file.hpp"
#include "support/edge_files.hpp"
#include "support/examples.hpp"
#include "support/run_tracekit.hpp"
#include "support/outcome_text.hpp"

namespace tracekit {
namespace {

using testing::read_file;
using testing::run_tracekit;
using testing::RunOptions;
using testing::RunResult;

const std::string fortran_reader = TRACEKIT_FORTRAN_PRX_READER;

// What the Fortran reader listed of one record.
struct ListedRecord {
    std::array<std::int64_t, prx_group_count_entries + 1> counts{};  // by group number
    std::map<int, std::vector<std::string>> values;                   // by group, in reading order
};

struct Listing {
    std::vector<ListedRecord> records;
    int records_line = -1;  // the count of the closing "records N" line
};

// Parses the reader's output; a line it does not know fails the test.
Listing parse_listing(const std::string& output) {
    Listing listing;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "record") {
            listing.records.emplace_back();
            continue;
        }
        if (word == "records") {
            fields >> listing.records_line;
            continue;
        }
        if (listing.records.empty()) {
            ADD_FAILURE() << "line before the first record: " << line;
            continue;
        }
        ListedRecord& record = listing.records.back();
        int group = 0;
        if (word == "count") {
            std::int64_t count = 0;
            fields >> group >> count;
            if (group >= 1 && group <= prx_group_count_entries) record.counts[std::size_t(group)] = count;
        } else if (word == "value" || word == "text") {
            std::size_t index = 0;
            fields >> group >> index;
            std::string value;
            if (word == "text") {
                const std::size_t open = line.find('|');
                const std::size_t close = line.rfind('|');
                if (open != std::string::npos && close > open) value = line.substr(open + 1, close - open - 1);
            } else {
                fields >> value;
            }
            std::vector<std::string>& group_values = record.values[group];
            EXPECT_EQ(index, group_values.size() + 1) << line;
            group_values.push_back(value);
        } else {
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    return listing;
}

// The single-precision number a Fortran READ gives for value as written with
// the given decimals: the decimal text, rounded half away from zero from the
// exact value, read back.
float as_read(float value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const long long scaled = std::llround(double(value) * scale);
    const long long whole = std::llabs(scaled) / static_cast<long long>(scale);
    const std::string fraction = std::to_string(std::llabs(scaled) % static_cast<long long>(scale));
    const std::string text = std::string(scaled < 0 ? "-" : "") + std::to_string(whole) + "." +
                             std::string(std::size_t(decimals) - fraction.size(), '0') + fraction;
    return std::strtof(text.c_str(), nullptr);
}

// The values of one group as the record holds them: reals with their decimals,
// or integers.
struct HeldGroup {
    const float* reals = nullptr;
    const std::int32_t* integers = nullptr;
    std::size_t size = 0;
    int decimals = 3;
};

HeldGroup held_group(const PrxRecord& record, int group) {
    switch (group) {
    case 1: return {record.station_values.data(), nullptr, record.station_values.size()};
    case 3: return {nullptr, record.time_digits.data(), record.time_digits.size()};
    case 4: return {record.scaled_values.data(), nullptr, record.scaled_values.size()};
    case 7: return {nullptr, record.F2_heights.data(), record.F2_heights.size()};
    case 11: return {record.F2_frequencies.data(), nullptr, record.F2_frequencies.size()};
    case 12: return {nullptr, record.F1_heights.data(), record.F1_heights.size()};
    case 16: return {record.F1_frequencies.data(), nullptr, record.F1_frequencies.size()};
    case 17: return {nullptr, record.E_heights.data(), record.E_heights.size()};
    case 21: return {record.E_frequencies.data(), nullptr, record.E_frequencies.size()};
    default: return {};
    }
}

// Compares what the reader listed of a record with the record itself.
void expect_listed_as_held(const ListedRecord& listed, const PrxRecord& record) {
    for (int group = 1; group <= prx_group_count_entries; ++group) {
        SCOPED_TRACE(::testing::Message() << "group " << group);
        const std::int32_t count = record.group_counts[std::size_t(group)];
        EXPECT_EQ(listed.counts[std::size_t(group)], count);
        const auto found = listed.values.find(group);
        const std::vector<std::string> none;
        const std::vector<std::string>& values = found == listed.values.end() ? none : found->second;
        const std::size_t want_size = group <= prx_data_group_count && count > 0 ? std::size_t(count) : 0;
        ASSERT_EQ(values.size(), want_size);
        if (group == 2) {
            for (const std::string& text : values) {
                EXPECT_EQ(text, std::string(record.station_line.begin(), record.station_line.end()));
            }
            continue;
        }
        const HeldGroup held = held_group(record, group);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "value " << i + 1 << " listed as " << values[i]);
            if (held.reals != nullptr) {
                ASSERT_LT(i, held.size);
                EXPECT_EQ(std::strtof(values[i].c_str(), nullptr), as_read(held.reals[i], held.decimals));
            } else if (held.integers != nullptr) {
                ASSERT_LT(i, held.size);
                EXPECT_EQ(std::stoll(values[i]), held.integers[i]);
            } else {
                // A group the record keeps no values for is written as zeros.
                EXPECT_EQ(std::strtod(values[i].c_str(), nullptr), 0.0);
            }
        }
    }
}

// Runs the Fortran reader on a PRX file's content.
RunResult read_with_fortran(const std::string& prx) {
    RunOptions options;
    options.executable = fortran_reader;
    options.arguments = {"TRACE.PRX"};
    options.files_before = {{"TRACE.PRX", prx}};
    return run_tracekit("", options);
}

bool fortran_reader_built() {
    if (!fortran_reader.empty()) return true;
    ADD_FAILURE() << "gfortran was not found when the tests were configured: install the Debian package gfortran "
                     "(tools/install_test_tools.sh does) and configure the build again";
    return false;
}

// A small deterministic generator, the same on every platform.
struct Sequence {
    std::uint32_t state;
    // A whole number from low to high, both included.
    int between(int low, int high) {
        state = state * 1664525u + 1013904223u;
        return low + int((state >> 8) % std::uint32_t(high - low + 1));
    }
};

// Writes one layer: its critical frequency, then points at rising grid
// frequencies from first to the critical frequency, in random multiples of
// the step (or, with one_step_up, one step for the second point), each with
// a height a few km above the one before.
//
//   first, critical, step   thousandths of a MHz
//   height                  in/out  km of the next point
//   capacity                points the layer holds
void write_layer(std::ostream& out, Sequence& random, int first, int critical, int step, bool one_step_up,
                 int& height, int capacity) {
    write_critical_frequency_line(out, float(critical) / 1000.0f);
    int frequency = std::min(first, critical);
    for (int points = 1;; ++points) {
        if (points == capacity) frequency = critical;
        write_trace_point_line(out, TracePoint{float(frequency) / 1000.0f, float(height)});
        if (frequency == critical) break;
        height += random.between(0, 3);
        frequency += step * (points == 1 && one_step_up ? 1 : random.between(1, 6));
        frequency = std::min(frequency, critical);
    }
    write_end_line(out);
}

// A trace data file in the layout the entry dialogue writes: for each grid of
// 0.100, 0.050 and 0.025 MHz four ionograms with E, F1 and F2 layers, at
// times that run through day and night and through the year. The E trace
// starts below 1 MHz and its second point lies one step above the first, so
// that the ionogram's grid is that step; in the last ionogram of each grid
// the F2 trace spans more than 9 MHz, nearly 400 frequencies of the finest grid.
std::string generated_trace_file() {
    std::ostringstream out;
    StationConstants station;
    station.station_name = "GENERATED STATION";
    station.latitude = -30.5f;
    station.longitude = 335.25f;
    station.gyrofrequency = 1.4f;
    station.dip_angle = -60.0f;
    station.sunspot_number = 120.0f;
    write_station_name_line(out, station.station_name);
    write_station_constants_line(out, station);
    Sequence random{1995};
    int ionogram = 0;
    for (const int step : {100, 50, 25}) {
        for (int k = 0; k < 4; ++k, ++ionogram) {
            const ObservationTime time{1995, std::int16_t(1 + ionogram), std::int16_t(1 + 2 * ionogram),
                                       std::int16_t(ionogram * 7 % 24), std::int16_t(ionogram * 13 % 60), 0};
            write_time_line(out, time);
            const int first_e = 500 + step * random.between(0, 400 / step);
            const int foe = 2500 + step * random.between(0, 1000 / step);
            const int fof1 = foe + step * random.between(200 / step, 1500 / step);
            const int fof2 = fof1 + step * random.between((k == 3 ? 9000 : 1000) / step, 9800 / step);
            int height = 90 + random.between(0, 20);
            write_layer(out, random, first_e, foe, step, true, height, layer_facts(Layer::e).capacity);
            height = 150 + random.between(0, 30);
            write_layer(out, random, foe + step * random.between(1, 4), fof1, step, false, height,
                        layer_facts(Layer::f1).capacity);
            height = 200 + random.between(0, 30);
            write_layer(out, random, fof1 + step * random.between(1, 4), fof2, step, false, height,
                        layer_facts(Layer::f2).capacity);
        }
    }
    return out.str();
}

struct ReaderCase {
    std::string name;
    std::string trace_file;
    bool want_completed;
    int want_records;
};

std::vector<ReaderCase> reader_cases() {
    return {
        {"the example file", read_file(TRACEKIT_SOURCE_DIR "/examples/EXAMPLE.DAT"), true, 1},
        {"a generated file, all layers on all grids", generated_trace_file(), true, 12},
        {"the file of every record layout", read_file(TRACEKIT_SOURCE_DIR "/tests/data/LAYOUTS.DAT"), true, 243},
        // The height of 1000 km would be "***" in the record: the ionogram is
        // refused, and the record written before it is read whole.
        {"a file refused for a height the record cannot hold", [] {
             std::vector<std::string> refused = testing::example_ionogram_lines;
             refused[12] = "    6.000 1000.000";
             return read_file(TRACEKIT_SOURCE_DIR "/examples/EXAMPLE.DAT") + testing::ended_lines(refused, "\r\n");
         }(),
         false, 1},
    };
}

TEST(FortranReader, ReadsEveryRecordAsHeld) {
    if (!fortran_reader_built()) return;
    for (const ReaderCase& c : reader_cases()) {
        SCOPED_TRACE(c.name);
        std::istringstream trace_file(c.trace_file);
        std::ostringstream prx_file;
        RunRecords run;
        run.coefficients.primary_directory = TRACEKIT_URSI_TEST_DIR;
        std::vector<PrxRecord> written;
        const ConversionOutcome outcome = convert_trace_stream(
            trace_file, &prx_file, run, {}, {}, [&written](const PrxRecord& record) { written.push_back(record); });
        EXPECT_EQ(!outcome.fault, c.want_completed) << testing::fault_message(outcome) << testing::fault_line_record(outcome);
        EXPECT_EQ(outcome.records_written, c.want_records);
        ASSERT_EQ(written.size(), std::size_t(outcome.records_written));
        EXPECT_EQ(prx_file.str().find('*'), std::string::npos) << "no field of asterisks";

        const RunResult reader = read_with_fortran(prx_file.str());
        ASSERT_EQ(reader.exit_status, 0) << reader.standard_output.substr(0, 2000) << reader.standard_error;
        EXPECT_EQ(reader.standard_error, "");
        const Listing listing = parse_listing(reader.standard_output);
        EXPECT_EQ(listing.records_line, outcome.records_written);
        ASSERT_EQ(listing.records.size(), written.size());
        for (std::size_t r = 0; r < written.size(); ++r) {
            SCOPED_TRACE(::testing::Message() << "record " << r + 1);
            expect_listed_as_held(listing.records[r], written[r]);
        }
    }
}

// The records of many files near the edges of every field, read as one PRX file.
TEST(FortranReader, ReadsTheRecordsOfFilesNearEveryEdge) {
    if (!fortran_reader_built()) return;
    testing::EdgeFileGenerator generator(19950615u);
    std::string prx;
    std::vector<PrxRecord> written;
    for (int k = 0; k < 600; ++k) {
        std::istringstream trace_file(testing::ended_lines(generator.file(), "\r\n"));
        std::ostringstream prx_file;
        RunRecords run;
        run.coefficients.primary_directory = "/nonexistent/tracekit-ursi";
        convert_trace_stream(trace_file, &prx_file, run, {}, {},
                             [&written](const PrxRecord& record) { written.push_back(record); });
        prx += prx_file.str();
    }
    ASSERT_GT(written.size(), 100u);
    const RunResult reader = read_with_fortran(prx);
    ASSERT_EQ(reader.exit_status, 0) << reader.standard_error;
    const Listing listing = parse_listing(reader.standard_output);
    ASSERT_EQ(listing.records.size(), written.size());
    for (std::size_t r = 0; r < written.size(); ++r) {
        SCOPED_TRACE(::testing::Message() << "record " << r + 1);
        expect_listed_as_held(listing.records[r], written[r]);
    }
}

// The reader is only worth its name if a field it cannot read stops it.
TEST(FortranReader, StopsAtAFieldOfAsterisks) {
    if (!fortran_reader_built()) return;
    std::istringstream trace_file(read_file(TRACEKIT_SOURCE_DIR "/examples/EXAMPLE.DAT"));
    std::ostringstream prx_file;
    RunRecords run;
    run.coefficients.primary_directory = TRACEKIT_URSI_TEST_DIR;
    ASSERT_FALSE(convert_trace_stream(trace_file, &prx_file, run).fault);
    std::string prx = prx_file.str();
    ASSERT_EQ(read_with_fortran(prx).exit_status, 0);

    // The first height of the F2 group, the first line after group 4's three.
    std::size_t at = 0;
    for (int line = 0; line < 2 + 1 + 1 + 1 + 3; ++line) at = prx.find('\n', at) + 1;
    ASSERT_EQ(prx.substr(at, 3), std::to_string(run.prx_record.F2_heights[0]));
    prx.replace(at, 3, "***");
    const RunResult reader = read_with_fortran(prx);
    EXPECT_NE(reader.exit_status, 0);
    EXPECT_NE(reader.standard_error.find("Bad value during integer read"), std::string::npos) << reader.standard_error;
}

}  // namespace
}  // namespace tracekit
