#include "record/block_shapes.h"

#include <algorithm>

#include "record/report_text.h"
#include "util/invariant.h"

namespace aud {
namespace {

// Stand-ins for the fields while the writer renders a block's shape: bytes
// that none of the record's own texts contain.
constexpr char word_stand_ins[] = {'\x01', '\x02', '\x03', '\x04'};  // screening date, names, birth
constexpr char answer_stand_in = '\x05';
constexpr char checksum_stand_in = '\x06';
constexpr int score_stand_in = 1234567890;  // has no severity band

// The writer's blocks no longer have the shape the reader is built on: a
// change to the report text that the tests of this file catch first.
[[noreturn]] void shape_broken()
{
    invariant_broken("the record's blocks no longer have the shape the reader is built on");
}

ClientDetails stand_in_client()
{
    return {std::string(1, word_stand_ins[0]), std::string(1, word_stand_ins[1]), std::string(1, word_stand_ins[2]),
            std::string(1, word_stand_ins[3])};
}

// The writer's text in the given form: CR LF wherever the writer writes LF.
std::string in_form(const std::string& text, LineEnds line_ends)
{
    if (line_ends == LineEnds::lf) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

Assessment stand_in_assessment(int score)
{
    Assessment a;
    a.client = stand_in_client();
    a.answers.fill(answer_stand_in);
    a.score = score;
    return a;
}

// A rendered block from its start to the diagnosis heading, cut at its
// fields.
std::vector<Piece> pieces_of(const std::string& rendered)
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
        } else if (c == checksum_stand_in) {
            end_literal();
            pieces.push_back({Piece::Kind::checksum, {}});
        } else if (rendered.compare(i, score_text.size(), score_text) == 0) {
            end_literal();
            pieces.push_back({Piece::Kind::score, {}});
            i += score_text.size() - 1;
        } else {
            literal.push_back(c);
        }
    }
    end_literal();
    return pieces;
}

std::ptrdiff_t count(const std::vector<Piece>& pieces, Piece::Kind kind)
{
    return std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.kind == kind; });
}

// The first block from its start to the diagnosis heading, cut at its fields.
std::vector<Piece> first_block_pieces(const std::string& rendered)
{
    std::vector<Piece> pieces = pieces_of(rendered);
    if (count(pieces, Piece::Kind::word) != 4 || count(pieces, Piece::Kind::answer) != criterion_count ||
        count(pieces, Piece::Kind::score) != 1 || pieces.front().kind != Piece::Kind::literal) {
        shape_broken();
    }
    return pieces;
}

// Where the credits of a rendered second block part: the newest ones from
// the one naming nobody.
std::size_t credits_part(const std::string& naming, const std::string& plain)
{
    return static_cast<std::size_t>(std::mismatch(naming.begin(), naming.end(), plain.begin(), plain.end()).first -
                                    naming.begin());
}

// The second block with the answers in `yes_pattern` given as 'y' and the
// others as stand-ins.
Assessment second_block_assessment(bool early_remission_shown, unsigned yes_pattern)
{
    Assessment a;
    a.client = stand_in_client();
    a.score = early_remission_shown ? 0 : 1;
    for (std::size_t k = 0; k < specifier_count; ++k) {
        a.specifier_answers[k] = (yes_pattern >> k) & 1u ? yes_answer : answer_stand_in;
    }
    return a;
}

std::string rendered_second_block(const Assessment& a, CreditForm form, LineEnds line_ends)
{
    return in_form(second_block_text(a, form, std::string(1, checksum_stand_in)), line_ends);
}

// The second block up to where its credits part.
std::string second_block_form(bool early_remission_shown, unsigned yes_pattern, LineEnds line_ends)
{
    const Assessment a = second_block_assessment(early_remission_shown, yes_pattern);
    const std::string naming = rendered_second_block(a, CreditForm::naming, line_ends);
    return naming.substr(0, credits_part(naming, rendered_second_block(a, CreditForm::plain, line_ends)));
}

