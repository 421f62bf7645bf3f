// The F2-layer numerical map: foF2 from a month's coefficients at a place and time.
//
// Computes: the monthly median foF2 that a month's coefficient map describes,
// at a place and a Universal Time.
// Holds for: any place and time of day; the map is the month's and the blend
// of its two sets, for sunspot numbers 0 to 150, is the driver's.
// Exact to: each term of the series within 2e-6 of its value in double; a
// day's observed foF2 scatters about the median the map gives.
#pragma once

namespace tracekit {

// Dimensions of the foF2 map.
constexpr int fof2_harmonic_count = 6;
constexpr int fof2_order_count = 9;
constexpr int fof2_power_table[fof2_order_count] = {11, 11, 8, 4, 1, 0, 0, 0, 0};
constexpr int fof2_function_count = 76;
constexpr int fof2_stride = 2 * fof2_harmonic_count + 1;
constexpr int fof2_set_size = fof2_function_count * fof2_stride;

// Capacity of the evaluator's work space.
constexpr int map_max_harmonics = 12;
constexpr int map_max_functions = 100;
constexpr int map_max_power = 12;

// Evaluates a numerical map of general dimensions.
//
//   modified_dip     in  degrees
//   latitude         in  degrees, geographic, north positive
//   longitude        in  degrees, geographic east
//   universal_time   in  decimal hours
//   harmonic_count   in  harmonics of the time series, at most map_max_harmonics
//   power_table      in  for each longitude order, the highest power of
//                        sin(modified dip) used with it
//   order_count      in  entries of power_table
//   function_count   in  geographic functions, at most map_max_functions; must match
//                        power_table (1 + table[0] + 2 * sum of (table[l] + 1), l >= 1)
//   stride           in  coefficients per function in the array, at least
//                        2 * harmonic_count + 1
//   set_size         in  coefficients of the set; only these are read
//   coefficients     in  term t of function k (from 1) at (k - 1) * stride + t: the
//                        constant, then sin(jT) and cos(jT) for j = 1, 2, ...
//
// Returns the map value. Dimensions are not checked against each other; ones
// beyond the work space are cut to it, functions past function_count and
// coefficients past set_size count as 0, so no access leaves the arrays.
float evaluate_numerical_map(float modified_dip, float latitude, float longitude, float universal_time,
                             int harmonic_count, const int* power_table, int order_count, int function_count,
                             int stride, int set_size, const float* coefficients);

// Evaluates the foF2 map.
//
//   modified_dip     in  degrees
//   latitude         in  degrees, geographic, north positive
//   longitude        in  degrees, geographic east
//   coefficients     in  the blended set, fof2_set_size values
//   universal_time   in  decimal hours
//
// Returns foF2 in MHz.
float evaluate_fof2_map(float modified_dip, float latitude, float longitude, const float* coefficients,
                        float universal_time);

}  // namespace tracekit
