// Solar geometry: the sun's zenith angle, sunrise and sunset from series in the day of the year.
//
// Computes: the sun's zenith angle at a local time and place, and the local
// times of sunrise and sunset, from the declination and the equation of time
// of fixed series in the day of the year.
// Holds for: any latitude, longitude and day; the series knows no year, so
// every year repeats the same sun and the leap-year cycle shows in it.
// Exact to: the declination within about 1 degree and the equation of time
// within about 1 minute of an almanac's sun for the years 1950 to 2050, over
// every day, hour and longitude (the local time is wrapped to 0..24 hours on
// the observation's day, which may shift the series' day by one); enough
// for the layer models, not for astronomy.
#pragma once

#include <cstdint>

namespace tracekit {

// Sunrise and sunset value when the sun stays above the horizon all day.
constexpr float sun_never_sets = 99.0f;
// Sunrise and sunset value when the sun stays below the horizon all day.
constexpr float sun_never_rises = -99.0f;

// Finds the sun's zenith angle at a local time and the day's sunrise and sunset.
//
//   day_of_year    in   1 for 1 January
//   local_time     in   hours of local mean solar time, normally 0 to 24
//   latitude       in   degrees, north positive
//   longitude      in   degrees east, normally 0 to 360; it shifts the day count
//   zenith_angle   out  degrees, 0 to 180, of the sun's centre without refraction
//   sunrise        out  local mean time in hours, 0 to 24, or sun_never_sets /
//                       sun_never_rises
//   sunset         out  as sunrise; the two are always a pair of times or the
//                       same marker
//
// Sunrise and sunset are taken at a zenith angle of 90.83 degrees.
void compute_solar_geometry(std::int16_t day_of_year, float local_time, float latitude,
                            float longitude, float& zenith_angle, float& sunrise, float& sunset);

// The zenith angle of compute_solar_geometry alone, degrees, without the
// day's sunrise and sunset.
float solar_zenith_angle(std::int16_t day_of_year, float local_time, float latitude, float longitude);

}  // namespace tracekit
