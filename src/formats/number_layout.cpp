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

// Rounds an exact non-negative double to a whole number, halves away from
// zero, from its whole part and its fraction, both exact; false when it is
// not below `bound` (at most 2^64 for Whole of 64 bits, 2^32 for 32). From
// 2^53 on every double is whole, so rounding never crosses such a bound.
template <typename Whole>
inline bool round_half_away(double scaled, double bound, Whole& rounded) {
    if (!(scaled < bound)) return false;
    rounded = static_cast<Whole>(scaled);
    if (scaled - static_cast<double>(rounded) >= 0.5) ++rounded;
    return true;
}

// Fast path of round_magnitude. A float has 24 significant bits and 5^d has
// at most 28 for d <= 12, so |value| x 10^d is exact in double; so are its
// whole part and its fraction, from which it is rounded once, halves away
// from zero.
//
//   rounded  out  |value| x 10^d rounded to a whole number
//   scale    out  10^d
//
// Returns false when d > 12 or the rounded value does not fit 64 bits; the
// caller then takes the slow path.
bool round_magnitude_exactly(float value, int decimals, std::uint64_t& rounded, std::uint64_t& scale) {
    constexpr int max_fast_decimals = 12;
    if (decimals < 0 || decimals > max_fast_decimals) return false;
    scale = powers_of_ten[decimals];
    return round_half_away(std::fabs(static_cast<double>(value)) * static_cast<double>(scale), 1.8e19, rounded);
}

// Number of decimal digits of a whole number; none for 0.
template <typename Whole>
inline int digit_count(Whole number) {
    constexpr int most = sizeof(Whole) == 4 ? 10 : 20;
    int count = 0;
    while (count < most && number >= static_cast<Whole>(powers_of_ten[count])) ++count;
    return count;
}

// The two digits of 00 to 99.
constexpr char digit_pairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Writes `digits` decimal digits of number, the last at end[-1], with
// leading zeros; returns the position of the first.
template <typename Whole>
inline char* put_digits_of(char* end, Whole number, int digits) {
    for (; digits >= 2; digits -= 2) {
        const Whole pair = number % 100;
        number /= 100;
        end -= 2;
        end[0] = digit_pairs[2 * pair];
        end[1] = digit_pairs[2 * pair + 1];
    }
    if (digits == 1) *--end = static_cast<char>('0' + number % 10);
    return end;
}

// As put_digits_of, in 32 bits where the number allows it, which is faster.
inline char* put_digits_before(char* end, std::uint64_t number, int digits) {
    if (number <= 0xFFFFFFFFu) return put_digits_of<std::uint32_t>(end, static_cast<std::uint32_t>(number), digits);
    return put_digits_of<std::uint64_t>(end, number, digits);
}

