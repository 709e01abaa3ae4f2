/*
 * Exercises score_answers and show_diagnosis together: score_and_diagnose puts a string of answer
 * characters into an Assessment, scores it, renders the diagnosis and returns the score with
 * everything the console printed. The parameterised cases walk each band boundary; the other tests
 * cover the notice for each 'n' answer, the figures printed for the last criterion, and a score
 * outside every band.
 */
#include "interview/diagnosis.h"

#include <gtest/gtest.h>

#include "console_kit.h"

namespace aud {
namespace {

// show_diagnosis always prints this heading, followed by the band's line when the score falls in a
// band.
constexpr std::string_view heading = "\n\n The final diagnosis:\n\n";
constexpr std::string_view no_disorder = "\n\t\t no Disorder Diagnosied\n";
constexpr std::string_view mild = "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity\n";
constexpr std::string_view moderate = "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity\n";
constexpr std::string_view severe = "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity\n";

struct Scored {
    int score;
    std::string console;
};

// The answers fill the assessment from its first answer on; every caller passes exactly eleven
// characters.
Scored score_and_diagnose(std::string_view answers)
{
    Assessment assessment;
    std::copy(answers.begin(), answers.end(), assessment.answers.begin());
    test::StringConsole console;
    score_answers(assessment, console.dialog);
    show_diagnosis(assessment, console.dialog);
    return {assessment.score, console.out.str()};
}

struct BandCase {
    std::string answers;
    int score;
    std::string console;
};

// Makes a failing parameterised case print as its answer string.
void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << c.answers;
}

class ScoringBands : public ::testing::TestWithParam<BandCase> {};

// Upper-case answers and never-read answers give no notice and count nothing,
// so each case shows only what the 'y' answers do.
INSTANTIATE_TEST_SUITE_P(
    EveryBandBoundary, ScoringBands,
    ::testing::Values(
        BandCase{"YYYYYYYYYYY", 0, std::string(heading) + std::string(no_disorder)},
        BandCase{"-----------", 0, std::string(heading) + std::string(no_disorder)},
        BandCase{"yYYYYYYYYYY", 1, std::string(heading) + std::string(no_disorder)},
        BandCase{"yyYYYYYYYYY", 2, std::string(heading) + std::string(mild)},
        BandCase{"yyyYYYYYYYY", 3, std::string(heading) + std::string(mild)},
        BandCase{"yyyyYYYYYYY", 4, std::string(heading) + std::string(moderate)},
        BandCase{"yyyyyYYYYYY", 5, std::string(heading) + std::string(moderate)},
        BandCase{"yyyyyyYYYYY", 6, std::string(heading) + std::string(severe)},
        BandCase{"yyyyyyyyyyY", 10, std::string(heading) + std::string(severe)},
        // The last criterion shows the score before and after it, run together.
        BandCase{"yyyyyyyyyyy", 11, "1011" + std::string(heading) + std::string(severe)},
        BandCase{"YYYYYYYYYYy", 1, "01" + std::string(heading) + std::string(no_disorder)}),
    [](const auto& info) { return info.param.answers == "-----------" ? std::string("never_read")
                                                                      : info.param.answers; });

// Per the table, 0 and 1 give no disorder, 2 and 3 mild, 4 and 5 moderate, and 6 up to 11 severe.
TEST_P(ScoringBands, ScoreAndConsoleOutput)
{
    const auto [score, console] = score_and_diagnose(GetParam().answers);
    EXPECT_EQ(score, GetParam().score);
    EXPECT_EQ(console, GetParam().console);
}

TEST(Scoring, EachNoGetsItsNoticeAndTheFigureZeroAndTheLastFiguresComeAfterAllNotices)
{
    // Answers two and six are lower-case 'n' and each gets a notice showing 0; 'N', 'Y', '1' and
    // '-' pass silently; the five final 'y' answers give 5, and the last criterion prints 4 then
    // 5.
    const auto [score, console] = score_and_diagnose("NnY1-nyyyyy");
    EXPECT_EQ(score, 5);
    EXPECT_EQ(console,
              " \n\n you selected No for Q2... \t\t0\n"
              "\n\n you selected No for Q6... \t\t0\n"
              "45"
              "\n\n The final diagnosis:\n\n"
              "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity\n");
}

TEST(Scoring, OnlyCriterionElevenYes)
{
    const auto [score, console] = score_and_diagnose("nnnnnnnnnny");
    EXPECT_EQ(score, 1);
    // Answer ten's notice comes last, then the last criterion's 'y' prints 0 before it and 1
    // after.
    const std::string tail = "\n\n you selected No for Q10... \t\t0\n01" + std::string(heading) +
                             std::string(no_disorder);
    ASSERT_GE(console.size(), tail.size());
    EXPECT_EQ(console.substr(console.size() - tail.size()), tail);
    // Answer one's notice is worded "Q: 1..", and a space comes before answer two's notice.
    EXPECT_EQ(console.substr(0, 37), "\n\n you selected No for Q: 1.. \t\t0\n \n\n");
}

// The score is set directly, without scoring any answers, to reach a value that lies above every
// band.
TEST(ShowDiagnosis, AScoreWithoutABandShowsOnlyTheHeading)
{
    Assessment assessment;
    assessment.score = 12;
    test::StringConsole console;
    show_diagnosis(assessment, console.dialog);
    EXPECT_EQ(console.out.str(), heading);
}

}  // namespace
}  // namespace aud
