/*
 * Runs ask_specifiers against a scripted console and checks two things: the answers it stores and
 * the exact text it writes. Each case sets a score and feeds its input through
 * test::StringConsole. The output is compared with a transcript built from the fragments below.
 */
#include "interview/specifier_questions.h"

#include <gtest/gtest.h>

#include "console_kit.h"

namespace aud {
namespace {

// Each case concatenates these fragments, so they must match the written text byte for byte,
// spelling included.
constexpr std::string_view heading = "\n\nADDITIONAL SPECIFIERS: \n\n";
constexpr std::string_view q1 =
    "\n If full criteria has previously been met, and NO Criteria for alcohol\n disorder have been "
    "met for 3 MONTHS but LESS THAN 12 Months \n";
constexpr std::string_view q2 =
    "\n If full criteria has prevoiusly been met, and NO Criteria for alcohol disorder \nhave been "
    "met for 12 MONTHS OR LONGER \n";
constexpr std::string_view q3 =
    "\n Is the client in a controled environmnet?. e.g Rehab, Hospital or other program\nwhich "
    "prvents access to general public \n";
constexpr std::string_view early = "\n Specify : In Early remission \n\n";
constexpr std::string_view sustained = "\n Specify : In Sustained remission \n\n";
constexpr std::string_view controlled = "\n Specify : In a controlled environmnet\n \n";

struct SpecifierCase {
    const char* name;
    int score;
    std::string input;
    std::string answers;
    std::string console;
};

// Joins the fragments in order with no separator; for example, cat({heading, q1}) gives the
// heading followed directly by the first question.
std::string cat(std::initializer_list<std::string_view> parts)
{
    std::string s;
    for (auto p : parts) {
        s += p;
    }
    return s;
}

// gtest uses this to name a failing case rather than print the struct's bytes.
void PrintTo(const SpecifierCase& c, std::ostream* os)
{
    *os << c.name;
}

class Specifiers : public ::testing::TestWithParam<SpecifierCase> {};

// In the expected answers, '-' marks a slot left unread once input ended; "y--" means only the
// first answer was read. An upper-case Y is stored but shows no notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, Specifiers,
    ::testing::Values(
        SpecifierCase{"ScoreZeroAsksAllThree", 0, "n n n\n", "nnn", cat({heading, q1, q2, q3})},
        SpecifierCase{"AllYesShowsEveryNotice", 0, "y\ny\ny\n", "yyy",
                      cat({heading, q1, early, q2, sustained, q3, controlled})},
        // The early-remission answer is read even though its question is hidden.
        SpecifierCase{"ScoreOneHidesTheFirstQuestionButReadsItsAnswer", 1, "y n y\n", "yny",
                      cat({heading, early, q2, q3, controlled})},
        SpecifierCase{"UpperCaseIsNoYes", 0, "Y Y Y\n", "YYY", cat({heading, q1, q2, q3})},
        SpecifierCase{"EndOfInputWritesEveryQuestionWithoutWaiting", 0, "", "---",
                      cat({heading, q1, q2, q3})},
        SpecifierCase{"EndOfInputWithAScoreLeavesTheFirstOut", 7, "y", "y--",
                      cat({heading, early, q2, q3})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Specifiers, ConsoleAndAnswers)
{
    Assessment assessment;
    assessment.score = GetParam().score;
    test::StringConsole console(GetParam().input);
    ask_specifiers(assessment, console.dialog);
    // specifier_answers is turned into a string through its iterator range, so each stored answer
    // is one char.
    EXPECT_EQ(std::string(assessment.specifier_answers.begin(), assessment.specifier_answers.end()),
              GetParam().answers);
    EXPECT_EQ(console.out.str(), GetParam().console);
}

}  // namespace
}  // namespace aud
