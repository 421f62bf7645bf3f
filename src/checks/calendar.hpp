// Calendar check of an observation date and its day of the year.
#pragma once

#include <cstdint>

namespace tracekit {

// Error codes of check_observation_date.
constexpr std::int32_t date_valid = 0;
constexpr std::int32_t date_month_out_of_range = 1;
constexpr std::int32_t date_february_day_too_large = 2;
constexpr std::int32_t date_day_too_large = 3;

// Checks a date and widens its year.
//
//   year          in   as typed or read; below 1000 it is widened: below 40 by 2000, else by 1900
//   month         in   1 to 12
//   day           in   day of the month; only its upper bound is checked
//   full_year     out  the widened year, set on every call
//   day_of_year   out  1 for January 1; set only when error_code is 0
//   error_code    out  0 valid, 1 month out of range, 2 February day too large,
//                      3 day too large for the month
//
// A day of 0 or below passes and counts that many days into the month.
void check_observation_date(const std::int16_t& year, const std::int16_t& month, const std::int16_t& day,
                            std::int16_t& full_year, std::int16_t& day_of_year, std::int32_t& error_code);

}  // namespace tracekit
