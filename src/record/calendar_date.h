#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace aud {

// A day of the Gregorian calendar; always a real one (`ok()`) where this
// code hands one out.
using CalendarDate = std::chrono::year_month_day;

// A recorded word read as DD/MM/YYYY: exactly two digits, two digits and four
// digits, a real day of a real month (29/02 in leap years only), year 0001 or
// later. None for anything else.
std::optional<CalendarDate> calendar_date(std::string_view word);

// DD/MM/YYYY, as the record writes dates.
std::string recorded_form(CalendarDate date);
// YYYY-MM-DD.
std::string iso_form(CalendarDate date);
// Days since 1970-01-01 (negative before it): dates to scale.
long days_since_epoch(CalendarDate date);

// Today's date by this computer's clock, in UTC.
CalendarDate read_clock_date();

}  // namespace aud
