/*
 * Checks two parts of the assessment header. shown_answer prints a record's answer byte as itself
 * when it is printable and as a lower-case \x escape otherwise. A default Assessment has '-' in
 * every answer slot, a zero score and an empty first name.
 */
#include "dsm5/assessment.h"

#include <gtest/gtest.h>

namespace aud {
namespace {

TEST(ShownAnswer, PrintableBytesAsThemselvesAllOthersAsLowerCaseHex)
{
    const struct {
        char answer;
        const char* shown;
    } cases[] = {
        {'y', "y"},      {'N', "N"},      {'!', "!"},      {'~', "~"},
        {' ', "\\x20"},  // only a hand-edited record can hold it
        {'\x7f', "\\x7f"}, {'\x1b', "\\x1b"}, {'\0', "\\x00"}, {'\xc3', "\\xc3"}, {'\xff', "\\xff"},
    };
    for (const auto& c : cases) {
        // The byte is streamed as 0 to 255, so a failing case names its byte even when the shown
        // text is unprintable.
        EXPECT_EQ(shown_answer(c.answer), c.shown) << static_cast<int>(static_cast<unsigned char>(c.answer));
    }
}

TEST(Assessment, StartsWithEveryAnswerUnreadAndNoScore)
{
    const Assessment a;
    for (char answer : a.answers) {
        EXPECT_EQ(answer, '-');
    }
    for (char answer : a.specifier_answers) {
        EXPECT_EQ(answer, '-');
    }
    EXPECT_EQ(a.score, 0);
    EXPECT_EQ(a.client.first_name, "");
}

}  // namespace
}  // namespace aud
