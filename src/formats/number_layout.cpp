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
// (under 2^64) its rounded value is exact in 64 bits as well.
constexpr int most_unit_decimals = 12;
constexpr double units_bound = 1.8e19;

// Number of decimal digits of a whole number beyond its lowest `skipped`
// ones (0 to 19): digit_count(number) - skipped, but not below 0. Counted
// from 10^skipped up, so that the decimals of a fixed field cost no step.
int digit_count(std::uint64_t number, int skipped = 0) {
    int count = skipped;
    while (count < 20 && number >= powers_of_ten[count]) ++count;
    return count - skipped;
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

// |value| x 10^d rounded to a whole number, halves away from zero, with the
// number of digits before the point (none when the rounded magnitude is
// below 1). False, with nothing set, when 64-bit arithmetic cannot round it
// exactly: d above 12 or the rounded value 1.8e19 or more, NaN, infinities.
bool round_to_units(float value, int decimals, std::uint64_t& units, int& whole_digits) {
    if (decimals < 0 || decimals > most_unit_decimals) return false;
    const double scaled = std::fabs(static_cast<double>(value)) * static_cast<double>(powers_of_ten[decimals]);
    if (!(scaled < units_bound)) return false;
    // The whole part and the fraction of an exact double are exact.
    units = static_cast<std::uint64_t>(scaled);
    if (scaled - static_cast<double>(units) >= 0.5) ++units;
    whole_digits = digit_count(units, decimals);
    return true;
}

// The length of a real's text in Fw.d before its padding: the minus sign of
// a negative value, the whole digits, the point and the d decimals. The field
// shows the value when this is at most w.
int fixed_text_length(bool negative, int whole_digits, int decimals) {
    return (negative ? 1 : 0) + whole_digits + 1 + decimals;
}

// Magnitude of an integer, right for the most negative one too.
std::uint64_t magnitude_of(std::int64_t value) {
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// Characters of an integer in Iw before padding.
int integer_text_length(std::int64_t value) {
    const std::uint64_t magnitude = magnitude_of(value);
    return (value < 0 ? 1 : 0) + (magnitude == 0 ? 1 : digit_count(magnitude));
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
    if (!std::isfinite(value)) return false;
    std::uint64_t units = 0;
    int whole_digits = 0;
    if (!round_to_units(value, decimals, units, whole_digits)) round_exact_expansion(value, decimals, whole_digits);
    return fixed_text_length(value < 0.0f, whole_digits, decimals) <= width;
}

char* put_fixed(char* field, float value, int width, int decimals) {
    if (!std::isfinite(value)) return put_asterisks(field, width);
    char* const end = field + width;
    char* first = end;
    std::uint64_t units = 0;
    int whole_digits = 0;
    if (round_to_units(value, decimals, units, whole_digits)) {
        if (fixed_text_length(value < 0.0f, whole_digits, decimals) > width) return put_asterisks(field, width);
        first = put_low_digits(first, units, decimals);
        *--first = '.';
        first = put_low_digits(first, units, whole_digits);
    } else {
        const std::string digits = round_exact_expansion(value, decimals, whole_digits);
        if (fixed_text_length(value < 0.0f, whole_digits, decimals) > width) return put_asterisks(field, width);
        first = std::copy_backward(digits.begin() + whole_digits, digits.end(), first);
        *--first = '.';
        first = std::copy_backward(digits.begin(), digits.begin() + whole_digits, first);
    }
    // A rounded zero keeps the sign of its value.
    if (value < 0.0f) *--first = '-';
    return end;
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
