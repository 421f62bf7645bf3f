// Centred-dipole geomagnetic coordinates of a geographic position.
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
