#include "record/block_reader.h"

#include <string_view>
#include <utility>

#include "record/block_checksum.h"

namespace aud {
namespace {

// Whether the bytes skipped so far are line ends only: LF, or CR LF.
class LineEndsOnly {
public:
    void add(std::string_view bytes)
    {
        for (std::size_t i = 0; i < bytes.size() && only_; ++i) {
            if (after_cr_) {
                only_ = bytes[i] == '\n';
                after_cr_ = false;
            } else if (bytes[i] == '\r') {
                after_cr_ = true;
            } else {
                only_ = bytes[i] == '\n';
            }
        }
    }
    SkippedBytes::Kind kind() const
    {
        return only_ && !after_cr_ ? SkippedBytes::Kind::line_ends : SkippedBytes::Kind::not_a_report;
    }

private:
    bool only_ = true;
    bool after_cr_ = false;
};

}  // namespace

BlockReader::BlockReader(ByteSource source, bool keep_bytes, FirstChecksums checksums)
    : bytes_(std::move(source)), match_(keep_bytes, checksums == FirstChecksums::as_read),
      checksums_(checksums)
{
}

void BlockReader::hold_first_block(std::uint64_t offset, std::uint64_t size)
{
    holding_ = true;
    held_offset_ = offset;
    held_size_ = size;
    held_checksum_.reset();
    bytes_.hold_from(offset);
}

std::uint64_t BlockReader::held_first_checksum()
{
    if (!held_checksum_) {
        // A block in LF form holds no CR at all, and one in CR LF form ends
        // its first line with one: its first line end tells them apart.
        const std::string_view block(bytes_.by_offset() + held_offset_, static_cast<std::size_t>(held_size_));
        const std::size_t line_end = block.find('\n');
        const bool crlf = line_end != std::string_view::npos && line_end > 0 && block[line_end - 1] == '\r';
        held_checksum_ = crlf ? crlf_block_checksum(block) : block_checksum(block);
    }
    return *held_checksum_;
}

void BlockReader::let_go_of_first_block()
{
    holding_ = false;
    held_checksum_.reset();
    bytes_.let_go();
}

void BlockReader::shed()
{
    // A second block waiting to be handed on still points into the buffer.
    if (!pending_) {
        bytes_.shed();
    }
}

RecordItem* BlockReader::next()
{
    if (pending_) {
        pending_ = false;
        return &blocks_[turn_];
    }
    const std::uint64_t skipped_from = bytes_.offset();
    // A first block is read into its place, so that its words are not moved
    // on the way. Each place tried may leave answers and a score in it,
    // which a first block read whole writes over.
    turn_ ^= 1;
    RecordItem& block = blocks_[turn_];
    FirstBlock& first = block.emplace<FirstBlock>();
    LineEndsOnly skipped;
    while (bytes_.available(1)) {
        const std::uint64_t block_offset = bytes_.offset();
        bool found = match_.first_block(bytes_, first);
        if (!found) {
            if (auto second = match_.second_block(bytes_)) {
                block = std::move(*second);
                found = true;
            }
        }
        if (found && block_offset > skipped_from) {
            pending_ = true;
            skipped_ = SkippedBytes{skipped_from, block_offset - skipped_from, skipped.kind()};
            return &skipped_;
        }
        if (found) {
            return &block;
        }
        // However many bytes without a block follow, the buffer holds no
        // more of them than it would without the held first block.
        if (holding_) {
            held_first_checksum();
            bytes_.let_go();
        }
        const std::uint64_t from = bytes_.offset();
        bytes_.skip_to(search_.next_start(bytes_));
        skipped.add(std::string_view(bytes_.by_offset() + from, bytes_.offset() - from));
    }
    if (bytes_.offset() > skipped_from) {
        skipped_ = SkippedBytes{skipped_from, bytes_.offset() - skipped_from, skipped.kind()};
        return &skipped_;
    }
    return nullptr;
}

}  // namespace aud
