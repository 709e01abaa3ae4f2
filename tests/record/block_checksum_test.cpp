// The checksum of a first block: XXH3's 64-bit hash of its LF form, shown as
// 16 lower-case hexadecimal digits.
#include "record/block_checksum.h"

#include <gtest/gtest.h>

#include "kit/files.h"

namespace aud {
namespace {

// The hash's published value for the empty input, and others from
// `xxhsum -H3` (Debian package xxhash).
TEST(BlockChecksum, KnownValues)
{
    const std::string typical = test::golden("typical.record");
    const struct {
        std::string bytes;
        const char* checksum;
    } cases[] = {
        {"", "2d06800538d394c2"},
        {"a", "e6c632b61e964e1f"},
        {"abc", "78af5f94892f3950"},
        {typical.substr(0, typical.find("\n\nADDITIONAL")), "c5136f8e4c55aaab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        EXPECT_EQ(checksum_text(block_checksum(c.bytes)), c.checksum);
        EXPECT_EQ(parse_checksum(c.checksum), block_checksum(c.bytes));
    }
}

TEST(BlockChecksum, ACrLfBlockHasTheChecksumOfItsLfForm)
{
    EXPECT_EQ(checksum_text(crlf_block_checksum("a\r\nb\r\n\r\n")), checksum_text(block_checksum("a\nb\n\n")));
    // A CR that ends no line stays.
    EXPECT_EQ(checksum_text(crlf_block_checksum("a\rb\r")), checksum_text(block_checksum("a\rb\r")));
}

TEST(BlockChecksum, OnlyTheChecksumAsTheCreditShowsItIsRead)
{
    EXPECT_EQ(checksum_text(0x00ab), "00000000000000ab");
    for (const char* text : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "0123456789abcdeg",
                             " 123456789abcdef", "+123456789abcdef"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_checksum(text).has_value());
    }
    EXPECT_EQ(parse_checksum("ffffffffffffffff"), UINT64_MAX);
}

}  // namespace
}  // namespace aud
