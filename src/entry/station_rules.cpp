// The station constants' ranges and messages, the station name rule and the
// reference values of a station.
#include "entry/station_rules.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "checks/rounding.hpp"
#include "conversion/prx_record.hpp"
#include "formats/number_layout.hpp"
#include "models/geomagnetic.hpp"
#include "models/main_field.hpp"

namespace tracekit {

namespace {

// Decides which station constants and names are accepted, and computes the model values shown
// beside them. The limits below are read by refuse_station_value alone, and the describing and
// accepting functions go back to it, so a changed limit reaches them all except for the range
// texts in describe_refused_station_value, which are written out separately. No state is kept
// between calls.
constexpr float latitude_limit = 90.0f;        // degrees, magnitude
constexpr float lowest_longitude = 0.0f;       // degrees east
constexpr float highest_longitude = 359.999f;
constexpr float highest_gyrofrequency = 2.5f;  // MHz
constexpr float dip_limit = 90.0f;             // degrees, magnitude, itself refused
constexpr float highest_sunspot_number = 250.0f;
constexpr float kilohertz_per_gauss = 2840.0f;  // electron gyrofrequency per unit of field
constexpr float kilohertz_per_megahertz = 1000.0f;

}  // namespace

// Each range is written as the test of an accepted value, so that a value
// that is no number is refused.
Refusal refuse_station_value(StationField field, float value) {
    switch (field) {
    case StationField::latitude:
        if (!(std::fabs(value) <= latitude_limit)) {
            return refuse("    ERROR: /Latitude/ should be no larger than 90.0!");
        }
        return std::nullopt;
    case StationField::longitude:
        // West longitudes have to be given as east ones: -75 is refused, 285 accepted. 360 is
        // refused too, as 0 already names that meridian.
        if (!(value >= lowest_longitude && value <= highest_longitude)) {
            return refuse("   ERROR: The input is not an EAST LONGITUDE!");
        }
        return std::nullopt;
    case StationField::gyrofrequency:
        // A value that is no number fails this first test, so it gets this message and not the one
        // for a value that is too large.
        if (!(value > 0.0f)) return refuse("    ERROR: fH<=0.0 is not allowed!");
        if (!(value <= highest_gyrofrequency)) return refuse("    ERROR: fH is too large!");
        return std::nullopt;
    case StationField::dip_angle:
        if (!(std::fabs(value) < dip_limit)) return refuse("    ERROR: /DIP/ should be smaller than 90.0!");
        return std::nullopt;
    case StationField::sunspot_number:
        if (!(value >= 0.0f && value <= highest_sunspot_number)) {
            return refuse("    ERROR: The input value is not valid!");
        }
        return std::nullopt;
    }
    return std::nullopt;
}

Refusal refuse_station_name(const std::string& station_name) {
    if (station_line_fits_record(station_name)) return std::nullopt;
    return refuse(" ERROR: A PRX record cannot hold a carriage return in the station name!");
}

// The order decides which fault describe_refused_station_constants reports when several values are
// out of range.
std::array<StationValue, 5> station_constant_values(const StationConstants& station) {
    return {{{StationField::latitude, station.latitude},
             {StationField::longitude, station.longitude},
             {StationField::gyrofrequency, station.gyrofrequency},
             {StationField::dip_angle, station.dip_angle},
             {StationField::sunspot_number, station.sunspot_number}}};
}

bool station_constants_accepted(const StationConstants& station) {
    // An empty text can stand for acceptance because every description starts with "the ".
    return describe_refused_station_constants(station).empty();
}

std::string describe_refused_station_value(StationField field, float value) {
    struct Described {
        const char* name;
        const char* range;
    };
    // Indexed by the number of the StationField enumerator, so the rows must stay in the enum's
    // order.
    static constexpr Described described[] = {
        {"latitude", "-90 to 90"},
        {"longitude", "0 to 359.999 degrees east"},
        {"gyrofrequency", "above 0 and at most 2.5 MHz"},
        {"dip angle", "of a magnitude below 90"},
        {"sunspot number", "0 to 250"},
    };
    const Described& d = described[static_cast<std::size_t>(field)];
    // Shown to 0.001, as the values are written, unless that shows a value
    // the range holds (2.5001 as 2.500): then with every digit it has.
    std::string shown = format_decimal(value, 3);
    // The shown text is read back and tested again. Latitude 90.0001 shows as 90.000, which would
    // be accepted, so it becomes 90.0001; sunspot number 260 shows as 260.000, is still refused
    // and stays so.
    if (!refuse_station_value(field, std::strtof(shown.c_str(), nullptr))) {
        char digits[32];
        // std::to_chars writes no terminating zero, so the end pointer it returns sets the length.
        shown.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    return std::string("the ") + d.name + " " + shown + " lies outside what the dialogue takes (" + d.range + ")";
}

std::string describe_refused_station_constants(const StationConstants& station) {
    for (const auto& [field, value] : station_constant_values(station)) {
        if (refuse_station_value(field, value)) return describe_refused_station_value(field, value);
    }
    return {};
}

StationReference compute_station_reference(float latitude, float longitude) {
    float geomagnetic_longitude = 0.0f;
    float geomagnetic_latitude = 0.0f;
    // Longitude comes first here but latitude first in compute_main_field; all are floats, so a
    // swap would still compile.
    convert_geomagnetic(longitude, latitude, geomagnetic_longitude, geomagnetic_latitude);
    float total_field = 0.0f;
    float dip = 0.0f;
    float modified_dip = 0.0f;
    compute_main_field(latitude, longitude, ionospheric_field_height, total_field, dip, modified_dip);
    StationReference reference;
    reference.geomagnetic_latitude = round_to_thousandth(geomagnetic_latitude);
    reference.geomagnetic_longitude = round_to_thousandth(geomagnetic_longitude);
    reference.dip_angle = round_to_thousandth(dip);
    reference.modified_dip = round_to_thousandth(modified_dip);
    // Rounding to whole kilohertz before dividing gives MHz to 0.001: a field of 0.45 makes 1278
    // kHz, so 1.278. The product is taken in double, so it is not rounded to float before
    // std::round sees it.
    reference.gyrofrequency = static_cast<float>(
        std::round(static_cast<double>(total_field) * static_cast<double>(kilohertz_per_gauss)) /
        static_cast<double>(kilohertz_per_megahertz));
    return reference;
}

}  // namespace tracekit
