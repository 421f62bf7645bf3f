// The prediction driver: coefficient loading, night and day, kept values, and the stores.
#include "models/prediction.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temporary_directory.hpp"

namespace tracekit {
namespace {

namespace fs = std::filesystem;

using CoefficientValues = std::array<float, fof2_file_value_count>;
// The first half of a file holds the coefficients for sunspot number 0, the second half those for
// 100. With 494 lines of four values this offset is 988.
constexpr std::size_t second_set = fof2_file_value_count / 2;

// One value in the layout E15.8: " 0.54190040E+01", "-0.29603529E+00".
std::string e15_8(float value) {
    // Zero needs its own answer: it has no leading digit to move behind the point, and the
    // exponent step below would turn it into E+01.
    if (value == 0.0f) return " 0.00000000E+00";
    char scientific[32];
    // Seven decimals after the leading digit make eight significant digits, as many as the target
    // layout has after its "0.".
    std::snprintf(scientific, sizeof scientific, "%.7E", double(value));  // d.dddddddE+xx
    std::string text(scientific);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    // Takes the digit before the point and the seven after it, skipping the point. The sign was
    // erased above so that these positions hold for negative values too.
    const std::string digits = text.substr(0, 1) + text.substr(2, 7);
    // Moving the point one place to the left raises the exponent by one: 5.4190040E+00 becomes
    // 0.54190040E+01.
    const int exponent = std::stoi(text.substr(text.find('E') + 1)) + 1;
    char exponent_text[16];
    std::snprintf(exponent_text, sizeof exponent_text, "%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    const std::string field = std::string(negative ? "-" : "") + "0." + digits + "E" + exponent_text;
    // The field is 14 characters long, or 15 with a minus sign, since a float's exponent never
    // needs more than two digits. The padding count therefore cannot go below zero, and a negative
    // value touches the field before it.
    return std::string(15 - field.size(), ' ') + field;
}

// The lines of a coefficient file in the layout (1X,4E15.8), without line ends.
std::vector<std::string> coefficient_lines(const CoefficientValues& values) {
    std::vector<std::string> lines;
    // Takes four values at a time without a bounds check, so the number of values must be a
    // multiple of four.
    for (std::size_t i = 0; i < values.size(); i += 4) {
        // The leading blank is the skipped first column. Counted from 0, the fields start at
        // positions 1, 16, 31 and 46, and the line is 61 characters long; the damage cases further
        // down rely on these positions.
        lines.push_back(" " + e15_8(values[i]) + e15_8(values[i + 1]) + e15_8(values[i + 2]) + e15_8(values[i + 3]));
    }
    return lines;
}

void write_lines(const fs::path& path, const std::vector<std::string>& lines, const char* line_end = "\n") {
    // Binary mode writes the given line end unchanged, and opening replaces an earlier file of the
    // same name.
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << line_end;
    // A failed ASSERT returns from this helper only, and the calling test runs on with its failure
    // recorded.
    ASSERT_TRUE(out.good()) << path;
}

// A set whose map value is the same everywhere: only the constant term of the
// constant function, at_zero for sunspot number 0 and at_hundred for 100.
CoefficientValues constant_map(float at_zero, float at_hundred) {
    // The empty braces set every coefficient to zero, so the terms that depend on place or time
    // add nothing to the map.
    CoefficientValues values{};
    values[0] = at_zero;
    values[second_set] = at_hundred;
    return values;
}

// The number in the name is the month plus 10: January is URSI11.ASC and December URSI22.ASC.
std::string file_name(int month) { return "URSI" + std::to_string(month + 10) + ".ASC"; }

// Each test gets a new fixture, so it starts with an empty directory and a store that has loaded
// nothing. Within one test the store and the predictions live on from call to call, which is what
// the tests of kept values depend on.
class PredictionDriver : public ::testing::Test {
protected:
    void SetUp() override { store.primary_directory = directory.string(); }

    void write_map(int month, const CoefficientValues& values, const std::string& name = "") {
        write_lines(directory / (name.empty() ? file_name(month) : name), coefficient_lines(values));
    }
    // A daytime observation at a mid-latitude station in the month of day_of_year.
    void predict(std::int16_t year, std::int16_t day_of_year, float sunspot = 50.0f) {
        predict_critical_frequencies(-30.5f, 25.0f, year, day_of_year, 10, 0, 0, sunspot, store, predictions);
    }

    testing::TemporaryDirectory scratch;
    // Must be declared after scratch, because members are initialised in the order of declaration
    // and this one reads the path of scratch.
    fs::path directory = scratch.path();
    Fof2CoefficientStore store;
    PredictionSet predictions;
};

TEST_F(PredictionDriver, MonthOfTheDayOfYear) {
    // Both sets of a month hold the month's own number, so the blend gives that number at any
    // sunspot number and foF2 tells which file was read.
    for (int month = 1; month <= 12; ++month) write_map(month, constant_map(float(month), float(month)));
    struct Case { std::int16_t year, day; int month; };
    // The pairs sit on either side of month ends. Day 60 is 1 March in 2023 and 1900 but 29
    // February in 2024 and 2000: a century year is a leap year only if 400 divides it.
    const Case cases[] = {
        {2023, 1, 1},   {2023, 31, 1},  {2023, 32, 2},   {2024, 31, 1},   {2024, 32, 2},
        {2023, 59, 2},  {2023, 60, 3},  {2024, 60, 2},   {2024, 61, 3},   {1900, 60, 3},
        {2000, 60, 2},  {2024, 335, 11}, {2024, 336, 12}, {2023, 365, 12}, {2024, 366, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << " day " << c.day);
        predict(c.year, c.day);
        EXPECT_TRUE(predictions.fof2_map_found);
        EXPECT_EQ(store.loaded_month, c.month);
        EXPECT_EQ(predictions.predicted_fof2, float(c.month));
    }
}

TEST_F(PredictionDriver, BlendOfTheTwoSets) {
    write_map(7, constant_map(4.0f, 8.0f));
    // w = limited sunspot number / 100; no lower limit.
    struct Case { float sunspot, want_fof2, want_loaded; };
    // The blend is 4 + (8 - 4) x w: 75 gives 7, and -25 is carried on below the first set to 3.
    // Above 150 the number is cut, so 200 gives the same 10 as 150, and the store records the cut
    // number.
    const Case cases[] = {{0.0f, 4.0f, 0.0f},     {50.0f, 6.0f, 50.0f},   {75.0f, 7.0f, 75.0f},
                          {150.0f, 10.0f, 150.0f}, {200.0f, 10.0f, 150.0f}, {-25.0f, 3.0f, -25.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "R " << c.sunspot);
        predict(2023, 190, c.sunspot);
        EXPECT_EQ(predictions.predicted_fof2, c.want_fof2);
        EXPECT_EQ(store.loaded_sunspot, c.want_loaded);
        EXPECT_EQ(store.values[second_set], 8.0f);  // the second set stays as read
    }
}

TEST_F(PredictionDriver, FileIsReadOncePerMonthAndSunspotNumber) {
    write_map(1, constant_map(4.0f, 8.0f));
    write_map(2, constant_map(5.0f, 9.0f));
    predict(2023, 10, 150.0f);
    ASSERT_EQ(predictions.predicted_fof2, 10.0f);
    // With the file gone, the next successes for January can only come from the values already in
    // the store.
    fs::remove(directory / file_name(1));

    // Same month; 200 is limited to the 150 already blended.
    predict(2023, 20, 150.0f);
    EXPECT_TRUE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, 10.0f);
    // The comparison with the loaded sunspot number has to use the limited value; comparing the
    // raw 200 with 150 would ask for the missing file.
    predict(2023, 31, 200.0f);
    EXPECT_TRUE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, 10.0f);

