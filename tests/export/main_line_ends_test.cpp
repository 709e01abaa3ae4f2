// The export program on records with other line ends.
#include <gtest/gtest.h>

#include <sstream>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::all_no_row;
using aud::test::export_record;
using aud::test::golden;
using aud::test::header;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::report_offsets;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::typical_row;
using aud::test::with_crlf;
using aud::test::write_file;

// The CSV rows with their offsets given as "@".
std::string without_offsets(const std::string& csv)
{
    // Blanks the offset column so LF and CR LF exports, whose offsets differ by the added CR
    // bytes, can be compared row for row.
    std::istringstream lines(csv);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(',');
        const std::size_t second = line.find(',', first + 1);
        // The header line, found by its prefix, is kept as it is. Other lines keep their first
        // column and everything from the second comma on.
        out += line.rfind("report,", 0) == 0 ? line : line.substr(0, first + 1) + "@" + line.substr(second);
        out += "\n";
    }
    return out;
}

TEST(ExportLineEnds, CrLfRecordsGiveTheSameRowsAtTheirOwnOffsets)
{
    // Five reports in all, since the plain-credit record holds two; the nothing-read one comes
    // fifth.
    const std::string lf = golden("typical.record") + golden("plain_credit.record") + golden("all_no.record") +
                           golden("nothing_read.record");
    TempDir dir;
    write_file(dir / "lf.txt", lf);
    write_file(dir / "crlf.txt", with_crlf(lf));
    const ProgramRun from_lf = export_record(dir, "lf.txt");
    const ProgramRun from_crlf = export_record(dir, "crlf.txt");
    EXPECT_EQ(from_lf.status, 1);  // the report with nothing read
    EXPECT_EQ(from_crlf.status, from_lf.status);
    // Every row but the offsets must match.
    EXPECT_EQ(without_offsets(from_crlf.out), without_offsets(from_lf.out));
    // The report with nothing read.
    const auto lines_of = [](const std::string& file) {
        // The lines name the file as given on the command line.
        const std::string report_5 = "aud-screen-export: " + file + ": report 5: ";
        return report_5 + "14 answers were not given\n" + report_5 +
               "screening date '' is not a real DD/MM/YYYY date\n" + report_5 +
               "date of birth '' is not a real DD/MM/YYYY date\n";
    };
    EXPECT_EQ(from_lf.err, lines_of("lf.txt"));
    EXPECT_EQ(from_crlf.err, lines_of("crlf.txt"));
    std::string offsets;
    // The expected offsets are where each report's client line begins in the CR LF bytes.
    for (const std::size_t offset : report_offsets(with_crlf(lf))) {
        offsets += std::to_string(offset) + ",";
    }
    std::string exported;
    std::istringstream lines(from_crlf.out);
    std::string line;
    // Skips the header.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // Takes the offset with its trailing comma. For "1,0,..." the commas are at 1 and 3,
        // giving substr(2, 2), that is "0,".
        exported += line.substr(line.find(',') + 1, line.find(',', line.find(',') + 1) - line.find(',')) ;
    }
    EXPECT_EQ(exported, offsets);

    // One line of a block in the other form: that block is skipped.
    std::string mixed = golden("typical.record");
    // Only the line end before " 3." gets a CR, so the block mixes both forms.
    mixed.replace(mixed.find("\n 3."), 1, "\r\n");
    write_file(dir / "mixed.txt", mixed);
    const ProgramRun from_mixed = export_record(dir, "mixed.txt");
    EXPECT_EQ(from_mixed.out, header);
    EXPECT_EQ(from_mixed.status, 1);
    // Standard error must begin with a skipped range starting at byte 0.
    EXPECT_EQ(from_mixed.err.find("aud-screen-export: mixed.txt: bytes 0-"), 0u) << from_mixed.err;
}

// An editor's line end after the last report is no damage, and a run
// appended after it pairs as ever.
TEST(ExportLineEnds, ALineEndAfterTheLastReportIsNoDamage)
{
    // After the second screen run, the next report sits past the added line end.
    for (const std::string line_end : {"\n", "\r\n", "\n\n"}) {
        SCOPED_TRACE(line_end == "\n" ? "LF" : line_end == "\r\n" ? "CR LF" : "two LF");
        TempDir dir;
        ASSERT_EQ(screen(dir, golden("typical.stdin")).status, 0);
        // Appends the line end after the record screen wrote, as an editor might.
        write_file(dir / "etohdsmv.txt", read_file(dir / "etohdsmv.txt") + line_end);
        ProgramRun r = export_record(dir);
        EXPECT_EQ(r.out, header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(screen(dir, golden("all_no.stdin")).status, 0);
        r = export_record(dir);
        // The second report starts after the whole first report and the line end, so for CR LF it
        // starts two bytes past the size of typical.record.
        EXPECT_EQ(r.out, header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n" + "2," +
                             std::to_string(golden("typical.record").size() + line_end.size()) + "," + all_no_row +
                             "y,y,y,early remission;sustained remission;controlled environment,complete,\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
