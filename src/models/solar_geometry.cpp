// Solar geometry: the declination and equation-of-time series and the sun's position.
#include "models/solar_geometry.hpp"

#include <cmath>

#include "models/angles.hpp"

namespace tracekit {

namespace {

// Harmonics of the year, radians per day: p1 = 2 pi / 365.2264 and its multiples.
constexpr float year_harmonic_1 = 0.017203534f;
constexpr float year_harmonic_2 = 0.034407068f;
constexpr float year_harmonic_3 = 0.0516106f;
constexpr float year_harmonic_4 = 0.068814136f;
constexpr float year_harmonic_6 = 0.1032212f;

constexpr float day_offset = 0.9369f;
constexpr float half_day = 0.5f;
constexpr float hour_angle_per_hour = 0.2617994f;  // 15 degrees in radians
constexpr float horizon_zenith_angle = 90.83f;     // degrees, with the allowance for the disc and refraction
constexpr float initial_secant = 999999.0f;        // stands in for 1 / c when c is exactly 0

// The sun's place at a local time, with what the day's sunrise and sunset
// are found from.
struct SunPosition {
    float zenith_angle = 0.0f;      // degrees
    float sine_product = 0.0f;      // sin(declination) sin(latitude)
    float cosine_product = 0.0f;    // cos(declination) cos(latitude)
    float equation_of_time = 0.0f;  // radians of hour angle
};

// The sun's place; arguments as compute_solar_geometry takes them.
SunPosition sun_position(std::int16_t day_of_year, float local_time, float latitude, float longitude) {
    SunPosition sun;
    // Day count, shifted by the station's west longitude.
    const float west_longitude = static_cast<float>(360.0 - double(longitude));
    const float day_count =
        static_cast<float>(double(day_of_year) + (double(local_time) + double(west_longitude) / 15.0) / 24.0);
    const float shifted_day = static_cast<float>(double(day_count) + double(day_offset));

    // Declination, degrees.
    const double te = shifted_day;
    const float declination = static_cast<float>(
        double(23.256f) * std::sin(double(year_harmonic_1) * (te - double(82.242f))) +
        double(0.381f) * std::sin(double(year_harmonic_2) * (te - double(44.855f))) +
        double(0.167f) * std::sin(double(year_harmonic_3) * (te - double(23.355f))) -
        double(0.013f) * std::sin(double(year_harmonic_4) * (te + double(11.97f))) +
        double(0.011f) * std::sin(double(year_harmonic_6) * (te - double(10.41f))) + double(0.339137f));

    // Equation of time, minutes of time, then radians of hour angle.
    const float time_day = static_cast<float>(te - double(half_day));
    const double tf = time_day;
    const float equation_minutes = static_cast<float>(
        double(-7.38f) * std::sin(double(year_harmonic_1) * (tf - 4.0)) -
        double(9.87f) * std::sin(double(year_harmonic_2) * (tf + 9.0)) +
        double(0.27f) * std::sin(double(year_harmonic_3) * (tf - 53.0)) -
        double(0.2f) * std::cos(double(year_harmonic_4) * (tf - 17.0)));
    sun.equation_of_time = static_cast<float>(double(equation_minutes) * double(degree_to_radian) / 4.0);

    const float hour_angle = static_cast<float>((double(local_time) - 12.0) * double(hour_angle_per_hour) +
                                                double(sun.equation_of_time));

    // Each product is one step from the degrees. Rounded to single precision,
    // 90 degrees in radians lies just above pi/2 and gives a pole a negative
    // cosine, which would turn its midnight sun into polar night.
    const double latitude_radians = double(latitude) * double(degree_to_radian);
    const double declination_radians = double(declination) * double(degree_to_radian);
    sun.sine_product = static_cast<float>(std::sin(declination_radians) * std::sin(latitude_radians));
    sun.cosine_product = static_cast<float>(std::cos(declination_radians) * std::cos(latitude_radians));

    const float zenith_cosine = static_cast<float>(
        clamp_unit(double(sun.sine_product) + double(sun.cosine_product) * std::cos(double(hour_angle))));
    sun.zenith_angle = static_cast<float>(std::acos(double(zenith_cosine)) / double(degree_to_radian));
    return sun;
}

}  // namespace

float solar_zenith_angle(std::int16_t day_of_year, float local_time, float latitude, float longitude) {
    return sun_position(day_of_year, local_time, latitude, longitude).zenith_angle;
}

void compute_solar_geometry(std::int16_t day_of_year, float local_time, float latitude,
                            float longitude, float& zenith_angle, float& sunrise, float& sunset) {
    const SunPosition sun = sun_position(day_of_year, local_time, latitude, longitude);
    zenith_angle = sun.zenith_angle;

    // Cosine of the hour angle at which the sun's centre crosses the horizon
    // zenith angle; its reciprocal tells the polar cases apart.
    const float horizon_cosine = static_cast<float>(
        (std::cos(double(horizon_zenith_angle) * double(degree_to_radian)) - double(sun.sine_product)) /
        double(sun.cosine_product));
    float secant = initial_secant;
    if (horizon_cosine != 0.0f) secant = static_cast<float>(1.0 / double(horizon_cosine));

    sunrise = sun_never_sets;
    sunset = sun_never_sets;
    if (secant > -1.0f && secant <= 0.0f) return;
    sunrise = sun_never_rises;
    sunset = sun_never_rises;
    if (secant > 0.0f && secant < 1.0f) return;
    // A NaN cosine fits neither test nor any hour angle; it keeps the night marker.
    if (std::isnan(horizon_cosine)) return;

    // The reciprocal is rounded, so a cosine a hair beyond 1 in magnitude can
    // pass both tests; it is a grazing sun and is held to the horizon.
    const float half_arc = static_cast<float>(std::acos(clamp_unit(double(horizon_cosine))));
    const float half_arc_hours = static_cast<float>(double(half_arc) / double(hour_angle_per_hour));
    const float equation_hours = static_cast<float>(double(sun.equation_of_time) / double(hour_angle_per_hour));
    sunrise = static_cast<float>(12.0 - double(half_arc_hours) - double(equation_hours));
    sunset = static_cast<float>(12.0 + double(half_arc_hours) - double(equation_hours));
    if (sunrise < 0.0f) sunrise = static_cast<float>(double(sunrise) + 24.0);
    if (sunset >= 24.0f) sunset = static_cast<float>(double(sunset) - 24.0);
}

}  // namespace tracekit
