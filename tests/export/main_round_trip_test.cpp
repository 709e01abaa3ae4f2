// The export program on sessions of the real program: each comes out as its row.
#include <gtest/gtest.h>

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
using aud::test::report_offsets;
using aud::test::screen;
using aud::test::TempDir;

// `row` with its "@" replaced by the offset.
std::string with_offset(std::string row, std::size_t offset)
{
    // Only the first '@' is replaced; a row without one would make find return npos and replace
    // throw std::out_of_range.
    row.replace(row.find('@'), 1, std::to_string(offset));
    return row;
}

// One session's keyboard input for the real program, and the CSV row its report must come out as.
struct ScreenedSession {
    // What the screening program reads on standard input for this session.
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
    // Every session is screened in one folder, so all of them append reports to the same
    // etohdsmv.txt.
    TempDir dir;
    for (const ScreenedSession& session : sessions) {
        screen(dir, session.input);
    }
    // Reports are located by their "FIRST NAME:  " lines, so there must be one per session.
    const std::vector<std::size_t> offsets = report_offsets(read_file(dir / "etohdsmv.txt"));
    ASSERT_EQ(offsets.size(), std::size(sessions));

    // Report numbers 1 to 11 stand in the rows themselves; only the offsets come from the record.
    std::string expected = header;
    for (std::size_t i = 0; i < std::size(sessions); ++i) {
        expected += with_offset(sessions[i].csv_row, offsets[i]) + "\n";
    }
    // With no arguments the program reads etohdsmv.txt in its folder.
    const ProgramRun csv = export_record(dir);
    EXPECT_EQ(csv.out, expected);
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    // One line per finding, in report order: reports 4, 6 and 8 scored above 0 yet typed 'y' for
    // early remission, and reports 9 to 11 carry the answer and date findings their rows name.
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
    // Findings give status 1, not the 2 of a failure.
    EXPECT_EQ(csv.status, 1);

    // JSON Lines: the same values under the same names, numbers as numbers.
    const ProgramRun jsonl = export_record(dir, "--format=jsonl etohdsmv.txt");
    // JSON Lines reports the same findings, word for word, with the same status.
    EXPECT_EQ(jsonl.status, 1);
    EXPECT_EQ(jsonl.err, csv.err);
    std::istringstream lines(jsonl.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    // One line per report, as in the CSV.
    ASSERT_EQ(rows.size(), std::size(sessions));
    // The whole first row: the keys are the CSV header's names, and report, offset and score are
    // bare numbers.
    EXPECT_EQ(rows[0], with_offset(
                           R"({"report":1,"offset":@,"date":"13/12/2026","first_name":"Jane","last_name":"Doe",)"
                           R"("date_of_birth":"01/02/1980","c1":"y","c2":"y","c3":"n","c4":"y","c5":"n","c6":"n",)"
                           R"("c7":"n","c8":"n","c9":"n","c10":"n","c11":"n","score":3,"severity":"mild",)"
                           R"("dsm5_code":"305.00","icd10cm_code":"F10.10","s1":"n","s2":"n","s3":"y",)"
                           R"("specifiers":"controlled environment","status":"complete","problems":null})",
                           offsets[0]));
    // For a score of 0 the two codes are null, where the CSV leaves them empty.
    EXPECT_EQ(rows[1].substr(rows[1].find("\"score\"")),
              R"("score":0,"severity":"none","dsm5_code":null,"icd10cm_code":null,"s1":"y","s2":"y",)"
              R"("s3":"y","specifiers":"early remission;sustained remission;controlled environment",)"
              R"("status":"complete","problems":null})");
    // rows[9] is report 10, the session cut short.
    EXPECT_NE(rows[9].find(R"("status":"complete","problems":"answers not given"})"), std::string::npos);
    // Valid UTF-8 passes as it is; a byte that is not becomes U+FFFD.
    EXPECT_NE(rows[8].find("\"first_name\":\"O\\\"Br,ien\",\"last_name\":\"Sm\xc3\xa9th\xef\xbf\xbd\""),
              std::string::npos)
        << rows[8];
    // The control byte typed as c2 comes out as the text \x1b, as in the CSV row, with its
    // backslash escaped for JSON.
    EXPECT_NE(rows[8].find(R"("c1":"Y","c2":"\\x1b","c3":"n")"), std::string::npos) << rows[8];
    // An answer never given is "-".
    EXPECT_NE(rows[9].find(R"("c3":"-")"), std::string::npos);
    // JSON gets the words as typed, without the leading apostrophe the CSV puts before "-", "=",
    // "@" and "+".
    EXPECT_NE(rows[10].find(R"j("date":"-1","first_name":"=HYPERLINK(\"x\",1)","last_name":"a=b",)j"
                            R"j("date_of_birth":"@SUM(1)","c1":"+","c2":"n")j"),
              std::string::npos)
        << rows[10];
    // The same holds for the specifier answer "=".
    EXPECT_NE(rows[10].find(R"("s1":"=","s2":"n")"), std::string::npos) << rows[10];
}

TEST(ExportRoundTrip, AClientWithAVeryLongNameIsExported)
{
    TempDir dir;
    // A first name of 300,000 bytes.
    const std::string name(300000, 'N');
    const ProgramRun run = screen(dir, "13/12/2026 " + name + " Doe 01/02/1980 y y n y n n n n n n n n n y\n\n");
    // The real program must accept the long name before there is anything to export.
    ASSERT_EQ(run.status, 0);
    const ProgramRun r = export_record(dir);
    // The name comes out whole and unquoted, since it holds no comma or quote.
    EXPECT_EQ(r.out, header + "1,0,13/12/2026," + name +
                         ",Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,n,y,controlled environment,"
                         "complete,\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
