// Free-form numbers: finding the items of a line and reading them as reals or integers.
#include "formats/free_form.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace tracekit {

namespace {

// The separators by character, for the scan of a line.
constexpr std::array<bool, 256> make_separator_table() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = is_item_separator(static_cast<char>(c));
    return table;
}
constexpr std::array<bool, 256> separator_table = make_separator_table();

bool separates(char c) { return separator_table[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when item is a plain real number; exponent_letter receives the
// position of its exponent letter, npos when it has none.
bool plain_real_syntax(std::string_view item, std::size_t& exponent_letter) {
    std::size_t i = 0;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < item.size() && is_digit(item[i])) { ++i; ++digits; }
    if (i < item.size() && item[i] == '.') {
        ++i;
        while (i < item.size() && is_digit(item[i])) { ++i; ++digits; }
    }
    if (digits == 0) return false;
    exponent_letter = std::string_view::npos;
    if (i < item.size() && (item[i] == 'e' || item[i] == 'E' || item[i] == 'd' || item[i] == 'D')) {
        exponent_letter = i;
        ++i;
        if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < item.size() && is_digit(item[i])) { ++i; ++exponent_digits; }
        if (exponent_digits == 0) return false;
    }
    return i == item.size();
}

// Reads a plain real number with strtof, which rounds the decimal once to
// the nearest single-precision value; a magnitude beyond single precision
// cannot be read.
//
//   item             plain real syntax
//   exponent_letter  its position, or npos; a D is read as E
std::optional<float> parse_with_strtof(std::string_view item, std::size_t exponent_letter) {
    std::string text(item);
    if (exponent_letter != std::string_view::npos) text[exponent_letter] = 'E';
    const float value = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Adds the digits from `at` on to whole, each as whole * 10 + digit, and
// returns where they stop.
inline const char* add_digits(const char* at, const char* const end, std::uint32_t& whole) {
    for (; at != end; ++at) {
        const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at)) - '0';
        if (digit > 9) break;
        whole = whole * 10 + digit;
    }
    return at;
}

// The commonest items read exactly and at once: an optional sign and at most
// seven digits with an optional point, no exponent. Their digits make a whole
// number m below 2^24 and their decimals d are at most 7, so m and 10^d are
// exact floats and one float division rounds m / 10^d once to the nearest
// float, as strtof rounds the decimal.
//
//   at, end  the characters from the item's start to the end of the line
//   value    out  the number, when one is read
//
// Returns where such a number ends (the caller checks that its item ends
// there too), or nullptr, value untouched, when the characters from `at` on
// begin no such number.
inline const char* read_short_decimal(const char* at, const char* const end, float& value) {
    constexpr std::ptrdiff_t most_digits = 7;
    static constexpr float powers_of_ten[most_digits + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const bool negative = at != end && *at == '-';
    if (at != end && (*at == '+' || *at == '-')) ++at;
    // Unsigned, so that the digits of a longer number wrap harmlessly before
    // the count refuses it.
    std::uint32_t whole = 0;
    const char* const first_digit = at;
    at = add_digits(at, end, whole);
    std::ptrdiff_t digits = at - first_digit;
    std::ptrdiff_t decimals = 0;
    if (at != end && *at == '.') {
        const char* const first_decimal = ++at;
        // Three decimals, the layout of the files' values, at once; the same
        // whole number as digit by digit.
        if (end - at >= 3 && is_digit(at[0]) && is_digit(at[1]) && is_digit(at[2])) {
            whole = whole * 1000 + static_cast<std::uint32_t>((at[0] - '0') * 100 + (at[1] - '0') * 10 + (at[2] - '0'));
            at += 3;
        }
        at = add_digits(at, end, whole);
        decimals = at - first_decimal;
        digits += decimals;
    }
    if (digits <= 0 || digits > most_digits) return nullptr;
    const float magnitude = static_cast<float>(whole) / powers_of_ten[decimals];
    value = negative ? -magnitude : magnitude;
    return at;
}

// parse_real_item for every item that is not a short decimal. Kept out of
// line, so that the common path stays small.
[[gnu::noinline]] std::optional<float> parse_other_real_item(std::string_view item) {
    std::size_t exponent_letter = std::string_view::npos;
    if (!plain_real_syntax(item, exponent_letter)) return std::nullopt;
    // from_chars rounds as strtof does, but takes neither a plus sign nor a D
    // exponent; a number beyond its range is left to strtof, whose handling of
    // such numbers the reader keeps.
    std::string_view number = item;
    if (number.front() == '+') number.remove_prefix(1);
    char with_e[32];
    if (exponent_letter != std::string_view::npos && (item[exponent_letter] == 'd' || item[exponent_letter] == 'D')) {
        if (number.size() > sizeof with_e) return parse_with_strtof(item, exponent_letter);
        number.copy(with_e, number.size());
        with_e[exponent_letter - (item.size() - number.size())] = 'E';
        number = std::string_view(with_e, number.size());
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) return parse_with_strtof(item, exponent_letter);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// take_real_item of an item that is not a short decimal, from its first
// character at `position`. Kept out of line with parse_other_real_item.
[[gnu::noinline]] ItemTake take_other_real_item(std::string_view line, std::size_t& position, float& value);

}  // namespace

std::string_view next_free_form_item(std::string_view line, std::size_t& position) {
    std::size_t i = position;
    while (i < line.size() && separates(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !separates(line[i])) ++i;
    position = i;
    return line.substr(start, i - start);
}

std::optional<float> parse_real_item(std::string_view item) {
    float short_value = 0.0f;
    const char* const end = item.data() + item.size();
    if (read_short_decimal(item.data(), end, short_value) == end) return short_value;
    return parse_other_real_item(item);
}

ItemTake take_real_item(std::string_view line, std::size_t& position, float& value) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* at = begin + position;
    while (at != end && separates(*at)) ++at;
    if (at == end) {
        position = line.size();
        return ItemTake::none;
    }
    // A short decimal is read as its item is found; any other item is found first.
    float short_value = 0.0f;
    const char* const stop = read_short_decimal(at, end, short_value);
    if (stop != nullptr && (stop == end || separates(*stop))) {
        position = static_cast<std::size_t>(stop - begin);
        value = short_value;
        return ItemTake::value;
    }
    position = static_cast<std::size_t>(at - begin);
    return take_other_real_item(line, position, value);
}

namespace {

// The place of the point in a real field as tracekit writes it (F9.3).
constexpr int written_point = real_field_width - real_field_decimals - 1;

// The most fields take_short_decimals reads at their places: a trace point's two.
constexpr int written_fields_at_once = 2;

// Reads a real field as tracekit writes it in a trace data file (F9.3) at
// its fixed places: a blank, four places of blanks and then digits, the
// point, three digits. Such a field is a blank and then a short decimal of at
// most four digits, a point and three decimals, and `thousandths` is the
// whole number read_short_decimal forms for it. No branch depends on the
// characters, which the number of blanks would otherwise decide.
//
//   field        real_field_width characters
//   thousandths  out  the field's value in thousandths, when it is such a field
//
// Returns false when the field is not one.
inline bool read_written_field(const char* field, std::uint32_t& thousandths) {
    bool fits = field[0] == ' ' && field[written_point] == '.';
    bool digit_seen = false;
    std::uint32_t whole = 0;
    for (int i = 1; i < written_point; ++i) {
        const bool blank = field[i] == ' ';
        const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(field[i])) - '0';
        fits &= blank ? !digit_seen : digit <= 9;
        digit_seen |= !blank;
        whole = blank ? whole : whole * 10 + digit;
    }
    for (int i = written_point + 1; i < real_field_width; ++i) {
        const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(field[i])) - '0';
        fits &= digit <= 9;
        whole = whole * 10 + digit;
    }
    thousandths = whole;
    return fits;
}

