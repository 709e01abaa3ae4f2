// The vector scan for places where a block may start finds exactly the
// places a plain byte-by-byte look finds, wherever the bytes lie in memory.
#include "record/start_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace aud {
namespace {

// What the search looks for, written out: the second field of a first
// block's line, and the second block's start in both line-end forms.
const std::array<char, 3> first_bytes = {'\t', '\n', '\r'};
const std::array<char, 3> third_bytes = {'L', 'A', '\r'};

// The places, one byte at a time: a byte that begins a text, whose third
// byte matches too where four bytes or more are left.
std::vector<std::uint64_t> plain_places(const char* base, std::uint64_t from, std::uint64_t end)
{
    std::vector<std::uint64_t> places;
    for (std::uint64_t at = from; at < end; ++at) {
        for (std::size_t i = 0; i < first_bytes.size(); ++i) {
            if (base[at] == first_bytes[i] && (end - at < 4 || base[at + 2] == third_bytes[i])) {
                places.push_back(at);
                break;
            }
        }
    }
    return places;
}

std::vector<std::uint64_t> scanned_places(const char* base, std::uint64_t from, std::uint64_t end)
{
    std::vector<std::uint64_t> places;
    StartScan scan(base, from, end, first_bytes, third_bytes);
    for (std::uint64_t at = scan.next(); at < end; at = scan.next()) {
        places.push_back(at);
    }
    EXPECT_EQ(scan.next(), end);  // and stays at the end
    return places;
}

// `bytes` placed at each alignment in turn, scanned from each start.
void expect_scans_alike(const std::string& bytes)
{
    alignas(16) static char memory[4096 + 32];
    ASSERT_LE(bytes.size(), 4096u);
    for (std::size_t alignment = 0; alignment < 16; ++alignment) {
        char* const base = memory + alignment;
        std::memcpy(base, bytes.data(), bytes.size());
        const std::size_t step = bytes.size() > 100 ? 7 : 1;
        for (std::uint64_t from = 0; from <= bytes.size(); from += step) {
            ASSERT_EQ(scanned_places(base, from, bytes.size()), plain_places(base, from, bytes.size()))
                << "alignment " << alignment << ", from " << from << ", " << bytes.size() << " bytes";
        }
    }
}

TEST(StartScan, FindsWhatAPlainScanFindsInRandomBytesOfEveryLengthAtEveryAlignment)
{
    std::mt19937 random(11);
    // Mostly the bytes looked for, so that most places are near misses.
    const std::string alphabet = "\t\n\rLAx ";
    for (std::size_t length = 0; length <= 100; ++length) {
        for (int round = 0; round < 4; ++round) {
            std::string bytes(length, ' ');
            for (char& c : bytes) {
                c = round == 3 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
            }
            SCOPED_TRACE(testing::Message() << "length " << length << ", round " << round);
            expect_scans_alike(bytes);
        }
    }
}

TEST(StartScan, FindsWhatAPlainScanFindsAmongBlockStartsTornBlocksAndJunk)
{
    const std::string parts[] = {
        "FIRST NAME:  Jane\t LAST NAME:  Doe\tTODAYS DATE:  13/12/2026\t Clients Date Of Birth:  01/02/1980\n",
        "FIRST NAME:  Jane\t LAST",  // torn
        "FIRST NAME:  Jane\r\n",
        "\n\nADDITIONAL SPECIFIERS: \n\n",
        "\r\n\r\nADDITIONAL SPECIFIERS: \r\n\r\n",
        "\r\n\r\nADD",
        "\n\nAD",
        "\t L",
        "\tx",
        "junk ",
        "\xff\x00\x80",
    };
    std::mt19937 random(5);
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        while (bytes.size() < 300 + static_cast<std::size_t>(round) * 10) {
            bytes += parts[random() % std::size(parts)];
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        expect_scans_alike(bytes);
    }
}

}  // namespace
}  // namespace aud
