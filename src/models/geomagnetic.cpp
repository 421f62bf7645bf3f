// Centred-dipole geomagnetic coordinates: the rotation onto the dipole's pole.
#include "models/geomagnetic.hpp"

#include <cmath>

#include "models/angles.hpp"

namespace tracekit {

namespace {

// Turns a geographic position into dipole coordinates by spherical trigonometry. The geomagnetic
// latitude comes first, because its cosine divides both the sine and the cosine of the geomagnetic
// longitude; the inverse cosine then gives the longitude within a half-turn and the sign of the
// sine picks the half. For example, the equator at 290.2 E comes out at latitude 11.4, longitude
// 0.
constexpr float pole_colatitude = 11.4f;          // degrees
constexpr float pole_longitude_offset = 69.8f;    // degrees, 360 minus the pole's east longitude
constexpr float full_turn = 360.0f;               // degrees

}  // namespace

void convert_geomagnetic(float geographic_longitude, float geographic_latitude,
                         float& geomagnetic_longitude, float& geomagnetic_latitude) {
    const float pole_cosine = static_cast<float>(std::cos(double(pole_colatitude) * double(degree_to_radian)));
    const float pole_sine = static_cast<float>(std::sin(double(pole_colatitude) * double(degree_to_radian)));

    // Needs no reduction to one turn, as only its sine and cosine are used: 290.2 E gives 360,
    // which acts as 0.
    const float from_pole_meridian =
        static_cast<float>(double(geographic_longitude) + double(pole_longitude_offset));
    const float latitude = static_cast<float>(double(geographic_latitude) * double(degree_to_radian));
    const float longitude = static_cast<float>(double(from_pole_meridian) * double(degree_to_radian));
    const double cos_latitude = std::cos(double(latitude));
    const double sin_latitude = std::sin(double(latitude));
    const double cos_longitude = std::cos(double(longitude));
    const double sin_longitude = std::sin(double(longitude));

    // At the dipole pole this is sin^2 + cos^2 of the colatitude, which rounding can lift above 1,
    // where asin gives NaN.
    const float latitude_sine = static_cast<float>(
        clamp_unit(cos_latitude * cos_longitude * double(pole_sine) + sin_latitude * double(pole_cosine)));
    const float magnetic_latitude = static_cast<float>(std::asin(double(latitude_sine)));
    const double cos_magnetic_latitude = std::cos(double(magnetic_latitude));

    // Only the sign of the sine matters: it picks the half-turn of the longitude.
    const float longitude_sine = static_cast<float>(cos_latitude * sin_longitude / cos_magnetic_latitude);
    // Near the dipole pole the divisor is tiny and magnifies rounding, so the quotient can leave
    // -1 to 1.
    const float longitude_cosine = static_cast<float>(clamp_unit(
        (cos_latitude * cos_longitude * double(pole_cosine) - sin_latitude * double(pole_sine)) /
        cos_magnetic_latitude));
    float magnetic_longitude = static_cast<float>(std::acos(double(longitude_cosine)));
    // acos covers 0 to 180 degrees only: 60 with a negative sine becomes 300. A sine of zero keeps
    // 0 or 180.
    if (longitude_sine < 0.0f) {
        magnetic_longitude =
            static_cast<float>(double(full_turn) * double(degree_to_radian) - double(magnetic_longitude));
    }

    geomagnetic_latitude = static_cast<float>(double(magnetic_latitude) / double(degree_to_radian));
    geomagnetic_longitude = static_cast<float>(double(magnetic_longitude) / double(degree_to_radian));
}

}  // namespace tracekit
