// Rounding to 0.001: halves away from zero, from the exact single-precision value.
#include "checks/rounding.hpp"

#include <gtest/gtest.h>

namespace tracekit {
namespace {

TEST(Rounding, ThousandthsHalvesAwayFromZero) {
    struct Case { float value, want; };
    const Case cases[] = {
        {1.0625f, 1.063f},    // an exact half, rounded up although 2 is even
        {-1.0625f, -1.063f},  // and away from zero below it
        {2.0635f, 2.063f},    // single-precision 2.0635 lies just below the half
        {3.0005f, 3.0f},      // as does 3.0005
        {0.2996f, 0.3f},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(round_to_thousandth(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace tracekit
