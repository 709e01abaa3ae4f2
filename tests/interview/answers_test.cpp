/*
 * Checks read_checked_answer: lower-case y and n come back without a word, any other character
 * comes back too but is reported on the error stream under its label and counted in
 * uncounted_answers.
 */
#include "interview/answers.h"

#include <gtest/gtest.h>

#include "console_kit.h"

namespace aud {
namespace {

TEST(ReadCheckedAnswer, YAndNPassQuietlyAnythingElseIsNamedAndCounted)
{
    test::StringConsole console("y n \x7f Y");
    Assessment a;
    EXPECT_EQ(read_checked_answer("criterion 1", a, console.dialog), 'y');
    EXPECT_EQ(read_checked_answer("criterion 2", a, console.dialog), 'n');
    // The reported answer shows this byte as the escape \x7f rather than raw.
    EXPECT_EQ(read_checked_answer("criterion 3", a, console.dialog), '\x7f');
    EXPECT_EQ(read_checked_answer("specifier 1", a, console.dialog), 'Y');
    // Four answers are used up, so this read finds end of input: it gives nullopt and adds neither
    // a notice nor a count.
    EXPECT_EQ(read_checked_answer("specifier 2", a, console.dialog), std::nullopt);
    EXPECT_EQ(a.uncounted_answers, 2);
    EXPECT_EQ(console.errors.str(),
              "aud-screen: criterion 3: answer '\\x7f' is neither y nor n and does not count\n"
              "aud-screen: specifier 1: answer 'Y' is neither y nor n and does not count\n");
}

}  // namespace
}  // namespace aud