    // The next month reads the next file.
    predict(2023, 32, 150.0f);
    // February blends to 5 + 4 x 1.5 = 11 and takes the place of January in the store, which holds
    // one month at a time.
    EXPECT_EQ(predictions.predicted_fof2, 11.0f);
    EXPECT_EQ(store.loaded_month, 2);

    // Back in January the file is needed again and is gone.
    predict(2023, 5, 150.0f);
    // A failed lookup empties the prediction but leaves the last foF2 in kept_fof2 and the
    // February map in the store.
    EXPECT_FALSE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, std::nullopt);
    EXPECT_EQ(predictions.kept_fof2, 11.0f);
    EXPECT_EQ(store.loaded_month, 2);

    // A changed sunspot number needs the file again as well.
    predict(2023, 40, 100.0f);
    EXPECT_TRUE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, 9.0f);
}

TEST_F(PredictionDriver, FailedOpenKeepsFof2AndSetsTheOthers) {
    // Impossible values, to show that the call sets foE and foF1 even when it finds no map.
    predictions.predicted_foe = -1.0f;
    predictions.predicted_fof1 = -1.0f;
    predict(2023, 172);
    EXPECT_FALSE(predictions.fof2_map_found);
    EXPECT_GT(predictions.predicted_foe, 1.0f);
    EXPECT_LT(predictions.predicted_foe, 5.0f);
    EXPECT_GT(predictions.predicted_fof1, predictions.predicted_foe);
    EXPECT_LT(predictions.predicted_fof1, 10.0f);
    EXPECT_EQ(predictions.predicted_fof2, std::nullopt);
    // No foF2 has been predicted yet, so there is nothing to keep and the value is still 0.
    EXPECT_EQ(predictions.kept_fof2, 0.0f);
    EXPECT_EQ(store.loaded_month, 0);
    EXPECT_EQ(store.values[0], 0.0f);

    write_map(6, constant_map(6.5f, 6.5f));
    // The same day succeeds once the file exists: without a cache a failed search is not
    // remembered.
    predict(2023, 172);
    EXPECT_TRUE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, 6.5f);

    // A month without a file keeps the last foF2 of the run.
    predict(2023, 200);
    EXPECT_FALSE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, std::nullopt);
    EXPECT_EQ(predictions.kept_fof2, 6.5f);
}

