// aud-screen-export --verify as a program: what it refuses, and that it
// never holds up a screening.
#include "front/verify_front.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "test_kit.h"

namespace {

using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::run_shell_in;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::write_file;

std::string session(const std::string& first)
{
    // The standard input of one screening: the session date, `first` as the first name, "Ash", the
    // date of birth, eleven criterion answers of which two are y, three more n answers and an
    // empty line.
    return "01/01/2026\n" + first + "\nAsh\n01/02/1980\n" + "y\nn\ny\nn\nn\nn\nn\nn\nn\nn\nn\n" + "n\nn\nn\n\n";
}

// Anything but a regular file at the seal path (a FIFO without a writer, a
// device, a folder) is refused at once with status 2, record untouched.
TEST(VerifyFront, ASealPathThatIsNoRegularFileIsRefusedAtOnceWithStatus2)
{
    TempDir dir;
    ASSERT_EQ(screen(dir, session("Ann")).status, 0);
    const std::string record = read_file(dir / "etohdsmv.txt");
    // The screening left a seal; it is removed so that each case can put its own kind of file at
    // that path.
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    const struct {
        const char* what;
        std::function<bool(const std::filesystem::path&)> make;
        const char* said;
    } cases[] = {
        {"a FIFO", [](const std::filesystem::path& p) { return mkfifo(p.c_str(), 0600) == 0; }, "not a regular file"},
        {"a folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); },
         "Is a directory"},
        {"a link to a FIFO",
         [&dir](const std::filesystem::path& p) {
             // The link is made before its target, so it dangles until mkfifo makes the FIFO; the
             // "not a regular file" message then shows that the seal path is followed through the
             // link.
             std::filesystem::create_symlink(dir / "fifo", p);
             return mkfifo((dir / "fifo").c_str(), 0600) == 0;
         },
         "not a regular file"},
        {"a device",
         [&dir](const std::filesystem::path& p) { return aud::test::own_null_device(dir, p.filename()).has_value(); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all because the folder case leaves a directory here; the link case also leaves
        // `fifo` behind, which the next line clears.
        std::filesystem::remove_all(dir / "etohdsmv.txt.seal");
        std::filesystem::remove(dir / "fifo");
        // Only a kind that cannot be made here is skipped. A FIFO must always be makeable, so a
        // failure there fails the test instead of skipping it.
        if (!c.make(dir / "etohdsmv.txt.seal")) {
            ASSERT_NE(std::string(c.what), "a FIFO");
            std::cout << "[  SKIPPED ] " << c.what << ": cannot be made here (mknod needs root)\n";
            continue;
        }
        // timeout bounds the run. A reader blocked opening a FIFO that has no writer would end
        // with timeout's own status, 124, not 2.
        const ProgramRun r = run_shell_in(dir, "timeout 10 " + aud::test::on_test_day(AUD_SCREEN_EXPORT_BINARY) +
                                                   " --verify");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("aud-screen-export: etohdsmv.txt.seal: ") + c.said + "\n");
        EXPECT_EQ(r.out, "");
        // The record's bytes must be the same as they were before any case ran.
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), record);
    }
}

// A reader started on a record whose seal path holds a FIFO, then a
// screening: the reader gives the record's lock back at once, so the
// screening is recorded and sealed with status 0.
TEST(VerifyFront, AScreeningStartedWhileAReaderMeetsAFifoSealIsRecorded)
{
    TempDir dir;
    ASSERT_EQ(screen(dir, session("Ann")).status, 0);
    std::filesystem::remove(dir / "etohdsmv.txt.seal");
    ASSERT_EQ(mkfifo((dir / "etohdsmv.txt.seal").c_str(), 0600), 0);
    write_file(dir / "in.txt", session("Ben"));
    const auto started = std::chrono::steady_clock::now();
    // The reader runs in the background and writes its status to a file. After half a second the
    // FIFO is removed and a screening runs on in.txt; `wait` holds the shell until the reader
    // ends.
    const ProgramRun r = run_shell_in(
        dir, "((timeout 20 " + aud::test::on_test_day(AUD_SCREEN_EXPORT_BINARY) +
                 " --verify > verify.out 2> verify.err; echo $? > verify.status) & sleep 0.5; rm etohdsmv.txt.seal; " +
                 aud::test::on_test_day(AUD_SCREEN_BINARY) + " < in.txt > screen.out 2> screen.err; echo $? > screen.status; wait)",
        "> out.txt", {});
    ASSERT_EQ(r.status, 0);
    // This bound is below the reader's 20-second timeout. A reader that sat on the FIFO until
    // killed, holding the lock, would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(read_file(dir / "verify.status"), "2\n");
    EXPECT_EQ(read_file(dir / "verify.err"), "aud-screen-export: etohdsmv.txt.seal: not a regular file\n");
    EXPECT_EQ(read_file(dir / "screen.status"), "0\n");
    EXPECT_EQ(read_file(dir / "screen.err"), "");
    // The new client's name in the record shows that the screening was written after the reader.
    EXPECT_NE(read_file(dir / "etohdsmv.txt").find("Ben"), std::string::npos);
}

// The record itself being a FIFO is refused with status 2, and the timeout keeps a blocking open
// from hanging the test.
TEST(VerifyFront, ARecordThatIsNoRegularFileIsRefusedAtOnce)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "etohdsmv.txt").c_str(), 0600), 0);
    const ProgramRun r =
        run_shell_in(dir, "timeout 10 " + aud::test::on_test_day(AUD_SCREEN_EXPORT_BINARY) + " --verify");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: not a regular file\n");
}

}  // namespace
