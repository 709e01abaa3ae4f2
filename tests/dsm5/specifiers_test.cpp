/*
 * Checks the specifier questions. question_shown decides from the score whether a specifier's
 * question is asked. Each record question must be its console question joined onto one line, with
 * its number inserted after the first two characters.
 */
#include "dsm5/specifiers.h"

#include <gtest/gtest.h>

#include <string>

namespace aud {
namespace {

TEST(QuestionShown, OnlyTheEarlyRemissionQuestionDependsOnTheScore)
{
    const SpecifierTable& table = specifier_table();
    // The first specifier is shown only for scores of zero or below; the other two are shown at
    // every score.
    EXPECT_TRUE(question_shown(table[0], 0));
    EXPECT_TRUE(question_shown(table[0], -1));
    EXPECT_FALSE(question_shown(table[0], 1));
    EXPECT_FALSE(question_shown(table[0], 11));
    for (int score : {0, 1, 11}) {
        EXPECT_TRUE(question_shown(table[1], score));
        EXPECT_TRUE(question_shown(table[2], score));
    }
}

// The record question carries the console question's words on one line,
// numbered.
TEST(SpecifierTable, EachRecordQuestionIsItsConsoleQuestionOnOneLineNumbered)
{
    for (const Specifier& s : specifier_table()) {
        std::string words(s.console_question);
        std::string joined;
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A newline at neither end becomes one space, and the spaces indenting the next line
            // are skipped. A newline at the very start or end is kept as it is.
            if (words[i] == '\n' && i != 0 && i + 1 != words.size()) {
                if (!joined.empty() && joined.back() != ' ') {
                    joined += ' ';
                }
                while (i + 1 < words.size() && words[i + 1] == ' ') {
                    ++i;
                }
                continue;
            }
            joined += words[i];
        }
        const std::string number = "(" + std::to_string(s.number) + ") ";
        // For specifier 2, for example, "(2) " goes in right after the joined question's first two
        // characters.
        EXPECT_EQ(joined.substr(0, 2) + number + joined.substr(2), s.record_question) << s.number;
    }
}

}  // namespace
}  // namespace aud