// The length of a real in Fw.d before padding: sign, whole digits (none for
// 0), point and decimals.
int fixed_text_length(bool negative, std::uint64_t whole, int decimals) {
    return (negative ? 1 : 0) + digit_count(whole) + 1 + decimals;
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

// Fills a field of width characters with asterisks; returns its end.
char* put_asterisks(char* field, int width) { return std::fill_n(field, width, '*'); }

// Writes text right-aligned in the field of blanks, or asterisks when it is
// longer; returns the field's end.
char* put_right_aligned(char* field, int width, const std::string& text) {
    if (static_cast<int>(text.size()) > width) return put_asterisks(field, width);
    return std::copy(text.begin(), text.end(), field + (width - static_cast<int>(text.size())));
}

// The I3 texts of 0 to 999, three characters each.
constexpr std::array<char, 3000> make_i3_texts() {
    std::array<char, 3000> texts{};
    for (int value = 0; value < 1000; ++value) {
        const std::size_t at = 3 * static_cast<std::size_t>(value);
        texts[at] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
        texts[at + 1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
        texts[at + 2] = static_cast<char>('0' + value % 10);
    }
    return texts;
}
constexpr std::array<char, 3000> i3_texts = make_i3_texts();

// The decimals of every real field of the files, for which put_fixed and
// fixed_fits have a path of their own, with 10^3 a constant and 32-bit
// arithmetic.
constexpr int file_decimals = 3;

// |value| x 1000 rounded once, halves away from zero, as
// round_magnitude_exactly rounds it; false when that is 4e9 or more.
inline bool round_thousandths(float value, std::uint32_t& rounded) {
    return round_half_away(std::fabs(static_cast<double>(value)) * 1000.0, 4.0e9, rounded);
}

// put_fixed for other decimals, values of 2^32 thousandths or more, NaN and
// the infinities. Kept out of line, so that the common path stays small.
[[gnu::noinline]] char* put_fixed_slowly(char* field, float value, int width, int decimals) {
    if (!std::isfinite(value)) return put_asterisks(field, width);
    const bool negative = value < 0.0f;
    std::uint64_t rounded = 0;
    std::uint64_t scale = 1;
    if (round_magnitude_exactly(value, decimals, rounded, scale)) {
        const std::uint64_t whole = rounded / scale;
        const int whole_digits = digit_count(whole);
        if ((negative ? 1 : 0) + whole_digits + 1 + decimals > width) return put_asterisks(field, width);
        char* const end = field + width;
        char* first = put_digits_before(end, rounded - whole * scale, decimals);
        *--first = '.';
        first = put_digits_before(first, whole, whole_digits);
        if (negative) *--first = '-';
        return end;
    }
    std::string integer_part;
    std::string fraction;
    round_magnitude(value, decimals, integer_part, fraction);
    return put_right_aligned(field, width, (negative ? "-" : "") + integer_part + "." + fraction);
}

}  // namespace

char* put_fixed(char* field, float value, int width, int decimals) {
    std::uint32_t thousandths = 0;
    if (decimals != file_decimals || !std::isfinite(value) || !round_thousandths(value, thousandths)) {
        return put_fixed_slowly(field, value, width, decimals);
    }
    const bool negative = value < 0.0f;
    const std::uint32_t whole = thousandths / 1000;
    const int whole_digits = whole < 10 ? (whole == 0 ? 0 : 1) : whole < 100 ? 2 : digit_count(whole);
    if ((negative ? 1 : 0) + whole_digits + 1 + file_decimals > width) return put_asterisks(field, width);
    char* const end = field + width;
    const std::uint32_t fraction = thousandths % 1000;
    const std::uint32_t first_two = fraction / 10;
    end[-1] = static_cast<char>('0' + fraction % 10);
    end[-2] = digit_pairs[2 * first_two + 1];
    end[-3] = digit_pairs[2 * first_two];
    end[-4] = '.';
    char* first = put_digits_of<std::uint32_t>(end - 4, whole, whole_digits);
    if (negative) *--first = '-';
    return end;
}

char* put_integer(char* field, std::int64_t value, int width) {
    if (width == 3 && value >= 0 && value < 1000) {
        // The I3 fields of heights and counts, the commonest of all.
        const std::size_t at = 3 * static_cast<std::size_t>(value);
        field[0] = i3_texts[at];
        field[1] = i3_texts[at + 1];
        field[2] = i3_texts[at + 2];
        return field + 3;
    }
    const int length = integer_text_length(value);
    if (length > width) return put_asterisks(field, width);
    char* const end = field + width;
    char* first = put_digits_before(end, magnitude_of(value), value < 0 ? length - 1 : length);
    if (value < 0) *--first = '-';
    return end;
}

bool fixed_fits(float value, int width, int decimals) {
    if (!std::isfinite(value)) return false;
    std::uint32_t thousandths = 0;
    if (decimals == file_decimals && round_thousandths(value, thousandths)) {
        return (value < 0.0f ? 1 : 0) + digit_count(thousandths / 1000) + 1 + file_decimals <= width;
    }
    std::uint64_t rounded = 0;
    std::uint64_t scale = 1;
    if (round_magnitude_exactly(value, decimals, rounded, scale)) {
        return fixed_text_length(value < 0.0f, rounded / scale, decimals) <= width;
    }
    return width > 0 && format_fixed(value, width, decimals).front() != '*';
}

bool integer_fits(std::int64_t value, int width) { return integer_text_length(value) <= width; }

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

char format_hex_digit(std::int64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    return digits[static_cast<std::uint64_t>(value) & 0xFu];
}

}  // namespace tracekit
