// The vector scan for the end of a word finds the whitespace a plain
// byte-by-byte look finds, wherever the bytes lie and wherever they end.
#include "record/space_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace aud {
namespace {

std::size_t plain_first_space(const char* bytes, std::size_t from, std::size_t end)
{
    for (; from < end; ++from) {
        const char c = bytes[from];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            return from;
        }
    }
    return end;
}

// `text` in memory of exactly its size (so that a read past its end is seen
// under the address sanitizer) at each alignment, scanned from each start.
void expect_scans_alike(const std::string& text)
{
    for (std::size_t alignment = 0; alignment < 16; ++alignment) {
        const auto memory = std::make_unique<char[]>(alignment + text.size());
        char* const bytes = memory.get() + alignment;
        std::memcpy(bytes, text.data(), text.size());
        for (std::size_t from = 0; from <= text.size(); ++from) {
            ASSERT_EQ(first_space(bytes, from, text.size()), plain_first_space(bytes, from, text.size()))
                << "alignment " << alignment << ", from " << from << ", " << text.size() << " bytes";
        }
    }
}

TEST(SpaceScan, FindsEachKindOfWhitespaceAtEveryPlaceOfEveryLength)
{
    for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        for (std::size_t size = 0; size <= 40; ++size) {
            for (std::size_t at = 0; at <= size; ++at) {
                std::string text(size, 'x');
                if (at < size) {
                    text[at] = space;
                }
                expect_scans_alike(text);
            }
        }
    }
}

// The bytes on either side of whitespace, and bytes that differ from it in
// one bit or wrap around when '\t' is taken from them, are no whitespace.
TEST(SpaceScan, BytesNextToWhitespaceAreNone)
{
    std::string near;
    for (const int c : {0x00, 0x08, 0x0e, 0x1f, 0x21, 0x7f, 0x80, 0x88, 0x89, 0x8d, 0xa0, 0xff}) {
        near += static_cast<char>(c);
    }
    for (std::size_t size = 0; size <= 48; ++size) {
        std::string text;
        while (text.size() < size) {
            text += near[text.size() % near.size()];
        }
        expect_scans_alike(text);
        if (size > 0) {
            text[size - 1] = '\r';
            expect_scans_alike(text);
        }
    }
}

TEST(SpaceScan, FindsWhatAPlainScanFindsInRandomBytes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const std::size_t size = random() % 200;
        // Some rounds have whitespace rarely, so that long runs hold none.
        const unsigned rarity = round % 2 == 0 ? 4 : 300;
        std::string text(size, '\0');
        for (char& c : text) {
            c = random() % rarity == 0 ? " \t\n\v\f\r"[random() % 6] : static_cast<char>(random() % 256);
        }
        expect_scans_alike(text);
    }
}

}  // namespace
}  // namespace aud