// With the run's cache each month is looked for once: a map that appears or
// goes later in the run is not seen, every store of the run blends its own
// sunspot number from the values read, and a malformed map fails every time.
TEST_F(PredictionDriver, RunCacheLooksForEachMonthOnce) {
    // The cache is held by a shared pointer, so that several stores can use the result of one
    // search.
    store.maps = std::make_shared<Fof2MapCache>();
    predict(2023, 172);
    EXPECT_FALSE(predictions.fof2_map_found);
    write_map(6, constant_map(6.5f, 6.5f));
    // Another day of June, and the file now exists, but the cache has already recorded the month
    // as missing.
    predict(2023, 173);
    EXPECT_FALSE(predictions.fof2_map_found) << "June was looked for already";
    EXPECT_EQ(predictions.predicted_fof2, std::nullopt);

    write_map(1, constant_map(4.0f, 8.0f));
    predict(2023, 10, 50.0f);
    EXPECT_EQ(predictions.predicted_fof2, 6.0f);
    // From here on January's values exist only in the cache and in the first store.
    fs::remove(directory / file_name(1));
    Fof2CoefficientStore other_file;
    other_file.primary_directory = directory.string();
    // The second store shares the cache but asks for sunspot number 150. It must get 4 + 4 x 1.5 =
    // 10, which works only if the cache keeps the values as read and not the first store's blend
    // for 50.
    other_file.maps = store.maps;
    PredictionSet other_predictions;
    predict_critical_frequencies(-30.5f, 25.0f, 2023, 10, 10, 0, 0, 150.0f, other_file, other_predictions);
    EXPECT_TRUE(other_predictions.fof2_map_found);
    EXPECT_EQ(other_predictions.predicted_fof2, 10.0f) << "its own blend of the values read";
    EXPECT_EQ(other_file.values[second_set], 8.0f);

    // The next run looks again.
    Fof2CoefficientStore next_run;
    next_run.primary_directory = directory.string();
    // A new cache begins with no month looked for, so June is searched again and its file found.
    next_run.maps = std::make_shared<Fof2MapCache>();
    predict_critical_frequencies(-30.5f, 25.0f, 2023, 173, 10, 0, 0, 50.0f, next_run, predictions);
    EXPECT_TRUE(predictions.fof2_map_found);
    EXPECT_EQ(predictions.predicted_fof2, 6.5f);

    // A single line of 15 characters, one short of the end of the first field, so the map cannot
    // be read.
    write_lines(directory / file_name(2), {" 1.00000000E+00"});
    // The second attempt shows that the cached failure is thrown again and does not turn into a
    // missing map.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(predict(2023, 40), CoefficientFileError) << "attempt " << attempt;
    }
    EXPECT_TRUE(holds_malformed_fof2_map(*store.maps));
    // The second cache has looked for June only and so knows nothing of February's malformed file.
    EXPECT_FALSE(holds_malformed_fof2_map(*next_run.maps));
}

