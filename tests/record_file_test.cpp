/*
 * Tests how an `Assessment` becomes its two text blocks and how `RecordFile` appends those blocks
 * to a file on disk. The block tests compare `assessment_block` and `specifier_block` against a
 * golden record or against chosen substrings. The append tests run against files in a `TempDir`.
 * An `AppendResult` is false on success, and its `reason()` gives the text of a failure. The lock
 * tests hold an open-file-description lock from this same process so that the append has to wait,
 * and the failure tests check that anything other than a regular file is refused quickly.
 */
#include "record/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <optional>

#include "test_support.h"

namespace aud {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Gives each of the three `'y'` answers (positions 0, 1 and 3 of `"yynynnnnnnn"`) its match in
// `score` = 3, so this assessment agrees with the golden record.
Assessment typical_assessment()
{
    Assessment a;
    a.client = {"13/12/2026", "Jane", "Doe", "01/02/1980"};
    const std::string answers = "yynynnnnnnn";
    std::copy(answers.begin(), answers.end(), a.answers.begin());
    a.score = 3;
    a.specifier_answers = {'n', 'n', 'y'};
    return a;
}

TEST(RecordBlocks, TheTypicalReportMatchesTheGoldenRecord)
{
    const Assessment a = typical_assessment();
    EXPECT_EQ(assessment_block(a) + specifier_block(a), testing::golden("typical.record"));
}

// A default `Assessment` has empty words, so each label runs straight into the separator that
// follows it; the 78 bytes cover the whole header line plus the start of the next text.
TEST(RecordBlocks, EmptyWordsLeaveEachLabelFollowedByTheNextSeparator)
{
    const Assessment never_read;
    const std::string block = assessment_block(never_read);
    EXPECT_EQ(block.substr(0, 78),
              "FIRST NAME:  \t LAST NAME:  \tTODAYS DATE:  \t Clients Date Of Birth:  \n"
              "\n The fol");
}

// The block prints each answer character as stored, case included, and prints `a.score` as it
// stands: this `'Y'` leaves the score at its default 0.
TEST(RecordBlocks, AnswersAreRecordedExactlyAsReadAndUnreadOnesShowTheirStartValue)
{
    Assessment a;
    a.answers = {'Y', 'N', '7', '-', '-', '-', '-', '-', '-', '-', '-'};
    const std::string block = assessment_block(a);
    EXPECT_NE(block.find("control alcohol use.\t Answer:  N\n"), std::string::npos);
    EXPECT_NE(block.find("longer period than was intended. \t Answer:  Y\n"), std::string::npos);
    EXPECT_NE(block.find("from its effects. \t Answer:  7\n"), std::string::npos);
    EXPECT_NE(block.find("effects of alcohol.\t Answer:  -\t\n 7.\t"), std::string::npos);
    EXPECT_NE(block.find("       Answer: \t-\n\n\n\n Your total Alcohol Disorder score is:  0  Out of 11 \n\n"),
              std::string::npos);
}

// The expected text is compared byte for byte, spelling included, so any change to the wording
// must be made here as well.
TEST(RecordBlocks, WithAScoreTheFirstSpecifierAnswerIsRecordedWithoutItsQuestion)
{
    Assessment a;
    a.score = 1;
    a.specifier_answers = {'y', '-', 'Y'};
    EXPECT_EQ(specifier_block(a),
              "\n\nADDITIONAL SPECIFIERS: \n\n"
              "       Answer: \ty\n\n"
              "\n Specify : In Early remission \n\n"
              "\n (2) If full criteria has prevoiusly been met, and NO Criteria for alcohol disorder "
              "have been met for 12 MONTHS OR LONGER \n"
              "       Answer: \t-\n\n"
              "\n (3) Is the client in a controled environmnet?. e.g Rehab, Hospital or other program "
              "which prvents access to general public \n"
              "       Answer: \tY\n\n"
              "\n\n\nThank you for completing the DSM V   (recorded by aud-screen)");
}

// A score of 12 lies outside 0 to 11, so the block stops right after the diagnosis heading with no
// band text.
TEST(RecordBlocks, AScoreWithoutABandEndsAfterTheDiagnosisHeading)
{
    Assessment a;
    a.score = 12;
    const std::string block = assessment_block(a);
    const std::string tail = "score is:  12  Out of 11 \n\n\n\n The final diagnosis:\n\n";
    EXPECT_EQ(block.substr(block.size() - tail.size()), tail);
}

// The second pair of appends lands directly after the first, so the file must equal the first
// content twice with nothing between.
TEST(RecordFileAppend, CreatesTheFileAndAppendsAfterEarlierContentWithNoSeparator)
{
    TempDir dir;
    const RecordFile record(dir / "etohdsmv.txt");
    const Assessment a = typical_assessment();

    EXPECT_FALSE(record.append_assessment_block(a));
    EXPECT_FALSE(record.append_specifier_block(a));
    const std::string first = read_file(dir / "etohdsmv.txt");
    EXPECT_EQ(first, testing::golden("typical.record"));

    EXPECT_FALSE(record.append_assessment_block(a));
    EXPECT_FALSE(record.append_specifier_block(a));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), first + first);
}

