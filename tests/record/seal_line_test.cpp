/*
 * Tests how one seal line is read, written and told apart when a write stops partway. A seal line
 * holds a kind, an offset, a length, a 64-digit lowercase hex digest and a 64-digit chain, each
 * separated by a single space. parse_seal_line accepts only that exact form, and seal_line_text
 * writes it back with a closing newline. is_torn_seal_line recognises text that stops short of
 * such a line.
 */
#include "record/seal_line.h"

#include <gtest/gtest.h>

#include <string>

namespace aud {
namespace {

TEST(SealLine, OnlyTheOneWayOfWritingALineIsRead)
{
    const std::string digest(64, 'a');
    const std::string chain = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // A well-formed second line. The offset and length parse as unsigned numbers and the chain is
    // held as bytes, which hex turns back into text.
    const auto line = parse_seal_line("second 12 345 " + digest + " " + chain);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, SealKind::second);
    EXPECT_EQ(line->offset, 12u);
    EXPECT_EQ(line->length, 345u);
    EXPECT_EQ(hex(line->chain), chain);
    // Writing the parsed line back gives the same text plus a newline.
    EXPECT_EQ(seal_line_text(*line), "second 12 345 " + digest + " " + chain + "\n");

    // Refused, in order: an unknown kind, a leading zero, a plus sign, uppercase hex, a 63-digit
    // digest, a double space, no chain, a trailing space, trailing text, an offset too large for
    // 64 bits, and empty text.
    const std::string refused[] = {
        "third 12 345 " + digest + " " + chain,
        "first 012 345 " + digest + " " + chain,
        "first +12 345 " + digest + " " + chain,
        "first 12 345 " + std::string(64, 'A') + " " + chain,
        "first 12 345 " + digest.substr(1) + " " + chain,
        "first 12  345 " + digest + " " + chain,
        "first 12 345 " + digest,
        "first 12 345 " + digest + " " + chain + " ",
        "first 12 345 " + digest + " " + chain + " x",
        "first 99999999999999999999 345 " + digest + " " + chain,
        "",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(parse_seal_line(text)) << text;
    }
}

// What a write cut short leaves is told from a line edited by hand.
TEST(SealLine, ALineCutShortIsToldFromAnyOtherText)
{
    const std::string whole = "first 12 345 " + std::string(64, 'a') + " " + std::string(64, 'b');
    // Every nonempty proper prefix of a whole line counts as torn.
    for (std::size_t size = 1; size < whole.size(); ++size) {
        EXPECT_TRUE(is_torn_seal_line(whole.substr(0, size))) << size;
    }
    // Not torn: empty text, a whole line, and any text that could not begin a valid line,
    // including a whole line with anything after it.
    const std::string not_torn[] = {
        "", whole, "edited by hand", "third 12", "first 012", "first 12 345 " + std::string(64, 'A'),
        "first 12 345 " + std::string(65, 'a'), whole + " ", "first 12  345", "first 12\r",
    };
    for (const std::string& text : not_torn) {
        EXPECT_FALSE(is_torn_seal_line(text)) << text;
    }
}

}  // namespace
}  // namespace aud
