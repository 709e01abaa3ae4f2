/*
 * Checks the SHA-256 helpers. It compares digests of whole strings with fixed hex strings and
 * tests the hex round trip and its refusals. It also checks the digest of a byte range of an open
 * file against what sha256sum prints for the same bytes, written to a separate file.
 */
#include "util/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_kit.h"

namespace aud {
namespace {

TEST(Sha256, GivesTheStandardDigests)
{
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_from_hex(hex(sha256("abc"))), sha256("abc"));
    // Upper-case digits and a string two characters short are both refused.
    EXPECT_FALSE(digest_from_hex(std::string(64, 'A')));
    EXPECT_FALSE(digest_from_hex(std::string(62, 'a')));
}

// A range of a file larger than one read, from an offset inside it: the
// digest sha256sum gives of those bytes.
TEST(Sha256, ARangeOfAFileIsHashedAsAnotherToolHashesIt)
{
    test::TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 200'000; ++i) {
        bytes += "line " + std::to_string(i) + "\n";
    }
    test::write_file(dir / "file", bytes);
    const struct {
        std::uint64_t offset;
        std::uint64_t size;
    } ranges[] = {{0, bytes.size()}, {0, 70'000}, {1'000, 150'000}, {65'536, 65'537}, {5, 0}};
    const int fd = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const auto& range : ranges) {
        SCOPED_TRACE(std::to_string(range.offset) + "+" + std::to_string(range.size));
        test::write_file(dir / "range", bytes.substr(range.offset, range.size));
        // The first 64 characters of sha256sum's output are the hex digest.
        const std::string expected = test::run_shell_in(dir, "sha256sum range").out.substr(0, 64);
        Digest digest{};
        ASSERT_TRUE(sha256_of_range(fd, range.offset, range.size, digest).ok());
        EXPECT_EQ(hex(digest), expected);
    }
    Digest digest{};
    // A range running one byte past the end is refused rather than hashed short.
    EXPECT_EQ(sha256_of_range(fd, bytes.size() - 10, 11, digest).message(), "the record is shorter than its size");
    close(fd);
}

}  // namespace
}  // namespace aud
