// The calendar: date checks, leap years, days across years, dates and times as text.
//
// The check of an observation date and its day of the year, the leap-year
// rule, the months of a year, counting days across year ends, and dates and
// times as the pictures and listings show them.
#pragma once

#include <cstdint>
#include <string>

namespace tracekit {

// What the check of an observation date found.
enum class DateCheck {
    valid,
    month_out_of_range,       // the month is not 1 to 12
    february_day_too_large,   // past the end of February in that year
    day_too_large,            // past the end of another month
};

// An observation date as checked.
struct CheckedDate {
    DateCheck check = DateCheck::valid;
    std::int16_t full_year = 0;    // the widened year, whatever the check found
    std::int16_t day_of_year = 0;  // 1 for 1 January; 0 unless the date is valid
};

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
//   year    as typed or read; widened as widened_year does
//   month   1 to 12
//   day     day of the month; only its upper bound is checked
//
// Returns what the check found, the widened year and, for a valid date, its
// day of the year. A day of 0 or below passes and counts that many days into
// the month.
CheckedDate check_observation_date(std::int16_t year, std::int16_t month, std::int16_t day);

// A day as a year and a day of that year.
struct YearDay {
    int year = 0;         // four-digit year
    int day_of_year = 0;  // 1 for 1 January
};

// Days from 1 January of year 1 to the date, counted from 1 there, by the
// leap-year rule of is_leap_year carried back.
//
//   full_year     four-digit year
//   day_of_year   1 for 1 January
long day_number(int full_year, int day_of_year);

// The day `days` after a day: 31 December and 0 days is 31 December, and 1
// day more is 1 January of the next year.
//
//   year, day_of_year   the day to count from, day_of_year 1 or more
//   days                0 or more
YearDay date_after(int year, int day_of_year, long days);

// A date as text, "1995-06-15": the year as it is, month and day in two
// digits. A day past the end of the year counts in December.
//
//   year          four-digit year
//   day_of_year   1 for 1 January
std::string date_text(int year, int day_of_year);

// A time of day as text, "12:30:05 UT"; each field in two digits, or in as
// many as it needs when it does not fit two.
std::string time_of_day_text(int hour, int minute, int second);

// An observation time as the pictures and the PRX listing show it,
// "1995-06-15 12:30:05 UT": the year as it is, every other field as
// time_of_day_text writes it.
//
//   full_year            four-digit year
//   month, day           1 to 12, day of the month
//   hour, minute, second UT
std::string observation_time_text(int full_year, int month, int day, int hour, int minute, int second);

}  // namespace tracekit
