// De-identified rows built in-process from hand-made reports: what each
// column holds, ages at and around birthdays, and problems said without the
// words typed.
#include "export/deidentify.h"

#include <gtest/gtest.h>

#include <string>

#include "export/counting_key.h"

namespace aud {
namespace {

using test::counting_key;

Report report_of(ClientDetails client, std::string answers, int score)
{
    Report r;
    r.number = 7;
    r.offset = 1234;
    r.assessment.client = std::move(client);
    std::copy(answers.begin(), answers.end(), r.assessment.answers.begin());
    r.assessment.score = score;
    r.assessment.specifier_answers = {'n', 'y', '\x1b'};
    return r;
}

std::string row(const Report& report, ExportFormat format, bool shift_dates = false)
{
    std::string out;
    append_deidentified_row(out, report, Deidentified{counting_key(), format, shift_dates});
    return out;
}

TEST(DeidentifiedHeader, NamesTheColumnsOfCsvAndNothingInJsonLines)
{
    EXPECT_EQ(deidentified_header({counting_key(), ExportFormat::csv, false}),
              "client,year,age,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,severity,dsm5_code,icd10cm_code,"
              "s1,s2,s3,specifiers,status,problems\n");
    EXPECT_EQ(deidentified_header({counting_key(), ExportFormat::csv, true}),
              "client,year,age,date,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,severity,dsm5_code,icd10cm_code,"
              "s1,s2,s3,specifiers,status,problems\n");
    EXPECT_EQ(deidentified_header({counting_key(), ExportFormat::jsonl, true}), "");
}

// The pseudonym and shift of Jane Doe, born 01/02/1980, under the counting
// key are 76367516332250f1 and 255 days (see the pseudonym's test):
// 13/12/2026 less 255 days is 02/04/2026 (worked out apart).
TEST(DeidentifiedRow, HoldsThePseudonymYearAgeAndAnswersButNoWordTyped)
{
    Report r = report_of({"13/12/2026", "Jane", "Doe", "01/02/1980"}, "yyny,nnnnnn", 3);
    r.problems.answers_neither_y_nor_n = 2;
    EXPECT_EQ(row(r, ExportFormat::csv),
              "76367516332250f1,2026,46,y,y,n,y,\",\",n,n,n,n,n,n,3,mild,305.00,F10.10,n,y,\\x1b,"
              "sustained remission,complete,answers neither y nor n\n");
    EXPECT_EQ(row(r, ExportFormat::csv, true),
              "76367516332250f1,2026,46,02/04/2026,y,y,n,y,\",\",n,n,n,n,n,n,3,mild,305.00,F10.10,n,y,\\x1b,"
              "sustained remission,complete,answers neither y nor n\n");
    EXPECT_EQ(row(r, ExportFormat::jsonl, true),
              "{\"client\":\"76367516332250f1\",\"year\":2026,\"age\":\"46\",\"date\":\"02/04/2026\","
              "\"c1\":\"y\",\"c2\":\"y\",\"c3\":\"n\",\"c4\":\"y\",\"c5\":\",\",\"c6\":\"n\",\"c7\":\"n\","
              "\"c8\":\"n\",\"c9\":\"n\",\"c10\":\"n\",\"c11\":\"n\",\"score\":3,\"severity\":\"mild\","
              "\"dsm5_code\":\"305.00\",\"icd10cm_code\":\"F10.10\",\"s1\":\"n\",\"s2\":\"y\",\"s3\":\"\\\\x1b\","
              "\"specifiers\":\"sustained remission\",\"status\":\"complete\",\"problems\":\"answers neither y nor n\"}\n");
}

// A shift back across new year moves the year with the date: the real year
// beside a shifted date would narrow the shift down.
TEST(DeidentifiedRow, GivesTheShiftedDatesYear)
{
    const Report r = report_of({"10/01/2027", "Jane", "Doe", "01/02/1980"}, "nnnnnnnnnnn", 0);
    const std::string shifted = row(r, ExportFormat::csv, true);
    EXPECT_EQ(shifted.substr(0, 36), "76367516332250f1,2026,46,30/04/2026,") << shifted;
    EXPECT_EQ(row(r, ExportFormat::csv).substr(0, 25), "76367516332250f1,2027,46,");
}

TEST(DeidentifiedRow, LeavesYearAgeAndDateEmptyWhereADateIsNotReal)
{
    Report r = report_of({"31/02/2026", "Jane", "Doe", "01/02/1980"}, "nnnnnnnnnnn", 0);
    r.status = ReportStatus::no_specifier_block;
    r.problems.findings.add(Finding::screening_date_not_real);
    EXPECT_EQ(row(r, ExportFormat::csv, true),
              "76367516332250f1,,,,n,n,n,n,n,n,n,n,n,n,n,0,none,,,,,,,no specifier block,date not a real date\n");
    EXPECT_EQ(row(r, ExportFormat::jsonl).substr(0, 56),
              "{\"client\":\"76367516332250f1\",\"year\":null,\"age\":null,\"c1\"");
    // The screening date real, the date of birth not: the year stays.
    r = report_of({"13/12/2026", "Jane", "Doe", "1/2/1980"}, "nnnnnnnnnnn", 0);
    EXPECT_EQ(row(r, ExportFormat::csv).substr(16, 9), ",2026,,n,");
}

TEST(ShownAge, CountsWholeYearsToTheScreeningAndGroupsNinetyAndOver)
{
    const struct {
        const char* born;
        const char* screened;
        const char* age;
    } cases[] = {
        {"01/02/1980", "13/12/2026", "46"},
        {"13/12/1980", "12/12/2026", "45"},  // the day before the birthday
        {"13/12/1980", "13/12/2026", "46"},  // the birthday
        {"31/12/1999", "01/01/2000", "0"},
        {"13/12/2026", "13/12/2026", "0"},   // born that day
        {"29/02/2000", "28/02/2023", "22"},  // born on 29/02: in a common year
        {"29/02/2000", "01/03/2023", "23"},  //   the birthday is 01/03
        {"29/02/2000", "28/02/2024", "23"},  // in a leap year 29/02
        {"29/02/2000", "29/02/2024", "24"},
        {"14/12/1936", "13/12/2026", "89"},
        {"13/12/1936", "13/12/2026", "90+"},
        {"13/12/1906", "13/12/2026", "90+"},  // 120 years
        {"12/12/1906", "13/12/2026", "90+"},  // over 120: a problem, but real dates
        {"14/12/2026", "13/12/2026", ""},     // born after the screening
        {"31/02/1980", "13/12/2026", ""},
        {"01/02/1980", "13/13/2026", ""},
        {"1/2/1980", "13/12/2026", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_age(c.born, c.screened), c.age) << c.born << " " << c.screened;
    }
}

// The lines said on standard error quote no date and no answer typed, as
// the plain export's lines do ("date of birth '31/02/1980' is not ...").
TEST(DeidentifiedProblemLines, NameEachProblemWithoutTheWordsTyped)
{
    Report r = report_of({"13/12/2062", "Jane", "Doe", "31/02/1980"}, "yyny?nnnnnn", 4);
    r.status = ReportStatus::specifiers_uncertain;
    r.problems.answers_neither_y_nor_n = 1;
    r.problems.score_differs_from_answers = true;
    r.problems.findings.add(Finding::date_of_birth_not_real);
    r.problems.findings.add(Finding::screening_date_in_future);
    EXPECT_EQ(deidentified_problem_lines(r),
              (std::vector<std::string>{"report 7: 1 answer is neither y nor n", "report 7: score differs from answers",
                                        "report 7: date of birth not a real date",
                                        "report 7: screening date in the future", "report 7: specifiers uncertain"}));
    r = report_of({"13/12/2026", "Jane", "Doe", "01/02/1980"}, "yyny??nnnnn", 3);
    r.problems.answers_neither_y_nor_n = 2;
    EXPECT_EQ(deidentified_problem_lines(r), std::vector<std::string>{"report 7: 2 answers are neither y nor n"});
    EXPECT_TRUE(deidentified_problem_lines(report_of({"13/12/2026", "Jane", "Doe", "01/02/1980"}, "nnnnnnnnnnn", 0))
                    .empty());
}

}  // namespace
}  // namespace aud
