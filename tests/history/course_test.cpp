// A client's course: an entry for each report, the entries in time order,
// and the table they are shown in.
#include "history/course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds a report of Jane Doe born 01/02/1980 with the given number and date; answers and
// specifier answers are copied character by character into the front of the report's arrays, so
// each string must fit its array.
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
    // The entry's time keeps the report number and the parsed calendar date, while date keeps the
    // text as written.
    EXPECT_EQ(complete.time.report, 4u);
    EXPECT_EQ(complete.time.date, aud::calendar_date("15/03/2026"));
    EXPECT_EQ(complete.date, "15/03/2026");
    EXPECT_EQ(complete.score, 3);
    // Of "yny", the third y names the controlled environment; the first is the early remission set
    // aside above.
    EXPECT_EQ(complete.specifiers, "controlled environment");
    EXPECT_EQ(complete.status, aud::ReportStatus::complete);
    EXPECT_EQ(complete.problems, "");
    EXPECT_TRUE(complete.sound);

    // A status other than complete drops the specifiers, here the two y answers of "nyy", and a
    // date that is not real leaves time.date empty.
    aud::Report uncertain = report(5, "31/02/2026", "yynnnnnnnnn", 2, "nyy");
    uncertain.status = aud::ReportStatus::specifiers_uncertain;
    uncertain.problems.findings.add(aud::Finding::screening_date_not_real);
    const aud::CourseEntry entry = aud::course_entry(uncertain);
    EXPECT_EQ(entry.time.date, std::nullopt);
    EXPECT_EQ(entry.specifiers, "");
    EXPECT_EQ(entry.status, aud::ReportStatus::specifiers_uncertain);
    // Each finding added to the report's problems comes out as its own phrase, and with a problem
    // named the entry is not sound.
    EXPECT_EQ(entry.problems, "date not a real date");
    EXPECT_FALSE(entry.sound);

    aud::Report odd = report(6, "01/06/2026", "yxnnnnnnnnn", 1, "nnn");
    // Counts of bad answers are named by their kind alone: one odd answer here and eleven
    // unanswered below both give a phrase without a number.
    odd.problems.answers_neither_y_nor_n = 1;
    EXPECT_EQ(aud::course_entry(odd).problems, "answers neither y nor n");
    EXPECT_FALSE(aud::course_entry(odd).sound);
    // Without a second argument the entry is put in the first record, index 0.
    EXPECT_EQ(aud::course_entry(odd).time.file, 0u);
    EXPECT_EQ(aud::course_entry(odd, 2).time.file, 2u);  // the third record read

    aud::Report unread = report(7, "02/06/2026", "yyn--------", 2, "---");
    unread.problems.answers_not_given = 11;
    EXPECT_EQ(aud::course_entry(unread).problems, "answers not given");
    EXPECT_FALSE(aud::course_entry(unread).sound);
}

// Within a day, and among dates that are not real, the records in the
// order given and each record in its own order.
TEST(Course, IsPutInOrderOfDatesWithinADayInFileOrderAndDatesThatAreNotRealLast)
{
    // Report numbers start again in each record, so report 1 of record 0 and report 1 of record 1
    // are told apart only by file.
    struct Screening {
        std::size_t file;
        std::uint64_t number;
        std::string date;
    };
    const Screening screenings[] = {{0, 1, "15/03/2026"}, {0, 2, "31/02/2026"}, {0, 3, "13/12/2025"},
                                    {1, 1, "15/03/2026"}, {0, 4, "15/03/2026"}, {0, 5, "1/1/2026"},
                                    {1, 2, "0/0/0"}};
    std::vector<aud::CourseEntry> course;
    for (const Screening& s : screenings) {
        course.push_back(aud::course_entry(report(s.number, s.date, "nnnnnnnnnnn", 0, "nnn"), s.file));
    }
    // Sorts the vector in place; the entries were pushed in the order of the array above.
    aud::put_in_time_order(course);
    std::vector<std::string> order;
    for (const aud::CourseEntry& entry : course) {
        order.push_back(std::to_string(entry.time.file) + ":" + std::to_string(entry.time.report));
    }
    // Traced: 13/12/2025 is the earliest real date; on 15/03/2026 record 0's reports 1 and 4 come
    // before record 1's report 1, though that was added first; then 31/02/2026, 1/1/2026 and
    // 0/0/0, none real, in record order: 0:2, 0:5, 1:2.
    EXPECT_EQ(order, (std::vector<std::string>{"0:3", "0:1", "0:4", "1:1", "0:2", "0:5", "1:2"}));
}

TEST(Course, IsShownAsAlignedColumnsInTheOrderGiven)
{
    // Entries are built directly, not through course_entry, and are left unsorted, so report 12
    // stays before report 2.
    const std::vector<aud::CourseEntry> course = {
        {.time = {.date = aud::calendar_date("13/12/2025"), .report = 1}, .date = "13/12/2025", .score = 3,
         .specifiers = "controlled environment", .status = aud::ReportStatus::complete, .problems = "", .sound = true},
        {.time = {.date = aud::calendar_date("01/06/2026"), .report = 12}, .date = "01/06/2026", .score = 11,
         .specifiers = "", .status = aud::ReportStatus::specifiers_uncertain, .problems = "", .sound = false},
        // A recorded date reaches the terminal with its controls as \xNN.
        {.time = {.date = std::nullopt, .report = 2}, .date = "0\xc2\x9b", .score = 0, .specifiers = "",
         .status = aud::ReportStatus::complete, .problems = "date not a real date", .sound = false},
    };
    // Severity follows the score: 3 mild, 11 severe, 0 none; a date that is not real gets "date?"
    // after it, numbers are set right and each line stops after its last filled cell.
    EXPECT_EQ(aud::course_text(course),
              "report  date             score  severity  specifiers              status                problems\n"
              "     1  13/12/2025           3  mild      controlled environment  complete\n"
              "    12  01/06/2026          11  severe                            specifiers uncertain\n"
              "     2  0\\xc2\\x9b date?      0  none                              complete              "
              "date not a real date\n");

    // Several records: each line names its screening's record first.
    const std::vector<aud::CourseEntry> from_two = {
        {.time = {.date = aud::calendar_date("13/12/2025"), .report = 1, .file = 1}, .date = "13/12/2025", .score = 3,
         .specifiers = "", .status = aud::ReportStatus::complete, .problems = "", .sound = true},
        {.time = {.date = aud::calendar_date("14/12/2025"), .report = 2, .file = 0}, .date = "14/12/2025", .score = 0,
         .specifiers = "", .status = aud::ReportStatus::complete, .problems = "", .sound = true},
    };
    // Each entry's time.file picks its name from the list, so file 1 is the second name, escaped;
    // rows keep the given order.
    EXPECT_EQ(aud::course_text(from_two, {"a.txt", "b\xc2\x9b.txt"}),
              "file           report  date        score  severity  specifiers  status    problems\n"
              "b\\xc2\\x9b.txt       1  13/12/2025      3  mild                  complete\n"
              "a.txt               2  14/12/2025      0  none                  complete\n");
    // One record: no file column.
    EXPECT_EQ(aud::course_text({from_two[1]}, {"a.txt"}),
              "report  date        score  severity  specifiers  status    problems\n"
              "     2  14/12/2025      0  none                  complete\n");
}

}  // namespace
