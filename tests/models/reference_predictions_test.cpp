// The composed prediction against independently computed stations and times.
//
// The composed prediction against stations and times computed independently
// of this code (the tables in data/ beside this file). predictions.tsv holds
// 200 of them: west longitudes, dawn and dusk, polar day and night, the poles
// themselves, sunspot numbers above 150, every month, and the published maps.
// None of those has a sunrise that falls before midnight, after the sunset;
// sunrise_before_midnight.tsv adds such a station, with its solar geometry only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "checks/calendar.hpp"
#include "models/prediction.hpp"

namespace tracekit {
namespace {

const std::string reference_directory = TRACEKIT_SOURCE_DIR "/tests/models/data/";

// One row of the table, its fields by column name.
struct ReferenceRow {
    int line_number = 0;
    std::map<std::string, std::string> fields;

    bool has(const std::string& column) const { return fields.count(column) != 0; }
    const std::string& at(const std::string& column) const { return fields.at(column); }
    float real(const std::string& column) const { return std::stof(at(column)); }
    std::int16_t integer(const std::string& column) const { return static_cast<std::int16_t>(std::stoi(at(column))); }
};

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// Reads the table: comment lines start with '#', the first other line names
// the columns.
std::vector<ReferenceRow> read_reference_rows(const std::string& reference_path) {
    std::ifstream in(reference_path);
    EXPECT_TRUE(in.is_open()) << reference_path;
    std::vector<std::string> columns;
    std::vector<ReferenceRow> rows;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
        ++line_number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = split_tabs(line);
        if (columns.empty()) {
            columns = fields;
            continue;
        }
        EXPECT_EQ(fields.size(), columns.size()) << reference_path << " line " << line_number;
        ReferenceRow row;
        row.line_number = line_number;
        for (std::size_t i = 0; i < fields.size() && i < columns.size(); ++i) row.fields[columns[i]] = fields[i];
        rows.push_back(row);
    }
    return rows;
}

// Succeeds when value, rounded half away from zero to the decimals that
// reference shows, is the reference value.
testing::AssertionResult at_shown_digits(const std::string& column, float value, const std::string& reference) {
    const std::size_t point = reference.find('.');
    const int decimals = point == std::string::npos ? 0 : int(reference.size() - point - 1);
    const double scale = std::pow(10.0, decimals);
    if (std::llround(double(value) * scale) == std::llround(std::stod(reference) * scale)) {
        return testing::AssertionSuccess();
    }
    std::ostringstream got;
    got.precision(9);
    got << value;
    return testing::AssertionFailure() << column << " is " << got.str() << ", the reference " << reference;
}

// Runs the driver on every row of a table and compares every column the table
// gives at the digits it gives.
//
//   file        name of the table in the data directory
//   row_count   rows the table holds, so that a cut-off copy cannot pass
void check_reference_table(const std::string& file, std::size_t row_count) {
    const std::string reference_path = reference_directory + file;
    const std::vector<ReferenceRow> rows = read_reference_rows(reference_path);
    ASSERT_EQ(rows.size(), row_count) << reference_path;

    // One store for the whole table, as for a run: months and sunspot numbers
    // change from row to row, so the maps are loaded again and again.
    Fof2CoefficientStore store;
    store.primary_directory = TRACEKIT_URSI_TEST_DIR;
    for (const ReferenceRow& row : rows) {
        SCOPED_TRACE(testing::Message() << reference_path << " line " << row.line_number << ": " << row.at("latitude")
                                        << "/" << row.at("longitude") << " " << row.at("year") << "-"
                                        << row.at("month") << "-" << row.at("day") << " " << row.at("hour") << ":"
                                        << row.at("minute") << ":" << row.at("second") << " R "
                                        << row.at("sunspot_number"));
        const CheckedDate date = check_observation_date(row.integer("year"), row.integer("month"), row.integer("day"));
        ASSERT_EQ(date.check, DateCheck::valid);
        const std::int16_t full_year = date.full_year;
        const std::int16_t day_of_year = date.day_of_year;
        EXPECT_EQ(day_of_year, row.integer("day_of_year"));

        PredictionSet predictions;
        PredictionSteps steps;
        predict_critical_frequencies(row.real("latitude"), row.real("longitude"), full_year, day_of_year,
                                     row.integer("hour"), row.integer("minute"), row.integer("second"),
                                     row.real("sunspot_number"), store, predictions, steps);
        ASSERT_TRUE(predictions.fof2_map_found);

        const std::pair<const char*, float> computed[] = {
            {"local_time", steps.local_time},
            {"zenith_angle", steps.zenith_angle},
            {"noon_zenith_angle", steps.noon_zenith_angle},
            {"sunrise", steps.sunrise},
            {"sunset", steps.sunset},
            {"dip", steps.dip},
            {"modified_dip", steps.modified_dip},
            {"predicted_foe", predictions.predicted_foe},
            {"predicted_fof1", predictions.predicted_fof1},
            {"predicted_fof2", predictions.predicted_fof2.value_or(0.0f)},
        };
        for (const auto& [column, value] : computed) {
            if (row.has(column)) {
                EXPECT_TRUE(at_shown_digits(column, value, row.at(column)));
            }
        }
        EXPECT_EQ(steps.night ? "night" : "day", row.at("day_or_night"));
    }
}

TEST(ReferencePredictions, DriverMatchesTheIndependentTable) { check_reference_table("predictions.tsv", 200); }

TEST(ReferencePredictions, SunriseBeforeMidnight) { check_reference_table("sunrise_before_midnight.tsv", 3); }

}  // namespace
}  // namespace tracekit
