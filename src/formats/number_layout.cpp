// Number layouts: Fw.d, Iw and Z1 fields written and tested for fit.
#include "formats/number_layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace tracekit {

namespace {

// Enough decimals to hold the exact expansion of every float: the smallest
// subnormal, 2^-149, has 149 digits after the point.
constexpr int exact_decimals = 160;

// 10^k for k = 0 to 19, exact in 64 bits.
constexpr std::uint64_t powers_of_ten[] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL,
                                           10000000000000000000ULL};

// A float has 24 significant bits and 5^d at most 28 for d <= 12, so
// |value| x 10^d is exact in double up to these decimals; below this bound
// (under 2^63) its rounded value is exact in 64 bits as well, and the
// conversion to an integer is the signed one.
constexpr int most_unit_decimals = 12;
constexpr double units_bound = 9.2e18;

// Number of decimal digits of a whole number; 1 for 0.
int digit_count(std::uint64_t number) {
    int count = 1;
    while (count < 20 && number >= powers_of_ten[count]) ++count;
    return count;
}

// The digits of |value| rounded to `decimals` places from its exact decimal
// expansion: the whole digits without leading zeros, then the decimals.
// Every float, of any size, and any number of decimals.
std::string round_exact_expansion(float value, int decimals, int& whole_digits) {
    char buffer[exact_decimals + 64];
    std::snprintf(buffer, sizeof buffer, "%.*f", exact_decimals, std::fabs(static_cast<double>(value)));
    const std::string text(buffer);
    const std::size_t point = text.find('.');
    // The decimals kept and the first one dropped, zeros beyond the expansion.
    std::string fraction = text.substr(point + 1);
    fraction.resize(static_cast<std::size_t>(decimals) + 1, '0');
    std::string digits = text.substr(0, point) + fraction.substr(0, static_cast<std::size_t>(decimals));
    if (fraction.back() >= '5') {
        // Everything beyond the first dropped digit can only add to it, so a
        // first dropped digit of 5 or more rounds the magnitude up.
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) digits.insert(digits.begin(), '1');
        }
    }
    const std::size_t leading_zeros =
        std::min(digits.find_first_not_of('0'), digits.size() - static_cast<std::size_t>(decimals));
    digits.erase(0, leading_zeros);
    whole_digits = static_cast<int>(digits.size()) - decimals;
    return digits;
}

// |value| x 10^d rounded to a whole number, halves away from zero: the
// magnitude in units of the last decimal. False, with nothing set, when
// 64-bit arithmetic cannot round it exactly: d above 12 or the rounded value
// 9.2e18 or more, NaN, infinities.
bool round_to_units(float value, int decimals, std::uint64_t& units) {
    if (decimals < 0 || decimals > most_unit_decimals) return false;
    // 10^d as a double is exact (5^12 < 2^53), taken from the table as one.
    static constexpr auto scales = [] {
        std::array<double, most_unit_decimals + 1> powers{};
        for (std::size_t d = 0; d < powers.size(); ++d) powers[d] = static_cast<double>(powers_of_ten[d]);
        return powers;
    }();
    const double scaled = std::fabs(static_cast<double>(value)) * scales[static_cast<std::size_t>(decimals)];
    if (!(scaled < units_bound)) return false;
    // The whole part and the fraction of an exact double are exact.
    const std::int64_t whole = static_cast<std::int64_t>(scaled);
    units = static_cast<std::uint64_t>(whole) + (scaled - static_cast<double>(whole) >= 0.5 ? 1 : 0);
    return true;
}

// The length of a real's text in Fw.d before its padding: the minus sign of
// a negative value, the whole digits, the point and the d decimals. The field
// shows the value when this is at most w.
int fixed_text_length(bool negative, int whole_digits, int decimals) {
    return (negative ? 1 : 0) + whole_digits + 1 + decimals;
}

// The digits that Fw.d has room for, whole and decimal: all but the point
// and the minus sign of a negative value.
int fixed_digit_room(bool negative, int width) { return width - 1 - (negative ? 1 : 0); }

