// The closed-form predictions of the E- and F1-layer critical frequencies.
//
// Computes: the climatological foE and foF1 of a place and time from the
// solar zenith angle, the latitude (geographic for foE, dip latitude for
// foF1) and the solar activity; empirical fits, not a physical model.
// Holds for: absolute latitudes 0 to 90 degrees, any zenith angle (foE levels
// off at night to a floor set by the solar flux; foF1 is 0.0 beyond the
// limiting angle) and the sunspot numbers of solar cycles, about 0 to 250.
// Exact to: each formula's value in double within about 3e-5 MHz, every
// named step being stored in single precision; how near a day's observed
// critical frequency comes is the fit's own matter, not this code's.
#pragma once

namespace tracekit {

// The E-layer prediction and the noon zenith angle it was made with.
struct FoePrediction {
    float foe;                // MHz; never below the night-time floor set by the solar flux
    float noon_zenith_angle;  // degrees, as given, or 89.999 when it was 90 or more
};

// Predicts the E-layer critical frequency.
//
//   solar_flux          in  solar flux index, from the sunspot number
//   zenith_angle        in  degrees, the sun's zenith angle at the observation
//   noon_zenith_angle   in  degrees, the zenith angle at local noon of the same
//                           day; lowered to 89.999 when 90 or more
//   abs_latitude        in  degrees, absolute geographic latitude, 0 to 90
//
// Returns foE in MHz with the noon zenith angle used.
FoePrediction predict_foe(float solar_flux, float zenith_angle, float noon_zenith_angle, float abs_latitude);

// Predicts the F1-layer critical frequency.
//
//   abs_dip_latitude   in  degrees, absolute dip latitude, 0 to 90
//   sunspot_number     in  12-month smoothed sunspot number, not limited
//   zenith_angle       in  degrees, the sun's zenith angle at the observation
//
// Returns foF1 in MHz, or 0.0 when the sun is too low for an F1 layer. It also
// returns 0.0 when the sun is below the horizon but still within the limiting
// angle (near the dip poles at high activity), where the formula has no real value.
float predict_fof1(float abs_dip_latitude, float sunspot_number, float zenith_angle);

}  // namespace tracekit
