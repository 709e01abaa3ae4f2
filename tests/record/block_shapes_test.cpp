// The shapes the reader matches are the writer's blocks with their fields
// cut out: checked here against bytes written by hand.
#include "record/block_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace aud {
namespace {

TEST(BlockShapes, TheFirstBlockIsCutAtItsFourWordsElevenAnswersAndScore)
{
    const BlockShapes& shapes = block_shapes();
    const auto count = [&](Piece::Kind kind) {
        return std::count_if(shapes.first.begin(), shapes.first.end(), [&](const Piece& p) { return p.kind == kind; });
    };
    EXPECT_EQ(count(Piece::Kind::word), 4);
    EXPECT_EQ(count(Piece::Kind::answer), 11);
    EXPECT_EQ(count(Piece::Kind::score), 1);
    EXPECT_EQ(shapes.first_start, "FIRST NAME:  ");
    // The client line names the words in the record's order.
    EXPECT_EQ(shapes.first[1].word, 1u);
    EXPECT_EQ(shapes.first[2].literal, "\t LAST NAME:  ");
    EXPECT_EQ(shapes.first[3].word, 2u);
    EXPECT_EQ(shapes.first[5].word, 0u);
    EXPECT_EQ(shapes.first[7].word, 3u);
    EXPECT_EQ(shapes.first.back().literal, "  Out of 11 \n\n\n\n The final diagnosis:\n\n");
}

TEST(BlockShapes, EachScoreIsFollowedByItsBandsTextAndALineBreak)
{
    std::string storage;
    const BlockShapes& shapes = block_shapes();
    EXPECT_EQ(shapes.band_part(1, storage), "\n\t\t no Disorder Diagnosied\n");
    EXPECT_EQ(shapes.band_part(3, storage), "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity\n");
    EXPECT_EQ(shapes.band_part(-4, storage), "\n\t\t no Disorder Diagnosied\n");
    EXPECT_EQ(shapes.band_part(12, storage), "");
}

TEST(BlockShapes, TheSecondBlockPlacesEachAnswerAfterTheNoticesOfTheAnswersBefore)
{
    const BlockShapes& shapes = block_shapes();
    EXPECT_EQ(shapes.second_start, "\n\nADDITIONAL SPECIFIERS: \n\n");
    // Without the early-remission question: the first answer comes at once.
    const SecondShape& none_yes = shapes.second[1][0];
    EXPECT_EQ(none_yes.answer_at[0], std::string("\n\nADDITIONAL SPECIFIERS: \n\n       Answer: \t").size());
    // Its notice, when the answer is 'y', moves every later answer on.
    const SecondShape& first_yes = shapes.second[1][1];
    const std::string notice = "\n Specify : In Early remission \n\n";
    EXPECT_EQ(first_yes.answer_at[1], none_yes.answer_at[1] + notice.size());
    EXPECT_EQ(first_yes.text.substr(none_yes.answer_at[0], 3 + notice.size()), "y\n\n" + notice);
}

}  // namespace
}  // namespace aud
