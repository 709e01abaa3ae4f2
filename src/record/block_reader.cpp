#include "record/block_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "record/block_digest.h"
#include "util/io.h"
#include "util/text.h"

namespace aud {
namespace {

// Reads go in pieces of this size; a block longer than that makes the buffer
// grow, and the buffer goes back to a few pieces once such a block is read.
constexpr std::size_t chunk_size = 1 << 18;

// What the search for block starts looks for, taken from the shapes of both
// line-end forms. A first block opens with its start and a word, then a
// literal that begins with whitespace (its anchor): the word is all that
// lies between them, so a first block can be found from its anchor back.
// A second block opens with its start. The search looks at the bytes that
// begin the anchor and the second-block starts only.
struct SkipPlan {
    std::string first_start;
    std::string anchor;
    std::array<std::string, 2> second_starts;
    std::array<char, 3> interesting{};
    std::array<char, 3> interesting_third{};  // the third byte of each (all are 4 bytes long at least)
    // The first piece of the first block in which the two forms differ (a
    // literal): a block that does not match before it matches in neither
    // form, and one that matches it in one form cannot in the other.
    std::size_t forms_part = 0;

    SkipPlan(const BlockShapes& lf, const BlockShapes& crlf)
        : first_start(lf.first_start), second_starts{lf.second_start, crlf.second_start}
    {
        const auto cut_as_expected = [&](const BlockShapes& shapes) {
            return shapes.first.size() > 2 && shapes.first[1].kind == Piece::Kind::word &&
                   shapes.first[2].kind == Piece::Kind::literal && shapes.first[2].literal.size() >= 4 &&
                   is_space(shapes.first[2].literal[0]) && shapes.first_start == first_start &&
                   !first_start.empty() && is_space(first_start.back()) && shapes.second_start.size() >= 4;
        };
        if (!cut_as_expected(lf) || !cut_as_expected(crlf) || lf.first[2].literal != crlf.first[2].literal) {
            std::abort();  // the writer's blocks changed shape: the block shape tests say how
        }
        anchor = lf.first[2].literal;
        interesting = {anchor[0], second_starts[0][0], second_starts[1][0]};
        interesting_third = {anchor[2], second_starts[0][2], second_starts[1][2]};
        while (forms_part < lf.first.size() && forms_part < crlf.first.size() &&
               lf.first[forms_part].kind == crlf.first[forms_part].kind &&
               lf.first[forms_part].literal == crlf.first[forms_part].literal) {
            ++forms_part;
        }
        if (forms_part >= lf.first.size() || lf.first[forms_part].kind != Piece::Kind::literal ||
            crlf.first[forms_part].kind != Piece::Kind::literal || !is_space(lf.first[forms_part].literal[0]) ||
            !is_space(crlf.first[forms_part].literal[0])) {
            // The forms must part at a literal that begins with a line end:
            // a word before it then ends at the same place in both.
            std::abort();
        }
    }
};

const SkipPlan& skip_plan()
{
    static const SkipPlan plan(block_shapes(LineEnds::lf), block_shapes(LineEnds::crlf));
    return plan;
}

// The places of the bytes that begin what the search looks for, in order,
// found sixteen bytes at a time. Where four bytes or more follow a place,
// its third byte must match too: what is looked for is four bytes long at
// least, so a place it rules out is no start and cuts none off.
class InterestingBytes {
public:
    InterestingBytes(const char* base, std::uint64_t from, std::uint64_t end, const std::array<char, 3>& bytes,
                     const std::array<char, 3>& third_bytes)
        : base_(base), next_(from), end_(end), bytes_(bytes)
#if defined(__SSE2__)
          ,
          a_(_mm_set1_epi8(bytes[0])), b_(_mm_set1_epi8(bytes[1])), c_(_mm_set1_epi8(bytes[2])),
          a3_(_mm_set1_epi8(third_bytes[0])), b3_(_mm_set1_epi8(third_bytes[1])), c3_(_mm_set1_epi8(third_bytes[2]))
#endif
    {
    }

