#include "record/record_blocks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "record/record_file.h"

namespace aud {
namespace {

// Stand-ins for the fields while the writer renders a block's shape: bytes
// that none of the record's own texts contain.
constexpr char word_stand_ins[] = {'\x01', '\x02', '\x03', '\x04'};  // today, names, birth
constexpr char answer_stand_in = '\x05';
constexpr int score_stand_in = 1234567890;  // has no severity band

constexpr std::size_t chunk_size = 1 << 18;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

[[noreturn]] void shape_broken(const char* what)
{
    std::fprintf(stderr, "aud-screen: the record writer's block shape is not as expected: %s\n", what);
    std::abort();
}

struct Piece {
    enum class Kind { literal, word, answer, score };
    Kind kind;
    std::string literal;  // for literals
    std::size_t word = 0;  // for words: 0 today, 1 first name, 2 last name, 3 date of birth
};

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
        shape_broken("first block");
    }
    return pieces;
}

// One form of the second block: the answers given as 'y' are in the text, the
// others are stand-ins at `answer_at`.
struct SecondShape {
    std::string text;
    std::array<std::size_t, specifier_count> answer_at{};
};

constexpr unsigned answer_patterns = 1u << specifier_count;  // which answers are 'y'

std::string second_block_text(bool early_remission_shown, unsigned yes_pattern)
{
    Assessment a;
    a.score = early_remission_shown ? 0 : 1;
    for (std::size_t k = 0; k < specifier_count; ++k) {
        a.specifier_answers[k] = (yes_pattern >> k) & 1u ? yes_answer : answer_stand_in;
    }
    return specifier_block(a);
}

// Everything before an answer depends only on the answers before it, so
// answer k sits where it does when answers k and later are all stand-ins:
// at the stand-in that follows those of the earlier answers that are not 'y'.
std::array<SecondShape, answer_patterns> second_block_shapes(bool early_remission_shown)
{
    std::array<SecondShape, answer_patterns> shapes;
    for (unsigned pattern = 0; pattern < answer_patterns; ++pattern) {
        SecondShape& shape = shapes[pattern];
        shape.text = second_block_text(early_remission_shown, pattern);
        for (std::size_t k = 0; k < specifier_count; ++k) {
            const unsigned before_k = pattern & ((1u << k) - 1);
            const std::string text = second_block_text(early_remission_shown, before_k);
            std::size_t at = text.find(answer_stand_in);
            for (std::size_t earlier = 0; earlier < k; ++earlier) {
                if (((before_k >> earlier) & 1u) == 0 && at != std::string::npos) {
                    at = text.find(answer_stand_in, at + 1);
                }
            }
            if (at == std::string::npos) {
                shape_broken("second block");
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

struct RecordReader::Shapes {
    std::vector<Piece> first = first_block_pieces(assessment_block(stand_in_assessment(score_stand_in)));
    std::size_t first_size_without_score =
        assessment_block(stand_in_assessment(score_stand_in)).size() - std::to_string(score_stand_in).size();
    // [0]: early-remission question shown; [1]: not shown.
    std::array<std::array<SecondShape, answer_patterns>, 2> second = {second_block_shapes(true),
                                                                     second_block_shapes(false)};
    std::string first_start = first.front().literal;
    std::string second_start = common_start(second[0][0].text, second[1][0].text).substr(
        0, std::min(second[0][0].answer_at[0], second[1][0].answer_at[0]));

    // What follows the diagnosis heading for a score: its band's text.
    // Scores the program never writes are rendered into `storage`.
    std::string_view band_part(int score, std::string& storage) const
    {
        if (score >= 0 && static_cast<std::size_t>(score) < band_parts.size()) {
            return band_parts[static_cast<std::size_t>(score)];
        }
        storage = rendered_band_part(score);
        return storage;
    }

private:
    std::string rendered_band_part(int score) const
    {
        const std::string rendered = assessment_block(stand_in_assessment(score));
        return rendered.substr(first_size_without_score + std::to_string(score).size());
    }

    // The scores the program writes.
    std::array<std::string, criterion_count + 1> band_parts = [this] {
        std::array<std::string, criterion_count + 1> parts;
        for (std::size_t score = 0; score < parts.size(); ++score) {
            parts[score] = rendered_band_part(static_cast<int>(score));
        }
        return parts;
    }();
};

RecordReader::RecordReader(ByteSource source)
    : source_(std::move(source)),
      shapes_([]() -> const Shapes& {
          static const Shapes shapes;
          return shapes;
      }()),
      buffer_(4096)
{
}

bool RecordReader::fill(std::size_t count)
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
        const std::size_t got = source_(buffer_.data() + end_, buffer_.size() - end_, error_);
        at_end_ = got == 0;
        end_ += got;
    }
    return true;
}

bool RecordReader::literal_here(std::size_t at, std::string_view literal)
{
    return available(at + literal.size()) &&
           std::memcmp(buffer_.data() + begin_ + at, literal.data(), literal.size()) == 0;
}

// A word runs up to the next whitespace, or to the end of the record.
std::string RecordReader::word_here(std::size_t& at)
{
    const std::size_t start = at;
    while (available(at + 1) && !is_space(buffer_[begin_ + at])) {
        ++at;
    }
    return std::string(buffer_.data() + begin_ + start, at - start);
}

// The score exactly as the writer prints a number: an optional minus sign,
// then digits with no leading zero.
std::optional<int> RecordReader::score_here(std::size_t& at)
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

std::optional<FirstBlock> RecordReader::first_block_here()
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
    begin_ += at;
    return block;
}

std::optional<SecondBlock> RecordReader::second_block_here(bool early_remission_shown)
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
    begin_ += shape.text.size();
    return block;
}

std::optional<SecondBlock> RecordReader::second_block_here()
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
std::size_t RecordReader::next_block_start()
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

std::optional<RecordItem> RecordReader::next()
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
