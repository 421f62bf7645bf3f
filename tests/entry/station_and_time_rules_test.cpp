// The rules of the station constants and of the observation time, value by
// value, with their messages.
#include <gtest/gtest.h>

#include <string>

#include "entry/station_rules.hpp"
#include "entry/time_rules.hpp"
#include "support/examples.hpp"
#include "support/refusal_text.hpp"

namespace tracekit {
namespace {

using testing::refusal_message;

// Each case is tried twice: the value alone through refuse_station_value, then the same value
// placed in an otherwise unchanged example station. The example station must therefore itself be
// acceptable, or the accepted cases would fail at the second check.
TEST(StationRules, RangesAndMessages) {
    // Messages are compared whole, leading blanks included: four before the latitude text, three
    // before the longitude text. Trimming or aligning them here breaks the match.
    const char* const latitude = "    ERROR: /Latitude/ should be no larger than 90.0!";
    const char* const longitude = "   ERROR: The input is not an EAST LONGITUDE!";
    const char* const dip = "    ERROR: /DIP/ should be smaller than 90.0!";
    const char* const sunspot = "    ERROR: The input value is not valid!";
    struct Case { StationField field; float value; const char* refusal; };  // nullptr: accepted
    // The values sit on both sides of each limit. Latitude includes both 90 and -90, while dip
    // excludes both. Longitude includes 0 but excludes 360. Gyrofrequency excludes 0 and includes
    // 2.5, and the sunspot number includes both 0 and 250.
    const Case cases[] = {
        {StationField::latitude, 90.0f, nullptr},       {StationField::latitude, -90.0f, nullptr},
        {StationField::latitude, 90.01f, latitude},     {StationField::latitude, -90.01f, latitude},
        {StationField::longitude, 0.0f, nullptr},       {StationField::longitude, 359.999f, nullptr},
        {StationField::longitude, -0.5f, longitude},    {StationField::longitude, 360.0f, longitude},
        {StationField::gyrofrequency, 0.0f, "    ERROR: fH<=0.0 is not allowed!"},
        {StationField::gyrofrequency, -1.0f, "    ERROR: fH<=0.0 is not allowed!"},
        {StationField::gyrofrequency, 2.51f, "    ERROR: fH is too large!"},
        {StationField::gyrofrequency, 2.5f, nullptr},   {StationField::gyrofrequency, 0.001f, nullptr},
        {StationField::dip_angle, 90.0f, dip},          {StationField::dip_angle, -90.0f, dip},
        {StationField::dip_angle, 89.999f, nullptr},    {StationField::dip_angle, -89.999f, nullptr},
        {StationField::sunspot_number, -1.0f, sunspot}, {StationField::sunspot_number, 250.5f, sunspot},
        {StationField::sunspot_number, 0.0f, nullptr},  {StationField::sunspot_number, 250.0f, nullptr},
    };
    for (const Case& c : cases) {
        const Refusal refusal = refuse_station_value(c.field, c.value);
        // An accepted value is expected to have an empty message, so nullptr becomes an empty text
        // before the comparison.
        EXPECT_EQ(refusal_message(refusal), c.refusal == nullptr ? "" : c.refusal)
            << "field " << static_cast<int>(c.field) << ", value " << c.value;
        StationConstants station = testing::example_station("TEST STATION");
        // The enumerator's number is the index here, so this order must stay that of StationField,
        // with latitude 0 and sunspot_number 4. A reordered enumeration would put the value in the
        // wrong member, and a case for a sixth field would write past the array.
        float* const values[] = {&station.latitude, &station.longitude, &station.gyrofrequency, &station.dip_angle,
                                 &station.sunspot_number};
        *values[static_cast<int>(c.field)] = c.value;
        // One bad member is enough to refuse the whole station: longitude 360.0 must do so
        // although the other four values are still those of the example.
        EXPECT_EQ(station_constants_accepted(station), c.refusal == nullptr)
            << "field " << static_cast<int>(c.field) << ", value " << c.value;
    }
}

TEST(StationRules, StationName) {
    EXPECT_FALSE(refuse_station_name(testing::example_station("TEST STATION").station_name));
    EXPECT_EQ(refusal_message(refuse_station_name(testing::example_station("TEST\rSTATION").station_name)),
              " ERROR: A PRX record cannot hold a carriage return in the station name!");
}

TEST(StationRules, ReferenceValuesRoundedToThousandths) {
    // Shown in F8.2 and F8.3 as -30.78, 88.02, -49.96, .759 and -63.302.
    const StationReference reference = compute_station_reference(-30.5f, 25.0f);
    // The tolerance is half a unit of the second decimal, so a result from about -30.785 to
    // -30.775 agrees with the -30.78 shown.
    EXPECT_NEAR(reference.geomagnetic_latitude, -30.78f, 0.005f);
    EXPECT_NEAR(reference.geomagnetic_longitude, 88.02f, 0.005f);
    EXPECT_NEAR(reference.modified_dip, -49.96f, 0.005f);
    // These two are compared almost to the bit, so the result must already be rounded to
    // thousandths. An unrounded 0.7592 would look the same in F8.3 but fail here.
    EXPECT_FLOAT_EQ(reference.gyrofrequency, 0.759f);
    EXPECT_FLOAT_EQ(reference.dip_angle, -63.302f);
}

TEST(TimeRules, DatesAndFields) {
    const char* const february = " ERROR: Wrong DATE of Feburuary for a NON-LEAP year!";
    const char* const month = " ERROR: MONTH value is not valid!";
    const char* const day = " ERROR: Wrong DATE for specified MONTH!";
    const char* const unfit = " ERROR: This value does not fit the trace data file!";
    struct Case { ObservationTime time; const char* refusal; };  // nullptr: accepted
    // 95 is no multiple of 4 and 96 is, so 29 February is refused for one and accepted for the
    // other. In the I5 fields, -999 and 9999 take four columns and leave the blank, while -1000
    // and 10000 fill all five. Year 10000 appears with month 13 and with month 1 to show that the
    // date's message wins when both rules are broken.
    const Case cases[] = {
        {{95, 2, 29, 0, 0, 0}, february},
        {{96, 2, 29, 0, 0, 0}, nullptr},
        {{1995, 13, 1, 0, 0, 0}, month},
        {{1995, 0, 1, 0, 0, 0}, month},
        {{1995, 4, 31, 0, 0, 0}, day},
        // Hour, minute and second have no range of their own.
        {{1995, 6, 15, 25, 75, 99}, nullptr},
        // Each value must keep a blank before it in its I5 field; the date is checked first.
        {{1995, 6, 15, -10000, 0, 0}, unfit},
        {{10000, 13, 1, 0, 0, 0}, month},
        {{10000, 1, 1, 0, 0, 0}, unfit},
        {{1995, 6, 15, -999, 0, 0}, nullptr},
        {{1995, 6, 15, 0, 0, 9999}, nullptr},
        // Each field alone; a day of 0 or below passes the calendar.
        {{1995, 6, -1000, 0, 0, 0}, unfit},
        {{1995, 6, 15, 0, 10000, 0}, unfit},
        {{1995, 6, 15, 0, 0, 10000}, unfit},
        {{-1000, 6, 15, 0, 0, 0}, unfit},
    };
    for (const Case& c : cases) {
        const ObservationTime& t = c.time;
        EXPECT_EQ(refusal_message(refuse_observation_time(t)), c.refusal == nullptr ? "" : c.refusal)
            << t.year << " " << t.month << " " << t.day << " " << t.hour << " " << t.minute << " " << t.second;
    }
}

TEST(TimeRules, PredictionsOfTheWidenedYear) {
    // '95' and '1995' are one year: the predictions agree, and give the
    // foEp of the layers' rules (3.257 MHz at noon UT on 15 June 1995).
    StationConstants station = testing::example_station("TEST STATION");
    PredictionSet two_digits;
    PredictionSet four_digits;
    Fof2CoefficientStore store;
    predict_for_observation_time(station, {95, 6, 15, 12, 0, 0}, store, two_digits);
    predict_for_observation_time(station, {1995, 6, 15, 12, 0, 0}, store, four_digits);
    // Pinning one result to a known number matters, since the comparisons below would also pass if
    // both years were wrong in the same way.
    EXPECT_FLOAT_EQ(two_digits.predicted_foe, 3.257f);
    // Exact equality is meant: once the year is widened, both calls work from the same date and
    // station.
    EXPECT_EQ(two_digits.predicted_foe, four_digits.predicted_foe);
    EXPECT_EQ(two_digits.predicted_fof1, four_digits.predicted_fof1);
}

TEST(TimeRules, PredictionsShownForReference) {
    struct Case {
        float foe, fof1, fof2;
        bool fof1_shown, fof2_shown;
    };
    // foF1 999.9 is no F1 layer predicted; foF2 0.0 no foF2 prediction yet.
    const Case cases[] = {{3.1f, 4.5f, 7.0f, true, true}, {3.1f, 999.9f, 7.0f, false, true},
                          {3.1f, 3.1f, 0.0f, false, false}, {3.1f, 99.0f, 0.1f, false, true}};
    // The third case hides an foF1 equal to foE, and the fourth hides 99.0, so 999.9 is not the
    // only value treated as no layer. An foF2 of 0.1 is still shown, unlike 0.0.
    for (const Case& c : cases) {
        PredictionSet predictions;
        predictions.predicted_foe = c.foe;
        predictions.predicted_fof1 = c.fof1;
        // The foF2 shown comes from kept_fof2, whereas foE and foF1 come from the predicted
        // members.
        predictions.kept_fof2 = c.fof2;
        const ShownPredictions shown = shown_predictions(predictions);
        EXPECT_EQ(shown.foe, c.foe);
        EXPECT_EQ(shown.fof1.has_value(), c.fof1_shown) << c.fof1;
        EXPECT_EQ(shown.fof2.has_value(), c.fof2_shown) << c.fof2;
        // EXPECT_EQ lets the test go on after a failure, so this guard keeps an empty optional
        // from being dereferenced.
        if (shown.fof1) {
            EXPECT_EQ(*shown.fof1, c.fof1);
        }
    }
}

}  // namespace
}  // namespace tracekit
