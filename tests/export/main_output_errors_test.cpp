// The export program when its standard output cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "kit/devices.h"
#include "kit/files.h"
#include "kit/programs.h"
#include "main_kit.h"

namespace {

using aud::test::export_record;
using aud::test::golden;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::record_of_at_least;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

TEST(ExportOutputErrors, AFullDeviceFailsWithStatusTwo)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    // The whole export of one report is one final write.
    for (const std::string args : {"", "--format=jsonl", "--help", "--version"}) {
        SCOPED_TRACE(args);
        const ProgramRun r = export_record(dir, args, "> '" + device + "'");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "aud-screen-export: cannot write to standard output: No space left on device\n");
    }
}

// The first write that fails ends the run: the record, fed through a pipe,
// is read no further.
TEST(ExportOutputErrors, AFullDeviceEndsTheRunLongBeforeTheRecordIsRead)
{
    const std::string record = record_of_at_least(8 << 20);
    for (const char* format : {"--format=csv", "--format=jsonl"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::string err = (dir / "err.txt").string();
        AUD_OWN_DEVICE(device, own_full_device, dir, "full");
        aud::test::FedRun run(dir.path(), AUD_SCREEN_EXPORT_BINARY, {format, "-"}, device, err);
        ASSERT_TRUE(run.started());
        const std::size_t fed = run.feed(record);
        run.end_feed();
        const int raw = run.wait();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
        EXPECT_EQ(read_file(err), "aud-screen-export: cannot write to standard output: No space left on device\n");
        EXPECT_LT(fed, record.size() / 4);
    }
}

// A reader that goes away: with SIGPIPE at its default the program ends by
// it, silently, as other tools do; with SIGPIPE ignored the write fails and
// says so.
TEST(ExportOutputErrors, AClosedPipeEndsTheRun)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", record_of_at_least(4 << 20));
    const std::string program =
        aud::test::on_test_day(AUD_SCREEN_EXPORT_BINARY) + " etohdsmv.txt 2> err.txt; echo $? > status; }";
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
        aud::test::run_shell(dir.path(), c.script + " | head -c 100 > head.txt");
        EXPECT_EQ(read_file(dir / "status"), c.status);
        EXPECT_EQ(read_file(dir / "err.txt"), c.err);
    }
}

}  // namespace
