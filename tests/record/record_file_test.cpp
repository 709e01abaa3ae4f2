/*
 * Tests appending a report's two blocks to the record file: the bytes each append adds, that
 * earlier bytes stay, that a link is followed, the mode of a new file, the wait for another
 * program's lock, how a failed block is taken back, and the refusal of anything but a regular
 * file. Each test works in a fresh temporary folder and compares the file's bytes with golden
 * records or with what it wrote there itself.
 */
#include "record/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <future>
#include <optional>
#include <thread>

#include "fixtures.h"
#include "kit/files.h"

namespace aud {
namespace {

using test::HeldLock;
using test::read_file;
using test::TempDir;
using test::write_file;

// The typical report's two blocks, as written by hand in the golden record.
std::size_t typical_second_block_start()
{
    // The blank lines heading the second block split the golden record: the first block runs up to
    // them, the second from them to the end, so the two join back into the whole record.
    return test::golden("typical.record").find("\n\nADDITIONAL SPECIFIERS");
}
std::string typical_first_block()
{
    return test::golden("typical.record").substr(0, typical_second_block_start());
}
std::string typical_second_block()
{
    return test::golden("typical.record").substr(typical_second_block_start());
}

TEST(RecordFileAppend, CreatesTheFileAndAppendsAfterEarlierContentWithNoSeparator)
{
    TempDir dir;
    const RecordFile record(dir / "etohdsmv.txt");
    const Assessment a = test::typical_assessment();

    // Assessment block, then specifier block: in this order the two appends give the golden
    // typical record byte for byte.
    EXPECT_TRUE(record.append_assessment_block(a).ok());
    EXPECT_TRUE(record.append_specifier_block(a).ok());
    const std::string first = read_file(dir / "etohdsmv.txt");
    EXPECT_EQ(first, test::golden("typical.record"));

    // A second pair goes straight after the first with no separator, so the file is exactly two
    // copies.
    EXPECT_TRUE(record.append_assessment_block(a).ok());
    EXPECT_TRUE(record.append_specifier_block(a).ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), first + first);
}

TEST(RecordFileAppend, KeepsExistingBytesUntouched)
{
    TempDir dir;
    // The length of 29 is given so that the embedded NUL, the CR LF and the 0xff byte are all
    // kept; the append must leave them and only add after them.
    const std::string earlier("earlier report\r\n\0binary\xff tail", 29);
    write_file(dir / "etohdsmv.txt", earlier);
    const Assessment a = test::typical_assessment();
    EXPECT_TRUE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(a).ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), earlier + typical_first_block());
}

TEST(RecordFileAppend, FollowsALinkToARecordKeptElsewhere)
{
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "shared.txt", "earlier");
    // The record's name is a link to a file in another folder: the block must land in that file
    // and the link must stay a link.
    std::filesystem::create_symlink(elsewhere / "shared.txt", dir / "etohdsmv.txt");
    EXPECT_TRUE(RecordFile(dir / "etohdsmv.txt").append_specifier_block(test::typical_assessment()).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "etohdsmv.txt"));
    EXPECT_EQ(read_file(elsewhere / "shared.txt"), "earlier" + typical_second_block());
}

