// Centred-dipole geomagnetic coordinates of a geographic position.
//
// Computes: the latitude and longitude of a place on the sphere whose pole
// is the fixed dipole pole at 78.6 N, 290.2 E.
// Holds for: any position; no date enters, so the pole is that of no epoch
// in particular, and the real field's coordinates differ from a dipole's.
// Exact to: the rotation itself to single precision, except that the
// longitude at a geographic pole is only near its meridian (about 0.07
// degree), the inverse cosine magnifying the rounding of the stored latitude.
#pragma once

namespace tracekit {

// Converts a geographic position into geomagnetic latitude and longitude of the
// fixed dipole whose northern pole lies at 78.6 N, 290.2 E.
//
//   geographic_longitude   in   degrees east, any value
//   geographic_latitude    in   degrees, north positive
//   geomagnetic_longitude  out  degrees, 0 to 360, counted from the meridian
//                               through the geographic south pole
//   geomagnetic_latitude   out  degrees, -90 to 90
//
// At the dipole pole itself the longitude is arbitrary within its range.
void convert_geomagnetic(float geographic_longitude, float geographic_latitude,
                         float& geomagnetic_longitude, float& geomagnetic_latitude);

}  // namespace tracekit
