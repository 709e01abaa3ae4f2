// The export program on records made by the real program, whole and damaged.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "test_kit.h"

namespace {

using aud::test::golden;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::TempDir;
using aud::test::write_file;

ProgramRun run_in(const TempDir& dir, const std::string& command)
{
    const std::string line = "cd '" + dir.path().string() + "' && " + command + " > out.txt 2> err.txt";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

ProgramRun screen(const TempDir& dir, const std::string& input)
{
    write_file(dir / "in.txt", input);
    return run_in(dir, "'" AUD_SCREEN_BINARY "' < in.txt");
}

ProgramRun export_record(const TempDir& dir, const std::string& args = "")
{
    return run_in(dir, "'" AUD_SCREEN_EXPORT_BINARY "' " + args);
}

const std::string header =
    "report,offset,date,first_name,last_name,date_of_birth,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,score,"
    "severity,dsm5_code,icd10cm_code,s1,s2,s3,specifiers,status,problems\n";

// Where each report of a record begins: its first block opens with the
// client line.
std::vector<std::size_t> report_offsets(const std::string& record)
{
    std::vector<std::size_t> offsets;
    for (std::size_t at = record.find("FIRST NAME:  "); at != std::string::npos;
         at = record.find("FIRST NAME:  ", at + 1)) {
        offsets.push_back(at);
    }
    return offsets;
}

// `row` with its "@" replaced by the offset.
std::string with_offset(std::string row, std::size_t offset)
{
    row.replace(row.find('@'), 1, std::to_string(offset));
    return row;
}

struct ScreenedSession {
    std::string input;
    std::string csv_row;  // "@" stands for the offset
};

// Every band, every specifier combination, the hidden early-remission answer,
// words that CSV must quote, bytes beyond ASCII, and a session cut short.
const ScreenedSession sessions[] = {
    {golden("typical.stdin"),
     "1,@,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,n,n,y,"
     "controlled environment,complete,"},
    {golden("all_no.stdin"),
     "2,@,01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,y,y,y,"
     "early remission;sustained remission;controlled environment,complete,"},
    {"d1 A B b1 n n n n n n n n n n y n n n\n\n",
     "3,@,d1,A,B,b1,n,n,n,n,n,n,n,n,n,n,y,1,none,,,n,n,n,,complete,"},
    {"d2 C D b2 y y y y n n n n n n n y n n\n\n",
     "4,@,d2,C,D,b2,y,y,y,y,n,n,n,n,n,n,n,4,moderate,303.90,F10.20,y,n,n,early remission,complete,"},
    {"d3 E F b3 y y y y y y n n n n n n y n\n\n",
     "5,@,d3,E,F,b3,y,y,y,y,y,y,n,n,n,n,n,6,severe,303.90,F10.20,n,y,n,sustained remission,complete,"},
    {"d4 G H b4 y y y y y y y y y y y y y n\n\n",
     "6,@,d4,G,H,b4,y,y,y,y,y,y,y,y,y,y,y,11,severe,303.90,F10.20,y,y,n,"
     "early remission;sustained remission,complete,"},
    {"d5 I J b5 y y y y y n n n n n n n y y\n\n",
     "7,@,d5,I,J,b5,y,y,y,y,y,n,n,n,n,n,n,5,moderate,303.90,F10.20,n,y,y,"
     "sustained remission;controlled environment,complete,"},
    {"d6 K L b6 y y n n n n n n n n n y n y\n\n",
     "8,@,d6,K,L,b6,y,y,n,n,n,n,n,n,n,n,n,2,mild,305.00,F10.10,y,n,y,"
     "early remission;controlled environment,complete,"},
    {"1/2/2026 O\"Br,ien Sm\xc3\xa9th\xff 3/4/1950 Y \x1b n n n n n n n n n x n n\n\n",
     "9,@,1/2/2026,\"O\"\"Br,ien\",Sm\xc3\xa9th\xff,3/4/1950,Y,\\x1b,n,n,n,n,n,n,n,n,n,0,none,,,x,n,n,,complete,answers neither y nor n"},
    {"d7 M N b7 y n\n",
     "10,@,d7,M,N,b7,y,n,-,-,-,-,-,-,-,-,-,1,none,,,-,-,-,,complete,answers neither y nor n"},
};

TEST(ExportRoundTrip, SessionsOfTheRealProgramComeOutAsTheirRows)
{
    TempDir dir;
    for (const ScreenedSession& session : sessions) {
        screen(dir, session.input);
    }
    const std::vector<std::size_t> offsets = report_offsets(read_file(dir / "etohdsmv.txt"));
    ASSERT_EQ(offsets.size(), std::size(sessions));

    std::string expected = header;
    for (std::size_t i = 0; i < std::size(sessions); ++i) {
        expected += with_offset(sessions[i].csv_row, offsets[i]) + "\n";
    }
    const ProgramRun csv = export_record(dir);
    EXPECT_EQ(csv.out, expected);
    EXPECT_EQ(csv.err, "aud-screen-export: etohdsmv.txt: report 9: 3 answers are neither y nor n\n"
                       "aud-screen-export: etohdsmv.txt: report 10: 12 answers are neither y nor n\n");
    EXPECT_EQ(csv.status, 1);

    // JSON Lines: the same values under the same names, numbers as numbers.
    const ProgramRun jsonl = export_record(dir, "--format=jsonl etohdsmv.txt");
    EXPECT_EQ(jsonl.status, 1);
    EXPECT_EQ(jsonl.err, csv.err);
    std::istringstream lines(jsonl.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), std::size(sessions));
    EXPECT_EQ(rows[0], with_offset(
                           R"({"report":1,"offset":@,"date":"13/12/2026","first_name":"Jane","last_name":"Doe",)"
                           R"("date_of_birth":"01/02/1980","c1":"y","c2":"y","c3":"n","c4":"y","c5":"n","c6":"n",)"
                           R"("c7":"n","c8":"n","c9":"n","c10":"n","c11":"n","score":3,"severity":"mild",)"
                           R"("dsm5_code":"305.00","icd10cm_code":"F10.10","s1":"n","s2":"n","s3":"y",)"
                           R"("specifiers":"controlled environment","status":"complete","problems":null})",
                           offsets[0]));
    EXPECT_EQ(rows[1].substr(rows[1].find("\"score\"")),
              R"("score":0,"severity":"none","dsm5_code":null,"icd10cm_code":null,"s1":"y","s2":"y",)"
              R"("s3":"y","specifiers":"early remission;sustained remission;controlled environment",)"
              R"("status":"complete","problems":null})");
    EXPECT_NE(rows[9].find(R"("status":"complete","problems":"answers neither y nor n"})"), std::string::npos);
    // Valid UTF-8 passes as it is; a byte that is not becomes U+FFFD.
    EXPECT_NE(rows[8].find("\"first_name\":\"O\\\"Br,ien\",\"last_name\":\"Sm\xc3\xa9th\xef\xbf\xbd\""),
              std::string::npos)
        << rows[8];
    EXPECT_NE(rows[8].find(R"("c1":"Y","c2":"\\x1b","c3":"n")"), std::string::npos) << rows[8];
    EXPECT_NE(rows[9].find(R"("c3":"-")"), std::string::npos);
}

// Records put together from whole blocks of the golden sessions, and broken.
struct Blocks {
    std::string typical_1, typical_2, all_no_1, all_no_2;
};

Blocks golden_blocks()
{
    const std::string typical = golden("typical.record");
    const std::string all_no = golden("all_no.record");
    const std::size_t t = typical.find("\n\nADDITIONAL");
    const std::size_t a = all_no.find("\n\nADDITIONAL");
    return {typical.substr(0, t), typical.substr(t), all_no.substr(0, a), all_no.substr(a)};
}

// The same two reports as written before the credit named the client.
Blocks earlier_blocks()
{
    const std::string record = golden("earlier_credit.record");
    const std::size_t t = record.find("\n\nADDITIONAL");
    const std::size_t a1 = record.find("FIRST NAME:", t);
    const std::size_t a = record.find("\n\nADDITIONAL", a1);
    return {record.substr(0, t), record.substr(t, a1 - t), record.substr(a1, a - a1), record.substr(a)};
}

const std::string typical_row = "13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,3,mild,305.00,F10.10,";
const std::string all_no_row = "01/01/2027,John,Roe,31/12/1969,n,n,n,n,n,n,n,n,n,n,n,0,none,,,";

struct DamageCase {
    const char* name;
    std::string record;
    std::string rows;  // without the header
    std::string errors;
    int status;
};

std::vector<DamageCase> damage_cases()
{
    const Blocks b = golden_blocks();
    const Blocks e = earlier_blocks();
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    const std::string typical = b.typical_1 + b.typical_2;
    const std::string torn = b.typical_1.substr(0, 1757);  // ends at "       Answer: "
    const std::size_t after_torn = typical.size() + torn.size();
    const std::size_t t1 = b.typical_1.size();
    std::string edited = typical;
    edited.replace(edited.find("score is:  3"), 12, "score is:  2");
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
        {"a hand-edited score", edited,
         "1,0,13/12/2026,Jane,Doe,01/02/1980,y,y,n,y,n,n,n,n,n,n,n,2,mild,305.00,F10.10,n,n,y,"
         "controlled environment,complete,score differs from answers\n",
         file + "report 1: score 2 but 3 criteria answered y\n", 1},
    };
}

