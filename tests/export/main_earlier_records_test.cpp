// The export program on records written before the credit named the client.
#include <gtest/gtest.h>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::all_no_row;
using aud::test::export_record;
using aud::test::golden;
using aud::test::header;
using aud::test::ProgramRun;
using aud::test::TempDir;
using aud::test::typical_row;
using aud::test::write_file;

TEST(ExportEarlierRecords, ARecordWrittenBeforeTheCreditNamedTheClientExportsAsItAlwaysDid)
{
    TempDir dir;
    // A record of two reports whose credit does not name the client.
    write_file(dir / "etohdsmv.txt", golden("plain_credit.record"));
    const ProgramRun r = export_record(dir);
    // Searching from 1 skips the first report's client line at offset 0, giving where the second
    // report starts.
    const std::size_t second_report = golden("plain_credit.record").find("FIRST NAME:", 1);
    // Both reports keep their specifiers and complete status, because here each first block is
    // directly followed by its own second block.
    EXPECT_EQ(r.out, header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n" + "2," +
                         std::to_string(second_report) + "," + all_no_row +
                         "y,y,y,early remission;sustained remission;controlled environment,complete,\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
