// Screenings counted by period: every period between the first and the last,
// distinct and first-time clients, severities, unsound screenings, and dates
// that are not real kept out of every period.
#include "history/summary.h"

#include <gtest/gtest.h>

namespace {

aud::Report report(std::uint64_t number, const std::string& screening_date, const std::string& last, int score,
                   bool sound = true)
{
    aud::Report r;
    r.number = number;
    r.assessment.client = {.today = screening_date, .first_name = "Ann", .last_name = last, .date_of_birth = "01/01/1970"};
    r.assessment.score = score;
    if (!sound) {
        r.status = aud::ReportStatus::no_specifier_block;
    }
    return r;
}

// Three clients over a year, given out of time order: Bee's first screening
// is in May although the file holds a later one first; Cox is screened only
// on a date that is not real; one of Ash's is not sound.
const aud::Report record[] = {
    report(1, "30/01/2026", "Ash", 0),          // none
    report(2, "15/06/2026", "Bee", 2),          // mild
    report(3, "31/01/2026", "Ash", 4, false),   // moderate, not sound
    report(4, "01/05/2026", "Bee", 11),         // severe
    report(5, "31/02/2026", "Cox", 3),          // not a real date
    report(6, "01/04/2026", "Ash", 6),          // severe
    report(7, "2026-07-01", "Bee", 12),         // not a real date; a score no band holds
    report(8, "31/12/2026", "Ash", 1),          // none
};

aud::SummaryTable summary_of(aud::PeriodLength length)
{
    aud::PeriodSummary summary(length);
    for (const aud::Report& r : record) {
        summary.add(r);
    }
    return summary.table();
}

TEST(Summary, ByMonthShowsEveryMonthFromTheFirstToTheLastAndDatesThatAreNotRealApart)
{
    EXPECT_EQ(aud::summary_text(summary_of(aud::PeriodLength::month)),
              "period   screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2026-01           2        1           1     1     0         1       0          1\n"
              "2026-02           0        0           0     0     0         0       0          0\n"
              "2026-03           0        0           0     0     0         0       0          0\n"
              "2026-04           1        1           0     0     0         0       1          0\n"
              "2026-05           1        1           1     0     0         0       1          0\n"
              "2026-06           1        1           0     0     1         0       0          0\n"
              "2026-07           0        0           0     0     0         0       0          0\n"
              "2026-08           0        0           0     0     0         0       0          0\n"
              "2026-09           0        0           0     0     0         0       0          0\n"
              "2026-10           0        0           0     0     0         0       0          0\n"
              "2026-11           0        0           0     0     0         0       0          0\n"
              "2026-12           1        1           0     1     0         0       0          0\n"
              "total             6        2           2     2     1         1       2          1\n"
              "date?             2        2           1     0     1         0       0          0\n");
}

TEST(Summary, ByQuarterAndYearAsCsv)
{
    EXPECT_EQ(aud::summary_csv(summary_of(aud::PeriodLength::quarter)),
              "period,screenings,clients,first time,none,mild,moderate,severe,not sound\n"
              "2026-Q1,2,1,1,1,0,1,0,1\n"
              "2026-Q2,3,2,1,0,1,0,2,0\n"
              "2026-Q3,0,0,0,0,0,0,0,0\n"
              "2026-Q4,1,1,0,1,0,0,0,0\n"
              "total,6,2,2,2,1,1,2,1\n"
              "date?,2,2,1,0,1,0,0,0\n");
    EXPECT_EQ(aud::summary_text(summary_of(aud::PeriodLength::year)),
              "period  screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2026             6        2           2     2     1         1       2          1\n"
              "total            6        2           2     2     1         1       2          1\n"
              "date?            2        2           1     0     1         0       0          0\n");
}

TEST(Summary, PeriodsAreNamedAndBoundedByTheCalendar)
{
    struct Case {
        aud::PeriodLength length;
        std::vector<std::string> dates;
        std::vector<std::string> periods;
    };
    const Case cases[] = {
        {aud::PeriodLength::quarter, {"31/03/2026", "01/04/2026"}, {"2026-Q1", "2026-Q2"}},
        {aud::PeriodLength::quarter, {"31/12/2025", "01/01/2026"}, {"2025-Q4", "2026-Q1"}},
        {aud::PeriodLength::month, {"01/01/2026", "31/12/2025"}, {"2025-12", "2026-01"}},
        {aud::PeriodLength::month, {"29/02/2028"}, {"2028-02"}},
        {aud::PeriodLength::year, {"01/01/0999", "31/12/1001"}, {"0999", "1000", "1001"}},
    };
    for (const Case& c : cases) {
        aud::PeriodSummary summary(c.length);
        std::uint64_t number = 0;
        for (const std::string& date : c.dates) {
            summary.add(report(++number, date, "Ash", 2));
        }
        std::vector<std::string> periods;
        for (const aud::PeriodRow& row : summary.table().periods) {
            periods.push_back(row.period);
        }
        EXPECT_EQ(periods, c.periods) << c.dates.front();
    }
}

// A screening dated in the future (flagged so by the reader against the
// clock) stretches no period: it is counted on a line of its own, and a
// client's first screening is there when none is dated up to the clock's day.
TEST(Summary, ScreeningsInTheFutureAreALineOfTheirOwn)
{
    const auto future = [](aud::Report r) {
        r.problems.findings.add(aud::Finding::screening_date_in_future);
        return r;
    };
    aud::PeriodSummary summary(aud::PeriodLength::month);
    summary.add(future(report(1, "13/12/2062", "Ash", 2)));
    summary.add(report(2, "01/03/2026", "Ash", 2));
    summary.add(future(report(3, "31/12/9999", "Bee", 2)));
    summary.add(future(report(4, "31/12/9999", "Cox", 2)));
    summary.add(report(5, "31/02/2026", "Cox", 2));
    summary.add(report(6, "31/02/2026", "Dee", 2));
    EXPECT_EQ(aud::summary_csv(summary.table()),
              "period,screenings,clients,first time,none,mild,moderate,severe,not sound\n"
              "2026-03,1,1,1,0,1,0,0,0\n"
              "total,1,1,1,0,1,0,0,0\n"
              "date?,2,2,1,0,2,0,0,0\n"
              "future,3,3,2,0,3,0,0,3\n");
}

TEST(Summary, OfNothingIsTheHeaderAndZeros)
{
    EXPECT_EQ(aud::summary_text(aud::PeriodSummary(aud::PeriodLength::month).table()),
              "period  screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "total            0        0           0     0     0         0       0          0\n"
              "date?            0        0           0     0     0         0       0          0\n");
}

}  // namespace
