// The export program on records made by the real program, whole and damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "test_kit.h"

namespace {

using aud::test::export_record;
using aud::test::golden;
using aud::test::Limits;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::with_crlf;
using aud::test::write_file;

// 27 columns: report number, byte offset, the four words, answers c1 to c11, score, severity, the
// two codes, specifier answers s1 to s3, the specifier list, status and problems; several-file
// exports drop its newline to append ",file".
const std::string header =
    "report,offset,date,first_name,last_name,date_of_birth,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,"
    "severity,dsm5_code,icd10cm_code,s1,s2,s3,specifiers,status,problems\n";

// Where each report of a record begins: its first block opens with the
// client line.
std::vector<std::size_t> report_offsets(const std::string& record)
{
    // Offsets in the order the reports stand in the record; an empty record gives none.
    std::vector<std::size_t> offsets;
    // The search goes on one byte past each hit, so each occurrence is counted once; the two
    // spaces after the colon must match the record as written.
    for (std::size_t at = record.find("FIRST NAME:  "); at != std::string::npos;
         at = record.find("FIRST NAME:  ", at + 1)) {
        offsets.push_back(at);
    }
    return offsets;
}

// `row` with its "@" replaced by the offset.
std::string with_offset(std::string row, std::size_t offset)
{
    // Only the first '@' is replaced; a row with none would make find return npos and replace
    // throw std::out_of_range.
    row.replace(row.find('@'), 1, std::to_string(offset));
    return row;
}

// A session's input for the real program and the CSV row its report must give.
struct ScreenedSession {
    // Fed to the screening program on standard input.
    std::string input;
    std::string csv_row;  // "@" stands for the offset
};

// Every band, every specifier combination, the hidden early-remission answer
// (a 'y' there counts for nothing and is a problem), dates that are not real,
// words that CSV must quote, bytes beyond ASCII, and a session cut short.
const ScreenedSession sessions[] = {
    {golden("typical.stdin"),
     "1,@,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,n,y,"
     "controlled environment,complete,"},
    {golden("all_no.stdin"),
     "2,@,01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,y,y,y,"
     "early remission;sustained remission;controlled environment,complete,"},
    {"02/03/2026 A B 01/01/1970 n n n n n n n n n n y n n n\n\n",
     "3,@,02/03/2026,A,B,01/01/1970,n,n,n,n,n,n,n,n,n,n,y,1,none,,,n,n,n,,complete,"},
    {"03/03/2026 C D 02/02/1971 y y y y n n n n n n n y n n\n\n",
     "4,@,03/03/2026,C,D,02/02/1971,y,y,y,y,n,n,n,n,n,n,n,4,moderate,303.90,F10.20,y,n,n,,complete,early remission answered though not asked"},
    {"04/03/2026 E F 03/03/1972 y y y y y y n n n n n n y n\n\n",
     "5,@,04/03/2026,E,F,03/03/1972,y,y,y,y,y,y,n,n,n,n,n,6,severe,303.90,F10.20,n,y,n,sustained remission,complete,"},
    {"05/03/2026 G H 04/04/1973 y y y y y y y y y y y y y n\n\n",
     "6,@,05/03/2026,G,H,04/04/1973,y,y,y,y,y,y,y,y,y,y,y,11,severe,303.90,F10.20,y,y,n,"
     "sustained remission,complete,early remission answered though not asked"},
    {"06/03/2026 I J 05/05/1974 y y y y y n n n n n n n y y\n\n",
     "7,@,06/03/2026,I,J,05/05/1974,y,y,y,y,y,n,n,n,n,n,n,5,moderate,303.90,F10.20,n,y,y,"
     "sustained remission;controlled environment,complete,"},
    {"07/03/2026 K L 06/06/1975 y y n n n n n n n n n y n y\n\n",
     "8,@,07/03/2026,K,L,06/06/1975,y,y,n,n,n,n,n,n,n,n,n,2,mild,305.00,F10.10,y,n,y,"
     "controlled environment,complete,early remission answered though not asked"},
    {"1/2/2026 O\"Br,ien Sm\xc3\xa9th\xff 3/4/1950 Y \x1b n n n n n n n n n x n n\n\n",
     "9,@,1/2/2026,\"O\"\"Br,ien\",Sm\xc3\xa9th\xff,3/4/1950,Y,\\x1b,n,n,n,n,n,n,n,n,n,0,none,,,x,n,n,,complete,"
     "answers neither y nor n;date not a real date;date of birth not a real date"},
    {"08/03/2026 M N 07/07/1976 y n\n",
     "10,@,08/03/2026,M,N,07/07/1976,y,n,-,-,-,-,-,-,-,-,-,1,none,,,-,-,-,,complete,answers not given"},
    // Words a spreadsheet would take for formulas.
    {"-1 =HYPERLINK(\"x\",1) a=b @SUM(1) + n n n n n n n n n n = n n\n\n",
     "11,@,'-1,\"'=HYPERLINK(\"\"x\"\",1)\",a=b,'@SUM(1),'+,n,n,n,n,n,n,n,n,n,n,0,none,,,'=,n,n,,complete,"
     "answers neither y nor n;date not a real date;date of birth not a real date"},
};

TEST(ExportRoundTrip, SessionsOfTheRealProgramComeOutAsTheirRows)
{
    // All sessions share one folder and so append to one record.
    TempDir dir;
    for (const ScreenedSession& session : sessions) {
        screen(dir, session.input);
    }
    // Each report opens with its "FIRST NAME:  " line, so the offsets found must number as many as
    // the sessions.
    const std::vector<std::size_t> offsets = report_offsets(read_file(dir / "etohdsmv.txt"));
    ASSERT_EQ(offsets.size(), std::size(sessions));

    // The rows in session order after the header, each with its offset put in for "@".
    std::string expected = header;
    for (std::size_t i = 0; i < std::size(sessions); ++i) {
        expected += with_offset(sessions[i].csv_row, offsets[i]) + "\n";
    }
    // With no arguments the export reads etohdsmv.txt in its folder, as CSV.
    const ProgramRun csv = export_record(dir);
    EXPECT_EQ(csv.out, expected);
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    // Findings are reported in report order; reports 4, 6 and 8 typed 'y' for an early-remission
    // question their scores of 4, 11 and 2 never asked.
    EXPECT_EQ(csv.err, file + "report 4: early remission was not asked for a score of 4; the 'y' typed for it does not count\n" +
                           file + "report 6: early remission was not asked for a score of 11; the 'y' typed for it does not count\n" +
                           file + "report 8: early remission was not asked for a score of 2; the 'y' typed for it does not count\n" +
                           file + "report 9: 3 answers are neither y nor n\n" +
                           file + "report 9: screening date '1/2/2026' is not a real DD/MM/YYYY date\n" +
                           file + "report 9: date of birth '3/4/1950' is not a real DD/MM/YYYY date\n" +
                           file + "report 10: 12 answers were not given\n" +
                           file + "report 11: 2 answers are neither y nor n\n" +
                           file + "report 11: screening date '-1' is not a real DD/MM/YYYY date\n" +
                           file + "report 11: date of birth '@SUM(1)' is not a real DD/MM/YYYY date\n");
    // Status 1: findings were made, but nothing failed.
    EXPECT_EQ(csv.status, 1);

    // JSON Lines: the same values under the same names, numbers as numbers.
    const ProgramRun jsonl = export_record(dir, "--format=jsonl etohdsmv.txt");
    // The JSON Lines run makes the same findings in the same words.
    EXPECT_EQ(jsonl.status, 1);
    EXPECT_EQ(jsonl.err, csv.err);
    std::istringstream lines(jsonl.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    // Each report is one line of output.
    ASSERT_EQ(rows.size(), std::size(sessions));
    // Report 1 in full, with the same names as the CSV header and numbers unquoted.
    EXPECT_EQ(rows[0], with_offset(
                           R"({"report":1,"offset":@,"date":"13/12/2026","first_name":"Jane","last_name":"Doe",)"
                           R"("date_of_birth":"01/02/1980","c1":"y","c2":"y","c3":"n","c4":"y","c5":"n","c6":"n",)"
                           R"("c7":"n","c8":"n","c9":"n","c10":"n","c11":"n","score":3,"severity":"mild",)"
                           R"("dsm5_code":"305.00","icd10cm_code":"F10.10","s1":"n","s2":"n","s3":"y",)"
                           R"("specifiers":"controlled environment","status":"complete","problems":null})",
                           offsets[0]));
    // From "score" on: for a score of 0 the codes are null rather than empty strings.
    EXPECT_EQ(rows[1].substr(rows[1].find("\"score\"")),
              R"("score":0,"severity":"none","dsm5_code":null,"icd10cm_code":null,"s1":"y","s2":"y",)"
              R"("s3":"y","specifiers":"early remission;sustained remission;controlled environment",)"
              R"("status":"complete","problems":null})");
    // The last key is problems, which here carries the finding for the cut-short session.
    EXPECT_NE(rows[9].find(R"("status":"complete","problems":"answers not given"})"), std::string::npos);
    // Valid UTF-8 passes as it is; a byte that is not becomes U+FFFD.
    EXPECT_NE(rows[8].find("\"first_name\":\"O\\\"Br,ien\",\"last_name\":\"Sm\xc3\xa9th\xef\xbf\xbd\""),
              std::string::npos)
        << rows[8];
    // c1 keeps the typed "Y", and c2 the text \x1b, its backslash escaped for JSON.
    EXPECT_NE(rows[8].find(R"("c1":"Y","c2":"\\x1b","c3":"n")"), std::string::npos) << rows[8];
    // Answers never given come out as "-".
    EXPECT_NE(rows[9].find(R"("c3":"-")"), std::string::npos);
    // The spreadsheet-like words appear as typed, with none of the CSV's leading apostrophes.
    EXPECT_NE(rows[10].find(R"j("date":"-1","first_name":"=HYPERLINK(\"x\",1)","last_name":"a=b",)j"
                            R"j("date_of_birth":"@SUM(1)","c1":"+","c2":"n")j"),
              std::string::npos)
        << rows[10];
    // The specifier answer "=" likewise has no apostrophe.
    EXPECT_NE(rows[10].find(R"("s1":"=","s2":"n")"), std::string::npos) << rows[10];
}

// Records put together from whole blocks of the golden sessions, and broken.
struct Blocks {
    // Each report's first block and second block; the second block begins at the blank line before
    // "ADDITIONAL", so first plus second gives the report back byte for byte.
    std::string typical_1, typical_2, all_no_1, all_no_2;
};

Blocks golden_blocks()
{
    // Each golden record holds one report.
    const std::string typical = golden("typical.record");
    const std::string all_no = golden("all_no.record");
    // t and a are where each report's second block begins, at its "\n\nADDITIONAL" line.
    const std::size_t t = typical.find("\n\nADDITIONAL");
    const std::size_t a = all_no.find("\n\nADDITIONAL");
    return {typical.substr(0, t), typical.substr(t), all_no.substr(0, a), all_no.substr(a)};
}

// The same two reports as written before the credit named the client.
Blocks earlier_blocks()
{
    // One file holding two reports, the typical one and then the all-no one.
    const std::string record = golden("earlier_credit.record");
    // The end of the typical report's first block.
    const std::size_t t = record.find("\n\nADDITIONAL");
    // The all-no report begins at the next "FIRST NAME:" after that.
    const std::size_t a1 = record.find("FIRST NAME:", t);
    // The end of the all-no report's first block.
    const std::size_t a = record.find("\n\nADDITIONAL", a1);
    // The four pieces run on from one another with no gap, so together they are the whole file.
    return {record.substr(0, t), record.substr(t, a1 - t), record.substr(a1, a - a1), record.substr(a)};
}

// The typical row from date through the ICD-10-CM code, ending in a comma so each case can append
// its specifier columns.
const std::string typical_row = "13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,";
// The all-no row to the same column: score 0, severity none and both codes empty.
const std::string all_no_row = "01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,";

// A damaged record with the rows it must give (without the header), the error lines and the exit
// status.
struct DamageCase {
    const char* name;
    std::string record;
    std::string rows;  // without the header
    std::string errors;
    int status;
};

std::vector<DamageCase> damage_cases()
{
    // Blocks of the current records, and of the records written before the second block named its
    // client.
    const Blocks b = golden_blocks();
    const Blocks e = earlier_blocks();
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    // The typical report whole, first block then second.
    const std::string typical = b.typical_1 + b.typical_2;
    const std::string torn = b.typical_1.substr(0, 1757);  // ends at "       Answer: "
    // One past the torn fragment's last byte when the fragment follows the whole typical report:
    // the next report's offset.
    const std::size_t after_torn = typical.size() + torn.size();
    // The length of the typical first block, and so the offset of whatever follows it directly.
    const std::size_t t1 = b.typical_1.size();
    // Copies the typical report and overwrites the 12 characters "score is:  3" with the given
    // score: "2" keeps the length, "03" makes the first block one byte longer.
    const auto with_score = [&](const std::string& score) {
        std::string edited = typical;
        return edited.replace(edited.find("score is:  3"), 12, "score is:  " + score);
    };
    const std::string edited = with_score("2");
    // Byte ranges are inclusive: "hello,\nworld\n" is 13 bytes, so bytes 0-12; for the leading
    // zero the first block ends one byte later, at t1, and the second runs from t1+1 to
    // typical.size().
    return {
        {"an empty file", "", "", "", 0},
        {"a file that is not a record", "hello,\nworld\n", "", file + "bytes 0-12 are not a report; skipped\n", 1},
        {"a torn fragment between two reports", typical + torn + b.all_no_1 + b.all_no_2,
         "1,0," + typical_row + "n,n,y,controlled environment,complete,\n" + "2," + std::to_string(after_torn) + "," +
             all_no_row + "y,y,y,early remission;sustained remission;controlled environment,complete,\n",
         file + "bytes " + std::to_string(typical.size()) + "-" + std::to_string(after_torn - 1) +
             " are not a report; skipped\n",
         1},
        {"a fragment at the end", typical + torn, "1,0," + typical_row + "n,n,y,controlled environment,complete,\n",
         file + "bytes " + std::to_string(typical.size()) + "-" + std::to_string(after_torn - 1) +
             " are not a report; skipped\n",
         1},
        // The second block names its client: pairing needs no order.
        {"a second block missing", b.typical_1 + b.all_no_1 + b.all_no_2,
         "1,0," + typical_row + ",,,,no specifier block,\n" + "2," + std::to_string(t1) + "," + all_no_row +
             "y,y,y,early remission;sustained remission;controlled environment,complete,\n",
         file + "report 1: no specifier block\n", 1},
        {"the same client screened twice at once", b.typical_1 + b.typical_1 + b.typical_2 + b.typical_2,
         "1,0," + typical_row + "n,n,y,controlled environment,complete,\n" + "2," + std::to_string(t1) + "," +
             typical_row + "n,n,y,controlled environment,complete,\n",
         "", 0},
        // Records written before that: pairing by order, uncertain where runs overlapped.
        {"a second block missing, earlier credit", e.typical_1 + e.all_no_1 + e.all_no_2,
         "1,0," + typical_row + ",,,,no specifier block,\n" + "2," + std::to_string(t1) + "," + all_no_row +
             ",,,,specifiers uncertain,\n",
         file + "report 1: no specifier block\n" + file + "report 2: specifiers uncertain\n", 1},
        {"two sessions interleaved, earlier credit", e.typical_1 + e.typical_1 + e.typical_2 + e.typical_2,
         "1,0," + typical_row + ",,,,no specifier block,\n" + "2," + std::to_string(t1) + "," + typical_row +
             ",,,,specifiers uncertain,\n",
         file + "report 1: no specifier block\n" + file + "report 2: specifiers uncertain\n" + file + "bytes " +
             std::to_string(2 * t1 + e.typical_2.size()) + "-" + std::to_string(2 * t1 + 2 * e.typical_2.size() - 1) +
             " are a second block without its first; skipped\n",
         1},
        // The early-remission question is in the second block only for a score of 0.
        {"a second block that does not fit its score", b.typical_1 + b.all_no_2,
         "1,0," + typical_row + ",,,,no specifier block,\n",
         file + "report 1: no specifier block\n" + file + "bytes " + std::to_string(t1) + "-" + std::to_string(t1 + b.all_no_2.size() - 1) +
             " are a second block without its first; skipped\n",
         1},
        // The credit's digest is of the first block as written: an edited
        // first block is no longer the one its second block names.
        {"a hand-edited score", edited,
         "1,0,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,2,mild,305.00,F10.10,,,,,"
         "no specifier block,score differs from answers\n",
         file + "report 1: score 2 but 3 criteria answered y\n" + file + "report 1: no specifier block\n" + file +
             "bytes " + std::to_string(t1) + "-" + std::to_string(typical.size() - 1) +
             " are a second block without its first; skipped\n",
         1},
        // A first block must be what the writer writes for its answers and
        // score: anything else is no report.
        {"a score written with a leading zero", with_score("03"), "",
         file + "bytes 0-" + std::to_string(t1) + " are not a report; skipped\n" + file + "bytes " +
             std::to_string(t1 + 1) + "-" + std::to_string(typical.size()) +
             " are a second block without its first; skipped\n",
         1},
        {"a score changed without its band", with_score("4"), "",
         file + "bytes 0-" + std::to_string(t1 - 1) + " are not a report; skipped\n" + file + "bytes " +
             std::to_string(t1) + "-" + std::to_string(typical.size() - 1) +
             " are a second block without its first; skipped\n",
         1},
    };
}

TEST(ExportDamage, EveryByteIsAccountedForAndTheStatusSaysSo)
{
    // Each case writes its record as etohdsmv.txt in a fresh folder and makes a default CSV
    // export.
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", c.record);
        const ProgramRun r = export_record(dir);
        // The header always comes first, so the empty file gives the header alone with status 0.
        EXPECT_EQ(r.out, header + c.rows);
        EXPECT_EQ(r.err, c.errors);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ExportInterface, StandardInputUsageErrorsAndUnreadableFiles)
{
    TempDir dir;
    // record.txt holds the typical report.
    write_file(dir / "record.txt", golden("typical.record"));
    struct Case {
        std::string args;
        std::string out;
        std::string err;
        int status;
    };
    // The typical report's row, as every successful case prints it.
    const std::string row =
        "1,0," + typical_row + "n,n,y,controlled environment,complete,\n";
    // Arguments (shell redirections included), expected output, errors and status: usage errors
    // end with the "Try" line and status 2, file errors give just their line; "--form" is taken as
    // "--format", and "- 0>>record.txt" opens standard input for appending only, so reading it
    // fails after the header is out.
    const Case cases[] = {
        {"- < record.txt", header + row, "", 0},
        {"record.txt", header + row, "", 0},
        {"--format=xml", "", "aud-screen-export: unknown format 'xml' (csv, jsonl or fhir)\n"
                             "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--frobnicate", "", "aud-screen-export: unrecognized option '--frobnicate'\n"
                             "Try 'aud-screen-export --help' for more information.\n", 2},
        // Option errors in getopt_long's own words, never a raw byte.
        {"-o", "", "aud-screen-export: option requires an argument -- 'o'\n"
                   "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--output", "", "aud-screen-export: option '--output' requires an argument\n"
                         "Try 'aud-screen-export --help' for more information.\n", 2},
        {"-f", "", "aud-screen-export: option requires an argument -- 'f'\n"
                   "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--form", "", "aud-screen-export: option '--format' requires an argument\n"
                       "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--help=x", "", "aud-screen-export: option '--help' doesn't allow an argument\n"
                         "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--version=1", "", "aud-screen-export: option '--version' doesn't allow an argument\n"
                            "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--fhir-questionnaire=x", "", "aud-screen-export: option '--fhir-questionnaire' doesn't allow an argument\n"
                                       "Try 'aud-screen-export --help' for more information.\n", 2},
        {"-x", "", "aud-screen-export: invalid option -- 'x'\n"
                   "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--f", "", "aud-screen-export: option '--f' is ambiguous; possibilities: '--format' '--fhir-questionnaire' '--fhir-base'\n"
                    "Try 'aud-screen-export --help' for more information.\n", 2},
        {"- -", "", "aud-screen-export: - (standard input) may be given only once\n"
                    "Try 'aud-screen-export --help' for more information.\n", 2},
        {"record.txt missing.txt", "", "aud-screen-export: missing.txt: No such file or directory\n", 2},
        {"record.txt ./record.txt", "", "aud-screen-export: ./record.txt: the same file as record.txt, given before; "
                                        "each record may be read once\n", 2},
        {"--verify record.txt record.txt", "", "aud-screen-export: --verify checks one FILE against its seal\n"
                                               "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--fhir-questionnaire record.txt", "", "aud-screen-export: --fhir-questionnaire reads no FILE\n"
                                                "Try 'aud-screen-export --help' for more information.\n", 2},
        {"missing.txt", "", "aud-screen-export: missing.txt: No such file or directory\n", 2},
        {".", "", "aud-screen-export: .: Is a directory\n", 2},
        {"", "", "aud-screen-export: etohdsmv.txt: No such file or directory\n", 2},
        {"-o ''", "", "aud-screen-export: the output file name is empty\n"
                      "Try 'aud-screen-export --help' for more information.\n", 2},
        // A read error: what was read is written, and the status says the rest was not.
        {"- 0>>record.txt", header, "aud-screen-export: standard input: Bad file descriptor\n", 2},
    };
    // Every case runs in the same folder, since none changes record.txt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each row passes the arguments as they are to the shell that runs the export.
        const ProgramRun r = export_record(dir, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    const ProgramRun version = export_record(dir, "--version");
    EXPECT_EQ(version.status, 0);
    // Only the first line of the version text is checked.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "aud-screen-export (aud-screen) 1.0.0");
    const ProgramRun help = export_record(dir, "--help");
    EXPECT_EQ(help.status, 0);
    // rfind at position 0 checks that the help text begins with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: aud-screen-export [--format=csv|jsonl|fhir] [--fhir-base=URL] [--output=OUTPUT] [FILE]...\n", 0),
              0u);
}

namespace fs = std::filesystem;

// The names in a folder, sorted: a replacement left behind shows here.
std::vector<std::string> names_in(const fs::path& folder)
{
    // Every name in the folder, hidden ones included, so a replacement starting with "." is
    // listed.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted, so comparisons with fixed lists do not hang on the order the folder gives its names.
    std::sort(names.begin(), names.end());
    return names;
}

// Whole reports, the typical and the all-no one by turns, to at least `size` bytes.
std::string record_of_at_least(std::size_t size)
{
    // The two whole reports one after the other.
    const std::string pair = golden("typical.record") + golden("all_no.record");
    std::string record;
    // Whole pairs are added until `size` is reached, so the record may run past it but never ends
    // inside a report; a pair of 5,000 bytes and a size of 10,001 would give three pairs, and a
    // size of 0 gives an empty record.
    while (record.size() < size) {
        record += pair;
    }
    return record;
}

// The output expected when the typical report is exported alone, header included.
const std::string typical_csv = header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n";
// Owner read and write (0600): the mode of each new output file.
const fs::perms private_mode = fs::perms::owner_read | fs::perms::owner_write;
// 0640: group read added, a mode the program does not give a new file, so it shows whether the old
// mode survives.
const fs::perms shared_mode = private_mode | fs::perms::group_read;

TEST(ExportOutputFile, ANewFileIsWrittenWholeAndPrivateWhateverTheUmask)
{
    // Under 022 an ordinary create with mode 0666 would give 0644; the 0600 check must hold for
    // both masks.
    for (const mode_t mask : {022, 077}) {
        for (const std::string option : {"-o out.csv", "--output=out.csv"}) {
            SCOPED_TRACE(std::to_string(mask) + " " + option);
            TempDir dir;
            write_file(dir / "etohdsmv.txt", golden("typical.record"));
            // Standard output to out.txt and the umask set, with no file-size limit or
            // environment.
            const ProgramRun r = export_record(dir, option, "> out.txt", {.file_size = {}, .umask = mask, .environment = {}});
            EXPECT_EQ(r.status, 0);
            // Given -o, the program writes nothing to standard output.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
            EXPECT_EQ(fs::status(dir / "out.csv").permissions(), private_mode);
            // The listing must match exactly: a leftover ".out.csv." replacement would show up
            // here.
            EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"err.txt", "etohdsmv.txt", "out.csv", "out.txt"}));
        }
    }
}

