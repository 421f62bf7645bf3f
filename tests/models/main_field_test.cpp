// The main field at stations, at the poles and the equator, and at equivalent longitudes.
#include "models/main_field.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shown_digits.hpp"

namespace tracekit {
namespace {

// The expected totals and dips in the tests below hold for this height; another height would
// change the field and with it every figure in the tables.
constexpr float station_height = 300.0f;

// The gyrofrequency the station setup derives from the total field, MHz.
float gyrofrequency(float total_field) {
    // Rounds to whole kilohertz first and divides afterwards, which leaves three decimals: a total
    // of 0.2671 gives 758.564, rounded to 759, hence 0.759 MHz.
    return static_cast<float>(std::round(double(total_field) * 2840.0) / 1000.0);
}

TEST(MainField, StationsAt300Km) {
    struct Case { float latitude, longitude, want_total, want_gyro, want_dip, want_modified_dip; };
    const Case cases[] = {
        {-30.5f, 25.0f, 0.2671f, 0.759f, -63.30f, -49.96f},
        {0.0f, 0.0f, 0.2635f, 0.748f, -22.70f, -21.61f},
        {0.0f, 280.0f, 0.2801f, 0.795f, 23.41f, 22.23f},
        {-12.0f, 283.2f, 0.2416f, 0.686f, 2.77f, 2.80f},
        {35.0f, 139.5f, 0.3937f, 1.118f, 47.83f, 42.69f},
        {51.7f, 359.0f, 0.4198f, 1.192f, 66.44f, 55.83f},
        {-35.0f, 150.0f, 0.5078f, 1.442f, -65.30f, -51.54f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << "/" << c.longitude);
        float total = 0.0f, dip = 0.0f, modified_dip = 0.0f;
        compute_main_field(c.latitude, c.longitude, station_height, total, dip, modified_dip);
        // Both sides pass through shown with the same digit count, so the check is on the printed
        // decimals. The gyrofrequency is derived from the unrounded total, not from want_total.
        EXPECT_EQ(shown(total, 4), shown(c.want_total, 4));
        EXPECT_EQ(shown(gyrofrequency(total), 3), shown(c.want_gyro, 3));
        EXPECT_EQ(shown(dip, 2), shown(c.want_dip, 2));
        EXPECT_EQ(shown(modified_dip, 2), shown(c.want_modified_dip, 2));
    }
}

TEST(MainField, ModifiedDipAtPolesAndEquator) {
    struct Case { float latitude, want_dip; };
    for (const Case& c : {Case{90.0f, 87.61f}, Case{-90.0f, -74.58f}}) {
        SCOPED_TRACE(testing::Message() << "latitude " << c.latitude);
        float total = 0.0f, dip = 0.0f, modified_dip = 0.0f;
        compute_main_field(c.latitude, 0.0f, station_height, total, dip, modified_dip);
        EXPECT_EQ(shown(dip, 2), shown(c.want_dip, 2));
        // The modified dip is atan(dip / sqrt(cos latitude)) with the dip in radians. At a pole
        // the cosine goes to zero and the quotient grows without bound, so the angle tends to 90
        // degrees with the sign of the dip. At latitude -30.5 the same formula turns a dip of
        // -63.30 into -49.96.
        EXPECT_NEAR(modified_dip, std::copysign(90.0f, c.want_dip), 0.01f);
    }
    for (const float longitude : {0.0f, 75.0f, 280.0f}) {
        SCOPED_TRACE(testing::Message() << "equator at " << longitude);
        float total = 0.0f, dip = 0.0f, modified_dip = 0.0f;
        compute_main_field(0.0f, longitude, station_height, total, dip, modified_dip);
        // On the equator the cosine is 1, which leaves the arctangent of the dip angle itself, not
        // of its tangent: 23.41 degrees is 0.4086 radian and gives about 22.2 degrees.
        const double dip_radians = double(dip) * double(0.017453292f);
        EXPECT_NEAR(modified_dip, std::atan(dip_radians) / double(0.017453292f), 1e-4);
    }
}

TEST(MainField, LongitudeOutsideOneTurn) {
    float total = 0.0f, dip = 0.0f, modified_dip = 0.0f;
    compute_main_field(-30.5f, 25.0f, station_height, total, dip, modified_dip);
    // Both are 25 degrees moved by one full turn. The tolerances allow for rounding that differs
    // with the size of the angle.
    for (const float longitude : {-335.0f, 385.0f}) {
        SCOPED_TRACE(testing::Message() << "longitude " << longitude);
        float other_total = 0.0f, other_dip = 0.0f, other_modified_dip = 0.0f;
        compute_main_field(-30.5f, longitude, station_height, other_total, other_dip, other_modified_dip);
        EXPECT_NEAR(other_total, total, 1e-5f);
        EXPECT_NEAR(other_dip, dip, 1e-3f);
        EXPECT_NEAR(other_modified_dip, modified_dip, 1e-3f);
    }
}

}  // namespace
}  // namespace tracekit
