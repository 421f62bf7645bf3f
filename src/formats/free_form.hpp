// Free-form numbers: the values of an answer or of a trace data file line,
// separated by blanks, tabs or commas, possibly spread over several lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracekit {

// Splits a line into its items: the runs of characters between blanks, tabs
// and commas. Any other character, a carriage return included, belongs to an item.
std::vector<std::string_view> split_free_form_items(std::string_view line);

// Reads one item as a real: an optional sign, digits with an optional
// decimal point (or a point and digits), an optional exponent (E or D, with
// optional sign). Anything else, and a value whose magnitude does not fit
// single precision, cannot be read (nan and inf included).
std::optional<float> parse_real_item(std::string_view item);

// Reads one item as a signed 16-bit integer: an optional sign and digits only.
std::optional<std::int16_t> parse_integer_item(std::string_view item);

enum class ReadStatus { ok, unreadable, end_of_input };

// Gives the next line (without its line ending) and true, or false at the end.
using LineSource = std::function<bool(std::string& line)>;

// Reads `count` reals from successive lines of `next_line`: lines without
// items are skipped, items are taken in order, further items on the last line
// read are ignored. `value_lines`, when given, receives for each value the
// 1-based index (among the lines taken from the source by this call) of the
// line it stood on.
//
// Returns ok with all values stored, unreadable at the first item that is not
// a real (that line is consumed), end_of_input when the lines ran out first.
ReadStatus read_free_form_reals(const LineSource& next_line, int count, float* values,
                                int* value_lines = nullptr);

// As read_free_form_reals, for signed 16-bit integers (a real is unreadable).
ReadStatus read_free_form_integers(const LineSource& next_line, int count, std::int16_t* values);

}  // namespace tracekit
