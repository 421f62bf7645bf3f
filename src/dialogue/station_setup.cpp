#include "dialogue/station_setup.hpp"

#include <cmath>
#include <initializer_list>
#include <string>

#include "checks/rounding.hpp"
#include "conversion/prx_record.hpp"
#include "dialogue/ionogram_entry.hpp"
#include "dialogue/layer_trace_entry.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"
#include "models/geomagnetic.hpp"
#include "models/main_field.hpp"

namespace tracekit {

namespace {

constexpr float latitude_limit = 90.0f;        // degrees, magnitude
constexpr float lowest_longitude = 0.0f;       // degrees east
constexpr float highest_longitude = 359.999f;
constexpr float highest_gyrofrequency = 2.5f;  // MHz
constexpr float dip_limit = 90.0f;             // degrees, magnitude, itself refused
constexpr float highest_sunspot_number = 250.0f;
constexpr float kilohertz_per_gauss = 2840.0f;  // electron gyrofrequency per unit of field
constexpr float kilohertz_per_megahertz = 1000.0f;

constexpr const char* name_prompt = "                     INPUT STATION NAME= ";
constexpr const char* latitude_prompt = "   Geographic Latitude(-90.0 ^ 90.0 Deg.)= ";
constexpr const char* longitude_prompt = " Geographic Longitude(0.0 ^ 359.999 Deg.)= ";
constexpr const char* gyrofrequency_prompt = "                    GYRO FREQUENCY(MHz)= ";
constexpr const char* dip_prompt = "                     DIP ANGLE(Degrees)= ";
constexpr const char* sunspot_prompt = " INPUT 12-MONTH SMOOTHED SUNSPOT NUMBER= ";

// The ranges of the station constants, each tested the way its question tests it.
bool latitude_accepted(float latitude) { return std::fabs(latitude) <= latitude_limit; }
bool longitude_accepted(float longitude) { return longitude >= lowest_longitude && longitude <= highest_longitude; }
bool gyrofrequency_accepted(float gyrofrequency) {
    return gyrofrequency > 0.0f && gyrofrequency <= highest_gyrofrequency;
}
bool dip_angle_accepted(float dip_angle) { return std::fabs(dip_angle) < dip_limit; }
bool sunspot_number_accepted(float sunspot_number) {
    return sunspot_number >= 0.0f && sunspot_number <= highest_sunspot_number;
}

// Asks a one-number question until the answer is in range.
//
//   before    records shown before each asking (after a refusal too); may be empty
//   prompt    the question, as stored
//   accepted  the range test of the answer
//   refusal   shown for an answer out of range
//
// Returns the accepted answer. Throws EndOfInputError at the end of the input.
float ask_station_constant(Console& console, std::initializer_list<const char*> before, const char* prompt,
                           bool (*accepted)(float), const char* refusal) {
    for (;;) {
        for (const char* record : before) write_record(console, record);
        write_prompt(console, prompt);
        float value = 0.0f;
        if (!read_reals_or_refuse(console, 1, &value, prompt)) continue;
        if (accepted(value)) return value;
        write_record(console, refusal);
    }
}

// Returns the latitude (degrees) once it is a number of magnitude at most 90.
float ask_latitude(Console& console) {
    return ask_station_constant(console, {}, latitude_prompt, latitude_accepted,
                                "    ERROR: /Latitude/ should be no larger than 90.0!");
}

// Returns the east longitude (degrees) once it lies from 0 to 359.999.
float ask_longitude(Console& console) {
    return ask_station_constant(console, {}, longitude_prompt, longitude_accepted,
                                "   ERROR: The input is not an EAST LONGITUDE!");
}

}  // namespace

void show_reference_values(Console& console, float latitude, float longitude) {
    float geomagnetic_longitude = 0.0f;
    float geomagnetic_latitude = 0.0f;
    convert_geomagnetic(longitude, latitude, geomagnetic_longitude, geomagnetic_latitude);
    float total_field = 0.0f;
    float dip = 0.0f;
    float modified_dip = 0.0f;
    compute_main_field(latitude, longitude, ionospheric_field_height, total_field, dip, modified_dip);
    const float shown_geomagnetic_latitude = round_to_thousandth(geomagnetic_latitude);
    const float shown_geomagnetic_longitude = round_to_thousandth(geomagnetic_longitude);
    const float shown_dip = round_to_thousandth(dip);
    const float shown_modified_dip = round_to_thousandth(modified_dip);
    const float gyrofrequency = static_cast<float>(
        std::round(static_cast<double>(total_field) * static_cast<double>(kilohertz_per_gauss)) /
        static_cast<double>(kilohertz_per_megahertz));

    write_empty_line(console);
    write_record(console, " THE STATION CONSTANTS FOR YOUR SPECIFIED LOCATION ARE ");
    write_record(console, " CALCULATED AS FOLLOWING FOR YOUR REFFERENCE:");
    write_record(console, "    * GMlat, GMlong =" + format_fixed(shown_geomagnetic_latitude, 8, 2) +
                              format_fixed(shown_geomagnetic_longitude, 8, 2) + " (Deg.) *");
    write_record(console, "    *  MODIFIED DIP =" + format_fixed(shown_modified_dip, 8, 2) + " (Deg.)         *");
    write_record(console, "    *GYRO FREQUENCY =" + format_fixed(gyrofrequency, 8, 3) + " (MHz)          *");
    write_record(console, "    *     DIP ANGLE =" + format_fixed(shown_dip, 8, 3) + " (Deg.)         *");
    write_empty_line(console);
}

namespace {

// Returns the gyrofrequency (MHz) once it lies above 0 and at most 2.5.
float ask_gyrofrequency(Console& console) {
    for (;;) {
        write_record(console, " NOW CONTINUE TO SPECIFY YOUR STATION CONSTANTS:");
        write_prompt(console, gyrofrequency_prompt);
        float gyrofrequency = 0.0f;
        if (!read_reals_or_refuse(console, 1, &gyrofrequency, gyrofrequency_prompt)) continue;
        if (gyrofrequency <= 0.0f) {
            write_record(console, "    ERROR: fH<=0.0 is not allowed!");
        } else if (gyrofrequency > highest_gyrofrequency) {
            write_record(console, "    ERROR: fH is too large!");
        } else {
            return gyrofrequency;
        }
    }
}

// Returns the dip angle (degrees) once its magnitude is below 90.
float ask_dip_angle(Console& console) {
    return ask_station_constant(console, {}, dip_prompt, dip_angle_accepted,
                                "    ERROR: /DIP/ should be smaller than 90.0!");
}

// Returns the 12-month smoothed sunspot number once it lies from 0 to 250.
float ask_sunspot_number(Console& console) {
    // The empty record is an empty line, as the question's lead-in has always shown it.
    return ask_station_constant(console, {"", " IN ORDER TO GIVE foE & foF1 PREDICTIONS,"}, sunspot_prompt,
                                sunspot_number_accepted, "    ERROR: The input value is not valid!");
}

}  // namespace

bool station_constants_accepted(const StationConstants& station) {
    return latitude_accepted(station.latitude) && longitude_accepted(station.longitude) &&
           gyrofrequency_accepted(station.gyrofrequency) && dip_angle_accepted(station.dip_angle) &&
           sunspot_number_accepted(station.sunspot_number);
}

void run_station_setup(RunState& state, Console& console) {
    StationConstants& station = state.records.station;
    for (;;) {
        write_prompt(console, name_prompt);
        station.station_name = read_text_answer(console, station_name_length, name_prompt);
        if (station_line_fits_record(station.station_name)) break;
        write_record(console, " ERROR: A PRX record cannot hold a carriage return in the station name!");
    }
    write_station_name_line(state.trace_output, station.station_name);

    write_empty_line(console);
    write_record(console, " INPUT STATION CONSTANTS:");
    station.latitude = ask_latitude(console);
    station.longitude = ask_longitude(console);
    show_reference_values(console, station.latitude, station.longitude);
    station.gyrofrequency = ask_gyrofrequency(console);
    station.dip_angle = ask_dip_angle(console);
    station.sunspot_number = ask_sunspot_number(console);
    write_station_constants_line(state.trace_output, station);

    run_ionogram_entry(state, console);
}

}  // namespace tracekit
