// What a PRX record read back means: its fields decoded and checked for meaning.
#include "conversion/prx_record_content.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "checks/calendar.hpp"
#include "checks/grid_snapping.hpp"
#include "conversion/layer_limits.hpp"
#include "conversion/prx_record.hpp"
#include "formats/number_layout.hpp"
#include "formats/prx_groups.hpp"

namespace tracekit {

namespace {


// Returns the count as it stands in the record. It can be negative or larger than the group's
// array, so code that sizes a span with it clamps it first.
std::int32_t count_of(const PrxRecord& record, int group) {
    return record.group_counts[static_cast<std::size_t>(group)];
}

// A frequency in messages: "3.450 MHz".
std::string megahertz(float value) { return format_decimal(value, 3) + " MHz"; }

constexpr int days_in_common_year = 365;

int days_in_year(int full_year) { return days_in_common_year + (is_leap_year(full_year) ? 1 : 0); }

// The month and day of a day of the year that exists in full_year.
void month_and_day(std::int16_t full_year, std::int16_t day_of_year, std::int16_t& month, std::int16_t& day) {
    // With the month known, first_day becomes the day of the year on which that month starts. Day
    // 60 of 2023 falls in month 3, which starts on day 1 + 31 + 28 = 60, so the day is 1; in 2024
    // it falls in month 2, which starts on day 32, so the day is 29.
    month = static_cast<std::int16_t>(month_of_day(full_year, day_of_year));
    int first_day = 1;
    for (int m = 1; m < month; ++m) first_day += days_in_month(full_year, m);
    day = static_cast<std::int16_t>(day_of_year - first_day + 1);
}

// True when group g had a problem while it was read, or was not read at all
// (its lines missing, or the file ended before it).
bool group_damaged(const PrxRecordRead& read, int group) {
    // A group that announces values but has no line was never read. A count of 0 without a line is
    // no damage, as there was nothing to read.
    if (read.record.group_counts[static_cast<std::size_t>(group)] > 0 &&
        read.group_lines[static_cast<std::size_t>(group)] == 0) {
        return true;
    }
    // Problems appended by the checks below count here as well as those of the reading, so a
    // finding against a group also keeps later checks off that group.
    return std::any_of(read.problems.begin(), read.problems.end(),
                       [group](const PrxProblem& problem) { return problem.group == group; });
}

// The line on which value `position` (from 1) of group g stands.
int line_of_value(const PrxRecordRead& read, int group, int position) {
    // group_lines holds the line of the group's first value. With ten values per line, position 10
    // gives 9 / 10 = 0 and stays on that line, while position 11 gives 1, the next line.
    return read.group_lines[static_cast<std::size_t>(group)] + (position - 1) / prx_group_layout(group).per_line;
}

void add_problem(PrxRecordRead& read, int line, int group, std::string what) {
    read.problems.push_back(PrxProblem{{std::move(what), line, {}, false, {}}, read.number, group});
}

// Each layer's heights and frequencies have one count.
void check_layer_counts(PrxRecordRead& read) {
    for (const Layer layer : layers_upward) {
        const LayerFacts& groups = layer_facts(layer);
        const std::int32_t heights = count_of(read.record, groups.heights_group);
        const std::int32_t frequencies = count_of(read.record, groups.frequencies_group);
        // The mismatch is filed under the frequencies group, so group_damaged then holds for it
        // and check_grids passes over this layer.
        if (heights != frequencies) {
            add_problem(read, read.first_line, groups.frequencies_group,
                        "count " + std::to_string(frequencies) + " differs from the count " +
                            std::to_string(heights) + " of group " + std::to_string(groups.heights_group) + " (" +
                            prx_group_name(groups.heights_group) + ")");
        }
    }
}

// The date digits form a date that exists.
void check_date(PrxRecordRead& read) {
    if (group_damaged(read, prx_time_digits_group)) return;
    const int line = read.group_lines[prx_time_digits_group];
    const std::int32_t count = count_of(read.record, prx_time_digits_group);
    if (count < date_time_digit_count) {
        // A group with count 0 gets past group_damaged without having a line of its own; the
        // record's first line then stands in for it.
        add_problem(read, line != 0 ? line : read.first_line, prx_time_digits_group,
                    "count " + std::to_string(count) + " leaves out the date and time, which take " +
                        std::to_string(date_time_digit_count) + " digits");
        return;
    }
    for (int position = 1; position <= date_time_digit_count; ++position) {
        const std::int32_t digit = read.record.time_digits[static_cast<std::size_t>(position - 1)];
        // Only the first such digit is reported. Returning here also keeps the date check below
        // from adding a second problem for the same cause.
        if (digit > 9) {
            add_problem(read, line, prx_time_digits_group,
                        "digit " + std::to_string(position) + " is " + format_hex_digit(digit) +
                            ", not a decimal digit");
            return;
        }
    }
    const PrxRecordTime time = read_prx_record_time(read.record);
    // The digits 2 3 3 6 6, for example, give day 366 of 2023, which has 365 days, so the date is
    // reported.
    if (!time.date_valid) {
        add_problem(read, line, prx_time_digits_group,
                    "day " + std::to_string(time.day_of_year) + " of " + std::to_string(time.full_year) +
                        " does not exist (the year has " + std::to_string(days_in_year(time.full_year)) +
                        " days)");
    }
}

// Each layer's grid frequencies increase.
void check_grids(PrxRecordRead& read) {
    for (const Layer layer : layers_upward) {
        const int group = layer_facts(layer).frequencies_group;
        if (group_damaged(read, group)) continue;
        const std::span<const float> held = prx_group_values(read.record, group).reals;
        // A negative count has to become 0 before the cast, since as a size_t it would turn into a
        // huge number. The next line then limits a count that is too large to what the array
        // holds.
        const std::size_t count = static_cast<std::size_t>(std::max(count_of(read.record, group), 0));
        const std::span<const float> stored = held.first(std::min(held.size(), count));
        for (std::size_t k = 1; k < stored.size(); ++k) {
            // Written as a negated "greater than" so that equal neighbours and NaN are reported
            // too.
            if (!(stored[k] > stored[k - 1])) {
                const int position = static_cast<int>(k) + 1;
                add_problem(read, line_of_value(read, group, position), group,
                            "frequency " + std::to_string(position) + " (" + megahertz(stored[k]) +
                                ") is not above frequency " + std::to_string(position - 1) + " (" +
                                megahertz(stored[k - 1]) + ")");
                // One finding per layer is enough, as a single wrong value can upset the
                // comparisons after it.
                break;
            }
        }
    }
}

// foE, foF1 and foF2 lie in their ranges where they are given.
void check_critical_frequencies(PrxRecordRead& read) {
    if (group_damaged(read, prx_scaled_values_group)) return;
    const PrxRecord& record = read.record;
    const int foe_position = layer_facts(Layer::e).critical_frequency_value;
    const int fof1_position = layer_facts(Layer::f1).critical_frequency_value;
    const int fof2_position = layer_facts(Layer::f2).critical_frequency_value;
    // A position that group 4 does not reach comes back as the marker, so a short group is treated
    // like a frequency that is not given and raises no problem.
    const float foe = prx_scaled_value(record, foe_position);
    const float fof1 = prx_scaled_value(record, fof1_position);
    const float fof2 = prx_scaled_value(record, fof2_position);
    const bool has_foe = !is_prx_frequency_marker(foe);
    const bool has_fof1 = !is_prx_frequency_marker(fof1);
    const auto report = [&read](int position, const std::string& what) {
        add_problem(read, line_of_value(read, prx_scaled_values_group, position), prx_scaled_values_group, what);
    };
    // Both limits belong to the range. The negated test also catches NaN, which fails every
    // comparison.
    if (has_foe && !(foe >= lowest_foe && foe <= highest_foe)) {
        report(foe_position, "foE " + megahertz(foe) + " lies outside " + format_decimal(lowest_foe, 3) + " to " +
                                 megahertz(highest_foe));
    }
    if (has_fof1) {
        // The chain reports at most one problem for foF1. The test against 0 comes last and
        // matters when foE is not given or is itself negative.
        if (!(fof1 < fof1_limit)) {
            report(fof1_position, "foF1 " + megahertz(fof1) + " is not below " + megahertz(fof1_limit));
        } else if (has_foe && !(fof1 > foe)) {
            report(fof1_position, "foF1 " + megahertz(fof1) + " is not above foE " + megahertz(foe));
        } else if (!(fof1 > 0.0f)) {
            report(fof1_position, "foF1 " + megahertz(fof1) + " is not above 0");
        }
    }
    if (!is_prx_frequency_marker(fof2)) {
        // foF2 is compared with foF1 first and with foE only if that passes, so a value below
        // both, say 2.0 with foF1 4.0 and foE 3.0, gives one problem, naming foF1.
        if (has_fof1 && !(fof2 > fof1)) {
            report(fof2_position, "foF2 " + megahertz(fof2) + " is not above foF1 " + megahertz(fof1));
        } else if (has_foe && !(fof2 > foe)) {
            report(fof2_position, "foF2 " + megahertz(fof2) + " is not above foE " + megahertz(foe));
        } else if (!(fof2 > 0.0f)) {
            report(fof2_position, "foF2 " + megahertz(fof2) + " is not above 0");
        }
    }
}

}  // namespace

PrxRecordTime read_prx_record_time(const PrxRecord& record) {
    PrxRecordTime time;
    // Too few digits, or one that is not decimal, returns the defaults: digits_read and date_valid
    // stay false and all numbers stay 0.
    if (count_of(record, prx_time_digits_group) < date_time_digit_count) return time;
    const auto digit = [&record](int position) { return record.time_digits[static_cast<std::size_t>(position - 1)]; };
    for (int position = 1; position <= date_time_digit_count; ++position) {
        if (digit(position) < 0 || digit(position) > 9) return time;
    }
    time.digits_read = true;
    time.full_year = widened_year(static_cast<std::int16_t>(digit(1) * 10 + digit(2)));
    time.day_of_year = static_cast<std::int16_t>(digit(3) * 100 + digit(4) * 10 + digit(5));
    time.hour = static_cast<std::int16_t>(digit(6) * 10 + digit(7));
    time.minute = static_cast<std::int16_t>(digit(8) * 10 + digit(9));
    time.second = static_cast<std::int16_t>(digit(10) * 10 + digit(11));
    // Needs full_year and day_of_year set above, because the leap year decides whether day 366
    // exists. Month and day are worked out only for a valid date and otherwise stay 0.
    time.date_valid = time.day_of_year >= 1 && time.day_of_year <= days_in_year(time.full_year);
    if (time.date_valid) month_and_day(time.full_year, time.day_of_year, time.month, time.day);
    return time;
}

float prx_frequency_step(const PrxRecord& record) {
    // Without this test an entry that the group's count does not cover could be taken for a grid
    // code.
    if (count_of(record, prx_time_digits_group) < grid_code_position) return 0.0f;
    const std::int32_t code = record.time_digits[grid_code_position - 1];
    if (code == medium_step_grid_code) return medium_frequency_step;
    if (code == fine_step_grid_code) return fine_frequency_step;
    return code == coarse_step_grid_code ? coarse_frequency_step : 0.0f;
}

// position must be at least 1: only the upper end is tested, and 0 would wrap round to a huge
// index.
float prx_scaled_value(const PrxRecord& record, int position) {
    if (count_of(record, prx_scaled_values_group) < position) return prx_frequency_marker;
    return record.scaled_values[static_cast<std::size_t>(position - 1)];
}

// The comparison is exact, so 999.8 is an ordinary frequency. NaN is not the marker either and
// therefore reaches the range checks.
bool is_prx_frequency_marker(float value) { return value == prx_frequency_marker; }

// The spans returned own no data, so the record has to outlive them.
PrxLayerValues prx_layer_values(const PrxRecord& record, Layer layer) {
    const LayerFacts& groups = layer_facts(layer);
    const std::span<const float> frequencies = prx_group_values(record, groups.frequencies_group).reals;
    const std::span<const std::int32_t> heights = prx_group_values(record, groups.heights_group).integers;
    // The smaller count keeps the two spans equally long, so that entry k of one belongs to entry
    // k of the other: counts of 40 and 38 give 38 pairs. A negative count gives empty spans, and
    // the array sizes cap one that is too large.
    const std::int32_t counted =
        std::min(count_of(record, groups.frequencies_group), count_of(record, groups.heights_group));
    const std::size_t count = std::min({static_cast<std::size_t>(std::max(counted, 0)), frequencies.size(),
                                        heights.size()});
    return {frequencies.first(count), heights.first(count)};
}

void check_prx_record_content(PrxRecordRead& read) {
    if (!read.counts_read) return;
    // This has to run before check_grids, which skips the layers whose counts are found here to
    // differ.
    check_layer_counts(read);
    check_date(read);
    check_grids(read);
    check_critical_frequencies(read);
}

}  // namespace tracekit
