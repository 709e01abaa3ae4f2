#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dsm5/assessment.h"

namespace aud {

// The shapes of the two blocks, as the record writer renders them with
// stand-ins where the fields go. The reader matches the record against them,
// so the writer's texts are never copied.

// How the lines of a record end: as the writer ends them, or with CR LF
// wherever it writes LF (a record copied through a system that ends text
// lines that way).
enum class LineEnds { lf, crlf };

// A piece of a block: fixed text, or where a field goes.
struct Piece {
    enum class Kind { literal, word, answer, score, checksum };
    Kind kind;
    std::string literal;   // for literals
    std::size_t word = 0;  // for words: 0 screening date, 1 first name, 2 last name, 3 date of birth
};

// One form of the second block up to where its two credits part: the answers
// given as 'y' are in the text, the others are stand-ins at `answer_at`.
struct SecondShape {
    std::string text;
    std::array<std::size_t, specifier_count> answer_at{};
};

inline constexpr unsigned answer_patterns = 1u << specifier_count;  // which answers are 'y'

struct BlockShapes {
    explicit BlockShapes(LineEnds line_ends);

    // The first block from its start to the diagnosis heading, cut at its
    // fields; the band's text follows (`band_part`).
    std::vector<Piece> first;
    // The second block for each pattern of 'y' answers; [0]: the
    // early-remission question shown (a score below 1), [1]: not shown.
    std::array<std::array<SecondShape, answer_patterns>, 2> second;
    // What ends the second block after its shape, in each form of the
    // credit (`CreditForm`): naming the client and carrying its first block's
    // checksum (four words and the checksum among literals; the block ends
    // with the last literal), naming the client only, and naming nobody.
    std::vector<Piece> checksum_credit;
    std::vector<Piece> naming_credit;
    std::string plain_credit;
    // What every first block, and every second block, begins with.
    std::string first_start;
    std::string second_start;

    // What follows the diagnosis heading for a score: its band's text.
    // Scores the program never writes are rendered into `storage`.
    std::string_view band_part(int score, std::string& storage) const;

private:
    std::string rendered_band_part(int score) const;

    LineEnds line_ends_;
    std::size_t first_size_without_score = 0;
    std::array<std::string, criterion_count + 1> band_parts;  // the scores the program writes
};

// Rendered once for each form, on first use.
const BlockShapes& block_shapes(LineEnds line_ends = LineEnds::lf);

}  // namespace aud
