// The digest of a first block: XXH3's 64-bit hash of its LF form, shown as
// 16 lower-case hexadecimal digits.
#include "record/block_digest.h"

#include <gtest/gtest.h>

#include "kit/files.h"

namespace aud {
namespace {

// The hash's published value for the empty input, and others from
// `xxhsum -H3` (Debian package xxhash).
TEST(BlockDigest, KnownValues)
{
    const std::string typical = test::golden("typical.record");
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "2d06800538d394c2"},
        {"a", "e6c632b61e964e1f"},
        {"abc", "78af5f94892f3950"},
        {typical.substr(0, typical.find("\n\nADDITIONAL")), "c5136f8e4c55aaab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        EXPECT_EQ(digest_text(block_digest(c.bytes)), c.digest);
        EXPECT_EQ(parse_digest(c.digest), block_digest(c.bytes));
    }
}

TEST(BlockDigest, ACrLfBlockHasTheDigestOfItsLfForm)
{
    EXPECT_EQ(digest_text(crlf_block_digest("a\r\nb\r\n\r\n")), digest_text(block_digest("a\nb\n\n")));
    // A CR that ends no line stays.
    EXPECT_EQ(digest_text(crlf_block_digest("a\rb\r")), digest_text(block_digest("a\rb\r")));
}

TEST(BlockDigest, OnlyTheDigestAsTheCreditShowsItIsRead)
{
    EXPECT_EQ(digest_text(0x00ab), "00000000000000ab");
    for (const char* text : {"", "0123456789abcde", "0123456789abcdef0", "0123456789ABCDEF", "0123456789abcdeg",
                             " 123456789abcdef", "+123456789abcdef"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_digest(text).has_value());
    }
    EXPECT_EQ(parse_digest("ffffffffffffffff"), UINT64_MAX);
}

}  // namespace
}  // namespace aud