// The record holds health data: a new one is private whatever the umask
// allows, an existing one keeps the mode its owner gave it.
TEST(RecordFileAppend, ANewFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    using std::filesystem::perms;
    struct Case {
        mode_t umask;
        std::optional<perms> existing;
        perms expected;
    };
    // Whatever the umask, from none to 077, a created file gets owner read and write only; a file
    // that already has group read keeps it.
    const Case cases[] = {
        {000, std::nullopt, perms::owner_read | perms::owner_write},
        {022, std::nullopt, perms::owner_read | perms::owner_write},
        {077, std::nullopt, perms::owner_read | perms::owner_write},
        {022, perms::owner_read | perms::owner_write | perms::group_read,
         perms::owner_read | perms::owner_write | perms::group_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        TempDir dir;
        if (c.existing) {
            write_file(dir / "etohdsmv.txt", "");
            std::filesystem::permissions(dir / "etohdsmv.txt", *c.existing);
        }
        // The umask is process-wide, so it is set only around the append and put back at once.
        const mode_t saved = ::umask(c.umask);
        const Status result = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
        ::umask(saved);
        EXPECT_TRUE(result.ok()) << result.message();
        EXPECT_EQ(std::filesystem::status(dir / "etohdsmv.txt").permissions(), c.expected);
    }
}

TEST(RecordFileLock, AnAppendWaitsForTheLockAndCompletesOnceItIsReleased)
{
    TempDir dir;
    // The lock is taken before the append starts, so the append finds it held.
    HeldLock lock(dir / "etohdsmv.txt");
    ASSERT_TRUE(lock.locked());
    auto append = std::async(std::launch::async, [&] {
        return RecordFile(dir / "etohdsmv.txt").append_specifier_block(test::typical_assessment());
    });
    // After 300 ms the append must still be waiting and the file still empty; once the lock is
    // released it completes and writes its block.
    EXPECT_EQ(append.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the append did not wait for the lock";
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "");
    lock.release();
    EXPECT_TRUE(append.get().ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), typical_second_block());
}

TEST(RecordFileLock, ALockHeldBeyondThePatienceFailsTheBlockAndLeavesTheFileAlone)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", "earlier");
    HeldLock lock(dir / "etohdsmv.txt");
    ASSERT_TRUE(lock.locked());
    // With a patience of 100 ms against a lock that is never released, the append gives up with
    // this message and writes nothing.
    const Status result =
        RecordFile(dir / "etohdsmv.txt", std::chrono::milliseconds(100)).append_assessment_block(Assessment{});
    EXPECT_EQ(result.message(), "the record file is locked by another program");
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier");
}

