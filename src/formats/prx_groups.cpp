// The PRX data groups in the record: their capacities and names.
#include "formats/prx_groups.hpp"

#include <array>

namespace tracekit {

namespace {

// The largest count an I3 entry of the count lines can show.
constexpr std::int32_t largest_shown_count = 999;

}  // namespace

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

}  // namespace tracekit
