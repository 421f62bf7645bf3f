// OPTION 0, first stage: the station questions, the reference values shown and lines 1 and 2.
#include "dialogue/station_setup.hpp"

#include <initializer_list>
#include <string>

#include "dialogue/ionogram_entry.hpp"
#include "dialogue/layer_trace_entry.hpp"
#include "entry/station_rules.hpp"
#include "formats/number_layout.hpp"
#include "formats/trace_file.hpp"

namespace tracekit {

namespace {

constexpr const char* name_prompt = "                     INPUT STATION NAME= ";
constexpr const char* latitude_prompt = "   Geographic Latitude(-90.0 ^ 90.0 Deg.)= ";
constexpr const char* longitude_prompt = " Geographic Longitude(0.0 ^ 359.999 Deg.)= ";
constexpr const char* gyrofrequency_prompt = "                    GYRO FREQUENCY(MHz)= ";
constexpr const char* dip_prompt = "                     DIP ANGLE(Degrees)= ";
constexpr const char* sunspot_prompt = " INPUT 12-MONTH SMOOTHED SUNSPOT NUMBER= ";

// Asks a one-number question until the entry rules accept the answer.
//
//   before    records shown before each asking (after a refusal too); may be empty
//   prompt    the question, as stored
//   field     the station constant asked for
//
// Returns the accepted answer. Throws EndOfInputError at the end of the input.
float ask_station_constant(Console& console, std::initializer_list<const char*> before, const char* prompt,
                           StationField field) {
    for (;;) {
        for (const char* record : before) write_record(console, record);
        write_prompt(console, prompt);
        float value = 0.0f;
        if (!read_reals_or_refuse(console, 1, &value, prompt)) continue;
        const Refusal refusal = refuse_station_value(field, value);
        if (!refusal) return value;
        write_record(console, refusal->message);
    }
}

}  // namespace

void show_reference_values(Console& console, float latitude, float longitude) {
    const StationReference reference = compute_station_reference(latitude, longitude);
    write_empty_line(console);
    write_record(console, " THE STATION CONSTANTS FOR YOUR SPECIFIED LOCATION ARE ");
    write_record(console, " CALCULATED AS FOLLOWING FOR YOUR REFFERENCE:");
    write_record(console, "    * GMlat, GMlong =" + format_fixed(reference.geomagnetic_latitude, 8, 2) +
                              format_fixed(reference.geomagnetic_longitude, 8, 2) + " (Deg.) *");
    write_record(console, "    *  MODIFIED DIP =" + format_fixed(reference.modified_dip, 8, 2) + " (Deg.)         *");
    write_record(console, "    *GYRO FREQUENCY =" + format_fixed(reference.gyrofrequency, 8, 3) + " (MHz)          *");
    write_record(console, "    *     DIP ANGLE =" + format_fixed(reference.dip_angle, 8, 3) + " (Deg.)         *");
    write_empty_line(console);
}

void run_station_setup(RunState& state, Console& console) {
    StationConstants& station = state.records.station;
    for (;;) {
        write_prompt(console, name_prompt);
        station.station_name = read_text_answer(console, station_name_length, name_prompt);
        const Refusal refusal = refuse_station_name(station.station_name);
        if (!refusal) break;
        write_record(console, refusal->message);
    }
    write_station_name_line(state.trace_output, station.station_name);

    write_empty_line(console);
    write_record(console, " INPUT STATION CONSTANTS:");
    station.latitude = ask_station_constant(console, {}, latitude_prompt, StationField::latitude);
    station.longitude = ask_station_constant(console, {}, longitude_prompt, StationField::longitude);
    show_reference_values(console, station.latitude, station.longitude);
    station.gyrofrequency = ask_station_constant(console, {" NOW CONTINUE TO SPECIFY YOUR STATION CONSTANTS:"},
                                                 gyrofrequency_prompt, StationField::gyrofrequency);
    station.dip_angle = ask_station_constant(console, {}, dip_prompt, StationField::dip_angle);
    // The empty record is an empty line, as the question's lead-in has always shown it.
    station.sunspot_number = ask_station_constant(console, {"", " IN ORDER TO GIVE foE & foF1 PREDICTIONS,"},
                                                  sunspot_prompt, StationField::sunspot_number);
    write_station_constants_line(state.trace_output, station);

    run_ionogram_entry(state, console);
}

}  // namespace tracekit
