/*
 * Tests that ask_criteria writes each criterion's block to the console and then reads one answer
 * into Assessment::answers. When input ends early, it still writes every remaining block and
 * leaves those answers as '-'. An answer that is neither y nor n is counted in uncounted_answers
 * and named on the error stream.
 */
#include "interview/questionnaire.h"

#include <gtest/gtest.h>

#include <string>

#include "console_kit.h"

namespace aud {
namespace {

// Copies the answers into a string, so one comparison covers all eleven.
std::string answers_of(const Assessment& a)
{
    return std::string(a.answers.begin(), a.answers.end());
}

TEST(AskCriteria, WritesEachBlockThenReadsItsAnswer)
{
    // Answers are read word by word, whatever the line breaks: 2 + 9 words give the eleven
    // answers.
    test::StringConsole console("y\nn\ny n y n y n y n y\n");
    Assessment a;
    ask_criteria(a, console.dialog);
    EXPECT_EQ(answers_of(a), "ynynynynyny");
    const std::string screen = console.out.str();
    const std::string first_block =
        "\n 1.\tAlcohol is often taken in larger amounts or over a longer period\n"
        "     than was intended. \n";
    EXPECT_EQ(screen.substr(0, first_block.size()), first_block);
    EXPECT_NE(screen.find("\n 10. Tolerance, as defined by either of the following: \n"
                          "a.\tA need for markedly increased amounts of alcohol to achieve\n"
                          "        intoxication or desired effect.\n"
                          "b.\tA markedly diminished effect with continued use of the same amount\n"
                          "        of alcohol.\n\n"
                          "\n 11. Withdrawal, as manifested by either of the following: \n"
                          "a.\tThe characteristic withdrawal syndrome for alcohol. \n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(console.errors.str(), "");
}

TEST(AskCriteria, AtTheEndOfInputTheRemainingBlocksAreWrittenAndTheirAnswersStayUnread)
{
    // Only two answers arrive; 'Y' is kept as typed but counted once as not counting.
    test::StringConsole console("y Y");
    Assessment a;
    ask_criteria(a, console.dialog);
    EXPECT_EQ(answers_of(a), "yY---------");
    EXPECT_EQ(a.uncounted_answers, 1);
    EXPECT_EQ(console.errors.str(), "aud-screen: criterion 2: answer 'Y' is neither y nor n and does not count\n");
    EXPECT_NE(console.out.str().find("\n 11. Withdrawal"), std::string::npos);
}

}  // namespace
}  // namespace aud
