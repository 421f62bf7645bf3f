// Grid snapping: points on a fresh ionogram, every grid tried, steps only lowered.
#include "checks/grid_snapping.hpp"

#include "formats/number_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace tracekit {
namespace {

// The grid value k * step, formed in double from the single-precision step and
// rounded once: the representation the snapping itself produces.
float grid_value(int k, float step) { return static_cast<float>(k * static_cast<double>(step)); }

TEST(GridSnapping, PointsOnFreshIonogram) {
    struct Case {
        float frequency, height;
        int want_multiple; float want_grid;  // expected frequency = want_multiple * want_grid
        const char* want_text;               // expected frequency in F9.3
        float want_height, want_frequency_step, want_height_step;
    };
    const float c1 = coarse_frequency_step, c2 = medium_frequency_step, c4 = fine_frequency_step;
    const Case cases[] = {
        {1.371f, 95.5f, 55, c4, "    1.375", 96.0f, c4, 1.0f},
        {0.3f, 100.2f, 3, c1, "     .300", 100.0f, c1, 1.0f},
        {2.95f, 130.0f, 59, c2, "    2.950", 130.0f, c2, 1.0f},
        {4.23f, 200.5f, 169, c4, "    4.225", 201.0f, c4, 1.0f},
        {4.26f, 200.49f, 85, c2, "    4.250", 200.0f, c2, 1.0f},
        {5.012f, 250.5f, 50, c1, "    5.000", 251.0f, c1, 1.0f},
        {0.0125f, 10.0f, 0, c1, "     .000", 10.0f, c1, 1.0f},
        {99.0f, 0.0f, 990, c1, "   99.000", 0.0f, c1, 99.0f},
        {1.5f, -3.0f, 15, c1, "    1.500", -3.0f, c1, 99.0f},
        {1.3875f, 0.0f, 14, c1, "    1.400", 0.0f, c1, 99.0f},
        {7.7625f, 0.0f, 155, c2, "    7.750", 0.0f, c2, 99.0f},
        {1.4f, 0.0f, 14, c1, "    1.400", 0.0f, c1, 99.0f},
        {1.45f, 0.0f, 29, c2, "    1.450", 0.0f, c2, 99.0f},
        {1.425f, 0.0f, 57, c4, "    1.425", 0.0f, c4, 99.0f},
        // Exact midpoints: the single-precision steps lie a little above their
        // decimals, so the grid points below are nearer in double arithmetic
        // (single-precision arithmetic would pick 0.2 and 2.0).
        {0.1875f, 0.0f, 7, c4, "     .175", 0.0f, c4, 99.0f},
        {2.0125f, 0.0f, 81, c4, "    2.025", 0.0f, c4, 99.0f},
        {0.01f, 0.4f, 0, c1, "     .000", 0.0f, c1, 1.0f},
        {0.02f, 0.6f, 1, c4, "     .025", 1.0f, c4, 1.0f},
    };
    for (const Case& c : cases) {
        float frequency = c.frequency;
        float height = c.height;
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        snap_trace_point(frequency, height, frequency_step, height_step);
        SCOPED_TRACE(testing::Message() << "input " << c.frequency << ", " << c.height);
        EXPECT_EQ(frequency, grid_value(c.want_multiple, c.want_grid));
        EXPECT_EQ(format_fixed(frequency, 9, 3), c.want_text);
        EXPECT_EQ(height, c.want_height);
        EXPECT_EQ(frequency_step, c.want_frequency_step);
        EXPECT_EQ(height_step, c.want_height_step);
    }
}

// Snapping by trying every grid in turn: for each step, in the order given
// (0.1, 0.05, 0.025 for a frequency, 1 for a height), the candidates
// (m + 1) * s, m * s and (m - 1) * s with m = v / s truncated, each taken when
// strictly nearer than the best so far (9999 at first), all in double.
void snap_trying_every_grid(float& value_in_out, float& step_in_out, std::initializer_list<float> steps) {
    const double v = value_in_out;
    double best = 9999.0;
    double value = 0.0;
    float step = 0.0f;
    for (const float single_step : steps) {
        const double s = single_step;
        const double m = std::trunc(v / s);
        for (const double g : {(m + 1.0) * s, m * s, (m - 1.0) * s}) {
            const double d = std::fabs(v - g);
            if (d < best) {
                best = d;
                value = g;
                step = single_step;
            }
        }
    }
    value_in_out = static_cast<float>(std::min(value, double(std::numeric_limits<float>::max())));
    if (step_in_out > step) step_in_out = step;
}

// The snapped frequency and height and their steps are those of trying every
// grid in turn: at every value of three decimals up to 100 MHz, at the floats
// nearest to every grid point and halfway point up to 30 MHz and to 1e6 MHz,
// and at random floats of every magnitude. (Every positive float was checked this way
// once, outside the suite.)
TEST(GridSnapping, ValuesAsTryingEveryGridGivesThem) {
    std::vector<float> inputs;
    for (int k = 1; k <= 100000; ++k) inputs.push_back(static_cast<float>(k / 1000.0));
    for (int half_steps = 1; half_steps <= 2400; ++half_steps) {
        float around = static_cast<float>(half_steps * (double(fine_frequency_step) / 2.0));
        for (int n = 0; n < 64; ++n) around = std::nextafter(around, 0.0f);
        for (int n = 0; n < 128; ++n, around = std::nextafter(around, 1e9f)) inputs.push_back(around);
    }
    // Where the frequency snapping changes its way of computing, and beyond.
    for (const float edge : {1.0e6f, 16777216.0f}) {
        float around = edge;
        for (int n = 0; n < 64; ++n) around = std::nextafter(around, 0.0f);
        for (int n = 0; n < 128; ++n, around = std::nextafter(around, 1e30f)) inputs.push_back(around);
    }
    std::mt19937 bits(20261222);
    for (int n = 0; n < 200000; ++n) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits() & 0x7fffffffu));
        if (value > 0.0f && std::isfinite(value)) inputs.push_back(value);
    }
    // A point snapped on a fresh ionogram: its values and the steps after.
    struct Snapped {
        float value = 0.0f;
        float step = unset_grid_step;
    };
    const auto snapped = [](float frequency, float height) {
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        snap_trace_point(frequency, height, frequency_step, height_step);
        return std::pair{Snapped{frequency, frequency_step}, Snapped{height, height_step}};
    };
    const auto trying_every_grid = [](float value, std::initializer_list<float> steps) {
        Snapped result{value};
        snap_trying_every_grid(result.value, result.step, steps);
        return result;
    };
    const auto same = [](const Snapped& a, const Snapped& b) {
        return std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value) && a.step == b.step;
    };
    int differing = 0;
    for (const float input : inputs) {
        // The input as a frequency, and as the height of a point at 1 MHz.
        const Snapped frequency = snapped(input, 0.0f).first;
        const Snapped height = snapped(1.0f, input).second;
        const Snapped tried =
            trying_every_grid(input, {coarse_frequency_step, medium_frequency_step, fine_frequency_step});
        const Snapped tried_height = trying_every_grid(input, {height_grid_step});
        if ((!same(frequency, tried) || !same(height, tried_height)) && ++differing <= 5) {
            ADD_FAILURE() << "input " << std::hexfloat << input << ": " << frequency.value << " step "
                          << frequency.step << ", height " << height.value << "; trying every grid gives "
                          << tried.value << " step " << tried.step << ", height " << tried_height.value;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << inputs.size() << " inputs";
}

TEST(GridSnapping, FrequencyNotAboveZeroChangesNothing) {
    const float frequencies[] = {0.0f, -0.0f, -1.0f, -0.03f};
    for (const float f : frequencies) {
        float frequency = f;
        float height = 120.0f;
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        snap_trace_point(frequency, height, frequency_step, height_step);
        EXPECT_EQ(frequency, f);
        EXPECT_EQ(height, 120.0f) << f;
        EXPECT_EQ(frequency_step, unset_grid_step) << f;
        EXPECT_EQ(height_step, unset_grid_step) << f;
    }
}

TEST(GridSnapping, StepsAreLoweredNeverRaised) {
    float frequency_step = unset_grid_step;
    float height_step = unset_grid_step;
    struct Step { float frequency, height, want_frequency_step, want_height_step; };
    const Step sequence[] = {
        {2.0f, 0.0f, coarse_frequency_step, 99.0f},   // foF1-style call: no height step yet
        {1.371f, 95.5f, fine_frequency_step, 1.0f},
        {2.0f, 110.0f, fine_frequency_step, 1.0f},    // coarser grid point: step stays 0.025
        {2.95f, 0.0f, fine_frequency_step, 1.0f},
        {0.0f, 120.0f, fine_frequency_step, 1.0f},
    };
    for (const Step& s : sequence) {
        float frequency = s.frequency;
        float height = s.height;
        snap_trace_point(frequency, height, frequency_step, height_step);
        EXPECT_EQ(frequency_step, s.want_frequency_step) << s.frequency;
        EXPECT_EQ(height_step, s.want_height_step) << s.frequency;
    }
}

TEST(GridSnapping, HugeValuesStayOnTheirGridPoint) {
    // Every float this large is a whole number and so already a grid point.
    const float huge[] = {3e38f, std::numeric_limits<float>::max(), 16777216.0f};
    for (const float value : huge) {
        float frequency = value;
        float height = value;
        float frequency_step = unset_grid_step;
        float height_step = unset_grid_step;
        snap_trace_point(frequency, height, frequency_step, height_step);
        EXPECT_EQ(frequency, value);
        EXPECT_EQ(height, value);
        EXPECT_EQ(height_step, 1.0f);
    }
}

}  // namespace
}  // namespace tracekit
