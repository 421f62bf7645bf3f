// The E- and F1-layer models against their formulas in double, at their branches and limits.
#include "models/layer_models.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shown_digits.hpp"

namespace tracekit {
namespace {

constexpr double radians_per_degree = 0.017453292;

// foE from the published formula in double, with the latitude branch and the
// zenith exponent chosen by the caller, so a test can name the branch it expects.
double reference_foe(double flux, double zenith, double noon_zenith, double latitude, bool high_latitude,
                     double zenith_exponent) {
    const double c = std::cos(latitude * radians_per_degree);
    const double p = high_latitude ? 0.11 - 0.49 * c : 1.92 * c - 1.93;
    const double m = high_latitude ? 35.0 * c + 92.0 : 116.0 * c + 23.0;
    const double b = std::pow(std::cos(noon_zenith * radians_per_degree), p);
    const double chi = zenith - 3.0 * std::log(1.0 + std::exp((zenith - 89.98) / 3.0));
    const double e4 = (1.0 + 0.0094 * (flux - 66.0)) * b * m * std::pow(std::cos(chi * radians_per_degree), zenith_exponent);
    const double floor = std::pow(0.121 + 0.0015 * (flux - 60.0), 2.0);
    return std::pow(std::max(e4, floor), 0.25);
}

TEST(PredictFoe, LatitudeBranchesAndZenithExponent) {
    struct Case { float latitude; bool high_latitude; double zenith_exponent; };
    const Case cases[] = {
        {0.0f, false, 1.31}, {12.0f, false, 1.31}, {12.5f, false, 1.2}, {31.9f, false, 1.2},
        {32.0f, true, 1.2}, {60.0f, true, 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "latitude " << c.latitude);
        const FoePrediction prediction = predict_foe(145.45f, 35.0f, 20.0f, c.latitude);
        EXPECT_NEAR(prediction.foe, reference_foe(145.45, 35.0, 20.0, c.latitude, c.high_latitude, c.zenith_exponent),
                    1e-5);
        EXPECT_EQ(prediction.noon_zenith_angle, 20.0f);
    }
}

TEST(PredictFoe, NoonSunAtOrBelowHorizonIsRaisedTo89999) {
    for (const float noon : {90.0f, 103.46f}) {
        SCOPED_TRACE(testing::Message() << "noon zenith " << noon);
        const FoePrediction prediction = predict_foe(63.75f, 95.0f, noon, 80.0f);
        EXPECT_EQ(prediction.noon_zenith_angle, 89.999f);
        // Close to the horizon the cosines magnify the last digits of the constants.
        EXPECT_NEAR(prediction.foe, reference_foe(63.75, 95.0, double(89.999f), 80.0, true, 1.2), 3e-5);
    }
}

// At night the product falls below the floor and foE is its square root.
TEST(PredictFoe, NightFloor) {
    struct Case { float flux; float want; };
    for (const Case& c : {Case{63.75f, 0.35584f}, Case{244.95f, std::sqrt(0.121f + 0.0015f * 184.95f)}}) {
        SCOPED_TRACE(testing::Message() << "flux " << c.flux);
        for (const float zenith : {120.0f, 150.0f, 180.0f}) {
            EXPECT_EQ(shown(predict_foe(c.flux, zenith, 53.88f, 30.5f).foe, 5), shown(c.want, 5));
        }
    }
    // The floor is one step, rounded once when stored. With its base rounded
    // to single precision first, this flux (sunspot number 273.364) gave
    // 0.72449994, which the driver shows as 0.724 rather than 0.725.
    EXPECT_EQ(predict_foe(329.266815f, 150.0f, 53.88f, 30.5f).foe, 0.7245f);
}

TEST(PredictFof1, LimitingZenithAngle) {
    // With dip latitude 0 the limit is 49.84733 for R = 0 and 38.96113 for R = 100.
    struct Case { float sunspot, limit, overhead, exponent; };
    for (const Case& c : {Case{0.0f, 49.84733f, 4.35f, 0.093f}, Case{100.0f, 38.96113f, 5.348f, 0.123f}}) {
        SCOPED_TRACE(testing::Message() << "R " << c.sunspot);
        const double want = c.overhead * std::pow(std::cos(c.limit * radians_per_degree), double(c.exponent));
        EXPECT_NEAR(predict_fof1(0.0f, c.sunspot, c.limit), want, 1e-5);
        const float just_above = std::nextafter(c.limit, std::numeric_limits<float>::infinity());
        EXPECT_EQ(predict_fof1(0.0f, c.sunspot, just_above), 0.0f);
    }
}

TEST(PredictFof1, DipLatitudeAndActivity) {
    struct Case { float phi, sunspot, zenith; };
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {45.0f, 50.0f, 30.0f}, {70.0f, 200.0f, 60.0f}, {20.0f, -10.0f, 45.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "phi " << c.phi << " R " << c.sunspot << " chi " << c.zenith);
        const double phi = c.phi, r = c.sunspot;
        const double f0 = 4.35 + phi * (0.0058 - 0.00012 * phi);
        const double f100 = 5.348 + phi * (0.011 - 0.00023 * phi);
        const double n = 0.093 + phi * (0.0046 - 0.000054 * phi) + 0.0003 * r;
        const double want = (f0 + (f100 - f0) * r / 100.0) * std::pow(std::cos(c.zenith * radians_per_degree), n);
        EXPECT_NEAR(predict_fof1(c.phi, c.sunspot, c.zenith), want, 1e-5);
    }
}

// Near the dip pole at high activity the limit passes 90 degrees; a sun below the
// horizon then has no real F1 value and gives 0.
TEST(PredictFof1, SunBelowHorizonWithinLimit) {
    for (const float zenith : {90.5f, 92.0f, 95.0f}) {
        SCOPED_TRACE(testing::Message() << "chi " << zenith);
        const float fof1 = predict_fof1(90.0f, 400.0f, zenith);
        EXPECT_EQ(fof1, 0.0f);
    }
}

}  // namespace
}  // namespace tracekit
