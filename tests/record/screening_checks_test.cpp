#include "record/screening_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace aud {
namespace {

// The lines the findings of a screening give, in order.
std::vector<std::string> lines_of(const Findings& found, const Assessment& a, CalendarDate clock_today)
{
    // Collects the text of each finding in the order for_each gives it.
    std::vector<std::string> lines;
    found.for_each([&](Finding f) { lines.push_back(finding_line(f, a, clock_today)); });
    return lines;
}

// A fixed clock date keeps every result independent of the machine's real clock.
const CalendarDate clock_today = std::chrono::year(2026) / 12 / 14;

Assessment screened(const std::string& date, const std::string& born)
{
    Assessment a;
    // Only the dates vary between cases; the names are fixed.
    a.client = {.today = date, .first_name = "Jane", .last_name = "Doe", .date_of_birth = born};
    return a;
}

TEST(ScreeningChecks, TheScreeningDateIsRealAndNotAfterTomorrowByTheClock)
{
    // Each case pairs a screening date with the one line it should give, or with nothing.
    const struct {
        const char* date;
        const char* line;  // nullptr: nothing found
    } cases[] = {
        {"14/12/2026", nullptr},
        {"15/12/2026", nullptr},  // a day's grace for time zones
        {"01/01/1970", nullptr},
        {"29/02/2024", nullptr},
        {"29/02/2000", nullptr},
        {"16/12/2026", "screening date '16/12/2026' is after today's date 14/12/2026 by this computer's clock"},
        {"14/12/2027", "screening date '14/12/2027' is after today's date 14/12/2026 by this computer's clock"},
        {"13/12/2062", "screening date '13/12/2062' is after today's date 14/12/2026 by this computer's clock"},
        {"31/02/2030", "screening date '31/02/2030' is not a real DD/MM/YYYY date"},
        {"29/02/2023", "screening date '29/02/2023' is not a real DD/MM/YYYY date"},
        {"29/02/1900", "screening date '29/02/1900' is not a real DD/MM/YYYY date"},
        {"00/00/0000", "screening date '00/00/0000' is not a real DD/MM/YYYY date"},
        {"1/1/2026", "screening date '1/1/2026' is not a real DD/MM/YYYY date"},
        {"01-01-2026", "screening date '01-01-2026' is not a real DD/MM/YYYY date"},
        {"2026/01/01", "screening date '2026/01/01' is not a real DD/MM/YYYY date"},
        {"today", "screening date 'today' is not a real DD/MM/YYYY date"},
        {"", "screening date '' is not a real DD/MM/YYYY date"},
        {"1\x1b[2J", "screening date '1\\x1b[2J' is not a real DD/MM/YYYY date"},
        // Each byte past printable ASCII shown, a no-break space among them.
        {"13\xc2\xa0" "12/2026", "screening date '13\\xc2\\xa012/2026' is not a real DD/MM/YYYY date"},
    };
    // The assessment is used only to render lines. screening_date_findings sees only the raw date
    // text and the clock date. For example, 15/12/2026 passes as the day of grace but 16/12/2026
    // is flagged, while 29/02/2000 is real and 29/02/1900 is not. Bytes outside printable ASCII
    // are echoed as \x escapes.
    for (const auto& c : cases) {
        const Assessment a = screened(c.date, "01/02/1980");
        const Findings found = screening_date_findings(c.date, clock_today);
        const std::vector<std::string> expected = c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
        EXPECT_EQ(lines_of(found, a, clock_today), expected) << c.date;
    }
}

TEST(ScreeningChecks, TheDateOfBirthIsRealNotAfterTheScreeningNorMoreThan120YearsBeforeIt)
{
    // Cases for the date of birth, checked against the screening date text rather than the clock.
    const struct {
        const char* date;
        const char* born;
        const char* line;  // nullptr: nothing found
    } cases[] = {
        {"14/12/2026", "01/02/1980", nullptr},
        {"14/12/2026", "14/12/2026", nullptr},  // born on the day
        {"14/12/2026", "14/12/1906", nullptr},  // 120 years to the day
        {"29/02/2020", "01/03/1900", nullptr},  // 29/02/1900 is no day: the limit is 01/03
        {"14/12/2026", "15/12/2026", "date of birth '15/12/2026' is after the screening date '14/12/2026'"},
        {"14/12/2026", "13/12/1906",
         "date of birth '13/12/1906' is more than 120 years before the screening date '14/12/2026'"},
        {"29/02/2020", "28/02/1900",
         "date of birth '28/02/1900' is more than 120 years before the screening date '29/02/2020'"},
        {"14/12/2026", "31/02/2030", "date of birth '31/02/2030' is not a real DD/MM/YYYY date"},
        {"14/12/2026", "", "date of birth '' is not a real DD/MM/YYYY date"},
        // Against a screening date that is not real, nothing can be compared.
        {"31/02/2026", "15/12/2030", nullptr},
        {"31/02/2026", "01/01/1800", nullptr},
    };
    // The 120-year bound is inclusive: 14/12/1906 passes against 14/12/2026, but 13/12/1906 does
    // not. From 29/02/2020 the bound would fall on 29/02/1900, which does not exist, so 01/03/1900
    // is the limit and 28/02/1900 is flagged. When the screening date is not real, no comparison
    // finding comes from it.
    for (const auto& c : cases) {
        const Assessment a = screened(c.date, c.born);
        const Findings found = date_of_birth_findings(c.born, c.date);
        const std::vector<std::string> expected = c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
        EXPECT_EQ(lines_of(found, a, clock_today), expected) << c.date << " " << c.born;
    }
}

TEST(ScreeningChecks, AYesToTheHiddenEarlyRemissionQuestionIsASlipAtAnyScoreButZero)
{
    // Only a lowercase 'y' to early remission counts as a slip, and only when the score is above
    // zero; 'Y', 'n' and '-' give nothing.
    const struct {
        int score;
        char early_remission;
        bool slip;
    } cases[] = {
        {0, 'y', false}, {1, 'y', true}, {7, 'y', true}, {7, 'n', false}, {7, 'Y', false}, {1, '-', false},
    };
    for (const auto& c : cases) {
        Assessment a = screened("14/12/2026", "01/02/1980");
        a.score = c.score;
        a.specifier_answers = {c.early_remission, 'n', 'y'};
        const std::vector<std::string> expected =
            c.slip ? std::vector<std::string>{"early remission was not asked for a score of " + std::to_string(c.score) +
                                              "; the 'y' typed for it does not count"}
                   : std::vector<std::string>{};
        EXPECT_EQ(lines_of(specifier_findings(a), a, clock_today), expected) << c.score << c.early_remission;
        // Both dates here are valid, so with specifiers known the whole screening finds exactly
        // what the specifier check finds.
        EXPECT_EQ(screening_findings(a, clock_today, true), specifier_findings(a));
        // When specifiers are marked as not known, even a slip gives no finding.
        EXPECT_FALSE(screening_findings(a, clock_today, false).any()) << "specifiers not known";
    }
}

TEST(ScreeningChecks, AllFindingsOfAScreeningComeInOneOrderWithTheirNames)
{
    // The screening date is in the future and the date of birth is not real. Even so, the date of
    // birth finding comes first, then the screening date, then the specifier slip.
    Assessment a = screened("13/12/2062", "31/02/2030");
    a.score = 7;
    a.specifier_answers = {'y', 'n', 'n'};
    std::vector<std::string> names;
    screening_findings(a, clock_today, true).for_each([&](Finding f) { names.emplace_back(finding_name(f)); });
    EXPECT_EQ(names, (std::vector<std::string>{"date of birth not a real date", "screening date in the future",
                                               "early remission answered though not asked"}));
    // The names of the three findings not raised above.
    EXPECT_EQ(finding_name(Finding::screening_date_not_real), "date not a real date");
    EXPECT_EQ(finding_name(Finding::born_after_screening), "born after the screening date");
    EXPECT_EQ(finding_name(Finding::born_over_120_years_before_screening),
              "born more than 120 years before the screening");
}

}  // namespace
}  // namespace aud
