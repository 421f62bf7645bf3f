// The PRX archive record as the program holds it: its counts and the groups it fills.
//
// A record is the table of 80 group counts followed by the data groups 1 to 42
// whose counts are positive, each in its fixed line layout. This system fills
// ten of the groups; the others keep the count 0, so PrxRecord holds no arrays
// for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/trace_records.hpp"

namespace tracekit {

constexpr int prx_group_count_entries = 80;  // entries of the count table
constexpr int prx_data_group_count = 42;     // groups that have a layout

// The count table's lines: 40 fields of I3 each.
constexpr int counts_per_line = 40;
constexpr int count_width = 3;
constexpr int count_line_count = prx_group_count_entries / counts_per_line;

// The station values of group 1, by their position in the group.
constexpr std::size_t station_value_count = 5;
constexpr std::size_t station_value_gyrofrequency = 0;  // MHz
constexpr std::size_t station_value_dip_angle = 1;      // degrees
constexpr std::size_t station_value_latitude = 2;       // degrees north
constexpr std::size_t station_value_longitude = 3;      // degrees east
constexpr std::size_t station_value_sunspot_number = 4;

// Room for the grid frequencies of each layer in one record.
constexpr std::size_t prx_f2_grid_capacity = layer_facts(Layer::f2).grid_capacity;
constexpr std::size_t prx_f1_grid_capacity = layer_facts(Layer::f1).grid_capacity;
constexpr std::size_t prx_e_grid_capacity = layer_facts(Layer::e).grid_capacity;

constexpr std::size_t prx_station_line_length = 120;

// A station line of 120 blanks, so that an unset line is still plain text.
constexpr std::array<char, prx_station_line_length> blank_station_line() {
    std::array<char, prx_station_line_length> line{};
    line.fill(' ');
    return line;
}

// One PRX record, filled by init_prx_record and build_prx_record and read by
// write_prx_record.
//
// group_counts is indexed by group number: entry g (1 to 80) counts the values
// of group g, entry 0 is unused and stays 0. Every other array holds its group's
// values from index 0, so position p of a group is element p - 1.
struct PrxRecord {
    std::array<std::int32_t, prx_group_count_entries + 1> group_counts{};
    std::array<float, station_value_count> station_values{};  // group 1, by the positions above
    std::array<char, prx_station_line_length> station_line = blank_station_line();  // group 2
    std::array<std::int32_t, 60> time_digits{};     // group 3; the first 55 are written
    std::array<float, 31> scaled_values{};          // group 4
    std::array<std::int32_t, prx_f2_grid_capacity> F2_heights{};     // group 7, km
    std::array<float, prx_f2_grid_capacity> F2_frequencies{};        // group 11, MHz
    std::array<std::int32_t, prx_f1_grid_capacity> F1_heights{};     // group 12, km
    std::array<float, prx_f1_grid_capacity> F1_frequencies{};        // group 16, MHz
    std::array<std::int32_t, prx_e_grid_capacity> E_heights{};       // group 17, km
    std::array<float, prx_e_grid_capacity> E_frequencies{};          // group 21, MHz
};

}  // namespace tracekit
