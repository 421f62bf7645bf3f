// Number layouts shared by the console and both files.
//
// Fw.d rounds the exact value of the single-precision number to d decimals,
// halves away from zero, writes no digit before the point when the rounded
// magnitude is below 1, and fills the field with asterisks when it does not fit.
// printf is not used for the rounding because it rounds exact halves to even.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace tracekit {

// Writes value in the layout Fw.d.
//
//   value     the single-precision number, taken at its exact value
//   width     w, the field width in characters (at least 1)
//   decimals  d, the number of decimals (0 or more)
//
// Returns exactly width characters. NaN and infinities do not fit any field
// and are written as asterisks.
std::string format_fixed(float value, int width, int decimals);

// Writes value in the layout Fw.d into the `width` characters at `field`,
// which hold blanks already: only the characters of the value (or the
// asterisks) are written, so that the field ends as format_fixed returns
// it. Allocates nothing unless the rounded value needs more than 19 digits
// or d is above 12 (no field of the files has either). Returns field + width.
char* put_fixed(char* field, float value, int width, int decimals);

// put_integer digit by digit, for every value and width.
char* put_integer_by_digits(char* field, std::int64_t value, int width);

namespace number_layout_detail {
// The I3 texts of 0 to 999: the fields of the heights and the group counts,
// the commonest of a PRX record, copied where they are written. Each stands
// in four characters, the fourth a blank, so that a writer with room past a
// field can copy it as one word.
constexpr std::size_t i3_text_stride = 4;
extern const std::array<char, 1000 * i3_text_stride> i3_texts;
}  // namespace number_layout_detail

// Writes value in the layout Iw into the `width` characters at `field`, which
// hold blanks already, so that the field ends as format_integer returns it.
// Returns field + width.
inline char* put_integer(char* field, std::int64_t value, int width) {
    if (width == 3 && value >= 0 && value < 1000) {
        std::memcpy(field, number_layout_detail::i3_texts.data() + number_layout_detail::i3_text_stride * value, 3);
        return field + 3;
    }
    return put_integer_by_digits(field, value, width);
}

// True when value shows in Fw.d (or Iw) as itself, not as asterisks: what
// put_fixed (put_integer) decides, without writing.
bool fixed_fits(float value, int width, int decimals);
bool integer_fits_by_digits(std::int64_t value, int width);
inline bool integer_fits(std::int64_t value, int width) {
    // Where put_integer copies an I3 text, the value fits.
    if (width >= 3 && value >= 0 && value < 1000) return true;
    return integer_fits_by_digits(value, width);
}

// Writes value with `decimals` decimals as Fw.d rounds it, without padding
// and with a 0 before a bare point: "3.250", "0.500", "-0.500", "0.000".
// NaN and infinities, which no field holds, are written as "nan", "inf" and "-inf".
std::string format_decimal(float value, int decimals);

// Writes value in the layout Iw: right-aligned in width characters, a minus
// sign directly before the digits, asterisks when it needs more than width.
std::string format_integer(std::int64_t value, int width);

// Writes a time or date field in two digits with a leading zero ("07"), or
// in as many as it needs when it does not fit two ("123", "-5").
std::string format_two_digits(std::int64_t value);

namespace number_layout_detail {
// At namespace scope, so that a loop over the digits does not build it on each turn.
inline constexpr char hex_digits[] = "0123456789ABCDEF";
}  // namespace number_layout_detail

// Writes value in the layout Z1: its lowest four bits as one upper-case
// hexadecimal digit.
inline char format_hex_digit(std::int64_t value) {
    return number_layout_detail::hex_digits[static_cast<std::uint64_t>(value) & 0xFu];
}

}  // namespace tracekit
