#include "formats/number_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tracekit {

namespace {

// Enough decimals to hold the exact expansion of every float: the smallest
// subnormal, 2^-149, has 149 digits after the point.
constexpr int exact_decimals = 160;

// Decimal digits of |value| rounded to `decimals` places, halves away from
// zero, as an integer-part string and a fraction string.
void round_magnitude(float value, int decimals, std::string& integer_part, std::string& fraction) {
    char buffer[exact_decimals + 64];
    std::snprintf(buffer, sizeof buffer, "%.*f", exact_decimals, std::fabs(static_cast<double>(value)));
    const std::string text(buffer);
    const std::size_t point = text.find('.');
    std::string digits = text.substr(0, point) + text.substr(point + 1, static_cast<std::size_t>(decimals));
    const char next = text[point + 1 + static_cast<std::size_t>(decimals)];
    if (next >= '5') {
        // Everything beyond the first dropped digit can only add to it, so a
        // first dropped digit of 5 or more rounds the magnitude up.
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
            if (i == 0) digits.insert(digits.begin(), '1');
        }
    }
    const std::size_t integer_length = digits.size() - static_cast<std::size_t>(decimals);
    integer_part = digits.substr(0, integer_length);
    fraction = digits.substr(integer_length);
    const std::size_t first_nonzero = integer_part.find_first_not_of('0');
    integer_part = first_nonzero == std::string::npos ? std::string() : integer_part.substr(first_nonzero);
}

// Fast path of round_magnitude. A float has 24 significant bits and 5^d has
// at most 28 for d <= 12, so |value| x 10^d is exact in double and
// std::round rounds it once, halves away from zero.
//
//   rounded  out  |value| x 10^d rounded to a whole number
//   scale    out  10^d
//
// Returns false when d > 12 or the rounded value does not fit 64 bits; the
// caller then takes the slow path.
bool round_magnitude_exactly(float value, int decimals, std::uint64_t& rounded, std::uint64_t& scale) {
    constexpr int max_fast_decimals = 12;
    if (decimals > max_fast_decimals) return false;
    scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    const double scaled = std::round(std::fabs(static_cast<double>(value)) * static_cast<double>(scale));
    if (!(scaled < 1.8e19)) return false;
    rounded = static_cast<std::uint64_t>(scaled);
    return true;
}

// Number of decimal digits of a whole number; none for 0.
int digit_count(std::uint64_t number) {
    int count = 0;
    for (; number != 0; number /= 10) ++count;
    return count;
}

// Writes `digits` decimal digits of number, the last at end[-1], with
// leading zeros; returns the position of the first.
char* put_digits_before(char* end, std::uint64_t number, int digits) {
    for (int k = 0; k < digits; ++k) {
        *--end = static_cast<char>('0' + number % 10);
        number /= 10;
    }
    return end;
}

// Fills a field of width characters with asterisks; returns its end.
char* put_asterisks(char* field, int width) { return std::fill_n(field, width, '*'); }

// Writes text right-aligned in the field, or asterisks when it is longer;
// returns the field's end.
char* put_right_aligned(char* field, int width, const std::string& text) {
    if (static_cast<int>(text.size()) > width) return put_asterisks(field, width);
    char* const start = std::fill_n(field, width - static_cast<int>(text.size()), ' ');
    return std::copy(text.begin(), text.end(), start);
}

}  // namespace

char* put_fixed(char* field, float value, int width, int decimals) {
    if (!std::isfinite(value)) return put_asterisks(field, width);
    const bool negative = value < 0.0f;
    std::uint64_t rounded = 0;
    std::uint64_t scale = 1;
    if (round_magnitude_exactly(value, decimals, rounded, scale)) {
        const std::uint64_t whole = rounded / scale;
        const int whole_digits = digit_count(whole);
        if ((negative ? 1 : 0) + whole_digits + 1 + decimals > width) return put_asterisks(field, width);
        char* const end = field + width;
        char* first = put_digits_before(end, rounded % scale, decimals);
        *--first = '.';
        first = put_digits_before(first, whole, whole_digits);
        if (negative) *--first = '-';
        std::fill(field, first, ' ');
        return end;
    }
    std::string integer_part;
    std::string fraction;
    round_magnitude(value, decimals, integer_part, fraction);
    return put_right_aligned(field, width, (negative ? "-" : "") + integer_part + "." + fraction);
}

char* put_integer(char* field, std::int64_t value, int width) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int digits = magnitude == 0 ? 1 : digit_count(magnitude);
    if ((negative ? 1 : 0) + digits > width) return put_asterisks(field, width);
    char* const end = field + width;
    char* first = put_digits_before(end, magnitude, digits);
    if (negative) *--first = '-';
    std::fill(field, first, ' ');
    return end;
}

std::string format_fixed(float value, int width, int decimals) {
    std::string text(static_cast<std::size_t>(std::max(width, 0)), ' ');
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

char format_hex_digit(std::int64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return digits[static_cast<std::uint64_t>(value) & 0xFu];
}

}  // namespace tracekit
