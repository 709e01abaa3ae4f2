// Bytes as hex, text made valid UTF-8, and text as a terminal is shown it:
// never a control character, always UTF-8.
#include "util/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aud {
namespace {

// A text and what it becomes.
struct TextCase {
    // Printed by a failing check to tell the cases apart.
    const char* name;
    std::string text;
    std::string expected;
};

TEST(HexByte, IsABackslashAnXAndTwoLowerCaseDigits)
{
    // Always four characters, with a leading zero where needed.
    EXPECT_EQ(hex_byte(0x00), "\\x00");
    EXPECT_EQ(hex_byte(0x1b), "\\x1b");
    EXPECT_EQ(hex_byte(0xff), "\\xff");
}

TEST(Hex, WritesTwoDigitsAByteAndReadsBackOnlyWhatItWrites)
{
    std::string out;
    append_hex(out, 0x00);
    append_hex(out, 0xa5);
    // Lower case unless HexLetters::upper is asked for.
    append_hex(out, 0xfe, HexLetters::upper);
    EXPECT_EQ(out, "00a5FE");
    EXPECT_EQ(bytes_from_hex("00a5ff10"), std::string("\x00\xa5\xff\x10", 4));
    EXPECT_EQ(bytes_from_hex(""), "");
    // All are refused: an odd count, upper case, a letter that is not hex, a space and a prefix.
    // Only two lower-case digits per byte are read.
    for (const char* text : {"0", "a5f", "A5", "g0", " 0", "0x"}) {
        EXPECT_EQ(bytes_from_hex(text), std::nullopt) << text;
    }
}

// Unicode's maximal subparts: each ill-formed part is taken whole, once.
TEST(ValidUtf8, ReplacesEachIllFormedPartWithOneReplacementCharacter)
{
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xef\xbf\xbd";
    // The replacement counts follow maximal subparts. An overlong, surrogate or out-of-range
    // sequence gives one per byte, because its second byte can already never follow. A valid
    // prefix cut short gives one for the whole prefix.
    const TextCase cases[] = {
        {"plain", "Jane", "Jane"},
        {"controls and C1 are valid UTF-8", std::string("a\x00\x1b\xc2\x9b", 5), std::string("a\x00\x1b\xc2\x9b", 5)},
        {"letters of other scripts", "Sm\xc3\xa9th \xe6\x97\xa5 \xf0\x9f\x98\x80", "Sm\xc3\xa9th \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"a byte that is never UTF-8", "a\xff" "b", "a" + r + "b"},
        {"a lone continuation byte", "\x80\xbf", r + r},
        {"an overlong form", "\xc0\xaf", r + r},
        {"an overlong form of three bytes", "\xe0\x80\xaf", r + r + r},
        {"an encoded surrogate", "\xed\xa0\x80", r + r + r},
        {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"a sequence cut by a letter", "\xe2\x82" "a", r + "a"},
        {"a sequence cut by a lead byte", "\xf0\x9f\x98\xc3\xa9", r + "\xc3\xa9"},
        {"a sequence cut by the end", "a\xf0\x9f\x98", "a" + r},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(valid_utf8(c.text), c.expected) << c.name;
    }
}

// A word found at fault shows every byte that is not printable ASCII, and
// the error line that carries it passes it on unchanged.
TEST(ShownBytes, ShowsEveryByteButPrintableAsciiAsHexWhereShownTextKeepsUtf8)
{
    // shown_bytes is stricter than shown_text: even a space and valid UTF-8 letters become hex,
    // and only printable ASCII other than space is kept.
    const TextCase cases[] = {
        {"printable ASCII, backslash included", "13/12/2026 \\x", "13/12/2026\\x20\\x"},
        {"empty", "", ""},
        {"a no-break space", "13\xc2\xa0/12", "13\\xc2\\xa0/12"},
        {"an accented letter", "Sm\xc3\xa9th", "Sm\\xc3\\xa9th"},
        {"a full-width digit", "\xef\xbc\x91", "\\xef\\xbc\\x91"},
        {"controls, DEL and NUL", std::string("\t\x1b\x7f\x00", 4), "\\x09\\x1b\\x7f\\x00"},
        {"a byte that is never UTF-8", "\xff", "\\xff"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(shown_bytes(c.text), c.expected) << c.name;
        // The output of shown_bytes is printable ASCII, so shown_text passes it on unchanged.
        EXPECT_EQ(shown_text(c.expected), c.expected) << c.name;
    }
    // Where the two differ: text that is not refused keeps its letters.
    EXPECT_EQ(shown_text("Sm\xc3\xa9th 13\xc2\xa0/12"), "Sm\xc3\xa9th 13\xc2\xa0/12");
}

TEST(ShownText, ShowsControlCharactersAndBytesThatAreNotUtf8AsHexAndKeepsTheRest)
{
    // Unlike valid_utf8, each byte of an ill-formed part is shown as its own hex. A C1 control is
    // hex even though it is valid UTF-8, while U+00A0, the first character after C1, is kept.
    const TextCase cases[] = {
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
    for (const TextCase& c : cases) {
        EXPECT_EQ(shown_text(c.text), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace aud
