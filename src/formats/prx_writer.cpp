#include "formats/prx_writer.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "formats/number_layout.hpp"

namespace tracekit {

namespace {

constexpr const char* line_end = "\r\n";
constexpr int counts_per_line = 40;
constexpr int count_width = 3;
constexpr int exponent_width = 9;
constexpr int mantissa_digits = 4;

enum class FieldKind { fixed, integer, hex, exponent, text };

struct GroupLayout {
    int per_line;    // values per full line
    FieldKind kind;
    int width;       // characters per field
    int decimals;    // fixed fields only
};

constexpr GroupLayout f7_3{16, FieldKind::fixed, 7, 3};
constexpr GroupLayout f8_3{15, FieldKind::fixed, 8, 3};
constexpr GroupLayout f6_3{20, FieldKind::fixed, 6, 3};
constexpr GroupLayout i3{40, FieldKind::integer, 3, 0};
constexpr GroupLayout i2{60, FieldKind::integer, 2, 0};
constexpr GroupLayout i1{120, FieldKind::integer, 1, 0};
constexpr GroupLayout z1{120, FieldKind::hex, 1, 0};
constexpr GroupLayout e9_4{13, FieldKind::exponent, exponent_width, mantissa_digits};
constexpr GroupLayout a120{1, FieldKind::text, 120, 0};

// Layout of group g at index g; index 0 names no group.
constexpr std::array<GroupLayout, prx_data_group_count + 1> group_layouts = {
    a120,                                   // (unused)
    f7_3, a120, z1, f8_3, i2, f7_3,         // 1-6
    i3, i3, i2, i1, f6_3,                   // 7-11   F2
    i3, i3, i2, i1, f6_3,                   // 12-16  F1
    i3, i3, i2, i1, f6_3,                   // 17-21  E
    i3, i2, i1, f6_3,                       // 22-25
    i3, i2, i1, f6_3,                       // 26-29
    i3, i2, i1, f6_3,                       // 30-33
    i2, i2, i2,                             // 34-36
    e9_4, e9_4, e9_4, e9_4, i1, e9_4,       // 37-42
};

// The values a record holds for one group; a group without an array has none.
struct GroupValues {
    const float* reals = nullptr;
    const std::int32_t* integers = nullptr;
    std::size_t size = 0;
};

// Returns the array of group g (1 to 42) in record, or no values.
GroupValues group_values(const PrxRecord& record, int group) {
    switch (group) {
    case 1: return {record.station_values.data(), nullptr, record.station_values.size()};
    case 3: return {nullptr, record.time_digits.data(), record.time_digits.size()};
    case 4: return {record.scaled_values.data(), nullptr, record.scaled_values.size()};
    case 7: return {nullptr, record.F2_heights.data(), record.F2_heights.size()};
    case 11: return {record.F2_frequencies.data(), nullptr, record.F2_frequencies.size()};
    case 12: return {nullptr, record.F1_heights.data(), record.F1_heights.size()};
    case 16: return {record.F1_frequencies.data(), nullptr, record.F1_frequencies.size()};
    case 17: return {nullptr, record.E_heights.data(), record.E_heights.size()};
    case 21: return {record.E_frequencies.data(), nullptr, record.E_frequencies.size()};
    default: return {};
    }
}

// Text of value number index (from 0) of a group in its numeric layout (a
// text group is written whole by write_group); zero where the record holds no
// such value.
std::string field_text(const GroupLayout& layout, const GroupValues& values, std::size_t index) {
    const bool held = index < values.size;
    const float real = held && values.reals != nullptr ? values.reals[index] : 0.0f;
    const std::int32_t integer = held && values.integers != nullptr ? values.integers[index] : 0;
    if (layout.kind == FieldKind::fixed) return format_fixed(real, layout.width, layout.decimals);
    if (layout.kind == FieldKind::exponent) return format_exponent(real);
    if (layout.kind == FieldKind::integer) return format_integer(integer, layout.width);
    return std::string(1, format_hex_digit(integer));
}

// 10^power for 0 <= power <= 22, exact in double.
double exact_power_of_ten(int power) {
    double result = 1.0;
    for (int i = 0; i < power; ++i) result *= 10.0;
    return result;
}

// Writes the 80 group counts as two lines of 40 I3 fields.
void write_count_lines(std::ostream& prx_file, const PrxRecord& record) {
    for (int first = 1; first <= prx_group_count_entries; first += counts_per_line) {
        std::string line;
        for (int g = first; g < first + counts_per_line; ++g) {
            line += format_integer(record.group_counts[static_cast<std::size_t>(g)], count_width);
        }
        prx_file << line << line_end;
    }
}

// Writes group g (1 to 42) when its count is positive, k values per line.
void write_group(std::ostream& prx_file, const PrxRecord& record, int group) {
    const std::int32_t count = record.group_counts[static_cast<std::size_t>(group)];
    if (count <= 0) return;
    const GroupLayout& layout = group_layouts[static_cast<std::size_t>(group)];
    if (layout.kind == FieldKind::text) {
        // The station line stands once, whatever the count says.
        prx_file.write(record.station_line.data(), static_cast<std::streamsize>(record.station_line.size()));
        prx_file << line_end;
        return;
    }
    const GroupValues values = group_values(record, group);
    std::string line;
    int on_line = 0;
    for (std::int32_t i = 0; i < count && prx_file; ++i) {
        line += field_text(layout, values, static_cast<std::size_t>(i));
        if (++on_line == layout.per_line) {
            prx_file << line << line_end;
            line.clear();
            on_line = 0;
        }
    }
    if (on_line > 0) prx_file << line << line_end;
}

// True when a field's text is not the asterisks of a value that does not fit.
bool shows_value(const std::string& field) { return field.empty() || field.front() != '*'; }

}  // namespace

PrxLayerGrid prx_layer_grid(PrxRecord& record, Layer layer) {
    // The record itself is not const, so its arrays may be written through.
    const GroupValues heights = group_values(record, layer_facts(layer).heights_group);
    const GroupValues frequencies = group_values(record, layer_facts(layer).frequencies_group);
    return {const_cast<std::int32_t*>(heights.integers), const_cast<float*>(frequencies.reals)};
}

bool prx_field_holds_real(int group, float value) {
    const GroupLayout& layout = group_layouts.at(static_cast<std::size_t>(group));
    if (layout.kind != FieldKind::fixed && layout.kind != FieldKind::exponent) {
        throw std::logic_error("group " + std::to_string(group) + " holds no reals");
    }
    return shows_value(field_text(layout, GroupValues{&value, nullptr, 1}, 0));
}

bool prx_field_holds_integer(int group, std::int64_t value) {
    const GroupLayout& layout = group_layouts.at(static_cast<std::size_t>(group));
    if (layout.kind == FieldKind::hex) return true;
    if (layout.kind != FieldKind::integer) throw std::logic_error("group " + std::to_string(group) + " holds no integers");
    return shows_value(format_integer(value, layout.width));
}

bool prx_count_field_holds(std::int64_t count) { return shows_value(format_integer(count, count_width)); }

std::string format_exponent(float value) {
    const std::string overflow(static_cast<std::size_t>(exponent_width), '*');
    if (!std::isfinite(value)) return overflow;
    const float magnitude = std::fabs(value);
    if (magnitude == 0.0f) return " .0000E+0";

    // Decimal exponent with 10^(exponent - 1) <= magnitude < 10^exponent.
    int exponent = static_cast<int>(std::floor(std::log10(double(magnitude)))) + 1;
    while (double(magnitude) >= std::pow(10.0, exponent)) ++exponent;
    while (double(magnitude) < std::pow(10.0, exponent - 1)) --exponent;
    if (exponent < -10 || exponent > 9) return overflow;  // -10 may still round up into range

    // The mantissa's four digits as a whole number, 1000 to 10000.
    long mantissa = 0;
    if (exponent <= mantissa_digits) {
        // Rounding at a decimal place: format_fixed rounds the exact value.
        for (const char c : format_fixed(magnitude, 32, mantissa_digits - exponent)) {
            if (c >= '0' && c <= '9') mantissa = mantissa * 10 + (c - '0');
        }
    } else {
        // Both operands are exact and the quotient lies far from any false half.
        mantissa = std::lround(double(magnitude) / exact_power_of_ten(exponent - mantissa_digits));
    }
    if (mantissa == 10000) {
        mantissa = 1000;
        ++exponent;
    }
    if (exponent < -9 || exponent > 9) return overflow;

    std::string text = value < 0.0f ? "-." : " .";
    text += std::to_string(mantissa);
    text += exponent < 0 ? "E-" : "E+";
    text += static_cast<char>('0' + std::abs(exponent));
    return text;
}

void write_prx_record(std::ostream& prx_file, const PrxRecord& record) {
    write_count_lines(prx_file, record);
    for (int g = 1; g <= prx_data_group_count; ++g) write_group(prx_file, record, g);
    if (!prx_file) {
        throw PrxWriteError("cannot write the PRX record: the PRX file refused the output");
    }
}

}  // namespace tracekit
