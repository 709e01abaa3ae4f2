#pragma once

#include <array>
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

// When a first block's checksum is worked out: as it is read, or only when
// asked, for the few first blocks whose second block carries one. Either way
// the same checksum.
enum class FirstChecksums { as_read, when_asked };

// Reads a record back, block by block, in file order, holding no more of
// it than the block at hand. Every stretch of bytes between blocks comes out as
// SkippedBytes (line ends, or not a report), so every byte is accounted for; bytes that hold no block
// are passed over in time proportional to their number.
class BlockReader {
public:
    // With `keep_bytes`, each block carries a copy of its bytes: a block
    // with a long word is then held once more. With checksums `when_asked`,
    // a first block comes with none (0): `hold_first_block` and
    // `held_first_checksum` work it out.
    explicit BlockReader(ByteSource source, bool keep_bytes = false,
                         FirstChecksums checksums = FirstChecksums::as_read);

    // The next item, or none at the end of the record or on a read error.
    // It is the caller's to read or move from until the call after the next
    // one, so that a caller can look one item ahead.
    RecordItem* next();

    // Not ok once the record could not be read.
    const Status& status() const { return bytes_.status(); }

    // Gives back the memory a long block took once it has been read.
    void shed();

    FirstChecksums checksums() const { return checksums_; }
    // Holds the bytes of the first block read last (file offset `offset`,
    // `size` bytes) until `let_go_of_first_block`, for its checksum. Bytes
    // that hold no block read on behind it do not stay held: the block is
    // hashed first.
    void hold_first_block(std::uint64_t offset, std::uint64_t size);
    // The held first block's checksum.
    std::uint64_t held_first_checksum();
    void let_go_of_first_block();

private:
    ReadBuffer bytes_;
    BlockMatch match_;
    BlockStartSearch search_;
    // The blocks read, each in its own place in turn, and the bytes skipped
    // before the one at `turn_` when it is still to be handed on.
    std::array<RecordItem, 2> blocks_;
    std::size_t turn_ = 0;
    RecordItem skipped_;
    bool pending_ = false;
    FirstChecksums checksums_;
    // The first block held, and its checksum once worked out.
    bool holding_ = false;
    std::uint64_t held_offset_ = 0;
    std::uint64_t held_size_ = 0;
    std::optional<std::uint64_t> held_checksum_;
};

}  // namespace aud