TEST(RecordFileAppend, KeepsExistingBytesUntouched)
{
    TempDir dir;
    // The length argument keeps the embedded NUL: 16 + 1 + 6 + 1 + 5 gives 29 bytes, and the
    // `\xff` byte checks that no text conversion takes place.
    const std::string earlier("earlier report\r\n\0binary\xff tail", 29);
    write_file(dir / "etohdsmv.txt", earlier);
    const Assessment a = typical_assessment();
    EXPECT_FALSE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(a));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), earlier + assessment_block(a));
}

TEST(RecordFileAppend, FollowsALinkToARecordKeptElsewhere)
{
    TempDir dir;
    TempDir elsewhere;
    write_file(elsewhere / "shared.txt", "earlier");
    std::filesystem::create_symlink(elsewhere / "shared.txt", dir / "etohdsmv.txt");
    EXPECT_FALSE(RecordFile(dir / "etohdsmv.txt").append_specifier_block(typical_assessment()));
    // The path must still be a link afterwards, and the bytes must land in the file it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "etohdsmv.txt"));
    EXPECT_EQ(read_file(elsewhere / "shared.txt"), "earlier" + specifier_block(typical_assessment()));
}

// The record holds health data: a new one is private whatever the umask
// allows, an existing one keeps the mode its owner gave it.
TEST(RecordFileAppend, ANewFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    using std::filesystem::perms;
    // `existing` set to `nullopt` means no file exists before the append; otherwise the file is
    // made empty with those permissions.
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
        // The umask is changed only around the append and restored at once, so the other cases and
        // tests run under the usual mask.
        const mode_t saved = ::umask(c.umask);
        const AppendResult result = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
        ::umask(saved);
        EXPECT_FALSE(result) << result.reason();
        EXPECT_EQ(std::filesystem::status(dir / "etohdsmv.txt").permissions(), c.expected);
    }
}

// Holds an exclusive lock on the whole of a file, as another run would.
class HeldLock {
public:
    // Creates the file if it is missing, so a test that starts with no file begins with an empty
    // one.
    explicit HeldLock(const std::filesystem::path& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0600))
    {
        // A zeroed `flock` has start 0 and length 0, which covers the whole file. `F_OFD_SETLK`
        // ties the lock to this open file description, so it conflicts even with a lock attempt
        // from this same process, which a classic per-process lock would not.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &lock), 0);
    }
    ~HeldLock() { release(); }
    // Closing the descriptor drops the lock; setting `fd_` to -1 turns the destructor's later call
    // into a no-op.
    void release()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

TEST(RecordFileLock, AnAppendWaitsForTheLockAndCompletesOnceItIsReleased)
{
    TempDir dir;
    HeldLock lock(dir / "etohdsmv.txt");
    auto append = std::async(std::launch::async, [&] {
        return RecordFile(dir / "etohdsmv.txt").append_specifier_block(typical_assessment());
    });
    // The test relies on the default patience lasting longer than this 300 ms wait, and the file
    // must still be empty while the lock is held.
    EXPECT_EQ(append.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the append did not wait for the lock";
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "");
    lock.release();
    EXPECT_FALSE(append.get());
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), specifier_block(typical_assessment()));
}

TEST(RecordFileLock, ALockHeldBeyondThePatienceFailsTheBlockAndLeavesTheFileAlone)
{
    TempDir dir;
    write_file(dir / "etohdsmv.txt", "earlier");
    HeldLock lock(dir / "etohdsmv.txt");
    // The second constructor argument sets how long an append waits for the lock, here 100 ms,
    // well below how long the lock is held.
    const AppendResult result =
        RecordFile(dir / "etohdsmv.txt", std::chrono::milliseconds(100)).append_assessment_block(Assessment{});
    EXPECT_EQ(result.reason(), "the record file is locked by another program");
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), "earlier");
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
        const AppendResult result = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
        // Every case must finish within a second: opening a FIFO for writing would otherwise block
        // while it waits for a reader.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(result.reason(), c.reason);
    }
}

TEST(RecordFileFailures, AFIFOWithAReaderIsRefusedAndGetsNothing)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "etohdsmv.txt").c_str(), 0600), 0);
    // `O_NONBLOCK` lets this reader open without waiting for a writer.
    const int reader = open((dir / "etohdsmv.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}).reason(),
              "not a regular file");
    char byte;
    // A result of 0 means end of file: no writer still has the FIFO open and nothing was written
    // to it.
    EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing may reach whoever reads the FIFO";
    close(reader);
}

TEST(RecordFileFailures, AFolderWithoutWritePermissionIsReported)
{
    // Root ignores the missing write bit on a folder, so the file would be created and the
    // expected failure would not occur.
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    }
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}).reason(),
              "Permission denied");
}

TEST(RecordFileFailures, TheReasonSaysWhenTheRollBackFailedToo)
{
    // The result is built directly, because a failed roll-back cannot easily be produced with real
    // files.
    const AppendResult result{.fault = RecordFault::system,
                              .cause = std::make_error_code(std::errc::no_space_on_device),
                              .partial_block_may_remain = true};
    EXPECT_EQ(result.reason(), "No space left on device; a partial block may remain");
}

}  // namespace
}  // namespace aud
