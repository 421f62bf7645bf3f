// Free-form numbers: the blank-, tab- or comma-separated values of an answer or a file line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracekit {

// True for the characters that separate items: blank, tab and comma. A
// carriage return is no separator: only the one directly before a line feed
// belongs to the line ending, and the line readers drop it.
constexpr bool is_item_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// True for the characters a real item can begin with: a sign, a digit or a
// point. An item that begins with any other cannot be read as a real.
constexpr bool can_begin_real_item(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// The next item of a line from `position` on: the run of characters up to
// the next blank, tab or comma; any other character, a carriage return
// included, belongs to an item. `position` moves past it. Empty at the end
// of the line.
std::string_view next_free_form_item(std::string_view line, std::size_t& position);

// Reads one item as a real: an optional sign, digits with an optional
// decimal point (or a point and digits), an optional exponent (E or D, with
// optional sign). Anything else, and a value whose magnitude does not fit
// single precision, cannot be read (nan and inf included). The decimal is
// rounded once, to the nearest single-precision value.
std::optional<float> parse_real_item(std::string_view item);

// Reads one item as a signed 16-bit integer: an optional sign and digits only.
std::optional<std::int16_t> parse_integer_item(std::string_view item);

// How a read of values from the input went: all read, an item (or a fixed
// field) that cannot be read as its value, or the input ended first.
enum class ValueRead { ok, unreadable, end_of_input };

// How taking the next item of a line went: none left on the line, a value,
// or an item that cannot be read.
enum class ItemTake { none, value, unreadable };

// Takes the next item of a line from `position` on as parse_real_item reads
// it, in one pass over the line for the commonest numbers. `position` moves
// past the item.
ItemTake take_real_item(std::string_view line, std::size_t& position, float& value);

// Takes `count` items from `at` on in one pass, each a short decimal (an
// optional sign and at most seven digits with an optional point, no
// exponent), read as parse_real_item reads it: separators are skipped before
// each item, and each item but the last ends at a separator. `end` bounds
// what is looked at and may lie beyond the line: neither a line feed nor a
// carriage return is a separator or part of a short decimal, so the items
// taken all lie on the line that starts at `at`.
//
//   values  out  the count values (changed even when not all are taken)
//
// Returns where the last item's characters stop (the caller checks that its
// item ends there), or nullptr when the characters from `at` on do not begin
// count such items.
//
// The fields of a line as tracekit writes them (F9.3, two at most) are read
// at their fixed places; take_short_decimals_in_turn, the rule it follows,
// reads every line item by item.
const char* take_short_decimals(const char* at, const char* end, int count, float* values);
const char* take_short_decimals_in_turn(const char* at, const char* end, int count, float* values);

// The layout of the reals that tracekit writes in a trace data file (F9.3).
constexpr int real_field_width = 9;
constexpr int real_field_decimals = 3;

// The item taker of a parse function: next_free_form_item, then parse.
template <typename Parse>
auto parsed_items(Parse parse) {
    return [parse](std::string_view line, std::size_t& position, auto& value) {
        const std::string_view item = next_free_form_item(line, position);
        if (item.empty()) return ItemTake::none;
        const auto read = parse(item);
        if (!read) return ItemTake::unreadable;
        value = *read;
        return ItemTake::value;
    };
}

// Reads `count` values from successive lines: lines without items are
// skipped, items are taken in order, further items on the last line read are
// ignored.
//
//   next_line    called as next_line(std::string_view& line): gives the next
//                line (without its line ending), valid until the next call,
//                and true; false at the end
//   take         takes the next item of a line as a value:
//                ItemTake take(std::string_view line, std::size_t& position, T& value)
//                (take_real_item, or parsed_items of a parse function)
//   value_lines  when given, receives for each value the 1-based index
//                (among the lines taken by this call) of the line it stood on
//   on_first_item  called as on_first_item() once the first item is taken
//                (read or not), while its line is the last one next_line gave
//
// Returns ok with all values stored, unreadable at the first item that
// cannot be read (that line is consumed), end_of_input when the lines ran
// out first.
template <typename NextLine, typename T, typename Take, typename FirstItem>
ValueRead read_free_form(NextLine& next_line, int count, T* values, int* value_lines, const Take& take,
                          const FirstItem& on_first_item) {
    std::string_view line;
    std::size_t position = 0;
    int line_index = 0;
    for (int k = 0; k < count; ++k) {
        // A line taken to its end holds no more items: no take is asked for.
        ItemTake taken = position < line.size() ? take(line, position, values[k]) : ItemTake::none;
        while (taken == ItemTake::none) {
            if (!next_line(line)) return ValueRead::end_of_input;
            ++line_index;
            position = 0;
            taken = take(line, position, values[k]);
        }
        if (k == 0) on_first_item();
        if (taken == ItemTake::unreadable) return ValueRead::unreadable;
        if (value_lines != nullptr) value_lines[k] = line_index;
    }
    return ValueRead::ok;
}

// Gives the next line (without its line ending) and true, or false at the end.
using LineSource = std::function<bool(std::string& line)>;

// read_free_form of reals from a LineSource.
ValueRead read_free_form_reals(const LineSource& next_line, int count, float* values,
                                int* value_lines = nullptr);

// As read_free_form_reals, for signed 16-bit integers (a real is unreadable).
ValueRead read_free_form_integers(const LineSource& next_line, int count, std::int16_t* values);

}  // namespace tracekit
