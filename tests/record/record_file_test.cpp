#include "record/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <optional>

#include "fixtures.h"
#include "record/report_text.h"
#include "test_kit.h"

namespace aud {
namespace {

using test::HeldLock;
using test::read_file;
using test::TempDir;
using test::write_file;

TEST(RecordFileAppend, CreatesTheFileAndAppendsAfterEarlierContentWithNoSeparator)
{
    TempDir dir;
    const RecordFile record(dir / "etohdsmv.txt");
    const Assessment a = test::typical_assessment();

    EXPECT_TRUE(record.append_assessment_block(a).ok());
    EXPECT_TRUE(record.append_specifier_block(a).ok());
    const std::string first = read_file(dir / "etohdsmv.txt");
    EXPECT_EQ(first, test::golden("typical.record"));

    EXPECT_TRUE(record.append_assessment_block(a).ok());
    EXPECT_TRUE(record.append_specifier_block(a).ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), first + first);
}

TEST(RecordFileAppend, KeepsExistingBytesUntouched)
{
    TempDir dir;
    const std::string earlier("earlier report\r\n\0binary\xff tail", 29);
    write_file(dir / "etohdsmv.txt", earlier);
    const Assessment a = test::typical_assessment();
    EXPECT_TRUE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(a).ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), earlier + first_block_text(a));
}

TEST(RecordFileAppend, FollowsALinkToARecordKeptElsewhere)
{
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "shared.txt", "earlier");
    std::filesystem::create_symlink(elsewhere / "shared.txt", dir / "etohdsmv.txt");
    EXPECT_TRUE(RecordFile(dir / "etohdsmv.txt").append_specifier_block(test::typical_assessment()).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "etohdsmv.txt"));
    EXPECT_EQ(read_file(elsewhere / "shared.txt"), "earlier" + second_block_text(test::typical_assessment()));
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
    HeldLock lock(dir / "etohdsmv.txt");
    auto append = std::async(std::launch::async, [&] {
        return RecordFile(dir / "etohdsmv.txt").append_specifier_block(test::typical_assessment());
    });
    EXPECT_EQ(append.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the append did not wait for the lock";
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "");
    lock.release();
    EXPECT_TRUE(append.get().ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), second_block_text(test::typical_assessment()));
}

TEST(RecordFileLock, ALockHeldBeyondThePatienceFailsTheBlockAndLeavesTheFileAlone)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", "earlier");
    HeldLock lock(dir / "etohdsmv.txt");
    const Status result =
        RecordFile(dir / "etohdsmv.txt", std::chrono::milliseconds(100)).append_assessment_block(Assessment{});
    EXPECT_EQ(result.message(), "the record file is locked by another program");
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier");
}

// Told to give up, an append stops waiting for a held lock at once; a free
// lock is still taken.
TEST(RecordFileLock, AnAppendToldToGiveUpStopsWaitingButStillTakesAFreeLock)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", "earlier");
    const RecordFile record(dir / "etohdsmv.txt", RecordFile::default_lock_patience, [] { return true; });
    {
        HeldLock lock(dir / "etohdsmv.txt");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(record.append_assessment_block(Assessment{}).message(),
                  "interrupted while waiting for the record file lock");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier");
    }
    EXPECT_TRUE(record.append_assessment_block(Assessment{}).ok());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier" + first_block_text(Assessment{}));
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
        {"a link to /dev/null", [](const auto& path) { std::filesystem::create_symlink("/dev/null", path); },
         "not a regular file"},
        {"a link to /dev/full", [](const auto& path) { std::filesystem::create_symlink("/dev/full", path); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.arrange(dir / "etohdsmv.txt");
        const auto started = std::chrono::steady_clock::now();
        const Status result = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(result.message(), c.reason);
    }
}

TEST(RecordFileFailures, AFIFOWithAReaderIsRefusedAndGetsNothing)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "etohdsmv.txt").c_str(), 0600), 0);
    const int reader = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}).message(),
              "not a regular file");
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing may reach whoever reads the FIFO";
    close(reader);
}

TEST(RecordFileFailures, AFolderWithoutWritePermissionIsReported)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    }
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}).message(),
              "Permission denied");
}

}  // namespace
}  // namespace aud
