// Geomagnetic coordinates at stations and at the geographic poles.
#include "models/geomagnetic.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "shown_digits.hpp"

namespace tracekit {
namespace {

TEST(Geomagnetic, StationsAtTwoDecimals) {
    struct Case { float latitude, longitude, want_latitude, want_longitude; };
    const Case cases[] = {
        {-30.5f, 25.0f, -30.78f, 88.02f},
        {0.0f, 0.0f, 3.91f, 70.17f},
        {0.0f, 110.2f, -11.40f, 180.00f},
        {-12.0f, 283.2f, -0.68f, 353.15f},
        {35.0f, 139.5f, 24.90f, 206.23f},
        // A longitude outside 0..360 is taken as its equivalent.
        {-30.5f, -335.0f, -30.78f, 88.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << "/" << c.longitude);
        float magnetic_longitude = -1.0f, magnetic_latitude = -1.0f;
        convert_geomagnetic(c.longitude, c.latitude, magnetic_longitude, magnetic_latitude);
        EXPECT_EQ(shown(magnetic_latitude, 2), shown(c.want_latitude, 2));
        EXPECT_EQ(shown(magnetic_longitude, 2), shown(c.want_longitude, 2));
    }
}

// The inverse cosine near -1 or +1 magnifies the rounding of the stored
// latitude, so the longitude at a geographic pole is only near its meridian
// (within about 0.07 degree).
TEST(Geomagnetic, GeographicPoles) {
    for (const float longitude : {0.0f, 25.0f, 200.0f, 359.0f}) {
        SCOPED_TRACE(testing::Message() << "longitude " << longitude);
        float magnetic_longitude = 0.0f, magnetic_latitude = 0.0f;
        convert_geomagnetic(longitude, 90.0f, magnetic_longitude, magnetic_latitude);
        EXPECT_EQ(shown(magnetic_latitude, 2), shown(78.60f, 2));
        EXPECT_NEAR(magnetic_longitude, 180.0f, 0.1f);

        convert_geomagnetic(longitude, -90.0f, magnetic_longitude, magnetic_latitude);
        EXPECT_EQ(shown(magnetic_latitude, 2), shown(-78.60f, 2));
        // The meridian of longitude 0, reached from either side.
        EXPECT_LT(std::min(magnetic_longitude, 360.0f - magnetic_longitude), 0.1f);
        EXPECT_GE(magnetic_longitude, 0.0f);
        EXPECT_LE(magnetic_longitude, 360.0f);
    }
}

TEST(Geomagnetic, DipolePoleHasAnyLongitudeInRange) {
    float magnetic_longitude = -1.0f, magnetic_latitude = 0.0f;
    convert_geomagnetic(290.2f, 78.6f, magnetic_longitude, magnetic_latitude);
    EXPECT_EQ(shown(magnetic_latitude, 2), shown(90.0f, 2));
    EXPECT_GE(magnetic_longitude, 0.0f);
    EXPECT_LE(magnetic_longitude, 360.0f);
}

}  // namespace
}  // namespace tracekit
