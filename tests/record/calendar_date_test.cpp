#include "record/calendar_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aud {
namespace {

TEST(CalendarDate, OnlyARealDayWrittenExactlyAsDDMMYYYYIsADate)
{
    const struct {
        const char* word;
        std::optional<std::string> iso;  // none: no date
    } cases[] = {
        {"01/02/1980", "1980-02-01"},
        {"31/12/1969", "1969-12-31"},
        {"29/02/2024", "2024-02-29"},  // every fourth year
        {"29/02/2000", "2000-02-29"},  // every fourth century
        {"29/02/2023", std::nullopt},
        {"29/02/1900", std::nullopt},  // not the other centuries
        {"31/02/2030", std::nullopt},
        {"31/04/2026", std::nullopt},
        {"31/05/2026", "2026-05-31"},
        {"00/01/2000", std::nullopt},
        {"01/00/2000", std::nullopt},
        {"01/13/2000", std::nullopt},
        {"01/01/0000", std::nullopt},
        {"01/01/0001", "0001-01-01"},
        {"31/12/9999", "9999-12-31"},
        {"1/2/2026", std::nullopt},
        {"01/02/80", std::nullopt},
        {"01-02-1980", std::nullopt},
        {"01/02/1980x", std::nullopt},
        {"+1/02/1980", std::nullopt},
        {"01/02/19 0", std::nullopt},
        {"", std::nullopt},
        {"d1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<CalendarDate> date = calendar_date(c.word);
        ASSERT_EQ(date.has_value(), c.iso.has_value());
        if (date) {
            EXPECT_EQ(iso_date(*date), *c.iso);
        }
    }
    EXPECT_EQ(calendar_date("17/04/1980"), (CalendarDate{1980, 4, 17}));
}

}  // namespace
}  // namespace aud