TEST(ExportOutputFile, AnExistingFileIsReplacedAndKeepsItsMode)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    write_file(dir / "out.csv", "old contents\n");
    // The existing output is made 0640 before the run.
    fs::permissions(dir / "out.csv", shared_mode);
    const ProgramRun r = export_record(dir, "-o out.csv");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
    // Replacing the file keeps its 0640 mode.
    EXPECT_EQ(fs::status(dir / "out.csv").permissions(), shared_mode);
}

TEST(ExportOutputFile, ARunWithSomethingSkippedStillWritesTheFile)
{
    TempDir dir;
    // Four stray bytes after the report.
    write_file(dir / "etohdsmv.txt", golden("typical.record") + "junk");
    const ProgramRun r = export_record(dir, "-o out.csv");
    // Status 1 marks skipped bytes, not a failed export.
    EXPECT_EQ(r.status, 1);
    // The junk starts where the report ends, so it spans bytes size to size+3.
    const std::size_t junk = golden("typical.record").size();
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: bytes " + std::to_string(junk) + "-" +
                         std::to_string(junk + 3) + " are not a report; skipped\n");
    // The output file still gets the good row despite the skip.
    EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
}

// Whatever fails, the file holds what it held, with its mode, and nothing
// else is left in its folder.
TEST(ExportOutputFile, AFailureLeavesTheFileAsItWasAndNoReplacementBehind)
{
    // 2,097,152 bytes of whole reports, so the 16384-byte file-size limit is hit while the output
    // is still being written.
    const std::string record = record_of_at_least(2 << 20);
    // Each case: a label, the arguments, the run's limits, and its one error line.
    const struct {
        const char* what;
        std::string args;
        Limits limits;
        std::string err;
    } cases[] = {
        {"a file-size limit reached part way", "-o out.csv", {.file_size = 16384, .umask = {}, .environment = {}},
         "aud-screen-export: cannot write out.csv: File too large\n"},
        {"a record that cannot be read to its end", "-o out.csv - 0>>etohdsmv.txt", {},
         "aud-screen-export: standard input: Bad file descriptor\n"},
        {"a record that cannot be opened", "-o out.csv missing.txt", {},
         "aud-screen-export: missing.txt: No such file or directory\n"},
        {"the record itself", "-o ./etohdsmv.txt", {},
         "aud-screen-export: cannot write ./etohdsmv.txt: it is the record being read\n"},
        {"the record itself, as standard input", "--output=etohdsmv.txt - < etohdsmv.txt", {},
         "aud-screen-export: cannot write etohdsmv.txt: it is the record being read\n"},
        {"a folder", "-o .", {}, "aud-screen-export: cannot write .: Is a directory\n"},
        {"a folder that is not there", "-o missing/out.csv", {},
         "aud-screen-export: cannot write missing/out.csv: No such file or directory\n"},
        {"a pipe", "-o pipe", {}, "aud-screen-export: cannot write pipe: not a regular file\n"},
        // A device of the test's own: were the refusal to regress, a
        // system device would lose its place to a file.
        {"a device", "-o device", {}, "aud-screen-export: cannot write device: not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs in its own folder from the same starting files.
        TempDir dir;
        // The pipe exists in every case, so one listing fits all of them.
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        // If no device can be made here, only the case that writes to it is dropped.
        if (!aud::test::own_null_device(dir, "device")) {
            if (c.args == "-o device") {
                std::cout << "no device could be made here (mknod needs root): the device row is skipped\n";
                continue;
            }
            // A plain empty file named "device" keeps the listing the same for the remaining
            // cases.
            write_file(dir / "device", "");  // listed alike
        }
        write_file(dir / "etohdsmv.txt", record);
        write_file(dir / "out.csv", "old contents\n");
        // The old output's 0640 mode is what every failure must leave.
        fs::permissions(dir / "out.csv", shared_mode);
        const ProgramRun r = export_record(dir, c.args, "> out.txt", c.limits);
        // Every case is a failure and gives status 2.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        // No failure puts its output on standard output instead.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir / "out.csv"), "old contents\n");
        EXPECT_EQ(fs::status(dir / "out.csv").permissions(), shared_mode);
        // The record is left unchanged, even where it is named as the output.
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), record);
        // These six names, no more: no replacement is left after any failure.
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"device", "err.txt", "etohdsmv.txt", "out.csv", "out.txt", "pipe"}));
    }
}

