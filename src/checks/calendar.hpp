// The calendar: the observation date's check and day of the year, leap years, months.
#pragma once

#include <cstdint>

namespace tracekit {

// Error codes of check_observation_date.
constexpr std::int32_t date_valid = 0;
constexpr std::int32_t date_month_out_of_range = 1;
constexpr std::int32_t date_february_day_too_large = 2;
constexpr std::int32_t date_day_too_large = 3;

// The year as typed or read, widened: below 1000 by 2000 when below 40, else
// by 1900; from 1000 on unchanged. The result always fits 16 bits.
std::int16_t widened_year(std::int16_t year);

// True for a leap year: divisible by 4, except centuries not divisible by
// 400. Negative years follow the same rule.
bool is_leap_year(int year);

// Days in a month (1 to 12) of the year.
int days_in_month(int year, int month);

// Month of a day of the year.
//
//   year          in  four-digit year, for the leap-year rule
//   day_of_year   in  1 for 1 January
//
// Returns 1 to 12; days past the year's end count as December.
int month_of_day(int year, int day_of_year);

// Checks a date and widens its year.
//
//   year          in   as typed or read; widened as widened_year does
//   month         in   1 to 12
//   day           in   day of the month; only its upper bound is checked
//   full_year     out  the widened year, set on every call
//   day_of_year   out  1 for January 1; set only when error_code is 0
//   error_code    out  0 valid, 1 month out of range, 2 February day too large,
//                      3 day too large for the month
//
// A day of 0 or below passes and counts that many days into the month.
void check_observation_date(std::int16_t year, std::int16_t month, std::int16_t day, std::int16_t& full_year,
                            std::int16_t& day_of_year, std::int32_t& error_code);

}  // namespace tracekit
