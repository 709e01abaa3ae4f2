#include "record/calendar_date.h"

#include <time.h>

#include <cstdio>

namespace aud {
namespace {

// The digits of `text` as a number, or -1 when any is not a digit.
int number(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<CalendarDate> calendar_date(std::string_view word)
{
    if (word.size() != 10 || word[2] != '/' || word[5] != '/') {
        return std::nullopt;
    }
    const int day = number(word.substr(0, 2));
    const int month = number(word.substr(3, 2));
    const int year = number(word.substr(6, 4));
    if (day < 0 || month < 0 || year < 1) {
        return std::nullopt;
    }
    const CalendarDate date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

std::string recorded_form(CalendarDate date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
}

std::string iso_form(CalendarDate date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

long days_since_epoch(CalendarDate date)
{
    return std::chrono::sys_days(date).time_since_epoch().count();
}

// Through clock_gettime itself, so that a test can give a run a clock of
// its own by preloading one.
CalendarDate read_clock_date()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return CalendarDate(std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds(std::chrono::seconds(now.tv_sec))));
}

}  // namespace aud
