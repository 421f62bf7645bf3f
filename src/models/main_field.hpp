// Spherical-harmonic model of the Earth's main magnetic field, degree and order 11.
//
// Computes: the strength, the dip and the modified dip of the main field at
// a geodetic position and height, from a fixed table of coefficients.
// Holds for: any latitude and longitude at heights above the ground (the
// series describes the field outside the Earth); no date enters, so the
// field is the table's own and drifts from the present one with the years.
// Exact to: the table's field to single precision in each step; the modified
// dip at a geographic pole is 90 degrees within 0.01 degree.
#pragma once

#include <array>

namespace tracekit {

// Height at which the field is taken for the ionosphere: the station's
// reference gyrofrequency and dip, and the dip of the predictions, km.
constexpr float ionospheric_field_height = 300.0f;

// Highest degree of the expansion.
constexpr int main_field_degree = 11;
constexpr int main_field_coefficient_count = (main_field_degree + 1) * (main_field_degree + 1);

// The model's coefficients, scaled for the Cartesian recursion so that the field
// comes out in gauss. Entry n*n (counted from 0) is degree n, order 0; entries
// n*n + 2m - 1 and n*n + 2m go with cos(m lon) and sin(m lon).
extern const std::array<float, main_field_coefficient_count> main_field_coefficients;

// Evaluates the main field at a geodetic position.
//
//   latitude       in   degrees, geodetic, north positive
//   longitude      in   degrees east, any value
//   height         in   km above the ellipsoid
//   total_field    out  gauss, strength of the field vector
//   dip            out  degrees, -90 to 90, positive where the field points downward
//   modified_dip   out  degrees, -90 to 90, the angle whose tangent is the dip in
//                       radians over the square root of cos(latitude)
void compute_main_field(float latitude, float longitude, float height, float& total_field,
                        float& dip, float& modified_dip);

}  // namespace tracekit
