#include "record/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace aud {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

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

TEST(RecordBlocks, EmptyWordsLeaveEachLabelFollowedByTheNextSeparator)
{
    const Assessment never_read;
    const std::string block = assessment_block(never_read);
    EXPECT_EQ(block.substr(0, 78),
              "FIRST NAME:  \t LAST NAME:  \tTODAYS DATE:  \t Clients Date Of Birth:  \n"
              "\n The fol");
}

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

TEST(RecordBlocks, AScoreWithoutABandEndsAfterTheDiagnosisHeading)
{
    Assessment a;
    a.score = 12;
    const std::string block = assessment_block(a);
    const std::string tail = "score is:  12  Out of 11 \n\n\n\n The final diagnosis:\n\n";
    EXPECT_EQ(block.substr(block.size() - tail.size()), tail);
}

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
    const std::string earlier("earlier report\r\n\0binary\xff tail", 29);
    write_file(dir / "etohdsmv.txt", earlier);
    const Assessment a = typical_assessment();
    EXPECT_FALSE(RecordFile(dir / "etohdsmv.txt").append_assessment_block(a));
    EXPECT_EQ(read_file(dir / "etohdsmv.txt"), earlier + assessment_block(a));
}

TEST(RecordFileFailures, AFolderInTheWayIsReported)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "etohdsmv.txt");
    const std::error_code error = RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{});
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_EQ(error.message(), "Is a directory");
}

TEST(RecordFileFailures, AFailedWriteIsReportedThoughTheOpenSucceeded)
{
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir / "etohdsmv.txt");
    const std::error_code error = RecordFile(dir / "etohdsmv.txt").append_specifier_block(Assessment{});
    EXPECT_EQ(error, std::errc::no_space_on_device);
}

TEST(RecordFileFailures, AFolderWithoutWritePermissionIsReported)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    }
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    EXPECT_EQ(RecordFile(dir / "etohdsmv.txt").append_assessment_block(Assessment{}),
              std::errc::permission_denied);
}

}  // namespace
}  // namespace aud
