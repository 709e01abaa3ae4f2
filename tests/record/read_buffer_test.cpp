// The bytes of a record held from the reading position on: in order and at
// their file offsets whatever chunks they arrive in, a block longer than a
// chunk held whole, the memory it took given back, and a failure kept.
#include "record/read_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "kit/files.h"

namespace aud {
namespace {

using test::chunks_of;

// Bytes that differ from place to place, so that a byte held at the wrong
// offset shows.
std::string numbered_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

::testing::AssertionResult holds(const ReadBuffer& buffer, const std::string& record)
{
    const std::string held(buffer.here(), buffer.held());
    if (buffer.end_offset() - buffer.offset() != buffer.held() ||
        held != record.substr(static_cast<std::size_t>(buffer.offset()), held.size())) {
        return ::testing::AssertionFailure() << "not the record's bytes at offset " << buffer.offset();
    }
    if (buffer.held() > 0 && buffer.by_offset()[buffer.offset()] != buffer.here()[0]) {
        return ::testing::AssertionFailure() << "by_offset() is not at the file's offsets";
    }
    return ::testing::AssertionSuccess();
}

TEST(ReadBuffer, HoldsTheRecordsBytesAtTheirOffsetsWhateverTheyArriveIn)
{
    // Longer than the buffer ever keeps when no long block is in it.
    const std::string record = numbered_bytes(5 << 20);
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        ReadBuffer buffer(chunks_of(record, chunk));
        EXPECT_EQ(buffer.offset(), 0u);
        // Short blocks, then one of 3 MiB, then short ones again: each held
        // whole, then passed; the memory the long one took given back.
        std::size_t at = 0;
        for (const std::size_t block : {std::size_t{1000}, std::size_t{70000}, std::size_t{3} << 20, std::size_t{1},
                                        std::size_t{300000}, std::size_t{20000}}) {
            ASSERT_TRUE(buffer.available(block));
            EXPECT_GE(buffer.held(), block);
            EXPECT_EQ(buffer.offset(), at);
            EXPECT_TRUE(holds(buffer, record));
            buffer.advance(block);
            at += block;
            buffer.shed();
            EXPECT_EQ(buffer.offset(), at);
            EXPECT_TRUE(holds(buffer, record));
        }
        // To a place within what is held, then past it: to its end.
        buffer.skip_to(buffer.offset() + 10);
        EXPECT_EQ(buffer.offset(), at + 10);
        EXPECT_TRUE(holds(buffer, record));
        buffer.skip_to(record.size() + 1000);
        EXPECT_EQ(buffer.offset(), buffer.end_offset());
        // The rest, then the end.
        const std::size_t rest = record.size() - static_cast<std::size_t>(buffer.offset());
        ASSERT_TRUE(buffer.available(rest));
        EXPECT_TRUE(holds(buffer, record));
        EXPECT_FALSE(buffer.at_end());
        EXPECT_FALSE(buffer.available(rest + 1));
        EXPECT_TRUE(buffer.at_end());
        EXPECT_EQ(buffer.end_offset(), record.size());
        EXPECT_TRUE(buffer.status().ok());
    }
}

TEST(ReadBuffer, ARecordThatCannotBeReadEndsWhatIsHeldAndSaysWhy)
{
    int calls = 0;
    ReadBuffer buffer([&calls](char* into, std::size_t capacity, Status& status) -> std::size_t {
        if (++calls == 1 && capacity >= 10) {
            std::fill(into, into + 10, 'a');
            return 10;
        }
        status = Status::error("Input/output error");
        return 0;
    });
    EXPECT_FALSE(buffer.available(20));
    EXPECT_TRUE(buffer.at_end());
    EXPECT_EQ(std::string(buffer.here(), buffer.held()), std::string(10, 'a'));
    EXPECT_FALSE(buffer.status().ok());
    EXPECT_EQ(buffer.status().message(), "Input/output error");
    EXPECT_FALSE(buffer.available(20));
    EXPECT_EQ(calls, 2);  // nothing is asked of the source after its end
}

}  // namespace
}  // namespace aud
