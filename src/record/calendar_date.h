#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aud {

// A day of the Gregorian calendar.
struct CalendarDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to the month's length

    auto operator<=>(const CalendarDate&) const = default;

    // YYYY-MM-DD.
    std::string iso() const;
    // Days since 1970-01-01 (negative before it): dates to scale.
    long days_since_epoch() const;
};

// A recorded word read as DD/MM/YYYY: exactly two digits, two digits and four
// digits, a real day of a real month (29/02 in leap years only), year 0001 or
// later. None for anything else.
std::optional<CalendarDate> calendar_date(std::string_view word);

}  // namespace aud
