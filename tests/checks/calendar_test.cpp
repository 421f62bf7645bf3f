// The calendar: date checks, days across year ends and leap days, dates as text.
#include "checks/calendar.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace tracekit {
namespace {

TEST(Calendar, DatesWidenedCheckedAndCounted) {
    // code: 0 valid, 1 month out of range, 2 February day too large, 3 day
    // too large for the month; day_of_year -1 marks a refused date, which
    // counts no day.
    struct Case { int year, month, day, code, full_year, day_of_year; };
    const Case cases[] = {
        {95, 2, 28, 0, 1995, 59},     {96, 2, 29, 0, 1996, 60},     {95, 2, 29, 2, 1995, -1},
        {0, 2, 29, 0, 2000, 60},      {1900, 2, 29, 2, 1900, -1},   {2100, 2, 29, 2, 2100, -1},
        {2000, 2, 29, 0, 2000, 60},   {2024, 2, 30, 2, 2024, -1},   {2024, 2, 29, 0, 2024, 60},
        {1995, 4, 31, 3, 1995, -1},   {1995, 6, 30, 0, 1995, 181},  {1995, 12, 31, 0, 1995, 365},
        {1996, 12, 31, 0, 1996, 366}, {1996, 3, 1, 0, 1996, 61},    {1995, 0, 1, 1, 1995, -1},
        {1995, 13, 1, 1, 1995, -1},   {1995, 13, -5, 1, 1995, -1},  {1995, -1, 40, 1, 1995, -1},
        {39, 1, 1, 0, 2039, 1},       {40, 1, 1, 0, 1940, 1},       {99, 1, 1, 0, 1999, 1},
        {100, 1, 1, 0, 2000, 1},      {999, 1, 1, 0, 2899, 1},      {-1, 1, 1, 0, 1999, 1},
        {1000, 1, 1, 0, 1000, 1},     {32767, 1, 1, 0, 32767, 1},   {-32768, 2, 29, 0, -30768, 60},
        {1995, 3, 0, 0, 1995, 59},    {1995, 1, -32768, 0, 1995, -32768},
        {1996, 12, -32768, 0, 1996, -32768 + 335},                  {1995, 2, 0, 0, 1995, 31},
        {1995, 9, 31, 3, 1995, -1},   {1995, 11, 31, 3, 1995, -1},  {1995, 8, 31, 0, 1995, 243},
    };
    for (const Case& c : cases) {
        const std::int16_t year = static_cast<std::int16_t>(c.year);
        const std::int16_t month = static_cast<std::int16_t>(c.month);
        const std::int16_t day = static_cast<std::int16_t>(c.day);
        const CheckedDate checked = check_observation_date(year, month, day);
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(static_cast<int>(checked.check), c.code);
        EXPECT_EQ(checked.full_year, c.full_year);
        EXPECT_EQ(checked.day_of_year, c.day_of_year == -1 ? 0 : c.day_of_year);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

// Days counted across year ends and leap days: the day after a day, its
// number, and its date as the pictures show it. 31 December and 0 days is
// still 31 December, never day 0 of the next year.
TEST(Calendar, DaysAcrossYearEndsAndLeapDays) {
    struct Case { int year, day_of_year; long days; int want_year, want_day; const char* want_text; };
    const Case cases[] = {
        {1995, 365, 0, 1995, 365, "1995-12-31"},  {1995, 365, 1, 1996, 1, "1996-01-01"},
        {1996, 365, 0, 1996, 365, "1996-12-30"},  {1996, 365, 1, 1996, 366, "1996-12-31"},
        {1996, 366, 0, 1996, 366, "1996-12-31"},  {1996, 366, 1, 1997, 1, "1997-01-01"},
        {1996, 59, 1, 1996, 60, "1996-02-29"},    {1995, 59, 1, 1995, 60, "1995-03-01"},
        {1900, 59, 1, 1900, 60, "1900-03-01"},    {2000, 59, 1, 2000, 60, "2000-02-29"},
        {2100, 365, 1, 2101, 1, "2101-01-01"},    {1995, 1, 365, 1996, 1, "1996-01-01"},
        {1996, 1, 366, 1997, 1, "1997-01-01"},    {1999, 365, 367, 2001, 1, "2001-01-01"},
        {1995, 166, 0, 1995, 166, "1995-06-15"},  {1995, 1, 3652, 2004, 366, "2004-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << " day " << c.day_of_year << " + " << c.days);
        const YearDay after = date_after(c.year, c.day_of_year, c.days);
        EXPECT_EQ(after.year, c.want_year);
        EXPECT_EQ(after.day_of_year, c.want_day);
        EXPECT_EQ(date_text(after.year, after.day_of_year), c.want_text);
        EXPECT_EQ(day_number(after.year, after.day_of_year), day_number(c.year, c.day_of_year) + c.days);
    }
    // 1 January 1970 is day 719163 from 1 January of year 1.
    EXPECT_EQ(day_number(1, 1), 1);
    EXPECT_EQ(day_number(1970, 1), 719163);
}

TEST(Calendar, ObservationTimesAsText) {
    EXPECT_EQ(observation_time_text(1995, 6, 15, 12, 0, 5), "1995-06-15 12:00:05 UT");
    EXPECT_EQ(observation_time_text(2039, 1, 9, 0, 7, 59), "2039-01-09 00:07:59 UT");
    // A field that does not fit two digits takes as many as it needs.
    EXPECT_EQ(time_of_day_text(7, 123, -5), "07:123:-5 UT");
}

}  // namespace
}  // namespace tracekit
