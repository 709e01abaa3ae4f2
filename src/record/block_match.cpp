#include "record/block_match.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "record/block_checksum.h"
#include "record/space_scan.h"
#include "util/invariant.h"
#include "util/text.h"

namespace aud {
namespace {

bool literal_here(ReadBuffer& bytes, std::size_t at, std::string_view literal)
{
    return bytes.available(at + literal.size()) &&
           std::memcmp(bytes.here() + at, literal.data(), literal.size()) == 0;
}

// A word holds no whitespace, so it runs to the next whitespace (or the end
// of the record), less the part of the next literal before its first
// whitespace. A next literal with no whitespace at all ends the block (the
// credit's ")"): the word runs to its first place, so that the block ends
// there whatever bytes follow it.
bool word_here(ReadBuffer& bytes, std::size_t& at, std::string_view next_literal, std::size_t& word_start)
{
    // The bytes in the buffer are looked at in one run; more are read only
    // when the word reaches their end.
    std::size_t end = at;
    while (bytes.available(end + 1)) {
        end = first_space(bytes.here(), end, bytes.held());
        if (end < bytes.held()) {
            break;
        }
    }
    const auto glued = std::find_if(next_literal.begin(), next_literal.end(), is_space);
    std::size_t word_end = 0;
    if (glued != next_literal.end()) {
        const auto before_space = static_cast<std::size_t>(glued - next_literal.begin());
        if (end - at < before_space) {
            return false;
        }
        word_end = end - before_space;
    } else {
        const std::string_view run(bytes.here() + at, end - at);
        const std::size_t first = run.find(next_literal);
        if (first == std::string_view::npos || next_literal.empty()) {
            return false;
        }
        word_end = at + first;
    }
    word_start = at;
    at = word_end;
    return true;
}

// The score exactly as the writer prints a number: an optional minus sign,
// then digits with no leading zero.
std::optional<int> score_here(ReadBuffer& bytes, std::size_t& at)
{
    std::size_t end = at;
    if (bytes.available(end + 1) && bytes.here()[end] == '-') {
        ++end;
    }
    while (end - at < 11 && bytes.available(end + 1) && bytes.here()[end] >= '0' && bytes.here()[end] <= '9') {
        ++end;
    }
    const char* text = bytes.here() + at;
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

// The literal a word runs up to: the piece after it.
std::string_view literal_after(const std::vector<Piece>& pieces, std::size_t i)
{
    return i + 1 < pieces.size() && pieces[i + 1].kind == Piece::Kind::literal ? std::string_view(pieces[i + 1].literal)
                                                                              : std::string_view();
}

std::string& word_of(ClientDetails& client, std::size_t word)
{
    std::string* words[] = {&client.today, &client.first_name, &client.last_name, &client.date_of_birth};
    return *words[word];
}

std::string_view& word_of(NamedClient& client, std::size_t word)
{
    std::string_view* words[] = {&client.today, &client.first_name, &client.last_name, &client.date_of_birth};
    return *words[word];
}

// The writer never records a line break as an answer; a CR there is a line
// end of the other form.
bool possible_answer(char c)
{
    return c != '\n' && c != '\r';
}

// The first piece of the first block in which its two forms differ (a
// literal): a block that does not match before it matches in neither form,
// and one that matches it in one form cannot in the other.
std::size_t forms_part(const BlockShapes& lf, const BlockShapes& crlf)
{
    std::size_t part = 0;
    while (part < lf.first.size() && part < crlf.first.size() && lf.first[part].kind == crlf.first[part].kind &&
           lf.first[part].literal == crlf.first[part].literal) {
        ++part;
    }
    if (part >= lf.first.size() || lf.first[part].kind != Piece::Kind::literal ||
        crlf.first[part].kind != Piece::Kind::literal || !is_space(lf.first[part].literal[0]) ||
        !is_space(crlf.first[part].literal[0])) {
        // The forms must part at a literal that begins with a line end:
        // a word before it then ends at the same place in both.
        invariant_broken("the two line-end forms of a first block part elsewhere than at a line end");
    }
    return part;
}

// The pieces the two credits that name the client begin with, read once for
// both: up to the first piece in which they differ, less a word just before
// it (where a word ends depends on the literal after it).
std::size_t credits_shared(const BlockShapes& shapes)
{
    const std::vector<Piece>& checksum = shapes.checksum_credit;
    const std::vector<Piece>& naming = shapes.naming_credit;
    std::size_t part = 0;
    while (part < checksum.size() && part < naming.size() && checksum[part].kind == naming[part].kind &&
           checksum[part].literal == naming[part].literal && checksum[part].word == naming[part].word) {
        ++part;
    }
    if (part > 0 && checksum[part - 1].kind == Piece::Kind::word) {
        --part;
    }
    return part;
}

}  // namespace

BlockMatch::BlockMatch(bool keep_bytes, bool checksums)
    : lf_(block_shapes(LineEnds::lf)), crlf_(block_shapes(LineEnds::crlf)), lf_run_(lf_.first),
      crlf_run_(crlf_.first), forms_part_(forms_part(lf_, crlf_)), lf_credits_shared_(credits_shared(lf_)),
      crlf_credits_shared_(credits_shared(crlf_)), keep_bytes_(keep_bytes), checksums_(checksums)
{
}

bool BlockMatch::first_block(ReadBuffer& bytes, FirstBlock& block)
{
    if (first_block_here(bytes, lf_, lf_run_, block)) {
        return true;
    }
    // The forms differ first at one piece: only a block that failed there
    // in the LF form may be one in the CR LF form, and only if that piece
    // is there in the CR LF form (up to it, both are read alike).
    return first_failed_at_ == forms_part_ &&
           literal_here(bytes, first_failed_offset_, crlf_.first[forms_part_].literal) &&
           first_block_here(bytes, crlf_, crlf_run_, block);
}

std::optional<SecondBlock> BlockMatch::second_block(ReadBuffer& bytes)
{
    if (auto second = second_block_here(bytes, lf_)) {
        return second;
    }
    return second_block_here(bytes, crlf_);
}

BlockMatch::AnswerRun::AnswerRun(const std::vector<Piece>& pieces)
{
    const auto last_word = std::find_if(pieces.rbegin(), pieces.rend(),
                                        [](const Piece& p) { return p.kind == Piece::Kind::word; });
    std::size_t i = static_cast<std::size_t>(pieces.rend() - last_word);
    const std::size_t start = i;
    std::size_t answers = 0;
    for (; i < pieces.size() && pieces[i].kind != Piece::Kind::score; ++i) {
        if (pieces[i].kind == Piece::Kind::literal) {
            text += pieces[i].literal;
        } else if (pieces[i].kind == Piece::Kind::answer && answers < answer_at.size()) {
            answer_at[answers++] = text.size();
            text += '\0';  // the answer's place, written for each block tried
        } else {
            return;  // a run this shape has not: the pieces are matched one by one
        }
    }
    if (answers == answer_at.size() && i < pieces.size()) {
        from = start;
        to = i;
    }
}

bool BlockMatch::answer_run_here(ReadBuffer& bytes, AnswerRun& run, std::size_t at, Assessment& a)
{
    // Only bytes already read: where they do not reach, the pieces read on.
    if (bytes.held() < at + run.text.size()) {
        return false;
    }
    const char* const here = bytes.here() + at;
    // The text after the last answer first: a block cut short (a torn
    // write) fails there at once.
    const std::size_t tail = run.answer_at.back() + 1;
    if (std::memcmp(here + tail, run.text.data() + tail, run.text.size() - tail) != 0) {
        return false;
    }
    for (std::size_t k = 0; k < run.answer_at.size(); ++k) {
        const char answer = here[run.answer_at[k]];
        if (!possible_answer(answer)) {
            return false;
        }
        run.text[run.answer_at[k]] = answer;
        a.answers[k] = answer;
    }
    return std::memcmp(here, run.text.data(), run.text.size()) == 0;
}

bool BlockMatch::first_block_here(ReadBuffer& bytes, const BlockShapes& shapes, AnswerRun& run, FirstBlock& block)
{
    Assessment& a = block.assessment;
    std::size_t at = 0;
    std::size_t answer = 0;
    // Where each word is in the block, copied once the block is read whole:
    // the buffer may move until then, and most bytes tried are no block.
    std::array<std::pair<std::size_t, std::size_t>, 4> words{};
    for (std::size_t i = 0; i < shapes.first.size(); ++i) {
        // The answers and the text around them, in one comparison where it
        // matches whole; piece by piece where it does not, so that a block
        // fails where it would fail piece by piece.
        if (i == run.from && answer_run_here(bytes, run, at, a)) {
            at += run.text.size();
            answer = criterion_count;
            i = run.to;
        }
        const Piece& piece = shapes.first[i];
        first_failed_at_ = i;
        first_failed_offset_ = at;
        switch (piece.kind) {
        case Piece::Kind::literal:
            if (!literal_here(bytes, at, piece.literal)) {
                return false;
            }
            at += piece.literal.size();
            break;
        case Piece::Kind::word: {
            std::size_t start = 0;
            if (!word_here(bytes, at, literal_after(shapes.first, i), start)) {
                return false;
            }
            words[piece.word] = {start, at - start};
            break;
        }
        case Piece::Kind::answer:
            if (!bytes.available(at + 1) || !possible_answer(bytes.here()[at])) {
                return false;
            }
            a.answers[answer++] = bytes.here()[at++];
            break;
        case Piece::Kind::score:
            if (auto score = score_here(bytes, at)) {
                a.score = *score;
            } else {
                return false;
            }
            break;
        case Piece::Kind::checksum:
            return false;  // the first block carries none
        }
    }
    first_failed_at_ = shapes.first.size();
    std::string storage;
    const std::string_view band = shapes.band_part(a.score, storage);
    if (!literal_here(bytes, at, band)) {
        return false;
    }
    at += band.size();
    for (std::size_t w = 0; w < words.size(); ++w) {
        word_of(a.client, w).assign(bytes.here() + words[w].first, words[w].second);
    }
    block.offset = bytes.offset();
    block.size = at;
    const std::string_view read(bytes.here(), at);
    if (checksums_) {
        block.checksum = &shapes == &lf_ ? block_checksum(read) : crlf_block_checksum(read);
    }
    if (keep_bytes_) {
        block.bytes.assign(read);
    }
    bytes.advance(at);
    return true;
}

// The credit that ends a second block, in its newest form or in one that
// records written before hold. A credit that names the client counts only as
// the writer renders it from the words read. The two forms that name the
// client begin alike, and that part is read once for both.
bool BlockMatch::credit_here(ReadBuffer& bytes, const BlockShapes& shapes, std::size_t& at, SecondBlock& block)
{
    const std::size_t shared = &shapes == &lf_ ? lf_credits_shared_ : crlf_credits_shared_;
    CreditWords words{};
    std::size_t end = at;
    if (credit_here(bytes, shapes.checksum_credit, 0, shared, end, words, block)) {
        CreditWords checksum_words = words;
        std::size_t checksum_end = end;
        if (credit_here(bytes, shapes.checksum_credit, shared, shapes.checksum_credit.size(), checksum_end,
                        checksum_words, block)) {
            credit_found(bytes, checksum_words, block);
            at = checksum_end;
            block.credit = CreditForm::checksum;
            return true;
        }
        if (credit_here(bytes, shapes.naming_credit, shared, shapes.naming_credit.size(), end, words, block)) {
            credit_found(bytes, words, block);
            at = end;
            block.credit = CreditForm::naming;
            return true;
        }
    }
    if (literal_here(bytes, at, shapes.plain_credit)) {
        at += shapes.plain_credit.size();
        block.credit = CreditForm::plain;
        return true;
    }
    return false;
}

bool BlockMatch::credit_here(ReadBuffer& bytes, const std::vector<Piece>& credit, std::size_t from, std::size_t to,
                             std::size_t& end, CreditWords& words, SecondBlock& block)
{
    for (std::size_t i = from; i < to; ++i) {
        const Piece& piece = credit[i];
        if (piece.kind == Piece::Kind::literal) {
            if (!literal_here(bytes, end, piece.literal)) {
                return false;
            }
            end += piece.literal.size();
        } else if (piece.kind == Piece::Kind::checksum) {
            if (!bytes.available(end + checksum_digits)) {
                return false;
            }
            const auto checksum = parse_checksum(std::string_view(bytes.here() + end, checksum_digits));
            if (!checksum) {
                return false;
            }
            block.first_checksum = *checksum;
            end += checksum_digits;
        } else {
            std::size_t start = 0;
            if (!word_here(bytes, end, literal_after(credit, i), start)) {
                return false;
            }
            words[piece.word] = {start, end - start};
        }
    }
    return true;
}

// The words of a credit read whole, as views of the buffer: it may move
// until then.
void BlockMatch::credit_found(const ReadBuffer& bytes, const CreditWords& words, SecondBlock& block)
{
    for (std::size_t w = 0; w < words.size(); ++w) {
        word_of(block.client, w) = std::string_view(bytes.here() + words[w].first, words[w].second);
    }
}

std::optional<SecondBlock> BlockMatch::second_block_here(ReadBuffer& bytes, const BlockShapes& shapes, bool early_remission_shown)
{
    const auto& forms = shapes.second[early_remission_shown ? 0 : 1];
    SecondBlock block;
    block.early_remission_shown = early_remission_shown;
    unsigned yes_pattern = 0;
    for (std::size_t k = 0; k < specifier_count; ++k) {
        const std::size_t at = forms[yes_pattern].answer_at[k];
        if (!bytes.available(at + 1) || !possible_answer(bytes.here()[at])) {
            return std::nullopt;
        }
        block.answers[k] = bytes.here()[at];
        yes_pattern |= block.answers[k] == yes_answer ? 1u << k : 0u;
    }
    // The shape for these answers, compared around the answers that are not 'y'.
    const SecondShape& shape = forms[yes_pattern];
    std::size_t from = 0;
    for (std::size_t k = 0; k <= specifier_count; ++k) {
        const bool last = k == specifier_count;
        if (!last && (yes_pattern >> k) & 1u) {
            continue;
        }
        const std::size_t to = last ? shape.text.size() : shape.answer_at[k];
        if (!literal_here(bytes, from, std::string_view(shape.text).substr(from, to - from))) {
            return std::nullopt;
        }
        from = to + 1;
    }
    std::size_t at = shape.text.size();
    if (!credit_here(bytes, shapes, at, block)) {
        return std::nullopt;
    }
    block.offset = bytes.offset();
    block.size = at;
    if (keep_bytes_) {
        block.bytes.assign(bytes.here(), at);
    }
    bytes.advance(at);
    return block;
}

std::optional<SecondBlock> BlockMatch::second_block_here(ReadBuffer& bytes, const BlockShapes& shapes)
{
    if (!literal_here(bytes, 0, shapes.second_start)) {
        return std::nullopt;
    }
    if (auto block = second_block_here(bytes, shapes, true)) {
        return block;
    }
    return second_block_here(bytes, shapes, false);
}

}  // namespace aud