// Looking for every month at once fills the cache; then nothing is looked for again.
TEST_F(PredictionDriver, EveryMonthLookedForAtOnce) {
    write_map(3, constant_map(3.0f, 3.0f));
    store.maps = std::make_shared<Fof2MapCache>();
    look_for_every_fof2_map(store);
    // The cache is indexed from 0, so month 3 is entry 2. Months without a file must be marked
    // missing, not left as not yet looked for.
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(store.maps->months[std::size_t(month - 1)].state,
                  month == 3 ? Fof2MapFile::State::read : Fof2MapFile::State::missing) << "month " << month;
    }
    write_map(4, constant_map(4.0f, 4.0f));
    // Day 100 falls in April, whose file was written after the search. Day 80 falls in March,
    // which was found.
    predict(2023, 100);
    EXPECT_FALSE(predictions.fof2_map_found);
    predict(2023, 80);
    EXPECT_EQ(predictions.predicted_fof2, 3.0f);
}

// The main field kept for the station and the noon geometry kept for the day
// give exactly what a store that keeps nothing computes: stations and days in
// any order, 0.0 and -0.0 apart, days outside the table.
TEST(PredictionKeptValues, SameAsComputedAfresh) {
    struct Call { float latitude, longitude; std::int16_t day, hour; };
    std::vector<Call> calls;
    // The order brings the first station back after others and then changes its longitude alone,
    // so a value kept under too weak a key would show. The zeros compare equal with == but can
    // give results that differ in their sign bit, so they must count as separate stations.
    const float stations[][2] = {{-30.5f, 25.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f}, {0.0f, -0.0f}, {89.999f, 359.999f},
                                 {-30.5f, 25.0f}, {-30.5f, 200.0f}, {69.5f, 340.0f}, {-90.0f, 180.0f}};
    for (const auto& station : stations) {
        // Days repeat both at once and after others, and 0 and -3 lie before the first day of a
        // year.
        for (const std::int16_t day : {1, 172, 1, 366, 0, -3, 355, 172}) {
            for (const std::int16_t hour : {0, 5, 11, 17, 23}) calls.push_back({station[0], station[1], day, hour});
        }
    }
    // One store serves every call and so carries values from station to station, while the loop
    // makes a fresh one for each comparison.
    Fof2CoefficientStore kept;
    kept.primary_directory = TRACEKIT_URSI_TEST_DIR;
    PredictionSet kept_predictions;
    for (const Call& c : calls) {
        SCOPED_TRACE(::testing::Message() << c.latitude << "/" << c.longitude << " day " << c.day << " " << c.hour);
        PredictionSteps kept_steps;
        predict_critical_frequencies(c.latitude, c.longitude, 2024, c.day, c.hour, 30, 0, 120.0f, kept,
                                     kept_predictions, kept_steps);
        Fof2CoefficientStore fresh;
        fresh.primary_directory = TRACEKIT_URSI_TEST_DIR;
        // Copied so that kept_fof2, which a failed lookup leaves alone, starts out the same on
        // both sides.
        PredictionSet fresh_predictions = kept_predictions;
        PredictionSteps fresh_steps;
        predict_critical_frequencies(c.latitude, c.longitude, 2024, c.day, c.hour, 30, 0, 120.0f, fresh,
                                     fresh_predictions, fresh_steps);
        // Comparing bit patterns tells 0.0 from -0.0 and accepts two identical NaNs; == would do
        // the opposite in both cases.
        const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
        // The first pair is spelled out because the type of the list is deduced from it; the
        // braces after it take that type. An empty foF2 stands as -1, so empty against a real
        // value is a difference.
        for (const auto& [kept_value, fresh_value] :
             {std::pair{kept_steps.noon_zenith_angle, fresh_steps.noon_zenith_angle},
              {kept_steps.sunrise, fresh_steps.sunrise},         {kept_steps.sunset, fresh_steps.sunset},
              {kept_steps.dip, fresh_steps.dip},                 {kept_steps.modified_dip, fresh_steps.modified_dip},
              {kept_steps.zenith_angle, fresh_steps.zenith_angle},
              {kept_predictions.predicted_foe, fresh_predictions.predicted_foe},
              {kept_predictions.predicted_fof1, fresh_predictions.predicted_fof1},
              {kept_predictions.predicted_fof2.value_or(-1.0f), fresh_predictions.predicted_fof2.value_or(-1.0f)}}) {
            EXPECT_EQ(bits(kept_value), bits(fresh_value)) << kept_value << " against " << fresh_value;
        }
        EXPECT_EQ(kept_steps.night, fresh_steps.night);
    }
}

