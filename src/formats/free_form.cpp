#include "formats/free_form.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tracekit {

namespace {

// A carriage return is no separator: only the one directly before a line feed
// belongs to the line ending, and the line readers have already dropped it.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when item is a plain real number; `normalised` receives it with a D
// exponent letter written as E, ready for strtod.
bool plain_real_syntax(std::string_view item, std::string& normalised) {
    std::size_t i = 0;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < item.size() && is_digit(item[i])) { ++i; ++digits; }
    if (i < item.size() && item[i] == '.') {
        ++i;
        while (i < item.size() && is_digit(item[i])) { ++i; ++digits; }
    }
    if (digits == 0) return false;
    std::size_t exponent_letter = std::string_view::npos;
    if (i < item.size() && (item[i] == 'e' || item[i] == 'E' || item[i] == 'd' || item[i] == 'D')) {
        exponent_letter = i;
        ++i;
        if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < item.size() && is_digit(item[i])) { ++i; ++exponent_digits; }
        if (exponent_digits == 0) return false;
    }
    if (i != item.size()) return false;
    normalised.assign(item);
    if (exponent_letter != std::string_view::npos) normalised[exponent_letter] = 'E';
    return true;
}

// Items still to be taken from the current line of a free-form read.
struct PendingItems {
    std::string line;
    std::vector<std::string_view> items;
    std::size_t next = 0;
    int line_index = 0;
};

// Makes the next item available; false at the end of the source.
bool next_item(const LineSource& next_line, PendingItems& pending) {
    while (pending.next >= pending.items.size()) {
        if (!next_line(pending.line)) return false;
        ++pending.line_index;
        pending.items = split_free_form_items(pending.line);
        pending.next = 0;
    }
    return true;
}

template <typename T, typename Parse>
ReadStatus read_free_form(const LineSource& next_line, int count, T* values, int* value_lines, Parse parse) {
    PendingItems pending;
    for (int k = 0; k < count; ++k) {
        if (!next_item(next_line, pending)) return ReadStatus::end_of_input;
        const std::optional<T> value = parse(pending.items[pending.next++]);
        if (!value) return ReadStatus::unreadable;
        values[k] = *value;
        if (value_lines != nullptr) value_lines[k] = pending.line_index;
    }
    return ReadStatus::ok;
}

}  // namespace

std::vector<std::string_view> split_free_form_items(std::string_view line) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_separator(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_separator(line[i])) ++i;
        if (i > start) items.push_back(line.substr(start, i - start));
    }
    return items;
}

std::optional<float> parse_real_item(std::string_view item) {
    std::string text;
    if (!plain_real_syntax(item, text)) return std::nullopt;
    // strtof rounds the decimal once, to the nearest single-precision value.
    const float value = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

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

ReadStatus read_free_form_reals(const LineSource& next_line, int count, float* values, int* value_lines) {
    return read_free_form(next_line, count, values, value_lines, parse_real_item);
}

ReadStatus read_free_form_integers(const LineSource& next_line, int count, std::int16_t* values) {
    return read_free_form(next_line, count, values, static_cast<int*>(nullptr), parse_integer_item);
}

}  // namespace tracekit
