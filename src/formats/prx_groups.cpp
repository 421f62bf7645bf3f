// The PRX data groups in the record: the arrays that hold their values, their capacities and names.
#include "formats/prx_groups.hpp"

#include <array>

namespace tracekit {

namespace {

// The largest count an I3 entry of the count lines can show.
constexpr std::int32_t largest_shown_count = 999;

}  // namespace

PrxGroupValues prx_group_values(PrxRecord& record, int group) {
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

PrxConstGroupValues prx_group_values(const PrxRecord& record, int group) {
    // Only read through the const spans.
    const PrxGroupValues values = prx_group_values(const_cast<PrxRecord&>(record), group);
    return {values.reals, values.integers};
}

std::int32_t prx_group_capacity(int group) {
    if (group == prx_station_line_group) return 1;
    static const PrxRecord shape{};
    const PrxConstGroupValues values = prx_group_values(shape, group);
    const std::size_t size = values.reals.size() + values.integers.size();
    return size == 0 ? largest_shown_count : static_cast<std::int32_t>(size);
}

const char* prx_group_name(int group) {
    switch (group) {
    case 1: return "station values";
    case 2: return "station line";
    case 3: return "time digits";
    case 4: return "scaled values";
    case 7: return "F2 heights";
    case 11: return "F2 frequencies";
    case 12: return "F1 heights";
    case 16: return "F1 frequencies";
    case 17: return "E heights";
    case 21: return "E frequencies";
    default: return "not used by tracekit";
    }
}

std::int32_t prx_group_line_count(int group, std::int32_t count) {
    if (count <= 0) return 0;
    if (prx_group_layout(group).kind == PrxFieldKind::text) return 1;
    const std::int32_t per_line = prx_group_layout(group).per_line;
    return count / per_line + (count % per_line != 0 ? 1 : 0);
}

}  // namespace tracekit