// The prediction of foE and foF1 alone is the whole prediction but for foF2:
// the same values, the same answer whether the map was found, the same store,
// a malformed map's error; no foF2, and the kept one left as it was.
TEST_F(PredictionDriver, FoeAndFof1AloneAsInTheWholePrediction) {
    write_map(6, constant_map(6.5f, 6.5f));
    write_lines(directory / file_name(8), {" 1.00000000E+00"});
    // A store of its own, so that it goes through the same loads as the fixture's store without
    // being helped by them.
    Fof2CoefficientStore alone;
    alone.primary_directory = directory.string();
    PredictionSet alone_predictions;
    // Days 172, 173 and 160 fall in June, which has a map; 200 and 10 fall in July and January,
    // which have none. Day 160 comes after a failed lookup and must still find June in the store.
    for (const std::int16_t day : {172, 173, 200, 160, 10}) {
        SCOPED_TRACE(::testing::Message() << "day " << day);
        predict(2023, day);
        // Set anew in each round: the predicted value must be emptied by the call, while the kept
        // one must still be -1 afterwards.
        alone_predictions.predicted_fof2 = -1.0f;
        alone_predictions.kept_fof2 = -1.0f;
        predict_foe_and_fof1(-30.5f, 25.0f, 2023, day, 10, 0, 0, 50.0f, alone, alone_predictions);
        EXPECT_EQ(alone_predictions.predicted_foe, predictions.predicted_foe);
        EXPECT_EQ(alone_predictions.predicted_fof1, predictions.predicted_fof1);
        EXPECT_EQ(alone_predictions.fof2_map_found, predictions.fof2_map_found);
        EXPECT_EQ(alone_predictions.predicted_fof2, std::nullopt);
        EXPECT_EQ(alone_predictions.kept_fof2, -1.0f);
        EXPECT_EQ(alone.loaded_month, store.loaded_month);
        // The map is loaded and blended even though no foF2 is computed, so a later full
        // prediction finds the store in the same state.
        EXPECT_EQ(alone.values, store.values);
    }
    // Day 220 falls in August, whose file is malformed.
    EXPECT_THROW(predict_foe_and_fof1(-30.5f, 25.0f, 2023, 220, 10, 0, 0, 50.0f, alone, predictions),
                 CoefficientFileError);
}

TEST_F(PredictionDriver, FileNamesAndDirectories) {
    const fs::path fallback = directory / "fallback";
    fs::create_directory(fallback);
    store.fallback_directory = fallback.string();
    write_lines(fallback / "URSI13.ASC", coefficient_lines(constant_map(3.0f, 3.0f)));
    write_lines(fallback / "ursi14.asc", coefficient_lines(constant_map(4.0f, 4.0f)));
    // April's map also exists in the fallback directory with the value 4, so 44 shows that both
    // spellings are tried in the primary directory first.
    write_map(4, constant_map(44.0f, 44.0f), "ursi14.asc");
    write_map(5, constant_map(5.0f, 5.0f), "ursi15.asc");
    // On a file system that ignores case this name replaces the file written just before, and the
    // wanted 55 is the same.
    write_map(5, constant_map(55.0f, 55.0f), "URSI15.ASC");
    const fs::path installed = directory / "installed";
    fs::create_directory(installed);
    store.installed_directory = installed.string();
    write_lines(installed / "URSI13.ASC", coefficient_lines(constant_map(33.0f, 33.0f)));
    write_lines(installed / "ursi16.asc", coefficient_lines(constant_map(6.0f, 6.0f)));

    struct Case { std::int16_t day; float want; };
    // The fallback before the installed maps; lower case in the primary before
    // the fallback; upper before lower case; the installed maps last.
    for (const Case& c : {Case{80, 3.0f}, Case{100, 44.0f}, Case{130, 55.0f}, Case{170, 6.0f}}) {
        SCOPED_TRACE(::testing::Message() << "day " << c.day);
        predict(2023, c.day);
        EXPECT_TRUE(predictions.fof2_map_found);
        EXPECT_EQ(predictions.predicted_fof2, c.want);
    }
}

