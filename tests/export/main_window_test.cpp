// The export program's wait for a second block.
#include <gtest/gtest.h>

#include <fstream>

#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::Blocks;
using aud::test::export_record;
using aud::test::golden_blocks;
using aud::test::ProgramRun;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

// The wait for a second block is the same in every format: 10,000 reports
// between the blocks at most.
TEST(ExportWindow, AFirstBlockWaitsAsLongInEveryFormat)
{
    const Blocks b = golden_blocks();
    for (const std::size_t between : {std::size_t{10000}, std::size_t{10001}}) {
        TempDir dir;
        std::string record = b.typical_1;
        for (std::size_t i = 0; i < between; ++i) {
            record += b.all_no_1 + b.all_no_2;
        }
        const std::size_t late = record.size();
        record += b.typical_2;
        write_file(dir / "etohdsmv.txt", record);
        const std::string file = "aud-screen-export: etohdsmv.txt: ";
        const std::string err = between == 10000 ? ""
                                                 : file + "report 1: no specifier block\n" + file + "bytes " +
                                                       std::to_string(late) + "-" + std::to_string(record.size() - 1) +
                                                       " are a second block without its first; skipped\n";
        for (const char* format : {"csv", "jsonl", "fhir"}) {
            SCOPED_TRACE(std::to_string(between) + " reports between, " + format);
            const ProgramRun r = export_record(dir, std::string("--format=") + format, "> out.txt");
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.status, between == 10000 ? 0 : 1);
        }
    }
}

// A first block waiting for its second is held alone: the bytes read after
// it that hold no block are let go, whatever their length. (Sanitizers hold
// freed memory back, so the bound is for a plain build.)
TEST(ExportWindow, AWaitingFirstBlockDoesNotHoldTheBytesAfterIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built with AddressSanitizer, which keeps freed memory: the peak says nothing here";
#endif
    if (access(aud::test::peak_tool, X_OK) != 0) {
        REQUIRE_TOOL(std::string(aud::test::peak_tool) + " (Debian package time) measures the peak");
    }
    const Blocks b = golden_blocks();
    TempDir dir;
    {
        // Written as it is made: a fork takes this process's peak with it.
        std::ofstream record(dir / "etohdsmv.txt", std::ios::binary);
        record << b.typical_1;
        for (std::size_t i = 0, written = 0; written < (std::size_t{96} << 20); ++i) {
            const std::string line = "a line that is no block " + std::to_string(i) + "\n";
            record << line;
            written += line.size();
        }
        record << b.typical_2;
        ASSERT_TRUE(record.flush());
    }
    const long kib = aud::test::peak_resident_kib(dir, AUD_SCREEN_EXPORT_BINARY, "etohdsmv.txt");
    ASSERT_GT(kib, 0) << "the export did not run";
    EXPECT_LT(kib, 32 * 1024) << "the export held " << kib << " KiB for a record of 96 MiB without blocks";
}

}  // namespace
