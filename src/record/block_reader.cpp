#include "record/block_reader.h"

#include "record/block_checksum.h"

#include <string_view>
#include <utility>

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
      checksums_when_asked_(checksums == FirstChecksums::when_asked)
{
}

std::uint64_t BlockReader::held_first_checksum(std::uint64_t offset, std::uint64_t size) const
{
    // A block in LF form holds no CR at all, and one in CR LF form ends its
    // first line with one: its first line end tells them apart.
    const std::string_view block(bytes_.by_offset() + offset, static_cast<std::size_t>(size));
    const std::size_t line_end = block.find('\n');
    const bool crlf = line_end != std::string_view::npos && line_end > 0 && block[line_end - 1] == '\r';
    return crlf ? crlf_block_checksum(block) : block_checksum(block);
}

void BlockReader::let_go_of_first_blocks()
{
    holding_ = false;
    bytes_.let_go();
}

void BlockReader::hold_first_blocks_from(std::uint64_t offset)
{
    holding_ = true;
    bytes_.hold_from(offset);
}

// A first block handed on stays held while its checksum may be asked for.
void BlockReader::hold(const std::optional<RecordItem>& item)
{
    if (checksums_when_asked_ && !holding_ && item) {
        if (const auto* first = std::get_if<FirstBlock>(&*item)) {
            bytes_.hold_from(first->offset);
            holding_ = true;
        }
    }
}

void BlockReader::shed()
{
    // A second block waiting to be handed on still points into the buffer.
    if (!pending_) {
        bytes_.shed();
    }
}

std::optional<RecordItem> BlockReader::next()
{
    if (pending_) {
        std::optional<RecordItem> item = std::move(pending_);
        pending_.reset();
        hold(item);
        return item;
    }
    const std::uint64_t skipped_from = bytes_.offset();
    // A first block is read into its place in the item, so that its words
    // are not moved on the way. Each place tried may leave answers and a
    // score in it, which a first block read whole writes over.
    std::optional<RecordItem> block(std::in_place, std::in_place_type<FirstBlock>);
    LineEndsOnly skipped;
    while (bytes_.available(1)) {
        const std::uint64_t block_offset = bytes_.offset();
        bool found = match_.first_block(bytes_, std::get<FirstBlock>(*block));
        if (!found) {
            if (auto second = match_.second_block(bytes_)) {
                block = std::move(*second);
                found = true;
            }
        }
        if (found && block_offset > skipped_from) {
            pending_ = std::move(block);
            return SkippedBytes{skipped_from, block_offset - skipped_from, skipped.kind()};
        }
        if (found) {
            hold(block);
            return block;
        }
        const std::uint64_t from = bytes_.offset();
        bytes_.skip_to(search_.next_start(bytes_));
        skipped.add(std::string_view(bytes_.by_offset() + from, bytes_.offset() - from));
    }
    if (bytes_.offset() > skipped_from) {
        return SkippedBytes{skipped_from, bytes_.offset() - skipped_from, skipped.kind()};
    }
    return std::nullopt;
}

}  // namespace aud
