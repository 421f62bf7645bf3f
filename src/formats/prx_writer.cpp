#include "formats/prx_writer.hpp"

#include <signal.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"

namespace tracekit {

namespace {

constexpr const char* line_end = "\r\n";
constexpr int counts_per_line = 40;
constexpr int count_width = 3;

// Text of value number index (from 0) of a group in its numeric layout (a
// text group is written whole by format_group); zero where the record holds no
// such value.
std::string field_text(const PrxGroupLayout& layout, const PrxConstGroupValues& values, std::size_t index) {
    const float real = index < values.reals.size() ? values.reals[index] : 0.0f;
    const std::int32_t integer = index < values.integers.size() ? values.integers[index] : 0;
    if (layout.kind == PrxFieldKind::fixed) return format_fixed(real, layout.width, layout.decimals);
    if (layout.kind == PrxFieldKind::exponent) return format_exponent(real);
    if (layout.kind == PrxFieldKind::integer) return format_integer(integer, layout.width);
    return std::string(1, format_hex_digit(integer));
}

// 10^power for 0 <= power <= 22, exact in double.
double exact_power_of_ten(int power) {
    double result = 1.0;
    for (int i = 0; i < power; ++i) result *= 10.0;
    return result;
}

// Appends the 80 group counts as two lines of 40 I3 fields.
void format_count_lines(const PrxRecord& record, std::string& text) {
    for (int first = 1; first <= prx_group_count_entries; first += counts_per_line) {
        for (int g = first; g < first + counts_per_line; ++g) {
            text += format_integer(record.group_counts[static_cast<std::size_t>(g)], count_width);
        }
        text += line_end;
    }
}

// Appends group g (1 to 42) when its count is positive, k values per line.
void format_group(const PrxRecord& record, int group, std::string& text) {
    const std::int32_t count = record.group_counts[static_cast<std::size_t>(group)];
    if (count <= 0) return;
    const PrxGroupLayout& layout = prx_group_layout(group);
    if (layout.kind == PrxFieldKind::text) {
        // The station line stands once, whatever the count says.
        text.append(record.station_line.data(), record.station_line.size());
        text += line_end;
        return;
    }
    const PrxConstGroupValues values = prx_group_values(record, group);
    int on_line = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        text += field_text(layout, values, static_cast<std::size_t>(i));
        if (++on_line == layout.per_line) {
            text += line_end;
            on_line = 0;
        }
    }
    if (on_line > 0) text += line_end;
}

// True when a field's text is not the asterisks of a value that does not fit.
bool shows_value(const std::string& field) { return field.empty() || field.front() != '*'; }

// Holds back the signals by which a user ends a run (Ctrl-C, Ctrl-\, kill, a
// closed terminal) while a record is written: the system cuts a write short
// at a page boundary when such a signal arrives during it, whereas a held
// signal ends the run just after the write. SIGKILL cannot be held.
//
//   previous  out  the signal mask to give back to release_termination_signals
void hold_termination_signals(sigset_t& previous) {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
}

void release_termination_signals(const sigset_t& previous) { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

}  // namespace

PrxLayerGrid prx_layer_grid(PrxRecord& record, Layer layer) {
    return {prx_group_values(record, layer_facts(layer).heights_group).integers.data(),
            prx_group_values(record, layer_facts(layer).frequencies_group).reals.data()};
}

bool prx_field_holds_real(int group, float value) {
    const PrxGroupLayout& layout = prx_group_layout(group);
    if (layout.kind != PrxFieldKind::fixed && layout.kind != PrxFieldKind::exponent) {
        throw std::logic_error("group " + std::to_string(group) + " holds no reals");
    }
    return shows_value(field_text(layout, PrxConstGroupValues{std::span<const float>(&value, 1), {}}, 0));
}

bool prx_field_holds_integer(int group, std::int64_t value) {
    const PrxGroupLayout& layout = prx_group_layout(group);
    if (layout.kind == PrxFieldKind::hex) return true;
    if (layout.kind != PrxFieldKind::integer) {
        throw std::logic_error("group " + std::to_string(group) + " holds no integers");
    }
    return shows_value(format_integer(value, layout.width));
}

bool prx_count_field_holds(std::int64_t count) { return shows_value(format_integer(count, count_width)); }

std::string format_exponent(float value) {
    const std::string overflow(static_cast<std::size_t>(prx_exponent_width), '*');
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
    if (exponent <= prx_exponent_digits) {
        // Rounding at a decimal place: format_fixed rounds the exact value.
        for (const char c : format_fixed(magnitude, 32, prx_exponent_digits - exponent)) {
            if (c >= '0' && c <= '9') mantissa = mantissa * 10 + (c - '0');
        }
    } else {
        // Both operands are exact and the quotient lies far from any false half.
        mantissa = std::lround(double(magnitude) / exact_power_of_ten(exponent - prx_exponent_digits));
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

std::string format_prx_record(const PrxRecord& record) {
    std::string text;
    format_count_lines(record, text);
    for (int g = 1; g <= prx_data_group_count; ++g) format_group(record, g, text);
    return text;
}

void write_prx_record(std::ostream& prx_file, const PrxRecord& record) {
    // One write of the whole record, and nothing held back, so that a run
    // ended between two writes leaves whole records only.
    const std::string text = format_prx_record(record);
    sigset_t previous_mask;
    hold_termination_signals(previous_mask);
    prx_file.write(text.data(), static_cast<std::streamsize>(text.size()));
    prx_file.flush();
    release_termination_signals(previous_mask);
    if (!prx_file) {
        throw PrxWriteError("cannot write the PRX record: the PRX file refused the output");
    }
}

}  // namespace tracekit
