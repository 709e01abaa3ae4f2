#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/block_shapes.h"
#include "record/blocks.h"
#include "record/read_buffer.h"

namespace aud {

// Whether a block begins at the reading position: it counts only if it is
// byte for byte what the record writer writes for the fields read from it,
// with LF line ends or with CR LF throughout. Its shape comes from the writer
// itself, rendered once with stand-ins where the fields go.
class BlockMatch {
public:
    // With `keep_bytes`, each block carries a copy of its bytes; with
    // `checksums`, each first block its checksum (0 without).
    explicit BlockMatch(bool keep_bytes, bool checksums = true);

    // A first block at the reading position, read into `block` and passed
    // over; false, with `block` partly filled, when none begins there.
    bool first_block(ReadBuffer& bytes, FirstBlock& block);

    // A second block at the reading position, read and passed over.
    std::optional<SecondBlock> second_block(ReadBuffer& bytes);

private:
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

    bool first_block_here(ReadBuffer& bytes, const BlockShapes& shapes, AnswerRun& run, FirstBlock& block);
    bool answer_run_here(ReadBuffer& bytes, AnswerRun& run, std::size_t at, Assessment& a);
    std::optional<SecondBlock> second_block_here(ReadBuffer& bytes, const BlockShapes& shapes);
    std::optional<SecondBlock> second_block_here(ReadBuffer& bytes, const BlockShapes& shapes,
                                                 bool early_remission_shown);
    bool credit_here(ReadBuffer& bytes, const BlockShapes& shapes, std::size_t& at, SecondBlock& block);
    // Where each word of a credit is, from the reading position.
    using CreditWords = std::array<std::pair<std::size_t, std::size_t>, 4>;
    bool credit_here(ReadBuffer& bytes, const std::vector<Piece>& credit, std::size_t from, std::size_t to,
                     std::size_t& end, CreditWords& words, SecondBlock& block);
    static void credit_found(const ReadBuffer& bytes, const CreditWords& words, SecondBlock& block);

    const BlockShapes& lf_;
    const BlockShapes& crlf_;
    AnswerRun lf_run_;
    AnswerRun crlf_run_;
    std::size_t forms_part_;  // the first piece of the first block in which its two forms differ
    std::size_t lf_credits_shared_;    // the pieces the two credits naming the client begin with
    std::size_t crlf_credits_shared_;
    bool keep_bytes_ = false;
    bool checksums_ = true;
    std::size_t first_failed_at_ = 0;  // the piece where the last first block did not match
    std::size_t first_failed_offset_ = 0;  // and where that piece was looked for
};

}  // namespace aud
