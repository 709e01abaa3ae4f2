// Text as a terminal is shown it: never a control character, always UTF-8.
#include "util/text.h"

#include <gtest/gtest.h>

#include <string>

namespace aud {
namespace {

TEST(HexByte, IsABackslashAnXAndTwoLowerCaseDigits)
{
    EXPECT_EQ(hex_byte(0x00), "\\x00");
    EXPECT_EQ(hex_byte(0x1b), "\\x1b");
    EXPECT_EQ(hex_byte(0xff), "\\xff");
}

TEST(ShownText, ShowsControlCharactersAndBytesThatAreNotUtf8AsHexAndKeepsTheRest)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Jane", "Jane"},
        {"empty", "", ""},
        {"C0 and DEL", std::string("a\x1b[31mb\x7f\x00", 9), "a\\x1b[31mb\\x7f\\x00"},
        {"tab and line break", "a\tb\n", "a\\x09b\\x0a"},
        {"letters of other scripts", "Sm\xc3\xa9th \xe6\x97\xa5 \xf0\x9f\x98\x80", "Sm\xc3\xa9th \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"C1: a terminal's CSI and NEL", "a\xc2\x9b" "31mb\xc2\x85", "a\\xc2\\x9b31mb\\xc2\\x85"},
        {"the last C1 and the first after", "\xc2\x9f\xc2\xa0", "\\xc2\\x9f\xc2\xa0"},
        {"a lone C1 byte", "a\x9b" "31m", "a\\x9b31m"},
        {"a byte that is never UTF-8", "Sm\xc3\xa9th\xff", "Sm\xc3\xa9th\\xff"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a sequence cut short", "\xe6\x97", "\\xe6\\x97"},
        {"a sequence cut by a letter", "\xe6x", "\\xe6x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_text(c.text), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace aud
