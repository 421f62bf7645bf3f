// Stations and ionograms of the scaling API, from and to JSON.
#include "web/api_values.hpp"

#include <array>
#include <vector>

#include "entry/time_rules.hpp"
#include "formats/free_form.hpp"
#include "formats/number_layout.hpp"

namespace tracekit {

namespace {

// The reader and the writer share this key. The length below is checked only on reading, while
// ionogram_value_members lists its six parts by hand, so a change of either must be made to both.
constexpr const char* time_key = "time";
constexpr std::size_t time_values = 6;

// The message names only the member. The position of a wrong point travels in index alone, and -1
// marks a fault of the member as a whole.
BodyFault missing_or_wrong(const std::string& field, const std::string& what, int index = -1) {
    return BodyFault{field, index, "the member \"" + field + "\" must be " + what};
}

// A null pointer counts as no number, so the result of json_member can be passed in unchecked.
bool is_number(const JsonValue* value) { return value != nullptr && value->kind == JsonValue::Kind::number; }

// The shape of one layer's members: the critical frequency a number or null,
// the points a list of pairs of numbers.
std::optional<BodyFault> layer_shape_fault(const JsonValue& body, Layer layer) {
    const std::string critical_key = critical_frequency_key(layer);
    const JsonValue* critical = json_member(body, critical_key);
    // A member that is absent and one that is null both fail is_number. The second test tells them
    // apart: null is accepted, absence is a fault.
    if (!is_number(critical) && !(critical != nullptr && critical->kind == JsonValue::Kind::null)) {
        return missing_or_wrong(critical_key, "a number, or null for none");
    }
    const std::string key = points_key(layer);
    const JsonValue* points = json_member(body, key);
    if (points == nullptr || points->kind != JsonValue::Kind::array) {
        return missing_or_wrong(key, "a list of [frequency, height]");
    }
    // An empty list passes, being a layer without points.
    for (std::size_t k = 0; k < points->items.size(); ++k) {
        const JsonValue& pair = points->items[k];
        // The order of the tests matters: the kind and the size are settled before items[0] and
        // items[1] are touched. A pair such as [3.5] stops at the size test.
        if (pair.kind != JsonValue::Kind::array || pair.items.size() != 2 || !is_number(&pair.items[0]) ||
            !is_number(&pair.items[1])) {
            // This index counts from 0, so a wrong third pair gives 2. read_layer would number the
            // same point 3.
            return missing_or_wrong(key, "a list of [frequency, height]", static_cast<int>(k));
        }
    }
    return std::nullopt;
}

// Reads one layer's numbers (its shape already checked). Returns false at
// the first that cannot be read, with the values before it in typed.
bool read_layer(const JsonValue& body, Layer layer, TypedLayer& typed, UnreadableValue& unreadable) {
    // Set before anything can fail, so that both failing returns below carry the layer.
    unreadable.layer = layer;
    // Neither this pointer nor the one to the points is tested for null. That holds only because
    // read_ionogram_body runs layer_shape_fault over each layer first.
    const JsonValue* critical = json_member(body, critical_frequency_key(layer));
    if (critical->kind == JsonValue::Kind::null) {
        typed.critical_frequency = no_critical_frequency;
    } else {
        // The number's text is parsed, not a value converted beforehand, so the rules of
        // parse_real_item alone decide what is readable.
        const std::optional<float> value = parse_real_item(critical->text);
        if (!value) {
            unreadable.stage = ReplayStage::critical_frequency;
            return false;
        }
        typed.critical_frequency = *value;
    }
    const JsonValue* points = json_member(body, points_key(layer));
    for (std::size_t k = 0; k < points->items.size(); ++k) {
        const std::optional<float> frequency = parse_real_item(points->items[k].items[0].text);
        const std::optional<float> height = parse_real_item(points->items[k].items[1].text);
        // Both halves are read before the test, so a point is appended whole or not at all. The
        // report gives the point's number but not which half failed.
        if (!frequency || !height) {
            unreadable.stage = ReplayStage::point;
            unreadable.point_number = static_cast<int>(k) + 1;
            return false;
        }
        typed.points.push_back(TracePoint{*frequency, *height});
    }
    return true;
}

// A JSON text of a critical frequency: null for 99.0.
std::string critical_frequency_json(float value) {
    // The exact comparison works because read_layer stores this same constant for null. Any value
    // equal to it is answered as null, however it came to be stored.
    return value == no_critical_frequency ? std::string("null") : json_number(value);
}

// A reference value as the station setup shows it, in Fw.d, read back.
float as_shown(float value, int width, int decimals) {
    // With a width of 8 and 2 decimals, 12.3456 becomes "   12.35". The padding is cut off and
    // 12.35 is read back, so the answer holds the rounded number. If the text is all blanks or
    // cannot be read, the value is returned unrounded.
    const std::string shown = format_fixed(value, width, decimals);
    const std::size_t first = shown.find_first_not_of(' ');
    const std::optional<float> read = first == std::string::npos ? std::nullopt : parse_real_item(shown.substr(first));
    return read ? *read : value;
}

std::string optional_number(const std::optional<float>& value) { return value ? json_number(*value) : "null"; }

// The members of an ionogram's values: its time (null when not known), its
// critical frequencies and its layers' points.
std::vector<JsonMember> ionogram_value_members(const IonogramRecord& values,
                                                                        bool time_known) {
    const ObservationTime& t = values.time;
    std::vector<JsonMember> members;
    // An unknown time is written as null, which read_ionogram_body does not accept: such an answer
    // needs a time filled in before it can be sent back.
    members.emplace_back(time_key, time_known ? json_array({std::to_string(t.year), std::to_string(t.month),
                                                            std::to_string(t.day), std::to_string(t.hour),
                                                            std::to_string(t.minute), std::to_string(t.second)})
                                              : std::string("null"));
    for (const Layer layer : layers_upward) {
        members.emplace_back(critical_frequency_key(layer),
                             critical_frequency_json(layer_trace(values, layer).critical_frequency));
    }
    // A second pass over the layers, so that the critical frequencies all come before the first
    // list of points.
    for (const Layer layer : layers_upward) {
        const LayerTrace& trace = layer_trace(values, layer);
        std::vector<std::string> points;
        // The bound is point_count, not the size of the storage, so entries beyond the count are
        // not answered. A count of 0 gives an empty list, not null.
        for (int k = 0; k < trace.point_count; ++k) {
            const TracePoint& point = trace.points[static_cast<std::size_t>(k)];
            points.push_back(json_array({json_number(point.frequency), json_number(point.virtual_height)}));
        }
        members.emplace_back(points_key(layer), json_array(points));
    }
    return members;
}

}  // namespace

// The first character is dropped whatever it is. The test for empty is needed because substr(1)
// throws std::out_of_range on an empty string.
std::string shown_message(const std::string& stored) { return stored.empty() ? stored : stored.substr(1); }

// Any layer other than e and f1 falls through to "foF2".
std::string critical_frequency_key(Layer layer) {
    return layer == Layer::e ? "foE" : layer == Layer::f1 ? "foF1" : "foF2";
}

// The key is the name in the layer's facts, so renaming a layer there also changes the JSON that
// clients send and receive.
std::string points_key(Layer layer) { return layer_facts(layer).name; }

// Used for reading and for naming a faulty member. station_json spells the same keys out itself,
// so a key changed here must be changed there too.
std::string station_key(StationField field) {
    switch (field) {
    case StationField::latitude: return "latitude";
    case StationField::longitude: return "longitude";
    case StationField::gyrofrequency: return "gyrofrequency";
    case StationField::dip_angle: return "dip";
    case StationField::sunspot_number: return "sunspot_number";
    }
    return "";
}

// Returns a reference into the station passed in, so that read_station_body can assign through it.
// The sunspot number leaves the switch by break and shares the final return, which gives every
// path a member to refer to.
float& station_value(StationConstants& station, StationField field) {
    switch (field) {
    case StationField::latitude: return station.latitude;
    case StationField::longitude: return station.longitude;
    case StationField::gyrofrequency: return station.gyrofrequency;
    case StationField::dip_angle: return station.dip_angle;
    case StationField::sunspot_number: break;
    }
    return station.sunspot_number;
}

// Checks the shape of the whole body before reading any constant, so a fault takes precedence over
// an unreadable number. If the latitude cannot be read and "dip" is missing, the answer is the
// fault for "dip". At most one of fault and unreadable is set.
StationBody read_station_body(const JsonValue& body) {
    StationBody result;
    if (body.kind != JsonValue::Kind::object) {
        result.fault = BodyFault{"", -1, "the body must be a JSON object"};
        return result;
    }
    const JsonValue* name = json_member(body, "name");
    if (name == nullptr || name->kind != JsonValue::Kind::string) {
        result.fault = missing_or_wrong("name", "a string");
        return result;
    }
    // A typed answer is one line, of which the first 120 characters count.
    if (name->text.find('\n') != std::string::npos) {
        result.fault = BodyFault{"name", -1, "the station name must be one line"};
        return result;
    }
    // A longer name is cut and a shorter one filled with blanks, so the stored name has exactly
    // station_name_length characters. station_json takes the trailing blanks off again.
    std::string station_name = name->text.substr(0, station_name_length);
    station_name.resize(station_name_length, ' ');
    result.station.station_name = station_name;
    for (const StationField field : station_fields) {
        if (!is_number(json_member(body, station_key(field)))) {
            result.fault = missing_or_wrong(station_key(field), "a number");
            return result;
        }
    }
    // The loop above has shown each member to be there and a number, so the result of json_member
    // is used here without a test.
    for (const StationField field : station_fields) {
        const std::optional<float> read = parse_real_item(json_member(body, station_key(field))->text);
        if (!read) {
            // Reading stops here: the constants before this one are already stored, and the later
            // ones keep their initial values.
            result.unreadable = field;
            return result;
        }
        station_value(result.station, field) = *read;
    }
    return result;
}

// Settles the shape of the time and of all layers before it reads a number, which read_layer
// depends on. An unreadable hour together with a missing "F2" is therefore reported as the missing
// member. At most one of fault and unreadable is set.
IonogramBody read_ionogram_body(const JsonValue& body) {
    IonogramBody result;
    if (body.kind != JsonValue::Kind::object) {
        result.fault = BodyFault{"", -1, "the body must be a JSON object"};
        return result;
    }
    const JsonValue* time = json_member(body, time_key);
    bool time_shaped = time != nullptr && time->kind == JsonValue::Kind::array && time->items.size() == time_values;
    // The flag in the loop's condition keeps time from being dereferenced when it is null or of
    // the wrong length, and ends the loop at the first item that is no number.
    for (std::size_t k = 0; time_shaped && k < time_values; ++k) time_shaped = is_number(&time->items[k]);
    if (!time_shaped) {
        result.fault = missing_or_wrong(time_key, "[year, month, day, hour, minute, second]");
        return result;
    }
    for (const Layer layer : layers_upward) {
        result.fault = layer_shape_fault(body, layer);
        if (result.fault) return result;
    }

    // The parts are gathered here first, so an unreadable one leaves typed.time wholly unset, not
    // half filled.
    std::array<std::int16_t, time_values> fields{};
    for (std::size_t k = 0; k < time_values; ++k) {
        const std::optional<std::int16_t> read = parse_integer_item(time->items[k].text);
        if (!read) {
            // The defaults already say that the time is at fault; the layer and the point number
            // have no meaning then.
            result.unreadable = UnreadableValue{};
            return result;
        }
        fields[k] = *read;
    }
    result.typed.time = ObservationTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    for (const Layer layer : layers_upward) {
        UnreadableValue unreadable;
        // The layer's enumerator is the index into typed.layers, so the two must keep the same
        // order. read_layer writes straight into the result, so whatever it read before a failure
        // stays there.
        if (!read_layer(body, layer, result.typed.layers[static_cast<std::size_t>(layer)], unreadable)) {
            result.unreadable = unreadable;
            return result;
        }
    }
    return result;
}

std::string station_json(const StationConstants& station) {
    const std::size_t last = station.station_name.find_last_not_of(' ');
    // For "AB" followed by blanks, last is 1 and the first two characters are kept. A name of
    // blanks only becomes an empty string.
    const std::string name = last == std::string::npos ? std::string() : station.station_name.substr(0, last + 1);
    // The reference depends on latitude and longitude alone. Its gyrofrequency and dip are thus
    // independent of the station's own constants, which appear under the same keys one level up.
    const StationReference reference = compute_station_reference(station.latitude, station.longitude);
    return json_object({
        {"name", json_string(name)},
        {"latitude", json_number(station.latitude)},
        {"longitude", json_number(station.longitude)},
        {"gyrofrequency", json_number(station.gyrofrequency)},
        {"dip", json_number(station.dip_angle)},
        {"sunspot_number", json_number(station.sunspot_number)},
        {"reference", json_object({
                          {"geomagnetic_latitude", json_number(as_shown(reference.geomagnetic_latitude, 8, 2))},
                          {"geomagnetic_longitude", json_number(as_shown(reference.geomagnetic_longitude, 8, 2))},
                          {"modified_dip", json_number(as_shown(reference.modified_dip, 8, 2))},
                          {"gyrofrequency", json_number(as_shown(reference.gyrofrequency, 8, 3))},
                          {"dip", json_number(as_shown(reference.dip_angle, 8, 3))},
                      })},
    });
}

std::string ionogram_values_json(const IonogramRecord& values, bool time_known) {
    return json_object(ionogram_value_members(values, time_known));
}

std::string ionogram_json(const HeldIonogram& ionogram, std::optional<std::size_t> index) {
    const ShownPredictions shown = shown_predictions(ionogram.predictions);
    std::vector<JsonMember> members = {
        {"index", index ? std::to_string(*index) : std::string("null")}};
    for (auto& member : ionogram_value_members(ionogram.values, ionogram.time_known)) members.push_back(member);
    // There are two levels of null: the whole member when the time is unknown, or foF1 and foF2
    // singly when they have no value. foE is a plain number whenever the object is present.
    members.emplace_back("predictions", ionogram.time_known ? json_object({{"foE", json_number(shown.foe)},
                                                                           {"foF1", optional_number(shown.fof1)},
                                                                           {"foF2", optional_number(shown.fof2)}})
                                                            : std::string("null"));
    members.emplace_back("complete", ionogram.complete ? "true" : "false");
    // The leading character is removed before json_string quotes the text, so it does not reach
    // the client.
    members.emplace_back("verdict",
                         ionogram.verdict ? json_string(shown_message(ionogram.verdict->message))
                                          : std::string("null"));
    return json_object(members);
}

}  // namespace tracekit
