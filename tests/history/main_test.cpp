// The history program on records made by the real program: three clients
// (one of them twice over, with another date of birth) screened several
// times, out of date order, with a date that is not real and an unsound
// screening.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <regex>

#include "kit/devices.h"
#include "kit/files.h"
#include "kit/programs.h"
#include "kit/xml.h"

namespace {

using aud::test::history;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;
using aud::test::xml_elements;

// Date, first name, last name, date of birth, eleven criteria, three specifiers.
const char* const sessions[] = {
    "13/12/2025 Jane Doe 01/02/1980 y y y n n n n n n n n n n n",   // 1: 3
    "05/05/2026 John Roe 31/12/1969 y y n n n n n n n n n n n y",   // 2: 2, controlled environment
    "15/03/2026 Jane Doe 01/02/1980 y y y y y n n n n n n n n y",   // 3: 5, controlled environment
    "02/04/2026 Jane Doe 15/07/1992 y y n n n n n n n n n n n n",   // 4: 2, another Jane Doe
    "07/07/2026 Zo\xc3\xab Adams 03/03/1990 n n n n n n n n n n n y n n",  // 5: 0, early remission
    "10/01/2026 Jane Doe 01/02/1980 y y y y n n n n n n n n n n",   // 6: 4
    "31/02/2026 Jane Doe 01/02/1980 y y n n n n n n n n n n n n",   // 7: 2, not a real date
    "20/05/2026 John Roe 31/12/1969 y y y y y y n n n n n n y n",   // 8: 6, sustained remission
    "01/06/2026 Jane Doe 01/02/1980 y x y n n n n n n n n n n n",   // 9: 2, an answer neither y nor n
    "01/07/2026 Zo\xc3\xab Adams 03/03/1990 y n n n n n n n n n n n n n",  // 10: 1
};

// Feeds the sessions to screen in array order, each followed by a blank line, so the record holds
// reports 1 to 10 in that order; the report numbers expected below are the array index plus one.
void screen_everyone(const TempDir& dir)
{
    for (const char* session : sessions) {
        screen(dir, std::string(session) + "\n\n");
    }
}

// A report's lines name its client.
const std::string jane_1980_lines =
    "aud-screen-history: etohdsmv.txt: report 7 of Doe Jane born 01/02/1980: screening date '31/02/2026' is not a "
    "real DD/MM/YYYY date\n"
    "aud-screen-history: etohdsmv.txt: report 9 of Doe Jane born 01/02/1980: 1 answer is neither y nor n\n";

// The 1980 Jane's table: her four real dates come in time order and report 7's unreal date comes
// last with a date? mark, so rows follow the date rather than the report number. Report 9's stray
// x leaves a score of 2 and adds a problem.
const std::string jane_1980 =
    "report  date              score  severity  specifiers              status    problems\n"
    "     1  13/12/2025            3  mild                              complete\n"
    "     6  10/01/2026            4  moderate                          complete\n"
    "     3  15/03/2026            5  moderate  controlled environment  complete\n"
    "     9  01/06/2026            2  mild                              complete  answers neither y nor n\n"
    "     7  31/02/2026 date?      2  mild                              complete  date not a real date\n";

// Rows go by last name, then first name, then date of birth, so Adams comes first and the 1980
// Jane comes before the 1992 one. The 1980 Jane has reports 1, 3, 6, 7 and 9, so 5 screenings
// starting 13/12/2025. Her latest is report 7, whose unreal date sorts last, giving score 2, mild,
// change 0 against report 9's 2, and sound no. John's change is 6 minus 2, shown as +4; Zoë's is 0
// minus 1. A client with one screening has a blank change.
TEST(HistoryList, NamesEveryClientOnceWithCountsDatesLatestScoreAndChange)
{
    TempDir dir;
    screen_everyone(dir);
    const ProgramRun r = history(dir);
    EXPECT_EQ(r.out,
              "last name  first name  date of birth  screenings  first       latest            score  severity  change"
              "  sound\n"
              "Adams      Zo\xc3\xab         03/03/1990              2  01/07/2026  07/07/2026            0  none"
              "          -1\n"
              "Doe        Jane        01/02/1980              5  13/12/2025  31/02/2026 date?      2  mild           0"
              "  no\n"
              "Doe        Jane        15/07/1992              1  02/04/2026  02/04/2026            2  mild\n"
              "Roe        John        31/12/1969              2  05/05/2026  20/05/2026            6  severe        +4\n");
    // Only the problems of the 1980 Jane's reports 7 and 9 reach standard error. They set the exit
    // status to 1, yet the list is still written in full.
    EXPECT_EQ(r.err, jane_1980_lines);
    EXPECT_EQ(r.status, 1);

    // The same from standard input; an empty record lists no one.
    const ProgramRun piped = history(dir, "- < etohdsmv.txt");
    EXPECT_EQ(piped.out, r.out);
    // Read from standard input, the error lines say "standard input" where the file name stood;
    // the list itself is unchanged.
    EXPECT_EQ(piped.err, std::regex_replace(jane_1980_lines, std::regex("etohdsmv.txt"), "standard input"));
    write_file(dir / "empty.txt", "");
    const ProgramRun empty = history(dir, "empty.txt");
    // With no rows each column is only as wide as its heading. An empty record has no problems, so
    // the status is 0.
    EXPECT_EQ(empty.out,
              "last name  first name  date of birth  screenings  first  latest  score  severity  change  sound\n");
    EXPECT_EQ(empty.status, 0);
}

TEST(HistoryOfAClient, ListsTheScreeningsInTimeOrderWithTheUnrealDateLast)
{
    TempDir dir;
    screen_everyone(dir);
    const ProgramRun r = history(dir, "--client=Doe,Jane,01/02/1980");
    EXPECT_EQ(r.out, jane_1980);
    EXPECT_EQ(r.err, jane_1980_lines);
    EXPECT_EQ(r.status, 1);

    // The three name options, in any order and with the record named explicitly, select the same
    // client as --client.
    const ProgramRun named = history(dir, "--first=Jane --born=01/02/1980 --last=Doe etohdsmv.txt");
    EXPECT_EQ(named.out, jane_1980);
    EXPECT_EQ(named.status, 1);

    // Another client's unsound screening neither shows nor counts.
    const ProgramRun john = history(dir, "-c Roe,John,31/12/1969");
    // John's rows hold no problem, so the date column has no room for a date? mark. Standard error
    // stays empty and the status is 0, even though the same record holds the 1980 Jane's problems.
    EXPECT_EQ(john.out,
              "report  date        score  severity  specifiers              status    problems\n"
              "     2  05/05/2026      2  mild      controlled environment  complete\n"
              "     8  20/05/2026      6  severe    sustained remission     complete\n");
    EXPECT_EQ(john.err, "");
    EXPECT_EQ(john.status, 0);

    // The same names with another date of birth are another client.
    const ProgramRun other = history(dir, "--client=Doe,Jane,15/07/1992");
    // A different date of birth makes a different client, so only report 4 shows. Its empty
    // specifiers cell leaves that column as narrow as its heading.
    EXPECT_EQ(other.out,
              "report  date        score  severity  specifiers  status    problems\n"
              "     4  02/04/2026      2  mild                  complete\n");
    EXPECT_EQ(other.status, 0);
}

TEST(HistoryOfAClient, NoScreeningOfThatClientIsSaidWithTheClientsItMightBe)
{
    TempDir dir;
    screen_everyone(dir);
    // Words are compared byte for byte: no case folding, no reading of dates.
    // Clients that differ but in letter case, or in one word, are named.
    const std::string both_janes = "; did you mean Doe Jane 01/02/1980 or Doe Jane 15/07/1992?";
    // The requested words are echoed as typed. Lowercase doe jane, the date 1/2/1980 and the empty
    // date each stay within letter case plus one differing word of both Janes, so both are
    // suggested. Roe Jane 31/12/1970 differs from Roe John 31/12/1969 in two words, so nothing is
    // suggested.
    const std::pair<std::string, std::string> cases[] = {
        {"--client=doe,jane,01/02/1980", "doe jane born 01/02/1980 in etohdsmv.txt" + both_janes},
        {"--client=Doe,Jane,1/2/1980", "Doe Jane born 1/2/1980 in etohdsmv.txt" + both_janes},
        {"--client=Doe,Jane,", "Doe Jane born  in etohdsmv.txt" + both_janes},
        {"--last=adams --first=zo\xc3\xab --born=03/03/1990",
         "adams zo\xc3\xab born 03/03/1990 in etohdsmv.txt; did you mean Adams Zo\xc3\xab 03/03/1990?"},
        {"--client=Roe,Jane,31/12/1970", "Roe Jane born 31/12/1970 in etohdsmv.txt"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(args);
        // --chart is added to check that no chart file is created when no screening matches.
        // Standard output stays empty and the status is 1, not 2.
        const ProgramRun r = history(dir, args + " --chart=chart.svg");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "aud-screen-history: no screening of " + said + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::filesystem::exists(dir / "chart.svg"));
    }
}

// A name may hold anything typed: control characters, C1 ones (U+009B is a
// terminal's CSI) as well, reach the terminal as \xNN in the table and in
// every line.
TEST(HistoryList, ControlCharactersInNamesAreShownAsHex)
{
    TempDir dir;
    // The session's first name is the two bytes of U+009B and its last name is ESC. The x answer
    // leaves a score of 1, severity none, and makes the only screening not sound.
    screen(dir, "14/12/2026 \xc2\x9b \x1b 01/02/1980 y x n n n n n n n n n n n n\n\n");
    const ProgramRun list = history(dir);
    // Each byte is shown as \xNN, four characters per byte, and the columns are padded to that
    // shown form.
    EXPECT_EQ(list.out,
              "last name  first name  date of birth  screenings  first       latest      score  severity  change  sound\n"
              "\\x1b       \\xc2\\x9b    01/02/1980              1  14/12/2026  14/12/2026      1  none              no\n");
    EXPECT_EQ(list.err, "aud-screen-history: etohdsmv.txt: report 1 of \\x1b \\xc2\\x9b born 01/02/1980: 1 answer is "
                        "neither y nor n\n");
    EXPECT_EQ(list.status, 1);
    // The octal escapes of the command substitution build the same ESC and U+009B bytes as LAST
    // and FIRST. The 1981 birth date is the one word that differs, so the recorded client is
    // suggested, escaped in the same way.
    const ProgramRun other = history(dir, "--client=\"$(printf '\\033,\\302\\233,01/02/1981')\"");
    EXPECT_EQ(other.err, "aud-screen-history: no screening of \\x1b \\xc2\\x9b born 01/02/1981 in etohdsmv.txt; did you "
                         "mean \\x1b \\xc2\\x9b 01/02/1980?\n");
    EXPECT_EQ(other.status, 1);
}

// Also bytes that follow another client's report, or no report at all.
TEST(HistoryOfAClient, SkippedBytesAnywhereAreSaidAndCountForTheClient)
{
    TempDir dir;
    // Two one-report records are built in separate folders so they can be joined in either order,
    // with torn bytes placed after both or before both.
    screen(dir, std::string(sessions[1]) + "\n\n");  // John Roe
    const std::string john = read_file(dir / "etohdsmv.txt");
    TempDir other;
    screen(other, std::string(sessions[0]) + "\n\n");  // Jane Doe
    const std::string jane = read_file(other / "etohdsmv.txt");
    // The range is inclusive: "torn\n" is 5 bytes, so at offset 0 it is reported as bytes 0-4.
    const auto skipped = [](std::size_t from, std::size_t size) {
        return "aud-screen-history: etohdsmv.txt: bytes " + std::to_string(from) + "-" + std::to_string(from + size - 1) +
               " are not a report; skipped\n";
    };
    // Each case holds the whole record to write and the single skipped-bytes line expected. The
    // offset is the total size of the reports that come before the torn bytes.
    const struct {
        const char* what;
        std::string record;
        std::string err;
    } cases[] = {
        {"after another client's report", john + jane + "torn\n", skipped(john.size() + jane.size(), 5)},
        {"before any report", "torn\n" + jane + john, skipped(0, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "etohdsmv.txt", c.record);
        const ProgramRun r = history(dir, "--client=Roe,John,31/12/1969");
        EXPECT_EQ(r.out,
                  "report  date        score  severity  specifiers              status    problems\n"
                  "     " + std::string(c.record.starts_with("torn") ? "2" : "1") +
                      "  05/05/2026      2  mild      controlled environment  complete\n");
        EXPECT_EQ(r.err, c.err);
        // The torn bytes belong to no report of John's, yet on their own they make his status 1.
        EXPECT_EQ(r.status, 1);
    }
}

// A record that cannot be read is a failure, not a record with problems.
TEST(HistoryProgram, AReadErrorEndsWithStatusTwo)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", aud::test::golden("typical.record"));
    // 0>> opens standard input for appending only, so reading it fails with the system's
    // bad-descriptor error. Both the list and a client's table must then print nothing and end
    // with status 2.
    for (const char* args : {"- 0>>etohdsmv.txt", "--client=Roe,John,31/12/1969 - 0>>etohdsmv.txt"}) {
        SCOPED_TRACE(args);
        const ProgramRun r = history(dir, args);
        EXPECT_EQ(r.err, "aud-screen-history: standard input: Bad file descriptor\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
}

TEST(HistoryOfAClient, SkippedBytesCountForEveryClientForTheyMayHaveHeldOneOfItsScreenings)
{
    TempDir dir;
    screen(dir, std::string(sessions[1]) + "\n\n");
    // size is the record's length before "torn\n" is appended, so the skipped range runs from size
    // to size + 4.
    const std::size_t size = read_file(dir / "etohdsmv.txt").size();
    write_file(dir / "etohdsmv.txt", read_file(dir / "etohdsmv.txt") + "torn\n");
    const ProgramRun r = history(dir, "--client=Roe,John,31/12/1969");
    EXPECT_EQ(r.out,
              "report  date        score  severity  specifiers              status    problems\n"
              "     1  05/05/2026      2  mild      controlled environment  complete\n");
    EXPECT_EQ(r.err, "aud-screen-history: etohdsmv.txt: bytes " + std::to_string(size) + "-" +
                         std::to_string(size + 4) + " are not a report; skipped\n");
    EXPECT_EQ(r.status, 1);
}

TEST(HistoryChart, IsWrittenPrivateWithThePointsOfTheClientsScreenings)
{
    TempDir dir;
    screen_everyone(dir);
    const ProgramRun r = history(dir, "--client=Doe,Jane,01/02/1980 --chart=jane.svg");
    EXPECT_EQ(r.out, jane_1980);
    EXPECT_EQ(r.status, 1);
    // The chart's permission bits must be exactly owner read and write, with nothing for group or
    // others.
    struct stat status {};
    ASSERT_EQ(stat((dir / "jane.svg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const std::string svg = read_file(dir / "jane.svg");
    const auto points = xml_elements(svg, "circle");
    // Of the 1980 Jane's five screenings, report 7 has no real date to place, which leaves four
    // circles.
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Points run in time order, so index 3 is report 9 of 01/06/2026, the one with an answer
        // that is neither y nor n.
        EXPECT_EQ(points[i].at("class"), i == 3 ? "point not-sound" : "point sound") << i;  // report 9
        if (i > 0) {
            // Each later point must lie strictly to the right of the one before it.
            EXPECT_LT(std::stod(points[i - 1].at("cx")), std::stod(points[i].at("cx"))) << i;
        }
    }
    // The chart's heading gives the first name before the last, unlike the tables.
    EXPECT_NE(svg.find(">Jane Doe, born 01/02/1980</text>"), std::string::npos);
    EXPECT_NE(svg.find("Left out: 1 screening whose recorded date is not a real date."), std::string::npos);
    AUD_EXPECT_WELL_FORMED_XML(dir / "jane.svg");
}

TEST(HistorySummary, CountsTheScreeningsOfRealSessionsByQuarterAsATableCsvAndBars)
{
    TempDir dir;
    screen_everyone(dir);
    // Working from the sessions: 2026-Q1 holds reports 6 and 3, both the 1980 Jane scoring 4 and
    // 5, so 2 moderate, 1 client and 0 first time. 2026-Q2 holds reports 2, 4, 8 and 9 from 3
    // clients; the first screenings of John and the 1992 Jane make 2 first time, and report 9 is
    // the one not sound. Report 7 is left out of total and counted only under date?, where it is
    // never a first time.
    const ProgramRun r = history(dir, "--summary=quarter");
    EXPECT_EQ(r.out,
              "period   screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2025-Q4           1        1           1     0     1         0       0          0\n"
              "2026-Q1           2        1           0     0     0         2       0          0\n"
              "2026-Q2           4        3           2     0     3         0       1          1\n"
              "2026-Q3           2        1           1     2     0         0       0          0\n"
              "total             9        4           4     2     4         2       1          1\n"
              "date?             1        1           0     0     1         0       0          1\n");
    EXPECT_EQ(r.err, jane_1980_lines);
    EXPECT_EQ(r.status, 1);

    // By year, 2026 holds 8 of the 9 dated screenings from all 4 clients. Only 3 of those clients
    // are first seen in 2026, because the 1980 Jane began in 2025.
    const ProgramRun csv = history(dir, "--summary=year --format=csv --chart=years.svg");
    EXPECT_EQ(csv.out,
              "period,screenings,clients,first time,none,mild,moderate,severe,not sound\n"
              "2025,1,1,1,0,1,0,0,0\n"
              "2026,8,4,3,2,3,2,1,1\n"
              "total,9,4,4,2,4,2,1,1\n"
              "date?,1,1,0,0,1,0,0,1\n");
    EXPECT_EQ(csv.status, 1);
    struct stat status {};
    ASSERT_EQ(stat((dir / "years.svg").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string svg = read_file(dir / "years.svg");
    // Exactly two g elements are expected, one per year, so neither the total nor the date? line
    // is drawn as a bar.
    EXPECT_EQ(xml_elements(svg, "g").size(), 2u);  // a bar for each year
    EXPECT_NE(svg.find("<title>2026: 8 screenings, 2 none, 3 mild, 2 moderate, 1 severe, 1 not sound</title>"),
              std::string::npos);
}

// Counts below 11 withheld: in this small record every count but zero, in
// the table, the CSV and the chart alike.
TEST(HistorySummary, WithholdsCountsBelowTheGivenNumberInTheTableCsvAndChart)
{
    TempDir dir;
    screen_everyone(dir);
    // Each nonzero count below 11 shows as <11, while zeros still show as 0. Since the whole
    // record has 9 dated screenings, every nonzero total is withheld.
    const ProgramRun r = history(dir, "--summary=quarter --suppress-below=11 --format=csv --chart=q.svg");
    EXPECT_EQ(r.out,
              "period,screenings,clients,first time,none,mild,moderate,severe,not sound\n"
              "2025-Q4,<11,<11,<11,0,<11,0,0,0\n"
              "2026-Q1,<11,<11,0,0,0,<11,0,0\n"
              "2026-Q2,<11,<11,<11,0,<11,0,<11,<11\n"
              "2026-Q3,<11,<11,<11,<11,0,0,0,0\n"
              "total,<11,<11,<11,<11,<11,<11,<11,<11\n"
              "date?,<11,<11,0,0,<11,0,0,<11\n");
    EXPECT_EQ(r.err, jane_1980_lines);
    EXPECT_EQ(r.status, 1);
    const std::string svg = read_file(dir / "q.svg");
    // With every count withheld, no bar and no not-sound segment is drawn.
    EXPECT_EQ(svg.find("class=\"bar "), std::string::npos);
    EXPECT_EQ(svg.find("class=\"not-sound\""), std::string::npos);
    // Counts text elements of class withheld-label; all four quarters are expected to be drawn as
    // that label.
    std::size_t marks = 0;  // periods drawn as their mark
    for (const auto& text : xml_elements(svg, "text")) {
        marks += text.count("class") && text.at("class") == "withheld-label" ? 1 : 0;
    }
    EXPECT_EQ(marks, 4u);
    // The < of a withheld count is escaped as &lt; inside the SVG title.
    EXPECT_NE(svg.find("<title>2026-Q2: &lt;11 screenings, 0 none, &lt;11 mild, 0 moderate, &lt;11 severe, &lt;11 not "
                       "sound</title>"),
              std::string::npos);

    // A count that would give a withheld one away by subtraction shows as *. For example, the
    // screenings total of 9 minus 2026's 8 would reveal 2025's 1, so 2026 shows *. For mild and
    // first time, 2025's 1 is withheld and both 2026 and the total show *.
    const ProgramRun years = history(dir, "--summary=year --suppress-below=3");
    EXPECT_EQ(years.out,
              "period  screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2025            <3       <3          <3     0    <3         0       0          0\n"
              "2026             *        4           *    <3     *        <3      <3         <3\n"
              "total            9        *           *    <3     *        <3      <3         <3\n"
              "date?           <3       <3           0     0    <3         0       0         <3\n");
}

// One severe screening in each of ten months, withheld below 11: each month
// and the total show <11, yet ten counts of at least 1 that sum to at most 10
// are each 1. No mark that shows zero hides it; the program says so and does
// not end in success, though it writes the table and the chart. By quarter
// the same screenings are fully protected.
TEST(HistorySummary, SaysWhichSumsStillGiveAWithheldCountAwayAndEndsWithStatus1)
{
    TempDir dir;
    // Each month gets one screening with six y answers, which is score 6 and severe.
    for (int month = 1; month <= 10; ++month) {
        char session[80];
        std::snprintf(session, sizeof session, "15/%02d/2025 Jane Doe 01/02/1980 y y y y y y n n n n n n n n\n\n", month);
        screen(dir, session);
    }
    const ProgramRun months = history(dir, "--summary=month --suppress-below=11 --format=csv --chart=m.svg");
    // Only the first month is a first time; the other nine months show 0 in that column.
    std::string csv = "period,screenings,clients,first time,none,mild,moderate,severe,not sound\n"
                      "2025-01,<11,<11,<11,0,0,0,<11,0\n";
    for (int month = 2; month <= 10; ++month) {
        csv += "2025-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + ",<11,<11,0,0,0,0,<11,0\n";
    }
    csv += "total,<11,<11,<11,0,0,0,<11,0\n"
           "date?,0,0,0,0,0,0,0,0\n";
    EXPECT_EQ(months.out, csv);
    // Ten monthly counts each shown as <11 are each at least 1, and the withheld total is at most
    // 10, so every one must be exactly 1. This holds for screenings and severe, the two columns
    // named in the warnings.
    const std::string advice = " can still be worked out from its withheld counts: count by a longer period "
                               "(--summary=quarter or year)\n";
    EXPECT_EQ(months.err, "aud-screen-history: the summary's screenings column" + advice +
                              "aud-screen-history: the summary's severe column" + advice);
    // The warnings make the status 1, yet the CSV and a complete chart, checked by its closing
    // tag, are still written.
    EXPECT_EQ(months.status, 1);
    EXPECT_NE(read_file(dir / "m.svg").find("</svg>"), std::string::npos);

    // By quarter the counts are 3, 3, 3 and 1. Four counts that are each at least 1 and sum to at
    // most 10 no longer fix any single one, so there is no warning and the status is 0.
    const ProgramRun quarters = history(dir, "--summary=quarter --suppress-below=11");
    EXPECT_EQ(quarters.out,
              "period   screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2025-Q1         <11      <11         <11     0     0         0     <11          0\n"
              "2025-Q2         <11      <11           0     0     0         0     <11          0\n"
              "2025-Q3         <11      <11           0     0     0         0     <11          0\n"
              "2025-Q4         <11      <11           0     0     0         0     <11          0\n"
              "total           <11      <11         <11     0     0         0     <11          0\n"
              "date?             0        0           0     0     0         0       0          0\n");
    EXPECT_EQ(quarters.err, "");
    EXPECT_EQ(quarters.status, 0);
}

// Pairs a command line with the exact standard error and exit status expected; name labels the
// case when a check fails.
struct FailureCase {
    const char* name;
    std::string args;
    std::string err;
    int status;
};

TEST(HistoryProgram, UsageErrorsAndFilesThatCannotBeReadOrWrittenEndWithStatus2)
{
    TempDir dir;
    screen_everyone(dir);
    std::filesystem::create_directory(dir / "folder");
    const std::string try_help = "Try 'aud-screen-history --help' for more information.\n";
    // Usage errors end with the --help hint, while file errors give only the file name and the
    // system's message. --suppress-below rejects 2, trailing letters, an empty value, a negative
    // number and values above 1000000. The option byte 0x01 is echoed escaped as \x01.
    const FailureCase cases[] = {
        {"two fields", "--client=Doe,Jane", "aud-screen-history: --client needs LAST,FIRST,DOB: three words separated by commas\n" + try_help, 2},
        {"four fields", "-c Doe,Jane,01/02/1980,x", "aud-screen-history: --client needs LAST,FIRST,DOB: three words separated by commas\n" + try_help, 2},
        {"names apart", "--last=Doe --first=Jane", "aud-screen-history: --last, --first and --born go together\n" + try_help, 2},
        {"both ways", "--client=Doe,Jane,01/02/1980 --last=Doe --first=Jane --born=01/02/1980",
         "aud-screen-history: give either --client or --last, --first and --born, not both\n" + try_help, 2},
        {"a chart of no one", "--chart=chart.svg",
         "aud-screen-history: --chart needs a client (--client, or --last, --first and --born) or --summary\n" + try_help, 2},
        {"a summary of a client", "--summary=month -c Roe,John,31/12/1969",
         "aud-screen-history: give either a client or --summary, not both\n" + try_help, 2},
        {"a summary by week", "--summary=week", "aud-screen-history: --summary needs month, quarter or year\n" + try_help, 2},
        {"a format without a summary", "--format=csv", "aud-screen-history: --format goes with --summary\n" + try_help, 2},
        {"an unknown format", "--summary=year --format=json", "aud-screen-history: --format needs table or csv\n" + try_help, 2},
        {"withholding below 2", "--summary=year --suppress-below=2",
         "aud-screen-history: --suppress-below needs a whole number from 3 to 1000000\n" + try_help, 2},
        {"withholding below a word", "--summary=year --suppress-below=11x",
         "aud-screen-history: --suppress-below needs a whole number from 3 to 1000000\n" + try_help, 2},
        {"withholding below nothing", "--summary=year --suppress-below=",
         "aud-screen-history: --suppress-below needs a whole number from 3 to 1000000\n" + try_help, 2},
        {"withholding below a negative number", "--summary=year --suppress-below=-11",
         "aud-screen-history: --suppress-below needs a whole number from 3 to 1000000\n" + try_help, 2},
        {"withholding below too much", "--summary=year --suppress-below=1000001",
         "aud-screen-history: --suppress-below needs a whole number from 3 to 1000000\n" + try_help, 2},
        {"withholding without a summary", "--suppress-below=11",
         "aud-screen-history: --suppress-below goes with --summary\n" + try_help, 2},
        {"no client named", "--client", "aud-screen-history: option '--client' requires an argument\n" + try_help, 2},
        {"no client after -c", "-c", "aud-screen-history: option requires an argument -- 'c'\n" + try_help, 2},
        {"no chart named", "-c Roe,John,31/12/1969 --chart", "aud-screen-history: option '--chart' requires an argument\n" + try_help, 2},
        {"no last name", "--last", "aud-screen-history: option '--last' requires an argument\n" + try_help, 2},
        {"an argument to --help", "--help=all", "aud-screen-history: option '--help' doesn't allow an argument\n" + try_help, 2},
        {"an argument to --version", "--version=1", "aud-screen-history: option '--version' doesn't allow an argument\n" + try_help, 2},
        {"an unknown letter", "-x", "aud-screen-history: invalid option -- 'x'\n" + try_help, 2},
        {"an unknown letter, not a byte", "\"$(printf -- '-\\001')\"", "aud-screen-history: invalid option -- '\\x01'\n" + try_help, 2},
        {"an unknown option", "--colour=red", "aud-screen-history: unrecognized option '--colour=red'\n" + try_help, 2},
        {"a missing file", "missing.txt", "aud-screen-history: missing.txt: No such file or directory\n", 2},
        {"a folder", "folder", "aud-screen-history: folder: Is a directory\n", 2},
        {"a chart in a missing folder", "--client=Roe,John,31/12/1969 --chart=missing/chart.svg",
         "aud-screen-history: missing/chart.svg: No such file or directory\n", 2},
        {"a chart over the record", "--client=Roe,John,31/12/1969 --chart=./etohdsmv.txt",
         "aud-screen-history: cannot write ./etohdsmv.txt: it is the record being read\n", 2},
    };
    for (const FailureCase& c : cases) {
        const ProgramRun r = history(dir, c.args);
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
    // None of the failures may create the missing folder or a chart, or write SVG over the record.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(std::filesystem::exists(dir / "chart.svg"));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt").find("<svg"), std::string::npos);

    // Standard output goes to the device set up by AUD_OWN_DEVICE. Writing to it fails with no
    // space left, and that failure turns the problem lines' status 1 into 2, with the problem
    // lines still printed first.
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    const ProgramRun full = history(dir, "", "> '" + device + "'");
    EXPECT_EQ(full.err, jane_1980_lines + "aud-screen-history: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(full.status, 2);
}

}  // namespace

namespace {

// The client list marks a client whose latest screening is not sound; the
// client's table names what is wrong; each line names the client.
TEST(HistoryDates, TheListMarksAnUnsoundLatestScreeningAndTheLinesNameTheClient)
{
    TempDir dir;
    // Only the eleventh criterion is y, so this first screening scores 1, severity none.
    screen(dir, "14/12/2026 Jane Doe 01/02/1980 n n n n n n n n n n y n n n\n\n");
    // This screening scores 8 and is dated 2062, after the run's today, so it becomes the latest
    // and gives a change of 8 minus 1, +7.
    screen(dir, "13/12/2062 Jane Doe 01/02/1980 y y y y y y y y n n n n n n\n\n");  // a year typo
    // Seven criteria give severe, a score for which early remission is not asked, so the y typed
    // for it is reported and the screening is not sound.
    screen(dir, "14/12/2026 Al Bo 01/02/1980 y y y y y y y n n n n y n n\n\n");      // early remission not asked
    // Sets AUD_FAULT_TODAY to 2026-12-14 in the run's environment; the expected messages give this
    // as today's date, 14/12/2026.
    const aud::test::Limits on_14 = {.file_size = {}, .umask = {}, .environment = "AUD_FAULT_TODAY=2026-12-14"};
    const ProgramRun list = history(dir, "", "> out.txt", on_14);
    EXPECT_EQ(list.out,
              "last name  first name  date of birth  screenings  first       latest      score  severity  change  sound\n"
              "Bo         Al          01/02/1980              1  14/12/2026  14/12/2026      7  severe            no\n"
              "Doe        Jane        01/02/1980              2  14/12/2026  13/12/2062      8  severe        +7  no\n");
    EXPECT_EQ(list.err,
              "aud-screen-history: etohdsmv.txt: report 2 of Doe Jane born 01/02/1980: screening date '13/12/2062' is "
              "after today's date 14/12/2026 by this computer's clock\n"
              "aud-screen-history: etohdsmv.txt: report 3 of Bo Al born 01/02/1980: early remission was not asked for a "
              "score of 7; the 'y' typed for it does not count\n");
    EXPECT_EQ(list.status, 1);
    const ProgramRun jane = history(dir, "--client=Doe,Jane,01/02/1980", "> out.txt", on_14);
    // In the client's table the date after today appears as the problem "screening date in the
    // future".
    EXPECT_EQ(jane.out,
              "report  date        score  severity  specifiers  status    problems\n"
              "     1  14/12/2026      1  none                  complete\n"
              "     2  13/12/2062      8  severe                complete  screening date in the future\n");
    EXPECT_EQ(jane.status, 1);
}

// The summary runs from the first screening's period to the clock's; what is
// dated later (a typo in the year) is a line of its own and a note under the
// chart, never a run of empty periods up to it. The day after the clock's is
// within a day's grace.
TEST(HistoryDates, TheSummaryEndsAtTheClocksPeriodAndCountsLaterScreeningsApart)
{
    struct Case {
        const char* date;
        const char* last_period;  // of the summary by month
        const char* future;       // its line, if any
    };
    // 15/12 is the day after today and still counts in December. From 16/12 onward Al Bo's
    // screening goes to the future line, and the months stop at 2026-05, the latest period of the
    // remaining screenings.
    const Case cases[] = {
        {"14/12/2026", "2026-12           1", nullptr},
        {"15/12/2026", "2026-12           1", nullptr},
        {"16/12/2026", "2026-05           1", "future            1        1           1     0     1         0       0          1"},
        {"01/01/2027", "2026-05           1", "future            1        1           1     0     1         0       0          1"},
        {"13/12/2062", "2026-05           1", "future            1        1           1     0     1         0       0          1"},
        {"31/12/9999", "2026-05           1", "future            1        1           1     0     1         0       0          1"},
    };
    const aud::test::Limits on_14 = {.file_size = {}, .umask = {}, .environment = "AUD_FAULT_TODAY=2026-12-14"};
    for (const Case& c : cases) {
        TempDir dir;
        screen(dir, "10/03/2026 Jane Doe 01/02/1980 y y n n n n n n n n n n n n\n\n");
        screen(dir, "02/04/2026 John Roe 31/12/1969 y y y y n n n n n n n n n n\n\n");
        screen(dir, "20/05/2026 Jane Doe 01/02/1980 n n n n n n n n n n n n n n\n\n");
        screen(dir, std::string(c.date) + " Al Bo 01/01/1970 y y n n n n n n n n n n n n\n\n");
        const ProgramRun r = history(dir, "--summary=month --chart=months.svg", "> out.txt", on_14);
        std::vector<std::string> lines;
        // Splits the output at each newline; any text after the last newline is dropped.
        for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(r.out.substr(at, end - at));
        }
        // Seven lines is the smallest layout: a header, March to May, total, date? and future.
        ASSERT_GE(lines.size(), 7u) << c.date;
        EXPECT_EQ(lines[1], "2026-03           1        1           1     0     1         0       0          0") << c.date;
        // The lines are the header, the periods, total and date?, plus future when there is one.
        // March to December makes 13 lines with the last period at index 10, which is 13 minus 3.
        // March to May plus future makes 7 lines with the last period at 3, which is 7 minus 4.
        const std::size_t periods = lines.size() - (c.future ? 4 : 3);
        // The first 19 characters cover only the period and its screenings count.
        EXPECT_EQ(lines[periods].substr(0, 19), c.last_period) << c.date;
        EXPECT_EQ(lines[periods + 1].substr(0, 5), "total") << c.date;
        EXPECT_EQ(lines[periods + 2].substr(0, 5), "date?") << c.date;
        if (c.future) {
            EXPECT_EQ(lines[periods + 3], c.future) << c.date;
        }
        // Dates as late as 9999 must not stretch the summary into a long run of empty months.
        EXPECT_LE(lines.size(), 15u) << c.date;
        const std::string svg = read_file(dir / "months.svg");
        // Only the periods get a bar group; total, date? and future do not.
        EXPECT_EQ(xml_elements(svg, "g").size(), periods) << c.date;  // a bar per period
        EXPECT_EQ(svg.find("dated after today") != std::string::npos, c.future != nullptr) << c.date;
        EXPECT_EQ(r.status, c.future ? 1 : 0) << c.date << r.err;
    }
}

}  // namespace

namespace {

// Two workstations' records read as one: each screened its own sessions.
class HistorySeveralRecords : public ::testing::Test {
protected:
    // desk screens reports 1 to 3 of the sessions array and ward screens reports 6 and 8. Both
    // records are copied into dir under their own names so they can be given together.
    void SetUp() override
    {
        for (const int session : {0, 1, 2}) {  // Jane 13/12/2025, John 05/05/2026, Jane 15/03/2026
            screen(desk, std::string(sessions[session]) + "\n\n");
        }
        for (const int session : {5, 7}) {  // Jane 10/01/2026, John 20/05/2026
            screen(ward, std::string(sessions[session]) + "\n\n");
        }
        write_file(dir / "desk.txt", read_file(desk / "etohdsmv.txt"));
        write_file(dir / "ward.txt", read_file(ward / "etohdsmv.txt"));
    }

    TempDir desk, ward, dir;
};

TEST_F(HistorySeveralRecords, AClientScreenedOnBothIsOneClientAndItsTableNamesEachScreeningsFile)
{
    // The 1980 Jane merges across files into 3 screenings, with change 5 minus 4, shown as +1.
    // John's 2 and 6, from desk and ward, give +4. Both records are free of problems, so the
    // status is 0.
    const ProgramRun list = history(dir, "desk.txt ward.txt");
    EXPECT_EQ(list.out,
              "last name  first name  date of birth  screenings  first       latest      score  severity  change  sound\n"
              "Doe        Jane        01/02/1980              3  13/12/2025  15/03/2026      5  moderate      +1\n"
              "Roe        John        31/12/1969              2  05/05/2026  20/05/2026      6  severe        +4\n");
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.status, 0);

    const ProgramRun jane = history(dir, "--client=Doe,Jane,01/02/1980 desk.txt ward.txt");
    // With more than one file, a file column appears, and report numbers count within each file.
    EXPECT_EQ(jane.out,
              "file      report  date        score  severity  specifiers              status    problems\n"
              "desk.txt       1  13/12/2025      3  mild                              complete\n"
              "ward.txt       1  10/01/2026      4  moderate                          complete\n"
              "desk.txt       3  15/03/2026      5  moderate  controlled environment  complete\n");
    EXPECT_EQ(jane.status, 0);

    // Alone, a file's table is as it always was; a client in neither is said with both names.
    const ProgramRun ward_only = history(dir, "--client=Doe,Jane,01/02/1980 ward.txt");
    EXPECT_EQ(ward_only.out,
              "report  date        score  severity  specifiers  status    problems\n"
              "     1  10/01/2026      4  moderate              complete\n");
    const ProgramRun nobody = history(dir, "--client=Roe,Jane,31/12/1969 desk.txt ward.txt");
    // The message lists both files searched. Roe John differs from Roe Jane only in the first
    // name, so he is suggested.
    EXPECT_EQ(nobody.err, "aud-screen-history: no screening of Roe Jane born 31/12/1969 in desk.txt, ward.txt; "
                          "did you mean Roe John 31/12/1969?\n");
    EXPECT_EQ(nobody.status, 1);
}

TEST_F(HistorySeveralRecords, TheSummaryCountsBothFiles)
{
    // The files are given in the opposite order, and the counts are unchanged. 2026-Q2 holds
    // John's 2 screenings: mild the first time, then severe.
    const ProgramRun r = history(dir, "--summary=quarter ward.txt desk.txt");
    EXPECT_EQ(r.out,
              "period   screenings  clients  first time  none  mild  moderate  severe  not sound\n"
              "2025-Q4           1        1           1     0     1         0       0          0\n"
              "2026-Q1           2        1           0     0     0         2       0          0\n"
              "2026-Q2           2        1           1     0     1         0       1          0\n"
              "total             5        2           2     0     2         2       1          0\n"
              "date?             0        0           0     0     0         0       0          0\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(HistorySeveralRecords, EachLineNamesItsFileAndItsReportsClient)
{
    TempDir late;
    screen(late, std::string(sessions[6]) + "\n\n");  // Jane, 31/02/2026: not a real date
    // The torn bytes at the start of late.txt are skipped, so Jane's report there is still
    // numbered 1.
    write_file(dir / "late.txt", "torn\n" + read_file(late / "etohdsmv.txt"));
    const ProgramRun r = history(dir, "--client=Doe,Jane,01/02/1980 ward.txt late.txt");
    EXPECT_EQ(r.out,
              "file      report  date              score  severity  specifiers  status    problems\n"
              "ward.txt       1  10/01/2026            4  moderate              complete\n"
              "late.txt       1  31/02/2026 date?      2  mild                  complete  date not a real date\n");
    // Every line names its own file, and the line for the dated report also names its client.
    EXPECT_EQ(r.err,
              "aud-screen-history: late.txt: bytes 0-4 are not a report; skipped\n"
              "aud-screen-history: late.txt: report 1 of Doe Jane born 01/02/1980: screening date '31/02/2026' is not "
              "a real DD/MM/YYYY date\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(HistorySeveralRecords, AFileThatCannotBeReadOrIsGivenTwiceWritesNothing)
{
    std::filesystem::create_directory(dir / "folder");
    // Every case fails before anything is written: a missing second file or a folder stops the
    // chart. ./desk.txt is recognised as the same file as desk.txt despite the different spelling.
    // Standard input given twice is a usage error and gets the hint. A chart path that is the
    // second record is refused.
    const FailureCase cases[] = {
        {"a missing second file", "--summary=year --chart=chart.svg desk.txt missing.txt",
         "aud-screen-history: missing.txt: No such file or directory\n", 2},
        {"a folder", "-c Doe,Jane,01/02/1980 --chart=chart.svg desk.txt folder",
         "aud-screen-history: folder: Is a directory\n", 2},
        {"a file twice", "desk.txt ward.txt ./desk.txt",
         "aud-screen-history: ./desk.txt: the same file as desk.txt, given before; each record may be read once\n", 2},
        {"standard input twice", "- desk.txt - < ward.txt",
         "aud-screen-history: - (standard input) may be given only once\n"
         "Try 'aud-screen-history --help' for more information.\n", 2},
        {"a chart over the second record", "--summary=year --chart=./ward.txt desk.txt ward.txt",
         "aud-screen-history: cannot write ./ward.txt: it is the record being read\n", 2},
    };
    const std::string ward_record = read_file(dir / "ward.txt");
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = history(dir, c.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    // No case may leave a chart behind or change ward.txt.
    EXPECT_FALSE(std::filesystem::exists(dir / "chart.svg"));
    EXPECT_EQ(read_file(dir / "ward.txt"), ward_record);
}

}  // namespace

namespace {

// A screening whose input ended after criterion 3: the answers never given
// are their own problem, apart from answers typed that are neither y nor n,
// and the screening is not sound.
TEST(HistoryOfAClient, AnswersNeverGivenAreTheirOwnProblem)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", aud::test::golden("ends_after_criterion_3.record"));
    const ProgramRun r = history(dir, "--client=Doe,Jane,01/02/1980");
    // Criteria 4 to 11 and the three specifiers make the 11 answers never given. They appear as
    // their own problem, yet the status column still says complete.
    EXPECT_EQ(r.out,
              "report  date        score  severity  specifiers  status    problems\n"
              "     1  13/12/2026      2  mild                  complete  answers not given\n");
    EXPECT_EQ(r.err,
              "aud-screen-history: etohdsmv.txt: report 1 of Doe Jane born 01/02/1980: 11 answers were not given\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