TEST(ExportDamage, EveryByteIsAccountedForAndTheStatusSaysSo)
{
    for (const DamageCase& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", c.record);
        const ProgramRun r = export_record(dir);
        EXPECT_EQ(r.out, header + c.rows);
        EXPECT_EQ(r.err, c.errors);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ExportDamage, AScoreChangedWithoutItsBandIsNoReport)
{
    TempDir dir;
    std::string record = golden("typical.record");
    record.replace(record.find("score is:  3"), 12, "score is:  4");  // the band still says mild
    write_file(dir / "etohdsmv.txt", record);
    const ProgramRun r = export_record(dir);
    EXPECT_EQ(r.out, header);
    const std::size_t second = record.find("\n\nADDITIONAL");
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: bytes 0-" + std::to_string(second - 1) +
                         " are not a report; skipped\n"
                         "aud-screen-export: etohdsmv.txt: bytes " +
                         std::to_string(second) + "-" + std::to_string(record.size() - 1) +
                         " are a second block without its first; skipped\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ExportInterface, StandardInputUsageErrorsAndUnreadableFiles)
{
    TempDir dir;
    write_file(dir / "record.txt", golden("typical.record"));
    struct Case {
        std::string args;
        std::string out;
        std::string err;
        int status;
    };
    const std::string row =
        "1,0," + typical_row + "n,n,y,controlled environment,complete,\n";
    const Case cases[] = {
        {"- < record.txt", header + row, "", 0},
        {"record.txt", header + row, "", 0},
        {"--format=xml", "", "aud-screen-export: unknown format 'xml' (csv or jsonl)\n"
                             "Try 'aud-screen-export --help' for more information.\n", 2},
        {"--frobnicate", "", "aud-screen-export: unrecognized option '--frobnicate'\n"
                             "Try 'aud-screen-export --help' for more information.\n", 2},
        {"a.txt b.txt", "", "aud-screen-export: only one FILE may be given\n"
                            "Try 'aud-screen-export --help' for more information.\n", 2},
        {"missing.txt", "", "aud-screen-export: missing.txt: No such file or directory\n", 2},
        {".", "", "aud-screen-export: .: Is a directory\n", 2},
        {"", "", "aud-screen-export: etohdsmv.txt: No such file or directory\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = export_record(dir, c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
    const ProgramRun version = export_record(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "aud-screen-export (aud-screen) 1.0.0");
    const ProgramRun help = export_record(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: aud-screen-export [--format=csv|jsonl] [FILE]\n", 0), 0u);
}

}  // namespace