// A write that writes nothing and reports no error is still a failure, and
// says why (the fault shim gives it).
TEST(ExportOutputFile, AWriteThatWritesNothingFailsAndSaysWhy)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    write_file(dir / "out.csv", "old contents\n");
    // The preloaded fault library, told by AUD_FAULT_WRITE_ZERO=1 to make writes return zero, runs
    // inside the program; the sanitizer's link-order check is turned off so the preload does not
    // stop it.
    const ProgramRun r = run_shell_in(dir, "LD_PRELOAD='" AUD_IO_FAULTS "' ASAN_OPTIONS=verify_asan_link_order=0 "
                                           "AUD_FAULT_WRITE_ZERO=1 '" AUD_SCREEN_EXPORT_BINARY "' -o out.csv");
    // A zero-byte write carries no errno, so the program must supply one itself: Input/output
    // error.
    EXPECT_EQ(r.err, "aud-screen-export: cannot write out.csv: Input/output error\n");
    EXPECT_EQ(r.status, 2);
    // The old output survives and no replacement remains in the folder.
    EXPECT_EQ(read_file(dir / "out.csv"), "old contents\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"err.txt", "etohdsmv.txt", "out.csv", "out.txt"}));
}

// The replacement is on disk before it takes the name, and the name is on
// disk before the run ends: what strace sees the program do.
TEST(ExportOutputFile, TheReplacementIsSyncedBeforeTheRenameAndTheFolderAfterIt)
{
    // Without strace the test skips rather than fails.
    if (!aud::test::installed("strace")) {
        GTEST_SKIP() << "strace is not installed (Debian package strace): the syncs were not traced";
    }
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    // Only opens, syncs, renames and closes are traced, into trace.txt, with no signal lines; leak
    // checking is off because LeakSanitizer does not run under ptrace.
    const ProgramRun r = run_shell_in(dir, "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.txt "
                                           "-e trace=openat,fsync,fdatasync,rename,renameat,renameat2,close "
                                           "-e signal=none '" AUD_SCREEN_EXPORT_BINARY "' -o out.csv");
    // A failed run's trace would not show the success path.
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> calls;
    // "none" is no real descriptor, so no call matches until the right open has been seen.
    std::string temporary_fd = "none";
    std::string folder_fd = "none";
    // Each successful call as its name, argument text, first argument and result.
    for (const auto& [name, args, first_arg, result] : aud::test::succeeded_calls(read_file(dir / "trace.txt"))) {
        // The hidden ".out.csv." name in the current folder marks the replacement's open.
        if (name == "openat" && args.find("\"./.out.csv.") != std::string::npos) {
            temporary_fd = result;
            calls.push_back("open replacement");
        } else if (name == "openat" && args.find("\".\"") != std::string::npos) {
            folder_fd = result;
            calls.push_back("open folder");
        } else if (name.starts_with("rename") && args.find("\"out.csv\"") != std::string::npos) {
            calls.push_back("rename");
        } else if ((name == "fsync" || name == "fdatasync") && first_arg == temporary_fd) {
            calls.push_back("sync replacement");
        } else if ((name == "fsync" || name == "fdatasync") && first_arg == folder_fd) {
            calls.push_back("sync folder");
        } else if (name == "close" && (first_arg == temporary_fd || first_arg == folder_fd)) {
            calls.push_back(first_arg == temporary_fd ? "close replacement" : "close folder");
            (first_arg == temporary_fd ? temporary_fd : folder_fd) = "none";
        }
    }
    // The replacement's data reaches disk before the rename makes it the file, and the folder is
    // synced after it; a rename before the sync could leave out.csv naming data not yet written.
    const std::vector<std::string> expected = {"open replacement", "sync replacement", "close replacement", "rename",
                                               "open folder",      "sync folder",      "close folder"};
    // The whole trace is printed when the calls differ.
    EXPECT_EQ(calls, expected) << read_file(dir / "trace.txt");
    EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
}

