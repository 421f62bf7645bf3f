#include "models/layer_models.hpp"

#include <cmath>

#include "models/angles.hpp"

namespace tracekit {

FoePrediction predict_foe(float solar_flux, float zenith_angle, float noon_zenith_angle, float abs_latitude) {
    const float activity = static_cast<float>(1.0 + double(0.0094f) * (double(solar_flux) - 66.0));
    const float latitude_cosine = static_cast<float>(std::cos(double(abs_latitude) * double(degree_to_radian)));

    float noon_exponent = 0.0f;
    float latitude_factor = 0.0f;
    if (abs_latitude < 32.0f) {
        noon_exponent = static_cast<float>(double(1.92f) * double(latitude_cosine) - double(1.93f));
        latitude_factor = static_cast<float>(116.0 * double(latitude_cosine) + 23.0);
    } else {
        noon_exponent = static_cast<float>(double(0.11f) - double(0.49f) * double(latitude_cosine));
        latitude_factor = static_cast<float>(35.0 * double(latitude_cosine) + 92.0);
    }

    // The noon sun is kept just above the horizon so that its cosine stays positive.
    if (noon_zenith_angle >= 90.0f) noon_zenith_angle = 89.999f;
    const float noon_factor = static_cast<float>(
        std::pow(std::cos(double(noon_zenith_angle) * double(degree_to_radian)), double(noon_exponent)));

    const float zenith_exponent = abs_latitude <= 12.0f ? 1.31f : 1.2f;
    // Follows the zenith angle by day and levels off below 89.98 degrees at night.
    const float effective_zenith = static_cast<float>(
        double(zenith_angle) - 3.0 * std::log(1.0 + std::exp((double(zenith_angle) - double(89.98f)) / 3.0)));
    const float zenith_factor = static_cast<float>(
        std::pow(std::cos(double(effective_zenith) * double(degree_to_radian)), double(zenith_exponent)));

    float fourth_power = static_cast<float>(double(activity) * double(noon_factor) * double(latitude_factor) *
                                            double(zenith_factor));
    const float floor_base = static_cast<float>(double(0.121f) + double(0.0015f) * (double(solar_flux) - 60.0));
    const float fourth_power_floor = static_cast<float>(double(floor_base) * double(floor_base));
    if (fourth_power < fourth_power_floor) fourth_power = fourth_power_floor;
    return {static_cast<float>(std::pow(double(fourth_power), 0.25)), noon_zenith_angle};
}

float predict_fof1(float abs_dip_latitude, float sunspot_number, float zenith_angle) {
    const double phi = abs_dip_latitude;
    const double activity = sunspot_number;

    // Highest zenith angle at which an F1 layer forms, for R = 0, R = 100 and R.
    const float limit_low = static_cast<float>(double(0.349504f) * phi + double(49.84733f));
    const float limit_high = static_cast<float>(double(0.509932f) * phi + double(38.96113f));
    const float limit = static_cast<float>(double(limit_low) +
                                           (double(limit_high) - double(limit_low)) * activity / 100.0);
    if (limit < zenith_angle) return 0.0f;

    // Frequency under an overhead sun, for R = 0, R = 100 and R.
    const float overhead_low = static_cast<float>(double(4.35f) + phi * (double(0.0058f) - double(0.00012f) * phi));
    const float overhead_high = static_cast<float>(double(5.348f) + phi * (double(0.011f) - double(0.00023f) * phi));
    const float overhead = static_cast<float>(double(overhead_low) +
                                              (double(overhead_high) - double(overhead_low)) * activity / 100.0);

    const float exponent = static_cast<float>(double(0.093f) + phi * (double(0.0046f) - double(0.000054f) * phi) +
                                              double(0.0003f) * activity);

    const double zenith_cosine = std::cos(double(zenith_angle) * double(degree_to_radian));
    if (zenith_cosine < 0.0) return 0.0f;
    return static_cast<float>(double(overhead) * std::pow(zenith_cosine, double(exponent)));
}

}  // namespace tracekit
