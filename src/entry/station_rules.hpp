// The rules of the station's name and constants, and the reference values
// shown before the gyrofrequency and dip are typed.
#pragma once

#include <array>
#include <string>

#include "entry/refusal.hpp"
#include "formats/trace_records.hpp"

namespace tracekit {

// The station constants in the order they are asked for.
enum class StationField { latitude, longitude, gyrofrequency, dip_angle, sunspot_number };

// Checks one typed station constant against its range.
//
//   field  in  which constant
//   value  in  as typed: degrees for latitude (north), longitude (east) and
//              dip angle, MHz for the gyrofrequency, the sunspot number bare
//
// Returns the refusal: latitude magnitude above 90; longitude below 0 or
// above 359.999; gyrofrequency 0 or below, or above 2.5 (two messages); dip
// magnitude 90 or more; sunspot number below 0 or above 250.
Refusal refuse_station_value(StationField field, float value);

// Checks a typed station name (its 120 characters): a carriage return in it
// would end the station line of a PRX record early.
Refusal refuse_station_name(const std::string& station_name);

// A station constant with the field that names it.
struct StationValue {
    StationField field;
    float value;
};

// The five constants of a station, in the order they are asked for.
std::array<StationValue, 5> station_constant_values(const StationConstants& station);

// True when all five constants pass refuse_station_value.
bool station_constants_accepted(const StationConstants& station);

// What a station constant outside its range is told by: "the sunspot number
// 260.000 lies outside what the dialogue takes (0 to 250)".
//
//   field  in  the constant refused by refuse_station_value
//   value  in  its value, shown to 0.001
std::string describe_refused_station_value(StationField field, float value);

// describe_refused_station_value of the first of the five constants that
// refuse_station_value refuses, in the order they are asked for; empty when
// all are accepted.
std::string describe_refused_station_constants(const StationConstants& station);

// The model values shown for reference once the latitude and longitude are
// accepted. Each is rounded to 0.001; none is kept in the station constants.
struct StationReference {
    float geomagnetic_latitude = 0.0f;   // degrees
    float geomagnetic_longitude = 0.0f;  // degrees east
    float modified_dip = 0.0f;           // degrees
    float gyrofrequency = 0.0f;          // MHz, from the total field at 300 km
    float dip_angle = 0.0f;              // degrees
};

// Computes the reference values of a station.
//
//   latitude   in  degrees north
//   longitude  in  degrees east
StationReference compute_station_reference(float latitude, float longitude);

}  // namespace tracekit