// Magnitude of an integer, right for the most negative one too.
std::uint64_t magnitude_of(std::int64_t value) {
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// Characters of an integer in Iw before padding.
int integer_text_length(std::int64_t value) {
    const std::uint64_t magnitude = magnitude_of(value);
    return (value < 0 ? 1 : 0) + digit_count(magnitude);
}

// Writes the `count` lowest decimal digits of number, the last at end[-1];
// returns the position of the first and leaves in number what is above them.
char* put_low_digits(char* end, std::uint64_t& number, int count) {
    for (int k = 0; k < count; ++k) {
        *--end = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    return end;
}

// fixed_fits for what round_to_units cannot round. Out of line, so that
// fixed_fits itself needs no room on the stack.
[[gnu::noinline]] bool fixed_fits_by_expansion(float value, int width, int decimals) {
    if (!std::isfinite(value)) return false;
    int whole_digits = 0;
    round_exact_expansion(value, decimals, whole_digits);
    return fixed_text_length(value < 0.0f, whole_digits, decimals) <= width;
}

// Fills a field of width characters with asterisks; returns its end.
char* put_asterisks(char* field, int width) { return std::fill_n(field, width, '*'); }

}  // namespace

namespace number_layout_detail {

constexpr std::array<char, 1000 * i3_text_stride> make_i3_texts() {
    std::array<char, 1000 * i3_text_stride> texts{};
    for (int value = 0; value < 1000; ++value) {
        const std::size_t at = i3_text_stride * static_cast<std::size_t>(value);
        texts[at + 3] = ' ';
        texts[at] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
        texts[at + 1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
        texts[at + 2] = static_cast<char>('0' + value % 10);
    }
    return texts;
}
constexpr std::array<char, 1000 * i3_text_stride> i3_texts = make_i3_texts();

}  // namespace number_layout_detail

bool fixed_fits(float value, int width, int decimals) {
    const bool negative = value < 0.0f;
    const int room = fixed_digit_room(negative, width);
    // With u units of the last decimal the text has fixed_text_length(negative,
    // max(0, digits of u - d), d) characters, at most w exactly when the
    // decimals fit and u has at most `room` digits: u < 10^room.
    if (room < decimals) return false;
    std::uint64_t units = 0;
    if (round_to_units(value, decimals, units)) return room >= 19 || units < powers_of_ten[room];
    return fixed_fits_by_expansion(value, width, decimals);
}

char* put_fixed(char* field, float value, int width, int decimals) {
    if (!fixed_fits(value, width, decimals)) return put_asterisks(field, width);
    char* first = field + width;
    std::uint64_t units = 0;
    if (round_to_units(value, decimals, units)) {
        first = put_low_digits(first, units, decimals);
        *--first = '.';
        // No digit before the point when the rounded magnitude is below 1.
        for (; units != 0; units /= 10) *--first = static_cast<char>('0' + units % 10);
    } else {
        int whole_digits = 0;
        const std::string digits = round_exact_expansion(value, decimals, whole_digits);
        first = std::copy_backward(digits.begin() + whole_digits, digits.end(), first);
        *--first = '.';
        first = std::copy_backward(digits.begin(), digits.begin() + whole_digits, first);
    }
    // A rounded zero keeps the sign of its value.
    if (value < 0.0f) *--first = '-';
    return field + width;
}

char* put_integer_by_digits(char* field, std::int64_t value, int width) {
    const int length = integer_text_length(value);
    if (length > width) return put_asterisks(field, width);
    char* const end = field + width;
    std::uint64_t magnitude = magnitude_of(value);
    char* first = put_low_digits(end, magnitude, value < 0 ? length - 1 : length);
    if (value < 0) *--first = '-';
    return end;
}

bool integer_fits_by_digits(std::int64_t value, int width) { return integer_text_length(value) <= width; }
std::string format_fixed(float value, int width, int decimals) {
    std::string text(static_cast<std::size_t>(std::max(width, 0)), ' ');  // the blanks put_fixed writes on
    put_fixed(text.data(), value, static_cast<int>(text.size()), decimals);
    return text;
}

std::string format_decimal(float value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0.0f ? "-inf" : "inf";
    // Wide enough for the 39 integer digits of the largest float.
    constexpr int widest = 48;
    std::string text = format_fixed(value, widest + decimals, decimals);
    text.erase(0, text.find_first_not_of(' '));
    const std::size_t point = text.find('.');
    if (point == 0 || (point == 1 && text[0] == '-')) text.insert(point, 1, '0');
    return text;
}

std::string format_integer(std::int64_t value, int width) {
    std::string text(static_cast<std::size_t>(std::max(width, 0)), ' ');
    put_integer(text.data(), value, static_cast<int>(text.size()));
    return text;
}

std::string format_two_digits(std::int64_t value) {
    const std::string digits = std::to_string(value);
    return value >= 0 && value <= 9 ? "0" + digits : digits;
}

}  // namespace tracekit
