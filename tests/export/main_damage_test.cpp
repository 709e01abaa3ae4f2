// The export program on damaged records: every byte accounted for.
#include <gtest/gtest.h>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::all_no_row;
using aud::test::Blocks;
using aud::test::plain_credit_blocks;
using aud::test::export_record;
using aud::test::golden_blocks;
using aud::test::header;
using aud::test::ProgramRun;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::typical_row;
using aud::test::write_file;

// One damage scenario: the bytes written as the record, then exactly what the export must print on
// standard output after the header, on standard error, and as its exit status.
struct DamageCase {
    const char* name;
    std::string record;
    std::string rows;  // without the header
    // The whole standard error text; every line starts with the program name and the record's file
    // name, as in file below.
    std::string errors;
    // In every case below, 1 goes with some line in errors and 0 with none.
    int status;
};

// Builds the cases from whole blocks of the golden records, so each expected offset and byte range
// is computed from block sizes and follows any change to those files.
std::vector<DamageCase> damage_cases()
{
    const Blocks b = golden_blocks();
    const Blocks e = plain_credit_blocks();
    const std::string file = "aud-screen-export: etohdsmv.txt: ";
    const std::string typical = b.typical_1 + b.typical_2;
    // A first block cut short part way through, so it can be no report.
    const std::string torn = b.typical_1.substr(0, 1757);  // ends at "       Answer: "
    // Where the bytes after the torn fragment end when it follows one whole typical report. The
    // skipped range runs from typical.size() to after_torn - 1 because ranges are printed
    // inclusive, as "bytes 0-12" for the 13 bytes of "hello,\nworld\n".
    const std::size_t after_torn = typical.size() + torn.size();
    // Offset of whatever follows the typical first block. It is also the second report's offset
    // when the typical second block is missing or comes later.
    const std::size_t t1 = b.typical_1.size();
    // Rewrites the first "score is:  3", which is 12 bytes. With "2" or "4" the length stays the
    // same, while "03" adds one byte; that is why that case's ranges end at t1 and typical.size()
    // rather than one byte before.
    const auto with_score = [&](const std::string& score) {
        std::string edited = typical;
        return edited.replace(edited.find("score is:  3"), 12, "score is:  " + score);
    };
    // Score 2 with the three y answers left in place, so the first block no longer matches the
    // checksum its second block carries.
    const std::string edited = with_score("2");
    // A row's offset is the byte where its report starts. In the pairing cases the second report
    // begins at t1, because the first report's second block is absent or placed after it.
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
        {"a second block missing, plain credit", e.typical_1 + e.all_no_1 + e.all_no_2,
         "1,0," + typical_row + ",,,,no specifier block,\n" + "2," + std::to_string(t1) + "," + all_no_row +
             ",,,,specifiers uncertain,\n",
         file + "report 1: no specifier block\n" + file + "report 2: specifiers uncertain\n", 1},
        {"two sessions interleaved, plain credit", e.typical_1 + e.typical_1 + e.typical_2 + e.typical_2,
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
        // The credit's checksum is of the first block as written: an edited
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

// Every case runs in a fresh folder as the default record etohdsmv.txt, so one case's record never
// reaches the next. Standard output, standard error and status are compared whole.
TEST(ExportDamage, EveryByteIsAccountedForAndTheStatusSaysSo)
{
    for (const DamageCase& c : damage_cases()) {
        // Names the case in any failure, since all cases share one test.
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "etohdsmv.txt", c.record);
        const ProgramRun r = export_record(dir);
        EXPECT_EQ(r.out, header + c.rows);
        EXPECT_EQ(r.err, c.errors);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
