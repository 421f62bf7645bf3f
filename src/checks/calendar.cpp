// The calendar: date checks, leap years, days across years, dates and times as text.
#include "checks/calendar.hpp"

#include <cstdio>

namespace tracekit {

namespace {

constexpr int month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int days_in_common_year = 365;

// Days in the year: 365, or 366 in a leap year.
int days_in_year(int year) { return days_in_common_year + (is_leap_year(year) ? 1 : 0); }

// A date or time field in two digits with a leading zero ("07"), or in as
// many as it needs ("123", "-5").
std::string two_digits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// "1995-06-15" from the year, the month and the day of the month.
std::string year_month_day_text(int year, int month, int day) {
    return std::to_string(year) + "-" + two_digits(month) + "-" + two_digits(day);
}

}  // namespace

std::int16_t widened_year(std::int16_t year) {
    // Worked in int: the widened year lies between -30768 and 32767, so it
    // always fits back into 16 bits.
    int widened = year;
    if (year < 1000) {
        widened = year < 40 ? year + 2000 : year + 1900;
    }
    return static_cast<std::int16_t>(widened);
}

bool is_leap_year(int year) {
    // The three tests in this order; the signed remainder makes negative
    // years follow the same rule.
    bool leap = year % 4 == 0;
    if (year % 100 == 0) leap = false;
    if (year % 400 == 0) leap = true;
    return leap;
}

int days_in_month(int year, int month) {
    return month_lengths[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

int month_of_day(int year, int day_of_year) {
    int month_end = 0;
    for (int month = 1; month <= 12; ++month) {
        month_end += days_in_month(year, month);
        if (day_of_year <= month_end) return month;
    }
    return 12;
}

CheckedDate check_observation_date(std::int16_t year, std::int16_t month, std::int16_t day) {
    CheckedDate checked;
    checked.full_year = widened_year(year);

    if (month < 1 || month > 12) {
        checked.check = DateCheck::month_out_of_range;
        return checked;
    }
    if (day > days_in_month(checked.full_year, month)) {
        checked.check = month == 2 ? DateCheck::february_day_too_large : DateCheck::day_too_large;
        return checked;
    }

    // At most 335 days precede the month and the day is at most 31, so the
    // sum stays within 16 bits even for the most negative day.
    int days = day;
    for (int m = 1; m < month; ++m) days += days_in_month(checked.full_year, m);
    checked.day_of_year = static_cast<std::int16_t>(days);
    return checked;
}

long day_number(int full_year, int day_of_year) {
    const long before = static_cast<long>(full_year) - 1;
    return 365 * before + before / 4 - before / 100 + before / 400 + day_of_year;
}

YearDay date_after(int year, int day_of_year, long days) {
    long day = day_of_year + days;
    while (day > days_in_year(year)) {
        day -= days_in_year(year);
        ++year;
    }
    return YearDay{year, static_cast<int>(day)};
}

std::string date_text(int year, int day_of_year) {
    const int month = month_of_day(year, day_of_year);
    int day = day_of_year;
    for (int m = 1; m < month; ++m) day -= days_in_month(year, m);
    return year_month_day_text(year, month, day);
}

std::string time_of_day_text(int hour, int minute, int second) {
    return two_digits(hour) + ":" + two_digits(minute) + ":" + two_digits(second) + " UT";
}

std::string observation_time_text(int full_year, int month, int day, int hour, int minute, int second) {
    return year_month_day_text(full_year, month, day) + " " + time_of_day_text(hour, minute, second);
}

}  // namespace tracekit
