// Solar geometry: zenith angles, sunrise and sunset, the equation of time, polar days.
#include "models/solar_geometry.hpp"

#include <gtest/gtest.h>

#include "shown_digits.hpp"

namespace tracekit {
namespace {

TEST(SolarGeometry, ZenithAngleSunriseAndSunset) {
    struct Case {
        std::int16_t day;
        float local_time, latitude, longitude, want_zenith, want_sunrise, want_sunset;
    };
    const Case cases[] = {
        {172, 12.0f, -30.5f, 25.0f, 53.88f, 6.94f, 17.12f},
        {172, 8.0f, -30.5f, 25.0f, 79.10f, 6.94f, 17.12f},
        {172, 3.0f, -30.5f, 25.0f, 139.86f, 6.94f, 17.11f},
        {355, 12.0f, -30.5f, 25.0f, 7.04f, 4.92f, 19.04f},
        {80, 12.0f, 0.0f, 0.0f, 1.93f, 6.06f, 18.17f},
        {310, 12.0f, 0.0f, 0.0f, 16.92f, 5.67f, 17.79f},
        {1, 12.0f, -35.0f, 150.0f, 12.07f, 4.84f, 19.29f},
        {172, 12.0f, 80.0f, 20.0f, 56.62f, sun_never_sets, sun_never_sets},
        {355, 12.0f, 80.0f, 20.0f, 103.46f, sun_never_rises, sun_never_rises},
        {172, 12.0f, -80.0f, 20.0f, 103.38f, sun_never_rises, sun_never_rises},
        // The poles: the sun circles at the height of its declination all day.
        {172, 12.0f, 90.0f, 20.0f, 66.62f, sun_never_sets, sun_never_sets},
        {355, 12.0f, 90.0f, 20.0f, 113.46f, sun_never_rises, sun_never_rises},
        {172, 12.0f, -90.0f, 20.0f, 113.38f, sun_never_rises, sun_never_rises},
        {355, 12.0f, -90.0f, 20.0f, 66.54f, sun_never_sets, sun_never_sets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.day << " time " << c.local_time << " at " << c.latitude
                                        << "/" << c.longitude);
        float zenith = -1.0f, sunrise = -1.0f, sunset = -1.0f;
        compute_solar_geometry(c.day, c.local_time, c.latitude, c.longitude, zenith, sunrise, sunset);
        EXPECT_EQ(shown(zenith, 2), shown(c.want_zenith, 2));
        EXPECT_EQ(shown(sunrise, 2), shown(c.want_sunrise, 2));
        EXPECT_EQ(shown(sunset, 2), shown(c.want_sunset, 2));
        // The predictions ask for the zenith angle alone.
        EXPECT_EQ(solar_zenith_angle(c.day, c.local_time, c.latitude, c.longitude), zenith);
    }
}

// Sunrise and sunset lie symmetric about local apparent noon, which the
// equation of time moves away from 12:00 local mean time.
TEST(SolarGeometry, EquationOfTimeShiftsApparentNoon) {
    struct Case { std::int16_t day; float equation_minutes; };
    const Case cases[] = {{310, 16.18f}, {45, -14.22f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.day);
        float zenith = 0.0f, sunrise = 0.0f, sunset = 0.0f;
        compute_solar_geometry(c.day, 12.0f, 0.0f, 0.0f, zenith, sunrise, sunset);
        const double minutes = (12.0 - (double(sunrise) + double(sunset)) / 2.0) * 60.0;
        EXPECT_NEAR(minutes, c.equation_minutes, 0.006);
    }
}

}  // namespace
}  // namespace tracekit