// The credits that end a second block from where they part: those naming
// the client as pieces, the one naming nobody as its text; the same for
// every form of the block.
void credits(LineEnds line_ends, std::vector<Piece>& checksum_credit, std::vector<Piece>& naming_credit,
             std::string& plain_credit)
{
    bool first = true;
    const auto same = [](const Piece& x, const Piece& y) {
        return x.kind == y.kind && x.literal == y.literal && x.word == y.word;
    };
    for (const bool early_remission_shown : {true, false}) {
        for (unsigned pattern = 0; pattern < answer_patterns; ++pattern) {
            const Assessment a = second_block_assessment(early_remission_shown, pattern);
            const std::string with_checksum = rendered_second_block(a, CreditForm::checksum, line_ends);
            const std::string naming = rendered_second_block(a, CreditForm::naming, line_ends);
            const std::string plain = rendered_second_block(a, CreditForm::plain, line_ends);
            const std::size_t part = credits_part(naming, plain);
            if (credits_part(with_checksum, plain) != part) {
                shape_broken();
            }
            std::vector<Piece> checksum_here = pieces_of(with_checksum.substr(part));
            std::vector<Piece> naming_here = pieces_of(naming.substr(part));
            std::string plain_here = plain.substr(part);
            if (first) {
                checksum_credit = std::move(checksum_here);
                naming_credit = std::move(naming_here);
                plain_credit = std::move(plain_here);
                first = false;
            } else if (!std::equal(naming_here.begin(), naming_here.end(), naming_credit.begin(), naming_credit.end(), same) ||
                       !std::equal(checksum_here.begin(), checksum_here.end(), checksum_credit.begin(),
                                   checksum_credit.end(), same) ||
                       plain_here != plain_credit) {
                shape_broken();
            }
        }
    }
    // Four words (and the checksum) among literals, ending with a literal; the
    // credit naming nobody differs from its first byte on.
    const auto well_cut = [](const std::vector<Piece>& credit, std::ptrdiff_t checksums) {
        return count(credit, Piece::Kind::word) == 4 && count(credit, Piece::Kind::checksum) == checksums &&
               count(credit, Piece::Kind::word) + count(credit, Piece::Kind::literal) + checksums ==
                   static_cast<std::ptrdiff_t>(credit.size()) &&
               credit.front().kind == Piece::Kind::literal && credit.back().kind == Piece::Kind::literal;
    };
    if (!well_cut(checksum_credit, 1) || !well_cut(naming_credit, 0) || plain_credit.empty()) {
        shape_broken();
    }
}

// Everything before an answer depends only on the answers before it, so
// answer k sits where it does when answers k and later are all stand-ins:
// at the stand-in that follows those of the earlier answers that are not 'y'.
std::array<SecondShape, answer_patterns> second_block_shapes(bool early_remission_shown, LineEnds line_ends)
{
    std::array<SecondShape, answer_patterns> shapes;
    for (unsigned pattern = 0; pattern < answer_patterns; ++pattern) {
        SecondShape& shape = shapes[pattern];
        shape.text = second_block_form(early_remission_shown, pattern, line_ends);
        for (std::size_t k = 0; k < specifier_count; ++k) {
            const unsigned before_k = pattern & ((1u << k) - 1);
            const std::string text = second_block_form(early_remission_shown, before_k, line_ends);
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

BlockShapes::BlockShapes(LineEnds line_ends)
    : first(first_block_pieces(in_form(first_block_text(stand_in_assessment(score_stand_in)), line_ends))),
      second{second_block_shapes(true, line_ends), second_block_shapes(false, line_ends)},
      first_start(first.front().literal),
      second_start(common_start(second[0][0].text, second[1][0].text)
                       .substr(0, std::min(second[0][0].answer_at[0], second[1][0].answer_at[0]))),
      line_ends_(line_ends),
      first_size_without_score(in_form(first_block_text(stand_in_assessment(score_stand_in)), line_ends).size() -
                               std::to_string(score_stand_in).size())
{
    credits(line_ends, checksum_credit, naming_credit, plain_credit);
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
    const std::string rendered = in_form(first_block_text(stand_in_assessment(score)), line_ends_);
    return rendered.substr(first_size_without_score + std::to_string(score).size());
}

const BlockShapes& block_shapes(LineEnds line_ends)
{
    static const BlockShapes lf(LineEnds::lf);
    static const BlockShapes crlf(LineEnds::crlf);
    return line_ends == LineEnds::lf ? lf : crlf;
}

}  // namespace aud
