#include "record/block_shapes.h"

#include <algorithm>
#include <cstdlib>

#include "record/report_text.h"

namespace aud {
namespace {

// Stand-ins for the fields while the writer renders a block's shape: bytes
// that none of the record's own texts contain.
constexpr char word_stand_ins[] = {'\x01', '\x02', '\x03', '\x04'};  // today, names, birth
constexpr char answer_stand_in = '\x05';
constexpr int score_stand_in = 1234567890;  // has no severity band

// The writer's blocks no longer have the shape the reader is built on: a
// change to the report text that the tests of this file catch first.
[[noreturn]] void shape_broken()
{
    std::abort();
}

Assessment stand_in_assessment(int score)
{
    Assessment a;
    a.client = {std::string(1, word_stand_ins[0]), std::string(1, word_stand_ins[1]),
                std::string(1, word_stand_ins[2]), std::string(1, word_stand_ins[3])};
    a.answers.fill(answer_stand_in);
    a.score = score;
    return a;
}

// The first block from its start to the diagnosis heading, cut at its fields.
std::vector<Piece> first_block_pieces(const std::string& rendered)
{
    std::vector<Piece> pieces;
    std::string literal;
    auto end_literal = [&] {
        if (!literal.empty()) {
            pieces.push_back({Piece::Kind::literal, std::move(literal)});
            literal.clear();
        }
    };
    const std::string score_text = std::to_string(score_stand_in);
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        const char c = rendered[i];
        const auto word = std::find(std::begin(word_stand_ins), std::end(word_stand_ins), c);
        if (word != std::end(word_stand_ins)) {
            end_literal();
            pieces.push_back({Piece::Kind::word, {}, static_cast<std::size_t>(word - word_stand_ins)});
        } else if (c == answer_stand_in) {
            end_literal();
            pieces.push_back({Piece::Kind::answer, {}});
        } else if (rendered.compare(i, score_text.size(), score_text) == 0) {
            end_literal();
            pieces.push_back({Piece::Kind::score, {}});
            i += score_text.size() - 1;
        } else {
            literal.push_back(c);
        }
    }
    end_literal();
    const auto count = [&](Piece::Kind kind) {
        return std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.kind == kind; });
    };
    if (count(Piece::Kind::word) != 4 || count(Piece::Kind::answer) != criterion_count ||
        count(Piece::Kind::score) != 1 || pieces.front().kind != Piece::Kind::literal) {
        shape_broken();
    }
    return pieces;
}

// The second block with the answers in `yes_pattern` given as 'y' and the
// others as stand-ins.
std::string second_block_form(bool early_remission_shown, unsigned yes_pattern)
{
    Assessment a;
    a.score = early_remission_shown ? 0 : 1;
    for (std::size_t k = 0; k < specifier_count; ++k) {
        a.specifier_answers[k] = (yes_pattern >> k) & 1u ? yes_answer : answer_stand_in;
    }
    return second_block_text(a);
}

// Everything before an answer depends only on the answers before it, so
// answer k sits where it does when answers k and later are all stand-ins:
// at the stand-in that follows those of the earlier answers that are not 'y'.
std::array<SecondShape, answer_patterns> second_block_shapes(bool early_remission_shown)
{
    std::array<SecondShape, answer_patterns> shapes;
    for (unsigned pattern = 0; pattern < answer_patterns; ++pattern) {
        SecondShape& shape = shapes[pattern];
        shape.text = second_block_form(early_remission_shown, pattern);
        for (std::size_t k = 0; k < specifier_count; ++k) {
            const unsigned before_k = pattern & ((1u << k) - 1);
            const std::string text = second_block_form(early_remission_shown, before_k);
            std::size_t at = text.find(answer_stand_in);
            for (std::size_t earlier = 0; earlier < k; ++earlier) {
                if (((before_k >> earlier) & 1u) == 0 && at != std::string::npos) {
                    at = text.find(answer_stand_in, at + 1);
                }
            }
            if (at == std::string::npos) {
                shape_broken();
            }
            shape.answer_at[k] = at;
        }
    }
    return shapes;
}

std::string common_start(const std::string& a, const std::string& b)
{
    const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return std::string(a.begin(), end_a);
}

}  // namespace

BlockShapes::BlockShapes()
    : first(first_block_pieces(first_block_text(stand_in_assessment(score_stand_in)))),
      second{second_block_shapes(true), second_block_shapes(false)},
      first_start(first.front().literal),
      second_start(common_start(second[0][0].text, second[1][0].text)
                       .substr(0, std::min(second[0][0].answer_at[0], second[1][0].answer_at[0]))),
      first_size_without_score(first_block_text(stand_in_assessment(score_stand_in)).size() -
                               std::to_string(score_stand_in).size())
{
    for (std::size_t score = 0; score < band_parts.size(); ++score) {
        band_parts[score] = rendered_band_part(static_cast<int>(score));
    }
}

std::string_view BlockShapes::band_part(int score, std::string& storage) const
{
    if (score >= 0 && static_cast<std::size_t>(score) < band_parts.size()) {
        return band_parts[static_cast<std::size_t>(score)];
    }
    storage = rendered_band_part(score);
    return storage;
}

std::string BlockShapes::rendered_band_part(int score) const
{
    const std::string rendered = first_block_text(stand_in_assessment(score));
    return rendered.substr(first_size_without_score + std::to_string(score).size());
}

const BlockShapes& block_shapes()
{
    static const BlockShapes shapes;
    return shapes;
}

}  // namespace aud
