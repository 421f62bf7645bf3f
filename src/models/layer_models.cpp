// The closed-form E- and F1-layer critical-frequency models and their coefficients.
#include "models/layer_models.hpp"

#include <cmath>

#include "models/angles.hpp"

namespace tracekit {

namespace {

// foE ---------------------------------------------------------------------

// Activity factor A = 1 + slope x (flux - reference).
constexpr float foe_activity_per_flux = 0.0094f;
constexpr double foe_reference_flux = 66.0;

// Below this absolute latitude (degrees) the low-latitude branch holds.
constexpr float foe_branch_latitude = 32.0f;
// Noon exponent p and latitude factor M of the low-latitude branch:
// p = slope x cos(latitude) - offset, M = scale x cos(latitude) + base.
constexpr float low_noon_exponent_slope = 1.92f;
constexpr float low_noon_exponent_offset = 1.93f;
constexpr double low_latitude_factor_scale = 116.0;
constexpr double low_latitude_factor_base = 23.0;
// Of the high-latitude branch: p = offset - slope x cos(latitude),
// M = scale x cos(latitude) + base.
constexpr float high_noon_exponent_offset = 0.11f;
constexpr float high_noon_exponent_slope = 0.49f;
constexpr double high_latitude_factor_scale = 35.0;
constexpr double high_latitude_factor_base = 92.0;

// A noon sun at or below the horizon is taken just above it, degrees.
constexpr float horizon_zenith_angle = 90.0f;
constexpr float lowest_noon_sun = 89.999f;

// Exponent q of the zenith factor: equatorial up to this absolute latitude.
constexpr float equatorial_latitude = 12.0f;
constexpr float equatorial_zenith_exponent = 1.31f;
constexpr float zenith_exponent = 1.2f;

// The effective zenith angle levels off below this angle (degrees), over a
// width of smoothing_degrees.
constexpr float night_zenith_limit = 89.98f;
constexpr double smoothing_degrees = 3.0;

// Night-time floor of foE^4: (base + slope x (flux - reference))^2.
constexpr float floor_base = 0.121f;
constexpr float floor_per_flux = 0.0015f;
constexpr double floor_reference_flux = 60.0;

constexpr double fourth_root = 0.25;

// foF1 --------------------------------------------------------------------

// Sunspot number of the second set of F1 coefficients (the first is for 0).
constexpr double high_activity = 100.0;

// Limiting zenith angle (degrees) = slope x dip latitude + angle, for
// sunspot numbers 0 and high_activity.
constexpr float low_limit_slope = 0.349504f;
constexpr float low_limit_angle = 49.84733f;
constexpr float high_limit_slope = 0.509932f;
constexpr float high_limit_angle = 38.96113f;

// foF1 (MHz) under an overhead sun = base + phi x (linear - quadratic x phi),
// for sunspot numbers 0 and high_activity.
constexpr float low_overhead_base = 4.35f;
constexpr float low_overhead_linear = 0.0058f;
constexpr float low_overhead_quadratic = 0.00012f;
constexpr float high_overhead_base = 5.348f;
constexpr float high_overhead_linear = 0.011f;
constexpr float high_overhead_quadratic = 0.00023f;

// Exponent n = base + phi x (linear - quadratic x phi) + per_sunspot x R.
constexpr float exponent_base = 0.093f;
constexpr float exponent_linear = 0.0046f;
constexpr float exponent_quadratic = 0.000054f;
constexpr float exponent_per_sunspot = 0.0003f;

}  // namespace

FoePrediction predict_foe(float solar_flux, float zenith_angle, float noon_zenith_angle, float abs_latitude) {
    const float activity =
        static_cast<float>(1.0 + double(foe_activity_per_flux) * (double(solar_flux) - foe_reference_flux));
    const float latitude_cosine = static_cast<float>(std::cos(double(abs_latitude) * double(degree_to_radian)));

    float noon_exponent = 0.0f;
    float latitude_factor = 0.0f;
    if (abs_latitude < foe_branch_latitude) {
        noon_exponent = static_cast<float>(double(low_noon_exponent_slope) * double(latitude_cosine) -
                                           double(low_noon_exponent_offset));
        latitude_factor =
            static_cast<float>(low_latitude_factor_scale * double(latitude_cosine) + low_latitude_factor_base);
    } else {
        noon_exponent = static_cast<float>(double(high_noon_exponent_offset) -
                                           double(high_noon_exponent_slope) * double(latitude_cosine));
        latitude_factor =
            static_cast<float>(high_latitude_factor_scale * double(latitude_cosine) + high_latitude_factor_base);
    }

    // The noon sun is kept just above the horizon so that its cosine stays positive.
    if (noon_zenith_angle >= horizon_zenith_angle) noon_zenith_angle = lowest_noon_sun;
    const float noon_factor = static_cast<float>(
        std::pow(std::cos(double(noon_zenith_angle) * double(degree_to_radian)), double(noon_exponent)));

    const float zenith_factor_exponent = abs_latitude <= equatorial_latitude ? equatorial_zenith_exponent : zenith_exponent;
    // Follows the zenith angle by day and levels off below 89.98 degrees at night.
    const float effective_zenith = static_cast<float>(
        double(zenith_angle) -
        smoothing_degrees *
            std::log(1.0 + std::exp((double(zenith_angle) - double(night_zenith_limit)) / smoothing_degrees)));
    const float zenith_factor = static_cast<float>(
        std::pow(std::cos(double(effective_zenith) * double(degree_to_radian)), double(zenith_factor_exponent)));

    float fourth_power = static_cast<float>(double(activity) * double(noon_factor) * double(latitude_factor) *
                                            double(zenith_factor));
    // One step: the base of the square is no stored value, so only the floor is rounded.
    const double floor_root =
        double(floor_base) + double(floor_per_flux) * (double(solar_flux) - floor_reference_flux);
    const float fourth_power_floor = static_cast<float>(floor_root * floor_root);
    if (fourth_power < fourth_power_floor) fourth_power = fourth_power_floor;
    return {static_cast<float>(std::pow(double(fourth_power), fourth_root)), noon_zenith_angle};
}

float predict_fof1(float abs_dip_latitude, float sunspot_number, float zenith_angle) {
    const double phi = abs_dip_latitude;
    const double activity = sunspot_number;

    // Highest zenith angle at which an F1 layer forms, for R = 0, R = 100 and R.
    const float limit_low = static_cast<float>(double(low_limit_slope) * phi + double(low_limit_angle));
    const float limit_high = static_cast<float>(double(high_limit_slope) * phi + double(high_limit_angle));
    const float limit = static_cast<float>(double(limit_low) +
                                           (double(limit_high) - double(limit_low)) * activity / high_activity);
    if (limit < zenith_angle) return 0.0f;

    // Frequency under an overhead sun, for R = 0, R = 100 and R.
    const float overhead_low = static_cast<float>(
        double(low_overhead_base) + phi * (double(low_overhead_linear) - double(low_overhead_quadratic) * phi));
    const float overhead_high = static_cast<float>(
        double(high_overhead_base) + phi * (double(high_overhead_linear) - double(high_overhead_quadratic) * phi));
    const float overhead = static_cast<float>(double(overhead_low) +
                                              (double(overhead_high) - double(overhead_low)) * activity / high_activity);

    const float exponent = static_cast<float>(double(exponent_base) +
                                              phi * (double(exponent_linear) - double(exponent_quadratic) * phi) +
                                              double(exponent_per_sunspot) * activity);

    const double zenith_cosine = std::cos(double(zenith_angle) * double(degree_to_radian));
    if (zenith_cosine < 0.0) return 0.0f;
    return static_cast<float>(double(overhead) * std::pow(zenith_cosine, double(exponent)));
}

}  // namespace tracekit