// Through a link, the file it names is written, in its own folder; a name
// as long as the file system allows works.
TEST(ExportOutputFile, ALinkIsWrittenThroughAndTheLongestNameWorks)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    fs::create_directory(dir / "exports");
    write_file(dir / "exports" / "latest.csv", "old contents\n");
    // A relative link out.csv pointing into exports/; writing through it must replace
    // exports/latest.csv.
    fs::create_symlink("exports/latest.csv", dir / "out.csv");
    // The longest single name this file system accepts here, made of 'n'.
    const std::string long_name(static_cast<std::size_t>(pathconf(dir.path().c_str(), _PC_NAME_MAX)), 'n');
    for (const std::string& args : {std::string("-o out.csv"), "-o " + long_name}) {
        // The first 20 characters are enough to tell the two cases apart.
        SCOPED_TRACE(args.substr(0, 20));
        const ProgramRun r = export_record(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    // The link itself is kept.
    EXPECT_TRUE(fs::is_symlink(dir / "out.csv"));
    EXPECT_EQ(read_file(dir / "exports" / "latest.csv"), typical_csv);
    EXPECT_EQ(read_file(dir / long_name), typical_csv);
    // The replacement was made and renamed in exports/, leaving nothing else there.
    EXPECT_EQ(names_in(dir / "exports"), std::vector<std::string>{"latest.csv"});
    // The long name sorts between "exports" and "out.csv", since 'e' < 'n' < 'o'.
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"err.txt", "etohdsmv.txt", "exports", long_name, "out.csv", "out.txt"}));
}

