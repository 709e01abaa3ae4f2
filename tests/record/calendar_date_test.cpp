/*
 * Checks the parser that turns a DD/MM/YYYY word into a date: which words it accepts, that an
 * accepted one prints back unchanged and in ISO form, and that dates count days from 1 January
 * 1970 and compare in time order.
 */
#include "record/calendar_date.h"

#include <gtest/gtest.h>

namespace aud {
namespace {

TEST(CalendarDate, OnlyRealDaysWrittenDDSlashMMSlashYYYYAreDates)
{
    // Leap days hold only in leap years: 2024 and 2000 have one, 2023 and 1900 do not.
    // Single-digit fields, other separators, year 0000, five-digit years and signs are refused.
    const struct {
        const char* word;
        const char* iso;  // nullptr: not a date
    } cases[] = {
        {"13/12/2026", "2026-12-13"}, {"01/01/0001", "0001-01-01"}, {"29/02/2024", "2024-02-29"},
        {"29/02/2000", "2000-02-29"}, {"31/12/9999", "9999-12-31"}, {"29/02/2023", nullptr},
        {"29/02/1900", nullptr},      {"31/02/2030", nullptr},      {"31/04/2026", nullptr},
        {"00/01/2026", nullptr},      {"01/13/2026", nullptr},      {"01/00/2026", nullptr},
        {"1/2/2026", nullptr},        {"01-02-2026", nullptr},      {"01/02/0000", nullptr},
        {"01/02/20266", nullptr},     {"+1/02/2026", nullptr},      {"", nullptr},
        {"-", nullptr},               {"0a/02/2026", nullptr},
    };
    for (const auto& c : cases) {
        const auto date = calendar_date(c.word);
        if (c.iso == nullptr) {
            EXPECT_FALSE(date.has_value()) << c.word;
        } else {
            ASSERT_TRUE(date.has_value()) << c.word;
            EXPECT_EQ(iso_form(*date), c.iso);
            // Writing an accepted date back gives its word exactly, so parsing loses nothing.
            EXPECT_EQ(recorded_form(*date), c.word);
        }
    }
}

TEST(CalendarDate, DaysCountToScaleAndDatesOrderByTime)
{
    EXPECT_EQ(days_since_epoch(*calendar_date("01/01/1970")), 0);
    EXPECT_EQ(days_since_epoch(*calendar_date("02/01/1970")), 1);
    EXPECT_EQ(days_since_epoch(*calendar_date("31/12/1969")), -1);
    EXPECT_EQ(days_since_epoch(*calendar_date("01/03/2024")) - days_since_epoch(*calendar_date("28/02/2024")), 2);
    EXPECT_EQ(days_since_epoch(*calendar_date("13/12/2026")), 20800);
    EXPECT_LT(*calendar_date("31/12/2025"), *calendar_date("01/01/2026"));
    // Order goes by year, then month, then day: 2 January comes first although its text sorts
    // later.
    EXPECT_LT(*calendar_date("02/01/2026"), *calendar_date("01/02/2026"));
}

}  // namespace
}  // namespace aud
