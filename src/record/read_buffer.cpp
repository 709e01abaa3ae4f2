#include "record/read_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace aud {
namespace {

// Reads go in chunks of this size; a block longer than that makes the buffer
// grow, and the buffer goes back to a few chunks once such a block is read.
constexpr std::size_t chunk_size = 1 << 18;

}  // namespace

ReadBuffer::ReadBuffer(ByteSource source) : source_(std::move(source)) {}

ReadBuffer::~ReadBuffer()
{
    std::free(buffer_);
}

void ReadBuffer::skip_to(std::uint64_t offset)
{
    begin_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset - base_offset_, end_));
}

bool ReadBuffer::fill(std::size_t count)
{
    while (end_ - begin_ < count) {
        if (at_end_) {
            return false;
        }
        const std::size_t held = end_ - begin_;
        const bool oversized = capacity_ > 8 * chunk_size && held < chunk_size && count < chunk_size;
        if (begin_ > 0 && (capacity_ - end_ < chunk_size / 2 || oversized)) {
            std::memmove(buffer_, buffer_ + begin_, held);
            base_offset_ += begin_;
            end_ = held;
            begin_ = 0;
        }
        // The buffer grows only while a block does not fit, and gives the
        // memory back once the long block is read. It is never cleared, so
        // only the bytes actually read take up memory.
        std::size_t capacity = capacity_;
        if (capacity - end_ < chunk_size / 2) {
            capacity = std::max(2 * capacity_, end_ + chunk_size);
        } else if (oversized && begin_ == 0) {
            capacity = 2 * chunk_size;
        }
        if (capacity != capacity_) {
            char* const grown = static_cast<char*>(std::realloc(buffer_, capacity));
            if (grown == nullptr) {
                throw std::bad_alloc();
            }
            buffer_ = grown;
            capacity_ = capacity;
        }
        const std::size_t got = source_(buffer_ + end_, std::min(capacity_ - end_, chunk_size), status_);
        at_end_ = got == 0;
        end_ += got;
    }
    return true;
}

void ReadBuffer::shed()
{
    const std::size_t held = end_ - begin_;
    if (capacity_ <= 8 * chunk_size || held >= chunk_size) {
        return;
    }
    std::memmove(buffer_, buffer_ + begin_, held);
    base_offset_ += begin_;
    end_ = held;
    begin_ = 0;
    if (char* const smaller = static_cast<char*>(std::realloc(buffer_, 2 * chunk_size))) {
        buffer_ = smaller;
        capacity_ = 2 * chunk_size;
    }
}

}  // namespace aud
