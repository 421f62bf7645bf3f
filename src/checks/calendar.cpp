#include "checks/calendar.hpp"

namespace tracekit {

namespace {

constexpr int month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

void check_observation_date(const std::int16_t& year, const std::int16_t& month, const std::int16_t& day,
                            std::int16_t& full_year, std::int16_t& day_of_year, std::int32_t& error_code) {
    error_code = date_valid;

    // Worked in int: the widened year lies between -30768 and 32767, so it
    // always fits back into 16 bits.
    int widened = year;
    if (year < 1000) {
        widened = year < 40 ? year + 2000 : year + 1900;
    }
    full_year = static_cast<std::int16_t>(widened);

    // The three tests in this order; the signed remainder makes negative
    // years follow the same rule.
    int leap = widened % 4 == 0 ? 1 : 0;
    if (widened % 100 == 0) leap = 0;
    if (widened % 400 == 0) leap = 1;

    if (month < 1 || month > 12) {
        error_code = date_month_out_of_range;
        return;
    }
    if (month == 2) {
        if (day > 28 + leap) {
            error_code = date_february_day_too_large;
            return;
        }
    } else if (day > month_lengths[month - 1]) {
        error_code = date_day_too_large;
        return;
    }

    // At most 335 days precede the month and the day is at most 31, so the
    // sum stays within 16 bits even for the most negative day.
    int days = day;
    for (int m = 1; m < month; ++m) days += month_lengths[m - 1];
    if (month > 2) days += leap;
    day_of_year = static_cast<std::int16_t>(days);
}

}  // namespace tracekit
