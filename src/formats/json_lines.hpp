// JSON Lines for scripts: JSON strings and one-line JSON objects.
//
// One JSON object per line, its members in a fixed order, so that each line
// can be read on its own by any JSON parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tracekit {

// The JSON value of a text: in quotes, with " and \ escaped and control
// characters as \uXXXX. UTF-8 is kept; a byte that forms no UTF-8 sequence is
// read as Latin-1 and written as \u00XX, so that any bytes give valid JSON.
std::string json_string(std::string_view text);

// One member of a JSON object: its name, and its value already as JSON
// (json_string(...), std::to_string(n), "true", "false" or "null").
struct JsonMember {
    std::string name;
    std::string value;
};

// A JSON object on one line, the members in the order given, without a line end.
std::string json_object(const std::vector<JsonMember>& members);

// One member as json_object writes it: "name": value. For an object written
// piece by piece, its members set apart by ", ".
std::string json_member(const JsonMember& member);

}  // namespace tracekit