    // The next place, or the end.
    std::uint64_t next()
    {
        for (;;) {
            if (mask_ != 0) {
                const auto bit = static_cast<std::uint64_t>(__builtin_ctz(mask_));
                mask_ &= mask_ - 1;
                return chunk_ + bit;
            }
            if (next_ >= end_) {
                return end_;
            }
#if defined(__SSE2__)
            if (end_ - next_ >= 16 + 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base_ + next_));
                const __m128i a = _mm_cmpeq_epi8(v, a_);
                const __m128i b = _mm_cmpeq_epi8(v, b_);
                const __m128i c = _mm_cmpeq_epi8(v, c_);
                mask_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), c)));
                if (mask_ != 0) {
                    // Those first bytes are common in real text (a tab, an
                    // 'A'): the third byte rules most of their places out.
                    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base_ + next_ + 2));
                    const __m128i hits = _mm_or_si128(
                        _mm_or_si128(_mm_and_si128(a, _mm_cmpeq_epi8(w, a3_)), _mm_and_si128(b, _mm_cmpeq_epi8(w, b3_))),
                        _mm_and_si128(c, _mm_cmpeq_epi8(w, c3_)));
                    mask_ = static_cast<unsigned>(_mm_movemask_epi8(hits));
                }
                chunk_ = next_;
                next_ += 16;
                continue;
            }
#endif
            const char c = base_[next_++];
            if (c == bytes_[0] || c == bytes_[1] || c == bytes_[2]) {
                return next_ - 1;
            }
        }
    }

private:
    const char* base_;
    std::uint64_t next_;
    std::uint64_t end_;
    std::array<char, 3> bytes_;
    std::uint64_t chunk_ = 0;
    unsigned mask_ = 0;
#if defined(__SSE2__)
    __m128i a_, b_, c_, a3_, b3_, c3_;
#endif
};

// Whether the bytes skipped so far are line ends only: LF, or CR LF.
class LineEndsOnly {
public:
    void add(std::string_view bytes)
    {
        for (std::size_t i = 0; i < bytes.size() && only_; ++i) {
            if (after_cr_) {
                only_ = bytes[i] == '\n';
                after_cr_ = false;
            } else if (bytes[i] == '\r') {
                after_cr_ = true;
            } else {
                only_ = bytes[i] == '\n';
            }
        }
    }
    bool so_far() const { return only_ && !after_cr_; }

private:
    bool only_ = true;
    bool after_cr_ = false;
};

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

namespace {

// The size of a regular file once no block is being appended to it.
std::uint64_t size_between_appends(int fd, std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    const auto give_up = Clock::now() + patience;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    bool locked = false;
    while (!(locked = fcntl(fd, F_OFD_SETLK, &lock) == 0) && (errno == EAGAIN || errno == EACCES) &&
           Clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct stat status {};
    const std::uint64_t size =
        fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : std::numeric_limits<std::uint64_t>::max();
    if (locked) {
        lock.l_type = F_UNLCK;
        fcntl(fd, F_OFD_SETLK, &lock);
    }
    return size;
}

}  // namespace

ByteSource snapshot_source(int fd, std::chrono::milliseconds patience)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return descriptor_source(fd);
    }
    ByteSource read = descriptor_source(fd);
    return [read = std::move(read), left = size_between_appends(fd, patience)](
               char* buffer, std::size_t capacity, Status& status) mutable -> std::size_t {
        if (left == 0) {
            return 0;
        }
        const std::size_t got = read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left)), status);
        left -= got;
        return got;
    };
}

BlockReader::BlockReader(ByteSource source, bool keep_bytes)
    : source_(std::move(source)), lf_(block_shapes(LineEnds::lf)), crlf_(block_shapes(LineEnds::crlf)),
      lf_run_(lf_.first), crlf_run_(crlf_.first), forms_part_(skip_plan().forms_part), keep_bytes_(keep_bytes)
{
}

BlockReader::~BlockReader()
{
    std::free(buffer_);
}

bool BlockReader::fill(std::size_t count)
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

