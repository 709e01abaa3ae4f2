// aud-screen-history --report=N on records made by the real program: which
// report is printed, where the page goes, what the seal says of it, and
// pages of real runs printed in a real browser.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/files.h"
#include "kit/printing.h"
#include "kit/programs.h"

namespace {

using aud::test::history;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

// Date, first name, last name, date of birth, eleven criteria, three specifiers.
const char* const sessions[] = {
    "13/12/2025 Jane Doe 01/02/1980 y y y n n n n n n n n n n n",            // 1: 3, mild
    "05/05/2026 John Roe 31/12/1969 y y y y y y n n n n n n y n",            // 2: 6, severe, sustained remission
    "15/03/2026 Jane Doe 01/02/1980 y y y y y n n n n n n n n y",            // 3: 5, moderate
    "07/07/2026 Zo\xc3\xab Adams 03/03/1990 n n n n n n n n n n n y n n",   // 4: 0, early remission
    "01/06/2026 Jane Doe 01/02/1980 y x y n n n n n n n n n n n",            // 5: 2, an answer neither y nor n
    "02/06/2026 Ann Lee 31/02/1990 n y n n n n n n n n n n n n",             // 6: 1, a birth date not real
};

void screen_everyone(const TempDir& dir)
{
    for (const char* session : sessions) {
        screen(dir, std::string(session) + "\n\n");
    }
}

// The text of the page's field labelled `label`, tags left out.
std::string field(const std::string& page, const std::string& label)
{
    const std::size_t at = page.find("<th>" + label + "</th>");
    if (at == std::string::npos) {
        return "(no " + label + ")";
    }
    const std::size_t from = page.find('>', page.find("<td", at)) + 1;
    std::string text;
    bool in_tag = false;
    for (std::size_t i = from; i < page.find("</td>", from); ++i) {
        if (page[i] == '<') {
            in_tag = true;
        } else if (page[i] == '>') {
            in_tag = false;
        } else if (!in_tag) {
            text += page[i];
        }
    }
    return text;
}

TEST(HistoryReport, PrintsTheReportOfThatNumberInTheRecord)
{
    TempDir dir;
    screen_everyone(dir);
    const ProgramRun r = history(dir, "--report=2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(field(r.out, "Last name"), "Roe");
    EXPECT_EQ(field(r.out, "First name"), "John");
    EXPECT_EQ(field(r.out, "Date of birth"), "31/12/1969");
    EXPECT_EQ(field(r.out, "Screening date"), "05/05/2026");
    EXPECT_EQ(field(r.out, "Score"), "6 of 11");
    EXPECT_EQ(field(r.out, "Severity"), "severe: Alcohol use disorder, severe, in sustained remission");
    EXPECT_EQ(field(r.out, "ICD-10-CM"), "F10.21 Alcohol dependence, in remission");
    EXPECT_EQ(field(r.out, "Seal"), "verified: the record is as sealed at this report");
    EXPECT_EQ(field(r.out, "Place").substr(0, 24), "report 2 of etohdsmv.txt");
    EXPECT_NE(r.out.find("<p>Printed 15/06/2027.</p>"), std::string::npos);

    // With the client, the number is the one their table shows under
    // "report"; a number of another client's report is refused.
    const ProgramRun table = history(dir, "--client=Doe,Jane,01/02/1980");
    EXPECT_NE(table.out.find("\n     3  15/03/2026 "), std::string::npos) << table.out;
    const ProgramRun theirs = history(dir, "--client=Doe,Jane,01/02/1980 --report=3");
    EXPECT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(field(theirs.out, "Screening date"), "15/03/2026");
    const ProgramRun other = history(dir, "--last=Doe --first=Jane --born=01/02/1980 --report=2");
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(other.err, "aud-screen-history: report 2 of etohdsmv.txt is a screening of Roe John born 31/12/1969, "
                         "not of Doe Jane born 01/02/1980\n");

    // The same from standard input or a pipe, where there is no seal to check.
    const ProgramRun piped = history(dir, "--report=2 - < etohdsmv.txt");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(field(piped.out, "Seal"), "not checked: the record was not read from a regular file");
    EXPECT_EQ(field(piped.out, "Place").substr(0, 26), "report 2 of standard input");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The writer gives up after a while should the program never open the pipe.
    const ProgramRun fifo = aud::test::run_shell_in(dir, "{ timeout 20 sh -c 'cat etohdsmv.txt > pipe' & } && " +
                                                             aud::test::on_test_day(AUD_SCREEN_HISTORY_BINARY) +
                                                             " --report=2 pipe");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_EQ(field(fifo.out, "Seal"), "not checked: the record was not read from a regular file");
    EXPECT_EQ(field(fifo.out, "Last name"), "Roe");
}

// A page is written for an unsound screening too, with its problems on the
// page and on standard error; the status says it is not sound.
TEST(HistoryReport, AnUnsoundScreeningIsPrintedWithItsProblemsAndStatus1)
{
    TempDir dir;
    screen_everyone(dir);
    const ProgramRun r = history(dir, "--report=5");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "aud-screen-history: etohdsmv.txt: report 5 of Doe Jane born 01/02/1980: 1 answer is neither y "
                     "nor n\n");
    EXPECT_NE(r.out.find("<li>1 answer did not count: screen the client again</li>"), std::string::npos);
    EXPECT_NE(r.out.find("<td class=\"answer\">'x' does not count</td>"), std::string::npos);
    const ProgramRun born = history(dir, "--report=6");
    EXPECT_EQ(born.status, 1);
    EXPECT_NE(born.out.find("<li>date of birth '31/02/1990' is not a real DD/MM/YYYY date</li>"), std::string::npos);
}

TEST(HistoryReport, WrongNumbersAndArgumentsEndWithStatus2)
{
    TempDir dir;
    screen_everyone(dir);
    write_file(dir / "other.txt", read_file(dir / "etohdsmv.txt"));
    const std::string try_help = "Try 'aud-screen-history --help' for more information.\n";
    const struct {
        const char* args;
        const char* said;
        bool usage;  // followed by the line that points to --help
    } cases[] = {
        {"--report=7", "etohdsmv.txt holds 6 reports: there is no report 7", false},
        {"--report=0", "--report needs a report's number: a whole number from 1", true},
        {"--report=-1", "--report needs a report's number: a whole number from 1", true},
        {"--report=2x", "--report needs a report's number: a whole number from 1", true},
        {"--report=99999999999999999999", "--report needs a report's number: a whole number from 1", true},
        {"--report=1 etohdsmv.txt other.txt", "--report reads one FILE: report numbers start again in each", true},
        {"--report=1 --summary=year", "give either --report or --summary, not both", true},
        {"--report=1 --chart=c.svg", "--chart does not go with --report", true},
        {"-o page.html", "--output goes with --report", true},
        {"--paper=a4", "--paper goes with --report", true},
        {"--report=1 --paper=A5", "--paper needs a4 or letter", true},
        {"--report=1 -o etohdsmv.txt", "cannot write etohdsmv.txt: it is the record being read", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = history(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "aud-screen-history: " + std::string(c.said) + "\n" + (c.usage ? try_help : ""));
    }
    // The empty record, and one that is not there.
    write_file(dir / "empty.txt", "");
    EXPECT_EQ(history(dir, "--report=1 empty.txt").err,
              "aud-screen-history: empty.txt holds 0 reports: there is no report 1\n");
    EXPECT_EQ(history(dir, "--report=1 missing.txt").status, 2);
}

// -o writes the page whole or not at all: a new page is private, an old
// one keeps its mode, and what is no regular file is never replaced.
TEST(HistoryReport, OutputFileIsWrittenWholeAndPrivate)
{
    TempDir dir;
    screen_everyone(dir);
    aud::test::Limits umask_022;
    umask_022.umask = 022;
    const ProgramRun r = history(dir, "--report=1 -o page.html", "> out.txt", umask_022);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string page = read_file(dir / "page.html");
    EXPECT_EQ(page, history(dir, "--report=1").out);
    struct stat made {};
    ASSERT_EQ(stat((dir / "page.html").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0600u);

    chmod((dir / "page.html").c_str(), 0640);
    EXPECT_EQ(history(dir, "--output=page.html --report=3").status, 0);
    EXPECT_EQ(field(read_file(dir / "page.html"), "Screening date"), "15/03/2026");
    ASSERT_EQ(stat((dir / "page.html").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0640u);

    std::filesystem::create_directory(dir / "folder");
    const ProgramRun folder = history(dir, "--report=1 -o folder");
    EXPECT_EQ(folder.status, 2);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    // A page that cannot be written leaves the old one as it was.
    const ProgramRun missing = history(dir, "--report=7 -o page.html");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(field(read_file(dir / "page.html"), "Screening date"), "15/03/2026");
}

// What the seal says of the report printed, as --verify finds it.
TEST(HistoryReport, SaysWhetherTheRecordIsAsSealedAtThatReport)
{
    TempDir dir;
    screen_everyone(dir);
    std::string record = read_file(dir / "etohdsmv.txt");
    // A copy of report 1 added at the end by hand: report 7, not sealed.
    const std::size_t second = record.find("FIRST NAME:", 1);
    write_file(dir / "etohdsmv.txt", record + record.substr(0, second));
    EXPECT_EQ(field(history(dir, "--report=7").out, "Seal"), "not sealed: no seal covers all of this report");
    EXPECT_EQ(field(history(dir, "--report=1").out, "Seal"), "verified: the record is as sealed at this report");

    // Report 3's date changed by hand: said on the page and on standard error.
    record.replace(record.find("15/03/2026"), 10, "16/03/2026");
    write_file(dir / "etohdsmv.txt", record);
    const ProgramRun changed = history(dir, "--report=3");
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(field(changed.out, "Seal"), "changed: the record is not as sealed at this report");
    EXPECT_NE(changed.err.find("aud-screen-history: etohdsmv.txt: report 3: the record is not as sealed there"),
              std::string::npos)
        << changed.err;
    EXPECT_EQ(field(history(dir, "--report=2").out, "Seal"), "verified: the record is as sealed at this report");

    // No seal at all.
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    EXPECT_EQ(field(history(dir, "--report=2").out, "Seal"), "not sealed: no seal covers all of this report");
    // A seal that cannot be read.
    std::filesystem::create_directory(dir / "etohdsmv.txt.seal");
    const ProgramRun unreadable = history(dir, "--report=2");
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_TRUE(unreadable.err.ends_with("\naud-screen-history: etohdsmv.txt.seal: Is a directory\n"))
        << unreadable.err;
}

// The paper asked for is the paper a browser prints on, whatever its own.
TEST(HistoryReport, PrintsOnThePaperAskedFor)
{
    TempDir dir;
    screen(dir, std::string(sessions[0]) + "\n\n");
    const struct {
        const char* args;
        const char* paper;
    } cases[] = {{"--paper=a4", "A4"}, {"--paper=letter", "letter"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string page = history(dir, std::string("--report=1 ") + c.args).out;
        TempDir print;
        const aud::test::Printed printed = aud::test::print_page(print, page, "-");
        if (printed.missing) {
            REQUIRE_TOOL(*printed.missing);
        }
        ASSERT_TRUE(printed.error.empty()) << printed.error;
        EXPECT_EQ(printed.paper, c.paper);
        EXPECT_EQ(printed.pages, 1);
    }
}

// Pages of real runs, one in each band, with a remission, an odd answer
// and a date that is not real, printed by a real browser on Letter, the
// shorter paper: one page each, with the names, every answer, the score and
// the codes.
TEST(HistoryReport, PagesOfRealRunsPrintOnOnePageWithEveryField)
{
    TempDir dir;
    screen_everyone(dir);
    const struct {
        int report;
        std::vector<std::string> texts;
        std::vector<std::string> answers;
    } cases[] = {
        {1, {"Doe", "Jane", "3 of 11", "F10.10", "305.00"},
         {"yes", "yes", "yes", "no", "no", "no", "no", "no", "no", "no", "no"}},
        {2, {"Roe", "John", "6 of 11", "F10.21", "303.93", "sustained remission: yes"},
         {"yes", "yes", "yes", "yes", "yes", "yes", "no", "no", "no", "no", "no"}},
        {3, {"5 of 11", "F10.20", "303.90", "controlled environment: yes"},
         {"yes", "yes", "yes", "yes", "yes", "no", "no", "no", "no", "no", "no"}},
        {4, {"Zo\xc3\xab", "Adams", "0 of 11", "none", "early remission: yes"},
         {"no", "no", "no", "no", "no", "no", "no", "no", "no", "no", "no"}},
        {5, {"This screening is not sound", "1 answer did not count"},
         {"yes", "'x' does not count", "yes", "no", "no", "no", "no", "no", "no", "no", "no"}},
        {6, {"31/02/1990", "is not a real DD/MM/YYYY date"},
         {"no", "yes", "no", "no", "no", "no", "no", "no", "no", "no", "no"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        const std::string page = history(dir, "--report=" + std::to_string(c.report)).out;
        TempDir print;
        const aud::test::Printed printed = aud::test::print_page(print, page, "letter");
        if (printed.missing) {
            REQUIRE_TOOL(*printed.missing);
        }
        ASSERT_TRUE(printed.error.empty()) << printed.error;
        EXPECT_EQ(printed.pages, 1);
        EXPECT_FALSE(printed.blank);
        for (const std::string& text : c.texts) {
            EXPECT_NE(printed.text.find(text), std::string::npos) << text << "\n" << printed.text;
        }
        EXPECT_EQ(aud::test::criteria_answers(printed.layout_text), c.answers) << printed.layout_text;
    }
}

}  // namespace
