// A client's course: an entry for each report, the entries in time order,
// and the table they are shown in.
#include "history/course.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

aud::Report report(std::uint64_t number, const std::string& date, const std::string& answers, int score,
                   const std::string& specifier_answers)
{
    aud::Report r;
    r.number = number;
    r.assessment.client = {date, "Jane", "Doe", "01/02/1980"};
    std::copy(answers.begin(), answers.end(), r.assessment.answers.begin());
    r.assessment.score = score;
    std::copy(specifier_answers.begin(), specifier_answers.end(), r.assessment.specifier_answers.begin());
    return r;
}

TEST(CourseEntry, TakesTheSpecifiersOfACompleteReportOnlyAndNamesItsProblems)
{
    // Early remission answered y where the score hid it counts for nothing.
    const aud::CourseEntry complete = aud::course_entry(report(4, "15/03/2026", "yyynnnnnnnn", 3, "yny"));
    EXPECT_EQ(complete.time.report, 4u);
    EXPECT_EQ(complete.time.date, aud::calendar_date("15/03/2026"));
    EXPECT_EQ(complete.date, "15/03/2026");
    EXPECT_EQ(complete.score, 3);
    EXPECT_EQ(complete.specifiers, "controlled environment");
    EXPECT_EQ(complete.status, aud::ReportStatus::complete);
    EXPECT_EQ(complete.problems, "");
    EXPECT_TRUE(complete.sound);

    aud::Report uncertain = report(5, "31/02/2026", "yynnnnnnnnn", 2, "nyy");
    uncertain.status = aud::ReportStatus::specifiers_uncertain;
    uncertain.problems.findings.add(aud::Finding::screening_date_not_real);
    const aud::CourseEntry entry = aud::course_entry(uncertain);
    EXPECT_EQ(entry.time.date, std::nullopt);
    EXPECT_EQ(entry.specifiers, "");
    EXPECT_EQ(entry.status, aud::ReportStatus::specifiers_uncertain);
    EXPECT_EQ(entry.problems, "date not a real date");
    EXPECT_FALSE(entry.sound);

    aud::Report odd = report(6, "01/06/2026", "yxnnnnnnnnn", 1, "nnn");
    odd.problems.answers_neither_y_nor_n = 1;
    EXPECT_EQ(aud::course_entry(odd).problems, "answers neither y nor n");
    EXPECT_FALSE(aud::course_entry(odd).sound);
}

TEST(Course, IsPutInOrderOfDatesWithinADayInFileOrderAndDatesThatAreNotRealLast)
{
    std::vector<aud::CourseEntry> course;
    for (const auto& [number, date] : std::vector<std::pair<std::uint64_t, std::string>>{
             {1, "15/03/2026"}, {2, "31/02/2026"}, {3, "13/12/2025"}, {4, "15/03/2026"}, {5, "1/1/2026"}}) {
        course.push_back(aud::course_entry(report(number, date, "nnnnnnnnnnn", 0, "nnn")));
    }
    aud::put_in_time_order(course);
    std::vector<std::uint64_t> order;
    for (const aud::CourseEntry& entry : course) {
        order.push_back(entry.time.report);
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 4, 2, 5}));
}

TEST(Course, IsShownAsAlignedColumnsInTheOrderGiven)
{
    const std::vector<aud::CourseEntry> course = {
        {.time = {.date = aud::calendar_date("13/12/2025"), .report = 1}, .date = "13/12/2025", .score = 3,
         .specifiers = "controlled environment", .status = aud::ReportStatus::complete, .problems = "", .sound = true},
        {.time = {.date = aud::calendar_date("01/06/2026"), .report = 12}, .date = "01/06/2026", .score = 11,
         .specifiers = "", .status = aud::ReportStatus::specifiers_uncertain, .problems = "", .sound = false},
        // A recorded date reaches the terminal with its controls as \xNN.
        {.time = {.date = std::nullopt, .report = 2}, .date = "0\xc2\x9b", .score = 0, .specifiers = "",
         .status = aud::ReportStatus::complete, .problems = "date not a real date", .sound = false},
    };
    EXPECT_EQ(aud::course_text(course),
              "report  date             score  severity  specifiers              status                problems\n"
              "     1  13/12/2025           3  mild      controlled environment  complete\n"
              "    12  01/06/2026          11  severe                            specifiers uncertain\n"
              "     2  0\\xc2\\x9b date?      0  none                              complete              "
              "date not a real date\n");
}

}  // namespace
