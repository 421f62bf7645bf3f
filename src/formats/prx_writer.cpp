// The PRX writer: count lines, data groups and the real-field texts kept for reuse.
#include "formats/prx_writer.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"

namespace tracekit {

namespace {

constexpr const char* line_end = "\r\n";

char* put_line_end(char* out) { return std::copy_n(line_end, 2, out); }

// The commonest fields are stored as whole words: a word that runs past its
// field holds blanks there, which the next field or line end writes over.
// A record's text is made with this many characters of room past its end.
constexpr std::size_t word_room = PrxFieldTexts::widest;

// Writes an I3 field, as put_integer does, with one word of four characters.
inline char* put_i3_field(char* field, std::int32_t value) {
    using number_layout_detail::i3_text_stride;
    if (value < 0 || value >= 1000) return put_integer(field, value, count_width);
    std::memcpy(field, number_layout_detail::i3_texts.data() + i3_text_stride * static_cast<std::size_t>(value),
                i3_text_stride);
    return field + count_width;
}

// Writes `count` fields, per_line to a line, each by put_one(out, index)
// (index from 0), each line ended. Returns the end of what it wrote.
template <typename PutOne>
char* put_lines(char* out, std::int32_t count, int per_line, const PutOne& put_one) {
    for (std::int64_t first = 0; first < count; first += per_line) {
        const std::int64_t last = std::min<std::int64_t>(count, first + per_line);
        for (std::int64_t i = first; i < last; ++i) out = put_one(out, static_cast<std::size_t>(i));
        out = put_line_end(out);
    }
    return out;
}

// 10^power for 0 <= power <= 22, exact in double.
double exact_power_of_ten(int power) {
    double result = 1.0;
    for (int i = 0; i < power; ++i) result *= 10.0;
    return result;
}

// Characters of group g (1 to 42) in a record, line ends included.
std::size_t group_text_length(const PrxRecord& record, int group) {
    const std::int32_t count = record.group_counts[static_cast<std::size_t>(group)];
    const std::size_t lines = static_cast<std::size_t>(prx_group_line_count(group, count));
    if (lines == 0) return 0;
    const PrxGroupLayout& layout = prx_group_layout(group);
    if (layout.kind == PrxFieldKind::text) return prx_station_line_length + 2;
    return static_cast<std::size_t>(count) * static_cast<std::size_t>(layout.width) + 2 * lines;
}

// Writes the 80 group counts as two lines of 40 I3 fields at out.
char* put_count_lines(char* out, const PrxRecord& record) {
    for (int first = 1; first <= prx_group_count_entries; first += counts_per_line) {
        for (int g = first; g < first + counts_per_line; ++g) {
            out = put_i3_field(out, record.group_counts[static_cast<std::size_t>(g)]);
        }
        out = put_line_end(out);
    }
    return out;
}

// The key of a real field in PrxFieldTexts: the value's bits, the width and
// the decimals; all ones (no field has it) marks an empty slot.
constexpr std::uint64_t no_field_text = ~std::uint64_t{0};

// The slots of a PrxFieldTexts for one group's fields, taken out of their
// vector once, so that the field loop keeps them in a register; null when
// the group's fields are not kept (no table, or a layout it has no room for).
PrxFieldTexts::Slot* field_text_slots(PrxFieldTexts* texts, int width, int decimals) {
    if (texts == nullptr || width > PrxFieldTexts::widest || decimals < 0 || decimals > 255) {
        return nullptr;
    }
    if (texts->slots.empty()) texts->slots.assign(PrxFieldTexts::slot_count, {no_field_text, {}});
    return texts->slots.data();
}

// Writes a real field (Fw.d) on blanks by put_fixed and keeps its text in
// `slot`, under `key`, with blanks past it. Out of line, so that the loop
// over the fields that find their text keeps its values in registers.
[[gnu::noinline]] char* make_real_field(char* field, float value, int width, int decimals,
                                        PrxFieldTexts::Slot& slot, std::uint64_t key) {
    char* const end = put_fixed(field, value, width, decimals);
    slot.key = key;
    slot.text.fill(' ');
    std::memcpy(slot.text.data(), field, static_cast<std::size_t>(width));
    return end;
}

// Writes a real field (Fw.d) on blanks, from `slots` when they hold the text
// of the same value in the same layout, else by put_fixed and kept there.
// Returns the end of the field.
inline char* put_real_field(char* field, float value, int width, int decimals, PrxFieldTexts::Slot* slots) {
    if (slots == nullptr) return put_fixed(field, value, width, decimals);
    const std::uint64_t key = std::uint64_t{std::bit_cast<std::uint32_t>(value)} << 16 |
                              static_cast<std::uint64_t>(decimals) << 8 | static_cast<std::uint64_t>(width);
    // The top bits of a Fibonacci hash pick the slot.
    constexpr int slot_bits = std::countr_zero(PrxFieldTexts::slot_count);
    static_assert(std::has_single_bit(PrxFieldTexts::slot_count));
    PrxFieldTexts::Slot& slot = slots[(key * 0x9E3779B97F4A7C15ULL) >> (64 - slot_bits)];
    if (slot.key == key) {
        std::memcpy(field, slot.text.data(), PrxFieldTexts::widest);  // one word
        return field + width;
    }
    return make_real_field(field, value, width, decimals, slot, key);
}

// Writes `count` fields of a data group in its layout, line by line; real(i)
// and integer(i) give value i (from 0) of a group of reals or of integers.
// Returns the end of what it wrote.
template <typename Real, typename Integer>
char* put_fields(char* out, const PrxGroupLayout& layout, std::int32_t count, const Real& real,
                 const Integer& integer, PrxFieldTexts* texts) {
    const int width = layout.width;
    switch (layout.kind) {
    case PrxFieldKind::fixed: {
        const int decimals = layout.decimals;
        PrxFieldTexts::Slot* const slots = field_text_slots(texts, width, decimals);
        return put_lines(out, count, layout.per_line, [=](char* field, std::size_t i) {
            return put_real_field(field, real(i), width, decimals, slots);
        });
    }
    case PrxFieldKind::integer:
        if (width == count_width) {
            return put_lines(out, count, layout.per_line,
                             [=](char* field, std::size_t i) { return put_i3_field(field, integer(i)); });
        }
        return put_lines(out, count, layout.per_line,
                         [=](char* field, std::size_t i) { return put_integer(field, integer(i), width); });
    case PrxFieldKind::hex:
        return put_lines(out, count, layout.per_line, [=](char* field, std::size_t i) {
            *field = format_hex_digit(integer(i));
            return field + 1;
        });
    case PrxFieldKind::exponent:
    case PrxFieldKind::text: break;
    }
    return put_lines(out, count, layout.per_line, [=](char* field, std::size_t i) {
        const std::string text = format_exponent(real(i));
        return std::copy(text.begin(), text.end(), field);
    });
}

// Writes group g (1 to 42) at out when its count is positive, k values per
// line. Returns the end of what it wrote. The layout and the values are
// copied into locals first: every character written could alias them.
char* put_group(char* out, const PrxRecord& record, int group, PrxFieldTexts* texts) {
    const std::int32_t count = record.group_counts[static_cast<std::size_t>(group)];
    if (count <= 0) return out;
    const PrxGroupLayout layout = prx_group_layout(group);
    if (layout.kind == PrxFieldKind::text) {
        // The station line stands once, whatever the count says.
        out = std::copy(record.station_line.begin(), record.station_line.end(), out);
        return put_line_end(out);
    }
    const PrxConstGroupValues values = prx_group_values(record, group);
    const float* const reals = values.reals.data();
    const std::size_t reals_held = values.reals.size();
    const std::int32_t* const integers = values.integers.data();
    const std::size_t integers_held = values.integers.size();
    const bool of_reals = layout.kind == PrxFieldKind::fixed || layout.kind == PrxFieldKind::exponent;
    if (static_cast<std::size_t>(count) <= (of_reals ? reals_held : integers_held)) {
        // Every value is held: the fields are written without a check each.
        return put_fields(
            out, layout, count, [=](std::size_t i) { return reals[i]; }, [=](std::size_t i) { return integers[i]; },
            texts);
    }
    // Zero where the record holds no such value.
    return put_fields(
        out, layout, count, [=](std::size_t i) { return i < reals_held ? reals[i] : 0.0f; },
        [=](std::size_t i) { return i < integers_held ? integers[i] : std::int32_t{0}; }, texts);
}

// True when groups 1 and 2 of record are those the text was made for.
bool station_groups_hold(const PrxStationGroups& made, const PrxRecord& record) {
    return made.made &&
           made.counts[0] == record.group_counts[static_cast<std::size_t>(prx_station_values_group)] &&
           made.counts[1] == record.group_counts[static_cast<std::size_t>(prx_station_line_group)] &&
           std::memcmp(made.station_values.data(), record.station_values.data(), sizeof record.station_values) == 0 &&
           made.station_line == record.station_line;
}

// Appends the text of a record to text: the count lines, then each group.
// Groups 1 and 2 come from `station`, made again when the record's differ;
// the real fields from `texts` where it holds them (nullptr: all made anew).
void append_record_text(const PrxRecord& record, PrxStationGroups& station, PrxFieldTexts* texts,
                        std::string& text) {
    if (!station_groups_hold(station, record)) {
        station.made = true;
        station.counts = {record.group_counts[static_cast<std::size_t>(prx_station_values_group)],
                          record.group_counts[static_cast<std::size_t>(prx_station_line_group)]};
        station.station_values = record.station_values;
        station.station_line = record.station_line;
        // The fields are written on blanks, with room past them.
        const std::size_t station_length = group_text_length(record, prx_station_values_group) +
                                           group_text_length(record, prx_station_line_group);
        station.text.assign(station_length + word_room, ' ');
        put_group(put_group(station.text.data(), record, prx_station_values_group, nullptr), record,
                  prx_station_line_group, nullptr);
        station.text.resize(station_length);
    }
    // Most of the 42 groups have no values: those are passed over here, without a call each.
    const auto has_values = [&record](int g) { return record.group_counts[static_cast<std::size_t>(g)] > 0; };
    std::size_t length = count_line_count * (counts_per_line * count_width + 2) + station.text.size();
    for (int g = prx_time_digits_group; g <= prx_data_group_count; ++g) {
        if (has_values(g)) length += group_text_length(record, g);
    }
    const std::size_t start = text.size();
    text.resize(start + length + word_room, ' ');
    char* out = put_count_lines(text.data() + start, record);
    out = std::copy(station.text.begin(), station.text.end(), out);
    for (int g = prx_time_digits_group; g <= prx_data_group_count; ++g) {
        if (has_values(g)) out = put_group(out, record, g, texts);
    }
    text.resize(start + length);
}

// True when a field's text is not the asterisks of a value that does not fit.
bool shows_value(const std::string& field) { return field.empty() || field.front() != '*'; }

}  // namespace

PrxLayerGrid prx_layer_grid(PrxRecord& record, Layer layer) {
    return {prx_group_values(record, layer_facts(layer).heights_group).integers.data(),
            prx_group_values(record, layer_facts(layer).frequencies_group).reals.data()};
}

bool prx_other_field_holds_real(int group, float value) {
    if (prx_group_layout(group).kind != PrxFieldKind::exponent) {
        throw std::logic_error("group " + std::to_string(group) + " holds no reals");
    }
    return shows_value(format_exponent(value));
}

bool prx_field_holds_integer(int group, std::int64_t value) {
    const PrxGroupLayout& layout = prx_group_layout(group);
    if (layout.kind == PrxFieldKind::hex) return true;
    if (layout.kind != PrxFieldKind::integer) {
        throw std::logic_error("group " + std::to_string(group) + " holds no integers");
    }
    return integer_fits(value, layout.width);
}

bool prx_count_field_holds(std::int64_t count) { return integer_fits(count, count_width); }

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

void append_prx_record(PrxOutput& output, const PrxRecord& record) {
    // Room at once for the records of a small file, so that its buffer is
    // made once; a larger file's grows as a string grows, to what waits at
    // most, and keeps its room from one write to the next.
    constexpr std::size_t first_room = 80 * 1024;
    if (output.pending.capacity() < first_room) output.pending.reserve(first_room);
    append_record_text(record, output.station_groups, &output.field_texts, output.pending);
    if (output.pending.size() >= output.write_size) flush_prx_output(output);
}

void flush_prx_output(PrxOutput& output) {
    if (output.pending.empty()) return;
    // So that a refused write reports its own reason, not an older one.
    errno = 0;
    output.file.write(output.pending.data(), static_cast<std::streamsize>(output.pending.size()));
    output.file.flush();
    output.pending.clear();
    if (!output.file) {
        throw PrxWriteError("cannot write the PRX record: the PRX file refused the output", "", write_failure_reason());
    }
}

}  // namespace tracekit
