#pragma once

#include <cstddef>
#include <cstdint>

#include "record/snapshot.h"
#include "util/status.h"

namespace aud {

// The bytes of a record from the reading position on, read from their
// source in large chunks as they are asked for. A block longer than a chunk
// makes the buffer grow; `shed` gives the memory back once it is read. The
// buffer is never cleared, so only the bytes actually read take up memory.
class ReadBuffer {
public:
    explicit ReadBuffer(ByteSource source);
    ~ReadBuffer();
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    // True once at least `count` bytes from the reading position are held;
    // false when the record ends (or cannot be read) first. Reading more
    // may move the bytes held.
    bool available(std::size_t count) { return end_ - begin_ >= count || fill(count); }

    // The bytes held from the reading position on: `held()` of them.
    const char* here() const { return buffer_ + begin_; }
    std::size_t held() const { return end_ - begin_; }

    // File offsets: of the reading position, and one past the bytes held.
    std::uint64_t offset() const { return base_offset_ + begin_; }
    std::uint64_t end_offset() const { return base_offset_ + end_; }

    // The byte at file offset `o` is `by_offset()[o]`, for `o` from
    // `offset()` to `end_offset()`.
    const char* by_offset() const { return buffer_ - base_offset_; }

    // Moves the reading position `count` bytes on, within what is held.
    void advance(std::size_t count) { begin_ += count; }
    // Moves the reading position to file offset `offset`, or to the end of
    // what is held.
    void skip_to(std::uint64_t offset);

    // True once the source has nothing more to give.
    bool at_end() const { return at_end_; }

    // Not ok once the record could not be read.
    const Status& status() const { return status_; }

    // Gives back the memory a long block took once it has been read.
    void shed();

private:
    bool fill(std::size_t count);

    ByteSource source_;
    char* buffer_ = nullptr;  // allocated, not cleared: only what is read is touched
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;  // the reading position in `buffer_`
    std::size_t end_ = 0;    // one past the bytes read into `buffer_`
    std::uint64_t base_offset_ = 0;  // the file offset of buffer_[0]
    bool at_end_ = false;
    Status status_;
};

}  // namespace aud