// The wait sleeps between tries: a practitioner's machine must not spin a
// core for as long as another run holds the record.
TEST(RecordFileLock, WaitingForTheLockTakesAlmostNoProcessorTime)
{
    TempDir dir;
    HeldLock lock(dir / "etohdsmv.txt");
    ASSERT_TRUE(lock.locked());
    auto append = std::async(std::launch::async, [&] {
        const Status result = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
        timespec used {};
        // CLOCK_THREAD_CPUTIME_ID counts only this thread's processor time, and this thread runs
        // the whole wait, so the test's own sleep is not counted.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return std::make_pair(result, std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec));
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    lock.release();
    const auto [result, processor_time] = append.get();
    EXPECT_TRUE(result.ok()) << result.message();
    // Under 300 ms of processor time across a 2 s wait shows the append sleeps between tries
    // rather than polling without pause.
    EXPECT_LT(processor_time, std::chrono::milliseconds(300))
        << "the wait for the lock took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(processor_time).count()
        << " ms of processor time in 2 s";
}

// Another program holds the lock and appends a report while it holds it;
// then our block fails part-way (a file-size limit). What was written must be
// taken back to the size the file had once the lock was ours: the other
// program's report stays whole, nothing of our block remains.
TEST(RecordFileLock, ABlockThatFailsAfterTheWaitIsTakenBackToTheSizeFoundUnderTheLock)
{
    TempDir dir;
    const std::string earlier = test::golden("all_no.record");
    const std::string other_report = test::golden("typical.record");
    write_file(dir / "etohdsmv.txt", earlier);
    HeldLock lock(dir / "etohdsmv.txt");
    ASSERT_TRUE(lock.locked());

    // The append runs in a child of its own: the limit holds for a whole process.
    int reply[2];
    ASSERT_EQ(pipe(reply), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        lock.release();  // the parent's copy still holds it
        close(reply[0]);
        // The limit allows the earlier record, the other report and 100 bytes more, so the child's
        // typical first block, written after the other report, fails part-way.
        const rlim_t most = earlier.size() + other_report.size() + 100;
        const rlimit limit{most, most};
        setrlimit(RLIMIT_FSIZE, &limit);
        // SIGXFSZ would otherwise kill the child when a write passes the limit; ignored, the write
        // fails instead, and its error text is the message sent back.
        std::signal(SIGXFSZ, SIG_IGN);
        const std::string message =
            RecordFile(dir / "etohdsmv.txt").append_assessment_block(test::typical_assessment()).message();
        // _exit ends the child without unwinding, so no destructor of the objects it copied from
        // the parent runs; the exit code tells whether the whole message reached the pipe.
        _exit(write(reply[1], message.data(), message.size()) == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(reply[1]);
    // Time for the child to find the file and start waiting for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // While the child waits, the parent appends another full report under the lock, so the size
    // the child finds once it holds the lock is larger than when it began waiting.
    EXPECT_TRUE(lock.append(other_report));
    lock.release();
    std::string message;
    char buffer[256];
    // Reads until end of file, which comes once the child's write end closes at its exit.
    for (ssize_t got; (got = read(reply[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    close(reply[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(message, "File too large");
    // The file ends with the other report whole and nothing of the child's block.
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), earlier + other_report);
}

// Told to give up, an append stops waiting for a held lock at once; a free
// lock is still taken.
TEST(RecordFileLock, AnAppendToldToGiveUpStopsWaitingButStillTakesAFreeLock)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", "earlier");
    // The third argument is asked whether to give up; since it always answers true, a held lock is
    // never waited for.
    const RecordFile record(dir / "etohdsmv.txt", RecordFile::default_lock_patience, [] { return true; });
    {
        HeldLock lock(dir / "etohdsmv.txt");
        ASSERT_TRUE(lock.locked());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(record.append_assessment_block(Assessment{}).message(),
                  "interrupted while waiting for the record file lock");
        // Returns within five seconds and leaves the file as it was.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier");
    }
    // With the lock released, the same object, still told to give up, takes the free lock and
    // appends.
    EXPECT_TRUE(record.append_assessment_block(Assessment{}).ok());
    const std::string nothing_read = test::golden("nothing_read.record");
    // An empty assessment's first block is the nothing_read golden record up to its second block's
    // heading.
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier" + nothing_read.substr(0, nothing_read.find("\n\nADDITIONAL")));
}

TEST(RecordFileFailures, AnythingButARegularFileIsRefusedAndLeftAlone)
{
    struct Case {
        const char* what;
        void (*arrange)(const std::filesystem::path&);
        std::string reason;
    };
    const Case cases[] = {
        {"a folder", [](const auto& path) { std::filesystem::create_directory(path); }, "Is a directory"},
        // Opening a FIFO for writing would wait for a reader for ever.
        {"a FIFO without a reader", [](const auto& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
        // A device of the test's own, never a system one, named through a link.
        {"a link to a device", [](const auto& path) {
             const int made = mknod((path.parent_path() / "device").c_str(), S_IFCHR | 0666, makedev(1, 3));
             // Where mknod fails, a FIFO is made under the same name, which the append must also
             // refuse as not a regular file.
             if (made != 0) {
                 ASSERT_EQ(mkfifo((path.parent_path() / "device").c_str(), 0600), 0);  // where no device can be made
             }
             // The link's target is relative, so it resolves inside the test folder.
             std::filesystem::create_symlink("device", path);
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.arrange(dir / "etohdsmv.txt");
        const auto started = std::chrono::steady_clock::now();
        const Status result = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
        // Each refusal must come within a second, so no case may block, as opening a FIFO for
        // writing can.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(result.message(), c.reason);
    }
}

TEST(RecordFileFailures, AFIFOWithAReaderIsRefusedAndGetsNothing)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "etohdsmv.txt").c_str(), 0600), 0);
    // Opening the read end without blocking gives the FIFO a reader, so opening it for writing
    // would not block; the append must still refuse it.
    const int reader = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}).message(),
              "not a regular file");
    char byte;
    // A read of 0 bytes means no data is waiting and no writer holds the FIFO open: nothing was
    // written to it.
    EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing may reach whoever reads the FIFO";
    close(reader);
}

TEST(RecordFileFailures, AFolderWithoutWritePermissionIsReported)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    }
    TempDir dir;
    // Owner read and execute without write: creating a file in the folder is denied.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}).message(),
              "Permission denied");
}

}  // namespace
}  // namespace aud
