#include "record/calendar_date.h"


namespace aud {
namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The number written by the digits at [from, from + count), or none if any is
// not a digit.
std::optional<int> digits(std::string_view word, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!is_digit(word[i])) {
            return std::nullopt;
        }
        value = value * 10 + (word[i] - '0');
    }
    return value;
}

bool leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

std::optional<CalendarDate> calendar_date(std::string_view word)
{
    if (word.size() != 10 || word[2] != '/' || word[5] != '/') {
        return std::nullopt;
    }
    const auto day = digits(word, 0, 2);
    const auto month = digits(word, 3, 2);
    const auto year = digits(word, 6, 4);
    if (!day || !month || !year || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
        *day > days_in_month(*year, *month)) {
        return std::nullopt;
    }
    return CalendarDate{*year, *month, *day};
}

std::string iso_date(const CalendarDate& date)
{
    std::string text;
    const auto append = [&text](int value, int width) {
        for (int unit = width == 4 ? 1000 : 10; unit > 0; unit /= 10) {
            text += static_cast<char>('0' + value / unit % 10);
        }
    };
    append(date.year, 4);
    text += '-';
    append(date.month, 2);
    text += '-';
    append(date.day, 2);
    return text;
}

}  // namespace aud
