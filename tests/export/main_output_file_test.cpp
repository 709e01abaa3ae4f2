// The export program's output file: written whole and private, or left as it
// was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "kit/devices.h"
#include "kit/files.h"
#include "kit/programs.h"
#include "kit/traces.h"
#include "main_kit.h"

namespace {

using aud::test::export_record;
using aud::test::golden;
using aud::test::header;
using aud::test::Limits;
using aud::test::names_in;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::record_of_at_least;
using aud::test::screen;
using aud::test::TempDir;
using aud::test::typical_row;
using aud::test::write_file;

namespace fs = std::filesystem;

// The CSV expected from exporting golden("typical.record") alone: the header, then report 1 at
// offset 0 with the typical answers, specifier answers n,n,y, the one specifier they give, status
// complete and an empty problems column.
const std::string typical_csv = header + "1,0," + typical_row + "n,n,y,controlled environment,complete,\n";
// Read and write for the owner only (0600), the mode every newly made output file must carry
// whatever the umask.
const fs::perms private_mode = fs::perms::owner_read | fs::perms::owner_write;
// Adds group read (0640), a mode a new output never gets, so finding it after a run shows the old
// file kept its mode.
const fs::perms shared_mode = private_mode | fs::perms::group_read;

// Each of the four umask and option pairs runs in a fresh folder, so one pair's files never show
// up in another pair's listing.
TEST(ExportOutputFile, ANewFileIsWrittenWholeAndPrivateWhateverTheUmask)
{
    // With umask 022 a file opened with mode 0666 would come out 0644, and with 077 it would be
    // 0600; the mode check expects 0600 for both, so it passes only if the mode does not follow
    // the umask.
    for (const mode_t mask : {022, 077}) {
        for (const std::string option : {"-o out.csv", "--output=out.csv"}) {
            SCOPED_TRACE(std::to_string(mask) + " " + option);
            TempDir dir;
            write_file(dir / "etohdsmv.txt", golden("typical.record"));
            // Standard output goes to out.txt and the run gets the chosen umask; the file-size
            // limit and environment stay unset.
            const ProgramRun r = export_record(dir, option, "> out.txt", {.file_size = {}, .umask = mask, .environment = {}});
            EXPECT_EQ(r.status, 0);
            // With -o nothing at all is written to standard output.
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
            EXPECT_EQ(fs::status(dir / "out.csv").permissions(), private_mode);
            // The sorted listing must be exactly these names; a replacement left beside out.csv
            // would add a name beginning ".out.csv." and fail here.
            EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"err.txt", "etohdsmv.txt", "out.csv", "out.txt"}));
        }
    }
}

TEST(ExportOutputFile, AnExistingFileIsReplacedAndKeepsItsMode)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    write_file(dir / "out.csv", "old contents\n");
    // The old file gets group read, which a newly made file would not have.
    fs::permissions(dir / "out.csv", shared_mode);
    const ProgramRun r = export_record(dir, "-o out.csv");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
    // The replacement takes on the old file's 0640 mode, not the 0600 a new file gets.
    EXPECT_EQ(fs::status(dir / "out.csv").permissions(), shared_mode);
}

TEST(ExportOutputFile, ARunWithSomethingSkippedStillWritesTheFile)
{
    TempDir dir;
    // Four bytes of "junk" follow one whole report.
    write_file(dir / "etohdsmv.txt", golden("typical.record") + "junk");
    const ProgramRun r = export_record(dir, "-o out.csv");
    // Status 1 means something was skipped but the export finished; every failure case below
    // expects 2.
    EXPECT_EQ(r.status, 1);
    // The junk begins just past the report, so its inclusive range is size to size+3; a 2000-byte
    // report would give "bytes 2000-2003".
    const std::size_t junk = golden("typical.record").size();
    EXPECT_EQ(r.err, "aud-screen-export: etohdsmv.txt: bytes " + std::to_string(junk) + "-" +
                         std::to_string(junk + 3) + " are not a report; skipped\n");
    // Skipped bytes do not stop the output file from being replaced with the good row.
    EXPECT_EQ(read_file(dir / "out.csv"), typical_csv);
}