// take_short_decimals of a line whose count items stand in fields as
// tracekit writes them (read_written_field), one after the other from `at`,
// with no digit after the last: where each item's characters stop is then
// known. Returns nullptr, values untouched, for any other line.
const char* take_written_fields(const char* at, const char* const end, int count, float* values) {
    constexpr float thousand = 1e3f;
    const std::ptrdiff_t length = std::ptrdiff_t{count} * real_field_width;
    if (count <= 0 || count > written_fields_at_once || end - at < length) return nullptr;
    if (end - at > length && is_digit(at[length])) return nullptr;
    std::uint32_t thousandths[written_fields_at_once] = {};
    bool fits = true;
    for (int k = 0; k < count; ++k) fits &= read_written_field(at + k * real_field_width, thousandths[k]);
    if (!fits) return nullptr;
    // The same division of the same exact floats as read_short_decimal's,
    // the values stored at once: a caller who reads them back together
    // would otherwise wait for each store to reach the cache.
    float read[written_fields_at_once] = {};
    for (int k = 0; k < written_fields_at_once; ++k) read[k] = static_cast<float>(thousandths[k]) / thousand;
    if (count == written_fields_at_once) {
        std::memcpy(values, read, sizeof read);
    } else {
        std::copy_n(read, count, values);
    }
    return at + length;
}

}  // namespace

const char* take_short_decimals(const char* at, const char* const end, int count, float* values) {
    if (const char* const stop = take_written_fields(at, end, count, values)) return stop;
    return take_short_decimals_in_turn(at, end, count, values);
}

const char* take_short_decimals_in_turn(const char* at, const char* const end, int count, float* values) {
    for (int k = 0; k < count; ++k) {
        if (k > 0 && (at == end || !separates(*at))) return nullptr;
        while (at != end && separates(*at)) ++at;
        at = read_short_decimal(at, end, values[k]);
        if (at == nullptr) return nullptr;
    }
    return at;
}

namespace {

ItemTake take_other_real_item(std::string_view line, std::size_t& position, float& value) {
    const std::optional<float> read = parse_other_real_item(next_free_form_item(line, position));
    if (!read) return ItemTake::unreadable;
    value = *read;
    return ItemTake::value;
}

}  // namespace

std::optional<std::int16_t> parse_integer_item(std::string_view item) {
    std::size_t i = 0;
    bool negative = false;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
    if (i == item.size()) return std::nullopt;
    long value = 0;
    for (; i < item.size(); ++i) {
        if (!is_digit(item[i])) return std::nullopt;
        value = value * 10 + (item[i] - '0');
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

namespace {

// The lines of a LineSource as views, each held until the next.
struct HeldLines {
    const LineSource& source;
    std::string line{};
    bool operator()(std::string_view& view) {
        if (!source(line)) return false;
        view = line;
        return true;
    }
};

}  // namespace

ValueRead read_free_form_reals(const LineSource& next_line, int count, float* values, int* value_lines) {
    HeldLines lines{next_line};
    return read_free_form(lines, count, values, value_lines, take_real_item, [] {});
}

ValueRead read_free_form_integers(const LineSource& next_line, int count, std::int16_t* values) {
    HeldLines lines{next_line};
    return read_free_form(lines, count, values, static_cast<int*>(nullptr), parsed_items(parse_integer_item), [] {});
}

}  // namespace tracekit