void BlockReader::shed()
{
    const std::size_t held = end_ - begin_;
    if (capacity_ <= 8 * chunk_size || held >= chunk_size || pending_) {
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


// A word holds no whitespace, so it runs to the next whitespace (or the end
// of the record), less the part of the next literal before its first
// whitespace. A next literal with no whitespace at all ends the block (the
// credit's ")"): the word runs to its first place, so that the block ends
// there whatever bytes follow it.
bool BlockReader::word_here(std::size_t& at, std::string_view next_literal, std::size_t& word_start)
{
    // The bytes in the buffer are looked at in one run; more are read only
    // when the word reaches their end.
    std::size_t end = at;
    while (available(end + 1)) {
        const char* const held = data() + begin_;
        const std::size_t held_size = end_ - begin_;
        while (end < held_size && !is_space(held[end])) {
            ++end;
        }
        if (end < held_size) {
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
        const std::string_view run(data() + begin_ + at, end - at);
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
std::optional<int> BlockReader::score_here(std::size_t& at)
{
    std::size_t end = at;
    if (available(end + 1) && data()[begin_ + end] == '-') {
        ++end;
    }
    while (end - at < 11 && available(end + 1) && data()[begin_ + end] >= '0' && data()[begin_ + end] <= '9') {
        ++end;
    }
    const char* text = data() + begin_ + at;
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

namespace {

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

}  // namespace

BlockReader::AnswerRun::AnswerRun(const std::vector<Piece>& pieces)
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

bool BlockReader::answer_run_here(AnswerRun& run, std::size_t at, Assessment& a)
{
    // Only bytes already read: where they do not reach, the pieces read on.
    if (end_ - begin_ < at + run.text.size()) {
        return false;
    }
    const char* const here = data() + begin_ + at;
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

bool BlockReader::first_block_here(const BlockShapes& shapes, AnswerRun& run, FirstBlock& block)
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
        if (i == run.from && answer_run_here(run, at, a)) {
            at += run.text.size();
            answer = criterion_count;
            i = run.to;
        }
        const Piece& piece = shapes.first[i];
        first_failed_at_ = i;
        first_failed_offset_ = at;
        switch (piece.kind) {
        case Piece::Kind::literal:
            if (!literal_here(at, piece.literal)) {
                return false;
            }
            at += piece.literal.size();
            break;
        case Piece::Kind::word: {
            std::size_t start = 0;
            if (!word_here(at, literal_after(shapes.first, i), start)) {
                return false;
            }
            words[piece.word] = {start, at - start};
            break;
        }
        case Piece::Kind::answer:
            if (!available(at + 1) || !possible_answer(data()[begin_ + at])) {
                return false;
            }
            a.answers[answer++] = data()[begin_ + at++];
            break;
        case Piece::Kind::score:
            if (auto score = score_here(at)) {
                a.score = *score;
            } else {
                return false;
            }
            break;
        case Piece::Kind::digest:
            return false;  // the first block carries none
        }
    }
    first_failed_at_ = shapes.first.size();
    std::string storage;
    const std::string_view band = shapes.band_part(a.score, storage);
    if (!literal_here(at, band)) {
        return false;
    }
    at += band.size();
    for (std::size_t w = 0; w < words.size(); ++w) {
        word_of(a.client, w).assign(data() + begin_ + words[w].first, words[w].second);
    }
    block.offset = offset_of(begin_);
    block.size = at;
    const std::string_view bytes(data() + begin_, at);
    block.digest = &shapes == &lf_ ? block_digest(bytes) : crlf_block_digest(bytes);
    if (keep_bytes_) {
        block.bytes.assign(bytes);
    }
    begin_ += at;
    return true;
}

// The credit that ends a second block, in its newest form or in one that
// records written before hold. A credit that names the client counts only as
// the writer renders it from the words read.
bool BlockReader::credit_here(const BlockShapes& shapes, std::size_t& at, SecondBlock& block)
{
    if (credit_here(shapes.credit, at, block)) {
        block.credit = CreditForm::digest;
        return true;
    }
    if (credit_here(shapes.naming_credit, at, block)) {
        block.credit = CreditForm::naming;
        return true;
    }
    if (literal_here(at, shapes.earlier_credit)) {
        at += shapes.earlier_credit.size();
        block.credit = CreditForm::plain;
        return true;
    }
    return false;
}

bool BlockReader::credit_here(const std::vector<Piece>& credit, std::size_t& at, SecondBlock& block)
{
    // Where each word is in the block: the buffer may move until the block
    // is read whole.
    std::array<std::pair<std::size_t, std::size_t>, 4> words{};
    std::size_t end = at;
    for (std::size_t i = 0; i < credit.size(); ++i) {
        const Piece& piece = credit[i];
        if (piece.kind == Piece::Kind::literal) {
            if (!literal_here(end, piece.literal)) {
                return false;
            }
            end += piece.literal.size();
        } else if (piece.kind == Piece::Kind::digest) {
            if (!available(end + digest_digits)) {
                return false;
            }
            const auto digest = parse_digest(std::string_view(data() + begin_ + end, digest_digits));
            if (!digest) {
                return false;
            }
            block.first_digest = *digest;
            end += digest_digits;
        } else {
            std::size_t start = 0;
            if (!word_here(end, literal_after(credit, i), start)) {
                return false;
            }
            words[piece.word] = {start, end - start};
        }
    }
    for (std::size_t w = 0; w < words.size(); ++w) {
        word_of(block.client, w) = std::string_view(data() + begin_ + words[w].first, words[w].second);
    }
    at = end;
    return true;
}

std::optional<SecondBlock> BlockReader::second_block_here(const BlockShapes& shapes, bool early_remission_shown)
{
    const auto& forms = shapes.second[early_remission_shown ? 0 : 1];
    SecondBlock block;
    block.early_remission_shown = early_remission_shown;
    unsigned yes_pattern = 0;
    for (std::size_t k = 0; k < specifier_count; ++k) {
        const std::size_t at = forms[yes_pattern].answer_at[k];
        if (!available(at + 1) || !possible_answer(data()[begin_ + at])) {
            return std::nullopt;
        }
        block.answers[k] = data()[begin_ + at];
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
        if (!literal_here(from, std::string_view(shape.text).substr(from, to - from))) {
            return std::nullopt;
        }
        from = to + 1;
    }
    std::size_t at = shape.text.size();
    if (!credit_here(shapes, at, block)) {
        return std::nullopt;
    }
    block.offset = offset_of(begin_);
    block.size = at;
    if (keep_bytes_) {
        block.bytes.assign(data() + begin_, at);
    }
    begin_ += at;
    return block;
}

std::optional<SecondBlock> BlockReader::second_block_here(const BlockShapes& shapes)
{
    if (!literal_here(0, shapes.second_start)) {
        return std::nullopt;
    }
    if (auto block = second_block_here(shapes, true)) {
        return block;
    }
    return second_block_here(shapes, false);
}

// The next place after the reading position where a block may begin, or
// the first place where one may begin that cannot be told before more of the
// record is read. Every byte is looked at a bounded number of times, however
// many block starts the bytes hold.
std::size_t BlockReader::next_block_start()
{
    const SkipPlan& plan = skip_plan();
    const std::uint64_t from = offset_of(begin_ + 1);
    const std::uint64_t end = offset_of(end_);
    const char* const base = data() - base_offset_;  // base[offset] is the byte at that file offset
    const auto matches = [&](std::uint64_t at, const std::string& text) {
        return std::memcmp(base + at, text.data(), text.size()) == 0;
    };
    std::uint64_t stop = end;  // where a block start may run into what is not read yet
    InterestingBytes places(base, std::max(scanned_to_, from), end, plan.interesting, plan.interesting_third);
    for (std::uint64_t at = places.next(); at < end; at = places.next()) {
        bool cut_off = false;
        if (base[at] == plan.anchor[0] && (end - at < 4 || std::memcmp(base + at, plan.anchor.data(), 4) == 0)) {
            if (end - at < plan.anchor.size()) {
                cut_off = true;
            } else if (matches(at, plan.anchor)) {
                // The word before the anchor, and the first block's start before it.
                std::uint64_t word = at;
                while (word > from + plan.first_start.size() && !is_space(base[word - 1])) {
                    --word;
                }
                const std::uint64_t start = word - std::min<std::uint64_t>(word, plan.first_start.size());
                if (start >= from && word - start == plan.first_start.size() && matches(start, plan.first_start)) {
                    scanned_to_ = at + 1;
                    return static_cast<std::size_t>(start - base_offset_);
                }
            }
        }
        for (const std::string& second_start : plan.second_starts) {
            if (base[at] != second_start[0] || (end - at >= 4 && std::memcmp(base + at, second_start.data(), 4) != 0)) {
                continue;
            }
            if (end - at < second_start.size()) {
                cut_off = true;
            } else if (matches(at, second_start)) {
                scanned_to_ = at + 1;
                return static_cast<std::size_t>(at - base_offset_);
            }
        }
        if (cut_off) {
            stop = at;
            break;
        }
    }
    scanned_to_ = stop;
    if (at_end_) {
        return end_;  // nothing more comes: no block starts in what is left
    }
    // A first block whose start or word reaches the stop may still come:
    // its start is cut off, or its word runs on. The word's start is looked
    // for once per stop.
    std::uint64_t frontier = std::max(from, stop + 1 > plan.first_start.size() ? stop + 1 - plan.first_start.size() : 0);
    if (stop_checked_ != stop) {
        std::uint64_t word = stop;
        while (word > from + plan.first_start.size() && !is_space(base[word - 1])) {
            --word;
        }
        stop_checked_ = stop;
        start_before_stop_.reset();
        if (word >= plan.first_start.size() && word - plan.first_start.size() >= from &&
            matches(word - plan.first_start.size(), plan.first_start)) {
            start_before_stop_ = word - plan.first_start.size();
        }
    }
    if (start_before_stop_ && *start_before_stop_ >= from) {
        frontier = std::min(frontier, *start_before_stop_);
    }
    return static_cast<std::size_t>(frontier - base_offset_);
}

std::optional<RecordItem> BlockReader::next()
{
    if (pending_) {
        std::optional<RecordItem> item = std::move(pending_);
        pending_.reset();
        return item;
    }
    const std::uint64_t skipped_from = offset_of(begin_);
    // A first block is read into its place in the item, so that its words
    // are not moved on the way. Each place tried may leave answers and a
    // score in it, which a first block read whole writes over.
    std::optional<RecordItem> block(std::in_place, std::in_place_type<FirstBlock>);
    LineEndsOnly skipped;
    while (available(1)) {
        const std::uint64_t block_offset = offset_of(begin_);
        FirstBlock& candidate = std::get<FirstBlock>(*block);
        bool first = first_block_here(lf_, lf_run_, candidate);
        // The forms differ first at one piece: only a block that failed there
        // in the LF form may be one in the CR LF form, and only if that
        // piece is there in the CR LF form (up to it, both are read alike).
        if (!first && first_failed_at_ == forms_part_ &&
            literal_here(first_failed_offset_, crlf_.first[forms_part_].literal)) {
            first = first_block_here(crlf_, crlf_run_, candidate);
        }
        bool found = first;
        if (!first) {
            if (auto second = second_block_here(lf_)) {
                block = std::move(*second);
                found = true;
            } else if (auto second_crlf = second_block_here(crlf_)) {
                block = std::move(*second_crlf);
                found = true;
            }
        }
        if (found && block_offset > skipped_from) {
            pending_ = std::move(block);
            return SkippedBytes{skipped_from, block_offset - skipped_from, skipped.so_far()};
        }
        if (found) {
            return block;
        }
        const std::size_t to = std::min(next_block_start(), end_);
        skipped.add(std::string_view(data() + begin_, to - begin_));
        begin_ = to;
    }
    if (offset_of(begin_) > skipped_from) {
        return SkippedBytes{skipped_from, offset_of(begin_) - skipped_from, skipped.so_far()};
    }
    return std::nullopt;
}

}  // namespace aud