TEST(ExportOutputFile, ATerminatingSignalLeavesNoReplacementBehind)
{
    TempDir dir;
    // The program's standard input is a pipe the test holds and never writes, so the program waits
    // for its record.
    const aud::test::FedRun run = aud::test::start_fed(dir.path(), AUD_SCREEN_EXPORT_BINARY, {"-o", "out.csv", "-"});
    // A pid of 0 or less means the program did not start.
    ASSERT_GT(run.pid, 0);
    // The replacement is made before the record is read, which here waits.
    for (int i = 0; i < 1000 && names_in(dir.path()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::string> during = names_in(dir.path());
    // One name only: the replacement, before out.csv exists.
    ASSERT_EQ(during.size(), 1u);
    // rfind at 0 tests that the name begins ".out.csv.".
    EXPECT_EQ(during[0].rfind(".out.csv.", 0), 0u) << during[0];
    kill(run.pid, SIGTERM);
    int raw = 0;
    // Waits for the killed program before its input pipe is closed.
    waitpid(run.pid, &raw, 0);
    close(run.feed);
    // The program ends by SIGTERM, not by a normal exit.
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
    // The folder is empty: the replacement is removed and no out.csv is made.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(ExportOutputErrors, AFullDeviceFailsWithStatusTwo)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    // `device` names the test's own device, on which every write fails for lack of space.
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    // The whole export of one report is one final write.
    for (const std::string args : {"", "--format=jsonl", "--help", "--version"}) {
        SCOPED_TRACE(args);
        // Standard output goes to the full device, its name quoted for the shell.
        const ProgramRun r = export_record(dir, args, "> '" + device + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "aud-screen-export: cannot write to standard output: No space left on device\n");
    }
}

// The first write that fails ends the run: the record, fed through a pipe,
// is read no further.
TEST(ExportOutputErrors, AFullDeviceEndsTheRunLongBeforeTheRecordIsRead)
{
    // 8 << 20 is 8,388,608 bytes, far more than any pipe holds, so the feed blocks unless the
    // program keeps reading.
    const std::string record = record_of_at_least(8 << 20);
    for (const char* format : {"--format=csv", "--format=jsonl"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string err = (dir / "err.txt").string();
        AUD_OWN_DEVICE(device, own_full_device, dir, "full");
        // Standard input is a pipe from the test, standard output the full device and standard
        // error err.txt.
        const aud::test::FedRun run =
            aud::test::start_fed(dir.path(), AUD_SCREEN_EXPORT_BINARY, {format, "-"}, device, err);
        ASSERT_GT(run.pid, 0);
        // SIGPIPE is ignored while feeding, so once the program exits a write returns an error
        // instead of killing the test; the old handler is restored after.
        const auto saved = std::signal(SIGPIPE, SIG_IGN);
        std::size_t fed = 0;
        while (fed < record.size()) {
            // At most 65,536 (1 << 16) bytes per write; a write of 0 or -1 ends the feed.
            const ssize_t n = write(run.feed, record.data() + fed, std::min<std::size_t>(1 << 16, record.size() - fed));
            if (n <= 0) {
                break;
            }
            fed += static_cast<std::size_t>(n);
        }
        close(run.feed);
        std::signal(SIGPIPE, saved);
        int raw = 0;
        waitpid(run.pid, &raw, 0);
        // The program exits normally with status 2 rather than dying by a signal.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
        EXPECT_EQ(read_file(err), "aud-screen-export: cannot write to standard output: No space left on device\n");
        // Less than a quarter, about 2 MiB, fed: the program stopped reading after its first
        // failed write.
        EXPECT_LT(fed, record.size() / 4);
    }
}

// A reader that goes away: with SIGPIPE at its default the program ends by
// it, silently, as other tools do; with SIGPIPE ignored the write fails and
// says so.
TEST(ExportOutputErrors, AClosedPipeEndsTheRun)
{
    TempDir dir;
    // 4 << 20 is 4,194,304 bytes, so the output goes far past head's 100 bytes and the program is
    // still writing after head has gone.
    write_file(dir / "etohdsmv.txt", record_of_at_least(4 << 20));
    // The braces group the program with `echo $?`, so the status written is the program's own, not
    // head's; each case opens the group and this string closes it.
    const std::string program =
        aud::test::on_test_day(AUD_SCREEN_EXPORT_BINARY) + " etohdsmv.txt 2> err.txt; echo $? > status; }";
    // 141 is 128 plus SIGPIPE's number 13, the shell's status for death by that signal; under trap
    // '' PIPE the program inherits SIGPIPE ignored, so its write fails and it exits 2.
    const struct {
        const char* what;
        std::string script;
        std::string status;
        std::string err;
    } cases[] = {
        {"SIGPIPE at its default", "{ " + program, "141\n", ""},
        {"SIGPIPE ignored", "{ trap '' PIPE; " + program, "2\n",
         "aud-screen-export: cannot write to standard output: Broken pipe\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // head reads 100 bytes and exits, closing the reading end of the pipe.
        aud::test::run_shell(dir.path(), c.script + " | head -c 100 > head.txt");
        // The status file holds what the echo wrote.
        EXPECT_EQ(read_file(dir / "status"), c.status);
        EXPECT_EQ(read_file(dir / "err.txt"), c.err);
    }
}

// The CSV rows with their offsets given as "@".
std::string without_offsets(const std::string& csv)
{
    // Takes the CSV line by line; a last line without a newline still gets one.
    std::istringstream lines(csv);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(',');
        const std::size_t second = line.find(',', first + 1);
        // The header, starting "report,", is kept whole; in a row the second field becomes "@", so
        // "1,2048,13/12/2026,..." becomes "1,@,13/12/2026,...".
        out += line.rfind("report,", 0) == 0 ? line : line.substr(0, first + 1) + "@" + line.substr(second);
        out += "\n";
    }
    return out;
}

TEST(ExportLineEnds, CrLfRecordsGiveTheSameRowsAtTheirOwnOffsets)
{
    // Five reports: the earlier-credit record holds two, so the report with nothing read is report
    // 5.
    const std::string lf = golden("typical.record") + golden("earlier_credit.record") + golden("all_no.record") +
                           golden("nothing_read.record");
    TempDir dir;
    write_file(dir / "lf.txt", lf);
    // The same record with CR LF line ends.
    write_file(dir / "crlf.txt", with_crlf(lf));
    const ProgramRun from_lf = export_record(dir, "lf.txt");
    const ProgramRun from_crlf = export_record(dir, "crlf.txt");
    // The report with nothing read gives findings, so status 1.
    EXPECT_EQ(from_lf.status, 1);  // the report with nothing read
    EXPECT_EQ(from_crlf.status, from_lf.status);
    // Apart from offsets the rows match, since every line end before a report adds one byte to its
    // offset in the CR LF file.
    EXPECT_EQ(without_offsets(from_crlf.out), without_offsets(from_lf.out));
    // The report with nothing read.
    const auto lines_of = [](const std::string& file) {
        // The three findings for report 5, with the file's own name in each line.
        const std::string report_5 = "aud-screen-export: " + file + ": report 5: ";
        return report_5 + "14 answers were not given\n" + report_5 +
               "screening date '' is not a real DD/MM/YYYY date\n" + report_5 +
               "date of birth '' is not a real DD/MM/YYYY date\n";
    };
    EXPECT_EQ(from_lf.err, lines_of("lf.txt"));
    EXPECT_EQ(from_crlf.err, lines_of("crlf.txt"));
    std::string offsets;
    // Where the reports begin in the CR LF bytes, each followed by a comma.
    for (const std::size_t offset : report_offsets(with_crlf(lf))) {
        offsets += std::to_string(offset) + ",";
    }
    std::string exported;
    std::istringstream lines(from_crlf.out);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // From just past the first comma through the second comma: for "5,1234,..." the length is
        // second minus first, so "1234," is taken.
        exported += line.substr(line.find(',') + 1, line.find(',', line.find(',') + 1) - line.find(',')) ;
    }
    // Each exported offset is the report's place in the CR LF file.
    EXPECT_EQ(exported, offsets);

    // One line of a block in the other form: that block is skipped.
    std::string mixed = golden("typical.record");
    // Only the line end before " 3." becomes CR LF, leaving the rest of the block LF.
    mixed.replace(mixed.find("\n 3."), 1, "\r\n");
    write_file(dir / "mixed.txt", mixed);
    const ProgramRun from_mixed = export_record(dir, "mixed.txt");
    // The block with mixed line ends is no report, so only the header comes out.
    EXPECT_EQ(from_mixed.out, header);
    EXPECT_EQ(from_mixed.status, 1);
    // The skip starts at byte 0, where the mixed block begins.
    EXPECT_EQ(from_mixed.err.find("aud-screen-export: mixed.txt: bytes 0-"), 0u) << from_mixed.err;
}

TEST(ExportEarlierRecords, ARecordWrittenBeforeTheCreditNamedTheClientExportsAsItAlwaysDid)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("earlier_credit.record"));
    const ProgramRun r = export_record(dir);
    // The first "FIRST NAME:" is at 0, so searching from 1 finds the second report's.
    const std::size_t second_report = golden("earlier_credit.record").find("FIRST NAME:", 1);
    // Both reports pair fully, as in current records.
    EXPECT_EQ(r.out, header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n" + "2," +
                         std::to_string(second_report) + "," + all_no_row +
                         "y,y,y,early remission;sustained remission;controlled environment,complete,\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ExportRoundTrip, AClientWithAVeryLongNameIsExported)
{
    TempDir dir;
    // A 300,000-byte first name.
    const std::string name(300000, 'N');
    const ProgramRun run = screen(dir, "13/12/2026 " + name + " Doe 01/02/1980 y y n y n n n n n n n n n y\n\n");
    // The real program must take the long name before anything is exported.
    ASSERT_EQ(run.status, 0);
    const ProgramRun r = export_record(dir);
    // The name appears whole and unquoted: it holds no comma or quote.
    EXPECT_EQ(r.out, header + "1,0,13/12/2026," + name +
                         ",Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,n,y,controlled environment,"
                         "complete,\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A run of the real program whose answers are given step by step over a pipe.
class PipedRun {
public:
    // record_ is the record each block is awaited in.
    explicit PipedRun(const TempDir& dir) : record_(dir / "etohdsmv.txt")
    {
        // exec makes the shell become the program, so pclose gives the program's own status;
        // console output is appended, so several runs can share console.txt.
        const std::string command =
            "cd '" + dir.path().string() + "' && exec " + aud::test::on_test_day(AUD_SCREEN_BINARY) + " >> console.txt";
        // Opened for writing: what the test writes becomes the program's standard input.
        pipe_ = popen(command.c_str(), "w");
    }
    // A run not finished by the test is finished here.
    ~PipedRun() { finish(); }
    // Not copyable: two copies would pclose the same stream.
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;

    // Gives `answers` and waits until the run has appended its next block.
    void block(const std::string& answers)
    {
        // A missing record counts as empty: the run creates it before it
        // appends the block.
        const auto before = std::max(size(), 0LL);
        // Flushed at once, so the answers reach the program now rather than waiting in the buffer.
        std::fputs(answers.c_str(), pipe_);
        std::fflush(pipe_);
        // Polls every 2 ms for up to 20 seconds.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (size() <= before && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The ASSERT returns only from block; the calling test goes on.
        ASSERT_GT(size(), before) << "the run appended no block";
    }
    // A second call finds pipe_ null and returns the saved status.
    int finish()
    {
        if (pipe_ == nullptr) {
            return status_;
        }
        // One more line end, then pclose closes the program's input and waits for it.
        std::fputs("\n", pipe_);
        const int raw = pclose(pipe_);
        pipe_ = nullptr;
        // -1 when the program did not exit normally.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }

private:
    // -1 while the record does not exist yet, which block counts as 0.
    long long size() const
    {
        struct stat st {};
        return stat(record_.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

    std::filesystem::path record_;
    FILE* pipe_ = nullptr;
    int status_ = -1;
};

// One client's input in three parts, each ending in a line end, and its expected row.
struct Client {
    std::string words;         // date, first name, last name, date of birth
    std::string criteria;      // the eleven answers
    std::string specifiers;    // the three answers
    std::string row;           // "@" for the report number and offset
};

// Real dates, and specifier answers that tell each client's apart (early
// remission answered only where it is asked).
const Client clients[] = {
    {"01/03/2026 A0 B0 01/01/1970\n", "y y y y n n n n n n n\n", "n y y\n",
     "@,01/03/2026,A0,B0,01/01/1970,y,y,y,y,n,n,n,n,n,n,n,4,moderate,303.90,F10.20,n,y,y,"
     "sustained remission;controlled environment,complete,"},
    {"02/03/2026 A1 B1 01/01/1971\n", "y y n n n n n n n n n\n", "n y n\n",
     "@,02/03/2026,A1,B1,01/01/1971,y,y,n,n,n,n,n,n,n,n,n,2,mild,305.00,F10.10,n,y,n,sustained remission,complete,"},
    {"03/03/2026 A2 B2 01/01/1972\n", "n n n n n n n n n n n\n", "n n y\n",
     "@,03/03/2026,A2,B2,01/01/1972,n,n,n,n,n,n,n,n,n,n,n,0,none,,,n,n,y,controlled environment,complete,"},
    {"04/03/2026 A3 B3 01/01/1973\n", "y y y y y y y n n n n\n", "n n n\n",
     "@,04/03/2026,A3,B3,01/01/1973,y,y,y,y,y,y,y,n,n,n,n,7,severe,303.90,F10.20,n,n,n,,complete,"},
    {"01/03/2026 A4 B4 01/01/1974\n", "n n n n n n n n n n n\n", "y y n\n",
     "@,01/03/2026,A4,B4,01/01/1974,n,n,n,n,n,n,n,n,n,n,n,0,none,,,y,y,n,early remission;sustained remission,complete,"},
};

// Each client's row, numbered in the order their first blocks were written.
std::string rows_in_order(const std::vector<std::size_t>& first_blocks, const std::vector<std::size_t>& offsets)
{
    // Replaces the row's leading "@" with the report number and offset: for i = 0 at offset 0,
    // "@,01/03/2026,..." becomes "1,0,01/03/2026,...".
    std::string rows = header;
    for (std::size_t i = 0; i < first_blocks.size(); ++i) {
        // first_blocks[i] is the client whose first block stands i-th in the record.
        std::string row = clients[first_blocks[i]].row;
        row.replace(0, 1, std::to_string(i + 1) + "," + std::to_string(offsets[i]));
        rows += row + "\n";
    }
    return rows;
}

TEST(ExportConcurrentRuns, FourRunsInterleavedAreEachPairedWithTheirOwnSpecifiers)
{
    TempDir dir;
    // Four runs of the real program at once, all appending to one record.
    PipedRun r0(dir), r1(dir), r2(dir), r3(dir);
    // F0 F1 S0 F2 S1 F3 S2 S3
    r0.block(clients[0].words + clients[0].criteria);
    // Each block call waits until the record grows, so the blocks stand in the record in the order
    // of these calls.
    r1.block(clients[1].words + clients[1].criteria);
    r0.block(clients[0].specifiers);
    r2.block(clients[2].words + clients[2].criteria);
    r1.block(clients[1].specifiers);
    r3.block(clients[3].words + clients[3].criteria);
    r2.block(clients[2].specifiers);
    r3.block(clients[3].specifiers);
    // Every run exits with status 0.
    for (PipedRun* r : {&r0, &r1, &r2, &r3}) {
        EXPECT_EQ(r->finish(), 0);
    }
    const ProgramRun exported = export_record(dir);
    // The first blocks were written in client order 0 to 3, and each row carries its own client's
    // specifiers.
    EXPECT_EQ(exported.out, rows_in_order({0, 1, 2, 3}, report_offsets(read_file(dir / "etohdsmv.txt"))));
    EXPECT_EQ(exported.err, "");
    EXPECT_EQ(exported.status, 0);
}

TEST(ExportConcurrentRuns, RunsInARandomStaggerAreEachPairedWithTheirOwnSpecifiers)
{
    // A fixed seed, so the orders repeat from one run of the test to the next with the same
    // standard library.
    std::mt19937 random(14);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        std::vector<std::unique_ptr<PipedRun>> runs;
        // Blocks given so far per client: 0 means its first block comes next.
        std::vector<int> steps_done(std::size(clients), 0);
        std::vector<std::size_t> steps;  // each client twice, in a random order
        for (std::size_t c = 0; c < std::size(clients); ++c) {
            runs.push_back(std::make_unique<PipedRun>(dir));
            steps.insert(steps.end(), {c, c});
        }
        // Every order of the ten steps is possible, and each client's first step is its first
        // block.
        std::shuffle(steps.begin(), steps.end(), random);
        for (const std::size_t c : steps) {
            // The post-increment tests the count as it was before this step.
            if (steps_done[c]++ == 0) {
                runs[c]->block(clients[c].words + clients[c].criteria);
            } else {
                runs[c]->block(clients[c].specifiers);
            }
        }
        for (auto& run : runs) {
            EXPECT_EQ(run->finish(), 0);
        }
        // The reports are numbered in the order their first blocks stand in
        // the record, whichever order the runs were started in (a loaded
        // machine may let one run's block in before another's): each first
        // block names its client "A<n>".
        const std::string record = read_file(dir / "etohdsmv.txt");
        // The offsets of the first blocks, in the order they stand.
        const std::vector<std::size_t> offsets = report_offsets(record);
        std::vector<std::size_t> first_blocks;
        for (const std::size_t offset : offsets) {
            // The character just past "FIRST NAME:  A" is the client's digit.
            const std::size_t name = offset + std::string_view("FIRST NAME:  A").size();
            ASSERT_LT(name, record.size());
            // The digit, 0 to 4, is the client's index: "A3" gives 3.
            first_blocks.push_back(static_cast<std::size_t>(record[name] - '0'));
        }
        std::vector<std::size_t> each_once = first_blocks;
        std::sort(each_once.begin(), each_once.end());
        // Each client exactly once: five first blocks, one from each run.
        ASSERT_EQ(each_once, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << record;
        const ProgramRun exported = export_record(dir);
        // Rows numbered in the order the first blocks stand, each with its own specifiers.
        EXPECT_EQ(exported.out, rows_in_order(first_blocks, offsets));
        EXPECT_EQ(exported.err, "");
        EXPECT_EQ(exported.status, 0);
    }
}

// Runs of one client on one day: the same four words, a score of the same
// form, other answers.
const Client one_client[] = {
    {"13/12/2026 Jane Doe 01/02/1980\n", "y y n y n n n n n n n\n", "n n y\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,n,y,controlled environment,"
     "complete,"},
    {"13/12/2026 Jane Doe 01/02/1980\n", "y y y y y y y n n n n\n", "n y n\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,y,y,y,y,y,y,y,n,n,n,n,7,severe,303.90,F10.20,n,y,n,sustained remission,"
     "complete,"},
    {"13/12/2026 Jane Doe 01/02/1980\n", "n y n n n n n n n n n\n", "n n n\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,n,y,n,n,n,n,n,n,n,n,n,1,none,,,n,n,n,,complete,"},
    // The first run's first block again, with other specifiers.
    {"13/12/2026 Jane Doe 01/02/1980\n", "y y n y n n n n n n n\n", "n y y\n",
     "@,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,y,y,"
     "sustained remission;controlled environment,complete,"},
};

// Drives the runs of `runs` (indexes into one_client) block by block in the
// order of `steps` (each run's first step writes its first block), and
// gives the export's rows, each without its number and offset, in the order
// of the first blocks.
ProgramRun run_steps(const std::vector<std::size_t>& runs, const std::vector<std::size_t>& steps,
                     std::vector<std::string>& expected_rows)
{
    TempDir dir;
    std::vector<std::unique_ptr<PipedRun>> piped;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // All runs start before any block is given.
        piped.push_back(std::make_unique<PipedRun>(dir));
    }
    // Blocks given so far per run.
    std::vector<int> done(runs.size(), 0);
    expected_rows.clear();
    for (const std::size_t r : steps) {
        const Client& c = one_client[runs[r]];
        // A run's first step writes its first block.
        if (done[r]++ == 0) {
            piped[r]->block(c.words + c.criteria);
            // The row without its "@", so it begins ",13/12/2026," just as rows_without_numbers
            // keeps it.
            expected_rows.push_back(c.row.substr(1));
        } else {
            piped[r]->block(c.specifiers);
        }
    }
    // Each run must exit 0.
    for (auto& run : piped) {
        EXPECT_EQ(run->finish(), 0);
    }
    // The export of the record the runs made, in CSV.
    return export_record(dir);
}

// Drops the header and each row's number and offset.
std::vector<std::string> rows_without_numbers(const std::string& csv)
{
    std::vector<std::string> rows;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        // Keeps from the second comma on: "2,512,13/12/2026,..." gives ",13/12/2026,...".
        rows.push_back(line.substr(line.find(',', line.find(',') + 1)));
    }
    return rows;
}

// Two and three runs of one client on one day, in every order in which each
// run's first block comes before its second: each row carries its own run's
// specifiers, complete.
TEST(ExportConcurrentRuns, RunsOfOneClientOnOneDayInEveryOrderKeepTheirOwnSpecifiers)
{
    // Indexes into one_client: two runs, then three.
    for (const std::vector<std::size_t>& runs : {std::vector<std::size_t>{0, 1}, std::vector<std::size_t>{0, 1, 2}}) {
        std::vector<std::size_t> steps;
        // Each run index twice, in sorted order, so next_permutation visits every distinct order:
        // 6 for two runs and 90 for three, each with every first block before its second.
        for (std::size_t r = 0; r < runs.size(); ++r) {
            steps.insert(steps.end(), {r, r});
        }
        do {
            std::string order;
            for (const std::size_t r : steps) {
                order += std::to_string(r);
            }
            SCOPED_TRACE("steps " + order);
            std::vector<std::string> expected;
            // expected comes back holding each run's row, in the order of its first block.
            const ProgramRun r = run_steps(runs, steps, expected);
            EXPECT_EQ(rows_without_numbers(r.out), expected);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        } while (std::next_permutation(steps.begin(), steps.end()));
    }
}

// Two runs whose first blocks are the same byte for byte may pair either
// way: the rows come out the same.
TEST(ExportConcurrentRuns, RunsWithTheSameFirstBlockGiveTheSameRowsInAnyOrder)
{
    // Runs 0 and 3 share their first block; the 6 orders of 0,0,1,1 are each tried.
    std::vector<std::size_t> steps = {0, 0, 1, 1};
    do {
        SCOPED_TRACE(std::to_string(steps[0]) + std::to_string(steps[1]) + std::to_string(steps[2]) +
                     std::to_string(steps[3]));
        std::vector<std::string> expected;
        const ProgramRun r = run_steps({0, 3}, steps, expected);
        std::vector<std::string> rows = rows_without_numbers(r.out);
        // Identical first blocks may pair either way, so only the rows as a whole, sorted, are
        // compared.
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(r.status, 0);
    } while (std::next_permutation(steps.begin(), steps.end()));
}

// An editor's line end after the last report is no damage, and a run
// appended after it pairs as ever.
TEST(ExportLineEnds, ALineEndAfterTheLastReportIsNoDamage)
{
    // An LF, a CR LF and two LFs after the last report.
    for (const std::string line_end : {"\n", "\r\n", "\n\n"}) {
        SCOPED_TRACE(line_end == "\n" ? "LF" : line_end == "\r\n" ? "CR LF" : "two LF");
        TempDir dir;
        ASSERT_EQ(screen(dir, golden("typical.stdin")).status, 0);
        // The record with the line end appended after the real program wrote it.
        write_file(dir / "etohdsmv.txt", read_file(dir / "etohdsmv.txt") + line_end);
        ProgramRun r = export_record(dir);
        EXPECT_EQ(r.out, header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // A second run appends a new report after the line end.
        ASSERT_EQ(screen(dir, golden("all_no.stdin")).status, 0);
        r = export_record(dir);
        // The second report begins at the typical report's size plus the line end's length: "\r\n"
        // adds 2.
        EXPECT_EQ(r.out, header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n" + "2," +
                             std::to_string(golden("typical.record").size() + line_end.size()) + "," + all_no_row +
                             "y,y,y,early remission;sustained remission;controlled environment,complete,\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The wait for a second block is the same in every format: 10,000 reports
// between the blocks at most.
TEST(ExportWindow, AFirstBlockWaitsAsLongInEveryFormat)
{
    const Blocks b = golden_blocks();
    // 10,000 reports between the blocks still pair; 10,001 is one too many.
    for (const std::size_t between : {std::size_t{10000}, std::size_t{10001}}) {
        TempDir dir;
        std::string record = b.typical_1;
        // Each all-no report is whole, so only the late block goes unpaired.
        for (std::size_t i = 0; i < between; ++i) {
            record += b.all_no_1 + b.all_no_2;
        }
        // The offset where the late second block begins.
        const std::size_t late = record.size();
        record += b.typical_2;
        write_file(dir / "etohdsmv.txt", record);
        const std::string file = "aud-screen-export: etohdsmv.txt: ";
        // With 10,001 reports between, report 1 goes without its specifiers and the late block is
        // skipped from `late` to the end.
        const std::string err = between == 10000 ? ""
                                                 : file + "report 1: no specifier block\n" + file + "bytes " +
                                                       std::to_string(late) + "-" + std::to_string(record.size() - 1) +
                                                       " are a second block without its first; skipped\n";
        for (const char* format : {"csv", "jsonl", "fhir"}) {
            SCOPED_TRACE(std::to_string(between) + " reports between, " + format);
            // Standard output goes to out.txt; only the errors and status are compared.
            const ProgramRun r = export_record(dir, std::string("--format=") + format, "> out.txt");
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, between == 10000 ? 0 : 1);
        }
    }
}

// An export reads a snapshot of the record taken between appends: a block
// being appended is in it whole or not at all.
TEST(ExportConcurrentRuns, AnExportWhileRunsAppendSeesOnlyWholeReports)
{
    TempDir dir;
    // A 2,000,000-byte name, so each run's blocks are large and the exports run while appends go
    // on.
    const std::string long_name(2000000, 'L');
    // The record exists, empty, before the first run, so an export from the start finds it.
    write_file(dir / "etohdsmv.txt", "");
    write_file(dir / "in.txt", "13/12/2026 " + long_name + " Doe 01/02/1980 y y n y n n n n n n n n n y\n\n");
    // Twelve runs one after another of the same long-named client, then "done" once they have all
    // ended.
    const std::string writer = "cd '" + dir.path().string() + "' && for i in 1 2 3 4 5 6 7 8 9 10 11 12; do '" AUD_SCREEN_BINARY "' < in.txt > console.txt; done; echo done";
    FILE* runs = popen(writer.c_str(), "r");
    ASSERT_NE(runs, nullptr);
    // Reads the writer's output to its end, so it can never block on a full pipe; fgets gives null
    // once the shell exits.
    std::thread waiter([&] {
        char line[16];
        while (std::fgets(line, sizeof line, runs) != nullptr) {
        }
    });
    int exports = 0;
    std::string failures;
    // Exports until the runs are done: the writer's pipe says so when it closes.
    for (auto started = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - started < std::chrono::seconds(60); ++exports) {
        const ProgramRun r = export_record(dir);
        // The snapshot may fall between the two blocks of a run: then, and
        // only then, its last report has no specifier block yet.
        const auto rows = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')) - 1;
        const std::string last_waits =
            "aud-screen-export: etohdsmv.txt: report " + std::to_string(rows) + ": no specifier block\n";
        // Anything but a whole export, or one whose only finding is the last report waiting for
        // its second block, is kept for the check below.
        if (!((r.status == 0 && r.err.empty()) || (r.status == 1 && r.err == last_waits))) {
            failures += std::to_string(r.status) + ": " + r.err;
        }
        struct stat st {};
        // Stops once the record reaches 12 × 2 × 2,000,000 = 48,000,000 bytes, the size reckoned
        // for all twelve runs.
        if (stat((dir / "etohdsmv.txt").c_str(), &st) == 0 &&
            static_cast<std::size_t>(st.st_size) >= 12 * (2 * long_name.size())) {
            break;
        }
    }
    // The waiter ends when the shell closes its output.
    waiter.join();
    // pclose gives the shell's status, that of its final echo.
    EXPECT_EQ(pclose(runs), 0);
    // More than 3 exports, so snapshots were taken while runs were appending.
    EXPECT_GT(exports, 3);
    EXPECT_EQ(failures, "");
}

}  // namespace

namespace {

// Every format says each date finding: a problem in the row (none in FHIR,
// which has no such column) and a line; the clock is the export's own.
TEST(ExportDates, EveryFormatSaysEachFindingAgainstTheClockAtExportTime)
{
    TempDir dir;
    // All answers n: report 1 is screened on the export's today, report 2 two days later, report 3
    // has a birth date after its screening date, and report 4's 31/02 is no real date.
    for (const char* words : {"14/12/2026 Al Bo 01/02/1980", "16/12/2026 Cy Do 01/02/1980",
                              "15/12/2026 Ed Fo 16/12/2026", "31/02/2026 Gu Ho 13/12/1906"}) {
        screen(dir, std::string(words) + " n n n n n n n n n n n n n n\n\n");
    }
    // Passed in the environment, so the export takes 14/12/2026 as today.
    const std::string on_14 = "AUD_FAULT_TODAY=2026-12-14";
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    const std::string lines =
        file + "report 2: screening date '16/12/2026' is after today's date 14/12/2026 by this computer's clock\n" +
        file + "report 3: date of birth '16/12/2026' is after the screening date '15/12/2026'\n" + file +
        "report 4: screening date '31/02/2026' is not a real DD/MM/YYYY date\n";
    // The environment is the only limit set.
    const ProgramRun csv = export_record(dir, "", "> out.txt", {.file_size = {}, .umask = {}, .environment = on_14});
    EXPECT_EQ(csv.err, lines);
    EXPECT_EQ(csv.status, 1);
    std::vector<std::string> problems;
    std::istringstream rows(csv.out);
    // The problems column is the row's last field; the header gives "problems".
    for (std::string row; std::getline(rows, row);) {
        problems.push_back(row.substr(row.rfind(',') + 1));
    }
    // Report 1, screened today, has no problem.
    EXPECT_EQ(problems, (std::vector<std::string>{"problems", "", "screening date in the future",
                                                  "born after the screening date", "date not a real date"}));
    const ProgramRun jsonl =
        export_record(dir, "--format=jsonl", "> out.txt", {.file_size = {}, .umask = {}, .environment = on_14});
    EXPECT_EQ(jsonl.err, lines);
    EXPECT_EQ(jsonl.status, 1);
    // JSON Lines carries the same problem under "problems".
    EXPECT_NE(jsonl.out.find(R"("problems":"screening date in the future"})"), std::string::npos);
    const ProgramRun fhir =
        export_record(dir, "--format=fhir", "> out.txt", {.file_size = {}, .umask = {}, .environment = on_14});
    // FHIR has no problems column, yet every finding still gets its line.
    EXPECT_EQ(fhir.err, file + "report 2: screening date '16/12/2026' is after today's date 14/12/2026 by this "
                               "computer's clock\n" +
                            file + "report 3: date of birth '16/12/2026' is after the screening date '15/12/2026'\n" +
                            file + "report 4: screening date '31/02/2026' is not a real DD/MM/YYYY date\n");
    // The findings give status 1 in FHIR as well.
    EXPECT_EQ(fhir.status, 1);
    // A day later by the clock, 16/12/2026 is one day ahead: time zones.
    const ProgramRun on_15 = export_record(dir, "", "> out.txt",
                                           {.file_size = {}, .umask = {}, .environment = "AUD_FAULT_TODAY=2026-12-15"});
    // Report 2's line is gone: only reports 3 and 4 still give findings.
    EXPECT_EQ(on_15.err, file + "report 3: date of birth '16/12/2026' is after the screening date '15/12/2026'\n" +
                             file + "report 4: screening date '31/02/2026' is not a real DD/MM/YYYY date\n");
}

}  // namespace

namespace {

// Two workstations' records exported as one: rows in the order of the files,
// each saying its file.
TEST(ExportSeveralRecords, CsvAndJsonLinesEndEachRowWithItsFileAndFhirGivesEveryFilesBundles)
{
    TempDir dir;
    write_file(dir / "desk.txt", golden("typical.record"));
    // A name with a comma and a space, so the file column must quote it.
    write_file(dir / "ward, east.txt", golden("all_no.record"));
    // Each file's only report is number 1 at offset 0.
    const std::string typical = "1,0," + typical_row + "n,n,y,controlled environment,complete,";
    const std::string all_no = "1,0,01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,y,y,y,"
                               "early remission;sustained remission;controlled environment,complete,";
    const ProgramRun csv = export_record(dir, "desk.txt 'ward, east.txt'");
    // Two files add a "file" column to the header and end each row with its file's name, quoted
    // where CSV needs it.
    EXPECT_EQ(csv.out, header.substr(0, header.size() - 1) + ",file\n" + typical + ",desk.txt\n" + all_no +
                           ",\"ward, east.txt\"\n");
    // No findings for two whole reports.
    EXPECT_EQ(csv.err, "");
    EXPECT_EQ(csv.status, 0);

    // One file, given alone: no file column.
    EXPECT_EQ(export_record(dir, "desk.txt").out, header + typical + "\n");

    // The files in the other order; rows come out in the order the files are given.
    const ProgramRun jsonl = export_record(dir, "--format=jsonl 'ward, east.txt' desk.txt");
    std::istringstream lines(jsonl.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    // One line per report.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].starts_with(R"({"report":1,"offset":0,"date":"01/01/2027","first_name":"John",)")) << rows[0];
    EXPECT_TRUE(rows[0].ends_with(R"("status":"complete","problems":null,"file":"ward, east.txt"})")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with(R"({"report":1,"offset":0,"date":"13/12/2026","first_name":"Jane",)")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(R"("status":"complete","problems":null,"file":"desk.txt"})")) << rows[1];

    const ProgramRun fhir = export_record(dir, "--format=fhir desk.txt 'ward, east.txt'");
    // The FHIR output of both files is each file's own output, in order.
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
    // The second block starts at the blank line before "ADDITIONAL SPECIFIERS".
    const std::size_t second = record.find("\n\nADDITIONAL SPECIFIERS");
    ASSERT_NE(second, std::string::npos);
    write_file(dir / "one.txt", record.substr(0, second));
    write_file(dir / "two.txt", record.substr(second));

    const ProgramRun both = export_record(dir, "one.txt two.txt");
    // The lone first block in one.txt gives a row with empty specifier columns and the status "no
    // specifier block".
    EXPECT_EQ(both.out, header.substr(0, header.size() - 1) + ",file\n" + "1,0," + typical_row +
                            ",,,,no specifier block,,one.txt\n");
    // two.txt is only a second block, from byte 0 to its size minus one, and it is skipped.
    EXPECT_EQ(both.err, "aud-screen-export: one.txt: report 1: no specifier block\n"
                        "aud-screen-export: two.txt: bytes 0-" + std::to_string(record.size() - second - 1) +
                            " are a second block without its first; skipped\n");
    // Findings and skips give status 1.
    EXPECT_EQ(both.status, 1);

    // The same bytes in one file are one complete report.
    write_file(dir / "joined.txt", record);
    // The same bytes in one file pair into a whole report.
    EXPECT_EQ(export_record(dir, "joined.txt").status, 0);
}

TEST(ExportSeveralRecords, AFileThatCannotBeReadLeavesTheOutputAsItWas)
{
    TempDir dir;
    write_file(dir / "desk.txt", golden("typical.record"));
    write_file(dir / "out.csv", "kept\n");
    std::filesystem::create_directory(dir / "folder");
    // Missing files, a folder given as a file, and an output that is also read.
    for (const char* args : {"-o out.csv desk.txt missing.txt", "-o out.csv desk.txt folder", "desk.txt missing.txt",
                             "--output=desk.txt typical.txt desk.txt"}) {
        SCOPED_TRACE(args);
        // Written afresh on every pass, so each run reads the same file.
        write_file(dir / "typical.txt", golden("typical.record"));
        const ProgramRun r = export_record(dir, args);
        // Nothing reaches standard output, not even desk.txt's rows.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.status, 2);
        // Neither out.csv nor desk.txt, which --output names in the last case, is changed.
        EXPECT_EQ(read_file(dir / "out.csv"), "kept\n");
        EXPECT_EQ(read_file(dir / "desk.txt"), golden("typical.record"));
    }
}

}  // namespace
