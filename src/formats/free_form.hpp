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

// The next item of a line from `position` on: the run of characters up to
// the next blank, tab or comma; any other character, a carriage return
// included, belongs to an item. `position` moves past it. Empty at the end
// of the line.
std::string_view next_free_form_item(std::string_view line, std::size_t& position);

// Splits a line into its items (see next_free_form_item).
std::vector<std::string_view> split_free_form_items(std::string_view line);

// Reads one item as a real: an optional sign, digits with an optional
// decimal point (or a point and digits), an optional exponent (E or D, with
// optional sign). Anything else, and a value whose magnitude does not fit
// single precision, cannot be read (nan and inf included). The decimal is
// rounded once, to the nearest single-precision value.
std::optional<float> parse_real_item(std::string_view item);

// Reads one item as a signed 16-bit integer: an optional sign and digits only.
std::optional<std::int16_t> parse_integer_item(std::string_view item);

enum class ReadStatus { ok, unreadable, end_of_input };

// Reads `count` values from successive lines: lines without items are
// skipped, items are taken in order, further items on the last line read are
// ignored.
//
//   next_line    called as next_line(std::string_view& line): gives the next
//                line (without its line ending), valid until the next call,
//                and true; false at the end
//   parse        reads one item: std::optional<T> parse(std::string_view)
//   value_lines  when given, receives for each value the 1-based index
//                (among the lines taken by this call) of the line it stood on
//   on_first_item  called as on_first_item() once the first item is found,
//                while its line is the last one next_line gave
//
// Returns ok with all values stored, unreadable at the first item that
// cannot be read (that line is consumed), end_of_input when the lines ran
// out first.
template <typename NextLine, typename T, typename Parse, typename FirstItem>
ReadStatus read_free_form(NextLine& next_line, int count, T* values, int* value_lines, Parse parse,
                          const FirstItem& on_first_item) {
    std::string_view line;
    std::size_t position = 0;
    int line_index = 0;
    for (int k = 0; k < count; ++k) {
        std::string_view item = next_free_form_item(line, position);
        while (item.empty()) {
            if (!next_line(line)) return ReadStatus::end_of_input;
            ++line_index;
            position = 0;
            item = next_free_form_item(line, position);
        }
        if (k == 0) on_first_item();
        const std::optional<T> value = parse(item);
        if (!value) return ReadStatus::unreadable;
        values[k] = *value;
        if (value_lines != nullptr) value_lines[k] = line_index;
    }
    return ReadStatus::ok;
}

// Gives the next line (without its line ending) and true, or false at the end.
using LineSource = std::function<bool(std::string& line)>;

// read_free_form of reals from a LineSource.
ReadStatus read_free_form_reals(const LineSource& next_line, int count, float* values,
                                int* value_lines = nullptr);

// As read_free_form_reals, for signed 16-bit integers (a real is unreadable).
ReadStatus read_free_form_integers(const LineSource& next_line, int count, std::int16_t* values);

}  // namespace tracekit
