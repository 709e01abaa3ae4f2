// The export program's date findings, against its own clock.
#include <gtest/gtest.h>

#include <sstream>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::export_record;
using aud::test::ProgramRun;
using aud::test::screen;
using aud::test::TempDir;

// Every format says each date finding: a problem in the row (none in FHIR,
// which has no such column) and a line; the clock is the export's own.
TEST(ExportDates, EveryFormatSaysEachFindingAgainstTheClockAtExportTime)
{
    TempDir dir;
    // Report 1 is dated on the set today and report 2 two days after it. Report 3 has a birth
    // after its screening date, and report 4 has 31 February and a birth long before. Only reports
    // 2 to 4 draw findings.
    for (const char* words : {"14/12/2026 Al Bo 01/02/1980", "16/12/2026 Cy Do 01/02/1980",
                              "15/12/2026 Ed Fo 16/12/2026", "31/02/2026 Gu Ho 13/12/1906"}) {
        // Each screen call appends one session to the record in dir, so the reports are numbered
        // in this order.
        screen(dir, std::string(words) + " n n n n n n n n n n n n n n\n\n");
    }
    // Sets the export's today through its environment, so the findings do not depend on when the
    // test runs.
    const std::string on_14 = "AUD_FAULT_TODAY=2026-12-14";
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    // Expected for CSV and JSON Lines alike; report 1 has no line.
    const std::string lines =
        file + "report 2: screening date '16/12/2026' is after today's date 14/12/2026 by this computer's clock\n" +
        file + "report 3: date of birth '16/12/2026' is after the screening date '15/12/2026'\n" + file +
        "report 4: screening date '31/02/2026' is not a real DD/MM/YYYY date\n";
    const ProgramRun csv = export_record(dir, "", "> out.txt", {.file_size = {}, .umask = {}, .environment = on_14});
    EXPECT_EQ(csv.err, lines);
    EXPECT_EQ(csv.status, 1);
    // Takes the last column of each CSV line, the header included.
    std::vector<std::string> problems;
    std::istringstream rows(csv.out);
    for (std::string row; std::getline(rows, row);) {
        problems.push_back(row.substr(row.rfind(',') + 1));
    }
    // One entry per line: the header's own name, nothing for report 1, then one finding each for
    // reports 2 to 4.
    EXPECT_EQ(problems, (std::vector<std::string>{"problems", "", "screening date in the future",
                                                  "born after the screening date", "date not a real date"}));
    const ProgramRun jsonl =
        export_record(dir, "--format=jsonl", "> out.txt", {.file_size = {}, .umask = {}, .environment = on_14});
    EXPECT_EQ(jsonl.err, lines);
    EXPECT_EQ(jsonl.status, 1);
    // JSON Lines is checked only for report 2's problems member, which closes its object.
    EXPECT_NE(jsonl.out.find(R"("problems":"screening date in the future"})"), std::string::npos);
    const ProgramRun fhir =
        export_record(dir, "--format=fhir", "> out.txt", {.file_size = {}, .umask = {}, .environment = on_14});
    // FHIR output has no problems column, but standard error carries the same three lines.
    EXPECT_EQ(fhir.err, file + "report 2: screening date '16/12/2026' is after today's date 14/12/2026 by this "
                               "computer's clock\n" +
                            file + "report 3: date of birth '16/12/2026' is after the screening date '15/12/2026'\n" +
                            file + "report 4: screening date '31/02/2026' is not a real DD/MM/YYYY date\n");
    EXPECT_EQ(fhir.status, 1);
    // A day later by the clock, 16/12/2026 is one day ahead: time zones.
    const ProgramRun on_15 = export_record(dir, "", "> out.txt",
                                           {.file_size = {}, .umask = {}, .environment = "AUD_FAULT_TODAY=2026-12-15"});
    // With today at 15/12/2026, report 2's date is no longer reported. The findings for reports 3
    // and 4 do not depend on the clock.
    EXPECT_EQ(on_15.err, file + "report 3: date of birth '16/12/2026' is after the screening date '15/12/2026'\n" +
                             file + "report 4: screening date '31/02/2026' is not a real DD/MM/YYYY date\n");
}

}  // namespace
