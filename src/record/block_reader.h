#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dsm5/assessment.h"
#include "record/block_shapes.h"
#include "record/report_text.h"
#include "util/status.h"

namespace aud {

// A first block read back: client details, criterion answers and the score,
// as recorded.
struct FirstBlock {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string bytes;      // the block as it stands in the record, when kept
    Assessment assessment;  // its specifier answers are never read
    std::uint64_t digest = 0;  // of its LF form, as its second block's credit shows it
};

// The four words a second block names its client with, as views into the
// reader's buffer: valid until the reader reads on (its next `next()` or
// `shed()`), so that a long name is never held twice.
struct NamedClient {
    std::string_view today;
    std::string_view first_name;
    std::string_view last_name;
    std::string_view date_of_birth;
};

// A second block read back. Its credit names the client with the four words
// of the first block and carries that block's digest, except in records
// written before it did.
struct SecondBlock {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::string bytes;  // the block as it stands in the record, when kept
    bool early_remission_shown = false;  // written for a score below 1
    std::array<char, specifier_count> answers{};
    CreditForm credit = CreditForm::plain;
    NamedClient client;  // when it names the client
    std::uint64_t first_digest = 0;  // when it carries the digest
};

// Bytes that are no block at all: a torn fragment, a hand edit, another file;
// or only line ends (LF or CR LF, one or more), as an editor leaves after the
// last block, which are no damage.
struct SkippedBytes {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool line_ends_only = false;
};

using RecordItem = std::variant<FirstBlock, SecondBlock, SkippedBytes>;

// Fills `buffer` with up to `capacity` bytes and returns how many; 0 at the
// end of the record. A failure returns 0 and says why in `status`.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t capacity, Status& status)>;

// The bytes of an open file descriptor, read as they come.
ByteSource descriptor_source(int fd);

// The bytes of an open record file as they were at one moment. A regular
// file is read up to the size it had under a brief shared lock, which waits
// for a block being appended (the writer holds its exclusive lock while it
// writes and syncs the block), but no longer than `patience`, the time the
// writer itself waits for the lock: so a block is in the snapshot whole or
// not at all, and blocks appended later are not read. Where the file system
// cannot lock, or the lock stays taken, the size is taken without it.
// Anything else (standard input, a FIFO) is read to its end.
ByteSource snapshot_source(int fd, std::chrono::milliseconds patience = std::chrono::seconds(30));

// Reads a record back, block by block, in file order, holding no more of
// it than the block at hand. A block counts only if it is byte for byte what
// the record writer writes for the fields read from it, with LF line ends or
// with CR LF throughout: its shape comes from the writer itself, rendered
// once with stand-ins where the fields go. Every run of bytes between blocks
// comes out as SkippedBytes; bytes that hold no block are passed over in
// time proportional to their number.
class BlockReader {
public:
    // With `keep_bytes`, each block carries a copy of its bytes: a block
    // with a long word is then held once more.
    explicit BlockReader(ByteSource source, bool keep_bytes = false);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The next item, or none at the end of the record or on a read error.
    std::optional<RecordItem> next();

    // Not ok once the record could not be read.
    const Status& status() const { return status_; }

    // Gives back the memory a long block took once it has been read.
    void shed();

private:

    // True once at least `count` bytes from the reading position are in the
    // buffer; false when the record ends (or cannot be read) first.
    bool available(std::size_t count) { return end_ - begin_ >= count || fill(count); }
    bool fill(std::size_t count);
    // The first block's pieces from its last word to its score: literals
    // and the answers only, so at the same places in every block. Its text
    // holds the literals, with each answer's place written over with the
    // answer of the block being tried.
    struct AnswerRun {
        explicit AnswerRun(const std::vector<Piece>& pieces);
        std::size_t from = SIZE_MAX;  // its first piece; none without such a run
        std::size_t to = SIZE_MAX;    // the piece after it: the score
        std::string text;
        std::array<std::size_t, criterion_count> answer_at{};
    };

    // Reads a first block into `block`; false, with `block` partly filled,
    // when none begins at the reading position.
    bool first_block_here(const BlockShapes& shapes, AnswerRun& run, FirstBlock& block);
    bool answer_run_here(AnswerRun& run, std::size_t at, Assessment& a);
    std::optional<SecondBlock> second_block_here(const BlockShapes& shapes);
    std::optional<SecondBlock> second_block_here(const BlockShapes& shapes, bool early_remission_shown);
    bool credit_here(const BlockShapes& shapes, std::size_t& at, SecondBlock& block);
    bool credit_here(const std::vector<Piece>& credit, std::size_t& at, SecondBlock& block);
    bool word_here(std::size_t& at, std::string_view next_literal, std::size_t& word_start);
    std::optional<int> score_here(std::size_t& at);
    bool literal_here(std::size_t at, std::string_view literal)
    {
        return available(at + literal.size()) &&
               std::memcmp(data() + begin_ + at, literal.data(), literal.size()) == 0;
    }
    std::size_t next_block_start();
    std::uint64_t offset_of(std::size_t at) const { return base_offset_ + at; }
    const char* data() const { return buffer_; }

    ByteSource source_;
    const BlockShapes& lf_;
    const BlockShapes& crlf_;
    AnswerRun lf_run_;
    AnswerRun crlf_run_;
    std::size_t forms_part_;  // the first piece of the first block in which its two forms differ
    char* buffer_ = nullptr;  // allocated, not cleared: only what is read is touched
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;  // the reading position in `buffer_`
    std::size_t end_ = 0;    // one past the bytes read into `buffer_`
    std::uint64_t base_offset_ = 0;  // the file offset of buffer_[0]
    bool at_end_ = false;
    Status status_;
    bool keep_bytes_ = false;
    std::optional<RecordItem> pending_;
    std::size_t first_failed_at_ = 0;  // the piece where the last first block did not match
    std::size_t first_failed_offset_ = 0;  // and where that piece was looked for

    // The search for the next block start, by file offset: where it goes on,
    // and the first block start found at or after a given stop, if any.
    std::uint64_t scanned_to_ = 0;
    std::uint64_t stop_checked_ = UINT64_MAX;
    std::optional<std::uint64_t> start_before_stop_;
};

}  // namespace aud