// Whatever fails, the file holds what it held, with its mode, and nothing
// else is left in its folder.
TEST(ExportOutputFile, AFailureLeavesTheFileAsItWasAndNoReplacementBehind)
{
    // 2 << 20 is 2,097,152 bytes of whole reports, far beyond the 16384-byte file-size limit
    // below, so that limit is reached part way through the write.
    const std::string record = record_of_at_least(2 << 20);
    // Each case holds its label, the arguments (shell redirections included), the run's limits and
    // the single error line expected.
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
        // A fresh folder per case, so every run starts from the same names and the same old
        // out.csv.
        TempDir dir;
        // The named pipe is made in every case, not only the pipe case, so the expected listing is
        // the same for all of them.
        ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
        // When own_null_device cannot make the device, the device case alone is given up.
        if (!aud::test::own_null_device(dir, "device")) {
            // Only this case needs a real device; the others go on with a plain file of the same
            // name.
            if (c.args == "-o device") {
                std::cout << "no device could be made here (mknod needs root): the device row is skipped\n";
                continue;
            }
            // An empty regular file named "device" keeps "device" in the listing for every other
            // case.
            write_file(dir / "device", "");  // listed alike
        }
        // The 2 MiB record, and an old out.csv in 0640, so each failure can be checked against
        // exactly these bytes and this mode.
        write_file(dir / "etohdsmv.txt", record);
        write_file(dir / "out.csv", "old contents\n");
        fs::permissions(dir / "out.csv", shared_mode);
        const ProgramRun r = export_record(dir, c.args, "> out.txt", c.limits);
        // Every case is a failure: status 2, never the 1 of a run that merely skipped bytes.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        // A failed run writes nothing to standard output either.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir / "out.csv"), "old contents\n");
        EXPECT_EQ(fs::status(dir / "out.csv").permissions(), shared_mode);
        // The record itself is left byte for byte, even where -o names it.
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), record);
        // The six names every case creates, and nothing more: no replacement file survives any
        // failure.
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
    // LD_PRELOAD loads the I/O fault library into the program, AUD_FAULT_WRITE_ZERO=1 asks it for
    // writes that return zero, and ASAN_OPTIONS turns off the address sanitizer's check that its
    // runtime comes first in the load order, which a preload would otherwise fail.
    const ProgramRun r = run_shell_in(dir, "LD_PRELOAD='" AUD_IO_FAULTS "' ASAN_OPTIONS=verify_asan_link_order=0 "
                                           "AUD_FAULT_WRITE_ZERO=1 '" AUD_SCREEN_EXPORT_BINARY "' -o out.csv");
    // A write that returns 0 sets no errno, so the program must choose an error to report; the
    // test expects the Input/output error message.
    EXPECT_EQ(r.err, "aud-screen-export: cannot write out.csv: Input/output error\n");
    EXPECT_EQ(r.status, 2);
    // The old contents stay, and the listing shows no replacement left behind.
    EXPECT_EQ(read_file(dir / "out.csv"), "old contents\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"err.txt", "etohdsmv.txt", "out.csv", "out.txt"}));
}

