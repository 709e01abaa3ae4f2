// The report text: both blocks byte for byte as the record holds them.
#include "record/report_text.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "kit/files.h"
#include "kit/programs.h"

namespace aud {
namespace {

// The two blocks of the typical assessment, joined and using the default credit form, must equal
// the golden file exactly.
TEST(RecordBlocks, TheTypicalReportMatchesTheGoldenRecord)
{
    const Assessment a = test::typical_assessment();
    EXPECT_EQ(first_block_text(a) + second_block_text(a), test::golden("typical.record"));
}

TEST(RecordBlocks, EmptyWordsLeaveEachLabelFollowedByTheNextSeparator)
{
    // A default Assessment has empty client words, so each label is followed directly by its two
    // spaces and then its tab or newline; the first 78 bytes cover the whole header line and the
    // start of the next paragraph.
    const Assessment never_read;
    const std::string block = first_block_text(never_read);
    EXPECT_EQ(block.substr(0, 78),
              "FIRST NAME:  \t LAST NAME:  \tTODAYS DATE:  \t Clients Date Of Birth:  \n"
              "\n The fol");
}

TEST(RecordBlocks, AnswersAreRecordedExactlyAsReadAndUnreadOnesShowTheirStartValue)
{
    Assessment a;
    // Eleven answers, of which only the first three differ from '-'. The score is a separate
    // field, left at 0, so the Y does not raise the total.
    a.answers = {'Y', 'N', '7', '-', '-', '-', '-', '-', '-', '-', '-'};
    const std::string block = first_block_text(a);
    EXPECT_NE(block.find("control alcohol use.\t Answer:  N\n"), std::string::npos);
    // The first answer belongs to the "longer period" question and the second to the "control
    // alcohol use" one, so the answer order is not the order of the find calls.
    EXPECT_NE(block.find("longer period than was intended. \t Answer:  Y\n"), std::string::npos);
    EXPECT_NE(block.find("from its effects. \t Answer:  7\n"), std::string::npos);
    // Some questions end in a tab and others in a newline before the next number, exactly as the
    // record holds them.
    EXPECT_NE(block.find("effects of alcohol.\t Answer:  -\t\n 7.\t"), std::string::npos);
    EXPECT_NE(block.find("       Answer: \t-\n\n\n\n Your total Alcohol Disorder score is:  0  Out of 11 \n\n"),
              std::string::npos);
}

TEST(RecordBlocks, WithAScoreTheFirstSpecifierAnswerIsRecordedWithoutItsQuestion)
{
    Assessment a;
    // Brackets and commas in the client words are copied into the credit unchanged.
    a.client = {"1)2", "A,", "B)", ", born"};
    a.score = 1;
    a.specifier_answers = {'y', '-', 'Y'};
    // With a nonzero score, the first specifier answer appears with no question text. The checksum
    // form ends the credit with the text passed in, followed by ")".
    EXPECT_EQ(second_block_text(a, CreditForm::checksum, "0123456789abcdef"),
              "\n\nADDITIONAL SPECIFIERS: \n\n"
              "       Answer: \ty\n\n"
              "\n Specify : In Early remission \n\n"
              "\n (2) If full criteria has prevoiusly been met, and NO Criteria for alcohol disorder "
              "have been met for 12 MONTHS OR LONGER \n"
              "       Answer: \t-\n\n"
              "\n (3) Is the client in a controled environmnet?. e.g Rehab, Hospital or other program "
              "which prvents access to general public \n"
              "       Answer: \tY\n\n"
              "\n\n\nThank you for completing the DSM V   (recorded by aud-screen for A, B), born , born, screened 1)2, first block "
              "0123456789abcdef)");
}

// The credits of records written before: the naming credit, without the
// checksum, and the plain credit, naming nobody.
TEST(RecordBlocks, TheNamingAndPlainCreditsAreRenderedAsRecordsHoldThem)
{
    // Golden files hold more than one record. Searching for "FIRST NAME:" from offset 1 skips the
    // one at the start, so the substring is the first record only.
    const Assessment a = test::typical_assessment();
    const std::string naming = test::golden("naming_credit.record");
    EXPECT_EQ(first_block_text(a) + second_block_text(a, CreditForm::naming),
              naming.substr(0, naming.find("FIRST NAME:", 1)));
    const std::string plain = test::golden("plain_credit.record");
    EXPECT_EQ(first_block_text(a) + second_block_text(a, CreditForm::plain),
              plain.substr(0, plain.find("FIRST NAME:", 1)));
}

// The checksum is of the first block as written, so any change to it shows.
TEST(RecordBlocks, TheCreditsChecksumFollowsEveryByteOfTheFirstBlock)
{
    Assessment a = test::typical_assessment();
    const std::string typical = second_block_text(a);
    // Changing answer 11 changes only the first block, yet the second block changes because its
    // credit carries the first block's checksum.
    a.answers[10] = 'N';
    EXPECT_NE(second_block_text(a), typical);
    a = test::typical_assessment();
    a.client.date_of_birth = "01/02/1981";
    const std::string other_birth = second_block_text(a);
    EXPECT_EQ(other_birth.substr(0, other_birth.size() - 17), typical.substr(0, typical.size() - 17).replace(
                                                                  typical.find("1980"), 4, "1981"));
    EXPECT_NE(other_birth.substr(other_birth.size() - 17), typical.substr(typical.size() - 17));
}

TEST(RecordBlocks, AScoreWithoutABandEndsAfterTheDiagnosisHeading)
{
    Assessment a;
    // The most a score can be is 11, so 12 has no band and the block stops after the heading.
    a.score = 12;
    const std::string block = first_block_text(a);
    const std::string tail = "score is:  12  Out of 11 \n\n\n\n The final diagnosis:\n\n";
    EXPECT_EQ(block.substr(block.size() - tail.size()), tail);
}

}  // namespace
}  // namespace aud