// Touching fields (a minus sign right after the previous field) and either line end.
TEST_F(PredictionDriver, FieldsByColumnsWithEitherLineEnd) {
    CoefficientValues values{};
    values[0] = 5.0f;
    values[1] = -1.0f;  // sin(T) of the constant function; T = 90 degrees at 18 UT
    values[2] = -0.25f; // cos(T)
    // The second set equals the first, so the blend for sunspot number 50 leaves each coefficient
    // as it is.
    values[second_set] = 5.0f;
    values[second_set + 1] = -1.0f;
    values[second_set + 2] = -0.25f;
    const std::vector<std::string> lines = coefficient_lines(values);
    // Guards the test's own input: one blank and three fields make 46 characters, and the minus
    // signs must follow the previous field without a gap.
    ASSERT_EQ(lines[0].substr(0, 46), "  0.50000000E+01-0.10000000E+01-0.25000000E+00");
    for (const char* line_end : {"\n", "\r\n"}) {
        SCOPED_TRACE(::testing::Message() << "line end of " << std::string(line_end).size() << " characters");
        write_lines(directory / "URSI11.ASC", lines, line_end);
        // A store already holding January for this sunspot number would not read the file again,
        // and the second line end would go untested.
        Fof2CoefficientStore fresh;
        fresh.primary_directory = directory.string();
        predict_critical_frequencies(0.0f, 0.0f, 2023, 15, 18, 0, 0, 50.0f, fresh, predictions);
        // With T at 90 degrees the sine is 1 and the cosine 0, so the map gives 5 - 1 = 4. At 12
        // UT T is 0 and only the cosine counts: 5 - 0.25 = 4.75.
        EXPECT_EQ(predictions.predicted_fof2, 4.0f);
        predict_critical_frequencies(0.0f, 0.0f, 2023, 15, 12, 0, 0, 50.0f, fresh, predictions);
        EXPECT_EQ(predictions.predicted_fof2, 4.75f);
    }
}

TEST_F(PredictionDriver, ShortOrMalformedFileNamesFileAndLine) {
    struct Case {
        const char* what;
        // Lambdas without a capture convert to this plain function pointer. Each one damages a
        // correct set of lines in place.
        void (*damage)(std::vector<std::string>&);
        const char* want_message_end;
    };
    const Case cases[] = {
        {"100 lines", [](std::vector<std::string>& l) { l.resize(100); },
         " line 101: the file ends before this line, 494 lines are needed"},
        {"493 lines", [](std::vector<std::string>& l) { l.pop_back(); },
         " line 494: the file ends before this line, 494 lines are needed"},
        {"letter in a field", [](std::vector<std::string>& l) { l[16][35] = 'X'; },
         " line 17: field 3 cannot be read as a number"},
        {"blank field", [](std::vector<std::string>& l) { l[8].replace(1, 15, 15, ' '); },
         " line 9: field 1 cannot be read as a number"},
        {"no exponent", [](std::vector<std::string>& l) { l[2].replace(16, 15, "     0.12345678"); },
         " line 3: field 2 cannot be read as a number"},
        {"short line", [](std::vector<std::string>& l) { l[4].resize(40); },
         " line 5: field 3 lies beyond the end of the line"},
        {"field cut short", [](std::vector<std::string>& l) { l[5].resize(60); },
         " line 6: field 4 lies beyond the end of the line"},
    };
    CoefficientValues values{};
    // The values cycle through -3 to 3, which puts negative, zero and positive fields in the file.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i % 7) - 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = coefficient_lines(values);
        c.damage(lines);
        write_lines(directory / "URSI18.ASC", lines);
        Fof2CoefficientStore fresh;
        fresh.primary_directory = directory.string();
        const std::string path = (directory / "URSI18.ASC").string();
        try {
            load_fof2_coefficients(8, 50.0f, fresh);
            // Reached only if the load returns normally; without it a file that was wrongly
            // accepted would pass the test.
            ADD_FAILURE() << "no exception";
        } catch (const CoefficientFileError& error) {
            EXPECT_EQ(std::string(error.what()), "coefficient file \"" + path + "\"" + c.want_message_end);
        }
        EXPECT_EQ(fresh.loaded_month, 0);
        // The file starts with -3, so a 0 here shows that the failed load left no values in the
        // store.
        EXPECT_EQ(fresh.values[0], 0.0f);
    }

    // A map that is a directory opens as a stream on this system, and is no map.
    fs::create_directory(directory / "URSI15.ASC");
    Fof2CoefficientStore fresh;
    fresh.primary_directory = directory.string();
    try {
        load_fof2_coefficients(5, 50.0f, fresh);
        ADD_FAILURE() << "no exception";
    } catch (const CoefficientFileError& error) {
        // The whole message is compared, including the system's own text for the error, so the
        // wording depends on the platform.
        EXPECT_EQ(std::string(error.what()), "cannot read \"" + (directory / "URSI15.ASC").string() + "\": Is a directory");
    }
    EXPECT_EQ(fresh.loaded_month, 0);
}

