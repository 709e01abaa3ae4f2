#pragma once

#include <cstdint>
#include <optional>

#include "record/read_buffer.h"

namespace aud {

// The search for the next place a block may begin, in either line-end form,
// past bytes that hold no block: every byte is looked at a bounded number
// of times, however many partial block starts the bytes hold.
class BlockStartSearch {
public:
    // The next file offset after the reading position where a block may
    // begin, or the first place where one may begin that cannot be told
    // before more of the record is read; the end of what is held when none
    // may.
    std::uint64_t next_start(const ReadBuffer& bytes);

private:
    // Where the search goes on, and the first block start found at or after
    // a given stop, if any; by file offset.
    std::uint64_t scanned_to_ = 0;
    std::uint64_t stop_checked_ = UINT64_MAX;
    std::optional<std::uint64_t> start_before_stop_;
};

}  // namespace aud
