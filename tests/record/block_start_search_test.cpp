// The search for the next place a block may begin: every block start of a
// record, in both line-end forms, past bytes that hold none, and never past
// one that is cut off where the bytes read so far end.
#include "record/block_start_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/files.h"

namespace aud {
namespace {

using test::golden;
using test::chunks_of;
using test::with_crlf;

// Where blocks begin, found by a plain look for what begins them: a first
// block's client line (its first word, then the field after it), and the
// blank lines before a second block's heading. Not at the reading position
// itself, the record's first byte.
std::vector<std::uint64_t> plain_starts(const std::string& record)
{
    const std::string_view bytes = record;
    std::vector<std::uint64_t> starts;
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("FIRST NAME:  ")) {
            const std::size_t word_end = rest.find_first_of(" \t\n\r", 13);
            if (word_end != std::string_view::npos && rest.substr(word_end).starts_with("\t LAST NAME:  ")) {
                starts.push_back(at);
            }
        } else if (rest.starts_with("\n\nADDITIONAL SPECIFIERS: ") || rest.starts_with("\r\n\r\nADDITIONAL SPECIFIERS: ")) {
            starts.push_back(at);
        }
    }
    return starts;
}

// The places the search gives in the whole of `record`, read to its end,
// the reading position moved to each, until it gives the end.
std::vector<std::uint64_t> search_all(const std::string& record)
{
    ReadBuffer bytes(chunks_of(record, 4096));
    EXPECT_FALSE(bytes.available(record.size() + 1));
    EXPECT_TRUE(bytes.at_end());
    BlockStartSearch search;
    std::vector<std::uint64_t> found;
    for (std::uint64_t next = search.next_start(bytes); next < bytes.end_offset(); next = search.next_start(bytes)) {
        found.push_back(next);
        bytes.skip_to(next);
    }
    return found;
}

TEST(BlockStartSearch, FindsEveryBlockStartPastBytesThatHoldNone)
{
    const std::string typical = golden("typical.record");
    const std::string all_no = golden("all_no.record");
    const struct {
        const char* what;
        std::string record;
    } cases[] = {
        {"reports one after another", typical + all_no + golden("plain_credit.record")},
        {"CR LF reports", with_crlf(typical + all_no)},
        {"both forms, with bytes between", "junk\n" + typical + "\n\n\t LAST NAME:  \n" + with_crlf(all_no) + "tail"},
        // Parts of block starts that are none: a client line without its
        // word's field after it, a word after other words, a heading
        // without the blank lines before it.
        {"near misses", "FIRST NAME:  Jane\nFIRST NAME:  a b\t LAST NAME:  \nADDITIONAL SPECIFIERS: \n\r\nADDITIONAL "
                        "SPECIFIERS: " + typical},
        {"a client with nothing read", golden("nothing_read.record") + typical},
        {"no block at all", std::string(100000, '\t') + std::string(100000, '\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint64_t> starts = plain_starts(c.record);
        EXPECT_EQ(search_all(c.record), starts);
    }
}

// What is held so far may end inside what may be a block start: the search
// never passes it, so that the reader reads on first; the bytes before it
// that cannot begin one it passes. A client line whose word is read is
// known to begin where it does.
TEST(BlockStartSearch, StopsWhereAStartMayBeCutOffUntilMoreIsRead)
{
    const std::string typical = golden("typical.record");
    const std::size_t second = typical.find("\n\nADDITIONAL");
    ASSERT_NE(second, std::string::npos);
    const std::string junk = std::string(99, 'x') + " ";
    const struct {
        const char* what;
        std::string held;  // all that is read so far, the record going on after it
        bool known;        // where the start may be is known exactly
    } cases[] = {
        {"a second block's start cut off", junk + typical.substr(second, 6), false},
        {"a CR LF second block's start cut off", junk + with_crlf(typical.substr(second, 6)), false},
        {"a client line cut off in its start", junk + "FIRST NA", false},
        {"a client line cut off in its word", junk + "FIRST NAME:  Ja", true},
        {"a client line cut off in its field", junk + "FIRST NAME:  Jane\t LAST", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadBuffer bytes(chunks_of(c.held + std::string(1000, 'x'), c.held.size()));
        ASSERT_TRUE(bytes.available(c.held.size()));
        ASSERT_EQ(bytes.end_offset(), c.held.size());
        BlockStartSearch search;
        const std::uint64_t stop = search.next_start(bytes);
        if (c.known) {
            EXPECT_EQ(stop, junk.size());
        } else {
            EXPECT_LE(stop, junk.size());
            EXPECT_GT(stop, junk.size() - 16);  // within a client line's start of it
        }
        EXPECT_EQ(search.next_start(bytes), stop);  // asked again, the same
    }
    // Where nothing more comes, what is cut off begins no block.
    ReadBuffer bytes(chunks_of("junk FIRST NAME:  Ja", 1000));
    ASSERT_FALSE(bytes.available(1000));
    ASSERT_TRUE(bytes.at_end());
    BlockStartSearch search;
    EXPECT_EQ(search.next_start(bytes), bytes.end_offset());
}

}  // namespace
}  // namespace aud