TEST_F(PredictionDriver, DayAndNight) {
    write_map(6, constant_map(6.0f, 6.0f));
    write_map(12, constant_map(6.0f, 6.0f));
    struct Case { const char* what; float latitude; std::int16_t day, hour; bool want_fof1; };
    // Latitude 80 has the sun below the horizon all day on day 355 and above it all day on day
    // 172, so the same hour gives opposite answers. At -30.5 the day stays the same and the hour
    // decides.
    const Case cases[] = {
        {"winter morning at -30.5", -30.5f, 172, 8, true},
        {"winter night at -30.5", -30.5f, 172, 1, false},
        {"polar night at noon", 80.0f, 355, 11, false},
        {"midnight sun", 80.0f, 172, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        predict_critical_frequencies(c.latitude, 20.0f, 2023, c.day, c.hour, 40, 0, 0.0f, store, predictions);
        if (c.want_fof1) {
            EXPECT_GT(predictions.predicted_fof1, predictions.predicted_foe);
            EXPECT_LT(predictions.predicted_fof1, 10.0f);
        } else {
            // Without daylight foF1 holds this marker, which must not be taken for a frequency.
            EXPECT_EQ(predictions.predicted_fof1, no_predicted_fof1);
        }
    }
    // At night with R = 0 foE is the floor, the square root of 0.121 + 0.0015 x 3.75.
    predict_critical_frequencies(-30.5f, 20.0f, 2023, 172, 1, 40, 0, 0.0f, store, predictions);
    // The root of 0.126625 is 0.35584; the exact match with 0.356 shows that the driver rounds foE
    // to three decimals.
    EXPECT_EQ(predictions.predicted_foe, 0.356f);
}

// The published maps give foF2 of a plausible size everywhere and at all times.
TEST(PredictionWithPublishedMaps, Fof2IsPlausible) {
    struct Station { float latitude, longitude; };
    const Station stations[] = {{-30.5f, 25.0f}, {35.0f, 139.5f}, {51.7f, 359.0f}, {0.0f, 280.0f}};
    for (const float sunspot : {0.0f, 100.0f, 200.0f}) {
        // A new store for each sunspot number. Since the month is the outer loop, one load serves
        // all stations and hours of that month.
        Fof2CoefficientStore store;
        store.primary_directory = TRACEKIT_URSI_TEST_DIR;
        PredictionSet predictions;
        for (int month = 1; month <= 12; ++month) {
            // Gives days 15, 45, and so on up to 345, each of which falls inside its own month.
            const auto day = static_cast<std::int16_t>(month * 30 - 15);
            for (const Station& s : stations) {
                for (const std::int16_t hour : {0, 6, 12, 18}) {
                    SCOPED_TRACE(::testing::Message() << "R " << sunspot << " month " << month << " at " << s.latitude
                                                    << "/" << s.longitude << " " << hour << " UT");
                    // Clears the last result, so that a call which set nothing could not pass with
                    // an old value.
                    predictions.predicted_fof2.reset();
                    predict_critical_frequencies(s.latitude, s.longitude, 2023, day, hour, 0, 0, sunspot, store,
                                                 predictions);
                    ASSERT_TRUE(predictions.fof2_map_found);
                    EXPECT_EQ(store.loaded_month, month);
                    // An empty optional compares less than any number, so this line also fails if
                    // no foF2 was predicted; the upper limit alone would let it through.
                    EXPECT_GT(predictions.predicted_fof2, 1.0f);
                    EXPECT_LT(predictions.predicted_fof2, 20.0f);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tracekit
