// The numerical map: each function and term, and the foF2 map across longitude.
#include "models/fof2_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tracekit {
namespace {

constexpr double radians_per_degree = 0.017453292;

struct Position { float modified_dip, latitude, longitude, universal_time; };

// One geographic function: c^order x (cos or sin)(order x lon) x s^power.
struct GeographicFunction { int order, power; bool sine; };

// The functions in the order the map takes them: powers rise within an order,
// cos before sin, orders rise through the list.
std::vector<GeographicFunction> functions_in_order(const std::vector<int>& power_table) {
    std::vector<GeographicFunction> list;
    for (int p = 0; p <= power_table[0]; ++p) list.push_back({0, p, false});
    for (std::size_t l = 1; l < power_table.size(); ++l) {
        for (int p = 0; p <= power_table[l]; ++p) {
            list.push_back({int(l), p, false});
            list.push_back({int(l), p, true});
        }
    }
    return list;
}

double function_value(const GeographicFunction& g, const Position& at) {
    const double s = std::sin(at.modified_dip * radians_per_degree);
    const double c = std::cos(at.latitude * radians_per_degree);
    const double angle = g.order * at.longitude * radians_per_degree;
    const double harmonic = g.order == 0 ? 1.0 : (g.sine ? std::sin(angle) : std::cos(angle));
    return std::pow(c, g.order) * harmonic * std::pow(s, g.power);
}

// Term t of a time series at the position's time: 1, sin(jT) or cos(jT).
double term_value(int t, const Position& at) {
    const double time_angle = (15.0 * at.universal_time - 180.0) * radians_per_degree;
    if (t == 0) return 1.0;
    const int j = (t + 1) / 2;
    return t % 2 == 1 ? std::sin(j * time_angle) : std::cos(j * time_angle);
}

// With a single coefficient of 1 the map is that function times that term, so
// every (function, term) pair is checked against its closed form.
TEST(Fof2Map, EachFunctionAndTermInItsPlace) {
    const std::vector<int> table(fof2_power_table, fof2_power_table + fof2_order_count);
    const std::vector<GeographicFunction> functions = functions_in_order(table);
    ASSERT_EQ(int(functions.size()), fof2_function_count);
    const Position positions[] = {{40.0f, 30.0f, 37.0f, 7.3f}, {-25.0f, -50.0f, 290.0f, 0.0f},
                                  {60.0f, 10.0f, 123.0f, 12.0f}};
    std::vector<float> coefficients(fof2_set_size, 0.0f);
    for (const Position& at : positions) {
        for (int k = 0; k < fof2_function_count; ++k) {
            for (int t = 0; t < fof2_stride; ++t) {
                SCOPED_TRACE(testing::Message() << "function " << k + 1 << " term " << t << " at UT "
                                                << at.universal_time);
                coefficients[std::size_t(k * fof2_stride + t)] = 1.0f;
                const float value = evaluate_fof2_map(at.modified_dip, at.latitude, at.longitude,
                                                      coefficients.data(), at.universal_time);
                coefficients[std::size_t(k * fof2_stride + t)] = 0.0f;
                EXPECT_NEAR(value, function_value(functions[std::size_t(k)], at) * term_value(t, at), 2e-6);
            }
        }
    }
}

// A smaller map, with a spare coefficient per function that must never be read.
TEST(Fof2Map, GeneralDimensionsAreHonoured) {
    const int power_table[] = {2, 1, 0};
    const std::vector<GeographicFunction> functions = functions_in_order({2, 1, 0});
    const int harmonic_count = 2, stride = 6, function_count = 9, set_size = function_count * stride;
    ASSERT_EQ(int(functions.size()), function_count);
    const Position at{35.0f, 20.0f, 75.0f, 15.5f};
    std::vector<float> coefficients(std::size_t(set_size), 0.0f);
    for (int k = 0; k < function_count; ++k) {
        for (int t = 0; t < stride; ++t) {
            SCOPED_TRACE(testing::Message() << "function " << k + 1 << " term " << t);
            coefficients[std::size_t(k * stride + t)] = 1.0f;
            const float value = evaluate_numerical_map(at.modified_dip, at.latitude, at.longitude, at.universal_time,
                                                       harmonic_count, power_table, 3, function_count, stride,
                                                       set_size, coefficients.data());
            coefficients[std::size_t(k * stride + t)] = 0.0f;
            const double want = t < 2 * harmonic_count + 1
                                    ? function_value(functions[std::size_t(k)], at) * term_value(t, at)
                                    : 0.0;
            EXPECT_NEAR(value, want, 2e-6);
        }
    }
}

// A full set of mixed coefficients, for the symmetries of the map.
std::vector<float> mixed_coefficients() {
    std::vector<float> values(fof2_set_size);
    for (int i = 0; i < fof2_set_size; ++i) values[std::size_t(i)] = static_cast<float>(std::sin(0.7 * i + 0.3));
    return values;
}

TEST(Fof2Map, LongitudeSymmetries) {
    const std::vector<float> a = mixed_coefficients();
    const float at_0 = evaluate_fof2_map(30.0f, 45.0f, 0.0f, a.data(), 9.0f);
    const float at_360 = evaluate_fof2_map(30.0f, 45.0f, 360.0f, a.data(), 9.0f);
    EXPECT_NEAR(at_0, at_360, 1e-4f);
    EXPECT_GT(std::fabs(at_0 - evaluate_fof2_map(30.0f, 45.0f, 90.0f, a.data(), 9.0f)), 1e-2f);

    // At a geographic pole only longitude order 0 remains.
    for (const float latitude : {90.0f, -90.0f}) {
        SCOPED_TRACE(testing::Message() << "latitude " << latitude);
        const float reference = evaluate_fof2_map(70.0f, latitude, 0.0f, a.data(), 9.0f);
        for (const float longitude : {45.0f, 200.0f, 333.0f}) {
            EXPECT_NEAR(evaluate_fof2_map(70.0f, latitude, longitude, a.data(), 9.0f), reference, 1e-4f);
        }
    }
}

}  // namespace
}  // namespace tracekit
