#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aud {

// A day of the Gregorian calendar, year 1 to 9999.
struct CalendarDate {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to the length of the month

    bool operator==(const CalendarDate&) const = default;
};

// The date a word of the record names when it is exactly DD/MM/YYYY (two
// digits, slash, two digits, slash, four digits) and that day exists: none
// for 31/02/2030, 29/02/2023, 00/01/2000, 1/2/2026 or 01/01/0000.
std::optional<CalendarDate> calendar_date(std::string_view word);

// YYYY-MM-DD.
std::string iso_date(const CalendarDate& date);

}  // namespace aud
