#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "record/block_match.h"
#include "record/block_start_search.h"
#include "record/blocks.h"
#include "record/read_buffer.h"
#include "record/snapshot.h"
#include "util/status.h"

namespace aud {

// Bytes of the record that hold no report, passed over.
struct SkippedBytes {
    enum class Kind {
        line_ends,           // LF or CR LF only, one or more, as an editor leaves after the last block: no damage
        not_a_report,        // no block at all: a torn fragment, a hand edit, another file
        second_block_alone,  // a second block with no first block to pair with
    };
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    Kind kind = Kind::not_a_report;
};

using RecordItem = std::variant<FirstBlock, SecondBlock, SkippedBytes>;

// Reads a record back, block by block, in file order, holding no more of
// it than the block at hand. Every stretch of bytes between blocks comes out as
// SkippedBytes (line ends, or not a report), so every byte is accounted for; bytes that hold no block
// are passed over in time proportional to their number.
class BlockReader {
public:
    // With `keep_bytes`, each block carries a copy of its bytes: a block
    // with a long word is then held once more.
    explicit BlockReader(ByteSource source, bool keep_bytes = false);

    // The next item, or none at the end of the record or on a read error.
    std::optional<RecordItem> next();

    // Not ok once the record could not be read.
    const Status& status() const { return bytes_.status(); }

    // Gives back the memory a long block took once it has been read.
    void shed();

private:
    ReadBuffer bytes_;
    BlockMatch match_;
    BlockStartSearch search_;
    std::optional<RecordItem> pending_;  // the block after bytes skipped
};

}  // namespace aud
