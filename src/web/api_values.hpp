// The values of the scaling API as JSON: stations and ionograms read from
// request bodies, and written into answers, with the keys scripts rely on.
//
// A station is {"name", "latitude", "longitude", "gyrofrequency", "dip",
// "sunspot_number"}; an ionogram sent is {"time": [year, month, day, hour,
// minute, second], "foE", "foF1", "foF2" (null for none), "E", "F1", "F2"},
// each layer a list of [frequency, height]. Each number is read from its text
// as a typed answer is read; each value answered is the stored float in the
// fewest digits that read back to it.
#pragma once

#include <optional>
#include <string>

#include "entry/ionogram_replay.hpp"
#include "entry/station_rules.hpp"
#include "formats/trace_records.hpp"
#include "models/prediction_set.hpp"
#include "formats/json_lines.hpp"
#include "web/json_body.hpp"
#include "web/scaled_file.hpp"

namespace tracekit {

// Why a body cannot be taken: a member missing or of the wrong kind.
struct BodyFault {
    std::string field;    // the member at fault; empty for the body itself
    int index = -1;       // a point's index in its layer, from 0; -1 for none
    std::string message;  // what is wrong
};

// A station as a body gives it: the name's first 120 characters (padded
// with blanks, as a typed answer) and the five constants as typed.
struct StationBody {
    StationConstants station;
    std::optional<BodyFault> fault;         // answered with 400
    std::optional<StationField> unreadable; // the first constant whose number cannot be read
                                            // as single precision; it and the later ones are 0
};

// Reads a station body.
StationBody read_station_body(const JsonValue& body);

// A value of an ionogram body that cannot be read as the number asked for.
struct UnreadableValue {
    ReplayStage stage = ReplayStage::time;
    Layer layer = Layer::e;  // for a critical frequency or a point
    int point_number = 0;    // for a point, from 1
};

// An ionogram as a body gives it, as typed.
struct IonogramBody {
    TypedIonogram typed;
    std::optional<BodyFault> fault;  // answered with 400
    // The first value, in the dialogue's order, that cannot be read; typed
    // then holds the values before it only (later layers 99.0, without points).
    std::optional<UnreadableValue> unreadable;
};

// Reads an ionogram body: first its shape (every member there, of its kind),
// then its numbers in the dialogue's order.
IonogramBody read_ionogram_body(const JsonValue& body);

// The JSON key of a station constant ("latitude", ..., "dip", "sunspot_number").
std::string station_key(StationField field);

// The station constants in the order they are asked for.
constexpr StationField station_fields[] = {StationField::latitude, StationField::longitude,
                                           StationField::gyrofrequency, StationField::dip_angle,
                                           StationField::sunspot_number};

// One station constant.
float& station_value(StationConstants& station, StationField field);

// The JSON field name of a layer's critical frequency ("foE") and of its points ("E").
std::string critical_frequency_key(Layer layer);
std::string points_key(Layer layer);

// A station answered: its name without trailing blanks, its constants, and
// under "reference" the model values the station setup shows for it,
// rounded as they are shown.
std::string station_json(const StationConstants& station);

// An ionogram answered: its values (critical frequencies null for 99.0),
// "index" (null for none, as for a check), "predictions" as the dialogue
// shows them (null where none; the whole member null when the time is not
// known), "complete" and "verdict" (OPTION 1's note without its
// line-control blank, null when it converts).
std::string ionogram_json(const HeldIonogram& ionogram, std::optional<std::size_t> index);

// The values of an ionogram alone: "time", the critical frequencies and the
// layers' points, as snapped so far for a refused one.
std::string ionogram_values_json(const IonogramRecord& values, bool time_known);

// A message as the console shows it: without its line-control blank.
std::string shown_message(const std::string& stored);

}  // namespace tracekit