// The replacement is on disk before it takes the name, and the name is on
// disk before the run ends: what strace sees the program do.
TEST(ExportOutputFile, TheReplacementIsSyncedBeforeTheRenameAndTheFolderAfterIt)
{
    // Without strace the system calls cannot be seen, so the test is skipped rather than failed.
    if (!aud::test::installed("strace")) {
        GTEST_SKIP() << "strace is not installed (Debian package strace): the syncs were not traced";
    }
    TempDir dir;
    write_file(dir / "etohdsmv.txt", golden("typical.record"));
    // strace -qq drops its attach and exit messages, -o sends the trace to trace.txt, the first -e
    // keeps only opens, syncs, renames and closes, and -e signal=none drops signal lines;
    // detect_leaks=0 because LeakSanitizer cannot run under ptrace.
    const ProgramRun r = run_shell_in(dir, "ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.txt "
                                           "-e trace=openat,fsync,fdatasync,rename,renameat,renameat2,close "
                                           "-e signal=none '" AUD_SCREEN_EXPORT_BINARY "' -o out.csv");
    // The trace is only worth reading for a run that succeeded.
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> calls;
    // Descriptors are kept as strace's text; "none" matches no real descriptor, so a sync or close
    // before the matching open is passed over.
    std::string temporary_fd = "none";
    std::string folder_fd = "none";
    // Each successful traced call comes apart into its name, its whole argument text, its first
    // argument and its result.
    for (const auto& [name, args, first_arg, result] : aud::test::succeeded_calls(read_file(dir / "trace.txt"))) {
        // The replacement is opened under a hidden name starting ".out.csv." in the current
        // folder; the openat result is its descriptor.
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
    // Any other order fails, e.g. a rename before "sync replacement", which would let a crash
    // leave out.csv naming data not yet on disk.
    const std::vector<std::string> expected = {"open replacement", "sync replacement", "close replacement", "rename",
                                               "open folder",      "sync folder",      "close folder"};
    // On a mismatch the whole trace is printed to show what the program did.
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
    // out.csv is a relative link to exports/latest.csv; the export must replace latest.csv and
    // leave the link as it is.
    fs::create_symlink("exports/latest.csv", dir / "out.csv");
    // pathconf gives the longest single name this folder's file system accepts; a name of exactly
    // that many 'n' characters must work as the output.
    const std::string long_name(static_cast<std::size_t>(pathconf(dir.path().c_str(), _PC_NAME_MAX)), 'n');
    for (const std::string& args : {std::string("-o out.csv"), "-o " + long_name}) {
        // Only the first 20 characters go in the trace, so the long name does not flood the log.
        SCOPED_TRACE(args.substr(0, 20));
        const ProgramRun r = export_record(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    // The link is still a link, not a regular file put in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "out.csv"));
    EXPECT_EQ(read_file(dir / "exports" / "latest.csv"), typical_csv);
    EXPECT_EQ(read_file(dir / long_name), typical_csv);
    // The replacement was made beside latest.csv, in the target's folder, and nothing of it is
    // left there.
    EXPECT_EQ(names_in(dir / "exports"), std::vector<std::string>{"latest.csv"});
    // The long name sorts after "exports" ('n' after 'e') and before "out.csv" ('n' before 'o').
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"err.txt", "etohdsmv.txt", "exports", long_name, "out.csv", "out.txt"}));
}

TEST(ExportOutputFile, ATerminatingSignalLeavesNoReplacementBehind)
{
    TempDir dir;
    // The program is started with a pipe as its standard input; nothing is fed, so it waits for
    // its record.
    aud::test::FedRun run(dir.path(), AUD_SCREEN_EXPORT_BINARY, {"-o", "out.csv", "-"});
    ASSERT_TRUE(run.started());
    // The replacement is made before the record is read, which here waits.
    for (int i = 0; i < 1000 && names_in(dir.path()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::vector<std::string> during = names_in(dir.path());
    // Exactly one name: the replacement; out.csv does not exist yet.
    ASSERT_EQ(during.size(), 1u);
    // rfind with position 0 tests that the name begins with ".out.csv.".
    EXPECT_EQ(during[0].rfind(".out.csv.", 0), 0u) << during[0];
    kill(run.pid(), SIGTERM);
    const int raw = run.wait();
    run.end_feed();
    // The run must end by SIGTERM itself, not by a normal exit.
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw;
    // The folder is left empty: the replacement is gone and no out.csv was made.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

}  // namespace
