#include "record/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "util/io.h"
#include "util/text.h"

namespace aud {
namespace {

constexpr std::size_t chunk_size = 1 << 18;

}  // namespace

ByteSource descriptor_source(int fd)
{
    return [fd](char* buffer, std::size_t capacity, Status& status) -> std::size_t {
        const ssize_t got = safe_read(fd, buffer, capacity);
        if (got < 0) {
            status = Status::from_errno(errno);
            return 0;
        }
        return static_cast<std::size_t>(got);
    };
}

BlockReader::BlockReader(ByteSource source) : source_(std::move(source)), shapes_(block_shapes()), buffer_(4096) {}

bool BlockReader::fill(std::size_t count)
{
    while (end_ - begin_ < count) {
        if (at_end_) {
            return false;
        }
        if (buffer_.size() - end_ < chunk_size / 2 && begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            base_offset_ += begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        // Grows while the record keeps coming, up to reads of a good size,
        // and beyond that only for a block that does not fit.
        const bool record_is_large = base_offset_ + end_ >= buffer_.size() && buffer_.size() < chunk_size;
        if (end_ == buffer_.size() || (buffer_.size() - end_ < chunk_size / 2 && record_is_large)) {
            buffer_.resize(2 * buffer_.size());
        }
        const std::size_t got = source_(buffer_.data() + end_, buffer_.size() - end_, status_);
        at_end_ = got == 0;
        end_ += got;
    }
    return true;
}

bool BlockReader::literal_here(std::size_t at, std::string_view literal)
{
    return available(at + literal.size()) &&
           std::memcmp(buffer_.data() + begin_ + at, literal.data(), literal.size()) == 0;
}

// A word runs up to the next whitespace, or to the end of the record.
std::string BlockReader::word_here(std::size_t& at)
{
    const std::size_t start = at;
    while (available(at + 1) && !is_space(buffer_[begin_ + at])) {
        ++at;
    }
    return std::string(buffer_.data() + begin_ + start, at - start);
}

// The score exactly as the writer prints a number: an optional minus sign,
// then digits with no leading zero.
std::optional<int> BlockReader::score_here(std::size_t& at)
{
    std::size_t end = at;
    if (available(end + 1) && buffer_[begin_ + end] == '-') {
        ++end;
    }
    while (end - at < 11 && available(end + 1) && buffer_[begin_ + end] >= '0' && buffer_[begin_ + end] <= '9') {
        ++end;
    }
    const char* text = buffer_.data() + begin_ + at;
    long long value = 0;
    const auto [parsed_end, failure] = std::from_chars(text, text + (end - at), value);
    if (failure != std::errc() || parsed_end != text + (end - at) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    // As the writer prints it: no plus sign, no leading zero, no "-0".
    char printed[24];
    const auto printed_end = std::to_chars(std::begin(printed), std::end(printed), value).ptr;
    if (std::string_view(printed, static_cast<std::size_t>(printed_end - printed)) !=
        std::string_view(text, end - at)) {
        return std::nullopt;
    }
    at = end;
    return static_cast<int>(value);
}

std::optional<FirstBlock> BlockReader::first_block_here()
{
    FirstBlock block;
    Assessment& a = block.assessment;
    std::string* words[] = {&a.client.today, &a.client.first_name, &a.client.last_name, &a.client.date_of_birth};
    std::size_t at = 0;
    std::size_t answer = 0;
    for (const Piece& piece : shapes_.first) {
        switch (piece.kind) {
        case Piece::Kind::literal:
            if (!literal_here(at, piece.literal)) {
                return std::nullopt;
            }
            at += piece.literal.size();
            break;
        case Piece::Kind::word:
            *words[piece.word] = word_here(at);
            break;
        case Piece::Kind::answer:
            if (!available(at + 1)) {
                return std::nullopt;
            }
            a.answers[answer++] = buffer_[begin_ + at++];
            break;
        case Piece::Kind::score:
            if (auto score = score_here(at)) {
                a.score = *score;
            } else {
                return std::nullopt;
            }
            break;
        }
    }
    std::string storage;
    const std::string_view band = shapes_.band_part(a.score, storage);
    if (!literal_here(at, band)) {
        return std::nullopt;
    }
    at += band.size();
    block.offset = offset_of(begin_);
    block.size = at;
    block.bytes.assign(buffer_.data() + begin_, at);
    begin_ += at;
    return block;
}

std::optional<SecondBlock> BlockReader::second_block_here(bool early_remission_shown)
{
    const auto& shapes = shapes_.second[early_remission_shown ? 0 : 1];
    SecondBlock block;
    block.early_remission_shown = early_remission_shown;
    unsigned yes_pattern = 0;
    for (std::size_t k = 0; k < specifier_count; ++k) {
        const std::size_t at = shapes[yes_pattern].answer_at[k];
        if (!available(at + 1)) {
            return std::nullopt;
        }
        block.answers[k] = buffer_[begin_ + at];
        yes_pattern |= block.answers[k] == yes_answer ? 1u << k : 0u;
    }
    // The shape for these answers, compared around the answers that are not 'y'.
    const SecondShape& shape = shapes[yes_pattern];
    std::size_t from = 0;
    for (std::size_t k = 0; k <= specifier_count; ++k) {
        const bool last = k == specifier_count;
        if (!last && (yes_pattern >> k) & 1u) {
            continue;
        }
        const std::size_t to = last ? shape.text.size() : shape.answer_at[k];
        if (!literal_here(from, std::string_view(shape.text).substr(from, to - from))) {
            return std::nullopt;
        }
        from = to + 1;
    }
    block.offset = offset_of(begin_);
    block.size = shape.text.size();
    block.bytes.assign(buffer_.data() + begin_, shape.text.size());
    begin_ += shape.text.size();
    return block;
}

std::optional<SecondBlock> BlockReader::second_block_here()
{
    if (!literal_here(0, shapes_.second_start)) {
        return std::nullopt;
    }
    if (auto block = second_block_here(true)) {
        return block;
    }
    return second_block_here(false);
}

// The next place after the reading position where a block may begin, or the
// end of what is known not to hold one.
std::size_t BlockReader::next_block_start()
{
    const std::size_t longest = std::max(shapes_.first_start.size(), shapes_.second_start.size());
    available(longest + 1);
    const char* from = buffer_.data() + begin_ + 1;
    const char* to = buffer_.data() + end_;
    const char* found = to;
    if (from < to) {
        for (const std::string& start : {std::cref(shapes_.first_start), std::cref(shapes_.second_start)}) {
            const void* hit = memmem(from, static_cast<std::size_t>(to - from), start.data(), start.size());
            if (hit != nullptr) {
                found = std::min(found, static_cast<const char*>(hit));
            }
        }
    }
    if (found != to || at_end_) {
        return static_cast<std::size_t>(std::max(found, from) - buffer_.data());
    }
    // A start may be cut off by the end of what has been read so far.
    return std::max(begin_ + 1, end_ - (longest - 1));
}

std::optional<RecordItem> BlockReader::next()
{
    if (pending_) {
        std::optional<RecordItem> item = std::move(pending_);
        pending_.reset();
        return item;
    }
    const std::uint64_t skipped_from = offset_of(begin_);
    while (available(1)) {
        std::optional<RecordItem> block;
        const std::uint64_t block_offset = offset_of(begin_);
        if (auto first = first_block_here()) {
            block = std::move(*first);
        } else if (auto second = second_block_here()) {
            block = *second;
        }
        if (block && block_offset > skipped_from) {
            pending_ = std::move(block);
            return SkippedBytes{skipped_from, block_offset - skipped_from};
        }
        if (block) {
            return block;
        }
        begin_ = std::min(next_block_start(), end_);
    }
    if (offset_of(begin_) > skipped_from) {
        return SkippedBytes{skipped_from, offset_of(begin_) - skipped_from};
    }
    return std::nullopt;
}

}  // namespace aud
