// The built program, run as a practitioner's shell would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/devices.h"
#include "kit/files.h"
#include "kit/programs.h"
#include "kit/traces.h"

namespace {

using aud::test::golden;
using aud::test::ProgramRun;
using aud::test::read_file;
using aud::test::TempDir;
using aud::test::write_file;

using aud::test::Limits;

// `path` a symbolic link to a character device of the test's own beside it,
// as the system's /dev/null (minor 3) or /dev/full (minor 7).
void link_to_own_device(const std::filesystem::path& path, unsigned minor)
{
    const std::filesystem::path device = path.string() + ".device";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
        GTEST_SKIP() << "cannot make a device of the test's own (mknod needs root): " << device;
    }
    std::filesystem::create_symlink(device, path);
}

// Runs the program in `dir` with `input` on standard input, through the
// shell so that `args` and `stdout_redirect` read as a practitioner types them.
ProgramRun run_binary(const TempDir& dir, const std::string& input, const std::string& args = "",
                     const std::string& stdout_redirect = "> out.txt", Limits limits = {})
{
    write_file(dir / "in.txt", input);
    const std::string command = "exec " + aud::test::on_test_day(AUD_SCREEN_BINARY, limits.environment) + " " + args +
                                " < in.txt " + stdout_redirect + " 2> err.txt";
    const int raw = aud::test::run_shell(dir.path(), command, limits);
    EXPECT_TRUE(WIFEXITED(raw)) << command;
    return {WEXITSTATUS(raw), read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

std::string record_error(const std::string& reason)
{
    return "aud-screen: cannot write record file etohdsmv.txt: " + reason + "\n";
}

const std::string first_block_lost = record_error("the first block of this report was not written");

TEST(Binary, TypicalRun)
{
    TempDir dir;
    const ProgramRun r = run_binary(dir, golden("typical.stdin"));
    EXPECT_EQ(r.out, golden("typical.stdout"));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Runs the program in `dir` with `args` as given, standard input a file of
// the typical answers; `input_read` tells how far into it the program read.
ProgramRun run_with_arguments(const TempDir& dir, const std::vector<std::string>& args, off_t& input_read)
{
    write_file(dir / "in.txt", golden("typical.stdin"));
    const int in = open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (chdir(dir.path().c_str()) != 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0) {
            _exit(127);
        }
        std::vector<char*> argv{const_cast<char*>("aud-screen")};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(AUD_SCREEN_BINARY, argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    input_read = lseek(in, 0, SEEK_CUR);  // the child shared this open file
    close(in);
    EXPECT_TRUE(WIFEXITED(raw));
    return {WEXITSTATUS(raw), read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

// --help and --version act where getopt_long reaches them; anything else is
// refused. Either way no answer is read and no record is made.
TEST(Binary, ArgumentsAreHelpVersionOrRefusedAndNothingIsReadOrRecorded)
{
    const std::string version =
        "aud-screen (aud-screen) 1.0.0\n"
        "Copyright (C) 2026 the aud-screen developers.\n"
        "License: MIT (Expat).\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n";
    auto refused = [](const std::string& arg) {
        return "aud-screen: unexpected argument '" + arg + "'\nTry 'aud-screen --help' for more information.\n";
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // "help": the usage text
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "help", ""},
        {{"--version"}, 0, version, ""},
        {{"-x"}, 2, "", refused("-x")},
        {{"foo"}, 2, "", refused("foo")},
        {{"etohdsmv.txt"}, 2, "", refused("etohdsmv.txt")},
        {{"--bogus"}, 2, "", refused("--bogus")},
        {{"--help=yes"}, 2, "", refused("--help=yes")},
        {{"-xh"}, 2, "", refused("-x")},
        {{"--", "--help"}, 2, "", refused("--help")},
        {{"--help", "-x", "foo"}, 0, "help", ""},
        {{"foo", "--version"}, 0, version, ""},  // options are taken before operands
        {{"-x", "--help"}, 2, "", refused("-x")},
        {{"--he"}, 0, "help", ""},  // a long option by its first letters
        {{"--vers"}, 0, version, ""},
        {{"-"}, 2, "", refused("-")},
        {{"--", "-x"}, 2, "", refused("-x")},
        {{"--version=1"}, 2, "", refused("--version=1")},
        {{"-\x1b"}, 2, "", refused("-\\x1b")},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += arg + " ";
        }
        SCOPED_TRACE(shown);
        TempDir dir;
        off_t input_read = -1;
        const ProgramRun r = run_with_arguments(dir, c.args, input_read);
        if (c.out == "help") {
            EXPECT_TRUE(r.out.starts_with("Usage: aud-screen\n")) << r.out;
            EXPECT_NE(r.out.find("etohdsmv.txt"), std::string::npos);
            EXPECT_NE(r.out.find("man aud-screen"), std::string::npos);
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(input_read, 0) << "an answer was read";
        EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
    }
}

TEST(Binary, HelpThatCannotBeWrittenFailsWithStatusOne)
{
    TempDir dir;
    AUD_OWN_DEVICE(device, own_full_device, dir, "full");
    const ProgramRun r = run_binary(dir, golden("typical.stdin"), "--help", "> '" + device + "'");
    EXPECT_EQ(r.err, "aud-screen: cannot write to standard output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
}

TEST(Binary, ASecondRunAppendsItsReportDirectlyAfterTheFirst)
{
    TempDir dir;
    run_binary(dir, golden("typical.stdin"));
    const ProgramRun r = run_binary(dir, golden("all_no.stdin"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record") + golden("all_no.record"));
}

// Input that ends before the first name leaves no report; later, the report
// holds what was read.
TEST(Binary, EndOfInputEndsTheRunWithStatusTwo)
{
    const std::string ended = "aud-screen: input ended before the assessment was complete\n";
    for (const std::string input : {"", "13/12/2026\n"}) {
        SCOPED_TRACE(input);
        TempDir dir;
        const ProgramRun r = run_binary(dir, input);
        EXPECT_EQ(r.out, golden("nothing_read.stdout"));
        EXPECT_EQ(r.err, ended + "aud-screen: nothing was recorded\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
    }
    TempDir dir;
    const ProgramRun r = run_binary(dir, "13/12/2026 Jane Doe 01/02/1980 y y n\n");
    EXPECT_EQ(r.err, ended);
    EXPECT_EQ(r.status, 2);
    const std::string record = read_file(dir / "etohdsmv.txt");
    EXPECT_EQ(record.rfind("FIRST NAME:  Jane\t LAST NAME:  Doe\t", 0), 0u);
    EXPECT_NE(record.find("Thank you for completing the DSM V   "), std::string::npos);
}

// Whatever stands in the way, the file afterwards holds exactly what it held
// before, and each lost block has its line.
TEST(Binary, ARecordThatCannotBeWrittenIsLeftAsItWasAndFailsWithStatusOne)
{
    struct Case {
        const char* what;
        void (*arrange)(const std::filesystem::path&);
        std::string reason;
        Limits limits;
    };
    const std::string earlier = golden("all_no.record");
    const Case cases[] = {
        {"a folder", [](const auto& path) { std::filesystem::create_directory(path); }, "Is a directory", {}},
        {"a FIFO nobody reads", [](const auto& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file", {}},
        // The write stops part way into the block; what it wrote is taken back.
        {"a file-size limit just above the record",
         [](const auto& path) { write_file(path, golden("all_no.record")); }, "File too large",
         {.file_size = earlier.size() + 100, .umask = std::nullopt, .environment = {}}},
        // Devices of the test's own, as the system's /dev/full and /dev/null
        // (last: where they cannot be made, the test stops there, skipped).
        {"a link to a full device", [](const auto& path) { link_to_own_device(path, 7); }, "not a regular file", {}},
        {"a link to a null device", [](const auto& path) { link_to_own_device(path, 3); }, "not a regular file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.arrange(dir / "etohdsmv.txt");
        if (IsSkipped()) {
            return;
        }
        const std::string before = read_file(dir / "etohdsmv.txt");
        const ProgramRun r = run_binary(dir, golden("typical.stdin"), "", "> out.txt", c.limits);
        EXPECT_EQ(r.out, golden("typical.stdout"));
        EXPECT_EQ(r.err, record_error(c.reason) + first_block_lost);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), before);
    }
}

// A file system with room for only part of a block: the part that fitted is
// taken back. Needs a tmpfs of its own, so root and a mount namespace.
TEST(Binary, AFullFileSystemLeavesNoFragmentOfTheBlock)
{
    TempDir dir;
    write_file(dir / "in.txt", golden("typical.stdin"));
    // 12 KiB: one page for a 3000-byte record, two pages of filler, so block
    // 1 fits only into the rest of the record's page.
    const std::string script =
        "cd '" + dir.path().string() + "' && mkdir fs && mount --make-rprivate / && "
        "mount -t tmpfs -o size=12k tmpfs fs && touch mounted || exit; "
        "printf '%3000s' '' | tr ' ' x > fs/etohdsmv.txt && printf '%8192s' '' > fs/filler && "
        "(cd fs && '" AUD_SCREEN_BINARY "' < ../in.txt > ../out.txt 2> ../err.txt; echo \\$? > ../status); "
        "cp fs/etohdsmv.txt after.txt";
    [[maybe_unused]] const int raw = std::system(("unshare -m sh -c \"" + script + "\" 2> '" + (dir / "unshare.txt").string() + "'").c_str());
    if (!std::filesystem::exists(dir / "mounted")) {
        GTEST_SKIP() << "cannot mount a tmpfs of the test's own here (needs root and a mount namespace)";
    }
    EXPECT_EQ(read_file(dir / "after.txt"), std::string(3000, 'x'));
    EXPECT_EQ(read_file(dir / "err.txt"), record_error("No space left on device") + first_block_lost);
    EXPECT_EQ(read_file(dir / "status"), "1\n");
    EXPECT_EQ(read_file(dir / "out.txt"), golden("typical.stdout"));
}

TEST(Binary, ANewRecordIsPrivateWhateverTheUmask)
{
    for (const mode_t mask : {000, 022, 077}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const ProgramRun r = run_binary(dir, golden("typical.stdin"), "", "> out.txt", {.file_size = {}, .umask = mask, .environment = {}});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(std::filesystem::status(dir / "etohdsmv.txt").permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// What reaches the kernel for each block: the file opened, locked, its size
// taken, the block written in one write, synced to disk, closed; a new file's
// folder synced too. A first name of 100,000 letters makes the block far
// larger than a page. (LeakSanitizer cannot run under a tracer.)
TEST(Binary, EachBlockIsLockedWrittenOnceSyncedAndSealedBeforeTheFileIsClosed)
{
    if (!aud::test::installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    std::string input = golden("typical.stdin");
    input.replace(input.find("Jane"), 4, std::string(100000, 'J'));
    write_file(dir / "in.txt", input);
    const std::string command = "cd '" + dir.path().string() +
                                "' && ASAN_OPTIONS=detect_leaks=0 strace -qq -o trace.txt -e trace=openat,fcntl,write,fdatasync,fsync,close "
                                "-e signal=none -s 0 '" AUD_SCREEN_BINARY "' < in.txt > out.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> calls;
    std::string record_fd = "none";
    std::string folder_fd = "none";
    std::string seal_fd = "none";
    for (const auto& [name, args, first_arg, result] : aud::test::succeeded_calls(read_file(dir / "trace.txt"))) {
        if (name == "openat" && args.find("\"etohdsmv.txt\"") != std::string::npos) {
            record_fd = result;
            calls.push_back("open");
        } else if (name == "openat" && args.find("\".\"") != std::string::npos) {
            folder_fd = result;
            calls.push_back("open folder");
        } else if (name == "openat" && args.find("\"etohdsmv.txt.seal\"") != std::string::npos) {
            seal_fd = result;
            calls.push_back("open seal");
        } else if (first_arg == seal_fd) {
            calls.push_back(name == "write" ? "write seal " + result : name + " seal");
            seal_fd = name == "close" ? "none" : seal_fd;
        } else if (first_arg == record_fd) {
            calls.push_back(name == "write" ? "write " + result : name);
            record_fd = name == "close" ? "none" : record_fd;
        } else if (first_arg == folder_fd) {
            calls.push_back(name + " folder");
            folder_fd = name == "close" ? "none" : folder_fd;
        }
    }
    const std::string record = read_file(dir / "etohdsmv.txt");
    const std::size_t first = record.find("\n\nADDITIONAL SPECIFIERS");
    ASSERT_NE(first, std::string::npos);
    // The seal's two lines, each written and synced while the record's lock
    // is still held; the new seal's folder synced too.
    const std::string seal = read_file(dir / "etohdsmv.txt.seal");
    const std::size_t seal_first = seal.find('\n') + 1;
    const std::vector<std::string> expected = {
        "open", "fcntl", "write " + std::to_string(first), "fdatasync",
        "open folder", "fsync folder", "close folder",
        "open seal", "write seal " + std::to_string(seal_first), "fdatasync seal",
        "open folder", "fsync folder", "close folder", "close seal", "close",
        "open", "fcntl", "write " + std::to_string(record.size() - first), "fdatasync",
        "open seal", "write seal " + std::to_string(seal.size() - seal_first), "fdatasync seal", "close seal",
        "close"};
    EXPECT_EQ(calls, expected) << read_file(dir / "trace.txt");
}

// What a real system does now and then, given on purpose by a preloaded
// library (tests/shim/io_faults.cpp): the session must end as it always does.
// A sanitized program checks that its runtime comes first; here the shim
// must, to sit in front of it.
TEST(Binary, ShortWritesNoLocksAndATransientReadFailureStillGiveTheWholeSession)
{
    struct Case {
        const char* what;
        std::string fault;
    };
    const Case cases[] = {
        // Each block and the console output go out in many short writes.
        {"writes of at most 100 bytes", "AUD_FAULT_WRITE_CAP=100"},
        {"writes of at most 1 byte", "AUD_FAULT_WRITE_CAP=1"},
        // A file system that cannot lock: the block is written without the lock.
        {"no locks", "AUD_FAULT_NO_LOCKS=1"},
        // Standard input left non-blocking and read before any input came.
        {"EAGAIN on the first read", "AUD_FAULT_STDIN_EAGAIN=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string environment = "LD_PRELOAD='" AUD_IO_FAULTS "' ASAN_OPTIONS=verify_asan_link_order=0 " + c.fault;
        const ProgramRun r = run_binary(dir, golden("typical.stdin"), "", "> out.txt",
                                        {.file_size = {}, .umask = {}, .environment = environment});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, golden("typical.stdout"));
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
    }
}

// A writer that ignores the lock appends its report while the sync of our
// first block is failing. The roll-back must not cut that report away: it
// leaves the file alone and says that our block may remain.
TEST(Binary, ARollBackThatMeetsAnotherWritersBytesKeepsThemAndSaysSo)
{
    if (!aud::test::installed("strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    write_file(dir / "in.txt", golden("typical.stdin"));
    // The first sync waits two seconds, then fails. (LeakSanitizer cannot
    // run under a tracer.)
    const std::string command =
        "cd '" + dir.path().string() +
        "' && ASAN_OPTIONS=detect_leaks=0 exec strace -qq -o trace.txt "
        "-e inject=fdatasync:error=EIO:delay_enter=2000000:when=1 '" AUD_SCREEN_BINARY
        "' < in.txt > out.txt 2> err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::filesystem::path record = dir / "etohdsmv.txt";
    const auto block_written = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(record, error);
        return !error && size > 0;
    };
    for (int tries = 0; tries < 2000 && !block_written(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(block_written()) << "the first block never reached the record";
    const std::string other_report = golden("all_no.record");
    {
        std::ofstream other(record, std::ios::binary | std::ios::app);
        other << other_report;
    }
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string typical = golden("typical.record");
    EXPECT_EQ(read_file(record), typical.substr(0, typical.find("\n\nADDITIONAL SPECIFIERS")) + other_report);
    EXPECT_EQ(read_file(dir / "err.txt"),
              record_error("Input/output error; a partial block may remain") + first_block_lost);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(dir / "out.txt"), golden("typical.stdout"));
}

// A standard input that cannot be read is no input that ended: the reason is
// given. Nothing was read, so nothing is recorded.
TEST(Binary, AStandardInputThatCannotBeReadIsReportedWithStatusTwo)
{
    struct Case {
        const char* redirect;
        std::string reason;
    };
    for (const Case& c : {Case{"< /", "Is a directory"}, Case{"<&-", "Bad file descriptor"}}) {
        SCOPED_TRACE(c.redirect);
        TempDir dir;
        const ProgramRun r = run_binary(dir, "", "", std::string("> out.txt ") + c.redirect);
        EXPECT_EQ(r.err, "aud-screen: cannot read standard input: " + c.reason + "\naud-screen: nothing was recorded\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
    }
}

// As root, the run drops to the user nobody, for whom the test folder is
// read-only; any other user gets a folder made read-only.
TEST(Binary, AFolderWithoutWritePermissionFailsWithStatusOne)
{
    TempDir dir;
    std::string as_user;
    if (geteuid() == 0) {
        if (!aud::test::installed("setpriv")) {
            GTEST_SKIP() << "running as root without setpriv: cannot run as a user who lacks write permission";
        }
        as_user = "--reuid=nobody --regid=nogroup --clear-groups";
        if (std::system(("setpriv " + as_user + " test -x '" AUD_SCREEN_BINARY "'").c_str()) != 0) {
            GTEST_SKIP() << "the user nobody cannot reach the built program from here";
        }
    }
    write_file(dir / "in.txt", golden("typical.stdin"));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_write |
                                                 std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const std::string launcher = as_user.empty() ? "" : "setpriv " + as_user + " ";
    const TempDir sink;  // the console's output, beside the read-only folder
    const std::string command = "cd '" + dir.path().string() + "' && " + launcher + "'" AUD_SCREEN_BINARY
                                "' < in.txt 2>&1 > '" + (sink / "out.txt").string() + "'";
    std::string errors;
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    for (int c; (c = std::fgetc(run)) != EOF;) {
        errors.push_back(static_cast<char>(c));
    }
    const int raw = pclose(run);
    EXPECT_EQ(errors, record_error("Permission denied") + first_block_lost);
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "etohdsmv.txt"));
}

TEST(Binary, ConsoleOutputThatCannotBeWrittenFailsWithStatusOne)
{
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "a full device" : "standard output closed");
        TempDir dir;
        std::string out = ">&-";
        if (full) {
            AUD_OWN_DEVICE(device, own_full_device, dir, "full");
            out = "> '" + device + "'";
        }
        const ProgramRun r = run_binary(dir, golden("typical.stdin"), "", out);
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), golden("typical.record"));
        EXPECT_EQ(r.err, "aud-screen: cannot write to standard output: the console output was lost\n");
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace

namespace {

// Each run's blocks name its client. Names far longer than a page make each
// block a large write.
TEST(Binary, RunsStartedTogetherNeverTearEachOthersBlocks)
{
    constexpr int runs = 24;
    TempDir dir;
    const std::string typical = golden("typical.record");
    const std::size_t split = typical.find("\n\nADDITIONAL SPECIFIERS");
    ASSERT_NE(split, std::string::npos);
    std::vector<std::string> first_blocks;
    std::vector<std::string> second_blocks;
    std::vector<std::string> inputs;
    for (int i = 0; i < runs; ++i) {
        const std::string name = "Client" + std::to_string(i) + std::string(100000, 'x');
        std::string first_block = typical.substr(0, split);
        first_block.replace(first_block.find("Jane"), 4, name);
        first_blocks.push_back(first_block);
        // Up to its first block's checksum, which follows with its ")".
        std::string second_block = typical.substr(split, typical.size() - split - 17);
        second_block.replace(second_block.find("Jane"), 4, name);
        second_blocks.push_back(second_block);
        std::string input = golden("typical.stdin");
        input.replace(input.find("Jane"), 4, name);
        inputs.push_back(input);
    }
    // Every run starts and waits for its first answer; then all are answered
    // at once, so their record writes overlap.
    std::vector<FILE*> sessions;
    for (int i = 0; i < runs; ++i) {
        const std::string command =
            "cd '" + dir.path().string() + "' && exec '" + AUD_SCREEN_BINARY + "' >> console.txt";
        sessions.push_back(popen(command.c_str(), "w"));
        ASSERT_NE(sessions.back(), nullptr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < runs; ++i) {
        std::fputs(inputs[i].c_str(), sessions[i]);
        std::fflush(sessions[i]);
    }
    for (FILE* session : sessions) {
        EXPECT_EQ(pclose(session), 0);
    }

    // The record must read, from its first byte to its last, as whole blocks.
    const std::string record = read_file(dir / "etohdsmv.txt");
    std::vector<int> first_seen(runs, 0);
    int second_seen = 0;
    for (std::size_t at = 0; at < record.size();) {
        const std::string_view rest = std::string_view(record).substr(at);
        const auto second = std::find_if(second_blocks.begin(), second_blocks.end(),
                                         [&](const std::string& block) { return rest.starts_with(block); });
        if (second != second_blocks.end() && rest.size() >= second->size() + 17 &&
            std::all_of(rest.begin() + second->size(), rest.begin() + second->size() + 16,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) &&
            rest[second->size() + 16] == ')') {
            ++second_seen;
            at += second->size() + 17;
            continue;
        }
        const auto whole = std::find_if(first_blocks.begin(), first_blocks.end(),
                                        [&](const std::string& block) { return rest.starts_with(block); });
        ASSERT_NE(whole, first_blocks.end()) << "a torn block at byte " << at;
        ++first_seen[whole - first_blocks.begin()];
        at += whole->size();
    }
    EXPECT_EQ(first_seen, std::vector<int>(runs, 1));
    EXPECT_EQ(second_seen, runs);
}

}  // namespace
