// Angles for the geophysical models: degrees to radians, and the guard of asin and acos.
#pragma once

namespace tracekit {

// pi/180 in single precision: degrees are multiplied by it, radians divided by it.
constexpr float degree_to_radian = 0.017453292f;

// Returns value, or +1 / -1 with its sign when its magnitude is above 1, so that
// rounding error cannot push an inverse sine or cosine out of its domain.
//
//   value   any real; a NaN is returned unchanged
constexpr double clamp_unit(double value) {
    if (value > 1.0) return 1.0;
    if (value < -1.0) return -1.0;
    return value;
}

}  // namespace tracekit
