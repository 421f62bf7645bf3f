// JSON request bodies of the scaling service, read with each number kept as
// the text the client wrote, and the JSON texts of numbers and arrays in its
// answers (strings and objects as formats/json_lines writes them).
//
// A number stays text until the value it stands for is read, so that it goes
// from its decimal text straight to single precision, as a typed answer
// does, and never through a double, which would round it twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tracekit {

// One JSON value as the body holds it.
struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::string text;                                        // a number's text as written, or a string
    std::vector<JsonValue> items;                            // an array's items, in order
    std::vector<std::pair<std::string, JsonValue>> members;  // an object's members, in order
};

// Nesting deeper than this is refused: no body of the service needs more
// than a few levels, and a bound keeps the reading's memory and stack small.
constexpr int deepest_json_nesting = 32;

// What reading a body gave: the value, or why it is no JSON and where.
struct JsonReading {
    std::optional<JsonValue> value;
    std::string error;  // when value is empty: "parse error at line 1, column 7: ..."
};

// Reads a whole body as one JSON value (UTF-8). Refused: malformed JSON, a
// name given twice in one object, and nesting deeper than deepest_json_nesting.
JsonReading read_json_body(std::string_view body);

// The member `name` of an object, nullptr when it has none (or is no object).
const JsonValue* json_member(const JsonValue& object, std::string_view name);

// The JSON text of a single-precision value: the fewest digits that read
// back to the same float ("1.375", "0.1", "-0", "1e+30").
std::string json_number(float value);

// The JSON text of an array of these values, each JSON text already.
std::string json_array(const std::vector<std::string>& items);

}  // namespace tracekit
