#include "formats/number_layout.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace tracekit {

namespace {

// Enough decimals to hold the exact expansion of every float: the smallest
// subnormal, 2^-149, has 149 digits after the point.
constexpr int exact_decimals = 160;

std::string asterisks(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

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
// std::round rounds it once, halves away from zero. Returns false when the
// rounded value does not fit 64 bits; the caller then takes the slow path.
bool round_magnitude_exactly(float value, int decimals, std::string& integer_part, std::string& fraction) {
    constexpr int max_fast_decimals = 12;
    if (decimals > max_fast_decimals) return false;
    std::uint64_t scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    const double scaled = std::round(std::fabs(static_cast<double>(value)) * static_cast<double>(scale));
    if (!(scaled < 1.8e19)) return false;
    const std::uint64_t rounded = static_cast<std::uint64_t>(scaled);
    const std::uint64_t whole = rounded / scale;
    integer_part = whole == 0 ? std::string() : std::to_string(whole);
    const std::string digits = std::to_string(rounded % scale);
    fraction = std::string(static_cast<std::size_t>(decimals) - (decimals == 0 ? 0 : digits.size()), '0');
    if (decimals > 0) fraction += digits;
    return true;
}

std::string right_aligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) > width) return asterisks(width);
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string format_fixed(float value, int width, int decimals) {
    if (!std::isfinite(value)) return asterisks(width);
    std::string integer_part;
    std::string fraction;
    if (!round_magnitude_exactly(value, decimals, integer_part, fraction)) {
        round_magnitude(value, decimals, integer_part, fraction);
    }
    std::string text = value < 0.0f ? "-" : "";
    text += integer_part;
    text += '.';
    text += fraction;
    return right_aligned(text, width);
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
    return right_aligned(std::to_string(value), width);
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
