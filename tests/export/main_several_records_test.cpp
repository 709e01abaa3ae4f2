// The export program on several records exported as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::export_record;
using aud::test::golden;
using aud::test::header;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::typical_row;
using aud::test::write_file;

// Two workstations' records exported as one: rows in the order of the files,
// each saying its file.
TEST(ExportSeveralRecords, CsvAndJsonLinesEndEachRowWithItsFileAndFhirGivesEveryFilesBundles)
{
    TempDir dir;
    write_file(dir / "desk.txt", golden("typical.record"));
    // A file name with a comma and a space, which the CSV file column must quote.
    write_file(dir / "ward, east.txt", golden("all_no.record"));
    // Report number and offset start again at 1 and 0 in each file.
    const std::string typical = "1,0," + typical_row + "n,n,y,controlled environment,complete,";
    const std::string all_no = "1,0,01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,y,y,y,"
                               "early remission;sustained remission;controlled environment,complete,";
    const ProgramRun csv = export_record(dir, "desk.txt 'ward, east.txt'");
    // With two files the header gains ",file" (the header without its newline, then the new
    // column) and each row ends with its file name, quoted where CSV needs it.
    EXPECT_EQ(csv.out, header.substr(0, header.size() - 1) + ",file\n" + typical + ",desk.txt\n" + all_no +
                           ",\"ward, east.txt\"\n");
    // Two whole reports: no findings and status 0.
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.status, 0);

    // One file, given alone: no file column.
    EXPECT_EQ(export_record(dir, "desk.txt").out, header + typical + "\n");

    // The files are given in the other order, and the rows follow the order of the arguments.
    const ProgramRun jsonl = export_record(dir, "--format=jsonl 'ward, east.txt' desk.txt");
    std::istringstream lines(jsonl.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    // One line per report, two in all.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].starts_with(R"({"report":1,"offset":0,"date":"01/01/2027","first_name":"John",)")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with(R"("status":"complete","problems":null,"file":"ward, east.txt"})")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with(R"({"report":1,"offset":0,"date":"13/12/2026","first_name":"Jane",)")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(R"("status":"complete","problems":null,"file":"desk.txt"})")) << rows[1];

    const ProgramRun fhir = export_record(dir, "--format=fhir desk.txt 'ward, east.txt'");
    // The FHIR output of two files is exactly the two single-file outputs one after the other.
    EXPECT_EQ(fhir.out, export_record(dir, "--format=fhir desk.txt").out +
                            export_record(dir, "--format=fhir 'ward, east.txt'").out);
    EXPECT_EQ(fhir.status, 0);
}

// A first block that ends one file and a second block that begins the next
// are never paired: each is what it is in its own file.
TEST(ExportSeveralRecords, PairingNeverCrossesFiles)
{
    TempDir dir;
    const std::string record = golden("typical.record");
    // The split falls just before the blank line that opens the second block.
    const std::size_t second = record.find("\n\nADDITIONAL SPECIFIERS");
    ASSERT_NE(second, std::string::npos);
    write_file(dir / "one.txt", record.substr(0, second));
    write_file(dir / "two.txt", record.substr(second));

    const ProgramRun both = export_record(dir, "one.txt two.txt");
    // one.txt's report has empty s1 to s3 and specifiers, the status "no specifier block", empty
    // problems, and one.txt as its file.
    EXPECT_EQ(both.out, header.substr(0, header.size() - 1) + ",file\n" + "1,0," + typical_row +
                            ",,,,no specifier block,,one.txt\n");
    // The second block fills two.txt from byte 0, so the range ends at its size minus one; a
    // 300-byte block gives "bytes 0-299".
    EXPECT_EQ(both.err, "aud-screen-export: one.txt: report 1: no specifier block\n"
                        "aud-screen-export: two.txt: bytes 0-" + std::to_string(record.size() - second - 1) +
                            " are a second block without its first; skipped\n");
    EXPECT_EQ(both.status, 1);

    // The same bytes in one file are one complete report.
    write_file(dir / "joined.txt", record);
    // Joined in one file the two blocks pair, and the status is 0.
    EXPECT_EQ(export_record(dir, "joined.txt").status, 0);
}

TEST(ExportSeveralRecords, AFileThatCannotBeReadLeavesTheOutputAsItWas)
{
    TempDir dir;
    write_file(dir / "desk.txt", golden("typical.record"));
    write_file(dir / "out.csv", "kept\n");
    std::filesystem::create_directory(dir / "folder");
    // A missing second file, a folder as second file, a missing file with output to standard
    // output, and an output naming a file also read.
    for (const char* args : {"-o out.csv desk.txt missing.txt", "-o out.csv desk.txt folder", "desk.txt missing.txt",
                             "--output=desk.txt typical.txt desk.txt"}) {
        SCOPED_TRACE(args);
        // typical.txt is written afresh on every pass, so no run's effect on it carries into the
        // next.
        write_file(dir / "typical.txt", golden("typical.record"));
        const ProgramRun r = export_record(dir, args);
        // Not even the rows of desk.txt, read before the failure, reach standard output.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.status, 2);
        // out.csv and desk.txt keep their bytes in every case, including the one where --output
        // names desk.txt.
        EXPECT_EQ(read_file(dir / "out.csv"), "kept\n");
        EXPECT_EQ(read_file(dir / "desk.txt"), golden("typical.record"));
    }
}

}  // namespace
