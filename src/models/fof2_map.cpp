// The F2-layer numerical map: its geographic functions and the Fourier series in time.
#include "models/fof2_map.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "models/angles.hpp"

namespace tracekit {

// Sums products of a time part and a place part. The Fourier series first gives the value of each
// geographic function at the given time; these values then weight powers of sin(modified dip) and
// cos(latitude) and the harmonics of longitude. The halves meet in the series array, which the
// second reads strictly in order, so its loops must follow the order of the coefficient set.
// evaluate_fof2_map runs this with the foF2 dimensions.
float evaluate_numerical_map(float modified_dip, float latitude, float longitude, float universal_time,
                             int harmonic_count, const int* power_table, int order_count, int function_count,
                             int stride, int set_size, const float* coefficients) {
    // A negative count becomes 0, which leaves only the constant of each time series; the upper
    // limits match the sizes of the arrays below.
    const int harmonics = std::clamp(harmonic_count, 0, map_max_harmonics);
    const int functions = std::clamp(function_count, 0, map_max_functions);

    // Time angle: 0 at 12:00 UT.
    const float time_angle =
        static_cast<float>((15.0 * double(universal_time) - 180.0) * double(degree_to_radian));

    // Harmonics by the angle-sum recurrence from one sine and one cosine.
    std::array<double, map_max_harmonics + 1> sine{};
    std::array<double, map_max_harmonics + 1> cosine{};
    cosine[0] = 1.0;
    if (harmonics >= 1) {
        sine[1] = std::sin(double(time_angle));
        cosine[1] = std::cos(double(time_angle));
    }
    for (int j = 2; j <= harmonics; ++j) {
        cosine[j] = cosine[j - 1] * cosine[1] - sine[j - 1] * sine[1];
        sine[j] = sine[j - 1] * cosine[1] + cosine[j - 1] * sine[1];
    }

    const auto coefficient = [&](long index) {
        return index >= 0 && index < set_size ? double(coefficients[index]) : 0.0;
    };

    // Time series of every function, indexed from 0.
    std::array<double, map_max_functions> series{};
    // With the foF2 stride of 13, function k = 1 has its constant at index 13, the sine and cosine
    // of j = 1 at 14 and 15, and those of j = 6 at 24 and 25.
    for (int k = 0; k < functions; ++k) {
        const long base = long(k) * stride;
        double value = coefficient(base);
        for (int j = 1; j <= harmonics; ++j) {
            value = value + (coefficient(base + 2 * j - 1) * sine[j] + coefficient(base + 2 * j) * cosine[j]);
        }
        series[static_cast<std::size_t>(k)] = value;
    }

    // Cursor shared by the loops below: a term gets its series only by its turn. For foF2, order 0
    // takes 1 + 11 values and orders 1 to 8 take 2 x 32, which makes the 76 of
    // fof2_function_count.
    int next_function = 0;
    const auto take_series = [&]() {
        const double value = next_function < functions ? series[static_cast<std::size_t>(next_function)] : 0.0;
        ++next_function;
        return value;
    };
    // A power of -1 leaves the loop of a higher order empty; the upper limit keeps p inside
    // dip_power.
    const auto highest_power = [&](int order) { return std::clamp(power_table[order], -1, map_max_power); };

    // Must come before highest_power(0), which reads power_table[0].
    if (order_count < 1) return 0.0f;

    // Longitude order 0: a polynomial in sin(modified dip).
    const float dip_sine = static_cast<float>(std::sin(double(modified_dip) * double(degree_to_radian)));
    std::array<float, map_max_power + 1> dip_power{};
    dip_power[0] = 1.0f;
    for (int p = 1; p <= map_max_power; ++p) {
        dip_power[static_cast<std::size_t>(p)] =
            static_cast<float>(double(dip_power[static_cast<std::size_t>(p - 1)]) * double(dip_sine));
    }
    double sum = take_series();
    for (int p = 1; p <= highest_power(0); ++p) {
        sum = sum + take_series() * double(dip_power[static_cast<std::size_t>(p)]);
    }

    // Higher orders: cos^l(latitude) times the l-th longitude harmonic.
    const float latitude_cosine = static_cast<float>(std::cos(double(latitude) * double(degree_to_radian)));
    float latitude_power = latitude_cosine;
    for (int order = 1; order < order_count; ++order) {
        const float angle = static_cast<float>(double(order) * double(longitude) * double(degree_to_radian));
        const float angle_cosine = static_cast<float>(std::cos(double(angle)));
        const float angle_sine = static_cast<float>(std::sin(double(angle)));
        for (int p = 0; p <= highest_power(order); ++p) {
            const double power = dip_power[static_cast<std::size_t>(p)];
            // The cosine function comes before the sine function in the set. Separate statements
            // fix that order; inside one expression the two take_series calls could run either way
            // round.
            sum = sum + take_series() * double(latitude_power) * double(angle_cosine) * power;
            sum = sum + take_series() * double(latitude_power) * double(angle_sine) * power;
        }
        // Stands outside the loop over p, so that an order without terms still raises the power
        // and order l meets cos^l.
        latitude_power = static_cast<float>(double(latitude_power) * double(latitude_cosine));
    }
    return static_cast<float>(sum);
}

float evaluate_fof2_map(float modified_dip, float latitude, float longitude, const float* coefficients,
                        float universal_time) {
    return evaluate_numerical_map(modified_dip, latitude, longitude, universal_time, fof2_harmonic_count,
                                  fof2_power_table, fof2_order_count, fof2_function_count, fof2_stride,
                                  fof2_set_size, coefficients);
}

}  // namespace tracekit
