// Rounding of frequencies and reference values to 0.001.
#pragma once

#include <cmath>

namespace tracekit {

// Rounds value to three decimals: multiply by 1000, round to the nearest whole
// number with halves away from zero, divide by 1000. The product and the
// quotient are formed in double from the single-precision value; only the
// result is stored in single precision, so 3.0005f (just below 3.0005) gives 3.0.
inline float round_to_thousandth(float value) {
    return static_cast<float>(std::round(static_cast<double>(value) * 1000.0) / 1000.0);
}

}  // namespace tracekit
