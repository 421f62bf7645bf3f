// The 42 data groups of a PRX record: each one's layout, values and name, for writer and reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <span>

#include "formats/prx_record_data.hpp"

namespace tracekit {

// The E9.4E1 field: nine characters, four mantissa digits.
constexpr int prx_exponent_width = 9;
constexpr int prx_exponent_digits = 4;

// The four groups every record of this system has.
constexpr int prx_station_values_group = 1;
constexpr int prx_station_line_group = 2;
constexpr int prx_time_digits_group = 3;
constexpr int prx_scaled_values_group = 4;

enum class PrxFieldKind { fixed, integer, hex, exponent, text };

// The line layout of a group: per_line fields of `width` characters on every
// full line; the last line holds the rest.
struct PrxGroupLayout {
    int per_line;    // values per full line
    PrxFieldKind kind;
    int width;       // characters per field
    int decimals;    // fixed and exponent fields only
};

namespace prx_groups_detail {

inline constexpr PrxGroupLayout f7_3{16, PrxFieldKind::fixed, 7, 3};
inline constexpr PrxGroupLayout f8_3{15, PrxFieldKind::fixed, 8, 3};
inline constexpr PrxGroupLayout f6_3{20, PrxFieldKind::fixed, 6, 3};
inline constexpr PrxGroupLayout i3{40, PrxFieldKind::integer, 3, 0};
inline constexpr PrxGroupLayout i2{60, PrxFieldKind::integer, 2, 0};
inline constexpr PrxGroupLayout i1{120, PrxFieldKind::integer, 1, 0};
inline constexpr PrxGroupLayout z1{120, PrxFieldKind::hex, 1, 0};
inline constexpr PrxGroupLayout e9_4{13, PrxFieldKind::exponent, prx_exponent_width, prx_exponent_digits};
inline constexpr PrxGroupLayout a120{1, PrxFieldKind::text, static_cast<int>(prx_station_line_length), 0};

// Layout of group g at index g; index 0 names no group.
inline constexpr std::array<PrxGroupLayout, prx_data_group_count + 1> group_layouts = {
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

}  // namespace prx_groups_detail

// The layout of group g, 1 to 42; std::out_of_range for another number. In
// the header, so that the checks of every trace point find it at once.
constexpr const PrxGroupLayout& prx_group_layout(int group) {
    return prx_groups_detail::group_layouts.at(static_cast<std::size_t>(group));
}

// The values a record holds for one group; both spans are empty for a group
// that this system never fills.
struct PrxGroupValues {
    std::span<float> reals;
    std::span<std::int32_t> integers;
};
struct PrxConstGroupValues {
    std::span<const float> reals;
    std::span<const std::int32_t> integers;
};

// The array of group g (1 to 42) in record. Group 2, the station line, is
// text and has neither. In the header, so that the writer's groups and the
// resampling's layers find their arrays without a call.
inline PrxGroupValues prx_group_values(PrxRecord& record, int group) {
    switch (group) {
    case prx_station_values_group: return {record.station_values, {}};
    case prx_time_digits_group: return {{}, record.time_digits};
    case prx_scaled_values_group: return {record.scaled_values, {}};
    case 7: return {{}, record.F2_heights};
    case 11: return {record.F2_frequencies, {}};
    case 12: return {{}, record.F1_heights};
    case 16: return {record.F1_frequencies, {}};
    case 17: return {{}, record.E_heights};
    case 21: return {record.E_frequencies, {}};
    default: return {};
    }
}
inline PrxConstGroupValues prx_group_values(const PrxRecord& record, int group) {
    // Only read through the const spans.
    const PrxGroupValues values = prx_group_values(const_cast<PrxRecord&>(record), group);
    return {values.reals, values.integers};
}

// Largest count that group g (1 to 42) can have: the size of its array in
// PrxRecord, 1 for the station line, and for a group without an array the
// largest count its I3 entry can show (999).
std::int32_t prx_group_capacity(int group);

// The group's name in messages: "F2 heights", "station line", ...; for a
// group this system never fills, "not used by tracekit".
const char* prx_group_name(int group);

// Number of lines that count values of group g take: ceil(count / per_line),
// exactly one for the station line, none for a count of 0 or below.
inline std::int32_t prx_group_line_count(int group, std::int32_t count) {
    if (count <= 0) return 0;
    if (prx_group_layout(group).kind == PrxFieldKind::text) return 1;
    const std::int32_t per_line = prx_group_layout(group).per_line;
    return count / per_line + (count % per_line != 0 ? 1 : 0);
}

}  // namespace tracekit
