// The checksum of a first block: XXH3's 64-bit hash of its LF form, shown as
// 16 lower-case hexadecimal digits.
#include "record/block_checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/files.h"
#include "record/packaged_xxh3.h"
#include "util/text.h"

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

// The checksum read digit by digit is the one its bytes in hexadecimal
// give, on texts of every byte near the digits, and a CR LF block hashed in
// runs has the hash of its LF form made whole: on random texts of CRs, LFs
// and letters.
TEST(BlockChecksum, ReadAndHashedWithoutCopiesAsWithThem)
{
    std::mt19937 random(41);
    const std::string near_digits = "0123456789abcdefABCDEFgG/:`@ \n\x80\xff";
    for (int i = 0; i < 100000; ++i) {
        std::string text(i % 50 == 0 ? random() % 20 : 16, '0');
        for (char& c : text) {
            c = random() % 4 == 0 ? near_digits[random() % near_digits.size()] : "0123456789abcdef"[random() % 16];
        }
        // As read before: through the bytes the text shows.
        std::optional<std::uint64_t> expected;
        if (const auto bytes = bytes_from_hex(text); bytes && bytes->size() == 8) {
            expected = 0;
            for (const char byte : *bytes) {
                expected = *expected << 8 | static_cast<unsigned char>(byte);
            }
        }
        ASSERT_EQ(parse_checksum(text), expected) << text;
    }
    for (int i = 0; i < 20000; ++i) {
        std::string block(random() % 600, 'x');
        for (char& c : block) {
            c = "\r\nab"[random() % 4];
        }
        std::string lf;
        for (std::size_t k = 0; k < block.size(); ++k) {
            if (!(block[k] == '\r' && k + 1 < block.size() && block[k + 1] == '\n')) {
                lf += block[k];
            }
        }
        ASSERT_EQ(crlf_block_checksum(block), block_checksum(lf)) << block;
    }
}

// Where the processor has 256-bit vectors, a long block is hashed with
// them: every length around the hash's stripes and blocks, and random
// lengths of random bytes, hash as the packaged library's own build of the
// plain code hashes them.
TEST(BlockChecksum, HashedWithVectorsAsThePlainCodeHashesIt)
{
    std::mt19937 random(43);
    std::string bytes(70000, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 2200; ++size) {
        sizes.push_back(size);
    }
    for (int i = 0; i < 300; ++i) {
        sizes.push_back(random() % bytes.size());
    }
    for (const std::size_t size : sizes) {
        const std::size_t from = random() % (bytes.size() - size + 1);
        ASSERT_EQ(block_checksum(std::string_view(bytes).substr(from, size)),
                  packaged_xxh3(bytes.data() + from, size))
            << size << " bytes from " << from;
    }
}

}  // namespace
}  // namespace aud
